// The master against a fake line: frames byte for byte, the recogniser, the
// retry policies, the counters and the log lines.
#include "comm/KtModbus.h"
#include "app/KtClock.h"
#include "comm/FrameTap.h"

#include "FakeDrive.h"
#include "LogCapture.h"
#include "QuickModbus.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

class ModbusTest : public ::testing::Test
{
protected:
    ModbusTest()
        : Drive(1)
        , Master(Drive.Factory())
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
        return std::vector<TReplyChunk> { { 0, { 0x01, 0x83, 0x02, 0xC0, 0xF1 } } };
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
        { "COM1,abc,N,1", "Exception : \"abc\" is an invalid integer" },
        { "COM1,9600",
            "Exception : \"COM1,9600\" is not a port parameter string (port,baud,parity,stopbits)" },
        { "", "Exception : \"\" is not a port parameter string (port,baud,parity,stopbits)" },
        { "COM1,0,N,1", "Exception : Invalid baud rate 0" },
        { "COM1,-9600,N,1", "Exception : Invalid baud rate -9600" },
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

// A port that cannot be reopened is not tried on every request: after a
// failed reopen the next waits 1 s, then 2 s, 4 s ... up to 30 s.
TEST_F(ModbusTest, FailedReopensBackOff)
{
    auto attempts = [this] { return LogLines.Count("TKtModbus.CheckActive", "port not Active"); };
    uint16_t v = 0;
    ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    Drive.Line().Vanish();
    Drive.Line().SetConnectError(6);
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout); // finds the port gone
    const size_t first = attempts();
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout); // a reopen, failed
    EXPECT_EQ(attempts(), first + 1);
    EXPECT_EQ(LogLines.Count("TKtModbus.CheckActive", "next attempt in 1000 ms"), 1u);
    // The adapter is back, but the next attempt is not due yet.
    Drive.Line().Restore();
    Drive.Line().SetConnectError(0);
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout);
    EXPECT_EQ(attempts(), first + 1);
    KtSleep(ReopenFirstDelayMs + 50);
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    // A success starts the back-off over.
    Drive.Line().Vanish();
    Drive.Line().SetConnectError(6);
    Master.ReadReg4x(1, 0x1234, v);
    Master.ReadReg4x(1, 0x1234, v);
    EXPECT_EQ(LogLines.Count("TKtModbus.CheckActive", "next attempt in 1000 ms"), 2u);
    // Another port is not held back by the old one's failures.
    Master.SetComParam("COM2,115200,N,1");
    const size_t before = attempts();
    Master.ReadReg4x(1, 0x1234, v);
    EXPECT_EQ(attempts(), before + 1);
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
    const uint8_t frame[] = { 0x01, 0x03, 0x12, 0x34, 0x00, 0x01 };
    EXPECT_EQ(ModbusCRC(frame, sizeof frame), 0xBCC0);
    EXPECT_EQ(ModbusExceptionText(2), " ILLEGAL DATA ADDRESS");
    EXPECT_EQ(ModbusExceptionText(8), " MEMORY PARITY ERROR");
    EXPECT_EQ(ModbusExceptionText(9), "");
}

// Frames that pass the CRC but do not answer the request are garbled
// replies (-2, counted and dumped like a CRC error), never a value.
TEST_F(ModbusTest, IntactFramesThatDoNotAnswerTheRequestAreRejected)
{
    struct {
        const char* what;
        bool write;
        TBytes reply;
    } cases[] = {
        { "read answered with four data bytes", false, WithCrc({ 1, 3, 4, 0x12, 0x34, 0x56, 0x78 }) },
        { "read answered with no data", false, WithCrc({ 1, 3, 0 }) },
        { "read answered with exception code 0", false, WithCrc({ 1, 0x83, 0 }) },
        { "read answered with a write's echo", false, WithCrc({ 1, 6, 0x12, 0x34, 0, 5 }) },
        { "read answered with a write's exception", false, ExceptionReply(1, 6, 2) },
        { "write answered with a read reply", true, WithCrc({ 1, 3, 4, 0, 5, 0, 0 }) },
        { "write answered with exception code 0", true, WithCrc({ 1, 0x86, 0 }) },
        { "write echo naming another register", true, WithCrc({ 1, 6, 0x12, 0x35, 0, 5 }) },
        { "write echo with another value", true, WithCrc({ 1, 6, 0x12, 0x34, 0, 6 }) },
    };
    for (const auto& c : cases) {
        const TBytes reply = c.reply;
        Drive.Line().SetResponder([reply](const TBytes&) {
            return std::vector<TReplyChunk> { { 0, reply } };
        });
        const int crcErrors = Master.CrcErrorCount();
        const int exceptions = Master.ExceptionCount();
        if (c.write) {
            EXPECT_EQ(Master.WriteReg4x(1, 0x1234, 5), mbCrcError) << c.what;
        } else {
            bool ok = true;
            int32_t err = 0;
            uint16_t v = 4321;
            EXPECT_EQ(Master.ReadReg4x(1, 0x1234, ok, err, v), mbCrcError) << c.what;
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(v, 4321) << c.what;
        }
        EXPECT_GT(Master.CrcErrorCount(), crcErrors) << c.what;
        EXPECT_EQ(Master.ExceptionCount(), exceptions) << c.what;
    }
    EXPECT_TRUE(LogLines.Contains("ErrorCode := -2 (not a reply to function 3)"));
    EXPECT_TRUE(LogLines.Contains("RX = 01 83 00"));
}

// A second master or a device streaming text keeps bytes coming with gaps
// shorter than the reply time-out; the exchange still ends, as a time-out,
// long before the stream does.
TEST_F(ModbusTest, ALineThatNeverStopsTalkingEndsTheExchange)
{
    constexpr int streamBytes = 4000;
    Drive.Line().SetResponder([](const TBytes&) {
        std::vector<TReplyChunk> chunks;
        for (int i = 0; i < streamBytes; ++i)
            chunks.push_back({ 2, { static_cast<uint8_t>('A' + i % 26) } });
        return chunks;
    });
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), mbTimeout);
    EXPECT_LT(Drive.Line().Delivered(), static_cast<size_t>(streamBytes / 2));
    EXPECT_EQ(Master.TimeoutCount(), 1);
    EXPECT_TRUE(LogLines.Contains("ms of traffic on the line"));
}

// The receive deadline is renewed by every byte: a reply spread over more
// than T, with every gap shorter than T, is a reply.
TEST(ModbusTiming, EachByteRenewsTheDeadline)
{
    TFakeDrive drive(1);
    TQuickModbus master(drive.Factory());
    master.SetComParam("COM1,9600,N,1"); // T = 166 ms
    drive.Line().SetResponder([](const TBytes&) {
        std::vector<TReplyChunk> chunks;
        for (uint8_t b : ReadReply(1, 1234))
            chunks.push_back({ 60, { b } }); // 7 x 60 ms = 420 ms in all
        return chunks;
    });
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 5, v), 0);
    EXPECT_EQ(v, 1234);
}

// A port that says "readable" but then has nothing to read (EAGAIN) must
// not be polled in a tight loop: the master waits between tries and the
// exchange ends as a time-out.
TEST(ModbusPort, ReadableButEmptyPortIsNotSpunOn)
{
    class TEmptyPort : public TSerialPort
    {
    public:
        explicit TEmptyPort(int* recvCalls)
            : FRecvCalls(recvCalls)
        {
        }
        void Connect(const std::string&) override { }
        bool Connected() const override { return true; }
        int LastError() const override { return 11; } // EAGAIN: not a broken port
        std::string LastErrorDesc() const override { return "Resource temporarily unavailable"; }
        void Config(int, int, char, TStopBits, bool, bool) override { }
        void SetRTS(bool) override { }
        void SetDTR(bool) override { }
        void Purge() override { }
        void SendBuffer(const uint8_t*, size_t) override { }
        bool CanRead(int) override { return *FRecvCalls < 2000; }
        size_t RecvAvailable(uint8_t*, size_t, int) override
        {
            ++*FRecvCalls;
            return 0;
        }
        void Close() override { }

    private:
        int* FRecvCalls;
    };
    int recvCalls = 0;
    TQuickModbus master([&recvCalls] { return std::make_unique<TEmptyPort>(&recvCalls); });
    master.SetComParam("COM1,115200,N,1");
    const int waitsBefore = master.Waits;
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
    // Every empty read is followed by a wait of the master's own.
    EXPECT_GE(master.Waits - waitsBefore, recvCalls);
}

// Acknowledge (5) is retried on reads like busy (6); writes retry neither.
TEST_F(ModbusTest, AcknowledgeIsRetriedOnReadsAndNeitherOnWrites)
{
    int answers = 0;
    Drive.Line().SetResponder([&answers](const TBytes& request) {
        if (request[1] == 3 && answers++ < 3)
            return std::vector<TReplyChunk> { { 0, ExceptionReply(1, 3, 5) } };
        if (request[1] == 3)
            return std::vector<TReplyChunk> { { 0, ReadReply(1, 99) } };
        return std::vector<TReplyChunk> { { 0, ExceptionReply(1, 6, request[5] == 5 ? 5 : 6) } };
    });
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(Drive.Line().SentCount(), 4u);
    for (uint16_t code : { 5, 6 }) {
        Drive.Line().ClearSent();
        EXPECT_EQ(Master.WriteReg4x(1, 0x1234, code), code);
        EXPECT_EQ(Drive.Line().SentCount(), 1u) << code;
    }
}

TEST_F(ModbusTest, EveryCounterIsHalvedAbove300Requests)
{
    // 20 busy answers (exceptions and retries), 20 time-outs, 20 CRC errors,
    // then plain reads up to request 301.
    int call = 0;
    Drive.Line().SetResponder([&call](const TBytes&) {
        const int n = call++;
        if (n < 20)
            return std::vector<TReplyChunk> { { 0, ExceptionReply(1, 3, 6) } };
        if (n < 40)
            return std::vector<TReplyChunk> {};
        TBytes reply = ReadReply(1, 7);
        if (n < 60)
            reply.back() ^= 0xFF;
        return std::vector<TReplyChunk> { { 0, reply } };
    });
    uint16_t v = 0;
    Master.ReadReg4x(1, 0x1234, v); // 15 busy, each counted as retried
    Master.ReadReg4x(1, 0x1234, v); // 5 busy (retried), then a time-out
    for (int i = 0; i < 19; ++i)
        Master.ReadReg4x(1, 0x1234, v);
    for (int i = 0; i < 20; ++i)
        Master.ReadReg4x(1, 0x1234, v);
    ASSERT_EQ(Master.RequestCount(), 60);
    EXPECT_EQ(Master.ExceptionCount(), 20);
    EXPECT_EQ(Master.RetryCount(), 20);
    EXPECT_EQ(Master.TimeoutCount(), 20);
    EXPECT_EQ(Master.CrcErrorCount(), 20);
    while (Master.RequestCount() < 300)
        Master.ReadReg4x(1, 0x1234, v);
    Master.ReadReg4x(1, 0x1234, v);
    EXPECT_EQ(Master.RequestCount(), 150);
    EXPECT_EQ(Master.ExceptionCount(), 10);
    EXPECT_EQ(Master.RetryCount(), 10);
    EXPECT_EQ(Master.TimeoutCount(), 10);
    EXPECT_EQ(Master.CrcErrorCount(), 10);
}

TEST(ModbusOpen, ARefusedRateIsLoggedAndLeavesThePortClosed)
{
    TFakeDrive drive(1);
    drive.Line().SetConfigError(22);
    TQuickModbus master(drive.Factory());
    TLogCapture log;
    master.SetComParam("COM4,12345,N,1");
    EXPECT_FALSE(master.Active());
    EXPECT_EQ(log.Count("TKtModbus.Open", "Port error 22 Invalid argument"), 1u);
    EXPECT_EQ(log.Count("TKtModbus.Open", "port is not open"), 1u);
    EXPECT_EQ(log.WithSource("TKtModbus port active ").size(), 0u);
}

// The windows' status timers ask on the user-interface thread while a
// refresh thread's exchange holds the line's lock: the answers must come
// without the lock (a deadlock here ends the test by its time limit).
TEST_F(ModbusTest, StatusQueriesNeverWaitForTheLine)
{
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread exchange([&] {
        std::lock_guard<std::recursive_mutex> line(ModbusLock());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    EXPECT_TRUE(Master.ActiveState());
    EXPECT_EQ(Master.ComParam(), "COM7,115200,N,1");
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    exchange.join();

    // The cached state follows what the last exchange found.
    Drive.Line().Vanish();
    Drive.Line().SetConnectError(6);
    uint16_t v = 0;
    Master.ReadReg4x(1, 0x1234, v);
    EXPECT_FALSE(Master.ActiveState());
}

TEST_F(ModbusTest, TheBroadcastAddressIsNeverUsed)
{
    bool ok = true;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(0, 0x1234, ok, err, v), mbTimeout);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Master.WriteReg4x(0, 0x1234, 5), mbTimeout);
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
    EXPECT_EQ(LogLines.Count("TKtModbus.WriteReg4x", "Error : address 0 is the broadcast address"), 1u);
}

} // namespace

// A slave that answers after the time-out must not have its late reply taken
// for the answer to the next request: a read reply names no register, so it
// would pass every check and become the next register's value.
TEST_F(ModbusTest, ALateReplyNeverBecomesTheNextRegistersValue)
{
    Drive.Slave().DefineRegister(0x0001, 1111);
    Drive.Slave().DefineRegister(0x0002, 2222);
    const int lateBy = Master.ReplyTimeout() + 40;
    int requests = 0;
    Drive.Line().SetResponder([&requests, lateBy](const TBytes& request) {
        const uint16_t reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
        const uint16_t value = reg == 1 ? 1111 : 2222;
        const int delay = requests++ == 0 ? lateBy : 0;
        return std::vector<TReplyChunk> { { delay, ReadReply(1, value) } };
    });
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x0001, v), mbTimeout);
    EXPECT_EQ(Master.ReadReg4x(1, 0x0002, v), 0);
    EXPECT_EQ(v, 2222);
    EXPECT_TRUE(LogLines.Contains("Discarded 7 bytes that arrived after the exchange"));
}

// The same after a garbled reply whose tail keeps coming.
TEST_F(ModbusTest, TheRestOfAGarbledReplyIsDiscarded)
{
    int requests = 0;
    Drive.Line().SetResponder([&requests](const TBytes&) {
        if (requests++ > 0)
            return std::vector<TReplyChunk> { { 0, ReadReply(1, 2222) } };
        TBytes bad = ReadReply(1, 1111);
        bad[4] ^= 0xFF; // CRC no longer matches
        return std::vector<TReplyChunk> { { 0, bad }, { 30, ReadReply(1, 1111) } };
    });
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(1, 0x0001, v), mbCrcError);
    EXPECT_EQ(Master.ReadReg4x(1, 0x0002, v), 0);
    EXPECT_EQ(v, 2222);
}

namespace
{

struct TRecordingTap : TFrameTap {
    std::vector<TFrameRecord> Records;
    void OnFrame(const TFrameRecord& r) override { Records.push_back(r); }
    std::string Verdicts() const
    {
        std::string s;
        for (const auto& r : Records)
            s += (s.empty() ? "" : ",") + FrameVerdictName(r.Verdict);
        return s;
    }
};

} // namespace

// The tap sees every frame with the master's verdict, in order.
TEST_F(ModbusTest, TheFrameTapSeesEveryFrameWithItsVerdict)
{
    TRecordingTap tap;
    Master.SetFrameTap(&tap);
    Drive.Slave().DefineRegister(2, 5);
    Drive.Slave().Faults().ExceptionRegs[3] = 2;
    Drive.Slave().Faults().SilentRegs.insert(4);
    uint16_t v = 0;
    Master.ReadReg4x(1, 2, v);
    Master.ReadReg4x(1, 3, v);
    Master.ReadReg4x(1, 4, v);
    EXPECT_EQ(tap.Verdicts(), "request,reply,request,exception,request,time-out");
    ASSERT_EQ(tap.Records.size(), 6u);
    EXPECT_EQ(HexText(tap.Records[0].Bytes), "01 03 00 02 00 01 25 CA");
    EXPECT_EQ(HexText(tap.Records[1].Bytes), "01 03 02 00 05 78 47");
    EXPECT_EQ(tap.Records[3].Code, 2);
    EXPECT_GE(tap.Records[5].ReplyMs, Master.ReplyTimeout() - 1);
    EXPECT_LE(tap.Records[0].Us, tap.Records[1].Us);
    Master.SetFrameTap(nullptr);
    Master.ReadReg4x(1, 2, v);
    EXPECT_EQ(tap.Records.size(), 6u); // detached: nothing more
}
