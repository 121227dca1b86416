// korvatune-cli's exit statuses and messages: Ctrl+C (and SIGTERM, SIGHUP)
// fails every job and leaves no output behind, a job that could not do its
// work fails, a command line that makes no sense is a usage error, and each
// message says what failed and why without echoing raw input.
#include "app/KtFiles.h"
#include "comm/DeviceContext.h"

#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// GoogleTest builds a new fixture for each test, so registers written, faults set and files left
// by one test never reach the next. Within one test they persist, and several tests rely on the
// order of their runs.
class CliStopsAndFailures : public ::testing::Test
{
protected:
    // The command on the simulated drive's line (TD1 at address 1).
    std::vector<std::string> OnLine(std::vector<std::string> args, const std::string& addr = "1")
    {
        // The options go behind the given words, so the command name and its file stay in front.
        // An addr other than 1 asks for a drive that is not on the line.
        for (const std::string& a :
            { std::string("--type"), std::string("TD1"), std::string("--addr"), addr })
            args.push_back(a);
        for (const std::string& a : Sim.LineArgs())
            args.push_back(a);
        return args;
    }
    // The header lines end in CR LF, and the entries are appended as given, so the caller ends
    // each of them with \r\n too.
    void WriteKtp(const std::string& name, const std::string& device, const std::string& entries)
    {
        Dir.Write(name, "KTP\r\nDEVICE=" + device + "\r\n#test set\r\n" + entries);
    }

    // Address 1 matches the default of OnLine; a different number here would leave the commands
    // without an answer.
    TSimOnPty Sim { 1, { 115200, 'N', "1" } };
    TTempDir Dir;
};

// The signal is already there when the program starts: whatever the job, it
// must notice it before it commits anything.
TEST_F(CliStopsAndFailures, ASignalFailsEveryJobAndWritesNothing)
{
    // 77 and 0 differ from the 100 and 1 that the drive starts with, so a download that got
    // through would show in the register checks after the loop.
    WriteKtp("set.ktp", "TD1", "1,100,77,\r\n1,101,0,\r\n");
    Dir.Write("t.tpl", "<p>{PNAME}</p>");
    struct TCase {
        std::vector<std::string> Args;
        int Signal;
        std::string Output; // a file that must keep its old bytes ("" when none)
    };
    // The first seven jobs name "out" as their file. The last four have none: download and set are
    // judged by the drive's registers, compare and scan by their exit status alone.
    const TCase cases[] = {
        { { "export", Dir.File("set.ktp"), "--csv", Dir.File("out") }, SIGINT, "out" },
        { { "export", Dir.File("set.ktp"), "--html", Dir.File("out") }, SIGTERM, "out" },
        { { "html", Dir.File("out"), "--type", "TD1", "--template", Dir.File("t.tpl") }, SIGINT, "out" },
        { { "list", Dir.File("out"), "--type", "TD1" }, SIGHUP, "out" },
        { OnLine({ "save-all", Dir.File("out") }), SIGINT, "out" },
        { OnLine({ "upload", Dir.File("set.ktp"), "--out", Dir.File("out") }), SIGINT, "out" },
        { OnLine({ "dump", Dir.File("out"), "--from", "100", "--to", "101" }), SIGINT, "out" },
        { OnLine({ "download", Dir.File("set.ktp") }), SIGINT, "" },
        { OnLine({ "set", "--param", "ACC_TIME", "--value", "7.7" }), SIGTERM, "" },
        { OnLine({ "compare", Dir.File("set.ktp") }), SIGINT, "" },
        { { "scan", "--port", Sim.Port(), "--min-baud", "115200", "--max-baud", "115200", "--min-addr", "1",
              "--max-addr", "1" },
            SIGINT, "" },
    };
    for (const TCase& c : cases) {
        // Written anew for each case, so every job finds an existing file to spoil. A job that
        // truncated, replaced or removed it would no longer leave "old" to be read.
        Dir.Write("out", "old");
        TCliSignal signal;
        signal.Signal = c.Signal;
        signal.Pending = true;
        const TCliRun r = RunCliUntilSignalled(c.Args, signal);
        EXPECT_TRUE(r.Exited) << c.Args[0] << "\n" << r.Out;
        EXPECT_EQ(r.Status, 1) << c.Args[0] << " " << c.Signal << "\n" << r.Out;
        EXPECT_EQ(Dir.Read("out"), "old") << c.Args[0];
    }
    EXPECT_EQ(Sim.Slave.Register(100), 100); // neither download nor set wrote
    EXPECT_EQ(Sim.Slave.Register(101), 1);

    // The simulated drive is stopped that way: it ends normally.
    TCliSignal ctrlC;
    // Here the signal waits for the first line of output instead of being pending from the start,
    // so the simulator is already running when it is told to stop.
    ctrlC.AfterOutput = "\n";
    const TCliRun sim = RunCliUntilSignalled({ "sim", "--type", "TD1" }, ctrlC);
    EXPECT_TRUE(sim.Exited);
    // The simulator has no work to leave unfinished, so being stopped is its normal end and gives
    // 0, where the jobs above give 1.
    EXPECT_EQ(sim.Status, 0) << sim.Out;
}

TEST_F(CliStopsAndFailures, AJobThatCouldNotDoItsWorkFailsAndBadRangesAreUsageErrors)
{
    WriteKtp("set.ktp", "TD1", "1,100,77,\r\n1,101,0,\r\n");
    // 55 is neither the register's starting 100 nor the 77 of set.ktp, so finding it later proves
    // that this very file was downloaded.
    WriteKtp("other.ktp", "TD9", "1,100,55,\r\n");
    struct TCase {
        std::vector<std::string> Args;
        // 1 stands for a job that failed while running, 2 for a command line that could never
        // work, such as the address range 5..3.
        int Status;
        std::string Text;
    };
    // The two range cases have their limits the wrong way round. 57600 is a usual baud rate, yet
    // it lies above the maximum of 38401, so nothing is left to try and the message repeats both
    // limits.
    const TCase cases[] = {
        // No drive at address 9: every entry would "differ".
        { OnLine({ "compare", Dir.File("set.ktp") }, "9"), 1,
            "korvatune-cli: no register could be read, nothing was compared\n" },
        { { "scan", "--port", "/dev/kt-none" }, 1,
            "korvatune-cli: cannot open /dev/kt-none: no such port\n" },
        { { "scan", "--port", Sim.Port(), "--min-addr", "5", "--max-addr", "3" }, 2,
            "korvatune-cli: the address range 5..3 is empty (--min-addr above --max-addr)\n" },
        { { "scan", "--port", Sim.Port(), "--min-baud", "57600", "--max-baud", "38401" }, 2,
            "korvatune-cli: no baud rate lies in 57600..38401 (--min-baud, --max-baud)\n" },
        { OnLine({ "download", Dir.File("other.ktp") }), 1,
            "korvatune-cli: " + Dir.File("other.ktp")
                + " was made for TD9, not TD1; nothing written (--force downloads it all the same)\n" },
    };
    for (const TCase& c : cases) {
        const TCliRun r = RunCli(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0] << "\n" << r.Out;
        EXPECT_NE(r.Out.find(c.Text), std::string::npos) << r.Out;
    }
    // This has to be checked before the forced run: only while the refused download has left 100
    // in place does the 55 below show what --force changed.
    EXPECT_EQ(Sim.Slave.Register(100), 100);
    const TCliRun forced = RunCli(OnLine({ "download", Dir.File("other.ktp"), "--force" }));
    EXPECT_EQ(forced.Status, 0) << forced.Out;
    EXPECT_EQ(Sim.Slave.Register(100), 55);
}

TEST_F(CliStopsAndFailures, AFailedWriteSaysWhy)
{
    // The drive accepts register 100 and refuses 999, so the download fails at its second entry,
    // with exactly one written before it.
    WriteKtp("err.ktp", "TD1", "1,100,5,\r\n1,999,1,\r\n");
    const TCliRun refused = RunCli(OnLine({ "download", Dir.File("err.ktp") }));
    EXPECT_EQ(refused.Status, 1);
    // The failure is reported twice, and both forms are checked: a block of three lines for the
    // entry, then the closing line that adds how many entries were written.
    EXPECT_NE(refused.Out.find("Write error\n[999] <- 1\nreason: ILLEGAL DATA ADDRESS\n"), std::string::npos)
        << refused.Out;
    EXPECT_NE(
        refused.Out.find("korvatune-cli: Write error [999] <- 1 (ILLEGAL DATA ADDRESS), stopped after 1 "
                         "written\n"),
        std::string::npos)
        << refused.Out;

    // With register 100 silent the same file fails at its first entry, and the reason becomes a
    // timeout instead of an exception sent by the drive.
    Sim.Slave.ChangeFaults([](TSlaveFaults& f) { f.SilentRegs = { 100 }; });
    const TCliRun silent = RunCli(OnLine({ "download", Dir.File("err.ktp") }));
    EXPECT_EQ(silent.Status, 1);
    EXPECT_NE(silent.Out.find("Write error\n[100] <- 5\nreason: timeout\n"), std::string::npos) << silent.Out;
}

TEST_F(CliStopsAndFailures, ABadConditionNamesItsEntryAndWhatWasWrittenBefore)
{
    // The four entries are a value, a note, a condition and another value. The condition is entry
    // 3 because the note counts as an entry, but "1 entries written" leaves the note out. Its
    // empty value field is shown as 0 in the message.
    WriteKtp("cond.ktp", "TD1", "1,100,5,\r\n1,-1,,note\r\n1,-3,,ACC_TIME EQ abc CONT TERM\r\n1,101,0,\r\n");
    const TCliRun r = RunCli(OnLine({ "download", Dir.File("cond.ktp") }));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("korvatune-cli: entry 3 \"1,-3,0,ACC_TIME EQ abc CONT TERM\": \"abc\" is an invalid "
                         "float; 1 entries written before it\n"),
        std::string::npos)
        << r.Out;
    // A download that stops does not take back what it wrote: register 100 keeps the new 5, while
    // 101 keeps its old 1 because the entry after the condition is never reached.
    EXPECT_EQ(Sim.Slave.Register(100), 5);
    EXPECT_EQ(Sim.Slave.Register(101), 1);
}

TEST_F(CliStopsAndFailures, APortThatDoesNotOpenSaysWhy)
{
    Dir.Write("plain", "not a port");
    std::filesystem::create_directories(std::filesystem::u8path(Dir.File("folder")));
    struct TCase {
        std::string Port;
        std::string Reason;
    };
    std::vector<TCase> cases = {
        { "/dev/kt-none", "no such port" },
        { Dir.File("plain"), "not a serial port" },
        { Dir.File("folder"), "a folder, not a serial port" },
    };
    // The superuser opens what it likes: these two only show for others.
    int held = -1;
    // Root passes both the file mode check and the exclusive lock on a terminal, so under root
    // these cases would not fail as expected.
    if (::geteuid() != 0) {
        Dir.Write("locked", "");
        ::chmod(Dir.File("locked").c_str(), 0);
        cases.push_back({ Dir.File("locked"), "permission denied" });
        // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps open from waiting for a carrier. TIOCEXCL then makes later opens fail as busy for
        // as long as this descriptor stays open, so it is closed only after the loop.
        held = ::open(Sim.Port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::ioctl(held, TIOCEXCL);
        cases.push_back({ Sim.Port(), "busy (another program has it open)" });
    }
    for (const TCase& c : cases) {
        const TCliRun r = RunCli({ "read", "--port", c.Port, "--addr", "1", "--reg", "100" });
        EXPECT_EQ(r.Status, 1) << c.Port;
        // The whole output is compared, so nothing else may be printed. No line options are given,
        // hence the default 9600,N,1 in the message.
        EXPECT_EQ(
            r.Out, "korvatune-cli: cannot open " + c.Port + " (" + c.Port + ",9600,N,1): " + c.Reason + "\n");
    }
    // held is still -1 when the tests run as root, and then there is nothing to close.
    if (held >= 0)
        ::close(held);
}

// No byte below 32 but the line feed, and no quoted text over 80 characters.
void ExpectSafe(const std::string& out, const std::string& what)
{
    // The bytes must be unsigned: where char is signed, the bytes of a UTF-8 letter would be
    // negative and fail the comparison with 0x20.
    for (unsigned char c : out)
        EXPECT_TRUE(c >= 0x20 || c == '\n') << what << ": raw byte " << int(c) << " in " << out;
    // Quotes are taken in pairs, and the search goes on behind the closing one, so text between
    // two quotations is not measured. A last quote without a partner ends the loop.
    for (size_t open = out.find('"'); open != std::string::npos;) {
        const size_t close = out.find('"', open + 1);
        if (close == std::string::npos)
            break;
        // 83 is 80 characters plus the three dots of a shortened text. Quotes at positions 5 and
        // 89 enclose 89 - 5 - 1 = 83, which just passes.
        EXPECT_LE(close - open - 1, 83u) << what << ": " << out;
        open = out.find('"', close + 1);
    }
}

TEST_F(CliStopsAndFailures, MessagesQuoteAtMost80CharactersAndNoControlBytes)
{
    const std::string long200 = std::string(200, 'A');
    const std::string shown = std::string(80, 'A') + "...";
    // A terminal would act on these bytes: the escape sequence clears the screen, \r returns to
    // the start of the line and \x07 rings the bell.
    const std::string escape = "\x1b[2J\r\x07";
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Text;
    };
    // The input comes back by different routes: a parameter name, a value, an option's number and
    // the command word. The last expected text stops before the run of A, so it does not fix where
    // a text holding escapes is cut.
    const TCase cases[] = {
        { OnLine({ "get", "--param", long200 }), 1, "korvatune-cli: no parameter " + shown + " in TD1\n" },
        { OnLine({ "get", "--param", "X" + escape }), 1,
            "korvatune-cli: no parameter X\\x1B[2J\\r\\x07 in TD1\n" },
        // A message made by the core, with the input quoted in it.
        { OnLine({ "set", "--param", "ACC_TIME", "--value", long200 }), 1,
            "korvatune-cli: \"" + shown + "\" is an invalid float\n" },
        { { "read", "--addr", "1", "--reg", "1" + escape }, 2,
            "korvatune-cli: --reg: \"1\\x1B[2J\\r\\x07\" is an invalid integer\n" },
        { { "frobnicate" + escape + long200 }, 2,
            "korvatune-cli: unknown command frobnicate\\x1B[2J\\r\\x07" },
    };
    for (const TCase& c : cases) {
        const TCliRun r = RunCli(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0];
        EXPECT_NE(r.Out.find(c.Text), std::string::npos) << r.Out;
        ExpectSafe(r.Out, c.Args[0]);
    }
}

// Every command's --help comes from its option table: the usage line, a
// line for each option it names, and what "[line options]" stands for.
TEST(CliHelp, EveryCommandExplainsItsOptions)
{
    const TCliRun all = RunCli({ "--help" });
    ASSERT_EQ(all.Status, 0);
    const size_t list = all.Out.find("Commands:\n");
    ASSERT_NE(list, std::string::npos) << all.Out;
    EXPECT_NE(all.Out.find("[line options] in a command's usage are --port P"), std::string::npos);
    std::vector<std::string> names;
    // 10 is the length of "Commands:\n", so reading starts at the first command. The list ends at
    // the first line not indented by two spaces.
    std::istringstream in(all.Out.substr(list + 10));
    for (std::string line; std::getline(in, line) && line.rfind("  ", 0) == 0;)
        names.push_back(Words(line)[0]);
    // Without this, a list that was read wrongly and came out empty would let the loop below pass
    // without checking a single command.
    ASSERT_GE(names.size(), 20u) << all.Out;
    for (const std::string& name : names) {
        const TCliRun help = RunCli({ name, "--help" });
        EXPECT_EQ(help.Status, 0) << name;
        EXPECT_EQ(help.Out.rfind("Usage: korvatune-cli " + name, 0), 0u) << help.Out;
        // The usage ends at the first blank line. Without one, usage would be the whole text and
        // rest empty, so the searches in rest would fail.
        const std::string usage = help.Out.substr(0, help.Out.find("\n\n"));
        const std::string rest = help.Out.substr(usage.size());
        for (const std::string& word : Words(usage)) {
            // Brackets are stripped from both ends: "[--csv" becomes "--csv", and "--force]"
            // becomes "--force". Words such as "OUT]" do not start with "--" and are skipped.
            std::string option = word;
            while (!option.empty() && (option[0] == '[' || option[0] == '('))
                option.erase(0, 1);
            if (option.rfind("--", 0) != 0)
                continue;
            while (!option.empty() && (option.back() == ']' || option.back() == ')'))
                option.pop_back();
            // Merged commands explain their options in their paragraphs.
            if (usage.find("\n") == std::string::npos) {
                EXPECT_NE(rest.find("\n  " + option), std::string::npos) << name << ": " << option << "\n"
                                                                         << help.Out;
            }
        }
        if (usage.find("[line options]") != std::string::npos) {
            EXPECT_NE(rest.find("[line options]: "), std::string::npos) << help.Out;
        }
    }
    // One "export" for both kinds of file, the same whichever unit came first.
    const TCliRun exportHelp = RunCli({ "export", "--help" });
    EXPECT_EQ(
        exportHelp.Out.rfind("Usage: korvatune-cli export FILE.ktp [--csv OUT] [--html OUT] [--type TYPE]\n"
                             "       korvatune-cli export FILE.ktr --csv OUT [--type TYPE]\n",
            0),
        0u)
        << exportHelp.Out;
}

} // namespace

// A drive that stops answering: `set` and `write` give up within the write's
// time budget instead of five rounds of the master's fifteen attempts.
TEST_F(CliStopsAndFailures, AWriteToASilentDriveGivesUpWithinItsBudget)
{
    const uint16_t held = Sim.Slave.Register(100);
    Sim.Slave.ChangeFaults([](TSlaveFaults& f) { f.SilentRegs = { 100 }; });
    // Every attempt waits the reply time-out T = 640000 / baud + 100 ms at least.
    const int most = WriteBudgetMs / (640000 / 115200 + 100) + 1;
    struct TCase {
        std::vector<std::string> Args;
    };
    const TCase cases[] = {
        { OnLine({ "set", "--param", "ACC_TIME", "--value", "5" }) },
        { [this] {
            // Built by hand because OnLine would add --type, while this command is given a bare
            // register number and no drive type.
            std::vector<std::string> a { "write", "--addr", "1", "--reg", "100", "--value", "5" };
            for (const std::string& s : Sim.LineArgs())
                a.push_back(s);
            return a;
        }() },
    };
    for (const TCase& c : cases) {
        // The slave's request counter runs on through both cases, so each is measured from its own
        // start.
        const int before = Sim.Slave.Requests();
        const TCliRun r = RunCli(c.Args);
        EXPECT_EQ(r.Status, 1) << c.Args[0] << ": " << r.Out;
        EXPECT_NE(r.Out.find("timeout"), std::string::npos) << c.Args[0] << ": " << r.Out;
        // In whole numbers 640000 / 115200 is 5, so an attempt takes at least 105 ms and most is
        // WriteBudgetMs / 105 + 1. The extra one allows for an attempt begun just before the
        // budget ran out.
        EXPECT_LE(Sim.Slave.Requests() - before, most) << c.Args[0];
        // The lower limit keeps a command that gives up after a single request from passing.
        EXPECT_GE(Sim.Slave.Requests() - before, 2) << c.Args[0];
    }
    EXPECT_EQ(Sim.Slave.Register(100), held);
}
