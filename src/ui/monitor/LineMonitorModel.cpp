#include "ui/monitor/LineMonitorModel.h"

#include "app/KtStrUtils.h"
#include "ui/app/QtText.h"

#include <QColor>
#include <QDateTime>

TLineMonitorModel::TLineMonitorModel(size_t capacity, QObject* parent)
    : QAbstractTableModel(parent)
    , FCapacity(capacity > 0 ? capacity : 1)
{
}

int TLineMonitorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

int TLineMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

const TLineMonitorModel::TRow& TLineMonitorModel::RowAt(int row) const
{
    return FRows[static_cast<size_t>(FShown[static_cast<size_t>(row)] - FFirstSeq)];
}

TDecodedFrame TLineMonitorModel::Decode(const TRow& r) const
{
    return DecodeFrame(r.Bytes,
        r.Verdict == TFrameVerdict::Request ? TFrameDirection::Request : TFrameDirection::Reply,
        r.Mbap ? TFrameFraming::Mbap : TFrameFraming::Rtu);
}

QString TLineMonitorModel::Meaning(const TRow& r) const
{
    switch (r.Verdict) {
    case TFrameVerdict::Request:
    case TFrameVerdict::Reply:
    case TFrameVerdict::Exception:
        return Utf8(Decode(r).Meaning);
    case TFrameVerdict::Timeout:
        if (r.Bytes.empty())
            return tr("time-out: nothing came");
        return tr("time-out after %1 bytes").arg(r.Bytes.size());
    case TFrameVerdict::CrcError:
        return tr("CRC error");
    case TFrameVerdict::Malformed:
        return tr("malformed: %1").arg(Utf8(Decode(r).Meaning));
    case TFrameVerdict::Discarded:
        return tr("discarded: %1").arg(Utf8(Decode(r).Meaning));
    }
    return QString();
}

QString TLineMonitorModel::Names(const TRow& r) const
{
    if (!FParamNames || r.Count <= 0)
        return QString();
    QStringList names;
    const int shown = 4;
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
    return v != TFrameVerdict::Request && v != TFrameVerdict::Reply;
}

bool TLineMonitorModel::Passes(const TRow& r) const
{
    if (FFilter.ErrorsOnly && (r.Verdict == TFrameVerdict::Request || r.Verdict == TFrameVerdict::Reply))
        return false;
    if (FFilter.Slave >= 0) {
        const size_t at = r.Mbap ? 6 : 0;
        if (r.Bytes.size() <= at || r.Bytes[at] != FFilter.Slave)
            return false;
    }
    if (!FFilter.Text.isEmpty()) {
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
        return Utf8(FormatFixed(static_cast<double>(r.DeltaUs) / 1000.0, 1));
    case ColDirection:
        return r.Verdict == TFrameVerdict::Request ? tr("TX") : tr("RX");
    case ColSlave:
        return r.Bytes.size() > at ? QString::number(r.Bytes[at]) : QString();
    case ColFunction:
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
    if (role == Qt::TextAlignmentRole && index.column() != ColMeaning && index.column() != ColRaw
        && index.column() != ColDirection)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QStringList TLineMonitorModel::Captions() const
{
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
    FSeen += records.size();
    // Of a batch larger than the ring only its newest frames stay.
    const size_t skip = records.size() > FCapacity ? records.size() - FCapacity : 0;
    const size_t incoming = records.size() - skip;
    const size_t drop = FRows.size() + incoming > FCapacity ? FRows.size() + incoming - FCapacity : 0;
    if (drop > 0) {
        const uint64_t firstKept = FFirstSeq + drop;
        size_t hidden = 0;
        while (hidden < FShown.size() && FShown[hidden] < firstKept)
            ++hidden;
        if (hidden > 0) {
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(hidden) - 1);
            FShown.erase(FShown.begin(), FShown.begin() + static_cast<std::ptrdiff_t>(hidden));
            endRemoveRows();
        }
        FRows.erase(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(drop));
        FFirstSeq = firstKept;
    }
    std::vector<uint64_t> shown;
    for (size_t i = skip; i < records.size(); ++i) {
        const TFrameRecord& rec = records[i];
        TRow r;
        r.Us = rec.Us;
        r.WallMs = rec.WallMs;
        r.DeltaUs = FHaveLast ? rec.Us - FLastUs : 0;
        FHaveLast = true;
        FLastUs = rec.Us;
        r.Verdict = rec.Verdict;
        r.Mbap = rec.Transport == TTransportKind::ModbusTcp;
        r.Code = rec.Code;
        r.ReplyMs = rec.ReplyMs;
        r.Bytes = rec.Bytes;
        if (r.Verdict == TFrameVerdict::Request) {
            const TDecodedFrame d = Decode(r);
            FReqSlave = d.Slave;
            FReqAddr = d.HasAddr ? d.Addr : 0;
            // Holding registers only: coils and inputs are not parameters.
            const bool registers = d.Fc == 3 || d.Fc == 6 || d.Fc == 16;
            FReqCount = !registers || !d.HasAddr ? 0 : d.HasCount ? d.Count : 1;
        }
        if (r.Verdict == TFrameVerdict::Request || r.Verdict == TFrameVerdict::Reply) {
            r.Slave = FReqSlave;
            r.Addr = FReqAddr;
            r.Count = FReqCount;
        }
        if (Passes(r))
            shown.push_back(FFirstSeq + FRows.size());
        FRows.push_back(std::move(r));
    }
    if (!shown.empty()) {
        const int first = static_cast<int>(FShown.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(shown.size()) - 1);
        FShown.insert(FShown.end(), shown.begin(), shown.end());
        endInsertRows();
    }
}

void TLineMonitorModel::Clear()
{
    beginResetModel();
    FFirstSeq += FRows.size();
    FRows.clear();
    FRows.shrink_to_fit();
    FShown.clear();
    FShown.shrink_to_fit();
    FHaveLast = false;
    FSeen = 0;
    endResetModel();
}

void TLineMonitorModel::SetFilter(const TMonitorFilter& filter)
{
    FFilter = filter;
    Rebuild();
}

void TLineMonitorModel::Rebuild()
{
    beginResetModel();
    FShown.clear();
    for (size_t i = 0; i < FRows.size(); ++i)
        if (Passes(FRows[i]))
            FShown.push_back(FFirstSeq + i);
    endResetModel();
}
