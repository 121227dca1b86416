/*
 * Checks how the settings are loaded from the ini file into global variables, how the folders are
 * derived from the program folder, and how the licence agreement is asked for and remembered. The
 * SettingsTest cases run against a temporary program folder: they write korvatune.ini or
 * license.txt there, call the settings functions and look at the globals or at the stored keys.
 * The globals outlive a single test, so LoadConfig must run before they are compared. The IniFile
 * cases work on TIniFile directly and compare the text of the file after a save.
 */
#include "app/Settings.h"
#include "app/IniFile.h"

#include "LogCapture.h"
#include "TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace
{

// GoogleTest builds a new fixture for each test, so no test sees an ini or licence file written by
// another.
class SettingsTest : public ::testing::Test
{
protected:
    TAppFolderScope Folder;
    void WriteIni(const std::string& text) { Folder.Dir().Write("korvatune.ini", text); }
};

TEST_F(SettingsTest, WithoutASettingsFileTheDefaultsHold)
{
    LoadConfig();
    EXPECT_EQ(ComParamString(), "COM1,9600,N,1");
    EXPECT_EQ(Language, "ru");
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(ReadPortSetting(), "COM1");
}

TEST_F(SettingsTest, ParityTextsAreComparedExactly)
{
    // The Cyrillic letters are given as UTF-8 bytes. Those literals are split in two because a hex
    // escape swallows every hex digit that follows: "\x9Edd" would be read as one oversized
    // number. Whatever matches no known text exactly, the empty text included, gives N.
    const struct {
        const char* stored;
        char letter;
    } cases[] = {
        { "None", 'N' },
        { "\xD0\x9E"
          "dd",
            'O' }, // Cyrillic capital O, then Latin "dd"
        { "Odd", 'N' }, // all Latin: not recognised
        { "Even", 'E' },
        { "\xD0\x9C"
          "ark",
            'M' }, // Cyrillic capital EM
        { "Mark", 'N' },
        { "Space", 'S' },
        { "even", 'N' },
        { "", 'N' },
    };
    for (const auto& c : cases) {
        WriteIni(std::string("[SERIAL]\r\nPARITY=") + c.stored + "\r\n");
        LoadConfig();
        EXPECT_EQ(ComParity, c.letter) << c.stored;
    }
    EXPECT_STREQ(ParityTexts[1], "Оdd");
    EXPECT_EQ(ParityTextFromLetter('M'),
        "\xD0\x9C"
        "ark");
}

TEST_F(SettingsTest, LoadConfigReadsTheSerialAndConfigKeys)
{
    WriteIni("[SERIAL]\nPORT=COM3\nBAUD=19200\nPARITY=Even\nSTOPBIT=2\n[CONFIG]\nLANGUAGE=en\nDEBUG=1\n");
    std::string hooked;
    // The hook refers to the local string, so it is removed again before that string goes out of
    // scope.
    SetLanguageHook([&](const std::string& code) { hooked = code; });
    LoadConfig();
    SetLanguageHook(nullptr);
    EXPECT_EQ(ComParamString(), "COM3,19200,E,2");
    EXPECT_EQ(Language, "en");
    EXPECT_EQ(hooked, "en");
    EXPECT_TRUE(DebugMode);

    // The new file holds nothing but a baud rate that is no number: the result must be the default
    // 9600, not the 19200 left by the load before.
    WriteIni("[SERIAL]\nBAUD=abc\n");
    LoadConfig();
    EXPECT_EQ(ComBaud, 9600);
    // A global, put back by hand so that debug mode does not leak into later tests.
    DebugMode = false;
}

TEST_F(SettingsTest, FoldersSitBesideTheProgramFile)
{
    const std::string app = Folder.Dir().Path();
    EXPECT_EQ(AppFolder(), app);
    EXPECT_EQ(DataFolder(), app + "data" + PathDelim);
    EXPECT_EQ(LicenseFolder(), app + "license" + PathDelim);
    EXPECT_EQ(ImagesFolder(), app + "images" + PathDelim);
    EXPECT_EQ(IniFileName(), app + "korvatune.ini");
    // Given without a trailing delimiter, which DataFolder() must add. The empty string below
    // removes the override and brings back the default folder.
    SetDataFolder("/somewhere/else");
    EXPECT_EQ(DataFolder(), std::string("/somewhere/else") + PathDelim);
    SetDataFolder("");
    EXPECT_EQ(DataFolder(), app + "data" + PathDelim);
}

TEST_F(SettingsTest, AgreementGate)
{
    // Counts how often the agreement was really put before the user; both callbacks add to it.
    int shown = 0;
    auto decline = [&](const std::string&) {
        ++shown;
        return false;
    };
    auto accept = [&](const std::string& text) {
        ++shown;
        EXPECT_EQ(text, "Terms");
        return true;
    };
    EXPECT_FALSE(AcceptAgreement(accept)); // no license.txt: false, nothing shown
    EXPECT_EQ(shown, 0);
    Folder.Dir().Write("license/license.txt", "Terms");
    EXPECT_FALSE(AcceptAgreement(decline));
    // The default "unset" comes back only if the key is missing, so this shows that declining
    // stores nothing.
    EXPECT_EQ(ReadIniString("LICENSE", "ACCEPT", "unset"), "unset");
    EXPECT_TRUE(AcceptAgreement(accept));
    EXPECT_EQ(ReadIniString("LICENSE", "ACCEPT", ""), "YES");
    // The declining callback would give false if it were called, so true can come only from the
    // stored YES.
    EXPECT_TRUE(AcceptAgreement(decline)); // accepted once: never shown again
    // One refusal and one acceptance; the first call and the last showed nothing.
    EXPECT_EQ(shown, 2);
}

// A settings file that cannot be written (here a folder stands in its
// place) must not end the program when the agreement is accepted.
TEST_F(SettingsTest, AnAcceptanceTheSettingsFileCannotKeepHoldsForThisRun)
{
    Folder.Dir().Write("license/license.txt", "Terms");
    std::filesystem::create_directories(std::filesystem::u8path(IniFileName()));
    TLogCapture log;
    std::string storeError;
    // The answer counts although it could not be stored; the reason goes to the caller through the
    // second argument and once to the log.
    EXPECT_TRUE(AcceptAgreement([](const std::string&) { return true; }, &storeError));
    EXPECT_NE(storeError.find("Cannot write"), std::string::npos) << storeError;
    EXPECT_EQ(log.WithSource("AcceptAgreement").size(), 1u);
    EXPECT_NO_THROW(
        AcceptAgreement([](const std::string&) { return true; })); // no place for the error: still no throw
}

TEST_F(SettingsTest, VersionTextHasFourNumbersAndPlatformWords)
{
    const std::string v = GetVersionText();
    const std::string numbers = v.substr(0, v.find(' '));
    // Three dots in the part before the first space mean four numbers, as in 1.2.3.4.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), '.'), 3) << v;
    EXPECT_NE(v.find(" x64"), std::string::npos) << v;
}

TEST(IniFile, ReadsWritesAndKeepsWhatItDoesNotUnderstand)
{
    TTempDir dir;
    dir.Write("a.ini", "; comment\r\n[GRID]\r\nCOLWIDTH=120\r\nFlag=1\r\n\r\n[grid]\r\nCOLWIDTH=7\r\n");
    {
        // The block matters: the changes reach the disk when the TIniFile is destroyed, and the
        // file is read right after it.
        TIniFile ini(dir.File("a.ini"));
        EXPECT_EQ(ini.ReadInteger("GRID", "COLWIDTH", 0), 120);
        EXPECT_EQ(ini.ReadInteger("grid", "COLWIDTH", 0), 7); // sections compare exactly
        EXPECT_EQ(ini.ReadString("GRID", "colwidth", "none"), "none");
        EXPECT_TRUE(ini.ReadBool("GRID", "Flag", false));
        EXPECT_FALSE(ini.ReadBool("GRID", "Missing", false));
        EXPECT_EQ(ini.ReadInteger("GRID", "Flag2", -5), -5);
        // Only the first equals sign separates key from value, so x=y must survive being written
        // and read back.
        ini.WriteString("GRID", "NEW", "x=y");
        ini.WriteInteger("WINDOW", "WIDTH", 800);
        ini.EraseSection("grid");
    }
    const std::string text = dir.Read("a.ini");
    // The comment and the untouched keys stay as they were, NEW joins the end of its own section
    // before the blank line, and the new section goes to the end of the file.
    EXPECT_EQ(
        text, "; comment\r\n[GRID]\r\nCOLWIDTH=120\r\nFlag=1\r\nNEW=x=y\r\n\r\n[WINDOW]\r\nWIDTH=800\r\n");
    TIniFile again(dir.File("a.ini"));
    EXPECT_EQ(again.ReadString("GRID", "NEW", ""), "x=y");
    EXPECT_FALSE(again.SectionExists("grid"));
}

TEST(IniFile, AValueCannotBreakTheFileIntoLines)
{
    TTempDir dir;
    {
        TIniFile ini(dir.File("b.ini"));
        // Written as it stands, this value would add a section EVIL on the next load. The line
        // breaks are dropped and the rest is kept, which leaves one harmless line.
        ini.WriteString("S", "K", "one\r\n[EVIL]\r\nX=1");
    }
    TIniFile ini(dir.File("b.ini"));
    EXPECT_FALSE(ini.SectionExists("EVIL"));
    EXPECT_EQ(ini.ReadString("S", "K", ""), "one[EVIL]X=1");
}

TEST(IniFile, AFailedSaveKeepsTheOldFile)
{
    TTempDir dir;
    dir.Write("c.ini", "[S]\r\nK=old\r\n");
    // The folder does not exist, so nothing can be saved there. Creating the object and changing a
    // key still succeed; the error comes from UpdateFile.
    TIniFile ini(dir.File("missing-folder/c.ini"));
    ini.WriteString("S", "K", "new");
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    EXPECT_EQ(dir.Read("c.ini"), "[S]\r\nK=old\r\n");
}

} // namespace
