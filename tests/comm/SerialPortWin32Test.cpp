// The Win32 serial port. Without a port these tests check the error paths;
// with KT_TEST_COM_PORT naming a COM port served by tests/win/LinePeer.cpp
// (scripts/test-windows.sh maps one to a pseudo-terminal under Wine) they
// run the master over it: slave 7 at 19200 baud, odd parity, one stop bit.
#include "comm/KtModbus.h"
#include "comm/SerialPort.h"

#include "LogCapture.h"
#include "TempDir.h"
#include "app/KtClock.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

namespace
{

std::string TestPort()
{
    const char* p = std::getenv("KT_TEST_COM_PORT");
    return p ? p : "";
}

#define REQUIRE_TEST_PORT()                                                                                  \
    if (TestPort().empty())                                                                                  \
    GTEST_SKIP()                                                                                             \
        << "set KT_TEST_COM_PORT to a COM port served by kt_win_line_peer (scripts/test-windows.sh does)"

const char* const kLine = ",19200,O,1";

TEST(SerialPortWin32, ANonexistentPortReportsTheSystemError)
{
    auto port = CreatePlatformSerialPort();
    port->Connect("COM250");
    EXPECT_FALSE(port->Connected());
    EXPECT_EQ(port->LastError(), ERROR_FILE_NOT_FOUND);
    const std::string desc = port->LastErrorDesc();
    EXPECT_FALSE(desc.empty());
    EXPECT_NE(desc.back(), '\n');

    TKtModbus master;
    TLogCapture log;
    master.SetComParam("COM250,9600,N,1");
    EXPECT_FALSE(master.Active());
    EXPECT_EQ(log.Count("TKtModbus.Open", "Port error 2 " + desc), 1u);
    EXPECT_EQ(log.Count("TKtModbus.Open", "port is not open"), 1u);
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
}

TEST(SerialPortWin32, AFileIsNotTakenForASerialPort)
{
    TTempDir dir;
    dir.Write("notaport.txt", "bytes");
    auto port = CreatePlatformSerialPort();
    port->Connect(dir.File("notaport.txt"));
    EXPECT_FALSE(port->Connected());
    EXPECT_NE(port->LastError(), 0);
}

TEST(SerialPortWin32, AClosedPortSaysInvalidHandleSoTheMasterCallsItUnusable)
{
    auto port = CreatePlatformSerialPort();
    uint8_t b = 1;
    port->SendBuffer(&b, 1);
    EXPECT_EQ(port->LastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(port->CanRead(10));
    EXPECT_EQ(port->LastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(port->RecvAvailable(&b, 1, 10), 0u);
}

TEST(SerialPortWin32, ReadsWritesExceptionsAndTimeoutsOverTheComPort)
{
    REQUIRE_TEST_PORT();
    TKtModbus master;
    master.SetComParam(TestPort() + kLine);
    ASSERT_TRUE(master.Active());
    bool ok = false;
    int32_t err = 0;
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(7, 100, ok, err, v), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 1500);

    EXPECT_EQ(master.WriteReg4x(7, 100, 0xBEEF), 0);
    EXPECT_EQ(master.ReadReg4x(7, 100, v), 0);
    EXPECT_EQ(v, 0xBEEF);
    EXPECT_EQ(master.WriteReg4x(7, 100, 1500), 0);

    EXPECT_EQ(master.WriteReg4x(7, 101, 9), 0);
    EXPECT_EQ(master.ReadReg4x(7, 101, v), 2); // write-only: illegal data address
    EXPECT_EQ(master.WriteReg4x(7, 102, 1), 3);
    EXPECT_EQ(master.ReadReg4x(7, 999, v), 2);
    EXPECT_EQ(master.ExceptionCount(), 3);

    EXPECT_EQ(master.ReadReg4x(7, 103, ok, err, v), mbTimeout);
    EXPECT_FALSE(ok);
    EXPECT_EQ(master.ReadReg4x(8, 100, v), mbTimeout); // nobody at address 8
    EXPECT_EQ(master.TimeoutCount(), 2);
    EXPECT_EQ(master.ReadReg4x(7, 100, v), 0);
    EXPECT_EQ(v, 1500);
}

TEST(SerialPortWin32, AReplyThatStallsLongerThanTheTimeoutIsATimeout)
{
    REQUIRE_TEST_PORT();
    TKtModbus master;
    master.SetComParam(TestPort() + kLine);
    ASSERT_TRUE(master.Active());
    uint16_t v = 0;
    // 19200 baud: 133 ms allowed between two bytes; the peer pauses 400 ms
    // in the middle of register 104's reply.
    EXPECT_EQ(master.ReadReg4x(7, 104, v), mbTimeout);
    KtSleep(600); // let the rest of that reply pass before the next request
    EXPECT_EQ(master.ReadReg4x(7, 100, v), 0);
    EXPECT_EQ(v, 1500);
}

TEST(SerialPortWin32, LineSettingsReachTheDevice)
{
    REQUIRE_TEST_PORT();
    // The peer understands only 19200 baud, odd parity and one stop bit:
    // each setting the port gets wrong turns the request into garbage.
    const struct {
        const char* settings;
        int32_t expected;
    } cases[] = {
        { ",9600,O,1", mbTimeout },
        { ",19200,N,1", mbTimeout },
        { ",19200,M,1", mbTimeout },
        { ",19200,S,1", mbTimeout },
        { ",19200,E,1", mbTimeout },
        { ",19200,O,2", mbTimeout },
        { ",19200,O,1.5", mbTimeout }, // sent as two stop bits
        { ",19200,O,1", 0 },
        { ",19200,E,1", mbTimeout }, // a parity again, after another one and after itself
        { ",19200,E,1", mbTimeout },
        { ",19200,O,1", 0 },
        { ",19200,O,1", 0 },
    };
    for (const auto& c : cases) {
        TKtModbus master; // a fresh open for every case, as a new program run
        master.SetComParam(TestPort() + c.settings);
        ASSERT_TRUE(master.Active()) << c.settings;
        uint16_t v = 0;
        EXPECT_EQ(master.ReadReg4x(7, 100, v), c.expected) << c.settings;
    }
}

TEST(SerialPortWin32, ASecondOpenOfAPortInUseIsAccessDenied)
{
    REQUIRE_TEST_PORT();
    if (IsWine())
        GTEST_SKIP() << "Wine does not make COM ports exclusive; Windows does";
    auto first = CreatePlatformSerialPort();
    first->Connect(TestPort());
    ASSERT_TRUE(first->Connected()) << first->LastErrorDesc();
    auto second = CreatePlatformSerialPort();
    second->Connect(TestPort());
    EXPECT_FALSE(second->Connected());
    EXPECT_EQ(second->LastError(), ERROR_ACCESS_DENIED);
    first->Close();
    second->Connect(TestPort());
    EXPECT_TRUE(second->Connected());
}

} // namespace
