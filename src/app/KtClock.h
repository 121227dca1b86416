// The program's one clock: milliseconds of a monotonic tick counter (time
// since the system started where the platform offers it). Log ticks, read
// times, time-outs, waits and sample times all come from here.
#pragma once

#include <cstdint>

int64_t KtTickCount();
// Blocks the calling thread for `ms` milliseconds (0 or less returns at once).
void KtSleep(int64_t ms);
