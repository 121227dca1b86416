// The refresh loop against a drive on a fake line: order of reads, write-only
// registers, failed reads, change marks, and stopping.
#include "comm/UpdateGridThread.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

#include "FakeDrive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

class UpdateGridThreadTest : public ::testing::Test
{
protected:
    UpdateGridThreadTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM1,115200,N,1");
        TKtGroup* g = Device.Groups.Add();
        g->Name = "G";
        for (int i = 0; i < 4; ++i) {
            TKtParam* p = g->Add();
            p->Name = "P" + std::to_string(i);
            p->Addr = std::to_string(10 + i);
            Drive.Slave().DefineRegister(static_cast<uint16_t>(10 + i), static_cast<uint16_t>(100 + i));
            Params.push_back(p);
        }
        Context.Modbus = &Master;
        Context.Address = 1;
        Context.Device = &Device;
        // These tests follow the single reads; block reads have their own.
        BlockReads = false;
    }
    ~UpdateGridThreadTest() override { BlockReads = true; }

    // Registers of the read requests sent so far, in order.
    std::vector<int> ReadRegisters()
    {
        std::vector<int> regs;
        for (const auto& f : Drive.Line().Sent())
            if (f.size() == 8 && f[1] == 3)
                regs.push_back(f[2] << 8 | f[3]);
        return regs;
    }

    void WaitForReads(const TUpdateGridThread& t, int64_t n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (t.Reads() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    TFakeDrive Drive;
    TKtModbus Master;
    TKtDevice Device;
    std::vector<TKtParam*> Params;
    TDeviceContext Context;
    TUpdateList List;
    std::atomic<bool> Enabled { true };
};

TEST_F(UpdateGridThreadTest, ReadsTheListInTurnAndSkipsWriteOnly)
{
    Params[1]->Change = "WO";
    List.Assign({ Params[0], Params[1], Params[2] });
    TUpdateGridThread thread(Context, List, Enabled);
    thread.Start();
    WaitForReads(thread, 6);
    thread.Terminate();
    thread.WaitFor();
    const std::vector<int> regs = ReadRegisters();
    ASSERT_GE(regs.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(regs[i], i % 2 == 0 ? 10 : 12) << i; // 10, 12, 10, 12, ...: the WO register is never read
    EXPECT_TRUE(Params[1]->Updated); // but still marked on its turn
    EXPECT_FALSE(Params[1]->Valid);
    EXPECT_TRUE(Params[0]->Valid);
    EXPECT_EQ(Params[0]->Value, 100);
    EXPECT_EQ(Params[2]->Value, 102);
    EXPECT_EQ(Params[0]->ChangeMark, 0); // the first good value does not flash
    EXPECT_GT(Params[0]->LastReadTick, 0);
}

TEST_F(UpdateGridThreadTest, AChangedValueIsMarkedAndAFailedReadKeepsTheOldOne)
{
    List.Assign({ Params[0] });
    TUpdateGridThread thread(Context, List, Enabled);
    thread.Start();
    WaitForReads(thread, 2);
    EXPECT_EQ(Params[0]->ChangeMark, 0);
    Drive.Slave().SetRegister(10, 555);
    WaitForReads(thread, thread.Reads() + 2);
    EXPECT_EQ(Params[0]->Value, 555);
    EXPECT_EQ(Params[0]->ChangeMark, 1000);
    Drive.Slave().ChangeFaults([](TSlaveFaults& f) { f.ExceptionRegs[10] = 4; });
    WaitForReads(thread, thread.Reads() + 2);
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(Params[0]->Value, 555);
    EXPECT_TRUE(Params[0]->Valid);
    EXPECT_EQ(Params[0]->ErrorCode, 4);
}

TEST_F(UpdateGridThreadTest, NothingIsReadWhileDisabledOrEmptyAndStopEndsTraffic)
{
    TUpdateGridThread thread(Context, List, Enabled);
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Drive.Line().SentCount(), 0u); // empty list
    List.Assign({ Params[0], Params[1] });
    Enabled = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Drive.Line().SentCount(), 0u); // polling switched off
    Enabled = true;
    WaitForReads(thread, 3);
    // A new list (the table scrolled) is read from the next pass on.
    List.Assign({ Params[3] });
    const size_t before = Drive.Line().SentCount();
    WaitForReads(thread, thread.Reads() + 3);
    const std::vector<int> regs = ReadRegisters();
    EXPECT_EQ(regs.back(), 13);
    EXPECT_EQ(std::count(regs.begin() + static_cast<long>(before) + 1, regs.end(), 10), 0);
    thread.Terminate();
    thread.WaitFor();
    const size_t after = Drive.Line().SentCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Drive.Line().SentCount(), after); // no traffic after the stop
}

TEST_F(UpdateGridThreadTest, AClosedPortPausesAndStopsPromptly)
{
    Master.Close();
    Drive.Line().SetConnectError(2);
    List.Assign({ Params[0] });
    TUpdateGridThread thread(Context, List, Enabled);
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    thread.Terminate();
    thread.WaitFor(); // a hang here is caught by the test's time-out
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
}

} // namespace
