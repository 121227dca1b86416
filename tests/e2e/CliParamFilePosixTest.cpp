// korvatune-cli's parameter file commands against the simulated drive on a
// pseudo-terminal: download with pauses, conditions and write errors, Ctrl+C
// in a wait, upload, compare and the exports.
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace
{

using TRun = TCliRun;

// GoogleTest builds a new fixture for each test, so each starts with a fresh drive and an empty
// folder. Registers 100, 101 and 102 start at 100, 1 and 65531, which the tests rely on when they
// check that nothing was written.
class CliParamFileTest : public ::testing::Test
{
protected:
    // Builds the arguments of a command that talks to the drive: command, file in the test folder,
    // type, address, line settings, then the extra options. Commands that need no drive, such as
    // export, spell out their own.
    std::vector<std::string> Cmd(
        const std::string& command, const std::string& file, std::vector<std::string> more = {})
    {
        std::vector<std::string> r { command, Dir.File(file), "--type", "TD1", "--addr", "1" };
        for (const std::string& a : Sim.LineArgs())
            r.push_back(a);
        r.insert(r.end(), more.begin(), more.end());
        return r;
    }
    void WriteKtp(const std::string& name, const std::string& entries)
    {
        // An entry is enabled flag, address, raw value and comment. Negative addresses are not
        // registers: -1 is a note, -2 a pause in tenths of a second, -3 a condition whose text
        // stands in the comment field.
        Dir.Write(name, "KTP\r\nDEVICE=TD1\r\n#test set\r\n" + entries);
    }

    TSimOnPty Sim { 1, { 115200, 'N', "1" } };
    // A reference into Sim, so it has to be declared after it.
    TModbusSlave& Slave = Sim.Slave;
    TTempDir Dir;
};

TEST_F(CliParamFileTest, DownloadRunsEntriesPausesAndConditions)
{
    // The condition reads ACC_TIME back in its units: the first entry wrote 125, which is 12.5, so
    // it holds and the first action, CONT, is taken. TERM would be taken if it did not hold. The
    // last entry is disabled and must not reach register 102.
    WriteKtp("set.ktp",
        "1,100,125,\r\n1,-1,,note\r\n1,-2,1,\r\n1,-3,,ACC_TIME EQ 12.5 CONT TERM  Checking acc\r\n"
        "1,101,0,\r\n0,102,7,\r\n");
    const TRun r = RunCli(Cmd("download", "set.ktp"));
    EXPECT_EQ(r.Status, 0) << r.Out;
    // One line for the pause, whatever its countdown showed first.
    std::string out = r.Out;
    const size_t pause = out.find("\nPause 0.");
    ASSERT_NE(pause, std::string::npos) << out;
    // The erase starts after the line break before the pause and takes the pause's own line break
    // with it, so the lines around it join up cleanly.
    out.erase(pause + 1, out.find('\n', pause + 1) - pause);
    // Addresses are shown as four hex digits of a 16-bit number: 100 is 0064, and -1, -2 and -3
    // become FFFF, FFFE and FFFD. The disabled entry is announced too, as 0066, but the count
    // stays at 2.
    EXPECT_EQ(out,
        "Download to device\nDownload to device 0064\nDownload to device FFFF\n"
        "Download to device FFFE\nDownload to device FFFD\nChecking acc\n"
        "Download to device 0065\nDownload to device 0066\ndone: 2 written\n");
    EXPECT_EQ(Slave.Register(100), 125);
    EXPECT_EQ(Slave.Register(101), 0);
    EXPECT_EQ(Slave.Register(102), 65531); // disabled entry
}

TEST_F(CliParamFileTest, DownloadEndsEarlyWithStatusOne)
{
    // CTRL_MODE starts at 1, so the condition holds and its first action, TERM, ends the download
    // before the write of 50.
    WriteKtp("term.ktp", "1,-3,,CTRL_MODE EQ 1 TERM CONT\r\n1,100,50,\r\n");
    const TRun term = RunCli(Cmd("download", "term.ktp"));
    EXPECT_EQ(term.Status, 1);
    EXPECT_NE(term.Out.find("korvatune-cli: terminated by a condition after 0 written"), std::string::npos)
        << term.Out;
    EXPECT_EQ(Slave.Register(100), 100);

    // The drive has no register 999. By default the first write error stops the job, so 77 does
    // not arrive.
    WriteKtp("err.ktp", "1,999,1,\r\n1,100,77,\r\n");
    const TRun abort = RunCli(Cmd("download", "err.ktp"));
    EXPECT_EQ(abort.Status, 1);
    EXPECT_NE(abort.Out.find("Write error\n[999] <- 1\n"), std::string::npos) << abort.Out;
    EXPECT_EQ(Slave.Register(100), 100);

    // With errors ignored the same file runs to its end, and the status is 0 even though one write
    // failed; the summary line is what tells of it.
    const TRun ignore = RunCli(Cmd("download", "err.ktp", { "--on-write-error", "ignore" }));
    EXPECT_EQ(ignore.Status, 0) << ignore.Out;
    EXPECT_NE(ignore.Out.find("done: 1 written, 1 write errors ignored"), std::string::npos) << ignore.Out;
    EXPECT_EQ(Slave.Register(100), 77);
}

TEST_F(CliParamFileTest, CtrlCEndsAWaitThatNeverHolds)
{
    // ACC_TIME stays at 10.0 and nothing else changes it, so WAIT, the action for a condition that
    // does not hold, goes on until the signal.
    WriteKtp("wait.ktp", "1,-3,,ACC_TIME EQ 999 CONT WAIT  Waiting\r\n1,100,50,\r\n");
    const int before = Slave.Requests();
    // Interrupt once the wait is visibly reading the drive again and again.
    TCliSignal ctrlC;
    // Twenty requests are far more than one look at the condition needs, so reaching them shows
    // that the program is polling. The count is taken before the start, as the limit is relative
    // to it.
    ctrlC.When = [&] { return Slave.Requests() >= before + 20; };
    ctrlC.AfterMs = 10000;
    const TRun r = RunCliUntilSignalled(Cmd("download", "wait.ktp"), ctrlC);
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("Waiting\n"), std::string::npos);
    EXPECT_NE(r.Out.find("korvatune-cli: cancelled after 0 written"), std::string::npos) << r.Out;
    EXPECT_EQ(Slave.Register(100), 100);
}

TEST_F(CliParamFileTest, UploadReadsParameterEntriesOnly)
{
    Slave.SetRegister(100, 150);
    WriteKtp("up.ktp", "1,100,0,acc\r\n1,-1,,c\r\n1,-2,5,\r\n0,102,9,\r\n1,101,5,\r\n");
    // Registers 100 and 101 are read, giving 150 and 1. The pause and the disabled entry keep
    // their values, and the note's empty value is saved as 0.
    const TRun r = RunCli(Cmd("upload", "up.ktp", { "--out", Dir.File("out.ktp") }));
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("2 read, 0 failed, saved "), std::string::npos) << r.Out;
    EXPECT_EQ(Dir.Read("out.ktp"),
        "KTP\r\nDEVICE=TD1\r\n#test set\r\n1,100,150,acc\r\n1,-1,0,c\r\n1,-2,5,\r\n"
        "0,102,9,\r\n1,101,1,\r\n");
    EXPECT_EQ(Dir.Read("up.ktp").find("1,100,150"), std::string::npos); // --out leaves the source alone

    // A register that does not answer keeps its value and fails the job.
    WriteKtp("wo.ktp", "1,103,4,\r\n");
    const TRun wo = RunCli(Cmd("upload", "wo.ktp"));
    EXPECT_EQ(wo.Status, 1) << wo.Out;
    EXPECT_NE(wo.Out.find("PASSWORD [103]: ILLEGAL DATA ADDRESS"), std::string::npos) << wo.Out;
    EXPECT_NE(Dir.Read("wo.ktp").find("1,103,4,"), std::string::npos);
}

TEST_F(CliParamFileTest, CompareListsWhatDiffers)
{
    // Four entries count: 100 to 103. The disabled one and the note are left out. 100 and 102
    // match, 101 differs, and 103 cannot be read, which counts as a difference: 2 of 4.
    WriteKtp("cmp.ktp", "1,100,100,\r\n1,101,0,\r\n1,102,65531,\r\n1,103,0,\r\n0,101,0,\r\n1,-1,,c\r\n");
    const TRun text = RunCli(Cmd("compare", "cmp.ktp"));
    // Differences and even a read error leave the status at 0; the result is in the output.
    EXPECT_EQ(text.Status, 0) << text.Out;
    EXPECT_EQ(text.Out,
        "CTRL_MODE\tfile 0 : V/f\tdrive 1 : Vector\n"
        "PASSWORD\tfile 0\tread error: ILLEGAL DATA ADDRESS\n"
        "2 of 4 parameters differ\n");
    const TRun json = RunCli(Cmd("compare", "cmp.ktp", { "--json" }));
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Out,
        "[{\"name\":\"CTRL_MODE\",\"address\":101,\"stored\":\"0 : V/f\",\"device\":\"1 : Vector\"},"
        "{\"name\":\"PASSWORD\",\"address\":103,\"stored\":\"0\",\"error\":\"ILLEGAL DATA ADDRESS\"}]\n");
}

TEST_F(CliParamFileTest, ExportTakesTheTypeFromTheFile)
{
    // Values are exported in units: raw 125 becomes 12.5 s and the pause of 25 becomes 2.5
    // seconds. No --type is given, so the scaling comes from the type named in the file's DEVICE
    // line.
    WriteKtp("ex.ktp", "1,100,125,fast\r\n1,-2,25,\r\n");
    const TRun r = RunCli(
        { "export", Dir.File("ex.ktp"), "--csv", Dir.File("ex.csv"), "--html", Dir.File("ex.html") });
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(Dir.Read("ex.csv"),
        "Ena|Addr|Id|Description|Value|Units|Comment\r\n"
        "1|100|ACC_TIME|Acceleration time|12.5|s|fast\r\n1|-2|Pause 2.5 sek.|\r\n");
    EXPECT_NE(Dir.Read("ex.html").find("<p>test set</p>"), std::string::npos);
}

TEST_F(CliParamFileTest, BadInputGivesItsStatusAndWritesNothing)
{
    // The second address has a letter O in place of the zero. The file is read completely before
    // the drive is written, so the valid first entry is not sent either.
    WriteKtp("bad.ktp", "1,100,50,\r\n1,1O1,2,\r\n");
    const TRun bad = RunCli(Cmd("download", "bad.ktp"));
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Out.find("\"1O1\" is an invalid integer"), std::string::npos) << bad.Out;
    EXPECT_EQ(Slave.Register(100), 100); // half a set-up is never sent

    EXPECT_EQ(RunCli({ "download", "--type", "TD1", "--addr", "1" }).Status, 2);
    // The file is bad as well, which alone would give status 1; getting 2 shows that the options
    // are checked first.
    EXPECT_EQ(RunCli(Cmd("download", "bad.ktp", { "--on-write-error", "maybe" })).Status, 2);
    EXPECT_EQ(RunCli({ "export", Dir.File("bad.ktp") }).Status, 2);
    EXPECT_EQ(RunCli({ "download", "--help" }).Status, 0);

    // A well-formed file whose type is not in the database: a failure of the run, not of the
    // command line.
    Dir.Write("other.ktp", "KTP\r\nDEVICE=OTHER\r\n1,100,1,\r\n");
    const TRun other = RunCli({ "export", Dir.File("other.ktp"), "--csv", Dir.File("o.csv") });
    EXPECT_EQ(other.Status, 1);
    EXPECT_NE(other.Out.find("unknown device type OTHER"), std::string::npos) << other.Out;
}

} // namespace
