// Work list files (.ktw), the stored work list of a device type (.wls) and
// pasting entry lines into a work list.
#include "files/WorkList.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using TEntries = std::vector<std::string>;

// Accepts decimal, 0x, $, negative and blank-padded numbers. The value is cut to 16 bits: $1FFFF
// loses its top bit and becomes 0xFFFF, the same as -1.
TEST(WorkListFile, EntriesAreWrittenAsFourHexDigitsOfTheirLow16Bits)
{
    TTempDir dir;
    SaveWorkListFile(dir.File("w.ktw"), "KVF-T4", { "100", "0x0065", "$1FFFF", "-1", " 7" });
    EXPECT_EQ(dir.Read("w.ktw"), "DEVICE=KVF-T4\r\n0x0064\r\n0x0065\r\n0xFFFF\r\n0xFFFF\r\n0x0007\r\n");
}

// The bad entry comes second, after one that converts well. The old file must survive unchanged,
// which requires all entries to be converted before the file is touched.
TEST(WorkListFile, AnEntryThatIsNoIntegerWritesNothing)
{
    TTempDir dir;
    dir.Write("w.ktw", "DEVICE=OLD\r\n0x0001\r\n");
    EXPECT_THROW(SaveWorkListFile(dir.File("w.ktw"), "KVF", { "100", "abc" }), EConvertError);
    EXPECT_EQ(dir.Read("w.ktw"), "DEVICE=OLD\r\n0x0001\r\n");
}

// Saving does not create the folder on the way to the file.
TEST(WorkListFile, SavingIntoAFolderThatIsNotThereThrowsAndCreatesNothing)
{
    TTempDir dir;
    EXPECT_THROW(SaveWorkListFile(dir.File("none/w.ktw"), "KVF", { "1" }), EFileError);
    // Paths are kept as UTF-8, hence u8path and not the plain path constructor.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir.File("none"))));
}

// The first line must start with DEVICE= in exactly that spelling. A file without it gives false
// and not an exception, while an empty file counts as a valid, empty list.
TEST(WorkListFile, Loading)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Valid;
        TEntries Entries;
    };
    // Entries are taken over as text and not converted, so "abc" and "$10" load as they stand. The
    // binary case needs its explicit length of 8, as it starts with a zero byte that would end a
    // plain literal at once; it does hold an equals sign, but DEVICE is not what stands before it.
    const TCase cases[] = {
        // The type named is not compared with anything.
        { "other type", "DEVICE=SOMETHING ELSE\r\n0x0064\r\n0x1000\r\n", true, { "0x0064", "0x1000" } },
        { "lines as they are", "DEVICE=\n100\nabc\n$10", true, { "100", "abc", "$10" } },
        { "empty file", "", true, {} },
        { "header only", "DEVICE=X\r\n", true, {} },
        // A file that is no work list leaves the list the user had.
        { "no equals sign", "DEVICE\r\n0x0064\r\n", false, { "stale" } },
        { "another key", "TYPE=KVF\r\n0x0064\r\n", false, { "stale" } },
        { "key not exact", "device=KVF\r\n0x0064\r\n", false, { "stale" } },
        { "parameter file", "KTP\r\nDEVICE=KVF\r\n1,100,5,\r\n", false, { "stale" } },
        { "blank lines skipped", "DEVICE=X\r\n\r\n0x0064\r\n  \r\n100\r\n\r\n", true, { "0x0064", "100" } },
        { "edge addresses", "DEVICE=X\r\n0\r\n65535\r\n$FFFF\r\n", true, { "0", "65535", "$FFFF" } },
        { "byte order mark",
            "\xEF\xBB\xBF"
            "DEVICE=KVF\r\n0x0064\r\n",
            true, { "0x0064" } },
        { "binary", std::string("\x00\x01\xFF\xFE=\r\n\x00", 8), false, { "stale" } },
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        dir.Write("w.ktw", c.Bytes);
        // The leftover entry shows both outcomes: a valid file replaces the list, even with an
        // empty one, and an invalid file leaves it alone.
        TEntries entries { "stale" };
        EXPECT_EQ(LoadWorkListFile(dir.File("w.ktw"), entries), c.Valid) << c.Name;
        EXPECT_EQ(entries, c.Entries) << c.Name;
    }
}

// A file that cannot be read is an exception, unlike one that is merely no work list, which gives
// false. Either way the caller's list stays as it was.
TEST(WorkListFile, AMissingOrHugeFileThrowsAndLeavesTheListAsItWas)
{
    TTempDir dir;
    TEntries entries { "stale" };
    EXPECT_THROW(LoadWorkListFile(dir.File("missing.ktw"), entries), EFileError);
    EXPECT_EQ(entries, TEntries { "stale" });

    // The ten bytes of the header line come on top of the limit, so the file is over it by ten.
    dir.Write("huge.ktw", "DEVICE=X\r\n" + std::string(static_cast<size_t>(MaxWorkListFileBytes), '1'));
    entries = { "stale" };
    try {
        LoadWorkListFile(dir.File("huge.ktw"), entries);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("huge.ktw"), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries, TEntries { "stale" });
}

TEST(WorkListFile, AnAddressOutsideTheRegistersIsRefusedWithItsLine)
{
    const struct {
        std::string bytes;
        std::string message; // after the file name
    } cases[] = {
        { "DEVICE=X\r\n100\r\n-5\r\n", "Line 3 of \"%\": the address -5 is outside 0..65535" },
        { "DEVICE=X\r\n\r\n65536\r\n", "Line 3 of \"%\": the address 65536 is outside 0..65535" },
        { "DEVICE=X\n$FFFFFFFF\n", "Line 2 of \"%\": the address $FFFFFFFF is outside 0..65535" },
        { "DEVICE=X\n0x1\n 99999999999 \n", "Line 3 of \"%\": the address 99999999999 is outside 0..65535" },
    };
    for (const auto& c : cases) {
        TTempDir dir;
        dir.Write("w.ktw", c.bytes);
        TEntries entries { "stale" };
        std::string message = c.message;
        // Puts the full path in place of the % sign, since the temporary folder is not known until
        // the test runs.
        message.replace(message.find('%'), 1, dir.File("w.ktw"));
        try {
            LoadWorkListFile(dir.File("w.ktw"), entries);
            ADD_FAILURE() << c.bytes << " loaded";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(entries, TEntries { "stale" }); // the list the user had stays
    }
}

// Blank lines are dropped on loading. Kept as entries, they would be no integers and the save
// would throw.
TEST(WorkListFile, AListWithBlankLinesSavesAgain)
{
    TTempDir dir;
    dir.Write("w.ktw", "DEVICE=TD\r\n0x0064\r\n\r\n");
    TEntries entries;
    ASSERT_TRUE(LoadWorkListFile(dir.File("w.ktw"), entries));
    SaveWorkListFile(dir.File("w.ktw"), "TD", entries);
    EXPECT_EQ(dir.Read("w.ktw"), "DEVICE=TD\r\n0x0064\r\n");
}

// Order and duplicates survive the round trip, but the notation does not: "100" comes back as
// "0x0064".
TEST(WorkListFile, SavedListLoadsBackInHexForm)
{
    TTempDir dir;
    SaveWorkListFile(dir.File("w.ktw"), "TD", { "100", "4096", "100" });
    TEntries entries;
    ASSERT_TRUE(LoadWorkListFile(dir.File("w.ktw"), entries));
    EXPECT_EQ(entries, (TEntries { "0x0064", "0x1000", "0x0064" }));
}

// The data folder is a program-wide setting that StoredWorkListName builds its path from. It is
// set before each test of this group and reset afterwards, so that later tests do not work in this
// one's folder.
class StoredWorkListTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDataFolder(Dir.Path()); }
    void TearDown() override { SetDataFolder(""); }
    TTempDir Dir;
};

// The dash and the blank are dropped, not replaced: "KVF-T4 plus_2" becomes KVFT4plus_2.
TEST_F(StoredWorkListTest, NameKeepsOnlyLettersDigitsAndUnderscore)
{
    EXPECT_EQ(StoredWorkListName("KVF-T4 plus_2"), Dir.Path() + "KVFT4plus_2.wls");
    // Letters outside ASCII go too, byte by byte.
    EXPECT_EQ(StoredWorkListName("\xD0\x9F\xD1\x87-1"), Dir.Path() + "1.wls");
}

// The entries come in the order of their key numbers, not of the lines: PARAM2=7 before PARAM0=5
// gives 5, 7. A number counts when it is below WLCOUNT and written plainly, so PARAM01 does not
// stand for PARAM1. A count that is missing, negative or no number gives an empty list.
TEST_F(StoredWorkListTest, Reading)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        TEntries Entries;
    };
    const TCase cases[] = {
        { "empty key skipped", "[WORKLIST]\r\nWLCOUNT=3\r\nPARAM0=100\r\nPARAM1=\r\nPARAM2=0x0065\r\n",
            { "100", "0x0065" } },
        { "missing key skipped", "[WORKLIST]\r\nWLCOUNT=3\r\nPARAM2=7\r\nPARAM0=5\r\n", { "5", "7" } },
        { "keys beyond the count", "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=5\r\nPARAM1=6\r\n", { "5" } },
        { "no count", "[WORKLIST]\r\nPARAM0=5\r\n", {} },
        { "count not a number", "[WORKLIST]\r\nWLCOUNT=many\r\nPARAM0=5\r\n", {} },
        { "negative count", "[WORKLIST]\r\nWLCOUNT=-4\r\nPARAM0=5\r\n", {} },
        // Only the keys present are visited.
        { "huge count", "[WORKLIST]\r\nWLCOUNT=2000000000\r\nPARAM0=5\r\nPARAM1999999999=9\r\n",
            { "5", "9" } },
        { "odd keys", "[WORKLIST]\r\nWLCOUNT=5\r\nPARAM01=1\r\nPARAM-1=2\r\nPARAMx=3\r\nPARAM3=4\r\n",
            { "4" } },
        { "other section", "[OTHER]\r\nWLCOUNT=1\r\nPARAM0=5\r\n", {} },
        { "texts kept", "[WORKLIST]\r\nWLCOUNT=2\r\nPARAM0=abc\r\nPARAM1=$10\r\n", { "abc", "$10" } },
        { "binary", std::string("\x00\xFF[WORK\x01\r\n=\x00", 12), {} },
    };
    for (const TCase& c : cases) {
        Dir.Write("T.wls", c.Bytes);
        EXPECT_EQ(ReadStoredWorkList(Dir.File("T.wls")), c.Entries) << c.Name;
    }
    // No stored list is a normal state and gives an empty list, where loading a .ktw file that is
    // missing throws.
    EXPECT_TRUE(ReadStoredWorkList(Dir.File("missing.wls")).empty());
}

// Bad content reads as an empty list, but a file above the size limit throws.
TEST_F(StoredWorkListTest, AHugeFileIsRefused)
{
    Dir.Write("T.wls",
        "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=" + std::string(static_cast<size_t>(MaxWorkListFileBytes), '1'));
    EXPECT_THROW(ReadStoredWorkList(Dir.File("T.wls")), EFileError);
}

// Nothing of the old file is merged in: PARAM3 and the section EXTRA are gone. Entries are stored
// as text, so "abc" passes here although a .ktw save would refuse it.
TEST_F(StoredWorkListTest, WritingReplacesTheWholeFile)
{
    Dir.Write("T.wls", "[WORKLIST]\r\nWLCOUNT=4\r\nPARAM3=9\r\n[EXTRA]\r\nX=1\r\n");
    WriteStoredWorkList(Dir.File("T.wls"), { "100", "0x0065", "abc" });
    EXPECT_EQ(Dir.Read("T.wls"), "[WORKLIST]\r\nWLCOUNT=3\r\nPARAM0=100\r\nPARAM1=0x0065\r\nPARAM2=abc\r\n");
    EXPECT_EQ(ReadStoredWorkList(Dir.File("T.wls")), (TEntries { "100", "0x0065", "abc" }));

    WriteStoredWorkList(Dir.File("T.wls"), {});
    // An empty list is written as a count of 0; the file is not removed.
    EXPECT_EQ(Dir.Read("T.wls"), "[WORKLIST]\r\nWLCOUNT=0\r\n");
}

// The folder "no" does not exist, so the write throws; the list stored beside it reads back as
// before.
TEST_F(StoredWorkListTest, AFailedWriteKeepsTheOldList)
{
    Dir.Write("T.wls", "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=5\r\n");
    EXPECT_THROW(WriteStoredWorkList(Dir.File("no/T.wls"), { "1" }), EFileError);
    EXPECT_EQ(ReadStoredWorkList(Dir.File("T.wls")), (TEntries { "5" }));
}

// Index 2 is the position of "c". Each pasted line goes behind the one before it, so the block
// keeps its order in front of "c". The second field is the address, and its notation is kept.
TEST(WorkListPaste, LinesGoBeforeTheCurrentEntryInOrder)
{
    TEntries entries { "a", "b", "c", "d" };
    PasteWorkListLines(entries, 2, "1,100\r1,0x0065");
    EXPECT_EQ(entries, (TEntries { "a", "b", "100", "0x0065", "c", "d" }));
}

// Of a parameter file line just the address is taken; value and comment are dropped, even with
// commas in the comment. Special entries with a negative code have no register and are left out.
// An index past the end appends, and a line feed after a carriage return adds no empty entry.
TEST(WorkListPaste, Cases)
{
    struct TCase {
        const char* Name;
        int Index;
        std::string Text;
        TEntries Entries;
    };
    const TCase cases[] = {
        { "parameter file line", 0, "1,5,77,a comment, more", { "5", "x" } },
        { "negative address left out", 0, "1,-2,5,\r1,7", { "x", "7" } },
        { "index beyond the end appends", 9, "1,5\r1,6", { "x", "5", "6" } },
        { "line feeds too", 1, "1,5\r\n1,6\r\n", { "x", "5", "6" } },
        { "empty text", 0, "", { "x" } },
    };
    for (const TCase& c : cases) {
        TEntries entries { "x" };
        PasteWorkListLines(entries, c.Index, c.Text);
        EXPECT_EQ(entries, c.Entries) << c.Name;
    }
}

// The paste is not undone on an error: "5" from the line before stays in the list, and the line
// after the bad one is not reached. A line without a comma has an empty address, which is why the
// message quotes an empty text.
TEST(WorkListPaste, ALineWithoutAnIntegerAddressStopsThePaste)
{
    TEntries entries { "x" };
    try {
        PasteWorkListLines(entries, 0, "1,5\rno comma\r1,6");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"\" is an invalid integer");
    }
    EXPECT_EQ(entries, (TEntries { "5", "x" }));

    entries = { "x" };
    EXPECT_THROW(PasteWorkListLines(entries, 1, "1,abc,2"), EConvertError);
    EXPECT_EQ(entries, (TEntries { "x" }));
}

} // namespace
