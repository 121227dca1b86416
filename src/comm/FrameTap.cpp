/*
 * Names the verdicts, formats bytes as hex and holds the process-wide default tap that a new
 * master picks up when it is constructed.
 */
#include "comm/FrameTap.h"

#include "app/KtStrUtils.h"

#include <atomic>

namespace
{
// Atomic, so one thread may set it while another creates a master.
std::atomic<TFrameTap*> gDefaultTap { nullptr };
}

std::string FrameVerdictName(TFrameVerdict verdict)
{
    switch (verdict) {
    case TFrameVerdict::Request:
        return "request";
    case TFrameVerdict::Reply:
        return "reply";
    case TFrameVerdict::Exception:
        return "exception";
    case TFrameVerdict::CrcError:
        return "CRC error";
    case TFrameVerdict::Timeout:
        return "time-out";
    case TFrameVerdict::Malformed:
        return "malformed";
    case TFrameVerdict::Discarded:
        return "discarded";
    }
    // Reached only for a value outside the enumeration; the text is then empty.
    return std::string();
}

std::string HexText(const uint8_t* bytes, size_t count)
{
    std::string s;
    s.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        s += IntToHex(bytes[i], 2);
    }
    return s;
}

void SetDefaultFrameTap(TFrameTap* tap)
{
    gDefaultTap = tap;
}

TFrameTap* DefaultFrameTap()
{
    return gDefaultTap;
}
