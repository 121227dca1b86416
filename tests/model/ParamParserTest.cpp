/*
 * Runs the description parser over fixture files and over short inline texts, and compares the
 * device tree and messages it produces with the expected ones. For a fixture, the files are copied
 * into a temporary data folder, the device is loaded while log lines and boxes are recorded, and
 * the tree is dumped as text ahead of those messages for one comparison with the .expected file.
 * The inline tests call the parser directly and check errors, nesting, sorting, includes and text
 * limits. Tests that use includes open an app folder scope first, because includes are looked up
 * in its data folder.
 */
#include "ModelTestUtil.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// Ends in a slash because file names are appended to it directly.
const std::string ParserFixtures = std::string(KT_TEST_DATA_DIR) + "/model/fixtures/parser/";

// Control bytes shown as escapes, so expectations stay plain text.
std::string Quoted(const std::string& s)
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '\r')
            r += "\\r";
        else if (c == '\t')
            r += "\\t";
        else
            r += c;
    }
    return r + "\"";
}

// Quoted adds one quote at each end and both are cut off again here, so an empty string stays
// empty. Quotes inside the text are left as they are.
std::string Escaped(const std::string& s)
{
    const std::string q = Quoted(s);
    return q.substr(1, q.size() - 2);
}

// Prints a field only when it differs from its default, which keeps the dumps short. With the
// default "1", the value "1" leaves no trace and "0.1" prints as key="0.1".
void Text(std::string& out, const char* key, const std::string& value, const std::string& def = "")
{
    if (value != def)
        out += std::string(" ") + key + "=" + Quoted(value);
}

void Flag(std::string& out, const char* key, bool on)
{
    if (on)
        out += std::string(" ") + key;
}

// The whole tree with every field that differs from its default.
std::string Dump(const TKtDevice& d)
{
    std::string out = "device";
    Text(out, "name", d.Name);
    Text(out, "title", d.Title);
    Text(out, "rus", d.TitleRus);
    // Numbers follow the same rule as texts, with 0 as the default that is left out.
    if (d.VRange != 0)
        out += " vrange=" + IntToStr(d.VRange);
    Text(out, "icon", d.Icon);
    Text(out, "script", d.Script);
    Text(out, "help", d.Help);
    Text(out, "oscill", d.OscillList);
    Text(out, "info", d.InfoList);
    Text(out, "probe", d.ProbeList);
    for (const std::string& id : d.Idents)
        out += " ident=" + Quoted(id);
    out += "\n";
    for (const auto& g : d.Groups) {
        out += "group " + Quoted(g->Name);
        Text(out, "title", g->Title);
        Text(out, "rus", g->TitleRus);
        Flag(out, "hidden", g->Hidden);
        out += "\n";
        // Indentation shows the depth: two spaces for a parameter, four for an item, six for a
        // sub-item. Names and values of these entries are printed even when empty or 0, so no
        // entry can drop out of the dump unnoticed.
        for (const auto& p : *g) {
            out += "  param " + Quoted(p->Name);
            Text(out, "addr", p->Addr);
            Text(out, "eaddr", p->EAddr);
            Text(out, "title", p->Title);
            Text(out, "rus", p->TitleRus);
            Text(out, "mode", p->Mode);
            Text(out, "min", p->Min);
            Text(out, "max", p->Max);
            if (p->Decimal != 0)
                out += " decimal=" + IntToStr(p->Decimal);
            // A and B are the two texts here whose defaults are not empty.
            Text(out, "a", p->A, "1");
            Text(out, "b", p->B, "0");
            if (p->Scaled != 0)
                out += " scaled=" + IntToStr(p->Scaled);
            Text(out, "default", p->Default);
            Text(out, "change", p->Change);
            Text(out, "rem", p->Rem);
            Text(out, "remr", p->RemR);
            Text(out, "units", p->Units);
            Text(out, "unitsr", p->UnitsR);
            Flag(out, "signed", p->Signed);
            Text(out, "motordata", p->MotorData);
            Flag(out, "hidden", p->Hidden);
            Flag(out, "comalert", p->ComAlert);
            out += "\n";
            // Items and sub-items are printed by index, so the comparison also covers the order
            // the parser leaves them in.
            for (int i = 0; i < p->ItemCount(); ++i) {
                const TKtParamItem* item = p->Item(i);
                out += "    item " + IntToStr(item->Value) + " " + Quoted(item->Text);
                Text(out, "rus", item->TextRus);
                out += "\n";
                for (int k = 0; k < item->SubItemCount(); ++k) {
                    const TKtParamSubItem* sub = item->SubItem(k);
                    out += "      sub " + IntToStr(sub->Value) + " " + Quoted(sub->Text);
                    Text(out, "rus", sub->TextRus);
                    out += "\n";
                }
            }
        }
    }
    return out;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, because an empty one
    // matches at every position.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// Log lines and message boxes in the order they happened.
class TEventCapture
{
public:
    TEventCapture()
    {
        // Both hooks keep a pointer to this object, so it must stay alive and in place until the
        // destructor has removed them.
        SetLogLineSink([this](const std::string& line) {
            // A log line is split at tabs: two leading fields are skipped, the third is the source
            // and the remainder is the message. From "a\tb\tLoadParamFile\tmsg" the second tab is
            // at 3, the source is "LoadParamFile" and the text "msg". Lines from sources outside
            // the list are dropped, so other logging cannot disturb the expected files.
            size_t p = line.find('\t');
            p = line.find('\t', p + 1);
            const std::string rest = line.substr(p + 1);
            const size_t tab = rest.find('\t');
            const std::string source = rest.substr(0, tab);
            static const char* const kept[]
                = { "ParamParser", "TParamParser.Include", "LoadParamFile", "CheckDeviceParameters" };
            if (std::find(std::begin(kept), std::end(kept), source) != std::end(kept))
                FEvents += "log " + source + ": " + Escaped(rest.substr(tab + 1)) + "\n";
        });
        SetShowMessageHook([this](const std::string& text) { FEvents += "box " + Escaped(text) + "\n"; });
    }
    // Must run before the object's memory goes away, or the next log line would write through a
    // dangling pointer. The hooks are set to null, not back to what they were before.
    ~TEventCapture()
    {
        SetLogLineSink(nullptr);
        SetShowMessageHook(nullptr);
    }
    const std::string& Events() const { return FEvents; }

private:
    std::string FEvents;
};

std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    // The .expected files define the test cases. A .param file without one gets no case of its own
    // and serves only as something to include.
    for (const auto& e : fs::directory_iterator(ParserFixtures))
        if (e.path().extension() == ".expected")
            names.push_back(e.path().stem().string());
    // Directory iteration has no defined order; sorting keeps the order of the tests the same on
    // each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// A data folder holding every parser fixture, so that includes find each other.
void CopyFixtures(const TTempDir& dir)
{
    for (const auto& e : fs::directory_iterator(ParserFixtures)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".param" || ext == ".jam") {
            std::string bytes;
            // A failed ASSERT returns from this helper only, so the calling test goes on with
            // whatever was copied by then.
            ASSERT_TRUE(ReadFileBytes(e.path().string(), bytes));
            dir.Write("data/" + e.path().filename().string(), bytes);
        }
    }
}

class ParserFixture : public ::testing::TestWithParam<std::string>
{
};

// One run per fixture name. The fixtures must be in the data folder before LoadParamFile is
// called, as it takes a bare name and no path.
TEST_P(ParserFixture, LoadsToTheExpectedTreeAndMessages)
{
    const std::string name = GetParam();
    TAppFolderScope scope;
    CopyFixtures(scope.Dir());
    std::string expected;
    ASSERT_TRUE(ReadFileBytes(ParserFixtures + name + ".expected", expected));

    std::string got;
    {
        // The inner block limits the recording to the load itself. The events are read while the
        // capture still exists, and the hooks are gone before the comparison.
        TEventCapture capture;
        std::unique_ptr<TKtDevice> d = LoadParamFile(name);
        // A null device is a valid expected result: the text then starts with "no device" and the
        // messages show why.
        got = d ? Dump(*d) : "no device\n";
        got += capture.Events();
    }
    // The temporary folder's path can differ between runs, so it is replaced by a fixed mark
    // before comparing.
    got = ReplaceAll(got, DataFolder(), "<data>/");
    EXPECT_EQ(got, expected) << "fixture " << name << ".param";
}

// The file stem becomes the test name, and GoogleTest accepts only letters, digits and underscores
// there, so fixture files must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Files, ParserFixture, ::testing::ValuesIn(FixtureNames()),
    [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// ---- keyword tables ---------------------------------------------------------------

struct TErrorCase {
    const char* text;
    const char* error; // the log text, "" for none
};

TEST(ParamParser, KeywordsThatNeedAnEntryReportInsteadOfFailing)
{
    const TErrorCase cases[] = {
        { "SIGNED\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "UNSIGNED\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "MASK=1:a\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "BIT=1:a\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "MOTORDATA=P\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "COMALERT\n", "Error in line 1 : Parameter must be defined first. in file t" },
        { "GROUP=G\nADDR=1\n", "Error in line 2 : Parameter must be defined first. in file t" },
        { "GROUP=G\nLIST=x\n", "Error in line 2 : Parameter must be defined first. in file t" },
        { "GROUP=G\nMODE=INT\n", "Error in line 2 : Parameter must be defined first. in file t" },
        { "LABEL=x\n", "Error in line 1 : Paremeter item must be defined first. in file t" },
        { "PARAM=P\nLABEL=x\n", "Error in line 2 : Paremeter item must be defined first. in file t" },
        { "PARAM=P\nSUBITEM=1:a\n", "Error in line 2 : Paremeter item must be defined first. in file t" },
        { "PARAM=P\nTERM=1:a\n", "Error in line 2 : Paremeter item must be defined first. in file t" },
        { "SUBITEM=1:a\n", "Error in line 1 : Parameter must be defined first. in file t" },
        // a GROUP line drops parameter and item alike
        { "PARAM=P\nLIST=L\nGROUP=G\nSUBITEM=1:a\n",
            "Error in line 4 : Parameter must be defined first. in file t" },
        // keywords that need nothing
        { "HIDDEN\nTITLE=t\nRUS=r\nHELP=h\nVALUE=1\nVA=2\n", "" },
        { "PARAM=P\nLIST=L\nLABEL=x\nSUBITEM=1:a\nRUS=r\n", "" },
        { "", "" },
        { "\n\n# only comments\n   \n", "" },
    };
    for (const auto& c : cases) {
        std::string error;
        TCapture capture;
        // The third argument is the file name that messages quote, hence "in file t" in the table.
        ParseDescription(c.text, &error, "t");
        EXPECT_EQ(error, c.error) << c.text;
        const auto logged = capture.LogOf("ParamParser");
        // An error must show up three ways with one occurrence each: in the returned string, in
        // the log and as a box. A case without an error must leave all three empty.
        if (*c.error) {
            ASSERT_EQ(logged.size(), 1u) << c.text;
            EXPECT_EQ(logged[0], c.error);
            ASSERT_EQ(capture.Boxes().size(), 1u);
        } else {
            EXPECT_TRUE(logged.empty()) << c.text;
            EXPECT_TRUE(capture.Boxes().empty()) << c.text;
        }
    }
}

TEST(ParamParser, ItemsLeftOverFromBeforeAnIncludeNeedAParameterAgain)
{
    TAppFolderScope scope;
    scope.Dir().Write("data/part.param", "GROUP=Part\nPARAM=X\nADDR=9\n");
    std::string error;
    auto d = ParseDescription("GROUP=G\nPARAM=P\nLIST=L\nSUBITEM=1:a\nINCLUDE=part\nRUS=r\n", &error, "t");
    EXPECT_EQ(error, "Error in line 6 : Parameter must be defined first. in file t");
    EXPECT_EQ(d->FindParamByName("P")->Item(0)->SubItem(0)->TextRus, "");
    // the including file's group stays current: a new parameter lands there
    auto d2 = ParseDescription("GROUP=G\nINCLUDE=part\nPARAM=After\n", &error, "t");
    // The string still held the previous error, so this also shows that a successful parse clears
    // it.
    EXPECT_EQ(error, "");
    EXPECT_EQ(d2->Groups[0]->Name, "G");
    EXPECT_EQ(d2->Groups[0]->Items(0)->Name, "After");
}

TEST(ParamParser, RusGoesToTheInnermostEntry)
{
    // The same keyword is repeated after each deeper entry is opened; each text must stay at its
    // own level and not overwrite the one above.
    auto d = ParseDescription("RUS=dev\nGROUP=G\nRUS=grp\nPARAM=P\nRUS=par\nLIST=L\nRUS=item\n"
                              "SUBITEM=1:a\nRUS=sub\n");
    EXPECT_EQ(d->TitleRus, "dev");
    EXPECT_EQ(d->Groups[0]->TitleRus, "grp");
    TKtParam* p = d->FindParamByName("P");
    EXPECT_EQ(p->TitleRus, "par");
    EXPECT_EQ(p->Item(0)->TextRus, "item");
    EXPECT_EQ(p->Item(0)->SubItem(0)->TextRus, "sub");
}

TEST(ParamParser, ErrorBoxAndLogCarryLineAndFile)
{
    TCapture capture;
    std::string error;
    ParseDescription("GROUP=G\n\n# c\nNOPE=1\nTITLE=later\n", &error, "drive");
    EXPECT_EQ(error, "Error in line 4 : Unknown token \"NOPE\" in file drive in file drive");
    EXPECT_EQ(capture.LogOf("ParamParser"), std::vector<std::string> { error });
    // The box breaks the line with \r where the log has a space, so the two texts cannot be
    // compared with each other directly.
    EXPECT_EQ(capture.Boxes(),
        std::vector<std::string> { "Error in line 4 :\rUnknown token \"NOPE\" in file drive in file drive" });
}

TEST(ParamParser, SubItemsAreSortedAfterLoading)
{
    auto d = ParseDescription("PARAM=P\nMODE=DLIST\nLIST=L\nSUBITEM=200:z\nSUBITEM=0:x\nSUBITEM=100:y\n");
    const TKtParamItem* item = d->FindParamByName("P")->Item(0);
    ASSERT_EQ(item->SubItemCount(), 3);
    EXPECT_EQ(item->SubItem(0)->Value, 0);
    EXPECT_EQ(item->SubItem(1)->Value, 100);
    EXPECT_EQ(item->SubItem(2)->Value, 200);
}

TEST(ParamParser, PackedIncludeReadsLikeAPlainOne)
{
    TAppFolderScope scope;
    const std::string part = "GROUP=Part\nPARAM=X\nADDR=9\nTITLE=Packed part\n";
    // Only the .jam file exists at this point, so the include has to find and unpack it without
    // being told the extension.
    scope.Dir().Write("data/packed_part.jam", PackData(part));
    scope.Dir().Write("data/plain_part.param", part);
    std::string error;
    auto fromJam = ParseDescription("INCLUDE=packed_part\n", &error);
    EXPECT_EQ(error, "");
    auto fromPlain = ParseDescription("INCLUDE=plain_part\n", &error);
    EXPECT_EQ(Dump(*fromJam), Dump(*fromPlain));
    EXPECT_EQ(fromJam->FindParamByName("X")->Title, "Packed part");
    // the plain file wins when both exist
    scope.Dir().Write("data/packed_part.param", "GROUP=Part\nPARAM=Y\nADDR=1\n");
    auto both = ParseDescription("INCLUDE=packed_part\n", &error);
    EXPECT_NE(both->FindParamByName("Y"), nullptr);
    EXPECT_EQ(both->FindParamByName("X"), nullptr);
}

TEST(ParamParser, IncludeNestingHasALimit)
{
    // Files that differ by name but include each other in a long chain stop
    // at the depth limit instead of exhausting the stack.
    TAppFolderScope scope;
    // Five files more than the limit, so the chain is cut off well before the last file, whose own
    // include names a file that does not exist.
    const int files = MaxIncludeDepth + 5;
    for (int i = 0; i < files; ++i)
        scope.Dir().Write("data/n" + IntToStr(i) + ".param",
            "GROUP=G" + IntToStr(i) + "\nPARAM=P" + IntToStr(i) + "\nADDR=" + IntToStr(i) + "\nINCLUDE=n"
                + IntToStr(i + 1) + "\n");
    TCapture capture;
    std::string error;
    auto d = ParseDescription("INCLUDE=n0\n", &error);
    // Each file adds one parameter before its include, so the count equals the number of files
    // read: n0 up to n(MaxIncludeDepth - 1).
    EXPECT_EQ(d->ParamCount(), MaxIncludeDepth);
    const auto logged = capture.LogOf("ParamParser");
    // One message only: the levels above the refused include do not report it again while they
    // return.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("nested deeper than"), std::string::npos) << logged[0];
}

TEST(ParamParser, LongLinesAndManyParametersStayIntact)
{
    // Lines cross the 1024-byte read blocks; texts keep every byte.
    const std::string longTitle(3000, 't');
    std::string text = "GROUP=G\n";
    for (int i = 0; i < 300; ++i)
        text += "PARAM=P" + IntToStr(i) + "\nADDR=" + IntToStr(i) + "\nTITLE=" + longTitle + "\n";
    std::string error;
    auto d = ParseDescription(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(d->ParamCount(), 300);
    EXPECT_EQ(d->FindParamByName("P299")->Title, longTitle);
    EXPECT_EQ(d->FindParamByName("P0")->AddrValue(), 0);
}

TEST(ParamParser, ShortTextsAreCutByCharacters)
{
    // Each of the 300 characters takes two bytes in UTF-8. The limit of 255 characters therefore
    // leaves 510 bytes; a cut after 255 bytes would have split a character, as 255 is odd.
    std::string cyr;
    for (int i = 0; i < 300; ++i)
        cyr += "\xD0\x96";
    auto d = ParseDescription(
        "PARAM=P\nADDR=" + cyr + "\nMIN=" + cyr + "\nMOTORDATA=" + cyr + "\nTITLE=" + cyr + "\n");
    TKtParam* p = d->FindParamByName("P");
    EXPECT_EQ(Utf8Length(p->Addr), 255u);
    EXPECT_EQ(p->Addr.size(), 510u);
    EXPECT_EQ(p->Min, p->Addr);
    EXPECT_EQ(p->MotorData, p->Addr);
    EXPECT_EQ(p->Title, cyr); // titles are not short texts
}

} // namespace
