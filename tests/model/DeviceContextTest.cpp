// The device access context against a drive on a fake line.
#include "ModelTestUtil.h"

#include "FakeDrive.h"
#include "LogCapture.h"

#include "QuickModbus.h"
#include "app/KtClock.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"

#include <gtest/gtest.h>

namespace
{

const char* const Description = "GROUP=G\n"
                                "PARAM=Speed\nADDR=100\n"
                                "PARAM=Cmd\nADDR=101\nCHANGE=wo\n"
                                "PARAM=Gone\nADDR=102\n"
                                "PARAM=Refused\nADDR=103\n"
                                "PARAM=Scale\nADDR=104\n"
                                "PARAM=Current\nADDR=105\nA=[Scale]\nMODE=INT\n"
                                "PARAM=BadAddr\nADDR=abc\n"
                                "PARAM=FarAddr\nADDR=70000\n";

class DeviceContextTest : public ::testing::Test
{
protected:
    DeviceContextTest()
        : Drive(7)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM3,115200,N,1");
        Drive.Slave().DefineRegister(100, 1500);
        Drive.Slave().DefineRegister(101, 0, true);
        Drive.Slave().Faults().SilentRegs.insert(102);
        Drive.Slave().DefineRegister(103, 0);
        Drive.Slave().Faults().ExceptionRegs[103] = 3;
        Drive.Slave().DefineRegister(104, 10);
        Drive.Slave().DefineRegister(105, 42);
        Device = ParseDescription(Description);
        Context.Modbus = &Master;
        Context.Address = 7;
        Context.Device = Device.get();
        Drive.Line().ClearSent();
    }
    ~DeviceContextTest() override { DebugMode = false; }
    TKtParam& P(const char* name) { return *Device->FindParamByName(name); }
    size_t Frames() { return Drive.Line().SentCount(); }

    TFakeDrive Drive;
    TQuickModbus Master;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
};

TEST_F(DeviceContextTest, ReadStoresTheValueAndTheReadState)
{
    int32_t raw = -5;
    ASSERT_TRUE(Context.ReadParamRaw("Speed", raw));
    EXPECT_EQ(raw, 1500);
    const TKtParam& p = P("Speed");
    EXPECT_EQ(p.Value.Load(), 1500);
    EXPECT_TRUE(p.Valid.Load());
    EXPECT_TRUE(p.Updated.Load());
    EXPECT_EQ(p.ErrorCode.Load(), 0);
    EXPECT_LE(KtTickCount() - p.LastReadTick.Load(), 1000);
    EXPECT_EQ(Frames(), 1u);
    EXPECT_EQ(HexBytes(Drive.Line().Sent()[0]).substr(0, 17), "07 03 00 64 00 01");
}

TEST_F(DeviceContextTest, FreshValuesComeFromTheCache)
{
    int32_t raw = 0;
    ASSERT_TRUE(Context.ReadParamRaw("Speed", raw));
    Drive.Slave().SetRegister(100, 1600);
    // read 2.9 s ago: still fresh, no frame, the stored value
    P("Speed").LastReadTick = KtTickCount() - 2900;
    ASSERT_TRUE(Context.ReadParamRaw("Speed", raw));
    EXPECT_EQ(raw, 1500);
    EXPECT_EQ(Frames(), 1u);
    // 3.1 s ago: read again
    P("Speed").LastReadTick = KtTickCount() - 3100;
    ASSERT_TRUE(Context.ReadParamRaw("Speed", raw));
    EXPECT_EQ(raw, 1600);
    EXPECT_EQ(Frames(), 2u);
    // a value that is not valid is never fresh
    P("Speed").Valid = false;
    ASSERT_TRUE(Context.ReadParamRaw("Speed", raw));
    EXPECT_EQ(Frames(), 3u);
}

TEST_F(DeviceContextTest, WriteOnlyParametersAreNeverRead)
{
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("Cmd", raw));
    EXPECT_EQ(Frames(), 0u);
    ASSERT_TRUE(Context.SetParam("Cmd", 3));
    EXPECT_EQ(Drive.Slave().Register(101), 3);
    EXPECT_EQ(Frames(), 1u);
    // the write does not make the value fresh
    EXPECT_FALSE(Context.ReadParamRaw("Cmd", raw));
    EXPECT_EQ(Frames(), 1u);
}

TEST_F(DeviceContextTest, UnknownNamesAndMissingPartsFail)
{
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("speed", raw)); // names are case-sensitive
    EXPECT_FALSE(Context.SetParam("Nope", 1));
    TDeviceContext noLine;
    noLine.Device = Device.get();
    EXPECT_FALSE(noLine.ReadParamRaw("Speed", raw));
    EXPECT_FALSE(noLine.SetParam("Speed", 1));
    TDeviceContext noDevice;
    noDevice.Modbus = &Master;
    EXPECT_FALSE(noDevice.ReadParamRaw("Speed", raw));
    EXPECT_FALSE(noDevice.SetParam("Speed", 1));
    EXPECT_EQ(Frames(), 0u);
}

// A failed read leaves the last good value readable but no longer current,
// and its read time that of the last good read: a recorder sampling on
// LastReadTick never takes the old value at the new time.
TEST_F(DeviceContextTest, ATimeoutLeavesTheLastValueNotCurrentAndNoSample)
{
    P("Gone").Valid = true; // an old value, long stale
    P("Gone").Value = 321;
    P("Gone").LastReadTick = 5;
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("Gone", raw));
    EXPECT_TRUE(P("Gone").Valid.Load());
    EXPECT_FALSE(P("Gone").IsCurrent());
    EXPECT_EQ(P("Gone").Value.Load(), 321);
    EXPECT_EQ(P("Gone").ErrorCode.Load(), mbTimeout);
    EXPECT_TRUE(P("Gone").Updated.Load());
    EXPECT_EQ(P("Gone").LastReadTick.Load(), 5);
    // A value whose latest read failed is never taken from the cache.
    P("Gone").LastReadTick = KtTickCount();
    const size_t frames = Frames();
    EXPECT_FALSE(Context.ReadParamRaw("Gone", raw));
    EXPECT_EQ(Frames(), frames + 1);
}

// Every reader stores a read by the same rule; a good read after a failed
// one makes the value current again, and only a real change flashes.
TEST(StoreRead, OneRuleForEveryOutcome)
{
    TKtParam p;
    p.StoreRead(mbTimeout, 0, 100);
    EXPECT_FALSE(p.Valid.Load());
    EXPECT_EQ(p.LastReadTick.Load(), -1);
    p.StoreRead(0, 7, 200);
    EXPECT_TRUE(p.IsCurrent());
    EXPECT_EQ(p.ChangeMark.Load(), 0); // the first good value is not highlighted
    EXPECT_EQ(p.LastReadTick.Load(), 200);
    p.StoreRead(2, 0, 300);
    EXPECT_FALSE(p.IsCurrent());
    EXPECT_EQ(p.Value.Load(), 7);
    EXPECT_EQ(p.LastReadTick.Load(), 200);
    p.StoreRead(0, 7, 400);
    EXPECT_TRUE(p.IsCurrent());
    EXPECT_EQ(p.ChangeMark.Load(), 0); // unchanged value
    p.StoreRead(0, 8, 500);
    EXPECT_GT(p.ChangeMark.Load(), 0);
    p.ChangeMark = 0;
    p.StoreRead(0, 9, 600, TKtParam::TMark::Quiet);
    EXPECT_EQ(p.ChangeMark.Load(), 0);
    p.StoreRead(0, 9, 700);
    EXPECT_EQ(p.ChangeMark.Load(), 0); // the quiet value is the new reference
}

TEST_F(DeviceContextTest, ExceptionReplyOnReadKeepsItsCode)
{
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("Refused", raw));
    EXPECT_EQ(P("Refused").ErrorCode.Load(), 3);
    EXPECT_EQ(Frames(), 1u);
    EXPECT_EQ(ValueText(&Context, P("Refused"), 0, true), "Error : 3 ILLEGAL DATA VALUE");
}

TEST_F(DeviceContextTest, SetParamGivesUpAfterFiveRefusedWrites)
{
    EXPECT_FALSE(Context.SetParam("Refused", 9));
    EXPECT_EQ(Frames(), 5u);
    EXPECT_FALSE(P("Refused").Valid.Load());
    EXPECT_EQ(Master.ErrorCode(), 3);
}

TEST_F(DeviceContextTest, SetParamWritesTheLowSixteenBits)
{
    P("Speed").LastReadTick = 12345;
    ASSERT_TRUE(Context.SetParam("Speed", 0x12345));
    EXPECT_EQ(Drive.Slave().Register(100), 0x2345);
    EXPECT_EQ(P("Speed").Value.Load(), 0x2345);
    EXPECT_TRUE(P("Speed").Valid.Load());
    EXPECT_TRUE(P("Speed").Updated.Load());
    EXPECT_EQ(P("Speed").LastReadTick.Load(), 12345);
    EXPECT_EQ(Frames(), 1u);
    ASSERT_TRUE(Context.SetParam("Speed", -1));
    EXPECT_EQ(Drive.Slave().Register(100), 0xFFFF);
}

TEST_F(DeviceContextTest, InactiveMasterSendsNothing)
{
    Drive.Line().Vanish();
    const int opens = Drive.Line().Opens();
    TLogCapture log;
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("Speed", raw));
    EXPECT_FALSE(Context.SetParam("Speed", 1));
    EXPECT_EQ(Frames(), 0u);
    // Asked before any exchange: the master is not even tried (a reopen
    // would cost a wait and a log line per parameter).
    EXPECT_EQ(Drive.Line().Opens(), opens);
    EXPECT_EQ(log.Count("TKtModbus.CheckActive", "port not Active"), 0u);
}

TEST_F(DeviceContextTest, BadAddressesAreLoggedAndShownOnlyInDebugMode)
{
    TCapture capture;
    int32_t raw = 0;
    EXPECT_FALSE(Context.ReadParamRaw("BadAddr", raw));
    EXPECT_FALSE(Context.SetParam("BadAddr", 1));
    EXPECT_EQ(capture.LogOf("TDeviceContext.ReadParamRaw"),
        std::vector<std::string> { "Script run time error \"abc\" is an invalid integer" });
    EXPECT_EQ(capture.LogOf("TDeviceContext.SetParam"),
        std::vector<std::string> { "Script run time error \"abc\" is an invalid integer" });
    EXPECT_TRUE(capture.Boxes().empty());
    DebugMode = true;
    EXPECT_FALSE(Context.SetParam("FarAddr", 1));
    ASSERT_EQ(capture.Boxes().size(), 1u);
    EXPECT_EQ(capture.Boxes()[0],
        "Script run time error Register address 70000 of parameter FarAddr is out of range");
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(DeviceContextTest, CoefficientReferencesReadThroughTheContext)
{
    EXPECT_EQ(Context.RawToText(P("Current"), 42), "420");
    EXPECT_EQ(Frames(), 1u); // Scale read from the drive
    Drive.Slave().SetRegister(104, 20);
    EXPECT_EQ(Context.ValueText(P("Current"), 42, false), "420"); // still fresh
    EXPECT_EQ(Context.TextToRaw(P("Current"), "420"), 42);
    EXPECT_EQ(Frames(), 1u);
    P("Scale").LastReadTick = KtTickCount() - ParamFreshMs - 1;
    EXPECT_EQ(Context.RawToText(P("Current"), 42), "840");
    EXPECT_EQ(Frames(), 2u);
    // a reference that cannot be read reaches the caller
    Drive.Slave().Faults().ExceptionRegs[104] = 2;
    P("Scale").Valid = false;
    EXPECT_THROW(Context.RawToText(P("Current"), 42), EKtParamError);
}

TEST(DeviceContextLife, CreateAndDestroyAreLogged)
{
    TLogCapture log;
    {
        TDeviceContext c;
    }
    EXPECT_EQ(log.Count("TDeviceContext.Create", ""), 1u);
    EXPECT_EQ(log.Count("TDeviceContext.Destroy", ""), 1u);
}

} // namespace
