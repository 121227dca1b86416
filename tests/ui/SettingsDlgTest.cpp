/*
 * Tests the settings dialog against a real ini file, and the language switch that its OK button
 * sets off. The usual path is to write korvatune.ini into the fixture's application folder, open
 * the dialog, read or change its widgets, click OK, and then compare the stored keys and the
 * globals reloaded from them. A fixed port list keeps the results independent of the machine. The
 * language is shared by the whole process, so the fixture loads English before and after each
 * test. The switching tests are built only with KT_LANG_BUILD_DIR defined and install the Russian
 * catalogue first.
 */
#include "UiTestSupport.h"
#include "support/TempDir.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "ui/app/LogForm.h"
#include "ui/app/SettingsDlg.h"
#include "ui/app/Translation.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

const std::vector<std::string> TestPorts = { "COM3", "COM7" };

// GoogleTest creates a new fixture object for each test, so FFolder exists before SetUp() and
// outlives TearDown(). Both language calls therefore run while the test's application folder is in
// place.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { LoadLanguage("en"); }
    void TearDown() override
    {
        LoadLanguage("en");
        // A hook installed by a test is process-wide and would otherwise still act in the tests
        // after it.
        SetLanguageHook(nullptr);
    }

    std::string Stored(const std::string& section, const std::string& key) const
    {
        // Opens the file anew on each call, so it sees what the dialog really saved. The fallback
        // "<absent>" tells a missing key from a stored value.
        return TIniFile(IniFileName()).ReadString(section, key, "<absent>");
    }
    static std::string Text(const QComboBox* c) { return c->currentText().toUtf8().toStdString(); }
    static std::unique_ptr<TSettingsDialog> Open()
    {
        // The dialog gets no parent, so the returned pointer is its only owner. The function
        // passed in stands in for the system's port search.
        return std::make_unique<TSettingsDialog>(nullptr, [] { return TestPorts; });
    }
    // Presses the real button.
    static void PressOk(TSettingsDialog& d) { QTest::mouseClick(d.ButtonOk, Qt::LeftButton); }

    TAppFolderScope FFolder;
};

TEST_F(SettingsDialogTest, WithoutFileShowsTheDialogDefaults)
{
    auto d = Open();
    EXPECT_EQ(d->PortCombo->count(), 2);
    EXPECT_EQ(d->PortCombo->currentIndex(), -1); // "COM1" is not among the ports
    EXPECT_EQ(Text(d->BaudCombo), "9600");
    EXPECT_EQ(Text(d->ParityCombo), "None");
    EXPECT_EQ(Text(d->StopCombo), "1");
    EXPECT_EQ(Text(d->MinDevAdr), "1");
    EXPECT_EQ(Text(d->MaxDevAdr), "5");
    EXPECT_EQ(Text(d->MinSpeed), "9600");
    EXPECT_EQ(Text(d->MaxSpeed), "115200");
    EXPECT_EQ(d->LanguageIndex(), 1); // "ru"
    EXPECT_EQ(d->MaxDevAdr->count(), 254);
    EXPECT_EQ(d->BaudCombo->count(), 10);
}

TEST_F(SettingsDialogTest, FileRoundTripKeepsCyrillicParityAndUnshownValues)
{
    // "Оdd" begins with a Cyrillic capital O; 300 is no address of the list.
    FFolder.Dir().Write("korvatune.ini",
        "[SERIAL]\r\nPORT=COM7\r\nBAUD=19200\r\nPARITY=\xD0\x9E"
        "dd\r\nSTOPBIT=1.5\r\n[SCAN]\r\nMINDEVADR=3\r\nMAXDEVADR=300\r\n"
        "MINSPEED=2400\r\nMAXSPEED=57600\r\n[CONFIG]\r\nLANGUAGE=en\r\n");
    auto d = Open();
    EXPECT_EQ(Text(d->PortCombo), "COM7");
    EXPECT_EQ(Text(d->BaudCombo), "19200");
    // Entry 1 is odd parity. It is matched by its Cyrillic spelling, yet the globals hold it as
    // the plain letter O, as the last check of this test shows.
    EXPECT_EQ(d->ParityCombo->currentIndex(), 1);
    EXPECT_EQ(Text(d->StopCombo), "1.5");
    EXPECT_EQ(Text(d->MinDevAdr), "3");
    EXPECT_EQ(d->MaxDevAdr->currentIndex(), -1);
    EXPECT_EQ(Text(d->MinSpeed), "2400");
    EXPECT_EQ(Text(d->MaxSpeed), "57600");
    EXPECT_EQ(d->LanguageIndex(), 0);

    // Nothing was edited, so OK must give back the values of the file, including those the dialog
    // could not show.
    PressOk(*d);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("SERIAL", "PORT"), "COM7");
    EXPECT_EQ(Stored("SERIAL", "BAUD"), "19200");
    // The literal is split because d is a hex digit: written in one piece, the escape \x9E would
    // run on into "dd".
    EXPECT_EQ(Stored("SERIAL", "PARITY"),
        "\xD0\x9E"
        "dd");
    EXPECT_EQ(Stored("SERIAL", "STOPBIT"), "1.5");
    EXPECT_EQ(Stored("SCAN", "MINDEVADR"), "3");
    // The combo box had no selection for 300. OK keeps the stored value in that case and does not
    // replace it with an empty text.
    EXPECT_EQ(Stored("SCAN", "MAXDEVADR"), "300");
    EXPECT_EQ(Stored("SCAN", "MINSPEED"), "2400");
    EXPECT_EQ(Stored("SCAN", "MAXSPEED"), "57600");
    EXPECT_EQ(Stored("CONFIG", "LANGUAGE"), "en");
    // OK reloads the globals.
    EXPECT_EQ(ComParamString(), "COM7,19200,O,1.5");
}

TEST_F(SettingsDialogTest, TheConfiguredPortIsShownFirstEvenWhenTheSystemDoesNotListIt)
{
    struct TCase {
        const char* Stored;
        QStringList Entries;
        int Selected;
    };
    const TCase cases[] = {
        { "/dev/pts/7", { "/dev/pts/7", "COM3", "COM7" }, 0 }, // a pseudo-terminal
        { "COM9", { "COM9", "COM3", "COM7" }, 0 }, // an adapter unplugged now
        { "COM7", { "COM3", "COM7" }, 1 }, // listed: no second entry
        { "com7", { "com7", "COM3", "COM7" }, 0 }, // names are compared exactly
    };
    for (const TCase& c : cases) {
        FFolder.Dir().Write("korvatune.ini", std::string("[SERIAL]\r\nPORT=") + c.Stored + "\r\n");
        auto d = Open();
        QStringList entries;
        for (int i = 0; i < d->PortCombo->count(); ++i)
            entries << d->PortCombo->itemText(i);
        EXPECT_EQ(entries, c.Entries) << c.Stored;
        EXPECT_EQ(d->PortCombo->currentIndex(), c.Selected) << c.Stored;
        // OK is pressed without touching the list: the configured name must survive a save even
        // while its port is not present.
        PressOk(*d);
        EXPECT_EQ(Stored("SERIAL", "PORT"), c.Stored);
    }
}

TEST_F(SettingsDialogTest, EachParityEntryReadsBackAsItsLetter)
{
    const std::pair<int, char> cases[] = { { 0, 'N' }, { 1, 'O' }, { 2, 'E' }, { 3, 'M' }, { 4, 'S' } };
    for (const auto& [index, letter] : cases) {
        auto d = Open();
        d->ParityCombo->setCurrentIndex(index);
        PressOk(*d);
        EXPECT_EQ(ComParity, letter) << "entry " << index;
        // A second dialog reads the file just saved, so the entry makes the full trip from index
        // to stored text and back, while ComParity covers the reloaded global.
        EXPECT_EQ(Open()->ParityCombo->currentIndex(), index) << "entry " << index;
    }
}

TEST_F(SettingsDialogTest, LatinOddIsNoEntryAndTheDefaultStays)
{
    FFolder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPARITY=Odd\r\nPORT=/dev/ttyUSB9\r\n");
    auto d = Open();
    // The odd entry is spelt with a Cyrillic first letter, so the Latin word matches nothing.
    // Unlike the address box, which then shows no selection, parity stays on its default, and OK
    // stores that default.
    EXPECT_EQ(Text(d->ParityCombo), "None");
    PressOk(*d);
    EXPECT_EQ(Stored("SERIAL", "PARITY"), "None");
    // A port the list does not show is never overwritten.
    EXPECT_EQ(Stored("SERIAL", "PORT"), "/dev/ttyUSB9");
    EXPECT_EQ(ComPort, "/dev/ttyUSB9");
}

TEST_F(SettingsDialogTest, LanguageRadioGroupWritesTheCode)
{
    // Index 0 is "en", 1 is "ru" and -1 means that neither button is selected. With "de" stored
    // and nothing chosen, OK writes "en".
    struct {
        const char* Stored;
        int ShownIndex;
        int ChosenIndex;
        const char* Written;
    } const cases[] = {
        { "ru", 1, 0, "en" }, { "en", 0, 1, "ru" }, { "de", -1, -1, "en" }, // neither selected
    };
    for (const auto& c : cases) {
        FFolder.Dir().Write("korvatune.ini", std::string("[CONFIG]\r\nLANGUAGE=") + c.Stored + "\r\n");
        auto d = Open();
        EXPECT_EQ(d->LanguageIndex(), c.ShownIndex) << c.Stored;
        d->SetLanguageIndex(c.ChosenIndex);
        PressOk(*d);
        EXPECT_EQ(Stored("CONFIG", "LANGUAGE"), c.Written) << c.Stored;
        EXPECT_EQ(Language, c.Written) << c.Stored;
    }
}

TEST_F(SettingsDialogTest, CancelWritesNothing)
{
    auto d = Open();
    // Changes a value first, so that there is something Cancel has to discard.
    d->BaudCombo->setCurrentIndex(0);
    QTest::mouseClick(d->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // The test starts without a settings file, so its mere existence would prove a write.
    EXPECT_FALSE(std::filesystem::exists(IniFileName()));
}

TEST_F(SettingsDialogTest, UnwritableFileIsShownLoggedAndTheDialogStaysOpen)
{
    // A folder in the settings file's place cannot be replaced by a file.
    std::filesystem::create_directories(IniFileName() + "/x");
    // Both recorders must be in place before the click, as the failed save reports to the message
    // box and the log while the click is handled.
    TLogCapture log;
    TFailureBoxes failures;
    auto d = Open();
    d->show();
    d->BaudCombo->setCurrentIndex(0);
    PressOk(*d);
    ASSERT_EQ(failures.Boxes().size(), 1u);
    EXPECT_EQ(failures.Boxes()[0].Title, "Settings");
    EXPECT_EQ(failures.Boxes()[0].Parent, d.get());
    EXPECT_FALSE(failures.Texts()[0].isEmpty());
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    const auto lines = log.TextsOf("TSettingsDialog.ButtonOkClick");
    ASSERT_EQ(lines.size(), 1u);
    // rfind() with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("Exception : ", 0), 0u) << lines[0];
    EXPECT_TRUE(std::filesystem::is_directory(IniFileName()));
}

#ifdef KT_LANG_BUILD_DIR
class LanguageSwitchTest : public SettingsDialogTest
{
protected:
    void SetUp() override
    {
        // The catalogue is put in place before the base class loads English, so each test starts
        // with English texts and Russian ready to be loaded.
        InstallRussianCatalogue();
        SettingsDialogTest::SetUp();
    }
};

TEST_F(LanguageSwitchTest, OkRetranslatesEveryOpenWindowAtOnce)
{
    // Here the switch has to come from OK alone. The tests below call LoadLanguage() or
    // SwitchLanguage() themselves and need no hook.
    InstallLanguageHook();
    FFolder.Dir().Write("korvatune.ini", "[CONFIG]\r\nLANGUAGE=en\r\n");
    TLogForm log;
    auto d = Open();
    d->show();
    d->SetLanguageIndex(1);
    PressOk(*d);
    // No event processing in between: the windows changed with the switch.
    EXPECT_EQ(log.windowTitle().toStdString(), "Просмотр журнала");
    EXPECT_EQ(d->windowTitle().toStdString(), "Настройки");
    EXPECT_EQ(d->ButtonCancel->text().toStdString(), "Отмена");
    EXPECT_EQ(Language, "ru");

    // The log window stays open through both switches, so this also covers the way back from a
    // catalogue to the built-in texts.
    auto again = Open();
    again->SetLanguageIndex(0);
    PressOk(*again);
    EXPECT_EQ(log.windowTitle().toStdString(), "Log view");
    EXPECT_EQ(Language, "en");
}

TEST_F(LanguageSwitchTest, LoadingAtStartLeavesOpenWindowsAlone)
{
    TLogForm before;
    EXPECT_TRUE(LoadLanguage("ru"));
    // Qt announces a new translator through events. Delivering the queued ones here shows that the
    // open window really keeps its title and is not just late.
    QCoreApplication::processEvents();
    EXPECT_EQ(before.windowTitle().toStdString(), "Log view");
    TLogForm after;
    EXPECT_EQ(after.windowTitle().toStdString(), "Просмотр журнала");
}

TEST_F(LanguageSwitchTest, CodeWithoutCatalogueGivesBuiltInTexts)
{
    TLogForm log;
    ASSERT_TRUE(SwitchLanguage("ru"));
    ASSERT_EQ(log.windowTitle().toStdString(), "Просмотр журнала");
    for (const char* code : { "de", "en", "../ru", "" }) {
        // Returns to Russian in each round, so the English title can come only from the call under
        // test. A false result means no catalogue was loaded, which holds for "en" too, as its
        // texts are built in.
        SwitchLanguage("ru");
        EXPECT_FALSE(SwitchLanguage(code)) << code;
        EXPECT_EQ(log.windowTitle().toStdString(), "Log view") << code;
    }
}
TEST_F(LanguageSwitchTest, QtStandardTextsFollowOnlyALanguageTheProgramSpeaks)
{
    const QString qtRu = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    if (!QFileInfo::exists(qtRu))
        GTEST_SKIP() << "Qt's Russian catalogue is not installed";
    // This text belongs to Qt's own catalogue and not to the program's, so it reveals whether Qt's
    // translation is active.
    auto standardCancel
        = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(); };
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(standardCancel(), "Отмена");
    // Only the program's catalogue goes away; Qt's is still installed. The failed switch must drop
    // Qt's translation as well, or standard buttons would stay Russian beside English texts.
    std::filesystem::remove(LangFolder() + "ru.qm");
    EXPECT_FALSE(SwitchLanguage("ru"));
    EXPECT_EQ(standardCancel(), "Cancel");
}
#endif

} // namespace
