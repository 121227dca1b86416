/*
 * Checks how the database of drive types is built from devices.list and from the descriptions it
 * names, either plain .param or packed .jam files. A typical test writes those files into a
 * temporary application folder, calls LoadDevicesDatabase, and then inspects the sections and
 * types through free functions. TCapture collects log lines and message boxes, so a test can tell
 * a silent load from a reported problem. The files must be in place before the load, and because
 * the database is shared by the tests, it has to be emptied between them.
 */
#include "ModelTestUtil.h"
#include "support/InstalledLayout.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/DataFiles.h"
#include "model/DataStream.h"
#include "model/KtDeviceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// A data folder of its own with the database emptied afterwards.
class DeviceDatabase : public ::testing::Test
{
protected:
    // The database is not a member of the fixture, so its types would otherwise carry over into
    // the next test. The destructor body runs before Scope is destroyed, so the clearing happens
    // while the temporary folder still exists.
    ~DeviceDatabase() override { DeviceSections().Clear(); }
    void Data(const std::string& name, const std::string& bytes) { Scope.Dir().Write("data/" + name, bytes); }
    // The icon tests compare only the path that comes back, so the content need not be a real
    // picture.
    void Image(const std::string& name) { Scope.Dir().Write("images/" + name, "picture"); }
    std::string Images() const { return ImagesFolder(); }
    // Keeps index order and repeated names, so one comparison checks the order, the count and the
    // duplicates of a section.
    static std::vector<std::string> TypeNames(int section)
    {
        std::vector<std::string> r;
        for (int i = 0; i < DeviceTypeCount(section); ++i)
            r.push_back(DeviceType(section, i)->Name);
        return r;
    }
    TAppFolderScope Scope;
};

// Main is the only group with parameters and has an empty group on either side, so dropping empty
// groups is tried both before and after a group that stays.
const char* const Alpha = "DEVICE=Alpha drive\nICON=alpha\nGROUP=Empty\nGROUP=Main\nPARAM=A1\nADDR=1\n"
                          "PARAM=A2\nADDR=2\nGROUP=Also empty\n";
// There is no DEVICE line here, and the address is hexadecimal: 0x10 must come out as 16.
const char* const Beta = "GROUP=Main\nPARAM=B1\nADDR=0x10\n";

TEST_F(DeviceDatabase, AByteOrderMarkHidesNoSection)
{
    Data("alpha.param", "\xEF\xBB\xBF" + std::string(Alpha));
    // The hex escape ends at the S because S is not a hex digit. A key starting with A to F, such
    // as DEVICE, would be swallowed into the escape and would need a separate literal. If the mark
    // stayed in the text, the SECTION line would not be recognised and alpha would have no section
    // to go into.
    Data("devices.list", "\xEF\xBB\xBFSECTION=Low voltage\r\nDEVICE=alpha\r\n");
    TCapture capture;
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 1);
    EXPECT_EQ(TypeNames(0), (std::vector<std::string> { "alpha" }));
    EXPECT_EQ(DeviceType(0, 0)->Title, "Alpha drive");
    EXPECT_TRUE(capture.Boxes().empty());
}

TEST_F(DeviceDatabase, SectionsAndTypesLoadInFileOrder)
{
    Data("alpha.param", Alpha);
    Data("beta.jam", PackData(Beta));
    // Besides order, the list covers keys in mixed case, a leading tab, a section without types
    // and a last line without a line end.
    Data("devices.list",
        "# database\r\n"
        "DEVICE=alpha\r\n" // before any section: no effect, no message
        "ICON=early\r\n"
        "SECTION=Low voltage\r\n"
        "ICON=lv\r\n"
        "device=alpha\r\n"
        "\tDevice=beta\r\n"
        "section=Spare\r\n"
        "SECTION=Twice\r\n"
        "DEVICE=beta\r\n"
        "DEVICE=beta");
    TCapture capture;
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 3);
    EXPECT_EQ(DeviceSection(0)->Name, "Low voltage");
    EXPECT_EQ(DeviceSection(0)->Icon, "lv");
    EXPECT_EQ(TypeNames(0), (std::vector<std::string> { "alpha", "beta" }));
    EXPECT_EQ(DeviceSection(1)->Name, "Spare");
    EXPECT_EQ(DeviceTypeCount(1), 0);
    EXPECT_EQ(TypeNames(2), (std::vector<std::string> { "beta", "beta" }));
    // two entries of one name are two loaded copies; lookups find the first
    EXPECT_NE(DeviceType(2, 0), DeviceType(2, 1));
    EXPECT_EQ(DeviceSections().FindDevice("beta"), DeviceType(0, 1));
    // Only the keys of the list ignore case; type names must match exactly.
    EXPECT_EQ(DeviceSections().FindDevice("BETA"), nullptr);
    EXPECT_EQ(DeviceType(0, 1)->FindParamByName("B1")->AddrValue(), 16);
    EXPECT_TRUE(capture.Boxes().empty());
    // Four types are loaded, alpha once and beta three times, and each logs three lines, giving
    // 12. The DEVICE line ahead of the first section adds none.
    EXPECT_EQ(capture.LogOf("LoadDevicesDatabase").size(), 12u);
    const auto db = capture.LogOf("LoadDevicesDatabase");
    EXPECT_EQ(std::vector<std::string>(db.begin(), db.begin() + 3),
        (std::vector<std::string> { "File alpha added", "Device alpha added", "Parameters count = 2" }));
    // every meaningful line is logged on its own, with an empty text
    const auto log = capture.Log();
    // An entry is the source, a tab and the text. The list line itself stands as the source, which
    // is why these entries are not among the 12 counted above.
    EXPECT_NE(std::find(log.begin(), log.end(), "SECTION=Low voltage\t"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ICON=early\t"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "# database\t"), log.end());
}

TEST_F(DeviceDatabase, LoadDeviceDropsEmptyGroupsAndNamesTheType)
{
    Data("alpha.param", Alpha);
    std::unique_ptr<TKtDevice> d = LoadDevice("alpha");
    ASSERT_NE(d, nullptr);
    // The name is the one passed to LoadDevice, while the title comes from the DEVICE line inside
    // the description.
    EXPECT_EQ(d->Name, "alpha");
    EXPECT_EQ(d->Title, "Alpha drive");
    ASSERT_EQ(d->Groups.Count(), 1);
    EXPECT_EQ(d->Groups[0]->Name, "Main");
    // LoadParamFile keeps the tree as the file declared it
    std::unique_ptr<TKtDevice> raw = LoadParamFile("alpha");
    EXPECT_EQ(raw->Groups.Count(), 3);
    // a description without groups stays without groups
    Data("bare.param", "DEVICE=Nothing here\n");
    EXPECT_EQ(LoadDevice("bare")->Groups.Count(), 0);
}

TEST_F(DeviceDatabase, PlainDescriptionWinsOverPackedOne)
{
    // The packed file is loaded alone first and stays in place, so the second lookup shows the
    // plain file taking precedence rather than merely being the only one.
    Data("gamma.jam", PackData("GROUP=G\nPARAM=FromJam\nADDR=1\n"));
    EXPECT_NE(LoadDevice("gamma")->FindParamByName("FromJam"), nullptr);
    Data("gamma.param", "GROUP=G\nPARAM=FromParam\nADDR=1\n");
    EXPECT_NE(LoadDevice("gamma")->FindParamByName("FromParam"), nullptr);
    EXPECT_EQ(DescriptionFileName("gamma"), DataFolder() + "gamma.param");
    // With neither file present the packed name is the answer, so a missing type is reported under
    // its .jam name.
    EXPECT_EQ(DescriptionFileName("delta"), DataFolder() + "delta.jam");
}

TEST_F(DeviceDatabase, BadLinesAndBadDescriptionsAreReportedAndSkipped)
{
    Data("alpha.param", Alpha);
    Data("keyword_error.param", "GROUP=G\nPARAM=K1\nADDR=1\nBOGUS\nPARAM=K2\nADDR=2\n");
    // The explicit length keeps the zero byte, which would otherwise end the literal after JAM.
    Data("broken.jam", std::string("JAM\0", 4) + "\x01\x02\x03");
    Data("devices.list",
        "SECTION=S\n"
        "DEVICE =alpha\n"
        "DEVICE=missing\n"
        "DEVICE=broken\n"
        "DEVICE=keyword_error\n"
        "NAME=x\n"
        "DEVICE=alpha\n");
    TCapture capture;
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 1);
    // the description with a keyword error keeps what came before it
    EXPECT_EQ(TypeNames(0), (std::vector<std::string> { "keyword_error", "alpha" }));
    // Parsing stops at BOGUS, so K1 is kept and K2 is never reached.
    EXPECT_EQ(DeviceType(0, 0)->ParamCount(), 1);
    const auto db = capture.LogOf("LoadDevicesDatabase");
    EXPECT_NE(std::find(db.begin(), db.end(), "Invalid line DEVICE =alpha in devices file"), db.end());
    EXPECT_NE(std::find(db.begin(), db.end(), "Invalid line NAME=x in devices file"), db.end());
    const auto load = capture.LogOf("LoadParamFile");
    // Only missing and broken fail to load as a whole, and they are logged in list order. The
    // keyword error is not logged under this source, and its type stays in the database.
    ASSERT_EQ(load.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(load[0].rfind("Exception : Unable to open file \"" + DataFolder() + "missing.jam\"", 0), 0u)
        << load[0];
    EXPECT_EQ(load[1].rfind("Exception : Invalid packed file", 0), 0u) << load[1];
    // one box per failed type, one for the keyword error
    EXPECT_EQ(capture.Boxes().size(), 3u);
}

TEST_F(DeviceDatabase, MissingListFailsAndLeavesTheDatabaseEmpty)
{
    Data("alpha.param", Alpha);
    Data("devices.list", "SECTION=S\nDEVICE=alpha\n");
    // The first load fills the database, so the zero at the end proves that a failed load discards
    // the old contents instead of keeping them.
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 1);
    DeleteFileIfExists(Scope.Dir().Path() + "data/devices.list");
    EXPECT_THROW(LoadDevicesDatabase(), EFOpenError);
    EXPECT_EQ(DeviceSectionCount(), 0);
}

TEST_F(DeviceDatabase, ASecondLoadReplacesTheContents)
{
    Data("alpha.param", Alpha);
    Data("beta.param", Beta);
    Data("devices.list", "SECTION=One\nDEVICE=alpha\n");
    LoadDevicesDatabase();
    Data("devices.list", "SECTION=Two\nDEVICE=beta\n");
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 1);
    EXPECT_EQ(DeviceSection(0)->Name, "Two");
    EXPECT_EQ(TypeNames(0), std::vector<std::string> { "beta" });
    EXPECT_THROW(DeviceSection(1), std::out_of_range);
}

// Installed, the user's data folder adds to the shipped database: the user's
// list brings imported types (into a shipped section of the same name or a
// new one), and the user's description of a shipped type replaces it.
TEST(InstalledDeviceDatabase, TheUsersListAndDescriptionsAddToTheShippedOnes)
{
#ifdef _WIN32
    // The skip returns from the test at run time; the code below is still compiled on Windows.
    GTEST_SKIP() << "the program always runs portable on Windows";
#endif
    TInstalledLayoutScope installed;
    installed.Shipped("data/devices.list", "SECTION=Inverters\nDEVICE=alpha\nDEVICE=beta\n");
    installed.Shipped("data/alpha.param", Alpha);
    installed.Shipped("data/beta.param", Beta);
    // In this layout DataFolder() is the user's folder, so these files lie beside the shipped ones
    // and overwrite none of them.
    SaveFileAtomic(DataFolder() + "beta.param", "GROUP=Mine\nPARAM=U1\nADDR=7\n");
    SaveFileAtomic(DataFolder() + "gamma.param", "GROUP=G\nPARAM=G1\nADDR=3\n");
    // A type that is already loaded is not added again from the user's list: the second alpha and
    // the gamma under Imported are passed over, though the Imported section is still created.
    // Within a single list, by contrast, repeated entries are all loaded.
    SaveFileAtomic(DataFolder() + "devices.list",
        "SECTION=Inverters\nDEVICE=gamma\nDEVICE=alpha\nSECTION=Imported\nDEVICE=gamma\n");
    LoadDevicesDatabase();
    ASSERT_EQ(DeviceSectionCount(), 2);
    EXPECT_EQ(DeviceSection(0)->Name, "Inverters");
    EXPECT_EQ(DeviceSection(1)->Name, "Imported");
    const auto names = [](int section) {
        std::vector<std::string> r;
        for (int i = 0; i < DeviceTypeCount(section); ++i)
            r.push_back(DeviceType(section, i)->Name);
        return r;
    };
    EXPECT_EQ(names(0), (std::vector<std::string> { "alpha", "beta", "gamma" }));
    EXPECT_TRUE(names(1).empty()); // gamma is there already
    ASSERT_EQ(DeviceType(0, 1)->ParamCount(), 1);
    // Both descriptions of beta hold one parameter, so the group name is what tells them apart;
    // the shipped one has Main.
    EXPECT_EQ(DeviceType(0, 1)->Groups[0]->Name, "Mine");
    DeviceSections().Clear();
}

TEST_F(DeviceDatabase, CheckDeviceParametersReportsAddressesThatAreNoIntegers)
{
    // Hex and Dollar convert with their prefixes. Blank has no ADDR line, so its address is empty
    // and is shown as () in the message. That leaves two bad addresses, the number returned.
    auto d = ParseDescription("GROUP=G\nPARAM=Hex\nADDR=0x1A2B\nPARAM=Dollar\nADDR=$10\nPARAM=Blank\n"
                              "PARAM=Word\nADDR=ten\n");
    TCapture capture;
    EXPECT_EQ(CheckDeviceParameters("/x/dev.param", *d), 2);
    EXPECT_EQ(capture.LogOf("CheckDeviceParameters"),
        (std::vector<std::string> { "Invalid address in parameter Blank () in file /x/dev.param",
            "Invalid address in parameter Word (ten) in file /x/dev.param" }));
    EXPECT_EQ(capture.Boxes().size(), 2u);
}

TEST_F(DeviceDatabase, IconFileFallsBackStepByStep)
{
    Data("withicon.param", "ICON=drv\nGROUP=G\nPARAM=P\nADDR=1\n");
    Data("noicon.param", "GROUP=G\nPARAM=P\nADDR=1\n");
    Data("devices.list", "SECTION=S\nDEVICE=withicon\nDEVICE=noicon\n");
    LoadDevicesDatabase();
    // The test never creates this file: the path is returned as the last resort without the
    // picture having to exist.
    const std::string unknown = Images() + "unknown.png";
    EXPECT_EQ(DeviceIconFile("withicon"), unknown);
    EXPECT_EQ(DeviceIconFile("noicon"), unknown);
    EXPECT_EQ(DeviceIconFile("stranger"), unknown);
    // The pictures appear in reverse order of preference, jpeg, jpg, then png, so each new file
    // must take over from the one before it.
    Image("drv.jpeg");
    EXPECT_EQ(DeviceIconFile("withicon"), Images() + "drv.jpeg");
    Image("drv.jpg");
    EXPECT_EQ(DeviceIconFile("withicon"), Images() + "drv.jpg");
    Image("drv.png");
    EXPECT_EQ(DeviceIconFile("withicon"), Images() + "drv.png");
    // a type without ICON looks for a file named only by the extension
    Image(".jpg");
    EXPECT_EQ(DeviceIconFile("noicon"), Images() + ".jpg");
    // a type not in the database gets the def picture
    Image("def.jpeg");
    EXPECT_EQ(DeviceIconFile("stranger"), Images() + "def.jpeg");
    Image("def.png");
    EXPECT_EQ(DeviceIconFile("stranger"), Images() + "def.png");
    EXPECT_EQ(DeviceIconFile("WITHICON"), Images() + "def.png");
}

// The data shipped beside the program: every type loads without a message
// and every parameter sits at a register address.
TEST(ShippedDatabase, LoadsWithoutErrorsAndValidAddresses)
{
    if (!TShippedDataScope::Present())
        GTEST_SKIP() << "runtime/data/devices.list is not there yet";
    TShippedDataScope shipped;
    TCapture capture;
    LoadDevicesDatabase();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.Boxes().empty()) << capture.Boxes().front();
    for (const char* source :
        { "ParamParser", "LoadParamFile", "TParamParser.Include", "CheckDeviceParameters" })
        EXPECT_TRUE(capture.LogOf(source).empty()) << source << ": " << capture.LogOf(source).front();
    // A normal load writes progress lines under this source, so it cannot be expected to be silent
    // like the four above; only invalid lines count as errors.
    for (const std::string& line : capture.LogOf("LoadDevicesDatabase"))
        EXPECT_EQ(line.find("Invalid line"), std::string::npos) << line;
    int types = 0;
    for (int s = 0; s < DeviceSectionCount(); ++s)
        for (int i = 0; i < DeviceTypeCount(s); ++i) {
            const TKtDevice* d = DeviceType(s, i);
            ++types;
            EXPECT_GT(d->ParamCount(), 0) << d->Name;
            // RegAddr also throws for integers outside 0 to 65535, such as 70000, so this checks
            // the range as well as the spelling.
            for (const auto& g : d->Groups)
                for (const auto& p : *g)
                    EXPECT_NO_THROW(p->RegAddr()) << d->Name << "." << p->Name << " at " << p->Addr;
        }
    // With no types loaded the loops above would check nothing and still pass.
    EXPECT_GT(types, 0);
}

} // namespace
