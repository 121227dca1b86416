// "Save all parameters" against a drive on a fake line, the default file
// names and the factory register scan.
#include "files/DeviceBackup.h"

#include "TransferTestUtil.h"

#include "TempDir.h"
#include "app/KtFiles.h"

#include <gtest/gtest.h>

namespace
{

// These tests read a whole device through the simulated drive and check the lines saved, the state
// left in the parameters and what a cancel or a failed write leaves behind. The fixture gives each
// of the three test parameters a register value, and a test then adds faults, a cancel or another
// device. The register scan tests reuse this fixture and its log capture, while the file name test
// needs no drive.
class DeviceBackupTest : public ::testing::Test, public TTransferFixture
{
protected:
    DeviceBackupTest()
    {
        Drive.Slave().SetRegister(4096, 1500);
        Drive.Slave().SetRegister(100, 7);
        Drive.Slave().SetRegister(101, 1);
    }
    TTempDir Dir;
    TCapture Capture;
};

TEST_F(DeviceBackupTest, OneLinePerParameterAndAFailedReadAsADisabledEntry)
{
    // The drive refuses only the middle register, which shows that the walk goes on to the
    // parameter after it.
    Drive.Slave().Faults().ExceptionRegs[100] = 2;
    ASSERT_TRUE(SaveAllParameters(Context, Progress, Dir.File("all.ktp")));
    // Values are saved raw, so P0.01 gives 1500 and not 15.00. Addresses are four-digit
    // hexadecimal. The refused register is saved with enable flag 0, value 0 and the drive's error
    // code in the comment field.
    EXPECT_EQ(Dir.Read("all.ktp"),
        "KTP\r\nDEVICE=PFDRIVE\r\n#DEVICE PFDRIVE PF drive\r\n1,0x1000,1500\r\n"
        "0,0x0064,0,!Error:2\r\n1,0x0065,1\r\n");
    TKtParam* acc = Device->FindParamByAddress(100);
    EXPECT_FALSE(acc->Valid);
    EXPECT_EQ(acc->ErrorCode, 2);
    EXPECT_TRUE(Device->FindParamByAddress(4096)->Valid);
    EXPECT_EQ(Device->FindParamByAddress(4096)->Value, 1500);
    EXPECT_EQ(Progress.Texts, (std::vector<std::string> { "", "Read parameters  G0 : Main" }));

    // The file opens whole; the failed register comes back as an entry that
    // is never written to a drive.
    TParamFile file;
    TParamFileLoadNotes notes;
    file.LoadFromFile(Dir.File("all.ktp"), Device.get(), notes);
    EXPECT_FALSE(notes.InvalidHeader);
    EXPECT_FALSE(notes.DifferentDevice);
    ASSERT_EQ(file.Entries.Count(), 3);
    // The "#" line comes back as memo text without its mark, while the DEVICE= line is header and
    // does not appear here.
    EXPECT_EQ(file.Memo, (std::vector<std::string> { "DEVICE PFDRIVE PF drive" }));
    EXPECT_TRUE(file.Entries[1]->IsFailedRead());
    EXPECT_FALSE(file.Entries[1]->Enabled);
    EXPECT_EQ(file.Entries[0]->Value, 1500);
}

TEST_F(DeviceBackupTest, CancelWritesNothingAndKeepsAnOldFile)
{
    Dir.Write("all.ktp", "old");
    // Cancel is set before the start, so not one request goes out and the existing file must keep
    // its bytes.
    Progress.Cancel = true;
    EXPECT_FALSE(SaveAllParameters(Context, Progress, Dir.File("all.ktp")));
    EXPECT_EQ(Dir.Read("all.ktp"), "old");
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
}

TEST_F(DeviceBackupTest, AFolderThatCannotBeWrittenThrowsAfterTheReads)
{
    EXPECT_THROW(SaveAllParameters(Context, Progress, Dir.File("missing/all.ktp")), EFileError);
    // One request per parameter was sent, so the file is opened only once all values have been
    // read.
    EXPECT_EQ(Drive.Line().SentCount(), 3u);
}

TEST_F(DeviceBackupTest, WriteOnlyAndHiddenParametersAreReadToo)
{
    auto device = ParseDescription("DEVICE=X\nGROUP=G\nHIDDEN\nTITLE=T\nPARAM=A\nTITLE=a\nADDR=100\nHIDDEN\n"
                                   "PARAM=B\nTITLE=b\nADDR=101\nCHANGE=WO\n");
    device->Name = "X";
    // The context holds a plain pointer, so the local device has to live until the read is over.
    Context.Device = device.get();
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadAllParameters(Context, Progress, lines));
    EXPECT_EQ(
        lines, (std::vector<std::string> { "KTP", "DEVICE=X", "#DEVICE X X", "1,0x0064,7", "1,0x0065,1" }));
}

TEST(DefaultFileName, DayMonthYearHourMinute)
{
    std::tm t {};
    // std::tm counts years from 1900 and months from 0, so month 2 must come out as 03. The
    // seconds are set to 59 to show that they neither appear nor round the minute up.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 59;
    EXPECT_EQ(DefaultFileName("KVF-T4", ".ktp", t), "KVF-T4_05_03_2024_14_07.ktp");
    t.tm_hour = 0;
    t.tm_mday = 31;
    t.tm_mon = 11;
    EXPECT_EQ(DefaultFileName("D", ".csv", t), "D_31_12_2024_00_07.csv");
}

class RegisterScanTest : public DeviceBackupTest
{
};

TEST_F(RegisterScanTest, LogsRefusalsOtherThanAMissingRegister)
{
    Drive.Slave().Clear();
    Drive.Slave().DefineRegister(1, 11);
    Drive.Slave().DefineRegister(2, 22);
    // Codes 4 and 1 are reported, while the undefined registers in the range are passed over
    // without a line. A refusal line shows the value last read successfully, here the 22 of
    // register 2.
    Drive.Slave().Faults().ExceptionRegs[3] = 4;
    Drive.Slave().Faults().ExceptionRegs[6] = 1;
    const TRegisterScanResult r = RegisterScan(Master, 7, Progress, 0, 9);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Reported, 2);
    EXPECT_EQ(r.Last, 9);
    EXPECT_EQ(Capture.LogOf(""),
        (std::vector<std::string> {
            "[4] Addr = 0x0003    Value=22", "[1] Addr = 0x0006    Value=22", "Done" }));
    EXPECT_EQ(Progress.Texts.back(), "9");
    // The position is a share of the whole 16-bit address range, even when the scan covers only 0
    // to 9.
    EXPECT_DOUBLE_EQ(Progress.Positions.back(), 9 * 100.0 / 65535);
}

TEST_F(RegisterScanTest, CancelStopsTheWalkAndStillLogsDone)
{
    // Events come before each read, so the fifth call stops the scan after registers 0 to 3. The
    // flag is assigned anew on every call, so a sixth one would clear it again.
    Progress.OnEvents = [](TFakeProgress& p) { p.Cancel = p.Events == 5; };
    const TRegisterScanResult r = RegisterScan(Master, 7, Progress);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Last, 3);
    EXPECT_EQ(Drive.Line().SentCount(), 4u);
    EXPECT_EQ(Capture.LogOf(""), (std::vector<std::string> { "Done" }));
}

} // namespace
