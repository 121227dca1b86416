// The owner of one port: the master and the one thread that talks through
// it. Everything that wants the line asks: a request is queued and run on
// the line's thread, and its caller learns the outcome from a completion
// (run on the line's thread; a window hands it to its own thread) or by
// waiting on the ticket from a thread of its own. Pollers (a device
// window's refresh, the oscilloscope's sampling) read between requests, one
// step at a time, so an interactive request waits for one exchange at most.
//
// The thread that owns the windows never waits here: Submit returns at
// once, and Call refuses to run there.
#pragma once

#include "app/ModbusCodes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TKtModbus;

// Who asks decides the order: a user's write and a script's call go ahead
// of long jobs, and both ahead of background polling.
enum class TLinePriority {
    Interactive,
    Job,
};

// The handle of a queued request.
class TLineTicket
{
public:
    // Asks the request to stop: one not started yet never runs (its result
    // is mbCancelled), one running sees Cancelled() between exchanges and
    // the master stops retrying.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    const std::atomic<bool>& CancelFlag() const { return FCancelled; }
    bool Done() const;
    // The work's result once Done.
    int32_t Result() const;
    // Waits until the request is done, at most `ms` (negative: no limit).
    // Never from the thread that owns the windows.
    bool Wait(int ms);

private:
    friend class TKtLine;
    void Finish(int32_t result);

    std::atomic<bool> FCancelled { false };
    mutable std::mutex FMutex;
    std::condition_variable FCondition;
    bool FDone = false;
    int32_t FResult = 0;
};

using TLineTicketPtr = std::shared_ptr<TLineTicket>;

// Background reading: the line calls Step on its thread when the poller is
// due and no request waits.
class TLinePoller
{
public:
    virtual ~TLinePoller() = default;
    // At most one exchange. Returns how long (ms) until the poller wants
    // its next step.
    virtual int Step(TKtModbus& master) = 0;
};

class TKtLine
{
public:
    // The work of a request: runs on the line's thread with the master.
    using TWork = std::function<int32_t(TKtModbus& master, const TLineTicket& ticket)>;
    // Runs on the line's thread once the work is done (or was cancelled).
    using TCompletion = std::function<void(int32_t result)>;

    // `master` must outlive the line. The thread starts at once.
    explicit TKtLine(TKtModbus& master);
    // Cancels what is queued, waits for the request or step in progress.
    ~TKtLine();
    TKtLine(const TKtLine&) = delete;
    TKtLine& operator=(const TKtLine&) = delete;

    TKtModbus& Master() const { return FMaster; }

    // Queues `work`; `budgetMs` bounds its exchanges in time (0: the
    // master's own retries decide).
    TLineTicketPtr Submit(TLinePriority priority, int budgetMs, TWork work, TCompletion done = nullptr);
    // Runs `work` on the line's thread and waits for its result, from any
    // thread but the one that owns the windows (there it returns
    // mbTimeout at once and logs why). On the line's own thread it runs the
    // work directly.
    int32_t Call(TLinePriority priority, int budgetMs, TWork work);

    // A poller joins the rounds; RemovePoller waits for its step in progress,
    // so afterwards the poller may be destroyed.
    void AddPoller(TLinePoller* poller);
    void RemovePoller(TLinePoller* poller);

    bool OnLineThread() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
    struct TRequest {
        TLinePriority Priority;
        int BudgetMs;
        TWork Work;
        TCompletion Done;
        TLineTicketPtr Ticket;
    };
    struct TPollerSlot {
        TLinePoller* Poller;
        int64_t Due;
    };
    void Run();
    void RunRequest(TRequest& request);

    TKtModbus& FMaster;
    std::mutex FMutex;
    std::condition_variable FWake; // a request, a poller or the end
    std::condition_variable FIdle; // a step ended (RemovePoller waits on it)
    std::deque<TRequest> FQueue;
    std::vector<TPollerSlot> FPollers;
    TLinePoller* FStepping = nullptr;
    bool FStop = false;
    std::thread FThread;
};
