#include "comm/KtLine.h"
#include "app/KtClock.h"
#include "app/WindowThread.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

#include "FakeDrive.h"
#include "QuickModbus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Holds the line's thread inside a request until released, so that what
// is queued behind it can be arranged.
class TGate
{
public:
    TKtLine::TWork Hold()
    {
        return [this](TKtModbus&, const TLineTicket&) {
            std::unique_lock<std::mutex> lock(FMutex);
            FEntered = true;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return FOpen; });
            return 0;
        };
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FEntered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FEntered = false;
    bool FOpen = false;
};

class TCountingPoller : public TLinePoller
{
public:
    int Step(TKtModbus&) override
    {
        ++Steps;
        if (StepMs > 0)
            KtSleep(StepMs);
        return 1;
    }
    // Joins `line` with steps of `stepMs` and returns once it made `steps`.
    void PollOn(TKtLine& line, int stepMs, int steps)
    {
        StepMs = stepMs;
        line.AddPoller(this);
        while (Steps < steps)
            KtSleep(1);
    }
    std::atomic<int> Steps { 0 };
    int StepMs = 0;
};

class LineTest : public ::testing::Test
{
protected:
    LineTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM1,115200,N,1");
    }
    TFakeDrive Drive;
    TQuickModbus Master;
};

} // namespace

TEST_F(LineTest, InteractiveRequestsGoAheadOfJobsAndEachKindKeepsItsOrder)
{
    TKtLine line(Master);
    TGate gate;
    line.Submit(TLinePriority::Job, 0, gate.Hold());
    gate.WaitEntered();
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](const std::string& name) {
        return [&, name](TKtModbus&, const TLineTicket&) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(name);
            return 0;
        };
    };
    line.Submit(TLinePriority::Job, 0, note("job 1"));
    line.Submit(TLinePriority::Interactive, 0, note("write 1"));
    line.Submit(TLinePriority::Job, 0, note("job 2"));
    TLineTicketPtr last = line.Submit(TLinePriority::Interactive, 0, note("write 2"));
    gate.Open();
    TLineTicketPtr end = line.Submit(TLinePriority::Job, 0, note("job 3"));
    ASSERT_TRUE(end->Wait(5000));
    EXPECT_EQ(order, (std::vector<std::string> { "write 1", "write 2", "job 1", "job 2", "job 3" }));
}

TEST_F(LineTest, ARequestWaitsForOnePollStepAtMost)
{
    TKtLine line(Master);
    TCountingPoller poller;
    poller.PollOn(line, 20, 3);
    int stepsBefore = 0;
    TLineTicketPtr t = line.Submit(TLinePriority::Interactive, 0, [&](TKtModbus&, const TLineTicket&) {
        stepsBefore = poller.Steps;
        return 7;
    });
    const int submittedAt = poller.Steps;
    ASSERT_TRUE(t->Wait(5000));
    EXPECT_EQ(t->Result(), 7);
    EXPECT_LE(stepsBefore - submittedAt, 1);
    line.RemovePoller(&poller);
}

TEST_F(LineTest, RemovingAPollerWaitsForItsStepAndEndsItsSteps)
{
    TKtLine line(Master);
    TCountingPoller poller;
    poller.PollOn(line, 30, 1);
    line.RemovePoller(&poller);
    const int steps = poller.Steps;
    KtSleep(50);
    EXPECT_EQ(poller.Steps, steps);
}

TEST_F(LineTest, CancelledAndLeftOverRequestsCompleteWithoutRunning)
{
    std::atomic<int> ran { 0 };
    std::atomic<int> completions { 0 };
    auto work = [&](TKtModbus&, const TLineTicket&) {
        ++ran;
        return 0;
    };
    TLineTicketPtr cancelled, leftOver;
    int cancelledResult = 0;
    {
        auto owner = std::make_unique<TKtLine>(Master);
        TKtLine& line = *owner;
        TGate gate;
        line.Submit(TLinePriority::Job, 0, gate.Hold());
        gate.WaitEntered();
        cancelled = line.Submit(TLinePriority::Job, 0, work, [&](int32_t r) {
            cancelledResult = r;
            ++completions;
        });
        cancelled->Cancel();
        gate.Open();
        ASSERT_TRUE(cancelled->Wait(5000));
        TGate second;
        line.Submit(TLinePriority::Job, 0, second.Hold());
        second.WaitEntered();
        leftOver = line.Submit(TLinePriority::Job, 0, work, [&](int32_t) { ++completions; });
        std::thread opener([&] {
            KtSleep(20);
            second.Open();
        });
        // The line ends with a request still queued behind the held one.
        owner.reset();
        opener.join();
    }
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(cancelledResult, mbCancelled);
    EXPECT_TRUE(leftOver->Done());
    EXPECT_EQ(leftOver->Result(), mbCancelled);
    EXPECT_EQ(completions, 2);
}

TEST_F(LineTest, TheWindowThreadIsRefusedAndNeverWaits)
{
    TKtLine line(Master);
    SetWindowThread(std::this_thread::get_id());
    bool ran = false;
    const int32_t result = line.Call(TLinePriority::Interactive, 0, [&](TKtModbus&, const TLineTicket&) {
        ran = true;
        return 0;
    });
    SetWindowThread(std::thread::id());
    EXPECT_EQ(result, mbTimeout);
    EXPECT_FALSE(ran);
    // From any other thread the call is served on the line's thread.
    std::thread::id servedOn;
    EXPECT_EQ(line.Call(TLinePriority::Interactive, 0,
                  [&](TKtModbus&, const TLineTicket&) {
                      servedOn = std::this_thread::get_id();
                      return 5;
                  }),
        5);
    EXPECT_NE(servedOn, std::this_thread::get_id());
}

TEST_F(LineTest, TheMasterCountsEveryExchangeMadeFromTheWindowThread)
{
    Drive.Slave().DefineRegister(10, 1);
    const int64_t before = TKtModbus::WindowThreadExchanges();
    uint16_t v = 0;
    Master.ReadReg4x(1, 10, v);
    EXPECT_EQ(TKtModbus::WindowThreadExchanges(), before);
    SetWindowThread(std::this_thread::get_id());
    Master.ReadReg4x(1, 10, v);
    Master.WriteReg4x(1, 10, 2);
    SetWindowThread(std::thread::id());
    EXPECT_EQ(TKtModbus::WindowThreadExchanges(), before + 2);
}

// A write to a drive that does not answer stops trying when its budget is
// spent, where five rounds of the master's fifteen attempts went before.
TEST_F(LineTest, AWriteToASilentDriveStopsWithinItsBudget)
{
    TKtDevice device;
    TKtParam* p = device.Groups.Add()->Add();
    p->Name = "P";
    p->Addr = "20";
    Drive.Slave().DefineRegister(20, 1);
    Drive.Slave().ChangeFaults([](TSlaveFaults& f) { f.SilentRegs.insert(20); });
    TDeviceContext context;
    context.Modbus = &Master;
    context.Address = 1;
    context.Device = &device;
    TKtLine line(Master);
    const int32_t r = line.Call(TLinePriority::Interactive, 0,
        [&](TKtModbus&, const TLineTicket&) { return context.WriteParam(*p, 5, true); });
    EXPECT_EQ(r, mbTimeout);
    // Every attempt listens for the reply time-out T at least, so the budget
    // holds no more than WriteBudgetMs / T of them (28 at 115200; five
    // rounds of fifteen attempts were 75), the read back among them.
    const size_t sent = Drive.Line().Sent().size();
    EXPECT_GE(sent, 2u);
    EXPECT_LE(sent, static_cast<size_t>(WriteBudgetMs / Master.ReplyTimeout() + 1));
    // A cancelled request stops at the next attempt.
    TLineTicketPtr t = line.Submit(TLinePriority::Interactive, 0,
        [&](TKtModbus&, const TLineTicket&) { return context.WriteParam(*p, 6, false); });
    KtSleep(50);
    t->Cancel();
    ASSERT_TRUE(t->Wait(5000));
    EXPECT_EQ(t->Result(), mbCancelled);
    // A cancelled read is never stored: the last real outcome stays.
    EXPECT_EQ(p->ErrorCode, mbTimeout);
}

// The main window names the new port at once and leaves the connecting to
// the line; the line's SetComParam still reopens the port.
TEST_F(LineTest, AnAnnouncedPortIsShownAtOnceAndOpenedOnTheLine)
{
    TKtLine line(Master);
    ASSERT_EQ(Master.Baud(), 115200);
    Master.AnnounceComParam("COM2,9600,E,1");
    EXPECT_EQ(Master.ComParam(), "COM2,9600,E,1");
    EXPECT_EQ(Master.Baud(), 115200); // nothing reopened yet
    line.Call(TLinePriority::Interactive, 0, [](TKtModbus& master, const TLineTicket&) {
        master.SetComParam("COM2,9600,E,1");
        return 0;
    });
    EXPECT_EQ(Master.ComParam(), "COM2,9600,E,1");
    EXPECT_EQ(Master.Baud(), 9600);
    EXPECT_TRUE(Master.ActiveState());
}
