// The master's frame tap: every request it sends and every reply it receives
// (or the bytes that came before a time-out, or a garbled frame) handed to an
// observer with the master's verdict. The terminal's --trace and the line
// monitor are observers. With none attached the master does no extra work.
#pragma once

#include "app/PortString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TFrameVerdict {
    Request, // a frame the master sent
    Reply, // the answer to the request
    Exception, // an exception reply (Code holds its code)
    CrcError, // a complete frame whose CRC did not match
    Timeout, // no complete reply in time (Bytes: what came)
    Malformed, // intact, but not an answer to the request or a bad header
    Discarded, // a late reply or another transaction's, never taken as a value
};

struct TFrameRecord {
    int64_t Us = 0; // microseconds since the tap was attached
    int64_t WallMs = 0; // the wall clock, milliseconds since 1970
    TFrameVerdict Verdict = TFrameVerdict::Request;
    TTransportKind Transport = TTransportKind::Serial;
    std::string Port;
    std::vector<uint8_t> Bytes;
    int32_t Code = 0; // the exchange's error code for replies
    double ReplyMs = 0; // for replies: from the end of the request
};

class TFrameTap
{
public:
    virtual ~TFrameTap() = default;
    // Called on the thread of the exchange, under the line's lock: keep it short.
    virtual void OnFrame(const TFrameRecord& record) = 0;
};

// "reply", "exception", "CRC error", "time-out", "malformed", "discarded", "request".
std::string FrameVerdictName(TFrameVerdict verdict);
// "01 03 10 00 00 01 80 CA".
std::string HexText(const uint8_t* bytes, size_t count);
inline std::string HexText(const std::vector<uint8_t>& bytes)
{
    return HexText(bytes.data(), bytes.size());
}

// The tap every master created from now on starts with (korvatune-cli's
// --trace); null for none. Not owned.
void SetDefaultFrameTap(TFrameTap* tap);
TFrameTap* DefaultFrameTap();
