// Register maps read from CSV and written as descriptions: the columns a
// manual's table may have, the ways addresses and lists are written, and
// the mistakes such tables contain.
#include "ModelTestUtil.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "model/RegisterMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// One line per register (name, register, coding and the other fields that
// are set), then one per message.
std::string Summary(const TRegisterMap& map)
{
    // Rows come first and messages after them, whatever their line order in the CSV, and the
    // expected texts below rely on that. Empty fields are left out, so an unexpected value shows
    // up as an extra word.
    std::string s;
    for (const TRegMapRow& r : map.Rows) {
        s += r.Name + "@" + IntToStr(r.Register) + " " + r.CodingText();
        if (!r.Title.empty())
            s += " title=" + r.Title;
        if (!r.Units.empty())
            s += " units=" + r.Units;
        if (!r.Min.empty())
            s += " min=" + r.Min;
        if (!r.Max.empty())
            s += " max=" + r.Max;
        if (!r.Default.empty())
            s += " def=" + r.Default;
        if (!r.Group.empty())
            s += " group=" + r.Group;
        s += "\n";
    }
    for (const TRegMapMessage& m : map.Messages)
        s += m.ToString() + "\n";
    return s;
}

// Matching ignores case and surrounding blanks, and treats "Default_Value" or "Scale (x)" like the
// plain word. The whole header has to match: "registers" is unknown although "Register" is an
// address. A type column feeds the signed field, since int16 and uint16 differ in just that.
TEST(RegisterMap, HeaderAliasesNameTheirColumns)
{
    const struct {
        const char* header;
        TRegMapField field;
    } cases[] = {
        { "address", TRegMapField::Address },
        { "Register", TRegMapField::Address },
        { "ADDR", TRegMapField::Address },
        { "reg", TRegMapField::Address },
        { " Modbus_Address ", TRegMapField::Address },
        { "Name", TRegMapField::Name },
        { "Parameter", TRegMapField::Name },
        { "Title", TRegMapField::Title },
        { "Description", TRegMapField::Title },
        { "Units", TRegMapField::Units },
        { "unit", TRegMapField::Units },
        { "Scale", TRegMapField::Scale },
        { "Scale (x)", TRegMapField::Scale },
        { "Factor", TRegMapField::Scale },
        { "Decimals", TRegMapField::Decimals },
        { "Min", TRegMapField::Min },
        { "Maximum", TRegMapField::Max },
        { "Default_Value", TRegMapField::Default },
        { "Signed", TRegMapField::Signed },
        { "Data type", TRegMapField::Signed },
        { "Access", TRegMapField::Access },
        { "R/W", TRegMapField::Access },
        { "Group", TRegMapField::Group },
        { "List", TRegMapField::List },
        { "Bits", TRegMapField::Bits },
        { "Comment", TRegMapField::Unknown },
        { "registers", TRegMapField::Unknown },
    };
    // Comparing the names instead of the enum values makes a failure print readable text.
    for (const auto& c : cases)
        EXPECT_EQ(RegMapFieldName(RegMapFieldOfHeader(c.header)), RegMapFieldName(c.field)) << c.header;
}

// Each case gives a whole CSV text and the exact rows and messages expected from it. A row with an
// error is missing from the rows, while a row with only a warning stays, as Count does in the
// first case with its missing unit.
TEST(RegisterMap, TableOfMaps)
{
    // A scale fixes the decimals too: 0.01 gives DECIMAL=2, and the divisor form 1/10 gives A=0.1
    // with DECIMAL=1. A decimal comma is accepted where semicolons or tabs separate the fields;
    // with commas as separators even the quoted "0,1" is an error, because its meaning would be
    // unclear.
    const struct {
        // Shown when a case fails, to tell which of the maps it was.
        const char* what;
        // Modicon references lose their prefix and count from 0: 40001 becomes register 0, 40010
        // becomes 9 and 465536 becomes 65535. The rule holds for the whole map. One plain 5 beside
        // 40001 turns both into register numbers, but a 4x form settles on Modicon and makes 300
        // an error. Hexadecimal addresses are taken as they are under either rule, so 0x0010 is 16
        // beside 40002, which is 1.
        std::string csv;
        // Bits may be given by number or by mask: 15=Alarm and 0x8000=Alarm both stand for the
        // mask 0x8000. Names are compared without case, so speed after Speed becomes speed_2 and
        // the next Speed becomes Speed_3, each with a warning; an empty name is built from the
        // register, as in REG_4. Registers are compared by value, so 0x0001 collides with 1, and a
        // row refused for its scale still occupies its register.
        std::string summary;
        // The separator the reader must detect by itself; it is never passed in.
        char separator;
    } cases[] = {
        { "comma, aliases, scale as multiplier and as divisor",
            "Register,Parameter,Description,Unit,Factor,Type,R/W\n"
            "100,Out freq,Output frequency,Hz,0.01,int16,R\n"
            "101,Current,Motor current,A,1/10,uint16,RW\n"
            "102,Count,Start count,,,,\n",
            "Out_freq@100 FLOAT A=0.01 DECIMAL=2 SIGNED RO title=Output frequency units=Hz\n"
            "Current@101 FLOAT A=0.1 DECIMAL=1 title=Motor current units=A\n"
            "Count@102 INT title=Start count\n"
            "line 4, column \"Unit\": warning: no unit\n",
            ',' },
        { "comma with quotes around a separator and a quote",
            "address,name,title,units\n"
            "\"1\",\"Speed, set\",\"The \"\"main\"\" speed, in rpm\",rpm\n",
            "Speed_set@1 INT title=The \"main\" speed, in rpm units=rpm\n", ',' },
        { "semicolon, decimal comma, limits and default",
            "addr;name;units;scale;min;max;default\n"
            "10;Ramp;s;0,1;0,5;3600;10,5\n",
            "Ramp@10 FLOAT A=0.1 DECIMAL=1 units=s min=0.5 max=3600 def=10.5\n", ';' },
        { "semicolon with a quoted list",
            "reg;name;units;list\n"
            "5;Mode;;\"0=Off;1=On\"\n",
            "Mode@5 SLIST 0=Off 1=On\n", ';' },
        { "tab, quoted and not, and a byte-order mark",
            "\xEF\xBB\xBFregister\tname\tdecimals\tunits\n"
            "7\t\"Temp\"\t1\tC\n",
            "Temp@7 FLOAT A=0.1 DECIMAL=1 units=C\n", '\t' },
        { "decimal comma where commas separate the fields",
            "address,name,scale,units\n"
            "1,Speed,\"0,1\",rpm\n",
            "line 2, column \"scale\": \"0,1\" is not a number (a decimal comma needs a map separated by ';' "
            "or "
            "tabs)\n",
            ',' },
        { "Modicon references, blank and comment lines counted",
            "# exported from the maker's table\n"
            "address,name,units\n"
            "\n"
            "40001,A,V\n"
            "40010,B,V\n"
            "4x0100,C,V\n",
            "A@0 INT units=V\nB@9 INT units=V\nC@99 INT units=V\n", ',' },
        { "six-digit Modicon references", "address,name,units\n400001,A,V\n465536,B,V\n",
            "A@0 INT units=V\nB@65535 INT units=V\n", ',' },
        { "hexadecimal addresses beside Modicon ones", "address,name,units\n0x0010,A,V\n40002,B,V\n",
            "A@16 INT units=V\nB@1 INT units=V\n", ',' },
        { "register numbers when not every address is a reference", "address,name,units\n40001,A,V\n5,B,V\n",
            "A@40001 INT units=V\nB@5 INT units=V\n", ',' },
        { "a reference out of range once the rule is Modicon", "address,name,units\n4x0001,A,V\n300,B,V\n",
            "A@0 INT units=V\n"
            "line 3, column \"address\": 300 is not a holding register reference (40001 to 49999 or 400001 "
            "to "
            "465536)\n",
            ',' },
        { "lists in both forms, the default by its name",
            "address,name,list,default\n"
            "1,Dir,0=Forward;1=Reverse,Reverse\n"
            "2,Stop,\"0:Ramp|1:Coast|2:DC brake\",0\n",
            "Dir@1 SLIST 0=Forward 1=Reverse def=1\n"
            "Stop@2 SLIST 0=Ramp 1=Coast 2=DC brake def=0\n"
            "line 1: warning: no units column: the parameters have no units\n",
            ',' },
        { "bits by number and by mask",
            "address;name;bits;units\n"
            "3;Status;0=Ready;\n"
            "4;Faults;\"0x0001=Over current|0x0004=Over voltage|0x8000=Earth\";\n"
            "5;Flags;\"0=Ready;1=Run;15=Alarm\";\n",
            "Status@3 BIT 0x0001=Ready\n"
            "Faults@4 BIT 0x0001=Over current 0x0004=Over voltage 0x8000=Earth\n"
            "Flags@5 BIT 0x0001=Ready 0x0002=Run 0x8000=Alarm\n",
            ';' },
        { "duplicate names get a suffix",
            "address,name,units\n1,Speed,rpm\n2,speed,rpm\n3,Speed,rpm\n4,,rpm\n",
            "Speed@1 INT units=rpm\nspeed_2@2 INT units=rpm\nSpeed_3@3 INT units=rpm\nREG_4@4 INT units=rpm\n"
            "line 3, column \"name\": warning: the name speed is on line 2 too; this one is speed_2\n"
            "line 4, column \"name\": warning: the name Speed is on line 2 too; this one is Speed_3\n",
            ',' },
        { "a duplicate address names both lines", "address,name,units\n1,A,V\n2,B,V\n0x0001,C,V\n",
            "A@1 INT units=V\nB@2 INT units=V\n"
            "line 4, column \"address\": register 1 (0x0001) is also on line 2\n",
            ',' },
        { "a row with another error still holds its register", "address,name,scale,units\n1,A,0,V\n1,B,1,V\n",
            "line 2, column \"scale\": the scale is 0\n"
            "line 3, column \"address\": register 1 (1) is also on line 2\n",
            ',' },
        { "no address column", "name,units\nSpeed,rpm\n",
            "line 1: no address column (a header named address, register, addr or reg)\n", ',' },
        { "a scale of 0, as a number and as a divisor", "address,name,scale,units\n1,A,0,V\n2,B,1/0,V\n",
            "line 2, column \"scale\": the scale is 0\nline 3, column \"scale\": the scale 1/0 divides by "
            "0\n",
            ',' },
        { "min above max", "address;name;min;max;units\n1;A;10;5;V\n",
            "line 2, column \"min\": the minimum 10 is above the maximum 5\n", ';' },
        { "a list in a non-list column", "address;name;default;units\n1;Mode;\"0=Off;1=On\";\n",
            "line 2, column \"default\": \"0=Off;1=On\" is a value list, not a number (value lists go in a "
            "list or "
            "bits column)\n",
            ';' },
        { "a list on a scaled register", "address;name;scale;list;units\n1;Mode;0.1;\"0=Off;1=On\";\n",
            "line 2, column \"scale\": a register with a value list or bits has no scale or decimals\n",
            ';' },
        { "32-bit registers, unknown access, a default beyond the register",
            "address,name,type,access,default,units\n1,A,float32,,,V\n2,B,,RX,,V\n3,C,,,70000,V\n4,D,int16,,-"
            "5,V\n",
            "D@4 INT SIGNED units=V def=-5\n"
            "line 2, column \"type\": float32 spans more than one register; only 16-bit registers (int16, "
            "uint16) "
            "can be imported\n"
            "line 3, column \"access\": \"rx\" is not R, RW or W\n"
            "line 4, column \"default\": the default 70000 does not fit the register (0 to 65535)\n",
            ',' },
        { "a separator inside an unquoted field", "address;name;list;units\n1;Mode;0=Off;1=On;x\n",
            "line 2: the line has 5 fields, the header 4 (a separator inside a field needs quotes)\n", ';' },
    };
    for (const auto& c : cases) {
        // Only the text goes in, without a file name, so the messages start with the line number.
        const TRegisterMap map = ReadRegisterMap(c.csv);
        EXPECT_EQ(Summary(map), c.summary) << c.what;
        // Checked apart from the summary, because a map that fails on its fields must still report
        // which separator was chosen.
        EXPECT_EQ(map.Separator, c.separator) << c.what;
    }
}

TEST(RegisterMap, AddressRuleIsReported)
{
    // 0x9C41 equals 40001, yet it does not switch the map to Modicon: only the decimal and 4x
    // spellings count as references.
    EXPECT_EQ(ReadRegisterMap("address,name\n40001,A\n").Rule, TAddressRule::Modicon);
    EXPECT_EQ(ReadRegisterMap("address,name\n1,A\n").Rule, TAddressRule::Registers);
    EXPECT_EQ(ReadRegisterMap("address,name\n0x9C41,A\n").Rule, TAddressRule::Registers);
}

// The description parsed back: no error, every register a parameter, and
// the value texts the map's coding implies.
TEST(RegisterMap, DescriptionParsesToTheMapsCoding)
{
    // Covers each kind of coding in one map: scaled and signed, bits, list, decimals only, and a
    // scale above 1. The addresses are Modicon references, so the six registers become 0 to 5.
    // Semicolons separate the fields, which permits decimal commas but makes quotes necessary
    // around the lists.
    const TRegisterMap map
        = ReadRegisterMap("address;name;title;units;scale;decimals;signed;access;group;list;"
                          "bits;min;max;default\n"
                          "40001;Out freq;Output frequency;Hz;0,01;;yes;R;Status;;;;;-12,5\n"
                          "40002;Status;Status word;;;;;R;Status;;\"0=Ready;2=Fault\";;;5\n"
                          "40003;Dir;Direction;;;;;;Settings;\"0=Fwd;1=Rev;2=2:wire\";;;;1\n"
                          "40004;Ramp;Ramp time;s;;1;;;Settings;;;0;3600;10,0\n"
                          "40005;Gain;Gain;;10;;;W;Settings;;;;;50\n"
                          "40006;Alarm;Alarm bits;;;;;;Status;;\"0x0001=Phase: L1\";;;1\n",
            "drive.csv");
    // Stops here on an error, since a map with dropped rows would only cause confusing failures
    // further down.
    ASSERT_FALSE(map.HasErrors()) << Summary(map);
    const std::string text = RegisterMapDescription(map, "MYDRIVE", "My drive");
    std::string error;
    // Set up before parsing so that a message box would be caught as well as a returned error.
    TCapture capture;
    const auto device = ParseDescription(text, &error, "MYDRIVE");
    EXPECT_EQ(error, "");
    EXPECT_TRUE(capture.Boxes().empty());
    ASSERT_EQ(device->ParamCount(), 6);
    EXPECT_EQ(device->Title, "My drive");
    // Groups appear in the order they are first named, and rows of one group are gathered even
    // when they are apart in the table: Alarm is the last row but joins Out_freq and Status,
    // giving three.
    ASSERT_EQ(device->Groups.Count(), 2);
    EXPECT_EQ(device->Groups[0]->Title, "Status");
    EXPECT_EQ(device->Groups[0]->Count(), 3);
    EXPECT_EQ(device->Groups[1]->Title, "Settings");
    // The values follow from the coding. Out_freq has the scale 0.01, so -12,5 is shown with two
    // decimals as -12.50. The Status default 5 is 1 + 4, bits 0 and 2, hence Ready+Fault. Ramp has
    // one decimal and no scale, which gives 10.0, and Gain with its scale of 10 still shows 50.
    const struct {
        const char* name;
        int addr;
        const char* text; // the value text of the default
    } cases[] = {
        { "Out_freq", 0, "-12.50" },
        { "Status", 1, "5 : Ready+Fault" },
        { "Dir", 2, "1 : Rev" },
        { "Ramp", 3, "10.0" },
        { "Gain", 4, "50" },
        { "Alarm", 5, "1 : Phase: L1" },
    };
    for (const auto& c : cases) {
        TKtParam* p = device->FindParamByName(c.name);
        // The pointer is used right after this, so a missing parameter must end the test.
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->AddrValue(), c.addr) << c.name;
        // The default goes from text to the 16-bit register value and back to text, so a wrong
        // scale, sign or list in the description would show up in the result.
        const uint16_t raw = TextToRaw(nullptr, *p, p->Default);
        EXPECT_EQ(ValueText(nullptr, *p, raw, false), c.text) << c.name;
    }
    // A list name that starts with a number and ':' keeps its own value.
    EXPECT_EQ(ValueText(nullptr, *device->FindParamByName("Dir"), 2, false), "2 : 2:wire");
    // The access letters of the map turn into the change texts of the description: R gives RO and
    // W gives WO.
    EXPECT_EQ(device->FindParamByName("Out_freq")->Change, "RO");
    EXPECT_EQ(device->FindParamByName("Gain")->Change, "WO");
    EXPECT_EQ(device->FindParamByName("Ramp")->Min, "0");
    EXPECT_EQ(device->FindParamByName("Ramp")->Max, "3600");
    EXPECT_EQ(device->FindParamByName("Out_freq")->GetUnits(), "Hz");
    // The description records the address rule in a comment line, so a reader can tell that its
    // addresses were converted. Its lines end in CR LF.
    EXPECT_NE(text.find("# Addresses: Modicon"), std::string::npos);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
}

// What a wrong file looks like: each gives a clear error and no rows, and the
// messages kept stay within their cap however many there are.
TEST(RegisterMap, BadInputIsRefused)
{
    // The loop starts at 1 because "address" is already the first column, which makes exactly
    // 10000 fields.
    std::string columns = "address";
    for (int i = 1; i < 10000; ++i)
        columns += ",c" + IntToStr(i);
    // The same width in a data row under a normal header, since the limit has to hold for rows too
    // and not just for the header.
    std::string wideRow = "1";
    for (int i = 1; i < 10000; ++i)
        wideRow += ",x";
    std::string manyRows = "address,name,units\n";
    for (int i = 0; i < 70000; ++i)
        manyRows += IntToStr(i) + ",R" + IntToStr(i) + ",V\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string first; // the first message
    } cases[] = {
        { "binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
            "line 2: this is not a text file (byte 1Ah at column 1)" },
        { "binary in a later line", std::string("address,name\n1,A\n2,\0B\n", 22),
            "line 3: this is not a text file (byte 00h at column 3)" },
        { "UTF-16",
            std::string("\xFF\xFE"
                        "a\0d\0",
                6),
            "line 1: the file is UTF-16 text; save the map as CSV in UTF-8" },
        { "10,000 columns in the header", columns + "\n1\n",
            "line 1: the line has 10000 fields; a map has at most 1000 columns" },
        { "10,000 columns in a row", "address,name,units\n" + wideRow + "\n2,B,V\n",
            "line 2: the line has 10000 fields; a map has at most 1000 columns" },
        { "header only", "address,name,units\n", "line 1: the map has a header but no registers" },
        { "nothing", "", "the file has no header line" },
        { "70,000 rows", manyRows,
            "line 65538: the map has more than 65536 registers, more than a device can have" },
    };
    for (const auto& c : cases) {
        const TRegisterMap map = ReadRegisterMap(c.bytes);
        EXPECT_TRUE(map.HasErrors()) << c.what;
        // The failure text below reads the first message, so the list must not be empty.
        ASSERT_FALSE(map.Messages.empty()) << c.what;
        bool found = false;
        // The expected message has to be an error, not a warning, and may stand anywhere among the
        // kept messages.
        for (const auto& m : map.Messages)
            found = found || (m.Error && m.ToString() == c.first);
        EXPECT_TRUE(found) << c.what << ": " << map.Messages.front().ToString();
    }
    // Every row wrong: all counted, a bounded number kept.
    std::string allWrong = "address,name,units\n";
    // Addresses such as x0 are not numbers, so each of the 5000 rows adds one error.
    for (int i = 0; i < 5000; ++i)
        allWrong += "x" + IntToStr(i) + ",R,V\n";
    const TRegisterMap wrong = ReadRegisterMap(allWrong);
    // The counter goes on after the list of messages is full, so the total remains correct while
    // memory use stays bounded.
    EXPECT_EQ(wrong.Errors, 5000u);
    EXPECT_EQ(wrong.Messages.size(), MaxRegisterMapMessages);
    EXPECT_TRUE(wrong.Rows.empty());
}

TEST(RegisterMap, FileLargerThanTheLimitIsNotRead)
{
    const TTempDir dir;
    // The file begins with a valid header and row, so a reader that took in just the start of it
    // would return a register. The empty rows below show that nothing was used.
    const std::string path = dir.File("huge.csv");
    {
        // The block closes the stream before the file is resized; otherwise the buffered text
        // might not have been written yet.
        std::ofstream out(path, std::ios::binary);
        out << "address,name,units\n1,A,V\n";
    }
    // 100 MB without writing them: the file is sparse.
    fs::resize_file(path, 100u * 1024 * 1024);
    const TRegisterMap map = ReadRegisterMapFile(path);
    ASSERT_EQ(map.Messages.size(), 1u);
    EXPECT_EQ(map.Messages[0].ToString(), "the file is larger than 16 MB");
    EXPECT_TRUE(map.Rows.empty());
    // A missing file is reported as a message in the map too, not thrown. Using at(0) makes an
    // empty list fail the test with an exception instead of reading out of bounds.
    EXPECT_EQ(ReadRegisterMapFile(dir.File("missing.csv")).Messages.at(0).ToString(),
        "cannot read " + dir.File("missing.csv"));
}

TEST(RegisterMap, TypeNames)
{
    // An empty result means the name is accepted, anything else is the reason for refusing it.
    // Type names also serve as file names in the data folder, as with KNOWN.param below, so path
    // parts, blanks, a leading dot and 65 characters are refused.
    EXPECT_EQ(CheckTypeName("PUMP-3.1_a"), "");
    EXPECT_NE(CheckTypeName(""), "");
    EXPECT_NE(CheckTypeName("../x"), "");
    EXPECT_NE(CheckTypeName("a b"), "");
    EXPECT_NE(CheckTypeName(".hidden"), "");
    EXPECT_NE(CheckTypeName(std::string(65, 'a')), "");
}

// Installing lists the type once, in its own section, and the database
// takes it (again) without a restart.
TEST(RegisterMap, InstallListsTheTypeAndTheDatabaseReloadsIt)
{
    TAppFolderScope scope;
    // The data folder has to exist before the two files are saved into it. The folder name is
    // UTF-8, which u8path converts for the platform.
    fs::create_directories(fs::u8path(DataFolder()));
    SaveFileAtomic(DataFolder() + "devices.list", "SECTION=Drives\r\nDEVICE=KNOWN\r\n");
    SaveFileAtomic(DataFolder() + "KNOWN.param", "DEVICE=Known\r\nGROUP=1\r\nPARAM=P\r\nADDR=1\r\n");
    TCapture capture;
    // Loads the database with one known type, so the later checks can tell an added section from a
    // changed one.
    LoadDevicesDatabase();
    EXPECT_TRUE(DeviceTypeExists("KNOWN"));
    EXPECT_FALSE(DeviceTypeExists("PUMP"));

    const TRegisterMap map = ReadRegisterMap("address,name,units\n1,Flow,l/s\n2,Head,m\n", "pump.csv");
    InstallDeviceDescription("PUMP", RegisterMapDescription(map, "PUMP", "Pump"));
    // Installing PUMP again must not add a second DEVICE line, which the comparison of the list
    // below checks.
    InstallDeviceDescription("PUMP", RegisterMapDescription(map, "PUMP", "Pump"));
    InstallDeviceDescription("FAN", RegisterMapDescription(map, "FAN", "Fan"));
    // The type is found right after installing, before anything has been reloaded.
    EXPECT_TRUE(DeviceTypeExists("PUMP"));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(DataFolder() + "devices.list", bytes));
    // The existing section is kept byte for byte. The new one follows after an empty line and is
    // created once, with both types under it in the order of their installation.
    EXPECT_EQ(bytes,
        "SECTION=Drives\r\nDEVICE=KNOWN\r\n\r\nSECTION=Imported register "
        "maps\r\nDEVICE=PUMP\r\nDEVICE=FAN\r\n");

    // Loads this single type into the database in memory. The section does not exist there yet and
    // is added behind Drives, at index 1.
    TKtDevice* pump = ReloadDeviceType("PUMP", ImportedTypesSection);
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(DeviceSections().Count(), 2);
    EXPECT_EQ(DeviceSections()[1]->Name, ImportedTypesSection);
    EXPECT_EQ(DeviceSections().FindDevice("PUMP"), pump);
    EXPECT_EQ(pump->ParamCount(), 2);
    // A second import of the same type replaces the entry in place.
    const TRegisterMap three = ReadRegisterMap("address,name,units\n1,Flow,l/s\n2,Head,m\n3,Power,kW\n");
    InstallDeviceDescription("PUMP", RegisterMapDescription(three, "PUMP", "Pump"));
    // The reload replaces the entry that pump points to, so pump is not used from here on.
    TKtDevice* again = ReloadDeviceType("PUMP", ImportedTypesSection);
    ASSERT_NE(again, nullptr);
    // FAN is in the list on disk but not in memory, because a reload takes only the type it is
    // given. The count of 1 therefore means PUMP was replaced and not added twice.
    EXPECT_EQ(DeviceSections()[1]->Count(), 1);
    EXPECT_EQ(DeviceSections().FindDevice("PUMP")->ParamCount(), 3);
    // An unknown type gives null and leaves the section as it was, with no empty entry behind.
    EXPECT_EQ(ReloadDeviceType("NOSUCH", ImportedTypesSection), nullptr);
    EXPECT_EQ(DeviceSections()[1]->Count(), 1);
    // Only the full load reads the whole list again and brings in FAN.
    LoadDevicesDatabase();
    EXPECT_NE(DeviceSections().FindDevice("FAN"), nullptr);
    // The sections outlive this test, so they are emptied to keep types from the temporary folder
    // out of the tests that follow.
    DeviceSections().Clear();
}

} // namespace
