// The refresh thread of a device window: reads the refresh list's registers
// one at a time, forever, storing the results in the parameters' run-time
// fields. It never touches a window; the window's timer repaints what it
// marked Updated.
#pragma once

#include "comm/UpdateList.h"

#include <atomic>
#include <thread>

class TDeviceContext;

class TUpdateGridThread
{
public:
    // `updateEnabled` is the window's polling switch; nothing is read while
    // it is false. All three must outlive the thread.
    TUpdateGridThread(TDeviceContext& context, TUpdateList& list, const std::atomic<bool>& updateEnabled);
    // Requests the end and waits for the read in progress.
    ~TUpdateGridThread();
    TUpdateGridThread(const TUpdateGridThread&) = delete;
    TUpdateGridThread& operator=(const TUpdateGridThread&) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    // Waits until the loop has ended (after Terminate).
    void WaitFor();
    bool Running() const { return FThread.joinable(); }

    // Passes that read a register, for tests and diagnostics.
    int64_t Reads() const { return FReads.load(std::memory_order_relaxed); }

private:
    void Execute();

    TDeviceContext& FContext;
    TUpdateList& FList;
    const std::atomic<bool>& FUpdateEnabled;
    std::atomic<bool> FTerminated { false };
    std::atomic<int64_t> FReads { 0 };
    std::thread FThread;
};
