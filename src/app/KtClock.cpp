/*
 * Reads the steady clock, which wall-clock changes don't move, and sleeps threads.
 */
#include "app/KtClock.h"

#include <chrono>
#include <thread>

int64_t KtTickCount()
{
    using namespace std::chrono;
    // The cast truncates: 1.9 ms gives 1.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void KtSleep(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
