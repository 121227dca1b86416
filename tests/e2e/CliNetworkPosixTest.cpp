// korvatune-cli against the simulated drive behind the network: a Modbus TCP
// gateway and a serial device server (RTU over TCP) on loopback, with
// everything a serial line offers: registers and parameters by name, the
// dump, a backup and its download, and a recording.
#include "CliRunner.h"

#include "scope/RecorderFile.h"
#include "sim/SlaveTcpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

const std::string& kData = kE2eData;

// The test type TD1, served on loopback in this process.
class TSimOnTcp
{
public:
    TSimOnTcp(const std::string& scheme, uint8_t address)
        : Slave(address)
        , Server(Slave)
    {
        Device = LoadSimType("TD1");
        Drive = std::make_unique<TSimDrive>(Slave, *Device);
        Drive->LoadRegisters();
        if (!Server.Listen(scheme + "127.0.0.1:0"))
            throw std::runtime_error(Server.ErrorText());
        Server.Start();
    }
    std::string Port() const { return Server.Url(); }

    TModbusSlave Slave;
    TSlaveTcpServer Server;
    std::unique_ptr<TKtDevice> Device;
    std::unique_ptr<TSimDrive> Drive;
};

class CliNetwork : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(CliNetwork, EveryDriveCommandWorksOverTheNetwork)
{
    TSimOnTcp sim(GetParam(), 3);
    const TTempDir dir;
    // Line settings are ignored for network ports, whatever they say.
    const std::string line = "--port " + sim.Port() + " --baud 1200 --parity E --addr 3";
    struct {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        { "read " + line + " --reg 100", 0, "100\n" },
        { "get --type TD1 " + line + " --param ACC_TIME", 0, "10.0\n" },
        { "set --type TD1 " + line + " --param ACC_TIME --value 12.5", 0, "" },
        { "read " + line + " --reg 100", 0, "125\n" },
        { "write " + line + " --reg 101 --value 0", 0, "" },
        { "get --type TD1 " + line + " --param CTRL_MODE", 0, "0 : V/f\n" },
        { "read " + line + " --reg 999", 1, "korvatune-cli: error 2 ILLEGAL DATA ADDRESS\n" },
    };
    for (const auto& c : cases) {
        const TCliRun r = RunCliLine(c.args);
        EXPECT_EQ(r.Status, c.status) << c.args << "\n" << r.Out;
        EXPECT_EQ(r.Out, c.output) << c.args;
    }
    const std::string dump = dir.File("td1.csv");
    EXPECT_EQ(RunCliLine("dump " + dump + " --type TD1 " + line + " --from 100 --to 102").Status, 0);
    EXPECT_TRUE(std::filesystem::exists(dump));

    const std::string backup = dir.File("backup.ktp");
    ASSERT_EQ(RunCliLine("save-all " + backup + " --type TD1 " + line).Status, 0);
    sim.Slave.SetRegister(100, 333);
    const TCliRun down = RunCliLine("download " + backup + " --type TD1 " + line);
    EXPECT_EQ(down.Status, 0) << down.Out;
    EXPECT_EQ(sim.Slave.Register(100), 125);

    const std::string rec = dir.File("rec.ktr");
    const TCliRun r = RunCliLine("record " + rec + " --type TD1 " + line + " --channels 100 --duration 1");
    EXPECT_EQ(r.Status, 0) << r.Out;
    TOscilloscope osc;
    const TRecorderLoad load = LoadRecorderFile(rec, osc);
    ASSERT_EQ(load.Error, "");
    ASSERT_EQ(osc.Channels.Count(), 1);
    EXPECT_GT(osc.Channels[0]->Samples().size(), 5u);
}

TEST(CliNetworkPorts, MalformedNetworkPortsAreUsageErrors)
{
    const TCliRun r = RunCliLine("read --port tcp://host:99999 --addr 1 --reg 1");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Out.find("\"tcp://host:99999\" is not a valid port"), std::string::npos) << r.Out;
}

INSTANTIATE_TEST_SUITE_P(Transports, CliNetwork, ::testing::Values("tcp://", "rtu+tcp://"));
