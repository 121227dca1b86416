#include "cli/CliPoll.h"

#include "cli/CliCommon.h"

#include "app/KtClock.h"

#include <csignal>

namespace
{

#ifndef _WIN32
std::atomic<bool>* gHangupFlag = nullptr;

extern "C" void OnHangup(int)
{
    if (gHangupFlag)
        gHangupFlag->store(true);
}
#endif

} // namespace

void InstallHangupHandler()
{
#ifndef _WIN32
    gHangupFlag = &CliInterruptFlag();
    std::signal(SIGHUP, OnHangup);
#endif
}

TPollEnd RunPollLoop(const TPollLoopOptions& options, const std::function<bool(int64_t elapsedMs)>& step)
{
    InstallHangupHandler();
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
