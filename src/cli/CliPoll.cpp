/*
 * Calls a step with the elapsed milliseconds, sleeping PeriodMs between calls, until the step
 * returns false, an interrupt is seen or a DurationSeconds above 0 has passed; the step runs at
 * least once.
 */
#include "cli/CliPoll.h"

#include "cli/CliCommon.h"

#include "app/KtClock.h"

TPollEnd RunPollLoop(const TPollLoopOptions& options, const std::function<bool(int64_t elapsedMs)>& step)
{
    const int64_t start = KtTickCount();
    const double durationMs = options.DurationSeconds * 1000;
    for (;;) {
        const int64_t elapsed = KtTickCount() - start;
        if (!step(elapsed))
            return TPollEnd::Done;
        if (CliInterrupted())
            return TPollEnd::Interrupted;
        if (options.DurationSeconds > 0 && static_cast<double>(elapsed) >= durationMs)
            return TPollEnd::DurationOver;
        KtSleep(options.PeriodMs);
    }
}
