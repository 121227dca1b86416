// The loop of the commands that poll a drive until they are stopped
// (record now, and the terminal's watch and monitor): one step every
// period until the duration is over, the step says it is done, or the user
// stops it. Ctrl+C, SIGTERM and SIGHUP (a closed terminal or a dropped SSH
// session) all stop it the same way, between two steps, so the command
// still finishes its work: a recording still writes its file.
#pragma once

#include <cstdint>
#include <functional>

enum class TPollEnd {
    Done, // the step returned false
    DurationOver,
    Interrupted, // Ctrl+C, SIGTERM or SIGHUP
};

struct TPollLoopOptions {
    double DurationSeconds = 0; // 0: until stopped
    int64_t PeriodMs = 50;
};

// Runs `step` with the milliseconds since the loop started, at once and then
// every period, until one of the ends above. The step after which the
// duration is over is the last one.
TPollEnd RunPollLoop(const TPollLoopOptions& options, const std::function<bool(int64_t elapsedMs)>& step);
