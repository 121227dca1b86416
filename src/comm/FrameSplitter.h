// The passive bus monitor's ear: bytes heard on a line that other masters
// drive, cut into RTU frames, decoded, and requests paired with replies.
//
// Frames are cut where the line falls silent for 3.5 characters (11 bits
// each) at the line's rate, but never less than kMinSilenceMs: a
// pseudo-terminal or a USB adapter hands bytes over in bursts a millisecond
// or more apart, and a cut inside a frame is worse than a late cut between
// two. Where frames come back to back without a silence, their function
// codes give their lengths and the CRC confirms them. Bytes that make no
// intact frame come out as one garbled frame, up to where an intact frame
// starts. The first bytes of a frame whose rest has not come yet (a reader
// woken in the middle of a frame) are kept until the rest comes or the line
// has been quiet for kHoldMs, so a slow adapter does not garble frames.
//
// Requests are paired with the next reply or exception from the same slave
// for the same function; the reply time runs from the end of the request to
// the end of the reply. A retried write (function 5 or 6) looks exactly
// like the echo that answers it, so it is taken for that echo.
#pragma once

#include "comm/FrameDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TBusFrame {
    double TMs = 0; // when its first byte arrived, on the caller's clock
    double EndMs = 0; // when its last byte arrived
    // Silence before it: since the previous frame's last byte (for the
    // first frame, since the splitter started).
    double GapMs = 0;
    std::vector<uint8_t> Bytes;
    TDecodedFrame Decoded;
    bool HasReplyMs = false;
    double ReplyMs = 0;
};

class TFrameSplitter
{
public:
    static constexpr double kMinSilenceMs = 2.0;
    static constexpr double kHoldMs = 100.0;
    // Bytes kept at most while the line never falls silent; beyond that they
    // are judged as they are.
    static constexpr size_t kMaxPending = 1024;

    // `startMs` is the caller's clock when listening began.
    explicit TFrameSplitter(int baud, double startMs = 0);

    // 3.5 characters of 11 bits at `baud`, and never below kMinSilenceMs.
    static double SilenceMs(int baud);
    double Silence() const { return FSilenceMs; }

    // Bytes that arrived at `tMs` (the caller's clock, never going back).
    void Feed(const uint8_t* data, size_t count, double tMs);
    // Nothing arrived up to `nowMs`: ends the frame in progress after a silence.
    void Idle(double nowMs);
    // Listening ends: whatever is pending comes out.
    void Flush();
    // The frames completed so far, oldest first; they are handed out once.
    std::vector<TBusFrame> Take();

private:
    void Settle(bool silence, bool hold);
    size_t NextFrameStart(size_t from) const;
    void Emit(size_t pos, size_t count, bool garbled);

    double FSilenceMs;
    double FPrevEndMs;
    std::vector<uint8_t> FBuf;
    std::vector<double> FTimes; // arrival time of each byte in FBuf
    std::vector<TBusFrame> FOut;
    bool FPending = false; // a request waiting for its reply
    int FPendingSlave = 0;
    int FPendingFc = 0;
    double FPendingEndMs = 0;
};
