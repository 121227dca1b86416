// The line-quality text of a device window's status bar, from the master's
// counters: "PORT CLOSED" when the port is not usable, else the shares of
// retries, time-outs, exception replies and CRC errors among the requests.
#pragma once

#include <cstdint>
#include <string>

class TKtModbus;

struct TLineCounters {
    int32_t Requests = 0;
    int32_t Retries = 0;
    int32_t Timeouts = 0;
    int32_t Exceptions = 0;
    int32_t CrcErrors = 0;
};

// "ERR:e% TO:t% RP:p% CRC:c% " with one decimal each; "" when there was no
// request yet (the status bar then keeps its text).
std::string LineQualityText(const TLineCounters& c);
// For a live master: "PORT CLOSED" when it is not active, else the above.
std::string LineQualityText(const TKtModbus& master);
