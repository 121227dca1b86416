/*
 * Keeps a bounded history of frames and offers those that pass the filter as table rows. Append
 * stores frames in FRows, which count up from sequence number FFirstSeq, and FShown lists the
 * sequence numbers of the visible ones in ascending order, so dropping old frames needs no
 * renumbering. Cell texts are not stored: CellText decodes a row's bytes when asked, and a text
 * filter does the same in Passes. Append also remembers the last request, because the reply after
 * it is labelled with that request's registers.
 */
#include "ui/monitor/LineMonitorModel.h"

#include "app/KtStrUtils.h"
#include "comm/FrameTap.h"
#include "ui/app/QtText.h"

#include <QColor>
#include <QDateTime>

// A capacity of 0 becomes 1, so there is room for at least one frame.
TLineMonitorModel::TLineMonitorModel(size_t capacity, QObject* parent)
    : QAbstractTableModel(parent)
    , FCapacity(capacity > 0 ? capacity : 1)
{
}

int TLineMonitorModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, and they are the shown ones, not all that
    // are kept.
    return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

int TLineMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

const TLineMonitorModel::TRow& TLineMonitorModel::RowAt(int row) const
{
    // Turns a view row into an index in FRows: with FFirstSeq at 500, a shown number 512 is
    // FRows[12]. The row is not checked here, so callers must pass one below rowCount().
    return FRows[static_cast<size_t>(FShown[static_cast<size_t>(row)] - FFirstSeq)];
}

TDecodedFrame TLineMonitorModel::Decode(const TRow& r) const
{
    // The same bytes read differently as request and as reply, so the verdict picks the direction;
    // everything that is not a request is decoded as a reply.
    return DecodeFrame(r.Bytes,
        r.Verdict == TFrameVerdict::Request ? TFrameDirection::Request : TFrameDirection::Reply,
        r.Mbap ? TFrameFraming::Mbap : TFrameFraming::Rtu);
}

namespace
{

QString Hex4(uint16_t v)
{
    return Utf8(AddressText(v));
}

QString Bytes(const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> bytes;
    // Each value carries one status byte; the cast keeps its low 8 bits.
    for (uint16_t v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return Utf8(HexText(bytes));
}

// A sentence followed by the numbers it is about.
QString Listed(QString head, const std::vector<uint16_t>& values)
{
    for (uint16_t v : values)
        head += QLatin1Char(' ') + QString::number(v);
    return head;
}

} // namespace

QString TLineMonitorModel::ExceptionName(int code)
{
    // An unknown code gives an empty name, and FrameMeaning then shows the number alone.
    // TLineMonitorForm::FitMeaningColumn measures codes 1 to 8, so a code added here needs that
    // loop extended as well.
    switch (code) {
    case 1:
        return tr("ILLEGAL FUNCTION");
    case 2:
        return tr("ILLEGAL DATA ADDRESS");
    case 3:
        return tr("ILLEGAL DATA VALUE");
    case 4:
        return tr("SLAVE DEVICE FAILURE");
    case 5:
        return tr("ACKNOWLEDGE");
    case 6:
        return tr("SLAVE DEVICE BUSY");
    case 7:
        return tr("NEGATIVE ACKNOWLEDGE");
    case 8:
        return tr("MEMORY PARITY ERROR");
    default:
        return QString();
    }
}

// English sources are chosen by count the way the decoder words them (one
// register, two registers); the %n forms then let a catalogue decline the
// noun as its language wants.
QString TLineMonitorModel::FrameMeaning(const TDecodedFrame& f)
{
    // tr() itself replaces %n with n and picks the plural form; the address goes into %1
    // afterwards through arg().
    const bool one = f.Count == 1;
    const int n = f.Count;
    const bool reply = f.Kind == TFrameKind::Reply;
    // There is no default: a form without a case here falls through to the decoder's own wording
    // at the end.
    switch (f.Form) {
    case TFrameForm::GarbledTooShort:
        return tr("garbled: too short");
    case TFrameForm::GarbledBadHeader:
        return tr("garbled: bad MBAP header");
    case TFrameForm::GarbledBadCrc:
        return tr("garbled: bad CRC");
    case TFrameForm::Exception: {
        const QString name = ExceptionName(f.Exception);
        return name.isEmpty() ? tr("exception %1").arg(f.Exception)
                              : tr("exception %1 %2").arg(f.Exception).arg(name);
    }
    case TFrameForm::ExceptionWithoutCode:
        return tr("exception without a code");
    case TFrameForm::OtherFunction:
        return f.Data.empty() ? tr("function %1").arg(f.Fc)
                              : tr("function %1: %2").arg(f.Fc).arg(Utf8(HexText(f.Data)));
    case TFrameForm::ReadRequest:
        switch (f.Fc) {
        case 1:
            return (one ? tr("read %n coil from %1", nullptr, n) : tr("read %n coils from %1", nullptr, n))
                .arg(Hex4(f.Addr));
        case 2:
            return (one ? tr("read %n discrete input from %1", nullptr, n)
                        : tr("read %n discrete inputs from %1", nullptr, n))
                .arg(Hex4(f.Addr));
        case 4:
            return (one ? tr("read %n input register from %1", nullptr, n)
                        : tr("read %n input registers from %1", nullptr, n))
                .arg(Hex4(f.Addr));
        // Function 3 lands here, along with whatever else the decoder reports as a read request.
        default:
            return (one ? tr("read %n register from %1", nullptr, n)
                        : tr("read %n registers from %1", nullptr, n))
                .arg(Hex4(f.Addr));
        }
    case TFrameForm::RegisterValues:
        return Listed(tr("values"), f.Values);
    case TFrameForm::StatusBytes:
        return tr("status bytes %1").arg(Bytes(f.Values));
    case TFrameForm::CoilWrite:
        // Modbus writes a single coil with 0xFF00 for on and 0 for off. Another value is shown as
        // it stands rather than being taken for either.
        if (f.Value == 0xFF00)
            return (reply ? tr("coil %1 set on") : tr("set coil %1 on")).arg(Hex4(f.Addr));
        if (f.Value == 0)
            return (reply ? tr("coil %1 set off") : tr("set coil %1 off")).arg(Hex4(f.Addr));
        return (reply ? tr("coil %1 set to %2") : tr("set coil %1 to %2")).arg(Hex4(f.Addr), Hex4(f.Value));
    case TFrameForm::RegisterWrite:
        return (reply ? tr("wrote %1 to %2") : tr("write %1 to %2")).arg(f.Value).arg(Hex4(f.Addr));
    case TFrameForm::MultipleWrite: {
        const bool coils = f.Fc == 15;
        // The reply to a multiple write repeats only address and count, so no values are listed
        // for it. A request for two registers holding 10 and 20 ends in ": 10 20", while coils are
        // shown as packed status bytes.
        if (reply) {
            const QString text = coils
                ? (one ? tr("wrote %n coil from %1", nullptr, n) : tr("wrote %n coils from %1", nullptr, n))
                : (one ? tr("wrote %n register from %1", nullptr, n)
                       : tr("wrote %n registers from %1", nullptr, n));
            return text.arg(Hex4(f.Addr));
        }
        const QString head = (coils
                ? (one ? tr("write %n coil from %1:", nullptr, n) : tr("write %n coils from %1:", nullptr, n))
                : (one ? tr("write %n register from %1:", nullptr, n)
                       : tr("write %n registers from %1:", nullptr, n)))
                                 .arg(Hex4(f.Addr));
        return coils ? head + QLatin1Char(' ') + tr("status bytes %1").arg(Bytes(f.Values))
                     : Listed(head, f.Values);
    }
    case TFrameForm::IdentificationRequest:
        // The code is the second data byte and the object the third; a frame too short for them
        // shows 0 instead of reading past the end.
        return tr("read device identification (code %1, object %2)")
            .arg(f.Data.size() > 1 ? int(f.Data[1]) : 0)
            .arg(f.Data.size() > 2 ? int(f.Data[2]) : 0);
    case TFrameForm::Identification: {
        QStringList objects;
        for (const std::string& o : f.Objects)
            objects << Utf8(o);
        const QString text = objects.isEmpty()
            ? tr("device identification")
            : tr("device identification: %1").arg(objects.join(QStringLiteral("; ")));
        return f.ObjectsCut ? tr("%1 (objects cut short)").arg(text) : text;
    }
    }
    return Utf8(f.Meaning);
}

QString TLineMonitorModel::Meaning(const TRow& r) const
{
    // Bytes that came with a time-out or a CRC error are not interpreted. Malformed and discarded
    // frames are still decoded, with the verdict put in front.
    switch (r.Verdict) {
    case TFrameVerdict::Request:
    case TFrameVerdict::Reply:
    case TFrameVerdict::Exception:
        return FrameMeaning(Decode(r));
    case TFrameVerdict::Timeout:
        if (r.Bytes.empty())
            return tr("time-out: nothing came");
        return tr("time-out after %1 bytes").arg(r.Bytes.size());
    case TFrameVerdict::CrcError:
        return tr("CRC error");
    case TFrameVerdict::Malformed:
        return tr("malformed: %1").arg(FrameMeaning(Decode(r)));
    case TFrameVerdict::Discarded:
        return tr("discarded: %1").arg(FrameMeaning(Decode(r)));
    }
    return QString();
}

QString TLineMonitorModel::Names(const TRow& r) const
{
    // Without a name lookup, or with no registers noted by Append, the cell gets no addition.
    if (!FParamNames || r.Count <= 0)
        return QString();
    QStringList names;
    const int shown = 4;
    // Stops at the last register address: from 0xFFFE with a count of 5 only two names are looked
    // up. Registers without a name are skipped and do not use up the four places; a fifth name
    // found becomes "...".
    for (int i = 0; i < r.Count && r.Addr + i <= 0xFFFF; ++i) {
        const QString name = FParamNames(r.Slave, r.Addr + i);
        if (name.isEmpty())
            continue;
        if (names.size() == shown) {
            names << QStringLiteral("...");
            break;
        }
        names << name;
    }
    return names.isEmpty() ? QString()
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool TLineMonitorModel::IsError(int row) const
{
    const TFrameVerdict v = RowAt(row).Verdict;
    // Exceptions and discarded frames count as errors too. Passes makes the same test for
    // ErrorsOnly, so the two must be changed together.
    return v != TFrameVerdict::Request && v != TFrameVerdict::Reply;
}

bool TLineMonitorModel::Passes(const TRow& r) const
{
    // All active conditions must hold. The text test comes last since it has to decode the frame.
    if (FFilter.ErrorsOnly && (r.Verdict == TFrameVerdict::Request || r.Verdict == TFrameVerdict::Reply))
        return false;
    if (FFilter.Slave >= 0) {
        // The MBAP header puts the unit address at byte 6, after two bytes each of transaction,
        // protocol and length; an RTU frame starts with the address. A frame too short to contain
        // it does not pass a slave filter.
        const size_t at = r.Mbap ? 6 : 0;
        if (r.Bytes.size() <= at || r.Bytes[at] != FFilter.Slave)
            return false;
    }
    if (!FFilter.Text.isEmpty()) {
        // The search covers the meaning in the current language and the raw bytes, but not the
        // parameter names that CellText adds.
        const QString text = Meaning(r) + QLatin1Char(' ') + Utf8(HexText(r.Bytes));
        if (!text.contains(FFilter.Text, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

QString TLineMonitorModel::CellText(int row, int column) const
{
    const TRow& r = RowAt(row);
    const size_t at = r.Mbap ? 6 : 0;
    switch (column) {
    case ColTime:
        return QDateTime::fromMSecsSinceEpoch(r.WallMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    case ColDelta:
        // DeltaUs is in microseconds: 12500 is shown as 12.5 ms.
        return Utf8(FormatFixed(static_cast<double>(r.DeltaUs) / 1000.0, 1));
    case ColDirection:
        return r.Verdict == TFrameVerdict::Request ? tr("TX") : tr("RX");
    case ColSlave:
        return r.Bytes.size() > at ? QString::number(r.Bytes[at]) : QString();
    case ColFunction:
        // An exception reply sets the top bit of the function code; masking it shows the function
        // that was asked for, so 0x83 appears as 3.
        return r.Bytes.size() > at + 1 ? QString::number(r.Bytes[at + 1] & 0x7F) : QString();
    case ColMeaning:
        return Meaning(r) + Names(r);
    case ColReply:
        return r.Verdict == TFrameVerdict::Request ? QString() : Utf8(FormatFixed(r.ReplyMs, 1));
    case ColRaw:
        return Utf8(HexText(r.Bytes));
    default:
        return QString();
    }
}

QVariant TLineMonitorModel::data(const QModelIndex& index, int role) const
{
    // RowAt does not check its row, so a stale index has to be stopped here.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    if (role == Qt::BackgroundRole) {
        switch (RowAt(index.row()).Verdict) {
        case TFrameVerdict::Exception:
            return QColor(255, 230, 180);
        case TFrameVerdict::CrcError:
        case TFrameVerdict::Timeout:
        case TFrameVerdict::Malformed:
            return QColor(255, 200, 200);
        case TFrameVerdict::Discarded:
            return QColor(225, 225, 225);
        default:
            return QVariant();
        }
    }
    // Right-aligns all columns except the three that hold running text or a direction.
    if (role == Qt::TextAlignmentRole && index.column() != ColMeaning && index.column() != ColRaw
        && index.column() != ColDirection)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QStringList TLineMonitorModel::Captions() const
{
    // The order must match the column constants: headerData indexes this list by section, and the
    // saved file puts it above cells written by column number.
    return { tr("Time"), tr("Delta, ms"), tr("Dir"), tr("Slave"), tr("Function"), tr("Meaning"),
        tr("Reply, ms"), tr("Raw bytes") };
}

QVariant TLineMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Captions()[section];
}

void TLineMonitorModel::Append(const std::vector<TFrameRecord>& records)
{
    if (records.empty())
        return;
    // Counts whole batches, including frames skipped below because they do not fit.
    FSeen += records.size();
    // Of a batch larger than the ring only its newest frames stay.
    const size_t skip = records.size() > FCapacity ? records.size() - FCapacity : 0;
    const size_t incoming = records.size() - skip;
    // With a capacity of 100, 90 rows kept and 25 coming, drop is 15. With 250 coming, skip is
    // 150, incoming 100 and drop 90, so drop is never more than FRows holds.
    const size_t drop = FRows.size() + incoming > FCapacity ? FRows.size() + incoming - FCapacity : 0;
    if (drop > 0) {
        const uint64_t firstKept = FFirstSeq + drop;
        size_t hidden = 0;
        // FShown ascends, so the entries about to lose their frames are all at its front. When
        // there are none, no removal is announced, since no visible row changes.
        while (hidden < FShown.size() && FShown[hidden] < firstKept)
            ++hidden;
        if (hidden > 0) {
            // The view rows go first, while FRows and FFirstSeq still match: during these signals
            // a view may read the remaining rows through RowAt.
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(hidden) - 1);
            FShown.erase(FShown.begin(), FShown.begin() + static_cast<std::ptrdiff_t>(hidden));
            endRemoveRows();
        }
        // These two steps belong together, because RowAt subtracts FFirstSeq to find a frame.
        FRows.erase(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(drop));
        FFirstSeq = firstKept;
    }
    // New visible rows are collected first and announced as one insertion. Until then rowCount
    // does not change, although FRows is already growing.
    std::vector<uint64_t> shown;
    for (size_t i = skip; i < records.size(); ++i) {
        const TFrameRecord& rec = records[i];
        TRow r;
        r.Us = rec.Us;
        r.WallMs = rec.WallMs;
        // The time since the previous frame appended, also across batches: stamps 1000 and 3500
        // give 2500. The first frame, and the first after Clear, get 0.
        r.DeltaUs = FHaveLast ? rec.Us - FLastUs : 0;
        FHaveLast = true;
        FLastUs = rec.Us;
        r.Verdict = rec.Verdict;
        r.Mbap = rec.Transport == TTransportKind::ModbusTcp;
        r.Code = rec.Code;
        r.ReplyMs = rec.ReplyMs;
        r.Bytes = rec.Bytes;
        // Kept in members because the reply may arrive in a later batch, and a reply to a read
        // carries no address of its own.
        if (r.Verdict == TFrameVerdict::Request) {
            const TDecodedFrame d = Decode(r);
            FReqSlave = d.Slave;
            FReqAddr = d.HasAddr ? d.Addr : 0;
            // Holding registers only: coils and inputs are not parameters.
            const bool registers = d.Fc == 3 || d.Fc == 6 || d.Fc == 16;
            // A read of 4 registers by function 3 gives 4; function 6 has an address but no count
            // and gives 1; a coil request gives 0, which makes Names return nothing.
            FReqCount = !registers || !d.HasAddr ? 0 : d.HasCount ? d.Count : 1;
        }
        if (r.Verdict == TFrameVerdict::Request || r.Verdict == TFrameVerdict::Reply) {
            r.Slave = FReqSlave;
            r.Addr = FReqAddr;
            r.Count = FReqCount;
        }
        // Has to follow the filling of r, which Passes reads, and precede push_back: FRows.size()
        // is still the index the new row will get, so 12 rows from 500 on give number 512.
        if (Passes(r))
            shown.push_back(FFirstSeq + FRows.size());
        FRows.push_back(std::move(r));
    }
    if (!shown.empty()) {
        const int first = static_cast<int>(FShown.size());
        // The last row is inclusive: with 40 rows shown and 3 new ones the range is 40 to 42.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(shown.size()) - 1);
        FShown.insert(FShown.end(), shown.begin(), shown.end());
        endInsertRows();
    }
}

void TLineMonitorModel::Clear()
{
    beginResetModel();
    // Moves past the removed frames, so a sequence number is not used twice. The filter and the
    // remembered request stay, so a reply arriving after Clear still finds its registers.
    FFirstSeq += FRows.size();
    FRows.clear();
    FRows.shrink_to_fit();
    FShown.clear();
    FShown.shrink_to_fit();
    FHaveLast = false;
    FSeen = 0;
    endResetModel();
}

void TLineMonitorModel::Retranslate()
{
    // A text filter matches translated wording, so a new language can change which rows pass and
    // the list must be rebuilt. Otherwise only the texts change; with no rows there is no valid
    // index range to report.
    if (!FFilter.Text.isEmpty())
        Rebuild();
    else if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
}

void TLineMonitorModel::SetFilter(const TMonitorFilter& filter)
{
    FFilter = filter;
    Rebuild();
}

void TLineMonitorModel::Rebuild()
{
    // Tests all kept frames again, oldest first, which gives the ascending order that Append
    // relies on when it trims the front. With a text filter this decodes the whole history.
    beginResetModel();
    FShown.clear();
    for (size_t i = 0; i < FRows.size(); ++i)
        if (Passes(FRows[i]))
            FShown.push_back(FFirstSeq + i);
    endResetModel();
}
