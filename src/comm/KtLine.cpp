/*
 * Runs one thread per port that serves a queue of requests first and steps pollers only while that
 * queue is empty. Submit puts a request in the queue by priority and wakes Run, which hands it to
 * RunRequest: work, then completion, then the ticket. FMutex guards the queue, the poller slots,
 * FStepping and FStop, and it is released while work or a step runs, so both may call back into
 * the line. Stopping sets FStop and empties the queue in one locked step.
 */
#include "comm/KtLine.h"

#include "app/KtClock.h"
#include "app/Logger.h"
#include "app/WindowThread.h"
#include "comm/KtModbus.h"

#include <algorithm>
#include <chrono>

// ---- ticket ----------------------------------------------------------------------

bool TLineTicket::Done() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FDone;
}

int32_t TLineTicket::Result() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FResult;
}

bool TLineTicket::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(FMutex);
    if (ms < 0) {
        FCondition.wait(lock, [this] { return FDone; });
        return true;
    }
    // Returns false if the time runs out first; the request itself goes on and its ticket can be
    // waited on again.
    return FCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FDone; });
}

void TLineTicket::Finish(int32_t result)
{
    {
        // Both fields change under one lock, so whoever sees FDone also sees the matching result.
        std::lock_guard<std::mutex> lock(FMutex);
        FDone = true;
        FResult = result;
    }
    FCondition.notify_all();
}

// ---- line ------------------------------------------------------------------------

TKtLine::TKtLine(TKtModbus& master)
    : FMaster(master)
{
    FThread = std::thread([this] { Run(); });
}

TKtLine::~TKtLine()
{
    std::deque<TRequest> left;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
        // Taken in the same locked step as FStop: a Submit before it is in `left`, one after it is
        // refused, and none can slip between.
        left.swap(FQueue);
    }
    for (TRequest& r : left)
        r.Ticket->Cancel();
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    // Requests that never ran still complete, so nobody waits for ever.
    for (TRequest& r : left) {
        // The line's thread has ended by now, so these completions run on the destroying thread.
        if (r.Done)
            r.Done(mbCancelled);
        r.Ticket->Finish(mbCancelled);
    }
}

TLineTicketPtr TKtLine::Submit(TLinePriority priority, int budgetMs, TWork work, TCompletion done)
{
    auto ticket = std::make_shared<TLineTicket>();
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FStop) {
            // Behind every request of the same or a more urgent kind.
            auto at = std::find_if(FQueue.begin(), FQueue.end(), [priority](const TRequest& r) {
                return static_cast<int>(r.Priority) > static_cast<int>(priority);
            });
            // With the queue holding Interactive, Job, Job, a new Interactive request goes second
            // and a new Job goes last, so equal priorities keep their order of arrival.
            FQueue.insert(at, TRequest { priority, budgetMs, std::move(work), std::move(done), ticket });
            FWake.notify_all();
            return ticket;
        }
    }
    // The line is stopping: the completion runs on the submitting thread, and the ticket comes
    // back already finished.
    if (done)
        done(mbCancelled);
    ticket->Finish(mbCancelled);
    return ticket;
}

int32_t TKtLine::Call(TLinePriority priority, int budgetMs, TWork work)
{
    // Queueing from the line's own thread and then waiting would deadlock, because that thread is
    // the one to serve the queue. The null cancel flag leaves the enclosing request's flag in
    // force.
    if (OnLineThread()) {
        TLineTicket ticket;
        TExchangeBudget budget(budgetMs, nullptr);
        return work(FMaster, ticket);
    }
    if (OnWindowThread()) {
        Log("TKtLine.Call", "Error : the window thread never waits on the line");
        return mbTimeout;
    }
    TLineTicketPtr ticket = Submit(priority, budgetMs, std::move(work));
    ticket->Wait(-1);
    return ticket->Result();
}

void TKtLine::AddPoller(TLinePoller* poller)
{
    if (!poller)
        return;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (const TPollerSlot& slot : FPollers)
            if (slot.Poller == poller)
                return;
        FPollers.push_back({ poller, KtTickCount() });
    }
    FWake.notify_all();
}

void TKtLine::RemovePoller(TLinePoller* poller)
{
    std::unique_lock<std::mutex> lock(FMutex);
    // Erased before the wait, so no new step can start while the one in progress ends.
    FPollers.erase(std::remove_if(FPollers.begin(), FPollers.end(),
                       [poller](const TPollerSlot& slot) { return slot.Poller == poller; }),
        FPollers.end());
    // The poller's own step in progress may still use it; a poller removing
    // itself from within its step must not wait for that step.
    if (!OnLineThread())
        FIdle.wait(lock, [this, poller] { return FStepping != poller; });
}

void TKtLine::RunRequest(TRequest& request)
{
    int32_t result = mbCancelled;
    if (!request.Ticket->Cancelled()) {
        try {
            TExchangeBudget budget(request.BudgetMs, &request.Ticket->CancelFlag());
            result = request.Work(FMaster, *request.Ticket);
        } catch (const std::exception& e) {
            LogCaught("TKtLine.Request", e);
            result = mbTimeout;
        }
    }
    if (request.Done) {
        try {
            request.Done(result);
        } catch (const std::exception& e) {
            LogCaught("TKtLine.Completion", e);
        }
    }
    // Finished after the completion, so a thread returning from Wait finds the completion's
    // effects in place.
    request.Ticket->Finish(result);
}

void TKtLine::Run()
{
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStop) {
        if (!FQueue.empty()) {
            TRequest request = std::move(FQueue.front());
            FQueue.pop_front();
            lock.unlock();
            RunRequest(request);
            lock.lock();
            continue;
        }
        // The poller due first, if any is due now.
        const int64_t now = KtTickCount();
        TPollerSlot* next = nullptr;
        for (TPollerSlot& slot : FPollers)
            if (!next || slot.Due < next->Due)
                next = &slot;
        if (next && next->Due <= now) {
            TLinePoller* poller = next->Poller;
            FStepping = poller;
            lock.unlock();
            // The pause used when Step throws, so a failing poller is tried again after 10 ms.
            int wait = 10;
            try {
                wait = poller->Step(FMaster);
            } catch (const std::exception& e) {
                LogCaught("TKtLine.Poll", e);
            }
            lock.lock();
            // Cleared under the lock before FIdle is notified; RemovePoller waits for exactly this
            // change. The slot is then looked up again by its poller, as the vector may have been
            // altered during the step.
            FStepping = nullptr;
            // The slot may have moved or gone while the step ran.
            for (TPollerSlot& slot : FPollers)
                if (slot.Poller == poller)
                    slot.Due = KtTickCount() + std::max(wait, 0);
            FIdle.notify_all();
            continue;
        }
        // Sleeps until the earliest poller is due (due at 1050, now 1000: 50 ms) or until FWake
        // reports a change.
        if (next)
            FWake.wait_for(lock, std::chrono::milliseconds(next->Due - now));
        else
            FWake.wait(lock);
    }
}
