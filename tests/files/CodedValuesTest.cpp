// Values whose scale another parameter selects, in what the files make of a
// drive: the dump, the exports of a parameter file and the conditions of a
// download. The selector is read before the values it scales; when it has
// no value, the value is named as not read, never shown with the default.
#include "files/DeviceDump.h"
#include "files/ParamList.h"
#include "files/ParamTransfer.h"

#include "TransferTestUtil.h"

#include "TempDir.h"
#include "app/KtStrUtils.h"

#include <gtest/gtest.h>

namespace
{

// The rated current sits below its selector, so a walk in register order
// meets it first.
const char* const CodedDescription = "GROUP=G\n"
                                     "PARAM=I_RATED\nADDR=2\nMODE=FLOAT\nDECIMAL=2\n"
                                     "A=@SEL,SIZE,0.1,0:3=0.01,10:14=0.01\n"
                                     "PARAM=SIZE\nADDR=10\n";

class CodedValuesTest : public ::testing::Test
{
protected:
    CodedValuesTest()
        : Drive(7)
        , Master(Drive.Factory())
        , Device(ParseDescription(CodedDescription))
    {
        Device->Name = "CODED";
        Master.SetComParam("COM3,115200,N,1");
        Drive.Slave().DefineRegister(2, 950);
        Drive.Slave().DefineRegister(10, 2);
        Context.Modbus = &Master;
        Context.Address = 7;
        Context.Device = Device.get();
    }
    // The dump line of a register, without its first four fields.
    std::string DumpedValue(const std::string& dump, const std::string& reg)
    {
        for (const std::string& line : SplitString(dump, '\n'))
            if (StartsWith(line, reg + ";"))
                return Trim(line.substr(line.find(";I_RATED;")));
        return "(no line)";
    }

    TFakeDrive Drive;
    TQuickModbus Master;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    TFakeProgress Progress;
    TTempDir Dir;
};

TEST_F(CodedValuesTest, DumpReadsTheSelectorBeforeTheValuesItScales)
{
    std::vector<std::string> notRead;
    ASSERT_TRUE(SaveDumpToFile(Context, Progress, Dir.File("d.csv"), 0, 15, &notRead));
    EXPECT_EQ(DumpedValue(Dir.Read("d.csv"), "2"), ";I_RATED;\"\";\"9.50\";\"\"");
    EXPECT_TRUE(notRead.empty());
    // a range without the selector still reads it
    ASSERT_TRUE(SaveDumpToFile(Context, Progress, Dir.File("e.csv"), 0, 5, &notRead));
    EXPECT_EQ(DumpedValue(Dir.Read("e.csv"), "2"), ";I_RATED;\"\";\"9.50\";\"\"");
}

TEST_F(CodedValuesTest, DumpNamesTheSelectorThatDidNotAnswer)
{
    Drive.Slave().Faults().SilentRegs = { 10 };
    std::vector<std::string> notRead;
    ASSERT_TRUE(SaveDumpToFile(Context, Progress, Dir.File("d.csv"), 0, 15, &notRead));
    const std::string dump = Dir.Read("d.csv");
    EXPECT_EQ(DumpedValue(dump, "2"), ";I_RATED;\"\";\"not read: SIZE could not be read (timeout)\";\"\"");
    EXPECT_EQ(dump.find("95.00"), std::string::npos);
    EXPECT_EQ(notRead, (std::vector<std::string> { "I_RATED: not read: SIZE could not be read (timeout)" }));
}

// Offline, a file's own values code its entries.
TEST_F(CodedValuesTest, ExportsCodeWithTheFilesSelectorOrNameItsAbsence)
{
    struct TCase {
        const char* lines;
        const char* value; // the I_RATED column of the export
    } cases[] = {
        { "1,2,950,\n1,10,2,", "9.50" },
        { "1,10,2,\n1,2,950,", "9.50" }, // in any order
        { "1,10,2,\n1,2,950,\n0,10,20,", "95.00" }, // the last entry counts; 20 selects no key
        { "1,2,950,", "not read: SIZE could not be read (not in the file)" },
        { "1,2,950,\n0,10,0,!Error:-1",
            "not read: SIZE could not be read (not read when the file was made)" },
    };
    for (const auto& c : cases) {
        TParamFile file;
        file.ParseLines(-1, c.lines, Device.get());
        TParamFileAccess stored(file, Device.get());
        const std::string csv = ParamFileCsv(file, Device.get(), &stored);
        EXPECT_NE(csv.find("|2|I_RATED||" + std::string(c.value) + "|"), std::string::npos) << c.lines << "\n"
                                                                                            << csv;
        EXPECT_NE(ParamFileHtml(file, Device.get(), &stored).find("<td>" + std::string(c.value) + "</td>"),
            std::string::npos)
            << c.lines;
        const std::vector<std::string> notRead = NotReadEntries(file, Device.get(), &stored);
        if (StartsWith(c.value, "not read"))
            EXPECT_EQ(notRead, (std::vector<std::string> { "I_RATED: " + std::string(c.value) })) << c.lines;
        else
            EXPECT_TRUE(notRead.empty()) << c.lines;
    }
}

TEST_F(CodedValuesTest, AConditionOnAValueOfUnknownScaleStopsTheDownload)
{
    Drive.Slave().Faults().SilentRegs = { 10 };
    TParamFile file;
    // 9.50 A passes the test; 95.00 (the default scale) would not.
    file.ParseLines(-1, "1,-3,,I_RATED LE 10 CONT TERM \n1,2,100,", Device.get());
    TDownloadResult r;
    try {
        DownloadParamList(file.Entries, Context, Master, 7, Progress, r);
        ADD_FAILURE() << "the condition was decided";
    } catch (const EKtValueUnknown& e) {
        EXPECT_EQ(e.Missing(), "SIZE");
    }
    EXPECT_EQ(r.Entry, 0);
    EXPECT_EQ(r.Written, 0);
    EXPECT_EQ(Drive.Slave().Register(2), 950);
}

} // namespace
