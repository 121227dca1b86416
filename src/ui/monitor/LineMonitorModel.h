// The rows of the line monitor window: the master's frames, newest last,
// in a ring of at most Capacity frames so that a monitor left running for
// days keeps its memory flat. Frames come in batches (the window's timer
// takes them from the tap's queue); each batch is one insertion, and the
// rows that fall out of the ring one removal, so the view keeps up with a
// million frames an hour. The filter (slave, errors only, a text) is kept
// as an index of the frames that pass, updated with each batch.
#pragma once

#include "comm/FrameDecoder.h"
#include "comm/FrameTap.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct TMonitorFilter {
    int Slave = -1; // -1: every slave
    bool ErrorsOnly = false;
    QString Text; // in the meaning, the raw bytes or the verdict; any case
};

class TLineMonitorModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn {
        ColTime,
        ColDelta,
        ColDirection,
        ColSlave,
        ColFunction,
        ColMeaning,
        ColReply,
        ColRaw,
        ColCount
    };
    static constexpr size_t DefaultCapacity = 100000;

    explicit TLineMonitorModel(size_t capacity = DefaultCapacity, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The name of the parameter a device window shows for register `reg` of
    // `slave`, or empty. Asked only for the rows on screen (and for copies and
    // saves), so a text filter does not see the names.
    using TParamNameFn = std::function<QString(int slave, int reg)>;
    void SetParamNames(TParamNameFn names) { FParamNames = std::move(names); }

    void Append(const std::vector<TFrameRecord>& records);
    void Clear();
    void SetFilter(const TMonitorFilter& filter);
    const TMonitorFilter& Filter() const { return FFilter; }

    // Frames kept in the ring (shown or not) and frames seen since the start
    // or the last Clear.
    size_t KeptFrames() const { return FRows.size(); }
    uint64_t SeenFrames() const { return FSeen; }
    size_t Capacity() const { return FCapacity; }

    // The cell as text, for copying and saving.
    QString CellText(int row, int column) const;
    // Whether the shown row is an error (anything but a request or a reply).
    bool IsError(int row) const;
    // The header's captions, in order.
    QStringList Captions() const;
    // Shown texts follow the language: after a switch the filter is applied
    // again to what the rows now say.
    void Retranslate();

    // What a decoded frame says, in the user-interface language; in English
    // the same text as the decoder's Meaning. The frame's own data (numbers,
    // bytes, identification texts) is shown as it is.
    static QString FrameMeaning(const TDecodedFrame& f);
    // "ILLEGAL DATA ADDRESS" for 2, empty for a code without a name.
    static QString ExceptionName(int code);

private:
    struct TRow {
        int64_t Us = 0;
        int64_t WallMs = 0;
        int64_t DeltaUs = 0;
        TFrameVerdict Verdict = TFrameVerdict::Request;
        bool Mbap = false;
        int32_t Code = 0;
        double ReplyMs = 0;
        std::vector<uint8_t> Bytes;
        // The registers the exchange is about: a request's own, a reply's
        // from the request before it; Count 0 when none.
        int Slave = -1;
        int Addr = 0;
        int Count = 0;
    };
    QString Names(const TRow& r) const;
    const TRow& RowAt(int row) const;
    bool Passes(const TRow& r) const;
    QString Meaning(const TRow& r) const;
    TDecodedFrame Decode(const TRow& r) const;
    void Rebuild();

    const size_t FCapacity;
    std::deque<TRow> FRows;
    uint64_t FFirstSeq = 0; // the sequence number of FRows.front()
    std::deque<uint64_t> FShown; // sequence numbers of the rows that pass the filter
    TMonitorFilter FFilter;
    bool FHaveLast = false;
    int64_t FLastUs = 0;
    uint64_t FSeen = 0;
    TParamNameFn FParamNames;
    int FReqSlave = -1; // the last request's registers
    int FReqAddr = 0;
    int FReqCount = 0;
};
