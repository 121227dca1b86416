// The simulated drive's line on Windows, where it serves a COM port. With
// KT_TEST_COM_PAIR naming two COM ports joined like a null-modem cable
// ("COM7,COM8"; scripts/test-windows.sh joins two pseudo-terminals with
// tests/win/LinePeer.cpp and maps them under Wine) a slave on the first
// port answers the master on the second.
#include "comm/KtModbus.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

bool TestPair(std::string& slavePort, std::string& masterPort)
{
    const char* p = std::getenv("KT_TEST_COM_PAIR");
    const std::string pair = p ? p : "";
    const size_t comma = pair.find(',');
    if (comma == std::string::npos)
        return false;
    slavePort = pair.substr(0, comma);
    masterPort = pair.substr(comma + 1);
    return true;
}

TEST(SlaveLineWin32, ThereAreNoPseudoTerminalsOnWindows)
{
    TModbusSlave slave(1);
    TSlaveLine line(slave);
    EXPECT_FALSE(line.CreatePty());
    EXPECT_NE(line.ErrorText().find("COM port"), std::string::npos) << line.ErrorText();
}

TEST(SlaveLineWin32, APortThatDoesNotExistIsReportedByName)
{
    TModbusSlave slave(1);
    TSlaveLine line(slave);
    EXPECT_FALSE(line.OpenDevice("COM250", { 9600, 'N', "1" }));
    EXPECT_EQ(line.ErrorText().rfind("COM250: ", 0), 0u) << line.ErrorText();
    EXPECT_GT(line.ErrorText().size(), std::string("COM250: ").size());
    line.Start(); // nothing to serve: returns at once
}

TEST(SlaveLineWin32, ASlaveOnOneComPortAnswersTheMasterOnTheOther)
{
    std::string slavePort, masterPort;
    if (!TestPair(slavePort, masterPort))
        GTEST_SKIP() << "set KT_TEST_COM_PAIR to two joined COM ports (scripts/test-windows.sh does)";
    TModbusSlave slave(5);
    slave.DefineRegister(10, 321);
    slave.Faults().ExceptionRegs[11] = 4;
    slave.Faults().SilentRegs.insert(12);
    TSlaveLine line(slave);
    ASSERT_TRUE(line.OpenDevice(slavePort, { 19200, 'E', "1" })) << line.ErrorText();
    EXPECT_EQ(line.SlavePath(), slavePort);
    line.Start();

    TKtModbus master;
    master.SetComParam(masterPort + ",19200,E,1");
    ASSERT_TRUE(master.Active());
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(5, 10, v), 0);
    EXPECT_EQ(v, 321);
    EXPECT_EQ(master.WriteReg4x(5, 10, 0xA55A), 0);
    EXPECT_EQ(slave.Register(10), 0xA55A);
    EXPECT_EQ(master.ReadReg4x(5, 11, v), 4);
    EXPECT_EQ(master.ReadReg4x(5, 12, v), mbTimeout);
    EXPECT_EQ(master.ReadReg4x(6, 10, v), mbTimeout); // another address: silence
    EXPECT_EQ(master.ReadReg4x(5, 10, v), 0);
    EXPECT_EQ(v, 0xA55A);

    line.Hangup(); // the slave lets go of its port: nobody answers any more
    EXPECT_EQ(master.ReadReg4x(5, 10, v), mbTimeout);
}

} // namespace
