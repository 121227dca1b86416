// Download and upload of a parameter file against a drive on a fake line.
#include "TransferTestUtil.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "files/ParamTransfer.h"

#include <gtest/gtest.h>

namespace
{

// GoogleTest builds a new fixture object for each test, so each one starts with its own drive,
// registers 100, 101 and 4096 at 0, an empty entry list and a fresh progress. A register that
// still reads 0 at the end is how most tests show that an entry was not reached.
class ParamTransferTest : public ::testing::Test, public TTransferFixture
{
protected:
    // Parses the lines into File and runs them against address 7. The result comes back by value
    // here, so it is lost when the download throws; a test that needs it after an exception calls
    // the overload with the result parameter instead.
    TDownloadResult Download(const std::string& lines)
    {
        File.ParseLines(-1, lines, Device.get());
        return DownloadParamList(File.Entries, Context, Master, 7, Progress);
    }
    TParamFile File;
    TCapture Capture;
};

// LogOf picks log lines by this source name, so it has to match the name the download logs under,
// letter for letter.
const char* const DownloadSource = "TParamFileFrame.DownloadToDevice";

// A line reads enabled flag, code, value, comment; code -2 is a delay and -3 a condition. The
// condition here has TERM for both outcomes, so it would end the download if it were evaluated at
// all: Completed shows that a disabled condition is passed over.
TEST_F(ParamTransferTest, OnlyDisabledEntriesWriteNothing)
{
    const TDownloadResult r = Download("0,100,5,\n0,-2,50,\n0,-3,,P0.02 GE 9 TERM TERM\n0,-1,,c");
    EXPECT_EQ(r.End, TDownloadEnd::Completed);
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
    EXPECT_EQ(Capture.LogOf(DownloadSource), (std::vector<std::string> { "start", "done" }));
    // Disabled entries still move the progress: entry i of 4 stands at i * 100 / 4, and 100 itself
    // is not reported.
    EXPECT_EQ(Progress.Positions, (std::vector<double> { 0, 25, 50, 75 }));
}

// The disabled entry for register 101 carries the value 1, so a write by mistake would show in the
// register as well as in the count of write frames. With five entries each step is 100 / 5 = 20.
TEST_F(ParamTransferTest, WritesEnabledParametersInOrderWithTheirProgress)
{
    const TDownloadResult r = Download("1,100,5,\n1,-1,,note\n0,101,1,\n1,4096,1500,\n1,-2,0,");
    EXPECT_EQ(r.End, TDownloadEnd::Completed);
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(Reg(100), 5);
    EXPECT_EQ(Reg(101), 0);
    EXPECT_EQ(Reg(4096), 1500);
    EXPECT_EQ(Writes(), 2u);
    // Special codes show as the hexadecimal of their low 16 bits; a delay of
    // 0 passes without a pause text.
    EXPECT_EQ(Progress.Texts,
        (std::vector<std::string> { "Download to device", "Download to device\r0064",
            "Download to device\rFFFF", "Download to device\r0065", "Download to device\r1000",
            "Download to device\rFFFE" }));
    EXPECT_EQ(Progress.Positions, (std::vector<double> { 0, 20, 40, 60, 80 }));
}

// The mark !Error in the comment tells that the value 0 is not a real reading. The entry must be
// left out even after the user enables it, or a placeholder would end up in the drive.
TEST_F(ParamTransferTest, AFailedReadOfABackupIsNeverWrittenEvenWhenEnabled)
{
    const TDownloadResult r = Download("0,0x0064,0,!Error:-1\n1,101,1,");
    File.Entries[0]->Enabled = true;
    (void)r;
    // Forgets the frames of the first run, so that Writes() below counts those of the second run
    // alone.
    Drive.Line().ClearSent();
    const TDownloadResult again = DownloadParamList(File.Entries, Context, Master, 7, Progress);
    EXPECT_EQ(again.End, TDownloadEnd::Completed);
    EXPECT_EQ(again.Written, 1);
    // The frame count is the telling check: the marked entry holds 0, the same as the untouched
    // register, so the register value could not show a write of it.
    EXPECT_EQ(Writes(), 1u);
    EXPECT_EQ(Reg(100), 0);
}

// The value 1000 makes the delay far longer than a test may take, so the cancel has to be noticed
// inside the pause and not after it. Exactly three pause texts mean that no further one is shown
// once Cancel is set, and the entry after the delay is not written.
TEST_F(ParamTransferTest, CancelDuringALongDelayEndsTheDownload)
{
    Progress.OnEvents = [](TFakeProgress& p) {
        if (p.CountText("Pause") == 3)
            p.Cancel = true;
    };
    const TDownloadResult r = Download("1,100,5,\n1,-2,1000,\n1,101,1,");
    EXPECT_EQ(r.End, TDownloadEnd::Cancelled);
    EXPECT_EQ(Reg(100), 5);
    EXPECT_EQ(Reg(101), 0);
    EXPECT_EQ(Progress.CountText("Pause"), 3u);
    // A cancel adds no line of its own to the log; "done" is logged here just as after a complete
    // run.
    EXPECT_EQ(Capture.LogOf(DownloadSource), (std::vector<std::string> { "start", "done" }));
}

TEST_F(ParamTransferTest, DelayShowsTheRemainingSeconds)
{
    Download("1,-2,2,");
    // Stops the test before Texts[2] is read if no pause text came. Texts 0 and 1 are the title
    // and the line of the delay entry, so the first pause text is at index 2.
    ASSERT_GE(Progress.CountText("Pause "), 1u);
    const std::string first = Progress.Texts[2];
    ASSERT_EQ(first.rfind("Pause ", 0), 0u) << first;
    // Skips the six characters of "Pause " and reads the rest as a number. The upper limit follows
    // from the unit: the value 2 means two tenths of a second, so at most 0.2 can be left.
    const double left = StrToFloat(first.substr(6));
    EXPECT_GT(left, 0.0);
    EXPECT_LE(left, 0.2);
}

// CONT is the action when the comparison holds, WAIT the one when it does not. P0.03 is register
// 101: it starts at 0 and turns 1 at the tenth event call, so the download has to read it again
// while it waits and keep handling events meanwhile.
TEST_F(ParamTransferTest, ConditionWaitsUntilTheValueChangesThenGoesOn)
{
    Drive.Slave().SetRegister(101, 0);
    int events = 0;
    Progress.OnEvents = [&](TFakeProgress&) {
        if (++events == 10)
            Drive.Slave().SetRegister(101, 1);
    };
    const TDownloadResult r = Download("1,100,5,\n1,-3,,P0.03 EQ 1 CONT WAIT  Waiting for mode\n1,4096,77,");
    EXPECT_EQ(r.End, TDownloadEnd::Completed);
    EXPECT_EQ(Reg(4096), 77);
    // The message after WAIT is shown once for the whole wait, not again with each new reading of
    // the register.
    EXPECT_EQ(Progress.CountText("Waiting for mode"), 1u);
}

// The register already holds 1, so the condition is met at once. The texts end with the entry's
// own line, FFFD for -3: an empty message adds no blank text.
TEST_F(ParamTransferTest, ConditionWithoutMessageShowsNone)
{
    Drive.Slave().SetRegister(101, 1);
    Download("1,-3,,P0.03 EQ 1 CONT WAIT ");
    EXPECT_EQ(
        Progress.Texts, (std::vector<std::string> { "Download to device", "Download to device\rFFFD" }));
}

// The first case is true, since register 101 is 0, and TERM ends the download. In the second both
// actions are CONT, yet the download ends with an error, because a value that cannot be read
// decides for neither action.
TEST_F(ParamTransferTest, ConditionEndings)
{
    struct TCase {
        const char* Condition;
        TDownloadEnd End;
        const char* Logged;
    };
    const TCase cases[] = {
        { "P0.03 EQ 0 TERM CONT", TDownloadEnd::ConditionTerminated,
            "terminated due condition [P0.03 EQ 0 TERM CONT]" },
        { "P0.02 EQ 0 CONT CONT", TDownloadEnd::ConditionError, "terminated due error" },
    };
    Drive.Slave().Faults().ExceptionRegs[100] = 4; // P0.02 cannot be read
    for (const TCase& c : cases) {
        // A capture per case keeps the log lines of the case before out of the comparison.
        TCapture capture;
        // The entries of the previous case must go first, so that each download holds just its own
        // condition and the write behind it.
        File.Entries.Clear();
        Drive.Slave().SetRegister(4096, 0);
        const TDownloadResult r = Download(std::string("1,-3,,") + c.Condition + "\n1,4096,77,");
        EXPECT_EQ(r.End, c.End) << c.Condition;
        EXPECT_EQ(Reg(4096), 0) << c.Condition;
        EXPECT_EQ(capture.LogOf(DownloadSource), (std::vector<std::string> { "start", c.Logged, "done" }));
    }
}

// TERM stands for both outcomes, so any evaluation would end the download. Completed and the write
// to register 100 show that a condition on a name the device does not know is skipped, unlike one
// whose register fails to answer.
TEST_F(ParamTransferTest, UnknownConditionParameterLetsTheDownloadGoOn)
{
    const TDownloadResult r = Download("1,-3,,NOPE EQ 0 TERM TERM\n1,100,3,");
    EXPECT_EQ(r.End, TDownloadEnd::Completed);
    EXPECT_EQ(Reg(100), 3);
}

// Register 101 stays 0, so EQ 1 cannot come true and the cancel at event 30 is the one way out of
// the wait. Without that check inside the wait this test would hang.
TEST_F(ParamTransferTest, CancelEndsAWaitThatWouldNeverEnd)
{
    Drive.Slave().SetRegister(101, 0);
    Progress.OnEvents = [](TFakeProgress& p) {
        if (p.Events == 30)
            p.Cancel = true;
    };
    const TDownloadResult r = Download("1,-3,,P0.03 EQ 1 CONT WAIT \n1,100,3,");
    EXPECT_EQ(r.End, TDownloadEnd::Cancelled);
    EXPECT_EQ(Reg(100), 0);
    EXPECT_EQ(Capture.LogOf(DownloadSource), (std::vector<std::string> { "start", "done" }));
}

// The text "one" is converted when the condition is evaluated, so the exception comes from inside
// the running download: "start" is logged already, "done" still follows, and the entry after it is
// not written.
TEST_F(ParamTransferTest, BadComparisonValueEndsWithTheConversionErrorAfterDone)
{
    try {
        Download("1,-3,,P0.03 EQ one CONT WAIT \n1,100,3,");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"one\" is an invalid float");
    }
    EXPECT_EQ(Reg(100), 0);
    EXPECT_EQ(Capture.LogOf(DownloadSource), (std::vector<std::string> { "start", "done" }));
}

// The caller's result still tells where the download stood when a
// condition threw: which entry, and what the drive holds already.
TEST_F(ParamTransferTest, AThrowingConditionLeavesItsEntryAndTheWritesBeforeIt)
{
    // Parsing stands outside the EXPECT_THROW below, so the exception can come from nothing but
    // the download: a bad comparison value passes the parser.
    File.ParseLines(-1, "1,100,3,\n1,-1,,note\n1,-3,,P0.03 EQ one CONT WAIT \n1,100,4,", Device.get());
    TDownloadResult r;
    // A leftover count that the download has to reset; if it merely added to it, Written would end
    // as 100 instead of 1.
    r.Written = 99;
    EXPECT_THROW(DownloadParamList(File.Entries, Context, Master, 7, Progress, r), EConvertError);
    // Entry counts from 0 and includes entries that write nothing: register 100 is 0, the note 1,
    // the condition 2. Written counts the one register that was stored.
    EXPECT_EQ(r.Entry, 2);
    EXPECT_EQ(r.Written, 1);
    EXPECT_EQ(Reg(100), 3);
}

// For each answer to a refused write, checks how the download ends and what both registers hold.
// In the retry case attempt 1 fails and asks, attempt 2 fails and asks, the fault is lifted with
// the second answer, and attempt 3 stores 9: two questions for three attempts.
TEST_F(ParamTransferTest, WriteErrorAnswers)
{
    struct TCase {
        const char* Name;
        std::vector<TRetryAnswer> Answers;
        TDownloadEnd End;
        uint16_t Reg100; // the refused register, after
        uint16_t Reg101; // the next entry's register
        size_t Questions;
    };
    const TCase cases[] = {
        { "abort", { TRetryAnswer::Abort }, TDownloadEnd::Aborted, 0, 0, 1 },
        { "ignore", { TRetryAnswer::Ignore }, TDownloadEnd::Completed, 0, 1, 1 },
        { "retry twice, then it takes", { TRetryAnswer::Retry, TRetryAnswer::Retry }, TDownloadEnd::Completed,
            9, 1, 2 },
    };
    for (const TCase& c : cases) {
        TFakeProgress progress;
        progress.Answers.assign(c.Answers.begin(), c.Answers.end());
        // The cases share one drive, so registers and fault are set anew each time; "ignore", for
        // example, leaves register 101 at 1.
        Drive.Slave().SetRegister(100, 0);
        Drive.Slave().SetRegister(101, 0);
        Drive.Slave().Faults().ExceptionRegs[100] = 4;
        // The drive takes the write once the second retry comes.
        progress.OnAnswer = [&](TFakeProgress& p, TRetryAnswer) {
            if (p.Questions.size() == 2)
                Drive.Slave().ChangeFaults([](TSlaveFaults& f) { f.ExceptionRegs.clear(); });
        };
        TParamFile f;
        f.ParseLines(-1, "1,100,9,\n1,101,1,", Device.get());
        TCapture capture;
        const TDownloadResult r = DownloadParamList(f.Entries, Context, Master, 7, progress);
        EXPECT_EQ(r.End, c.End) << c.Name;
        EXPECT_EQ(Reg(100), c.Reg100) << c.Name;
        EXPECT_EQ(Reg(101), c.Reg101) << c.Name;
        // An ASSERT, because the next line reads Questions[0] and needs at least one question.
        ASSERT_EQ(progress.Questions.size(), c.Questions) << c.Name;
        EXPECT_EQ(progress.Questions[0], "Error|Write error\r[100] <- 9");
        EXPECT_EQ(capture.LogOf(DownloadSource).back(), "done") << c.Name;
    }
}

// Of eight entries three are read: 100, 4096 and the second one for 101. The disabled entry for
// 101 keeps 0 although the drive holds 1, and 555, which the device does not know, keeps its 3
// without counting as failed.
TEST_F(ParamTransferTest, UploadTouchesOnlyEnabledKnownParameterEntries)
{
    Drive.Slave().SetRegister(100, 42);
    Drive.Slave().SetRegister(101, 1);
    Drive.Slave().SetRegister(4096, 2500);
    File.ParseLines(-1,
        "1,-1,,c\n1,-2,25,\n1,-3,,P0.02 EQ 1 CONT CONT\n1,100,1,\n0,101,0,\n1,555,3,\n1,4096,0,x\n"
        "1,0x65,0,!Error:-1",
        Device.get());
    const std::string before = EntriesText(File);
    const TUploadResult r = UploadParamList(File.Entries, Device.get(), Master, 7, Progress);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Read, 3);
    EXPECT_EQ(r.Failed, 0);
    // The enabled entry of a failed backup read answered now: the mark goes.
    EXPECT_EQ(EntriesText(File),
        "1,-1,0,c|1,-2,25,|1,-3,0,P0.02 EQ 1 CONT CONT|1,100,42,|0,101,0,|1,555,3,|1,4096,2500,x|1,101,1,");
    EXPECT_NE(before, EntriesText(File));
    // An upload fills two places, the entry in the file and the parameter of the device.
    EXPECT_EQ(Device->FindParamByName("P0.01")->Value, 2500);
    // The upload shows the code in decimal, where the download shows hexadecimal. With eight
    // entries the second stands at 100 / 8 = 12.5.
    EXPECT_EQ(Progress.Texts[0], "Upload from device\r-1");
    EXPECT_DOUBLE_EQ(Progress.Positions[1], 12.5);
}

TEST_F(ParamTransferTest, UploadRepairsTheFailedReadsOfABackup)
{
    // As "Save all parameters" writes a register that did not answer: a
    // disabled entry with the error as its comment.
    Drive.Slave().SetRegister(100, 42);
    // Differs from the 3 in the file, so that reading the entry the user disabled would show in
    // its value.
    Drive.Slave().SetRegister(101, 7);
    Drive.Slave().Faults().ExceptionRegs[4096] = 2;
    File.ParseLines(-1, "0,0x0064,0,!Error:-1\n0,101,3,mine\n0,0x1000,0,!Error:2", Device.get());
    const TUploadResult r = UploadParamList(File.Entries, Device.get(), Master, 7, Progress);
    EXPECT_EQ(r.Read, 1);
    EXPECT_EQ(r.Failed, 1);
    // Holds indexes into the entry list, counted from 0, not register addresses.
    EXPECT_EQ(r.FailedEntries, std::vector<int> { 2 }); // the caller names it
    // The register that answers becomes a normal entry; the one the user
    // disabled is not read; the one that still fails keeps its mark.
    EXPECT_EQ(EntriesText(File), "1,100,42,|0,101,3,mine|0,4096,0,!Error:2");
    EXPECT_EQ(Device->FindParamByName("P0.02")->Value, 42);
    EXPECT_FALSE(Device->FindParamByName("P0.01")->Valid);
}

// The file keeps its old value 8, so a failed upload loses nothing the user had. The failure is
// kept on the device's parameter instead, with the exception code 2 the drive answered.
TEST_F(ParamTransferTest, UploadReadErrorKeepsTheValueAndMarksTheParameter)
{
    Drive.Slave().Faults().ExceptionRegs[100] = 2;
    File.ParseLines(-1, "1,100,8,", Device.get());
    const TUploadResult r = UploadParamList(File.Entries, Device.get(), Master, 7, Progress);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(File.Entries[0]->Value, 8);
    const TKtParam& p = *Device->FindParamByName("P0.02");
    EXPECT_FALSE(p.Valid);
    EXPECT_EQ(p.ErrorCode, 2);
}

// Cancel is set at the first event call, yet one entry is read: the cancel takes effect between
// entries, and what was read before it still counts.
TEST_F(ParamTransferTest, UploadStopsAtCancel)
{
    Progress.OnEvents = [](TFakeProgress& p) { p.Cancel = true; };
    File.ParseLines(-1, "1,100,8,\n1,101,0,", Device.get());
    const TUploadResult r = UploadParamList(File.Entries, Device.get(), Master, 7, Progress);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Read, 1);
}

} // namespace
