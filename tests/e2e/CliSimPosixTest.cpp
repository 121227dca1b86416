// korvatune-cli and the core procedures against the simulated drive on a
// pseudo-terminal: registers, parameters by name, the bus scan and dumps.
#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/BusScan.h"
#include "files/DeviceDump.h"
#include "model/KtDeviceFactory.h"

#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace
{

// Exactly the words given, no options added.
TCliRun RunCliBare(const std::string& args)
{
    // RunCli puts --data and --settings before the command unless the options switch them off.
    // Clearing both leaves the words of `args` as the whole command line, so a test can place
    // these options itself or leave them out.
    TCliRunOptions options;
    options.DataFolder.clear();
    options.Settings = false;
    return RunCliLine(args, options);
}

using TSim = TSimOnPty;

TEST(CliSim, RegistersAndParametersByName)
{
    // One drive serves the whole table below, so a value written by one case is what the later
    // cases read.
    TSim sim(3, { 19200, 'O', "1" });
    const std::string line = sim.LineOptions() + " --addr 3";
    // The order of the cases matters. ACC_TIME has one decimal: raw 100 reads as 10.0, and setting
    // 12.5 leaves raw 125. TRIM is signed: -300 is stored as 65536 - 300 = 65236. Both registers
    // are read again after the refused values, which shows that a refusal writes nothing. Status 1
    // stands for a command that failed while running, 2 for a command line that was not accepted.
    struct {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        { "read " + line + " --reg 100", 0, "100\n" },
        { "get --type TD1 " + line + " --param ACC_TIME", 0, "10.0\n" },
        { "set --type TD1 " + line + " --param ACC_TIME --value 12.5", 0, "" },
        { "get --type TD1 " + line + " --param ACC_TIME", 0, "12.5\n" },
        { "read " + line + " --reg 100", 0, "125\n" },
        { "get --type TD1 " + line + " --param TRIM", 0, "-5\n" },
        { "set --type TD1 " + line + " --param TRIM --value -300", 0, "" },
        { "read " + line + " --reg 102", 0, "65236\n" },
        { "get --type TD1 " + line + " --param CTRL_MODE", 0, "1 : Vector\n" },
        { "write " + line + " --reg 101 --value 0", 0, "" },
        { "get --type TD1 " + line + " --param CTRL_MODE", 0, "0 : V/f\n" },
        // Write-only: never read, so no value to show.
        { "get --type TD1 " + line + " --param PASSWORD", 1, "---\n" },
        { "read " + line + " --reg 999", 1, "korvatune-cli: error 2 ILLEGAL DATA ADDRESS\n" },
        { "read " + sim.PortOption() + " --baud 9600 --parity O --stop 1 --addr 3" + " --reg 100", 1,
            "korvatune-cli: error -1 timeout\n" },
        { "set --type TD1 " + line + " --param ACC_TIME --value fast", 1,
            "korvatune-cli: \"fast\" is an invalid float\n" },
        // A value the register cannot hold is refused, not cut to 16 bits.
        { "set --type TD1 " + line + " --param ACC_TIME --value 7000", 1,
            "korvatune-cli: \"7000\" is out of range for ACC_TIME (0.0 .. 6553.5)\n" },
        { "set --type TD1 " + line + " --param ACC_TIME --value -1", 1,
            "korvatune-cli: \"-1\" is out of range for ACC_TIME (0.0 .. 6553.5)\n" },
        { "set --type TD1 " + line + " --param TRIM --value 32768", 1,
            "korvatune-cli: \"32768\" is out of range for TRIM (-32768 .. 32767)\n" },
        { "read " + line + " --reg 100", 0, "125\n" },
        { "read " + line + " --reg 102", 0, "65236\n" },
        { "get --type TD1 " + line + " --param NOPE", 1, "korvatune-cli: no parameter NOPE in TD1\n" },
        { "get --type XX " + line + " --param ACC_TIME", 1, "korvatune-cli: unknown device type XX\n" },
        { "read " + line, 2, "korvatune-cli: option --reg is required\n" },
        { "read " + line + " --reg 70000", 2, "korvatune-cli: --reg must be 0..65535\n" },
        // Address 0 is the broadcast every drive obeys: never a drive's address.
        { "write " + sim.PortOption() + " --addr 0" + " --reg 101 --value 0", 2,
            "korvatune-cli: --addr must be 1..255 (0 is the broadcast address)\n" },
        { "set --type TD1 " + sim.PortOption() + " --addr 256" + " --param TRIM --value 1", 2,
            "korvatune-cli: --addr must be 1..255 (0 is the broadcast address)\n" },
        { "dump-template x.dump " + sim.PortOption() + " --addr -1", 2,
            "korvatune-cli: --addr must be 1..255 (0 is the broadcast address)\n" },
        { "scan --port " + sim.Line.SlavePath() + " --min-addr 0 --max-addr 3", 2,
            "korvatune-cli: --min-addr must be 1..255 (0 is the broadcast address)\n" },
        { "read --port /dev/kt-none --addr 1 --reg 1", 1,
            "korvatune-cli: cannot open /dev/kt-none (/dev/kt-none,9600,N,1): no such port\n" },
    };
    // Each case is a new process with a fresh settings file, so only the registers of the
    // simulated drive carry over from one case to the next.
    for (const auto& c : cases) {
        const TCliRun r = RunCliLine(c.args);
        EXPECT_EQ(r.Status, c.status) << c.args << "\n" << r.Out;
        // Standard error is merged into Out and the text is compared whole, so an empty expected
        // output also means that no message was printed.
        EXPECT_EQ(r.Out, c.output) << c.args;
    }
}

TEST(CliSim, ListingsAndChecks)
{
    EXPECT_EQ(RunCliLine("types").Out, "Test drives\tTD1\tTest drive 1\n");
    EXPECT_EQ(RunCliLine("types --json").Out,
        "[{\"section\":\"Test drives\",\"type\":\"TD1\",\"title\":\"Test drive 1\",\"parameters\":6}]\n");
    const TCliRun params = RunCliLine("params --type TD1");
    EXPECT_EQ(params.Status, 0);
    EXPECT_NE(params.Out.find("p\tSLIST  CTRL_MODE  Control mode\r\n"), std::string::npos) << params.Out;

    TTempDir dir;
    // BOGUS stands on the fifth line of this file, which is the line number the error has to give.
    dir.Write("BAD.param", "GROUP=G\nPARAM=P\nADDR=1\nMASK=1:a\nBOGUS=1\n");
    const TCliRun bad = RunCliLine("check " + dir.File("BAD.param"));
    EXPECT_EQ(bad.Status, 1);
    // The message-box text as lines a terminal shows: no bare carriage return.
    EXPECT_NE(bad.Out.find("Error in line 5 :\nUnknown"), std::string::npos) << bad.Out;
    EXPECT_EQ(bad.Out.find('\r'), std::string::npos) << bad.Out;
    EXPECT_EQ(RunCliLine("check " + kE2eData + "/TD1.param").Status, 0);
    EXPECT_EQ(RunCliLine("check " + dir.File("missing.param")).Status, 1);
    // A middle parameter whose address does not convert is named; a
    // DECIMAL beyond what a value can show is refused with its line.
    dir.Write("ADDR.param", "GROUP=G\nPARAM=A\nADDR=1\nPARAM=M\nADDR=1O1\nPARAM=Z\nADDR=3\n");
    // The address 1O1 holds the letter O, not a zero. The bad parameter sits between two good
    // ones, so the message has to find it by itself and not just name the first or last.
    const TCliRun badAddr = RunCliLine("check " + dir.File("ADDR.param"));
    EXPECT_EQ(badAddr.Status, 1);
    EXPECT_NE(badAddr.Out.find("Invalid address in parameter M (1O1)"), std::string::npos) << badAddr.Out;
    // 2147483647 is the largest signed 32-bit value: it converts as a number, so the error must
    // come from the range check and not from the conversion.
    dir.Write("DEC.param", "GROUP=G\nPARAM=A\nADDR=1\nDECIMAL=2147483647\n");
    const TCliRun badDecimal = RunCliLine("check " + dir.File("DEC.param"));
    EXPECT_EQ(badDecimal.Status, 1);
    EXPECT_NE(
        badDecimal.Out.find("Error in line 4 :\nDECIMAL 2147483647 of parameter A is out of range 0..15"),
        std::string::npos)
        << badDecimal.Out;

    // Packing round trip.
    EXPECT_EQ(RunCliLine("pack " + kE2eData + "/TD1.param " + dir.File("TD1.jam")).Status, 0);
    EXPECT_EQ(RunCliLine("unpack " + dir.File("TD1.jam") + " " + dir.File("TD1.txt")).Status, 0);
    std::string original;
    // Read as raw bytes, so the comparison also catches changed line ends or a lost last line
    // after packing and unpacking.
    ReadFileBytes(kE2eData + "/TD1.param", original);
    EXPECT_EQ(dir.Read("TD1.txt"), original);
    EXPECT_EQ(RunCliLine("check " + dir.File("TD1.jam")).Status, 0);
    EXPECT_EQ(RunCliLine("frobnicate").Status, 2);
    // The global options are taken after the command as well as before it.
    const TTempDir settingsDir;
    // RunCliBare is needed here: RunCliLine would add its own --data and --settings before the
    // command and hide whether the later ones are taken. The two options also cover both
    // spellings, a value after a blank and one after an equals sign.
    const TCliRun after
        = RunCliBare("types --data " + kE2eData + " --settings=" + settingsDir.File("k.ini") + " --log");
    EXPECT_EQ(after.Status, 0) << after.Out;
    EXPECT_EQ(after.Out, "Test drives\tTD1\tTest drive 1\n");
    EXPECT_EQ(RunCliBare("types --data").Status, 2);
    EXPECT_EQ(RunCliLine("read --help").Status, 0);
}

TEST(CliSettings, NamesThatWouldWriteOtherLinesAreRefused)
{
    const TTempDir dir;
    const std::string file = dir.File("k.ini");
    dir.Write("k.ini", "[SERIAL]\r\nPORT=COM1\r\n");
    // Each entry has a character in its section or key that the ini format uses for its own
    // structure. "A]\r\n[LICENSE", for example, would close its header and open a second section.
    // The entry with two words has no value and is the reading form of the command.
    const std::vector<std::vector<std::string>> refused = {
        { "A]\r\n[LICENSE", "ACCEPT", "YES" }, { "LICENSE", "ACCEPT=YES\r\nX", "1" },
        { "SERIAL", "PORT=", "COM9" }, { "A]", "K", "1" }, { "A\nB", "K", "1" }, { "A", "K\r", "1" },
        { "A]\r\n[LICENSE", "ACCEPT" }, // reading as well
    };
    TCliRunOptions options;
    options.Settings = false;
    for (const auto& words : refused) {
        std::vector<std::string> args { "settings" };
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), { "--file", file });
        // The arguments go in as a vector because Words splits at all white space: CR and LF
        // inside a name would be lost before the program saw them.
        const TCliRun r = RunCli(args, options);
        EXPECT_EQ(r.Status, 2) << words[0] << " " << words[1];
        EXPECT_EQ(r.Out, "korvatune-cli: settings: a section or key name may not hold ']', '=', CR or LF\n");
    }
    EXPECT_EQ(dir.Read("k.ini"), "[SERIAL]\r\nPORT=COM1\r\n");
    // ordinary names still work
    const TCliRun set = RunCli({ "settings", "SERIAL", "BAUD", "9600", "--file", file }, options);
    EXPECT_EQ(set.Status, 0) << set.Out;
    // The new key goes to the end of its section, and the existing PORT line stays as it was.
    EXPECT_EQ(dir.Read("k.ini"), "[SERIAL]\r\nPORT=COM1\r\nBAUD=9600\r\n");
}

// Stands in for the user during scans and dumps: keeps each text it is shown, so that tests can
// check what was reported, and can act as a user who cancels.
class TNoProgress : public TProgress
{
public:
    void SetText(const std::string& t) override { Texts.push_back(t); }
    void SetPosition(double) override { }
    bool Cancelled() const override
    {
        // With CancelAfterTexts = 1 the first text still passes and the second one cancels, since
        // 2 > 1. A negative value never cancels. The cast keeps the comparison signed.
        return CancelAfterTexts >= 0 && static_cast<int>(Texts.size()) > CancelAfterTexts;
    }
    void ProcessEvents() override { }
    bool Ask(const std::string&) override { return false; }
    std::vector<std::string> Texts;
    int CancelAfterTexts = -1;
};

TEST(BusScanSim, FindsTheDrivesAndStoresTheLineSetting)
{
    TAppFolderScope folder;
    // The file starts with another port and rate than the drive's and without parity or stop bits,
    // so the values checked at the end can only come from the scan.
    folder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPORT=COM1\r\nBAUD=9600\r\n");
    TSim drive4(4, { 19200, 'O', "1" });
    LoadConfig();
    TKtModbus master;
    TNoProgress progress;
    TScanOptions options;
    options.SettleMs = 0;
    options.ProbeMs = 0;
    options.Port = drive4.Line.SlavePath();
    // The probe registers come from the database: "0" and TD1's first register.
    SetDataFolder(kE2eData);
    // The load has to happen while the data folder is set. The sections stay available through
    // DeviceSections after the folder is reset, and the scan uses them from there.
    LoadDevicesDatabase();
    SetDataFolder("");
    // 4096 is 0x1000 in decimal.
    EXPECT_EQ(BuildProbeList(DeviceSections()), (std::vector<std::string> { "0", "4096" }));
    // One rate and the addresses 3 to 5: the drive at 4 has a silent address on either side.
    const auto found = ScanDevices(master, DeviceSections(), progress, 19200, 19200, 3, 5, options);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Param, "4");
    EXPECT_EQ(found[0].Baud, 19200);
    EXPECT_EQ(found[0].Parity, 'O');
    EXPECT_EQ(found[0].StopBits, "1");
    // The addresses after the drive were still scanned at that setting.
    EXPECT_EQ(progress.Texts.back(), "Search Device : 5  19200O1\nFound1 devices");
    TIniFile ini(IniFileName());
    EXPECT_EQ(ini.ReadString("SERIAL", "BAUD", ""), "19200");
    // The literal is in two parts because a hex escape takes every hex digit that follows it, and
    // "d" is one: written together, "\x9E" and "dd" would become a single escape too large for a
    // char.
    EXPECT_EQ(ini.ReadString("SERIAL", "PARITY", ""),
        "\xD0\x9E"
        "dd");
    EXPECT_EQ(ini.ReadString("SERIAL", "STOPBIT", ""), "1");
    EXPECT_EQ(ini.ReadString("SERIAL", "PORT", ""), drive4.Line.SlavePath());
    // The scan updates the settings in memory as well as the file.
    EXPECT_EQ(ComParity, 'O');
    EXPECT_EQ(ComBaud, 19200);

    // Last address below the first: nothing is scanned.
    TNoProgress quiet;
    EXPECT_TRUE(ScanDevices(master, DeviceSections(), quiet, 19200, 19200, 5, 3, options).empty());
    // The rates come highest first, with both limits included.
    EXPECT_EQ(ScanBaudRates(9600, 38400), (std::vector<int> { 38400, 19200, 9600 }));
}

// The drives found are kept when their line setting cannot be stored (a
// folder stands where the settings file belongs); address 0 is never probed.
TEST(BusScanSim, DrivesFoundAreKeptWhenTheSettingsCannotBeWritten)
{
    TAppFolderScope folder;
    // IniFileName is taken as UTF-8, so a folder path with other than ASCII letters works too.
    std::filesystem::create_directories(std::filesystem::u8path(IniFileName()));
    TSim drive(1, { 115200, 'N', "1" });
    TKtModbus master;
    TNoProgress progress;
    TScanOptions options;
    options.SettleMs = 0;
    options.ProbeMs = 0;
    options.Port = drive.Line.SlavePath();
    SetDataFolder(kE2eData);
    LoadDevicesDatabase();
    SetDataFolder("");
    // Declared before the macro because EXPECT_NO_THROW runs its statement in a block of its own,
    // where a new variable would end before the checks.
    std::vector<TFoundDevice> found;
    EXPECT_NO_THROW(found = ScanDevices(master, DeviceSections(), progress, 115200, 115200, 0, 1, options));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Param, "1");
    ASSERT_FALSE(progress.Texts.empty());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the line setting after it open.
    EXPECT_EQ(progress.Texts[1].rfind("Search Device : 1  ", 0), 0u) << progress.Texts[1];
}

TEST(BusScanSim, CliScanPrintsTheDrive)
{
    TSim sim(2, { 115200, 'N', "1" });
    // Address 1 is silent, so the scan has to pass it to reach the drive at 2. A single rate keeps
    // the run short.
    const TCliRun r = RunCliLine("scan --port " + sim.Line.SlavePath()
        + " --min-baud 115200 --max-baud 115200 --min-addr 1 --max-addr 2");
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("address 2  115200 N 1"), std::string::npos) << r.Out;
}

TEST(DumpsSim, TemplateAndFullDumpOfASmallRange)
{
    TAppFolderScope folder;
    TSim sim(1, { 115200, 'N', "1" });
    // The line reaches the master through the settings file, as this test makes no SetComParam
    // call. The file must therefore be written and loaded before the first read.
    folder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPORT=" + sim.Line.SlavePath() + "\r\nBAUD=115200\r\n");
    LoadConfig();
    TKtModbus master;
    TNoProgress progress;
    ASSERT_TRUE(SaveParameterTemplateList(master, progress, 1, folder.Dir().File("t.dump"), 99, 102));
    const std::string dump = folder.Dir().Read("t.dump");
    // These 51 characters run up to the first parameter, so F0.100 must directly follow the
    // group's heading.
    EXPECT_EQ(dump.substr(0, 51), "DEVICE=\r\n\r\nGROUP=F0\r\nTITLE=Group F0\r\n\r\nPARAM=F0.100");
    EXPECT_NE(
        dump.find(
            "PARAM=F0.100\r\nTITLE=Pameter F0.100\r\nADDR=0x0064\r\nMODE=\r\nDECIMAL=\r\nMIN=\r\nMAX=\r\n"
            "A=\r\nB=\r\nUNITS=\r\nREM=\r\nVALUE=100\r\n\r\n"),
        std::string::npos);
    EXPECT_EQ(dump.find("F0.99"), std::string::npos); // not described: exception reply, left out
    // A group is written even when no register of the range falls into it.
    EXPECT_NE(dump.find("GROUP=F255\r\nTITLE=Group F255\r\n\r\n"), std::string::npos);

    TDeviceContext context;
    context.Modbus = &master;
    context.Address = 1;
    // A borrowed pointer: `sim` owns the description and is declared before `context`, so it
    // outlives it.
    context.Device = sim.Device.get();
    // Four registers are asked for and three rows come back, since 103 is not described. The raw
    // 65531 is 65536 - 5, shown as -5 in the parameter's column.
    ASSERT_TRUE(SaveDumpToFile(context, progress, folder.Dir().File("d.csv"), 100, 103));
    EXPECT_EQ(folder.Dir().Read("d.csv"),
        "DEVICE;TD1\r\n"
        "Addr;Addr hex;Value;Value hex;Param. name;Param. title;Param. value;Param. default\r\n"
        "100; 0x0064;100;0x0064;ACC_TIME;\"Acceleration time\";\"10.0\";\"10.0\"\r\n"
        "101; 0x0065;1;0x0001;CTRL_MODE;\"Control mode\";\"1\";\"1\"\r\n"
        "102; 0x0066;65531;0xFFFB;TRIM;\"Trim\";\"-5\";\"-5\"\r\n");

    // A parameter whose address does not convert annotates nothing; the
    // parameters after it still do.
    TKtParam* mode = sim.Device->FindParamByName("CTRL_MODE");
    ASSERT_NE(mode, nullptr);
    const std::string kept = mode->Addr;
    // Changes only the description. The drive loaded its registers when it was built, so 101 still
    // answers with 1 and its row is kept, without name and title.
    mode->Addr = "1O1";
    ASSERT_TRUE(SaveDumpToFile(context, progress, folder.Dir().File("b.csv"), 100, 102));
    EXPECT_EQ(folder.Dir().Read("b.csv"),
        "DEVICE;TD1\r\n"
        "Addr;Addr hex;Value;Value hex;Param. name;Param. title;Param. value;Param. default\r\n"
        "100; 0x0064;100;0x0064;ACC_TIME;\"Acceleration time\";\"10.0\";\"10.0\"\r\n"
        "101; 0x0065;1;0x0001\r\n"
        "102; 0x0066;65531;0xFFFB;TRIM;\"Trim\";\"-5\";\"-5\"\r\n");
    mode->Addr = kept;

    TNoProgress cancelling;
    // Cancels from the second text on, well before the 41 registers are through. A cancelled dump
    // returns false and leaves no file.
    cancelling.CancelAfterTexts = 1;
    EXPECT_FALSE(SaveDumpToFile(context, cancelling, folder.Dir().File("c.csv"), 0, 40));
    EXPECT_FALSE(FileExists(folder.Dir().File("c.csv")));
}

TEST(FaultsSim, InjectedFaultsGiveTheMasterBehaviour)
{
    TSim sim(1, { 115200, 'N', "1" });
    TKtModbus master;
    master.SetComParam(sim.Line.SlavePath() + ",115200,N,1");
    uint16_t v = 0;
    // Three busy replies are fewer than the master's patience: the read still succeeds and
    // RetryCount shows the three repeats.
    sim.Slave.ChangeFaults([](TSlaveFaults& f) { f.BusyCount = 3; });
    EXPECT_EQ(master.ReadReg4x(1, 100, v), 0);
    EXPECT_EQ(master.RetryCount(), 3);
    sim.Slave.ChangeFaults([](TSlaveFaults& f) {
        f.BusyCount = 0;
        f.Noise = true;
    });
    EXPECT_EQ(master.ReadReg4x(1, 100, v), 0);
    EXPECT_EQ(v, 100);
    sim.Slave.ChangeFaults([](TSlaveFaults& f) { f.CrcErrorEvery = 1; });
    EXPECT_EQ(master.ReadReg4x(1, 100, v), mbCrcError);
    // The count of 1 also shows that the busy and noise reads before were not counted as CRC
    // errors.
    EXPECT_EQ(master.CrcErrorCount(), 1);
}

} // namespace

namespace
{

TEST(CliSim, ScriptsRunAgainstTheDrive)
{
    TSim sim(1, { 9600, 'N', "1" });
    TTempDir dir;
    dir.Write("ok.pp",
        "var v: Integer; s: string;\n"
        "begin\n"
        "  Logw('start');\n"
        "  if GetParam('ACC_TIME', v) then ShowMessage('acc raw ' + IntToStr(v));\n"
        "  v := 0;\n"
        "  if SetParam('CTRL_MODE', v) then Logw('written');\n"
        "  if GetStrParam('ACC_TIME', s) then Logw('acc ' + s);\n"
        "end.\n");
    dir.Write("bad.pp", "begin\n  x := 1\nend.\n");
    // The divisor is a variable, so the script compiles and the error comes up only when it runs.
    dir.Write("div.pp", "var a: Integer;\nbegin a := 0; a := 5 div a; end.\n");
    // Parity and stop bits are left out: the program's defaults, N and 1, match the line the drive
    // serves.
    const std::string line = sim.PortOption() + " --baud 9600 --addr 1";
    const TCliRun ok = RunCliLine("script " + dir.File("ok.pp") + " --type TD1 " + line);
    EXPECT_EQ(ok.Status, 0) << ok.Out;
    EXPECT_EQ(ok.Out, "start\nacc raw 100\nwritten\nacc 10.0\n");
    // Looks into the drive itself: 101 is the register of CTRL_MODE, which starts at 1, so the
    // script's write really arrived.
    EXPECT_EQ(sim.Slave.Register(101), 0);
    // Without a device the parameter routines return false.
    EXPECT_EQ(RunCliLine("script " + dir.File("ok.pp")).Out, "start\n");
    const TCliRun bad = RunCliLine("script " + dir.File("bad.pp"));
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Out.find("(2:3)"), std::string::npos) << bad.Out;
    const TCliRun div = RunCliLine("script " + dir.File("div.pp"));
    EXPECT_EQ(div.Status, 1);
    EXPECT_EQ(div.Out.rfind("Run script error ", 0), 0u) << div.Out;
}

} // namespace
