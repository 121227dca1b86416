// The master against a fake line: frames byte for byte, the recogniser, the
// retry policies, the counters and the log lines.
#include "comm/KtModbus.h"

#include "FakeDrive.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Waits between attempts cost nothing here; reply time-outs stay real.
class TQuickModbus : public TKtModbus {
public:
    using TKtModbus::TKtModbus;
    int Waits = 0;

protected:
    void Wait(int) override { ++Waits; }
};

class ModbusTest : public ::testing::Test {
protected:
    ModbusTest() : Drive(1), Master(Drive.Factory())
    {
        Master.SetComParam("COM7,115200,N,1");
        Drive.Slave().DefineRegister(0x1234, 777);
        Drive.Line().ClearSent();
    }
    TLogCapture LogLines;
    TFakeDrive Drive;
    TQuickModbus Master;
};

TEST_F(ModbusTest, ReadAndWriteSendTheExactFrames)
{
    bool ok = false;
    int32_t err = 99;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(v, 777);
    EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 5), 0);
    const auto sent = Drive.Line().Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(HexBytes(sent[0]), "01 03 12 34 00 01 C0 BC");
    EXPECT_EQ(HexBytes(sent[1]), "01 06 12 34 00 05 0D 7F");
    EXPECT_EQ(Drive.Slave().Register(0x1234), 5);
}

TEST_F(ModbusTest, OpenConfiguresTheLineFromTheParameterString)
{
    EXPECT_EQ(Drive.Line().PortName(), "COM7");
    EXPECT_EQ(Drive.Line().Baud(), 115200);
    EXPECT_EQ(Drive.Line().Parity(), 'N');
    EXPECT_FALSE(Drive.Line().Rts());
    EXPECT_TRUE(Drive.Line().Dtr());
    Master.SetComParam("COM7,19200,Odd,1.5");
    EXPECT_EQ(Drive.Line().Parity(), 'O'); // only the first character counts
    EXPECT_EQ(Drive.Line().StopBits(), TStopBits::OneAndHalf);
    EXPECT_EQ(Master.ReplyTimeout(), 640000 / 19200 + 100);
    Master.SetComParam("COM7,19200,E,3");
    EXPECT_EQ(Drive.Line().StopBits(), TStopBits::One); // unknown text: one stop bit
    EXPECT_EQ(LogLines.Count("TKtModbus.Open", "Close before Open"), 2u);
}

TEST_F(ModbusTest, NoiseBeforeTheSlaveAddressIsSkipped)
{
    Drive.Slave().Faults().Noise = true;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    EXPECT_EQ(v, 777);
}

TEST_F(ModbusTest, ExceptionReplyIsNotRetriedOnRead)
{
    // The reply bytes 01 83 02 C0 F1 exactly.
    Drive.Line().SetResponder([](const TBytes&) {
        return std::vector<TReplyChunk>{{0, {0x01, 0x83, 0x02, 0xC0, 0xF1}}};
    });
    bool ok = true;
    int32_t err = 0;
    uint16_t v = 4321;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), 2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, 2);
    EXPECT_EQ(v, 4321); // the value is written only on success
    EXPECT_EQ(Master.ExceptionCount(), 1);
    EXPECT_EQ(Drive.Line().SentCount(), 1u);
}

TEST_F(ModbusTest, BusyIsRetriedUntilTheSlaveAnswers)
{
    Drive.Slave().Faults().BusyCount = 4;
    const int retries = Master.RetryCount();
    bool ok = false;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 777);
    EXPECT_EQ(Drive.Line().SentCount(), 5u);
    EXPECT_EQ(Master.RetryCount(), retries + 4);
    EXPECT_EQ(Master.ExceptionCount(), 4);
}

TEST_F(ModbusTest, ReadGivesUpAfterFifteenBusyAnswers)
{
    Drive.Slave().Faults().BusyCount = 100;
    bool ok = true;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), 6);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, 6);
    EXPECT_EQ(Drive.Line().SentCount(), 15u);
}

TEST_F(ModbusTest, WriteToASilentSlaveTriesFifteenTimes)
{
    Drive.Slave().Faults().SilentRegs.insert(0x1234);
    EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 5), mbTimeout);
    EXPECT_EQ(Drive.Line().SentCount(), 15u);
    EXPECT_EQ(LogLines.Count("TKtModbus.ProcessReceive", "Modbus Write Error -1"), 15u);
    EXPECT_EQ(Master.TimeoutCount(), 15);
}

TEST_F(ModbusTest, WriteAnsweredWithAnExceptionIsNotRetried)
{
    Drive.Slave().Faults().ExceptionRegs[0x1234] = 3;
    EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 5), 3);
    EXPECT_EQ(Drive.Line().SentCount(), 1u);
}

TEST_F(ModbusTest, ReadWithABadCrcIsLoggedAndNotRetried)
{
    Drive.Slave().Faults().CrcErrorEvery = 1;
    bool ok = true;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), mbCrcError);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Drive.Line().SentCount(), 1u);
    EXPECT_EQ(Master.CrcErrorCount(), 1);
    EXPECT_EQ(LogLines.Count("TKtModbus.ProcessReceive", "ErrorCode := -2"), 1u);
    const auto dumps = LogLines.WithSource("TKtModbus.ProcessReceive");
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[1].substr(0, dumps[1].size() - 6), "TKtModbus.ProcessReceive\tRX = 01 03 02 03 09");
}

TEST_F(ModbusTest, WriteWithBadCrcIsRetried)
{
    Drive.Slave().Faults().CrcErrorEvery = 2; // every second reply is broken
    EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 9), 0);
    EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 10), 0);
    EXPECT_EQ(Drive.Line().SentCount(), 3u);
    EXPECT_EQ(LogLines.Count("TKtModbus.ProcessReceive", "Modbus Write Error -2"), 1u);
}

TEST_F(ModbusTest, ReplyFromAnotherSlaveIsATimeout)
{
    Drive.Slave().Faults().WrongSlaveRegs.insert(0x1234);
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout);
    EXPECT_EQ(Master.TimeoutCount(), 1);
}

TEST_F(ModbusTest, CountersAreHalvedAbove300Requests)
{
    Drive.Slave().Faults().SilentRegs.insert(0x0001);
    uint16_t v = 0;
    Master.ReadReg4x(1, 0x0001, v); // one timeout among the requests
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    EXPECT_EQ(Master.RequestCount(), 150);
    EXPECT_EQ(Master.TimeoutCount(), 0); // 1 / 2
}

TEST_F(ModbusTest, AnUnchangedParameterStringDoesNotReopen)
{
    const int opens = Drive.Line().Opens();
    Master.SetComParam("COM7,115200,N,1");
    EXPECT_EQ(Drive.Line().Opens(), opens);
    Master.SetComParam("COM7,57600,N,1");
    EXPECT_EQ(Drive.Line().Opens(), opens + 1);
    EXPECT_EQ(LogLines.Count("TKtModbus.SetComParam ", "COM7,57600,N,1"), 1u);
}

TEST(ModbusOpen, BadParameterStringsLeaveThePortClosed)
{
    struct {
        const char* param;
        const char* logged;
    } cases[] = {
        {"COM1,abc,N,1", "Exception : \"abc\" is an invalid integer"},
        {"COM1,9600", "Exception : \"COM1,9600\" is not a port parameter string (port,baud,parity,stopbits)"},
        {"", "Exception : \"\" is not a port parameter string (port,baud,parity,stopbits)"},
        {"COM1,0,N,1", "Exception : Invalid baud rate 0"},
        {"COM1,-9600,N,1", "Exception : Invalid baud rate -9600"},
    };
    for (const auto& c : cases) {
        TFakeDrive drive(1);
        TQuickModbus master(drive.Factory());
        TLogCapture log;
        master.SetComParam(c.param);
        EXPECT_FALSE(master.Active()) << c.param;
        EXPECT_EQ(log.Count("TKtModbus.Open", c.logged), 1u) << c.param;
        EXPECT_EQ(drive.Line().Opens(), 0) << c.param;
        EXPECT_GT(master.ReplyTimeout(), 0);
    }
}

TEST(ModbusOpen, APortThatCannotBeOpenedFailsEveryRead)
{
    TFakeDrive drive(1);
    drive.Line().SetConnectError(2);
    TQuickModbus master(drive.Factory());
    TLogCapture log;
    master.SetComParam("COM9,9600,N,1");
    EXPECT_EQ(log.Count("TKtModbus.Open", "Port error 2 No such file or directory"), 1u);
    EXPECT_EQ(log.Count("TKtModbus.Open", "port is not open"), 1u);
    bool ok = true;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, ok, err, v), mbTimeout);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, mbTimeout);
    EXPECT_EQ(log.Count("TKtModbus.CheckActive", "port not Active"), 1u);
    EXPECT_EQ(log.Count("TKtModbus.ReadReg4x", "Error : port is not open"), 1u);
    EXPECT_EQ(master.WriteReg4x(1, 1, 1), mbTimeout);
    EXPECT_EQ(log.Count("TKtModbus.ReadReg4x", "Error : port is not open"), 1u); // writes log nothing
    EXPECT_TRUE(drive.Line().Sent().empty());
}

TEST_F(ModbusTest, AVanishedPortIsReopenedOnceAndFails)
{
    uint16_t v = 0;
    ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    Drive.Line().Vanish();
    Drive.Line().SetConnectError(6);
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout);
    EXPECT_FALSE(Master.Active());
    // The adapter comes back: the next read reopens the port and works.
    Drive.Line().Restore();
    Drive.Line().SetConnectError(0);
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    EXPECT_GE(LogLines.Count("TKtModbus.CheckActive", "port not Active"), 1u);
}

TEST(ModbusTiming, AStallLongerThanTheTimeoutEndsTheRead)
{
    // At 9600 baud T is 166 ms: a pause of 300 ms inside the reply is a
    // time-out, a pause of 60 ms is not.
    TFakeDrive drive(1);
    drive.Slave().DefineRegister(10, 42);
    drive.Slave().DefineRegister(11, 43);
    drive.Slave().Faults().StallRegs[10] = 300;
    drive.Slave().Faults().StallRegs[11] = 60;
    TQuickModbus master(drive.Factory());
    master.SetComParam("COM1,9600,N,1");
    EXPECT_EQ(master.ReplyTimeout(), 166);
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 10, v), mbTimeout);
    EXPECT_EQ(master.ReadReg4x(1, 11, v), 0);
    EXPECT_EQ(v, 43);
}

TEST(ModbusCrc, KnownVectors)
{
    const uint8_t frame[] = {0x01, 0x03, 0x12, 0x34, 0x00, 0x01};
    EXPECT_EQ(ModbusCRC(frame, sizeof frame), 0xBCC0);
    EXPECT_EQ(ModbusExceptionText(2), " ILLEGAL DATA ADDRESS");
    EXPECT_EQ(ModbusExceptionText(8), " MEMORY PARITY ERROR");
    EXPECT_EQ(ModbusExceptionText(9), "");
}

} // namespace
