#include "comm/LineQuality.h"

#include "app/KtStrUtils.h"
#include "comm/KtModbus.h"

std::string LineQualityText(const TLineCounters& c)
{
    if (c.Requests <= 0)
        return "";
    auto share = [&c](int32_t n) { return FormatFixed(100.0 * n / c.Requests, 1) + "% "; };
    return "ERR:" + share(c.Retries) + "TO:" + share(c.Timeouts) + "RP:" + share(c.Exceptions)
        + "CRC:" + share(c.CrcErrors);
}

std::string LineQualityText(const TKtModbus& master)
{
    // The state as last seen: the window asking must never wait for the
    // line's lock while an exchange with a silent drive holds it.
    if (!master.ActiveState())
        return "PORT CLOSED";
    TLineCounters c;
    // Read without the line's lock: a momentarily stale figure is fine here.
    c.Requests = master.RequestCount();
    c.Retries = master.RetryCount();
    c.Timeouts = master.TimeoutCount();
    c.Exceptions = master.ExceptionCount();
    c.CrcErrors = master.CrcErrorCount();
    return LineQualityText(c);
}
