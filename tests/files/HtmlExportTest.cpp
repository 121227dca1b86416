// The HTML description of a device type over the user's template.
#include "files/HtmlExport.h"

#include "model/ModelTestUtil.h"

#include "FakeProgress.h"
#include "TempDir.h"
#include "app/KtFiles.h"

#include <gtest/gtest.h>

namespace
{

// The tests build the HTML page of a device type from a description and a template in this folder
// and compare it line by line with an expected page. Smaller tests cover the pieces the page is
// made of: the formula and resolution texts and the expansion of placeholders in a template line.
// The progress object records positions and texts and can also cancel the build midway.
const std::string kFixtures = std::string(KT_TEST_DATA_DIR) + "/files/fixtures/html/";

std::vector<std::string> FixtureLines(const std::string& name)
{
    std::string bytes;
    // EXPECT and not ASSERT, because GoogleTest's fatal checks work only in functions returning
    // void. An unreadable file is reported by name, and the test goes on with no bytes.
    EXPECT_TRUE(ReadFileBytes(kFixtures + name, bytes)) << name;
    return SplitLines(bytes);
}

std::unique_ptr<TKtDevice> FixtureDevice()
{
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(kFixtures + "device.param", bytes));
    std::string error;
    auto device = ParseDescription(bytes, &error);
    EXPECT_EQ(error, "");
    return device;
}

TEST(HtmlExport, GoldenDocumentOfASmallType)
{
    auto device = FixtureDevice();
    // The expected positions are -1 first, then 0 for both parameters of the first of two groups
    // and 50 for the only parameter of the second.
    TFakeProgress progress;
    TCapture capture;
    std::vector<std::string> out;
    ASSERT_TRUE(BuildHtml(*device, LoadHtmlTemplate(kFixtures + "param.tpl"), progress, out));
    EXPECT_EQ(out, FixtureLines("expected.html"));
    EXPECT_EQ(capture.Log(),
        (std::vector<std::string> {
            "Group\tG1", "Param\tSPEED", "Param\tMODE", "Group\tG2", "Param\tGAIN" }));
    // One step per parameter, at its group's share.
    EXPECT_EQ(progress.Positions, (std::vector<double> { -1, 0, 0, 50 }));
    EXPECT_EQ(progress.Texts.back(), "Read parameters \rG2 : Service");
}

TEST(HtmlExport, CancelLeavesThePartBuiltWithoutItsEnd)
{
    auto device = FixtureDevice();
    TFakeProgress progress;
    // The second event call cancels, so the first parameter is complete and the second is missing.
    // The lines built so far stay in the output, without the closing tags.
    progress.OnEvents = [](TFakeProgress& p) { p.Cancel = p.Events == 2; };
    std::vector<std::string> out;
    EXPECT_FALSE(BuildHtml(*device, { "[{PNAME}]" }, progress, out));
    EXPECT_EQ(out,
        (std::vector<std::string> { "<html>", "",
            "<h2>\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 G1 : Drive</h2>",
            "<p>\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 G1 : Drive</p>", "<br>", "[SPEED]" }));
}

TEST(HtmlExport, FormulaAndResolution)
{
    // The formula is left out only when the factor is the text "1" and the offset the text "0"; a
    // change in either brings it back.
    EXPECT_EQ(FormulaText("0.1", "0"), "Y=(X*0.1)+0");
    EXPECT_EQ(FormulaText("1", "0"), "");
    EXPECT_EQ(FormulaText("1", "2"), "Y=(X*1)+2");
    EXPECT_EQ(FormulaText("1.0", "0"), "Y=(X*1.0)+0"); // the texts decide, not their values
    EXPECT_EQ(FormulaText("[P1]", "0"), "Y=(X*[P1])+0");
    // Decimal places n above 0 give a one in the n-th place, so 4 gives 0.0001; zero and negative
    // counts give 1.
    const std::pair<int, const char*> res[]
        = { { -3, "1" }, { 0, "1" }, { 1, "0.1" }, { 2, "0.01" }, { 4, "0.0001" } };
    for (const auto& [decimal, text] : res)
        EXPECT_EQ(ResolutionText(decimal), text) << decimal;
}

TEST(HtmlExport, PlaceholdersInAnyCaseInOrder)
{
    TKtParam p;
    p.Name = "P1";
    p.Addr = "$1FFFF"; // its low 16 bits
    p.Title = "{rem} of {NAME}";
    p.Rem = "{a}";
    p.A = "2";
    // Keys are replaced one after another in a fixed order, each over the whole line. The title
    // brings in {rem}, whose turn is still to come and which becomes {a}, and that in turn becomes
    // 2. {NAME} is no key and stays.
    EXPECT_EQ(ExpandTemplateLine("{Addr}{addr} {PTITLE}", p), "0xFFFF0xFFFF 2 of {NAME}");
    // A placeholder that an earlier replacement brings in is not replaced.
    p.Units = "{PNAME}";
    EXPECT_EQ(ExpandTemplateLine("{units}", p), "{PNAME}");
    // A damaged address shows as written.
    p.Addr = "abc";
    EXPECT_EQ(ExpandTemplateLine("{ADDR}", p), "abc");
    // Cyrillic bytes around the keys pass unchanged.
    p.Addr = "1";
    // The expected text is split into two literals because a hexadecimal escape takes in every hex
    // digit after it and would swallow the 0 of 0x0001.
    EXPECT_EQ(ExpandTemplateLine("\xD0\x90{addr}\xD1\x8F", p),
        "\xD0\x90"
        "0x0001\xD1\x8F");
}

TEST(HtmlExport, ATemplateLineOfManyPlaceholders)
{
    TKtParam p;
    p.Name = "NM";
    p.Addr = "16";
    std::string line;
    for (int i = 0; i < 100000; ++i)
        line += i % 2 ? "{pname}" : "{ADDR}";
    const std::string out = ExpandTemplateLine(line, p);
    // Half of the 100000 placeholders become the 6 characters 0x0010 and half the 2 of NM, 400000
    // in all.
    ASSERT_EQ(out.size(), 50000u * (6 + 2));
    EXPECT_EQ(out.substr(0, 16), "0x0010NM0x0010NM");
}

TEST(HtmlExport, AMissingTemplateNamesTheFile)
{
    TTempDir dir;
    try {
        LoadHtmlTemplate(dir.File("param.tpl"));
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        // The message must hold the full path, not just the file name.
        EXPECT_NE(std::string(e.what()).find(dir.File("param.tpl")), std::string::npos) << e.what();
    }
}

} // namespace
