// A device window's refresh: reads the refresh list's registers in turn, a
// block (or one register) per step, storing the results in the parameters'
// run-time fields. It runs on the thread of the window's line, between the
// line's requests, and never touches a window; the window's timer repaints
// what it marked Updated.
#pragma once

#include "comm/BlockRead.h"
#include "comm/KtLine.h"
#include "comm/UpdateList.h"

#include <atomic>
#include <memory>
#include <vector>

class TDeviceContext;

class TUpdateGridThread : public TLinePoller
{
public:
    // `updateEnabled` is the window's polling switch; nothing is read while
    // it is false. All three must outlive the poller. The line is the
    // context's, or (without one) a line of the poller's own on the
    // context's master.
    TUpdateGridThread(TDeviceContext& context, TUpdateList& list, const std::atomic<bool>& updateEnabled);
    // Leaves the line, after the read in progress.
    ~TUpdateGridThread() override;
    TUpdateGridThread(const TUpdateGridThread&) = delete;
    TUpdateGridThread& operator=(const TUpdateGridThread&) = delete;

    void Start();
    // Leaves the line; returns once no read of this poller is in progress.
    void Terminate();
    void WaitFor() { Terminate(); }
    bool Running() const { return FLine != nullptr; }

    // Passes that read a register, for tests and diagnostics.
    int64_t Reads() const { return FReads.load(std::memory_order_relaxed); }

    int Step(TKtModbus& master) override;

private:
    TDeviceContext& FContext;
    TUpdateList& FList;
    const std::atomic<bool>& FUpdateEnabled;
    std::atomic<int64_t> FReads { 0 };
    std::unique_ptr<TKtLine> FOwnLine;
    TKtLine* FLine = nullptr;

    // The plan: the refresh list grouped into requests, made again whenever
    // the window hands over another list or the setting changes. Only the
    // line's thread touches it.
    TUpdateList::TSnapshot FPlanned;
    bool FPlannedBlocks = false;
    std::vector<TReadBlock> FPlan;
    TBlockReader FReader;
    size_t FIndex = 0; // the block read next
    size_t FSingle = 0; // within a block read one register at a time
    bool FClosedPause = false; // the pause before a read on a closed port is over
};
