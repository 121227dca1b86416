// The parameter file: entry lines, insertion, the file format and its damage.
#include "ParamFileTestUtil.h"

#include "TempDir.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

#include <gtest/gtest.h>

namespace
{

// The tests feed entry lines to a parameter file and compare the entries through their text form,
// which shows the enable flag, address, value and comment at once. Others write files to a
// temporary folder and load them back, covering line ends, header trouble and damaged content. The
// last ones check lookups of parameters by address, the display texts and the CSV and HTML
// exports. The fixture's device has three parameters, at addresses 4096, 100 and 101.
class ParamListTest : public ::testing::Test
{
protected:
    ParamListTest()
        : Device(ParamFileTestDevice())
    {
        Device->FindParamByName("P0.01")->Value = 1234;
    }
    std::unique_ptr<TKtDevice> Device;
    TParamFile File;
    TTempDir Dir;
};

struct TParseCase {
    const char* Name;
    const char* Before; // lines already in the list (LF separated), may be empty
    // Place of the first new entry; later lines follow it. With -1, or an index past the end,
    // every line is appended.
    int Index;
    const char* Text;
    const char* Entries; // EntryToText of every entry, joined with '|'
    const char* Memo; // memo lines joined with '|'
};

// In the case with the empty line, A goes in at 0 and gives A, X, Y. The empty line moves the
// place from 1 to 2, so B lands between X and Y. In the early backup form the address has no
// prefix yet is hexadecimal, so 0010 becomes 16, and the error text stands in the value field;
// such an entry is disabled even though its line starts with 1.
const TParseCase ParseCases[] = {
    { "comment with commas, empty value takes the parameter's", "", -1, "1,4096,,x,y", "1,4096,1234,x,y",
        "" },
    { "only the text 0 disables", "", -1, "00,100,5,\n0,100,6,", "1,100,5,|0,100,6,", "" },
    { "hexadecimal address and value come back in decimal", "", -1, "1,0x10,$FF,c", "1,16,255,c", "" },
    { "special entry without a value gets 0", "", -1, "1,-1,,hello", "1,-1,0,hello", "" },
    { "unknown register without a value gets 0", "", -1, "1,200,,", "1,200,0,", "" },
    { "missing commas leave the later parts empty", "", -1, "1,4096", "1,4096,1234,", "" },
    { "blanks and control characters around a line go", "", -1, "  \t1,100,7  \r", "1,100,7,", "" },
    { "negative value is taken to 16 bits", "", -1, "1,100,-1", "1,100,65535,", "" },
    { "memo lines", "", -1, "#first\n1,100,1\n#second", "1,100,1,", "first|second" },
    { "CR separated text (a copy of the view)", "", -1, "1,100,1\r1,100,2", "1,100,1,|1,100,2,", "" },
    { "CR LF separated text", "", -1, "1,100,1\r\n1,100,2\r\n", "1,100,1,|1,100,2,", "" },
    { "the empty line also advances the insertion place", "1,100,0,X\n1,100,0,Y", 0, "1,100,1,A\n\n1,100,2,B",
        "1,100,1,A|1,100,0,X|1,100,2,B|1,100,0,Y", "" },
    { "insertion in the middle keeps the pasted order", "1,100,0,X\n1,100,0,Y", 1, "1,100,1,A\n1,100,2,B",
        "1,100,0,X|1,100,1,A|1,100,2,B|1,100,0,Y", "" },
    { "index -1 appends every line in order", "1,100,0,X", -1, "1,100,1,A\n1,100,2,B",
        "1,100,0,X|1,100,1,A|1,100,2,B", "" },
    { "index beyond the end appends", "1,100,0,X", 5, "1,100,1,A\n1,100,2,B", "1,100,0,X|1,100,1,A|1,100,2,B",
        "" },
    { "a backup's failed register in the early form stays, disabled", "", -1, "1,0010,!Error:-1\n1,100,3",
        "0,16,0,!Error:-1|1,100,3,", "" },
    { "a backup's failed register in the written form", "", -1, "0,0x1000,0,!Error:2", "0,4096,0,!Error:2",
        "" },
};

class ParseLinesTest : public ::testing::TestWithParam<TParseCase>
{
};

TEST_P(ParseLinesTest, BuildsTheEntries)
{
    const TParseCase& c = GetParam();
    auto device = ParamFileTestDevice();
    // This class does not share the fixture above, so the value that an empty field falls back on
    // is set here again.
    device->FindParamByName("P0.01")->Value = 1234;
    TParamFile f;
    // The starting entries are appended first, so Index counts from a known list.
    if (*c.Before)
        f.ParseLines(-1, c.Before, device.get());
    f.ParseLines(c.Index, c.Text, device.get());
    EXPECT_EQ(EntriesText(f), c.Entries);
    std::string memo;
    for (size_t i = 0; i < f.Memo.size(); ++i)
        memo += (i ? "|" : "") + f.Memo[i];
    EXPECT_EQ(memo, c.Memo);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseLinesTest, ::testing::ValuesIn(ParseCases),
    [](const ::testing::TestParamInfo<TParseCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them
        // unique, so two case names must still differ once their other characters have become
        // underscores.
        std::string n;
        for (const char* p = param.param.Name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST_F(ParamListTest, FailedReadLineOpensAsADisabledEntryThatKeepsTheError)
{
    // The line is produced by the same helper format a backup uses, so writer and parser are
    // checked against each other. The address returns in decimal.
    File.ParseLines(-1, FailedReadEntryLine(0x1000, 3), Device.get());
    ASSERT_EQ(File.Entries.Count(), 1);
    EXPECT_FALSE(File.Entries[0]->Enabled);
    EXPECT_TRUE(File.Entries[0]->IsFailedRead());
    EXPECT_EQ(File.EntryToText(0), "0,4096,0,!Error:3");
}

struct TBadLine {
    const char* Line;
    const char* Message;
};

TEST_F(ParamListTest, BadFieldsStopWithTheirMessageAndKeepTheLinesBefore)
{
    // The line "1" fails on its empty address, since only an empty value has a fallback. Address
    // -4 lies just past the special ones, -1 to -3, and value -32769 just below the signed 16-bit
    // range; 70000 does not fit 16 bits in either field.
    const TBadLine cases[] = {
        { "1,abc,5", "\"abc\" is an invalid integer" },
        { "x,100,5", "\"x\" is an invalid integer" },
        { "1,100,zz", "\"zz\" is an invalid integer" },
        { "1", "\"\" is an invalid integer" },
        { "1,70000,1", "\"70000\" is an invalid register address" },
        { "1,-4,0", "\"-4\" is an invalid register address" },
        { "1,100,70000", "\"70000\" is an invalid register value" },
        { "1,100,-32769", "\"-32769\" is an invalid register value" },
        { "1,ZZ,!Error:1", "\"ZZ\" is an invalid integer" },
    };
    for (const TBadLine& c : cases) {
        TParamFile f;
        try {
            // The bad line sits between two good ones: the entry before it must stay in the list
            // and the one after it must not be reached.
            f.ParseLines(-1, std::string("1,100,1,a\n") + c.Line + "\n1,100,2,b", Device.get());
            ADD_FAILURE() << c.Line << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message) << c.Line;
        }
        EXPECT_EQ(EntriesText(f), "1,100,1,a") << c.Line;
    }
}

TEST_F(ParamListTest, EntryToTextIsEmptyOutsideTheList)
{
    File.ParseLines(-1, "1,100,1,a", Device.get());
    EXPECT_EQ(File.EntryToText(-1), "");
    EXPECT_EQ(File.EntryToText(1), "");
}

TEST_F(ParamListTest, AddInsertsAtTheIndexOrAppends)
{
    TParamList list;
    // The list grows as "1", then "1 2" because 7 is past the end, then "0 1 2", and x at index 2
    // gives "0 1 x 2".
    list.Add(-1, "1");
    list.Add(7, "2");
    list.Add(0, "0");
    list.Add(2, "x");
    std::string order;
    for (const auto& e : list)
        order += e->Address + " ";
    EXPECT_EQ(order, "0 1 x 2 ");
}

TEST_F(ParamListTest, SavedFileHasTheFormatAndLoadsBackTheSame)
{
    // The empty memo line must survive, and is written as a lone "#".
    File.Memo = { "set-up of line 3", "", "by hand" };
    // Parsing already normalises these lines: 0x1000 becomes 4096, $10 becomes 16, the special
    // entries without a value get 0, and the blank after WAIT is trimmed. Only the first three
    // commas separate fields, so the comma in the first comment stays.
    File.ParseLines(-1,
        "1,0x1000,$10,start, then go\n0,100,5,\n1,-1,,Note\n1,-2,25,\n1,-3,,P0.01 GE 5 CONT WAIT ",
        Device.get());
    const std::string path = Dir.File("set up.ktp");
    File.SaveToFile(path, "PFDRIVE");
    EXPECT_EQ(Dir.Read("set up.ktp"),
        "KTP\r\nDEVICE=PFDRIVE\r\n#set-up of line 3\r\n#\r\n#by hand\r\n"
        "1,4096,16,start, then go\r\n0,100,5,\r\n1,-1,0,Note\r\n1,-2,25,\r\n"
        "1,-3,0,P0.01 GE 5 CONT WAIT\r\n");
    TParamFile back;
    TParamFileLoadNotes notes;
    back.LoadFromFile(path, Device.get(), notes);
    EXPECT_FALSE(notes.InvalidHeader);
    EXPECT_FALSE(notes.DifferentDevice);
    // Both sides are in normalised form, so any difference would come from saving or loading.
    EXPECT_EQ(EntriesText(back), EntriesText(File));
    EXPECT_EQ(back.Memo, File.Memo);
}

TEST_F(ParamListTest, FilesWithAnyLineEndOpen)
{
    for (const char* eol : { "\r\n", "\n", "\r" }) {
        const std::string e = eol;
        // The doubled line end puts an empty line between the entries, which must not produce an
        // entry of its own.
        Dir.Write("a.ktp", "KTP" + e + "DEVICE=PFDRIVE" + e + "#c" + e + "1,100,1," + e + e + "1,101,0,");
        TParamFile f;
        TParamFileLoadNotes notes;
        f.LoadFromFile(Dir.File("a.ktp"), Device.get(), notes);
        EXPECT_EQ(EntriesText(f), "1,100,1,|1,101,0,");
        EXPECT_EQ(f.Memo, std::vector<std::string> { "c" });
    }
}

TEST_F(ParamListTest, AByteOrderMarkIsNoPartOfTheHeader)
{
    // The three leading bytes are the UTF-8 byte order mark. Left in place, they would keep the
    // first line from matching KTP and set the InvalidHeader note.
    Dir.Write("bom.ktp", "\xEF\xBB\xBFKTP\r\nDEVICE=PFDRIVE\r\n1,100,1,\r\n");
    TParamFile f;
    TParamFileLoadNotes notes;
    f.LoadFromFile(Dir.File("bom.ktp"), Device.get(), notes);
    EXPECT_FALSE(notes.InvalidHeader);
    EXPECT_FALSE(notes.DifferentDevice);
    EXPECT_EQ(EntriesText(f), "1,100,1,");
}

TEST_F(ParamListTest, EmptyFileOpensEmpty)
{
    Dir.Write("empty.ktp", "");
    TParamFileLoadNotes notes;
    File.LoadFromFile(Dir.File("empty.ktp"), Device.get(), notes);
    EXPECT_EQ(File.Entries.Count(), 0);
    EXPECT_TRUE(File.Memo.empty());
    // A file without any line counts as an empty list, not as a bad header, in contrast to the
    // file of one line tested next.
    EXPECT_FALSE(notes.InvalidHeader);
}

TEST_F(ParamListTest, OneLineFileFailsWithTheListIndexError)
{
    Dir.Write("one.ktp", "KTP\r\n");
    TParamFileLoadNotes notes;
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type, so the inner handler compares the message and
                // throws on. Index 1 is the second line, where the device name is expected.
                File.LoadFromFile(Dir.File("one.ktp"), Device.get(), notes);
            } catch (const EFileError& e) {
                EXPECT_STREQ(e.what(), "List index (1) out of bounds");
                throw;
            }
        },
        EFileError);
    EXPECT_EQ(File.Entries.Count(), 0);
}

TEST_F(ParamListTest, MissingFileFailsWithItsName)
{
    TParamFileLoadNotes notes;
    try {
        File.LoadFromFile(Dir.File("none.ktp"), Device.get(), notes);
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("none.ktp"), std::string::npos);
    }
}

TEST_F(ParamListTest, OtherDeviceAndBadHeaderAreNotedAndEveryEntryLoads)
{
    // Both header lines are off, and the device name itself contains "=", so only the first one
    // may separate key from name.
    Dir.Write("other.ktp", "KTX\r\nDEVICE=OTHER=2\r\n1,100,1,\r\n1,4096,2,\r\n");
    TParamFileLoadNotes notes;
    File.LoadFromFile(Dir.File("other.ktp"), Device.get(), notes);
    // Header trouble is handed to the caller as notes instead of an exception, and it does not
    // hold back the entries.
    EXPECT_TRUE(notes.InvalidHeader);
    EXPECT_TRUE(notes.DifferentDevice);
    EXPECT_EQ(notes.FileDevice, "OTHER=2");
    EXPECT_EQ(File.Entries.Count(), 2);
    EXPECT_EQ(DifferentDeviceText(notes.FileDevice),
        "This file for different device OTHER=2\r\nThe parameters may not match, make sure that downloading "
        "this file will not damage the device.");
}

TEST_F(ParamListTest, DamagedLineEndsTheLoadKeepingWhatWasRead)
{
    // The second address contains the letter O. Loading fills the list as it goes, so the first
    // entry is still there after the exception, while the good line behind the bad one is not.
    Dir.Write("bad.ktp", "KTP\r\nDEVICE=PFDRIVE\r\n1,100,1,\r\n1,1O1,2,\r\n1,101,1,\r\n");
    TParamFileLoadNotes notes;
    EXPECT_THROW(File.LoadFromFile(Dir.File("bad.ktp"), Device.get(), notes), EConvertError);
    EXPECT_EQ(EntriesText(File), "1,100,1,");
}

TEST_F(ParamListTest, BinaryFileFailsCleanly)
{
    std::string bytes = "KTP\nDEVICE=PFDRIVE\n";
    // 37 is odd, so its multiples run through all 256 byte values every 256 steps, line ends and
    // zero bytes included.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 37) & 0xFF);
    Dir.Write("bin.ktp", bytes);
    TParamFileLoadNotes notes;
    // Any std::runtime_error will do: which check trips first depends on the bytes, and only a
    // crash, a clean load or a foreign exception type fails the test.
    EXPECT_THROW(File.LoadFromFile(Dir.File("bin.ktp"), Device.get(), notes), std::runtime_error);
}

TEST_F(ParamListTest, HugeLineAndUnusualPathOpen)
{
    const std::string comment(10 * 1024 * 1024, 'c');
    const std::string name = "\xD0\xBF\xD0\xB0\xD1\x80 \xD1\x84.ktp"; // "пар ф.ktp"
    Dir.Write(name, "KTP\r\nDEVICE=PFDRIVE\r\n1,100,1," + comment + "\r\n");
    TParamFileLoadNotes notes;
    File.LoadFromFile(Dir.File(name), Device.get(), notes);
    ASSERT_EQ(File.Entries.Count(), 1);
    EXPECT_EQ(File.Entries[0]->Comment.size(), comment.size());
}

TEST_F(ParamListTest, SpecialEntriesAreKnownByTheirAddress)
{
    File.ParseLines(-1, "1,-1,,c\n1,-2,0,\n1,-3,,x\n1,0,0,\n1,100,0,!Error:1", Device.get());
    const auto& e = File.Entries;
    EXPECT_TRUE(e[0]->IsComment() && e[0]->IsSpecial());
    EXPECT_TRUE(e[1]->IsDelay() && e[1]->IsSpecial());
    EXPECT_TRUE(e[2]->IsCondition() && e[2]->IsSpecial());
    EXPECT_FALSE(e[3]->IsSpecial());
    EXPECT_TRUE(e[4]->IsFailedRead());
    // Address 0 is an ordinary register, but no parameter has it, so the lookup gives null just as
    // it does for a special entry.
    EXPECT_EQ(EntryParam(*e[3], Device.get()), nullptr);
    EXPECT_EQ(EntryParam(*e[0], Device.get()), nullptr);
    // A failed read keeps its address, so its parameter is still found.
    EXPECT_EQ(EntryParam(*e[4], Device.get()), Device->FindParamByName("P0.02"));
}

TEST_F(ParamListTest, AParameterWithABadAddressLeavesTheOthersKnown)
{
    // Text that is no number: the entry for 4096 finds no parameter, and the broken address must
    // neither throw nor hide the other two.
    Device->FindParamByName("P0.01")->Addr = "zz";
    File.ParseLines(-1, "1,4096,0,\n1,100,5,\n1,101,1,", Device.get());
    const auto& e = File.Entries;
    ASSERT_EQ(e.Count(), 3);
    EXPECT_EQ(EntryParam(*e[0], Device.get()), nullptr);
    EXPECT_EQ(EntryParam(*e[1], Device.get()), Device->FindParamByName("P0.02"));
    EXPECT_EQ(EntryParam(*e[2], Device.get()), Device->FindParamByName("P0.03"));
}

TEST(ParamFileTexts, DelayTextUsesTheShortestForm)
{
    // The value counts tenths of a second, so 25 is 2.5 and 1000 is 100, with no trailing ".0".
    EXPECT_EQ(DelayText(0), "Pause 0 sek.");
    EXPECT_EQ(DelayText(25), "Pause 2.5 sek.");
    EXPECT_EQ(DelayText(3), "Pause 0.3 sek.");
    EXPECT_EQ(DelayText(1000), "Pause 100 sek.");
}

TEST(ParamFileTexts, HtmlEscapeReplacesAmpersandFirst)
{
    EXPECT_EQ(HtmlEscape("a&b<c>\"d\""), "a&amp;b&lt;c&gt;&quot;d&quot;");
    // With the ampersand handled last, the "&" of a fresh "&lt;" would be escaped a second time.
    // Text that looks escaped already is escaped again, so the page shows it as typed.
    EXPECT_EQ(HtmlEscape("&lt;"), "&amp;lt;");
    EXPECT_EQ(HtmlEscape("\xD0\xB0'"), "\xD0\xB0'");
}

// The exports against golden files written by hand.
TEST_F(ParamListTest, ExportsMatchTheirGoldenFiles)
{
    File.Memo = { "Line <3> & co" };
    // The list covers each kind of line the exports treat: an enabled and a disabled parameter,
    // one with a value list, a comment, a delay, a condition, and register 555, which the device
    // does not know. Quotes, angle brackets and ampersands test the escaping.
    File.ParseLines(-1,
        "1,4096,1500,fast & \"loud\"\n0,100,7,\n1,101,1,\n1,-1,,Check <wiring>\n1,-2,25,\n"
        "1,-3,,P0.01 GE 5 CONT WAIT \n1,555,3,lost",
        Device.get());
    const std::string dir = std::string(KT_TEST_DATA_DIR) + "/files/fixtures/";
    std::string csv, html;
    // The fixtures have to be readable before anything is compared, so a missing one ends the test
    // here.
    ASSERT_TRUE(ReadFileBytes(dir + "export.csv", csv));
    ASSERT_TRUE(ReadFileBytes(dir + "export.html", html));
    EXPECT_EQ(ParamFileCsv(File, Device.get(), nullptr), csv);
    EXPECT_EQ(ParamFileHtml(File, Device.get(), nullptr), html);
}

TEST_F(ParamListTest, HtmlWithoutMemoHasNoParagraphs)
{
    File.ParseLines(-1, "1,100,7,", Device.get());
    const std::string html = ParamFileHtml(File, Device.get(), nullptr);
    EXPECT_EQ(html.find("<p>"), std::string::npos);
    // The units "s & more" come from the device description and must be escaped too, and the
    // missing comment still gets its empty cell.
    EXPECT_NE(
        html.find("<tr><td>1</td><td>100</td><td>P0.02</td><td>Acc time</td><td>7</td><td>s &amp; more</td>"
                  "<td></td></tr>"),
        std::string::npos);
}

} // namespace
