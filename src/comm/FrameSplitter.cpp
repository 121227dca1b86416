/*
 * Splits a stream of timed bytes into Modbus RTU frames and matches replies to requests. Feed adds
 * bytes and Idle reports the passing of time; both let Settle cut the buffer by candidate lengths,
 * CRCs and silences, and Emit decodes each piece and queues it for Take. FBuf and FTimes run in
 * parallel, one arrival time per byte, and must grow and shrink together. Flush forces out what is
 * still held back.
 */
#include "comm/FrameSplitter.h"

#include <algorithm>

TFrameSplitter::TFrameSplitter(int baud, double startMs)
    : FSilenceMs(SilenceMs(baud))
    , FPrevEndMs(startMs)
{
}

double TFrameSplitter::SilenceMs(int baud)
{
    // This is 3.5 characters of 11 bits: at 9600 baud about 4.01 ms, before the lower limit of
    // kMinSilenceMs.
    const double chars = baud > 0 ? 3.5 * 11 * 1000.0 / baud : 0;
    return std::max(chars, kMinSilenceMs);
}

void TFrameSplitter::Feed(const uint8_t* data, size_t count, double tMs)
{
    if (count == 0)
        return;
    // The gap is judged before the new bytes go in; afterwards FTimes.back() would be tMs and the
    // silence lost.
    if (!FBuf.empty()) {
        const double quiet = tMs - FTimes.back();
        if (quiet >= FSilenceMs)
            Settle(true, quiet < kHoldMs);
    }
    FBuf.insert(FBuf.end(), data, data + count);
    FTimes.insert(FTimes.end(), count, tMs);
    Settle(false, false);
    // Keeps the buffer bounded: with silence set and hold off, Settle empties it, and what forms
    // no frame goes out as garbled.
    if (FBuf.size() > kMaxPending)
        Settle(true, false);
}

void TFrameSplitter::Idle(double nowMs)
{
    if (FBuf.empty())
        return;
    const double quiet = nowMs - FTimes.back();
    if (quiet >= FSilenceMs)
        Settle(true, quiet < kHoldMs);
}

void TFrameSplitter::Flush()
{
    Settle(true, false);
}

std::vector<TBusFrame> TFrameSplitter::Take()
{
    std::vector<TBusFrame> out;
    out.swap(FOut);
    return out;
}

size_t TFrameSplitter::NextFrameStart(size_t from) const
{
    for (size_t p = from; p < FBuf.size(); ++p) {
        const size_t avail = FBuf.size() - p;
        bool needMore = false;
        const std::vector<size_t> lens = RtuFrameLengths(&FBuf[p], avail, needMore);
        for (size_t len : lens)
            if (len <= avail && RtuCrcOk(&FBuf[p], len))
                return p;
        // With no candidate length, only a frame that reaches the end of the buffer is recognised
        // here.
        if (lens.empty() && !needMore && RtuCrcOk(&FBuf[p], avail))
            return p;
    }
    return FBuf.size();
}

// Cuts the frames off the front of the buffer. Without a silence only frames
// whose length the header tells and whose CRC holds are cut; after one,
// everything is judged, except a frame that is still coming (when `hold`).
void TFrameSplitter::Settle(bool silence, bool hold)
{
    size_t pos = 0;
    const size_t n = FBuf.size();
    while (pos < n) {
        const size_t avail = n - pos;
        bool needMore = false;
        const std::vector<size_t> lens = RtuFrameLengths(&FBuf[pos], avail, needMore);
        size_t found = 0;
        bool coming = needMore;
        for (size_t len : lens) {
            if (len > avail)
                coming = true;
            else if (RtuCrcOk(&FBuf[pos], len)) {
                found = len;
                break;
            }
        }
        if (!found && lens.empty() && !needMore && silence) {
            // A function code of unknown layout: the silence ends it, or,
            // with frames back to back, the first length whose CRC holds.
            if (RtuCrcOk(&FBuf[pos], avail))
                found = avail;
            for (size_t len = 4; !found && len < avail; ++len)
                if (RtuCrcOk(&FBuf[pos], len))
                    found = len;
        }
        if (found) {
            Emit(pos, found, false);
            pos += found;
            continue;
        }
        if (!silence)
            break;
        // Garbage ends where the next frame with a good CRC starts, or at the end of the buffer.
        // In the latter case bytes that may be an unfinished frame are kept while hold is set, so
        // a short pause inside a frame does not break it.
        const size_t next = NextFrameStart(pos + 1);
        if (next == n && coming && hold)
            break;
        Emit(pos, next - pos, true);
        pos = next;
    }
    FBuf.erase(FBuf.begin(), FBuf.begin() + static_cast<std::ptrdiff_t>(pos));
    FTimes.erase(FTimes.begin(), FTimes.begin() + static_cast<std::ptrdiff_t>(pos));
}

void TFrameSplitter::Emit(size_t pos, size_t count, bool garbled)
{
    TBusFrame f;
    f.Bytes.assign(FBuf.begin() + static_cast<std::ptrdiff_t>(pos),
        FBuf.begin() + static_cast<std::ptrdiff_t>(pos + count));
    f.TMs = FTimes[pos];
    f.EndMs = FTimes[pos + count - 1];
    f.GapMs = std::max(0.0, f.TMs - FPrevEndMs);
    FPrevEndMs = f.EndMs;
    // Bit 7 is masked so that exception 0x83 answers function 3. The hint matters for codes 5 and
    // 6, whose echo would otherwise be decoded as a second request.
    const bool answers = !garbled && FPending && count >= 2 && f.Bytes[0] == FPendingSlave
        && (f.Bytes[1] & 0x7F) == FPendingFc;
    f.Decoded = DecodeFrame(f.Bytes, answers ? TFrameDirection::Reply : TFrameDirection::Unknown);
    switch (f.Decoded.Kind) {
    case TFrameKind::Reply:
    case TFrameKind::Exception:
        if (answers) {
            f.HasReplyMs = true;
            f.ReplyMs = f.EndMs - FPendingEndMs;
            FPending = false;
        }
        break;
    case TFrameKind::Request:
        // Nobody answers a broadcast.
        FPending = f.Decoded.Slave != 0;
        FPendingSlave = f.Decoded.Slave;
        FPendingFc = f.Decoded.Fc;
        FPendingEndMs = f.EndMs;
        break;
    // The pending request stays, so a good reply after the noise can still be matched and timed.
    case TFrameKind::Garbled:
        break;
    }
    FOut.push_back(std::move(f));
}
