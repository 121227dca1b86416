/*
 * Checks the licence gate that AcceptAgreementWindow puts before the program: its return value,
 * whether a window appears and what ends up under LICENSE/ACCEPT in the settings. Each test
 * creates a TModalAnswer before calling the gate, because the call returns only once the window
 * has been answered, and Fired() then tells whether a window came up. The fixture supplies the
 * agreement text; the last test goes without it.
 */
#include "UiTestSupport.h"
#include "support/TempDir.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "ui/app/LicenseFrm.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{

const std::string AgreementText = "Лицензионное соглашение\r\nTerms of use.\r\n";

class AgreementGateTest : public ::testing::Test
{
protected:
    void SetUp() override { FFolder.Dir().Write("license/license.txt", AgreementText); }
    std::string Accepted() const
    {
        // The default stands for a missing key, so a declined run can be told from one that stored
        // some value.
        return TIniFile(IniFileName()).ReadString("LICENSE", "ACCEPT", "<absent>");
    }

    TAppFolderScope FFolder;
};

TEST_F(AgreementGateTest, AcceptIsStoredAndNotAskedAgain)
{
    std::string shown;
    TModalAnswer answer([&shown](QWidget* w) {
        auto* form = qobject_cast<TLicenseForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle().toStdString(), "Licensing Agreement");
        shown = form->Memo1->toPlainText().toStdString();
        QTest::mouseClick(form->AcceptButton, Qt::LeftButton);
    });
    EXPECT_TRUE(AcceptAgreementWindow());
    EXPECT_TRUE(answer.Fired());
    // The file's CRLF line ends come back from the text box as plain LF.
    EXPECT_EQ(shown, "Лицензионное соглашение\nTerms of use.\n");
    EXPECT_EQ(Accepted(), "YES");

    // Would close a repeated window so the test cannot hang; not firing proves the stored YES was
    // enough.
    TModalAnswer second([](QWidget* w) { w->close(); });
    EXPECT_TRUE(AcceptAgreementWindow());
    EXPECT_FALSE(second.Fired());
}

TEST_F(AgreementGateTest, DeclineAndEscapeLeaveTheKeyUnset)
{
    TModalAnswer decline(
        [](QWidget* w) { QTest::mouseClick(qobject_cast<TLicenseForm*>(w)->DeclineButton, Qt::LeftButton); });
    EXPECT_FALSE(AcceptAgreementWindow());
    EXPECT_TRUE(decline.Fired());
    EXPECT_EQ(Accepted(), "<absent>");

    TModalAnswer escape([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(AcceptAgreementWindow());
    EXPECT_TRUE(escape.Fired());
    EXPECT_EQ(Accepted(), "<absent>");
}

TEST_F(AgreementGateTest, OnlyExactYesCountsAsAccepted)
{
    // Differs from the stored form only in case, yet the window must still come up.
    FFolder.Dir().Write("korvatune.ini", "[LICENSE]\r\nACCEPT=yes\r\n");
    TModalAnswer decline([](QWidget* w) { qobject_cast<TLicenseForm*>(w)->DeclineButton->click(); });
    EXPECT_FALSE(AcceptAgreementWindow());
    EXPECT_TRUE(decline.Fired());
}

// A settings file that cannot keep the answer (a folder in its place): the
// user is told, and the program opens for this run.
TEST_F(AgreementGateTest, AnAcceptanceTheSettingsCannotKeepIsToldAndHolds)
{
    std::filesystem::create_directories(std::filesystem::u8path(IniFileName()));
    std::string told;
    std::unique_ptr<TModalAnswer> box;
    TModalAnswer accept([&](QWidget* w) {
        // Armed before the click and owned by the test body, so it outlives this callback if the
        // message box opens later.
        box = std::make_unique<TModalAnswer>([&told](QWidget* b) {
            if (auto* m = qobject_cast<QMessageBox*>(b))
                told = m->text().toStdString();
            // Closes whatever window came, even one of another type; told then stays empty and the
            // text check fails.
            b->close();
        });
        qobject_cast<TLicenseForm*>(w)->AcceptButton->click();
    });
    EXPECT_TRUE(AcceptAgreementWindow());
    EXPECT_NE(told.find("could not be stored"), std::string::npos) << told;
}

TEST(AgreementGateMissingTest, MissingAgreementGivesFalseWithoutAWindow)
{
    TAppFolderScope folder;
    // Acceptance is already stored, so the false result can only come from the absent agreement
    // text.
    folder.Dir().Write("korvatune.ini", "[LICENSE]\r\nACCEPT=YES\r\n");
    TModalAnswer never([](QWidget* w) { w->close(); });
    EXPECT_FALSE(AcceptAgreementWindow());
    EXPECT_FALSE(never.Fired());
}

} // namespace
