// The motor catalogue: reading motors.csv, the catalogue window's filter,
// what a chosen motor gives back, and the column formats.
#include "LogCapture.h"
#include "TempDir.h"

#include "app/Settings.h"
#include "motor/MotorList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Three traps sit around the data: a '#' heading, a blank line, and a second motor padded with
// blanks and written with a decimal comma. Tests that load this text expect exactly two motors, so
// neither the heading nor the blank line may count as one.
const char* const TwoMotors
    = "# Type;Power;...\r\n"
      "KA63A2;0.37;1;3000;2740;1.73;1.00;0.58;70.0;0.80;2.3;2.4;5.1;0.000578;1.29;50\r\n"
      "\r\n"
      "  KA71B4 ; 0,55;2;1500;1390;2.6;1.5;0.87;71;0.73;2;2.2;4.5;0.0013;3.78;60  \r\n";

// InitMotorList fills the one catalogue that MotorList() returns, so tests share it. The fixture
// gives each test its own application folder to read from and captures the log, where parse errors
// show up.
class MotorListTest : public ::testing::Test
{
protected:
    // The bytes go to the file as given, so a test decides on line ends and byte order marks
    // itself. A second call within a test writes the file anew and reloads the catalogue.
    void Load(const std::string& bytes)
    {
        std::filesystem::create_directories(Folder.Dir().File("data"));
        Folder.Dir().Write("data/motors.csv", bytes);
        InitMotorList();
    }
    // Cuts the source name and the tab off each log line, so that tests compare the bare messages.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> r;
        for (const std::string& l : Log.WithSource("InitMotorList"))
            r.push_back(l.substr(std::string("InitMotorList\t").size()));
        return r;
    }
    // The catalogue outlives the fixture. Without the clearing, the motors of one test would still
    // be there in the next.
    ~MotorListTest() override { MotorList().Clear(); }

    TAppFolderScope Folder;
    TLogCapture Log;
};

TEST_F(MotorListTest, AByteOrderMarkIsNoMotor)
{
    // The mark stands before the '#'. If it stayed in the text, the heading would no longer start
    // with '#' and would be counted as a third motor.
    Load(std::string("\xEF\xBB\xBF") + TwoMotors);
    ASSERT_EQ(MotorList().Count(), 2);
    EXPECT_EQ(MotorList()[0]->Name, "KA63A2");
    // a catalogue that starts with a motor keeps its first motor's name whole
    Load(std::string(
        "\xEF\xBB\xBFKA80A2;0.37;1;3000;2740;1.73;1.00;0.58;70.0;0.80;2.3;2.4;5.1;0.000578;1.29;50\r\n"));
    // One and not three: a reload replaces the earlier motors instead of adding to them.
    ASSERT_EQ(MotorList().Count(), 1);
    EXPECT_EQ(MotorList()[0]->Name, "KA80A2");
}

TEST_F(MotorListTest, ReadsEveryFieldOfALineWithWindowsLineEnds)
{
    Load(TwoMotors);
    ASSERT_EQ(MotorList().Count(), 2);
    const TMotorListRecord& a = *MotorList()[0];
    EXPECT_EQ(a.Name, "KA63A2");
    EXPECT_DOUBLE_EQ(a.Power, 0.37);
    EXPECT_EQ(a.PolePairs, 1);
    EXPECT_DOUBLE_EQ(a.SyncSpeed, 3000);
    EXPECT_DOUBLE_EQ(a.FactSpeed, 2740);
    EXPECT_DOUBLE_EQ(a.I220, 1.73);
    EXPECT_DOUBLE_EQ(a.I380, 1.00);
    EXPECT_DOUBLE_EQ(a.I660, 0.58);
    EXPECT_DOUBLE_EQ(a.Efficiency, 70.0);
    EXPECT_DOUBLE_EQ(a.CosPhi, 0.80);
    EXPECT_DOUBLE_EQ(a.MsMn, 2.3);
    EXPECT_DOUBLE_EQ(a.MmaxMn, 2.4);
    EXPECT_DOUBLE_EQ(a.IsIn, 5.1);
    EXPECT_DOUBLE_EQ(a.Inertia, 0.000578);
    EXPECT_DOUBLE_EQ(a.Torque, 1.29);
    EXPECT_DOUBLE_EQ(a.Frequency, 50);
    // The line is trimmed, the name is taken as written between the ';',
    // and a decimal comma reads as a point.
    const TMotorListRecord& b = *MotorList()[1];
    EXPECT_EQ(b.Name, "KA71B4 ");
    EXPECT_DOUBLE_EQ(b.Power, 0.55);
    // The frequency is the last field, so the blanks and the carriage return at the line's end
    // must be gone before it is read.
    EXPECT_DOUBLE_EQ(b.Frequency, 60);
    // Skipping the heading and the blank line is no error, so nothing is logged for them.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(MotorListTest, AMissingFileLeavesTheCatalogueEmpty)
{
    // Loading a good file first shows that the reload empties the catalogue, not just that a new
    // one starts empty.
    Load(TwoMotors);
    ASSERT_EQ(MotorList().Count(), 2);
    std::remove(Folder.Dir().File("data/motors.csv").c_str());
    InitMotorList();
    EXPECT_EQ(MotorList().Count(), 0);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(MotorListTest, ABadFieldIsLoggedAndTheMotorKeptWithWhatWasRead)
{
    // Each line but the last breaks in its own way: a word in the fifth field, a bad integer, too
    // few fields, two commas in a number, and a heading without '#'. The last has only empty
    // fields in the middle, which is allowed.
    Load("KA1;1.5;2;1500;abc;9;9;9;9;9;9;9;9;9;9;50\n"
         "KA2;;x2;1500\n"
         "KA3;3;1;3000\n"
         "KA4;4,5,5;1\n"
         "Type;Power;Pole pairs\n"
         "KA6;6;1;3000;2900;;;;;;;;;;;50\n");
    ASSERT_EQ(MotorList().Count(), 6);
    const TMotorListRecord& k1 = *MotorList()[0];
    EXPECT_EQ(k1.Name, "KA1");
    // Reading goes from left to right and ends at the first bad field, so what came before it
    // stays.
    EXPECT_DOUBLE_EQ(k1.SyncSpeed, 1500);
    EXPECT_DOUBLE_EQ(k1.FactSpeed, 0);
    EXPECT_DOUBLE_EQ(k1.I220, 0); // fields after the bad one stay 0
    EXPECT_DOUBLE_EQ(k1.Frequency, 0);
    // An empty number field is 0, but pole pairs must be an integer.
    EXPECT_DOUBLE_EQ(MotorList()[1]->Power, 0);
    EXPECT_EQ(MotorList()[1]->PolePairs, 0);
    // This line has only four fields. All four are kept, and the fifth is reported as missing.
    EXPECT_DOUBLE_EQ(MotorList()[2]->SyncSpeed, 3000);
    EXPECT_DOUBLE_EQ(MotorList()[3]->Power, 0); // only the first ',' becomes '.'
    // A header line that does not start with '#' is a motor of its own.
    EXPECT_EQ(MotorList()[4]->Name, "Type");
    // Empty fields do not end the reading, so the 50 behind them is still reached.
    EXPECT_DOUBLE_EQ(MotorList()[5]->Frequency, 50);
    EXPECT_DOUBLE_EQ(MotorList()[5]->I380, 0);
    EXPECT_EQ(Logged(),
        (std::vector<std::string> {
            "\"abc\" is an invalid float (line 1)",
            "\"x2\" is an invalid integer (line 2)",
            "Field 5 is missing (line 3)",
            "\"4.5,5\" is an invalid float (line 4)",
            "\"Power\" is an invalid float (line 5)",
        }));
}

TEST_F(MotorListTest, BinaryRubbishGivesPartialMotors)
{
    std::string binary;
    // The factor is odd, so each run of 256 steps yields every byte value once, zero bytes, line
    // feeds and ';' among them. The largest product is about 158 million and fits an int.
    for (int i = 0; i < 20000; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    Load(binary);
    EXPECT_GT(MotorList().Count(), 0);
    EXPECT_FALSE(Logged().empty());
}

TEST_F(MotorListTest, AHugeFileLoadsWithoutFloodingTheLog)
{
    std::string many;
    // Motors with an odd number get the power "bad", which makes 50000 faulty lines out of 100000.
    for (int i = 0; i < 100000; ++i)
        many += "M" + std::to_string(i) + ";" + (i % 2 ? "bad" : "1")
            + ";2;3000;2740;1.73;1.00;0.58;70.0;0.80;2.3;2.4;5.1;0.000578;1.29;50\n";
    Load(many);
    ASSERT_EQ(MotorList().Count(), 100000);
    EXPECT_EQ(MotorList()[99999]->Name, "M99999");
    EXPECT_DOUBLE_EQ(MotorList()[0]->Power, 1);
    const std::vector<std::string> logged = Logged();
    // The first 100 errors are logged one by one, and a single closing line gives the total, hence
    // 101.
    ASSERT_EQ(logged.size(), 101u);
    EXPECT_EQ(logged[0], "\"bad\" is an invalid float (line 2)");
    EXPECT_EQ(logged.back(), "50000 lines with errors, the first 100 logged");
}

TEST_F(MotorListTest, OwningListAndViewDoNotMix)
{
    // The argument false makes a view, which refers to records owned elsewhere; a list made
    // without it owns its records. Each kind refuses the other's way of adding, so Clear need not
    // ask who owns a record.
    TMotorList view(false);
    TMotorListRecord r;
    view.AddRef(&r);
    EXPECT_EQ(view[0], &r);
    EXPECT_THROW(view.Add(std::make_unique<TMotorListRecord>()), std::logic_error);
    TMotorList owning;
    EXPECT_THROW(owning.AddRef(&r), std::logic_error);
    // The view holds one entry, so index 1 is the first one past the end.
    EXPECT_THROW(view.Items(1), std::out_of_range);
    view.Clear(); // a view never frees what it refers to
    EXPECT_EQ(view.Count(), 0);
}

// Sets just the fields the filter tests look at; the others keep the record's defaults.
TMotorListRecord Motor(const std::string& name, double power, double i220, double i380, double i660)
{
    TMotorListRecord m;
    m.Name = name;
    m.Power = power;
    m.I220 = i220;
    m.I380 = i380;
    m.I660 = i660;
    return m;
}

TEST(MotorFilter, PowerCurrentAndTextTests)
{
    TMotorList catalogue;
    // The powers lie around the limits of the 12 case: 1.0 is just out and 1.1 in, 12 is in and
    // 12.5 out. Lower case and Cyrillic names are there for the text search.
    for (const TMotorListRecord& m : { Motor("ka-a", 0.9, 3, 2, 1), Motor("KA-B", 1.0, 5, 4, 3),
             Motor("KB-C", 1.1, 6, 5, 4), Motor("kb-d", 12, 40, 30, 20), Motor("KC-E", 12.5, 50, 35, 25),
             Motor("аир80", 200, 1000, 1000, 1000) })
        catalogue.Add(std::make_unique<TMotorListRecord>(m));
    // A zero in u, i or p and an empty search text each switch their test off. The expected text
    // lists the names in catalogue order, each followed by a blank.
    struct {
        double u, i, p;
        std::string search;
        std::string expected;
    } cases[] = {
        { 0, 0, 0, "", "ka-a KA-B KB-C kb-d KC-E аир80 " },
        // The main window's F5: at U 0 the current test is off, 1 < power <= 12.
        { 0, 5, 12, "", "KB-C kb-d " },
        // The current at U from the voltage band, I/12 < current <= I.
        { 230, 5, 0, "", "ka-a KA-B " }, // I220: 3 5 6 40 50
        { 380, 5, 0, "", "ka-a KA-B KB-C " }, // I380: 2 4 5 30 35
        { 690, 25, 0, "", "KA-B KB-C kb-d KC-E " }, // I660: 1 3 4 20 25
        { 690, 3, 0, "", "ka-a KA-B " },
        // Between the bands there is no current: every motor fails.
        { 300, 5, 0, "", "" }, { 300, 0, 0, "", "ka-a KA-B KB-C kb-d KC-E аир80 " }, // unless I is 0
        // The search text against the upper-cased name, either case.
        { 0, 0, 0, "kb", "KB-C kb-d " }, { 0, 0, 0, "A-", "ka-a KA-B " }, { 0, 5, 12, "B-D", "kb-d " },
        { 0, 0, 0, "zz", "" }, { 0, 0, 0, "АИР", "аир80 " }, // Cyrillic names too
    };
    // One view serves all cases, so the filter has to drop the previous result first; otherwise
    // the names would pile up.
    TMotorList view(false);
    for (const auto& c : cases) {
        FilterMotorList(catalogue, view, c.u, c.i, c.p, c.search);
        std::string names;
        for (int k = 0; k < view.Count(); ++k)
            names += view[k]->Name + " ";
        EXPECT_EQ(names, c.expected) << c.u << " " << c.i << " " << c.p << " " << c.search;
    }
    EXPECT_EQ(catalogue.Count(), 6); // the view never touched the catalogue
}

TEST(MotorFilter, SelectedMotorTakesTheCurrentOfTheVoltageBand)
{
    TMotorListRecord m = Motor("KA", 7.5, 25.36, 14.68, 8.45);
    m.SyncSpeed = 3000;
    m.FactSpeed = 2900;
    m.Frequency = 50;
    m.PolePairs = 1;
    m.CosPhi = 0.88;
    // A voltage within a band comes back unchanged together with that band's current: 430 gives
    // 430 and 14.68. One outside the bands, such as 0, 200 or 751, falls back to 380 and the
    // current for 380.
    struct {
        double u;
        double expectedU, expectedI;
    } cases[] = {
        { 380, 380, 14.68 },
        { 0, 380, 14.68 },
        { 690, 690, 8.45 },
        { 220, 220, 25.36 },
        { 280, 280, 25.36 },
        { 200, 380, 14.68 },
        { 430, 430, 14.68 },
        { 750, 750, 8.45 },
        { 751, 380, 14.68 },
    };
    for (const auto& c : cases) {
        const TSelectedMotor s = SelectedMotorData(m, c.u);
        EXPECT_DOUBLE_EQ(s.U, c.expectedU) << c.u;
        EXPECT_DOUBLE_EQ(s.I, c.expectedI) << c.u;
    }
    const TSelectedMotor s = SelectedMotorData(m, 380);
    EXPECT_EQ(s.Name, "KA");
    EXPECT_DOUBLE_EQ(s.Power, 7.5);
    EXPECT_DOUBLE_EQ(s.Speed, 3000); // the synchronous speed, not the rated one
    EXPECT_DOUBLE_EQ(s.Frequency, 50);
    EXPECT_EQ(s.PolePairs, 1);
    EXPECT_DOUBLE_EQ(s.CosPhi, 0.88);
}

TEST(MotorFormat, FixedAndAdaptiveDecimals)
{
    EXPECT_EQ(MotorNumberText(0.376), "0.38");
    EXPECT_EQ(MotorNumberText(3000), "3000.00");
    // Two decimals are the least. Below 1 there are as many as three significant digits need, so
    // 0.0035 gets five and 0.5 gets three. Eight is the most, which turns 1e-9 into zeros.
    struct {
        double v;
        const char* text;
    } cases[] = {
        { 0.0035, "0.00350" },
        { 0, "0.00000000" },
        { 1.29, "1.29" },
        { 1, "1.00" },
        { 0.5, "0.500" },
        { 0.000578, "0.000578" },
        { 1e-9, "0.00000000" },
        { 145.93, "145.93" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MotorAdaptiveText(c.v), c.text) << c.v;
}

} // namespace
