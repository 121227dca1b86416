// Conditions: their parts, readable form and evaluation against a drive.
#include "TransferTestUtil.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "files/Condition.h"

#include <gtest/gtest.h>

namespace
{

// The first tests check, on plain strings and numbers, how a condition line is cut into six parts,
// how it reads as a sentence and when a comparison holds. The rest run ExecuteCondition on the
// fixture's simulated drive: a register is set beforehand, then the result code, the request count
// or the log is checked. Where a condition waits, the OnEvents callback of the progress object is
// the hook. It runs before each read, so a test can change the register, inject a fault or cancel
// at a chosen round.
TEST(ConditionParts, SplitAtEveryBlankWithTheRestAsMessage)
{
    using P = std::array<std::string, 6>;
    EXPECT_EQ(
        SplitCondition("P0.01 GE 50.00 CONT WAIT "), (P { "P0.01", "GE", "50.00", "CONT", "WAIT", "" }));
    // Splitting stops after the fifth blank, so the double blank inside the message survives.
    EXPECT_EQ(
        SplitCondition("P GE 5 CONT WAIT go  on now"), (P { "P", "GE", "5", "CONT", "WAIT", "go  on now" }));
    // Blanks are not merged: the second one closes an empty comparison part and moves the rest
    // along by one, which makes WAIT the message.
    EXPECT_EQ(SplitCondition("P  GE 5 CONT WAIT"), (P { "P", "", "GE", "5", "CONT", "WAIT" }));
    EXPECT_EQ(SplitCondition("P GE"), (P { "P", "GE", "", "", "", "" }));
    EXPECT_EQ(SplitCondition(""), (P { "", "", "", "", "", "" }));
}

TEST(ConditionParts, MessageIsTheTrimmedSixthPart)
{
    // The sixth part here is " Wait for speed  ", as the second blank after WAIT already belongs
    // to it; trimming removes the blanks at both ends.
    EXPECT_EQ(ConditionMessage("P GE 5 CONT WAIT  Wait for speed  "), "Wait for speed");
    EXPECT_EQ(ConditionMessage("P GE 5 CONT WAIT "), "");
    EXPECT_EQ(ConditionMessage("P GE 5 CONT WAIT"), "");
    EXPECT_EQ(ConditionMessage("P GE 5"), "");
}

TEST(ConditionParts, ReadableForm)
{
    // An unknown comparison or action becomes empty text instead of an error. In the last case the
    // double blank shifts the parts: the comparison is empty, LE stands as the value, 2 is an
    // unknown first action, and the second CONT ends up as the message.
    const struct {
        const char* Text;
        const char* Readable;
    } cases[] = {
        { "P0.01 GE 50.00 CONT WAIT ", "IF [P0.01]>=50.00 then Continue else Wait " },
        { "P EQ 1 TERM CONT", "IF [P]=1 then Terminate else Continue " },
        { "P NEQ 1 WAIT TERM Stop here", "IF [P]<>1 then Wait else Terminate  Message(Stop here)" },
        { "P XX 1 GO TERM", "IF [P]1 then else Terminate " },
        { "P LT 2", "IF [P]<2 then else " },
        { "P  LE 2 CONT CONT", "IF [P]LE then else Continue  Message(CONT)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConditionToText(c.Text), c.Readable) << c.Text;
    // The words are passed in by the caller while the symbol still comes from the keyword, so GT
    // stays ">" in a translated sentence.
    TConditionWords ru;
    ru.If = "ЕСЛИ";
    ru.Then = "то";
    ru.Else = "иначе";
    ru.Continue = "Продолжить";
    ru.Wait = "Ждать";
    EXPECT_EQ(ConditionToText("P GT 1 CONT WAIT ", ru), "ЕСЛИ [P]>1 то Продолжить иначе Ждать ");
}

TEST(ConditionParts, ComparisonsHoldAsTheirSymbols)
{
    // Each keyword is tried on both sides of its limit, with equal numbers telling GT from GE and
    // LT from LE. Keywords are case-sensitive, so "le" counts as unknown, and an unknown or empty
    // keyword gives false whatever the numbers are.
    const struct {
        const char* Keyword;
        double X, Y;
        bool Holds;
    } cases[] = {
        { "EQ", 1, 1, true },
        { "EQ", 1, 2, false },
        { "NEQ", 1, 2, true },
        { "NEQ", 2, 2, false },
        { "GT", 3, 2, true },
        { "GT", 2, 2, false },
        { "GE", 2, 2, true },
        { "GE", 1, 2, false },
        { "LT", 1, 2, true },
        { "LT", 2, 2, false },
        { "LE", 2, 2, true },
        { "LE", 3, 2, false },
        { "le", 2, 2, false },
        { "", 2, 2, false },
        { "XX", 1, 2, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConditionHolds(c.Keyword, c.X, c.Y), c.Holds) << c.Keyword << " " << c.X << " " << c.Y;
}

class ExecuteConditionTest : public ::testing::Test, public TTransferFixture
{
};

TEST_F(ExecuteConditionTest, ActionsOfTheComparison)
{
    Drive.Slave().SetRegister(4096, 5000); // 50.00 Hz
    const struct {
        const char* Text;
        int32_t Result;
    } cases[] = {
        { "P0.01 GE 50.00 CONT WAIT ", ConditionContinue },
        { "P0.01 LE 50 CONT TERM ", ConditionContinue }, // equality holds for LE
        { "P0.01 LT 50 CONT TERM ", ConditionTerminate },
        { "P0.01 EQ 50.0 TERM CONT", ConditionTerminate },
        { "P0.01 XX 50.0 WAIT CONT", ConditionContinue }, // an unknown comparison never holds
        { "P0.01 NEQ 1 TERM TERM", ConditionTerminate }, // same action both ways, as written
        { "NOPE GE 1 TERM TERM", ConditionUnknownParam },
    };
    TCapture capture;
    for (const auto& c : cases)
        EXPECT_EQ(ExecuteCondition(Context, c.Text, Progress), c.Result) << c.Text;
    // The log and the parameter keep the raw register value 5000; only the comparison uses the
    // scaled 50.00.
    EXPECT_EQ(capture.LogOf("P0.01").front(), "5000");
    EXPECT_EQ(Device->FindParamByName("P0.01")->Value, 5000);
}

TEST_F(ExecuteConditionTest, PolledValueIsNotTrustedTheDriveIsRead)
{
    TKtParam& p = *Device->FindParamByName("P0.01");
    // Raw 9000 stands for 90.00 and would satisfy GE 50. The register holds 100, which is 1.00, so
    // Terminate can only come from a new read.
    p.Value = 9000;
    p.Valid = true;
    p.LastReadTick = KtTickCount(); // fresh from polling
    Drive.Slave().SetRegister(4096, 100);
    EXPECT_EQ(ExecuteCondition(Context, "P0.01 GE 50 CONT TERM", Progress), ConditionTerminate);
}

TEST_F(ExecuteConditionTest, WaitReadsAgainUntilTheComparisonHolds)
{
    Drive.Slave().SetRegister(100, 1);
    int reads = 0;
    Progress.OnEvents = [&](TFakeProgress&) {
        // The register changes during the fifth event call, just before the fifth read, so four
        // reads see 1 and the fifth sees 3. That is why events and requests both come to 5.
        if (++reads == 5)
            Drive.Slave().SetRegister(100, 3);
    };
    EXPECT_EQ(ExecuteCondition(Context, "P0.02 GE 3 CONT WAIT ", Progress), ConditionContinue);
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(Drive.Slave().Requests(), 5);
}

TEST_F(ExecuteConditionTest, AWaitLogsItselfOnceAndItsValueAtMostOnceASecond)
{
    Drive.Slave().SetRegister(100, 1);
    int reads = 0;
    Progress.OnEvents = [&](TFakeProgress&) {
        if (++reads == 200)
            Drive.Slave().SetRegister(100, 3);
    };
    TCapture capture;
    // Taken before the call, so the measured span covers the whole wait and the limit on log lines
    // below cannot come out too small on a slow machine.
    const int64_t start = KtTickCount();
    EXPECT_EQ(ExecuteCondition(Context, "P0.02 GE 3 CONT WAIT ", Progress), ConditionContinue);
    const int64_t seconds = (KtTickCount() - start) / ConditionWaitLogMs;
    EXPECT_EQ(reads, 200);
    const std::vector<std::string> values = capture.LogOf("P0.02");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), "1");
    // One line when the wait began, then one per second that passed.
    EXPECT_LE(values.size(), static_cast<size_t>(1 + seconds));
    // The wait line carries the condition as it was passed in, its trailing blank included, and
    // appears once however many rounds follow.
    EXPECT_EQ(capture.LogOf("ExecuteCondition"), std::vector<std::string> { "wait [P0.02 GE 3 CONT WAIT ]" });
}

TEST_F(ExecuteConditionTest, EleventhFailedReadEndsTheEvaluation)
{
    // The drive refuses every read of this register. Ten failures are tolerated and the eleventh
    // returns ConditionReadError; 11 requests in all also show that a refused read is not repeated
    // within a round.
    Drive.Slave().Faults().ExceptionRegs[100] = 4;
    TCapture capture;
    EXPECT_EQ(ExecuteCondition(Context, "P0.02 GE 3 CONT WAIT ", Progress), ConditionReadError);
    EXPECT_EQ(Drive.Slave().Requests(), 11);
    EXPECT_EQ(capture.LogOf("ExecuteCondition"),
        std::vector<std::string> { "GetParam(P0.02) error cout exceed limit" });
}

TEST_F(ExecuteConditionTest, FailuresCountAcrossSuccessfulReads)
{
    // Every other read fails and the comparison never holds: the eleventh
    // failure still ends it.
    Drive.Slave().SetRegister(100, 1);
    int n = 0;
    Progress.OnEvents = [&](TFakeProgress&) {
        Drive.Slave().ChangeFaults([&](TSlaveFaults& f) {
            // Odd rounds fail and even ones succeed, so failure number k falls on round 2k - 1 and
            // the eleventh on round 21. A counter reset by each good read would never reach its
            // limit here, and the wait would not end.
            if (++n % 2)
                f.ExceptionRegs[100] = 4;
            else
                f.ExceptionRegs.erase(100);
        });
    };
    EXPECT_EQ(ExecuteCondition(Context, "P0.02 GE 3 CONT WAIT ", Progress), ConditionReadError);
    EXPECT_EQ(n, 21);
}

TEST_F(ExecuteConditionTest, CancelEndsAWaitThatNeverHolds)
{
    Drive.Slave().SetRegister(100, 1);
    Progress.OnEvents = [](TFakeProgress& p) {
        // Cancel is seen after the events and before the read of the same round, so the fiftieth
        // round sends nothing and 49 requests remain.
        if (p.Events == 50)
            p.Cancel = true;
    };
    EXPECT_EQ(ExecuteCondition(Context, "P0.02 GE 3 CONT WAIT ", Progress), ConditionCancelled);
    EXPECT_EQ(Drive.Slave().Requests(), 49);
}

TEST_F(ExecuteConditionTest, ComparisonValueThatIsNoNumberThrows)
{
    EXPECT_THROW(ExecuteCondition(Context, "P0.02 GE 1,5 CONT WAIT ", Progress), EConvertError);
    // The double blank leaves the value part empty, and empty text is refused like "1,5" instead
    // of being taken as 0.
    EXPECT_THROW(ExecuteCondition(Context, "P0.02 GE  CONT WAIT ", Progress), EConvertError);
}

} // namespace
