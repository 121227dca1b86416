// korvatune-cli's recorder commands: recording the simulated drive on a
// pseudo-terminal into a recorder file the program loads, ending it with
// Ctrl+C, and exporting recorder files as CSV.
#include "app/KtFiles.h"
#include "scope/RecorderFile.h"

#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace
{

using TRunResult = TCliRun;

// The simulated drive of the test database's type TD1 on a pseudo-terminal.
class TScopeSim : public TSimOnPty
{
public:
    explicit TScopeSim(uint8_t address)
        : TSimOnPty(address, { 115200, 'N', "1" })
    {
    }
};

int64_t Samples(const TOscChannel& ch)
{
    return ch.Count();
}

} // namespace

TEST(CliScope, RecordingTheTypesDefaultChannelsGivesAFileTheProgramLoads)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("run.ktr");
    const TRunResult r
        = RunCliLine("record " + out + " --type TD1 --addr 4 " + sim.LineOptions() + " --duration 1.5");
    ASSERT_EQ(r.Status, 0) << r.Out;
    // TD1 has no oscilloscope list: the four defaults, two of them parameters.
    EXPECT_NE(r.Out.find("channel 0x1002 names no parameter of TD1 and is not recorded"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("channel 0xFFFF names no parameter"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" written to " + out), std::string::npos) << r.Out;

    TOscilloscope osc;
    const TRecorderLoad load = LoadRecorderFile(out, osc);
    ASSERT_TRUE(load.TagValid);
    ASSERT_EQ(load.Error, "");
    ASSERT_EQ(osc.Channels.Count(), 4);
    EXPECT_EQ(osc.Channels[0]->Address, 0x1000);
    EXPECT_EQ(osc.Channels[0]->Color, OscRgb(255, 255, 0));
    ASSERT_GT(Samples(*osc.Channels[0]), 0);
    ASSERT_GT(Samples(*osc.Channels[1]), 0);
    EXPECT_EQ(Samples(*osc.Channels[2]), 0);
    EXPECT_EQ(Samples(*osc.Channels[3]), 0);
    for (const TOscChannelRec& s : osc.Channels[1]->Samples())
        EXPECT_EQ(s.Value, 1); // STATUS_WORD's default
    EXPECT_TRUE(osc.Channels[0]->Sorted());
    // The view was fitted to the recording when it stopped.
    EXPECT_EQ(osc.OffsetX, 0);
    EXPECT_EQ(osc.ScaleX, static_cast<double>(osc.Channels.LastTime()));
}

TEST(CliScope, ChosenChannelsKeepTheParametersSign)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("trim.ktr");
    const TRunResult r = RunCliLine("record " + out + " --type TD1 --addr 4 " + sim.LineOptions()
        + " --channels 102,0x64 --duration 0.5");
    ASSERT_EQ(r.Status, 0) << r.Out;
    TOscilloscope osc;
    LoadRecorderFile(out, osc);
    ASSERT_EQ(osc.Channels.Count(), 2);
    EXPECT_TRUE(osc.Channels[0]->Signed);
    ASSERT_GT(Samples(*osc.Channels[0]), 0);
    EXPECT_EQ(osc.Channels[0]->Items(0).Value, -5);
    ASSERT_GT(Samples(*osc.Channels[1]), 0);
    EXPECT_EQ(osc.Channels[1]->Items(0).Value, 100);
}

TEST(CliScope, CtrlCEndsTheRecordingAndStillWritesTheFile)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("night.ktr");
    // Long enough for a few reads; the outcome does not depend on the time.
    TCliSignal ctrlC;
    ctrlC.AfterMs = 1500;
    const TRunResult r = RunCliUntilSignalled({ "record", out, "--type", "TD1", "--addr", "4", "--port",
                                                  sim.Port(), "--baud", "115200", "--channels", "100" },
        ctrlC);
    ASSERT_TRUE(r.Exited) << r.Out;
    EXPECT_EQ(r.Status, 0) << r.Out;
    TOscilloscope osc;
    const TRecorderLoad load = LoadRecorderFile(out, osc);
    EXPECT_TRUE(load.TagValid);
    ASSERT_EQ(osc.Channels.Count(), 1);
    EXPECT_GT(Samples(*osc.Channels[0]), 0);
}

TEST(CliScope, ExportWritesTheCsvTableWithOrWithoutTheType)
{
    TTempDir dir;
    dir.Write("rec.ktr",
        "OSC\r\nSCALEX=100\r\nOFFSETX=0\r\nCURSOR1=0\r\nCURSOR2=0\r\nCOUNT=2\r\n"
        "ADDR=0x0066\r\nCOLOR=0x000000FF\r\nSIGNED=-1\r\nSCALEY=1\r\nOFFSETY=0\r\nRCOUNT=2\r\n"
        "REC=5:-5\r\nREC=25:7\r\n"
        "ADDR=0x1000\r\nCOLOR=0x0000FF00\r\nSIGNED=0\r\nSCALEY=1\r\nOFFSETY=0\r\nRCOUNT=1\r\n"
        "REC=15:1234\r\n");
    const TRunResult typed
        = RunCliLine("export " + dir.File("rec.ktr") + " --csv " + dir.File("a.csv") + " --type TD1");
    ASSERT_EQ(typed.Status, 0) << typed.Out;
    EXPECT_EQ(typed.Out, "2 channels, 3 samples exported to " + dir.File("a.csv") + "\n");
    EXPECT_EQ(dir.Read("a.csv"),
        "Time|TRIM : Trim|OUT_FREQ : Output frequency\r\n0|-5|\r\n10|-5|12.34\r\n"
        "20|7|12.34\r\n");
    const TRunResult raw = RunCliLine("export " + dir.File("rec.ktr") + " --csv " + dir.File("b.csv"));
    ASSERT_EQ(raw.Status, 0) << raw.Out;
    EXPECT_EQ(dir.Read("b.csv"), "Time|0x0066|0x1000\r\n0|-5|\r\n10|-5|1234\r\n20|7|1234\r\n");
}

TEST(CliScope, BadInputGetsAClearErrorAndTheRightStatus)
{
    TTempDir dir;
    dir.Write("other.ktr", "KTP\r\nREC=1:2\r\n");
    dir.Write("broken.ktr", "OSC\r\nADDR=1\r\nREC=1:x\r\n");
    dir.Write("keep.csv", "old");
    struct {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        { "export " + dir.File("other.ktr") + " --csv " + dir.File("keep.csv"), 1,
            "korvatune-cli: " + dir.File("other.ktr")
                + " is not a recorder file (it does not start with OSC)\n" },
        { "export " + dir.File("broken.ktr") + " --csv " + dir.File("keep.csv"), 1,
            "korvatune-cli: " + dir.File("broken.ktr") + ": \"x\" is an invalid integer\n" },
        { "export " + dir.File("none.ktr") + " --csv " + dir.File("keep.csv"), 1,
            "korvatune-cli: Unable to open file \"" + dir.File("none.ktr") + "\"\n" },
        { "export " + dir.File("other.ktr"), 2, "korvatune-cli: option --csv is required\n" },
        { "export --csv " + dir.File("keep.csv"), 2,
            "korvatune-cli: export needs one parameter file (.ktp) or recorder file (.ktr)\n" },
        // One export command for both kinds of file: HTML is for parameter files only.
        { "export " + dir.File("broken.ktr") + " --html " + dir.File("keep.html"), 2,
            "korvatune-cli: --html exports parameter files; a recorder file exports as --csv\n" },
        { "record " + dir.File("x.ktr") + " --type TD1 --addr 1 --channels 100,abc", 2,
            "korvatune-cli: --channels: \"abc\" is not a register address 0..65535\n" },
        { "record " + dir.File("x.ktr") + " --type TD1 --addr 1 --duration 0", 2,
            "korvatune-cli: --duration must be a number of seconds above 0\n" },
        { "record --type TD1 --addr 1", 2, "korvatune-cli: record needs one output file\n" },
        { "record " + dir.File("x.ktr") + " --type TD1 --addr 1 --port /dev/kt-none", 1,
            "korvatune-cli: cannot open /dev/kt-none (/dev/kt-none,9600,N,1): no such port\n" },
    };
    for (const auto& c : cases) {
        const TRunResult r = RunCliLine(c.args);
        EXPECT_EQ(r.Status, c.status) << c.args << "\n" << r.Out;
        EXPECT_EQ(r.Out, c.output) << c.args;
    }
    EXPECT_EQ(dir.Read("keep.csv"), "old");
    EXPECT_FALSE(FileExists(dir.File("x.ktr")));
    EXPECT_EQ(RunCliLine("record --help").Status, 0);

    // A drive that does not answer: the file is written, but as a failure.
    TScopeSim sim(4);
    const TRunResult silent = RunCliLine(
        "record " + dir.File("silent.ktr") + " --type TD1 --addr 9 " + sim.LineOptions() + " --duration 0.3");
    EXPECT_EQ(silent.Status, 1) << silent.Out;
    EXPECT_NE(silent.Out.find("no register answered"), std::string::npos) << silent.Out;
    EXPECT_TRUE(FileExists(dir.File("silent.ktr")));

    const TRunResult none = RunCliLine(
        "record " + dir.File("x.ktr") + " --type TD1 --addr 4 " + sim.LineOptions() + " --channels 9999");
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Out,
        "korvatune-cli: channel 0x270F names no parameter of TD1 and is not recorded\n"
        "korvatune-cli: none of the channels names a parameter of TD1\n");
    EXPECT_FALSE(FileExists(dir.File("x.ktr")));
    EXPECT_EQ(RunCliLine("export --help").Status, 0);
}

namespace
{

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// korvatune-cli record on the simulated drive, sent `signal` when its
// condition holds, while `meanwhile` (if any) runs on a thread of its own.
TRunResult RecordWhile(const TScopeSim& sim, const std::string& out, const std::string& more,
    TCliSignal signal, const std::function<void()>& meanwhile = nullptr)
{
    std::thread side;
    if (meanwhile)
        side = std::thread(meanwhile);
    const TRunResult r = RunCliUntilSignalled(
        Words("record " + out + " --type TD1 --addr 4 " + sim.LineOptions() + " " + more), signal);
    if (side.joinable())
        side.join();
    return r;
}

// A signal condition that never holds: the program runs to its own end.
TCliSignal NoSignal()
{
    TCliSignal s;
    s.When = [] { return false; };
    return s;
}

TCliSignal SignalAfter(int signal, int ms)
{
    TCliSignal s;
    s.Signal = signal;
    s.AfterMs = ms;
    return s;
}

} // namespace

// A dropped SSH session sends SIGHUP: the recording ends as on Ctrl+C, with
// the final file written.
TEST(CliScope, AHangupEndsTheRecordingLikeCtrlC)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("hup.ktr");
    const TRunResult r = RecordWhile(sim, out, "--channels 100", SignalAfter(SIGHUP, 1500));
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find(" written to " + out), std::string::npos) << r.Out;
    TOscilloscope osc;
    const TRecorderLoad load = LoadRecorderFile(out, osc);
    ASSERT_EQ(load.Error, "");
    ASSERT_EQ(osc.Channels.Count(), 1);
    EXPECT_GT(osc.Channels[0]->Count(), 0);
    // The final file, without the room the running recording keeps.
    EXPECT_EQ(dir.Read("hup.ktr"), RecorderText(osc));
}

// A hard kill cannot be caught: the file written as the recording goes
// holds everything up to about a second before it.
TEST(CliScope, AKilledRecordingKeepsAllButTheLastSecond)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("killed.ktr");
    const TRunResult r = RecordWhile(sim, out, "--channels 100,102", SignalAfter(SIGKILL, 3500));
    EXPECT_EQ(r.Status, -1);
    TOscilloscope osc;
    const TRecorderLoad load = LoadRecorderFile(out, osc);
    EXPECT_TRUE(load.TagValid);
    ASSERT_EQ(load.Error, "");
    ASSERT_EQ(osc.Channels.Count(), 2);
    EXPECT_GT(osc.Channels[0]->Count(), 0);
    EXPECT_GT(osc.Channels[1]->Count(), 0);
    // Killed 3.5 s after the start, which includes opening the line: the
    // flush of second 2 at the latest is in the file.
    EXPECT_GE(osc.Channels.LastTime(), 1900);
    for (const TOscChannelRec& s : osc.Channels[1]->Samples())
        EXPECT_EQ(s.Value, -5);
}

TEST(CliScope, AnOutputPathThatCannotBeWrittenFailsBeforeTheRecording)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("missing/x.ktr");
    const auto start = std::chrono::steady_clock::now();
    const TRunResult r = RunCliLine(
        "record " + out + " --type TD1 --addr 4 " + sim.LineOptions() + " --channels 100 --duration 60");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_EQ(r.Out, "korvatune-cli: Unable to write file \"" + out + "\": No such file or directory\n");
    // Not after the minute of recording.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(CliScope, ALineThatStopsAnsweringEndsWithAWarningAndStatus1)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("gone.ktr");
    const TRunResult r = RecordWhile(sim, out, "--channels 100 --duration 6", NoSignal(), [&sim] {
        SleepMs(1500);
        sim.Line.Stop();
    });
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(
        r.Out.find("korvatune-cli: warning: the line stopped answering: no register was read in the last "),
        std::string::npos)
        << r.Out;
    TOscilloscope osc;
    ASSERT_EQ(LoadRecorderFile(out, osc).Error, "");
    ASSERT_EQ(osc.Channels.Count(), 1);
    EXPECT_GT(osc.Channels[0]->Count(), 0);
}

// The trigger's register ramps up from the test while the recording waits:
// the file keeps --pre seconds before the crossing and --post after it.
TEST(CliScope, ATriggeredRecordingKeepsTheWindowAroundTheTrigger)
{
    TScopeSim sim(4);
    sim.Slave.DefineRegister(100, 0);
    TTempDir dir;
    const std::string out = dir.File("trig.ktr");
    const TRunResult r = RecordWhile(sim, out,
        "--channels 102 --trigger 100:rising:40 --pre 0.5 --post 0.7 --duration 30", NoSignal(), [&sim] {
            SleepMs(800);
            for (uint16_t v = 0; v <= 80; ++v) {
                sim.Slave.DefineRegister(100, v);
                SleepMs(40);
            }
        });
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("triggered at "), std::string::npos) << r.Out;
    TOscilloscope osc;
    ASSERT_EQ(LoadRecorderFile(out, osc).Error, "");
    ASSERT_EQ(osc.Channels.Count(), 2); // the trigger's register is recorded too
    const TOscChannel& ramp = *osc.Channels[1];
    EXPECT_EQ(ramp.Address, 100);
    ASSERT_GE(osc.TriggerTime, 0);
    // The sample at the trigger time is the first at or above the level.
    const int at = ramp.FirstAt(osc.TriggerTime);
    ASSERT_GT(at, 0);
    EXPECT_GE(ramp.Items(at).Value, 40);
    EXPECT_LT(ramp.Items(at - 1).Value, 40);
    // --pre before it at most, --post after it at least.
    EXPECT_GE(osc.Channels.FirstTime(), osc.TriggerTime - 500);
    EXPECT_LE(osc.Channels.FirstTime(), osc.TriggerTime - 300);
    EXPECT_GE(osc.Channels.LastTime(), osc.TriggerTime + 600);
    // The view puts the trigger at the pre-trigger share.
    EXPECT_EQ(osc.ScaleX, 1200);
    EXPECT_EQ(osc.OffsetX, static_cast<double>(osc.TriggerTime - 500));
}

TEST(CliScope, ATriggerThatNeverFiresEndsWithStatus1AndStillWritesTheFile)
{
    TScopeSim sim(4);
    TTempDir dir;
    const std::string out = dir.File("never.ktr");
    const TRunResult r = RunCliLine("record " + out + " --type TD1 --addr 4 " + sim.LineOptions()
        + " --channels 100 --trigger 100:falling:-5 --pre 0.3 --duration 1.5");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(
        r.Out.find("korvatune-cli: the trigger did not fire; " + out + " holds the last 0.3 s recorded"),
        std::string::npos)
        << r.Out;
    TOscilloscope osc;
    ASSERT_EQ(LoadRecorderFile(out, osc).Error, "");
    EXPECT_EQ(osc.TriggerTime, -1);
    ASSERT_EQ(osc.Channels.Count(), 1);
    EXPECT_GT(osc.Channels[0]->Count(), 0);

    struct {
        std::string more;
        std::string output;
    } bad[] = {
        { "--trigger 100:up:5",
            "korvatune-cli: --trigger must be ADDR:rising|falling|either:LEVEL (LEVEL in raw "
            "register units)\n" },
        { "--trigger 100:rising",
            "korvatune-cli: --trigger must be ADDR:rising|falling|either:LEVEL (LEVEL in "
            "raw register units)\n" },
        { "--trigger 70000:rising:1",
            "korvatune-cli: --trigger must be ADDR:rising|falling|either:LEVEL (LEVEL "
            "in raw register units)\n" },
        { "--pre 1", "korvatune-cli: --pre and --post need --trigger\n" },
        { "--trigger 100:rising:1 --post -1",
            "korvatune-cli: --post must be a number of seconds, 0 or more\n" },
    };
    for (const auto& c : bad) {
        const TRunResult u = RunCliLine("record " + dir.File("u.ktr") + " --type TD1 --addr 4 " + c.more);
        EXPECT_EQ(u.Status, 2) << c.more;
        EXPECT_EQ(u.Out, c.output) << c.more;
    }
    EXPECT_FALSE(FileExists(dir.File("u.ktr")));
}
