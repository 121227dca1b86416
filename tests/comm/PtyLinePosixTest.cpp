// The real serial layer against a slave on a pseudo-terminal pair: reads,
// writes, exception replies and time-outs at two baud rates, mismatched line
// settings, and a line whose other side disappears.
#include "comm/KtModbus.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// The parameter is the baud rate. Line refers to Slave, so Slave must be declared first: members
// are destroyed in reverse order, which closes the master, then the line, and leaves the slave for
// last.
class PtyLineTest : public ::testing::TestWithParam<int>
{
protected:
    // Registers and faults are set before Start, while nothing is being served yet. A failed
    // ASSERT here keeps the test body from running on a line that was never set up.
    void SetUp() override
    {
        ASSERT_TRUE(Line.CreatePty()) << Line.ErrorText();
        Slave.DefineRegister(100, 1500);
        Slave.DefineRegister(101, 0, true); // write-only
        Slave.Faults().ExceptionRegs[102] = 3;
        Slave.Faults().SilentRegs.insert(103);
        Line.Start();
        Master.SetComParam(Line.SlavePath() + "," + std::to_string(GetParam()) + ",E,1");
        ASSERT_TRUE(Master.Active());
    }
    TModbusSlave Slave { 7 };
    TSlaveLine Line { Slave };
    TKtModbus Master;
};

TEST_P(PtyLineTest, ReadsWritesExceptionsAndTimeouts)
{
    bool ok = false;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(7, 100, ok, err, v), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 1500);

    // 0xBEEF has its top bit set, so the round trip also shows that values are carried as unsigned
    // 16-bit numbers.
    EXPECT_EQ(Master.WriteReg4x(7, 100, 0xBEEF), 0);
    EXPECT_EQ(Slave.Register(100), 0xBEEF);
    EXPECT_EQ(Master.ReadReg4x(7, 100, v), 0);
    EXPECT_EQ(v, 0xBEEF);

    EXPECT_EQ(Master.WriteReg4x(7, 101, 9), 0);
    EXPECT_EQ(Master.ReadReg4x(7, 101, v), 2); // write-only: illegal data address
    EXPECT_EQ(Master.WriteReg4x(7, 102, 1), 3);
    EXPECT_EQ(Master.ReadReg4x(7, 999, v), 2);

    EXPECT_EQ(Master.ReadReg4x(7, 103, ok, err, v), mbTimeout);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Master.ReadReg4x(8, 100, v), mbTimeout); // nobody at address 8
    // One time-out from the silent register and one from the absent slave: a read that times out
    // is not retried, or the count would be higher.
    EXPECT_EQ(Master.TimeoutCount(), 2);
    // The line still works after the time-outs.
    EXPECT_EQ(Master.ReadReg4x(7, 100, v), 0);
}

// The rate also changes the reply time-out, 640000 / baud + 100 ms: 166 ms at 9600 and 105 ms at
// 115200.
INSTANTIATE_TEST_SUITE_P(Baud, PtyLineTest, ::testing::Values(9600, 115200));

TEST(PtyLine, ASlaveForOtherLineSettingsHearsOnlyGarbage)
{
    TModbusSlave slave(4);
    slave.DefineRegister(1, 11);
    TSlaveLine line(slave);
    ASSERT_TRUE(line.CreatePty());
    // From here the slave understands only a master using exactly this rate, parity and stop bit
    // setting; requests sent with others count as garbled.
    line.MatchSettings({ 19200, 'O', "1" });
    line.Start();
    TKtModbus master;
    uint16_t v = 0;
    const struct {
        const char* settings;
        int32_t expected;
    } cases[] = {
        { ",9600,O,1", mbTimeout }, // wrong baud rate
        { ",19200,N,1", mbTimeout }, // wrong parity
        { ",19200,M,1", mbTimeout },
        { ",19200,O,2", mbTimeout }, // wrong stop bits
        { ",19200,O,1", 0 },
    };
    // Each case has a different parameter string, so the same master reopens the port every time.
    // The matching settings come last, which also shows that four failures leave the line usable.
    for (const auto& c : cases) {
        master.SetComParam(line.SlavePath() + c.settings);
        EXPECT_EQ(master.ReadReg4x(4, 1, v), c.expected) << c.settings;
    }
    // A failed read leaves v alone, so 11 can only come from the last case. The four mismatched
    // cases send at least one request each, hence four garbled or more.
    EXPECT_EQ(v, 11);
    EXPECT_GE(line.Garbled(), 4);
}

TEST(PtyLine, APortThatVanishesEndsInAnErrorNotAHang)
{
    TModbusSlave slave(1);
    slave.DefineRegister(1, 5);
    // Held by pointer so that the line can be destroyed in mid-test while the slave and the master
    // live on.
    auto line = std::make_unique<TSlaveLine>(slave);
    ASSERT_TRUE(line->CreatePty());
    line->Start();
    TKtModbus master;
    TLogCapture log;
    master.SetComParam(line->SlavePath() + ",115200,N,1");
    uint16_t v = 0;
    // This must succeed first: it proves the port worked, so the failures below come from the
    // hangup and not from a bad setup.
    ASSERT_EQ(master.ReadReg4x(1, 1, v), 0);
    line->Hangup();
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
    EXPECT_EQ(master.WriteReg4x(1, 1, 2), mbTimeout);
    EXPECT_GE(log.Count("TKtModbus.CheckActive", "port not Active"), 1u);
    line.reset(); // the device node is gone now: reopening fails with a logged reason
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
    EXPECT_TRUE(log.Contains("TKtModbus.Open\tport is not open"));
}

TEST(PtyLine, ANonexistentDeviceIsReportedWithTheSystemError)
{
    TKtModbus master;
    TLogCapture log;
    master.SetComParam("/dev/kt-no-such-port,9600,N,1");
    EXPECT_FALSE(master.Active());
    EXPECT_EQ(log.Count("TKtModbus.Open", "Port error 2 No such file or directory"), 1u);
    EXPECT_EQ(master.LineState(), TLineState::Closed);
    // The same number and text as in the log line, without its "Port error" prefix. The read below
    // still returns mbTimeout: a returned 2 would mean the slave's illegal data address exception.
    EXPECT_EQ(master.OpenProblem(), "2 No such file or directory");
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
}

// The line's state as the status bars show it: open, closed because another
// process holds the port (named), and open but not answering.
TEST(PtyLine, TheLineStateNamesTheProcessHoldingThePort)
{
    TModbusSlave slave { 7 };
    slave.DefineRegister(100, 1);
    TSlaveLine line { slave };
    ASSERT_TRUE(line.CreatePty()) << line.ErrorText();
    line.Start();
    const std::string port = line.SlavePath() + ",115200,N,1";
    TKtModbus holder;
    holder.SetComParam(port);
    ASSERT_EQ(holder.LineState(), TLineState::Open);
    EXPECT_EQ(holder.OpenProblem(), "");

    TKtModbus second;
    second.SetComParam(port);
    EXPECT_EQ(second.LineState(), TLineState::Closed);
    // Both masters live in this test process, so the holder that gets named is the test's own
    // process id.
    EXPECT_NE(second.OpenProblem().find("port is in use by process " + std::to_string(::getpid())),
        std::string::npos)
        << second.OpenProblem();

    // The line is already running, so the faults are changed through a callback instead of
    // directly as in the fixture's SetUp.
    slave.ChangeFaults([](TSlaveFaults& f) { f.SilentRegs.insert(100); });
    uint16_t v = 0;
    holder.ReadReg4x(7, 100, v);
    EXPECT_EQ(holder.LineState(), TLineState::Open); // one time-out is not yet silence
    holder.ReadReg4x(7, 100, v);
    EXPECT_EQ(holder.LineState(), TLineState::NotAnswering);
    slave.ChangeFaults([](TSlaveFaults& f) { f.SilentRegs.clear(); });
    // A single good answer is enough to leave NotAnswering, while it took two time-outs in a row
    // to get there.
    EXPECT_EQ(holder.ReadReg4x(7, 100, v), 0);
    EXPECT_EQ(holder.LineState(), TLineState::Open);
}

} // namespace

namespace
{

TEST(PtyLine, ARateTheDriverCannotSetLeavesThePortUnusable)
{
    TModbusSlave slave(1);
    TSlaveLine line(slave);
    ASSERT_TRUE(line.CreatePty());
    TKtModbus master;
    // The pseudo-terminal exists, so the path is valid and the rate is what gets refused. The line
    // is never started because no request is expected to reach the slave.
    master.SetComParam(line.SlavePath() + ",12345,N,1");
    EXPECT_FALSE(master.Active());
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
}

} // namespace
