// A drive's motor data through the access context, against the fake drive:
// which motors a description offers, loading by tag, and writing with the
// register's range checked before anything goes on the line.
#include "FakeDrive.h"
#include "LogCapture.h"
#include "model/ModelTestUtil.h"

#include "QuickModbus.h"
#include "app/KtStrUtils.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "motor/MotorParams.h"

#include <gtest/gtest.h>

namespace
{

// Writes a list of motor numbers as text, {0, 2} as "M0 M2 ", so that the table below can hold the
// expected lists as plain strings.
std::string Motors(const std::vector<int>& motors)
{
    std::string s;
    for (int n : motors)
        s += "M" + IntToStr(n) + " ";
    return s;
}

TEST(MotorTags, MotorsOfferedByTheTagsPresent)
{
    // One tag is enough to offer its motor. A tag without a number belongs to motor 0, and a digit
    // at its end names motors 1 to 4. The answer is in rising order, whatever the order of the
    // parameters: PP4 stands before S2, yet M2 comes before M4.
    struct {
        const char* description;
        const char* motors;
    } cases[] = {
        { "GROUP=G\nPARAM=A\nADDR=1\nMOTORDATA=P\nPARAM=B\nADDR=2\nMOTORDATA=U\nPARAM=C\nADDR=3\nMOTORDATA="
          "I\n",
            "M0 " },
        { "GROUP=G\nPARAM=A\nADDR=1\nMOTORDATA=P1\nPARAM=B\nADDR=2\nMOTORDATA=U1\n", "M1 " },
        { "GROUP=G\nPARAM=A\nADDR=1\nMOTORDATA=CF\nPARAM=B\nADDR=2\nMOTORDATA=PP4\n"
          "PARAM=C\nADDR=3\nMOTORDATA=S2\n",
            "M0 M2 M4 " },
        // Tags are compared exactly; unknown tags and a sixth motor offer nothing.
        { "GROUP=G\nPARAM=A\nADDR=1\nMOTORDATA=p\nPARAM=B\nADDR=2\nMOTORDATA=X\n"
          "PARAM=C\nADDR=3\nMOTORDATA=P5\n",
            "" },
        { "GROUP=G\nPARAM=A\nADDR=1\n", "" },
    };
    for (const auto& c : cases) {
        const auto device = ParseDescription(c.description);
        EXPECT_EQ(Motors(DeviceMotors(*device)), c.motors) << c.description;
    }
    // This takes the second case by its index, so keep its place when adding cases. It has tags of
    // motor 1 only: "U1" is found, while "U" must fail and not fall back to another motor's
    // parameter.
    const auto device = ParseDescription(cases[1].description);
    EXPECT_EQ(MotorParam(*device, "U1").Name, "B");
    try {
        MotorParam(*device, "U");
        ADD_FAILURE() << "a tag without a parameter must fail";
    } catch (const EMotorParamError& e) {
        EXPECT_STREQ(e.what(), "Parameter for U not found");
    }
    // Motor 0 has no digit in its tags, so the result is "PP" and not "PP0".
    EXPECT_EQ(MotorTag("PP", 0), "PP");
    EXPECT_EQ(MotorTag("PP", 3), "PP3");
}

// The parameters cover the kinds of coding: scaled by 0.01 or 0.1, plain unsigned, and signed.
// MOT_PP takes its coefficient from NOWHERE, which is not in the description, so its value can
// never be worked out.
const char* const Description = "GROUP=G\n"
                                "PARAM=MOT_P\nADDR=10\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=P\n"
                                "PARAM=MOT_U\nADDR=11\nMOTORDATA=U\n"
                                "PARAM=MOT_I\nADDR=12\nMODE=FLOAT\nDECIMAL=1\nA=0.1\nMOTORDATA=I\n"
                                "PARAM=MOT_CF\nADDR=13\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=CF\n"
                                "PARAM=MOT_T\nADDR=14\nSIGNED\nMOTORDATA=S\n"
                                "PARAM=MOT_F\nADDR=15\nMODE=FLOAT\nDECIMAL=1\nA=0.1\nMOTORDATA=F\n"
                                "PARAM=MOT_PP\nADDR=16\nA=[NOWHERE]\nMOTORDATA=PP\n";

// Connects a Modbus master to a fake drive and describes the drive by the text above, so that
// loads and writes run through the whole path down to the registers.
class MotorParamsTest : public ::testing::Test
{
protected:
    MotorParamsTest()
        : Drive(2)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM1,115200,N,1");
        // These are raw register values. With the scales above, 400 reads as 4.00, 82 as 0.82 and
        // 86 as 8.6.
        Drive.Slave().DefineRegister(10, 400);
        Drive.Slave().DefineRegister(11, 380);
        Drive.Slave().DefineRegister(12, 86);
        Drive.Slave().DefineRegister(13, 82);
        Drive.Slave().DefineRegister(14, 1440);
        Drive.Slave().DefineRegister(15, 500);
        Drive.Slave().DefineRegister(16, 2);
        Drive.Slave().Faults().ExceptionRegs[15] = 4; // refuses reads and writes
        Device = ParseDescription(Description);
        // The context gets plain pointers to the master and the device, while the fixture keeps
        // both.
        Context.Modbus = &Master;
        Context.Address = 2;
        Context.Device = Device.get();
    }
    // Drops the source name and the separator after it from each line.
    std::vector<std::string> LogOf(const std::string& source) const
    {
        std::vector<std::string> r;
        for (const std::string& l : Log.WithSource(source))
            r.push_back(l.substr(source.size() + 1));
        return r;
    }

    // The order of the members matters: Master is built from Drive's factory, so Drive has to come
    // first and is destroyed after it.
    TFakeDrive Drive;
    TQuickModbus Master;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    TLogCapture Log;
};

TEST_F(MotorParamsTest, LoadGivesTheValueTextOrLogsTheReadError)
{
    std::string text = "old";
    EXPECT_TRUE(LoadMotorParam(Context, "P", text, "T.Load"));
    EXPECT_EQ(text, "4.00");
    EXPECT_TRUE(LoadMotorParam(Context, "CF", text, "T.Load"));
    EXPECT_EQ(text, "0.82");
    // The text still holds "0.82" from the load before. A failed read must empty it, or the old
    // number would pass for the value of F.
    EXPECT_FALSE(LoadMotorParam(Context, "F", text, "T.Load"));
    EXPECT_EQ(text, "");
    EXPECT_EQ(LogOf("T.Load"), std::vector<std::string> { "Read error MOT_F" });
    // A coefficient naming a parameter the device does not have.
    EXPECT_FALSE(LoadMotorParam(Context, "PP", text, "T.Load"));
    EXPECT_EQ(text, "");
    EXPECT_EQ(LogOf("T.Load").back().substr(0, 12), "Exception : ");
    // A tag that no parameter carries throws, whereas a failed read is logged and returns false.
    EXPECT_THROW(LoadMotorParam(Context, "PP1", text, "T.Load"), EMotorParamError);
}

TEST_F(MotorParamsTest, WriteConvertsWritesAndReadsTheDriveBack)
{
    std::string back;
    // "0.86" at a scale of 0.01 is stored as 86, and the text handed back comes from a new read.
    // Errors in writing and in reading back are logged under separate sources, the last two
    // arguments.
    EXPECT_EQ(WriteMotorParam(Context, "CF", "0.86", back, "T.Write", "T.Load"), TMotorWriteResult::Written);
    EXPECT_EQ(Drive.Slave().Register(13), 86);
    EXPECT_EQ(back, "0.86");
    // The drive keeps a value of its own: the read-back shows the drive's,
    // not the one just written.
    Drive.Slave().OnWrite = [this](uint16_t reg, uint16_t) {
        // The drive replaces the 690 with 400. Code that merely echoed the written text would
        // return 690 here.
        if (reg == 11)
            Drive.Slave().SetRegister(11, 400);
    };
    EXPECT_EQ(WriteMotorParam(Context, "U", "690", back, "T.Write", "T.Load"), TMotorWriteResult::Written);
    EXPECT_EQ(back, "400");
    Drive.Slave().OnWrite = nullptr;

    // Register 15 refuses the write. That is a result and not an exception, and the read-back text
    // is emptied.
    EXPECT_EQ(WriteMotorParam(Context, "F", "50", back, "T.Write", "T.Load"), TMotorWriteResult::WriteFailed);
    EXPECT_EQ(back, "");
    EXPECT_EQ(LogOf("T.Write"), std::vector<std::string> { "Read error MOT_F" });
    // Register 15 refuses reads as well, so an attempt to read back would have left an entry here.
    // There is none: a failed write ends the call.
    EXPECT_TRUE(LogOf("T.Load").empty());
}

TEST_F(MotorParamsTest, TextTheRegisterCannotHoldWritesNothing)
{
    // The limits follow from the 16 bits and the scale: 65535 times 0.01 is 655.35, and 655.36
    // would need 65536. The twenty-digit number already fails as an integer, before any range is
    // looked at. Empty text is an error here, unlike an empty number field in motors.csv.
    struct {
        const char* tag;
        const char* text;
        const char* error;
    } cases[] = {
        { "P", "655.36", "\"655.36\" is out of range for MOT_P (0.00 .. 655.35)" },
        { "P", "-0.01", "\"-0.01\" is out of range for MOT_P (0.00 .. 655.35)" },
        { "U", "70000", "\"70000\" is out of range for MOT_U (0 .. 65535)" },
        { "U", "380.5", "\"380.5\" is an invalid integer" }, // an integer register takes integers
        { "U", "12345678901234567890", "\"12345678901234567890\" is an invalid integer" },
        { "S", "32768", "\"32768\" is out of range for MOT_T (-32768 .. 32767)" },
        { "S", "-32769", "\"-32769\" is out of range for MOT_T (-32768 .. 32767)" },
        { "I", "fast", "\"fast\" is an invalid float" },
        { "I", "", "\"\" is an invalid float" },
    };
    // The count of requests must not move over all the cases, which proves that the checks come
    // before any traffic, reads included.
    const size_t before = Drive.Slave().Requests();
    for (const auto& c : cases) {
        std::string back = "kept";
        try {
            WriteMotorParam(Context, c.tag, c.text, back, "T.Write", "T.Load");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // A refused text leaves the caller's string alone, whereas a write that the drive refuses
        // empties it.
        EXPECT_EQ(back, "kept");
    }
    EXPECT_EQ(static_cast<size_t>(Drive.Slave().Requests()), before);
    EXPECT_EQ(Drive.Slave().Register(10), 400);
    // The limits themselves go through.
    std::string back;
    EXPECT_EQ(WriteMotorParam(Context, "P", "655.35", back, "T.Write", "T.Load"), TMotorWriteResult::Written);
    EXPECT_EQ(back, "655.35");
    // In 16 bits -32768 has the same pattern as 32768. It reads back as negative only because the
    // parameter is marked SIGNED.
    EXPECT_EQ(WriteMotorParam(Context, "S", "-32768", back, "T.Write", "T.Load"), TMotorWriteResult::Written);
    EXPECT_EQ(back, "-32768");
}

TEST_F(MotorParamsTest, AValueWhoseScaleCannotBeHadIsNeitherShownNorWritten)
{
    const size_t before = Drive.Slave().Requests();
    std::string back = "kept";
    try {
        WriteMotorParam(Context, "PP", "4", back, "T.Write", "T.Load");
        ADD_FAILURE() << "written without its scale";
    } catch (const EKtValueUnknown& e) {
        // The exception carries the name of the parameter that could not be had, so the caller can
        // tell which input is missing.
        EXPECT_EQ(e.Missing(), "NOWHERE");
    }
    EXPECT_EQ(back, "kept");
    EXPECT_EQ(static_cast<size_t>(Drive.Slave().Requests()), before);
    EXPECT_EQ(Drive.Slave().Register(16), 2);
    // Loading it reads the register but shows no number.
    std::string text = "old";
    // The same missing coefficient makes a write throw, but a load catches it, logs it and returns
    // false.
    EXPECT_FALSE(LoadMotorParam(Context, "PP", text, "T.Load"));
    EXPECT_EQ(text, "");
    // Exactly one entry: the refused write before it logged nothing under this source.
    ASSERT_EQ(LogOf("T.Load").size(), 1u);
    // rfind with position 0 tests whether the message begins with this text; the reason in the
    // brackets is left open.
    EXPECT_EQ(LogOf("T.Load")[0].rfind("Exception : NOWHERE could not be read (", 0), 0u)
        << LogOf("T.Load")[0];
}

} // namespace
