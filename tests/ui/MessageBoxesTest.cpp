// The program's message boxes: wide enough for their titles in both
// languages, and a failure is shown over the user's window and logged.
#include "UiTestSupport.h"

#include "model/KtMessages.h"
#include "ui/app/KtApplication.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace
{

// Each title is measured in the MDI title bar font, and the box must be at least that wide plus
// 100 pixels for the title bar buttons. The set runs from long Russian and English titles down to
// a single letter.
TEST(MessageBoxes, ABoxIsWideEnoughForItsTitleBesideTheTitleBarButtons)
{
    const QString titles[] = { QStringLiteral("Download parameters to device"),
        QStringLiteral("Загрузка параметров в устройство"), QStringLiteral("Чтение параметров из устройства"),
        QStringLiteral("K") };
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    for (const QString& title : titles) {
        QMessageBox box(
            QMessageBox::Question, title, QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel);
        FitTitle(box);
        box.show();
        // The pending show and layout events run first, so the width read below is the one the box
        // really has on screen.
        QCoreApplication::processEvents();
        EXPECT_GE(box.width(), fm.horizontalAdvance(title) + 100) << ToStd(title);
    }
}

// The questions (delete confirmations and the like) are fitted as the
// failures are, and give back the button the user pressed.
TEST(MessageBoxes, AQuestionIsWideEnoughForItsTitleAndGivesTheChosenButton)
{
    const QString title = QStringLiteral("Удаление параметров из списка устройства");
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    for (const QMessageBox::StandardButton chosen : { QMessageBox::Ok, QMessageBox::Cancel }) {
        // The width is copied out while the box is open, because AskUser gives back just the
        // button. If the answer never ran, the 0 fails the width check below.
        int width = 0;
        // The answer is set up before AskUser, which does not return until its box is closed.
        TModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            width = box->width();
            box->button(chosen)->click();
        });
        // Cancel is the default button here. Going through both Ok and Cancel shows that the
        // result follows the click and not the default.
        const QMessageBox::StandardButton got = AskUser(nullptr, QMessageBox::Question, title,
            QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        EXPECT_TRUE(answer.Fired());
        EXPECT_EQ(got, chosen);
        EXPECT_GE(width, fm.horizontalAdvance(title) + 100);
    }
}

TEST(MessageBoxes, AFailureIsShownAsAWarningOverTheWindowAndLogged)
{
    TLogCapture log;
    QWidget window;
    window.show();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    TModalAnswer answer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        box->accept();
    });
    ShowFailure(
        &window, "TTest.Export", QStringLiteral("Export"), QStringLiteral("Cannot create file x.csv"));
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(title, "Export");
    EXPECT_EQ(text, "Cannot create file x.csv");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(parent, &window);
    // The log line joins title and text with " : " and is filed under the source name given as the
    // second argument.
    EXPECT_EQ(log.TextsOf("TTest.Export"), std::vector<std::string> { "Export : Cannot create file x.csv" });
}

// The core's failures (a description file that cannot be read) come in the
// failure box over the window the user is in; its plain messages (a
// script's ShowMessage) stay information.
TEST(MessageBoxes, TheCoresFailuresUseTheFailureBoxAndItsMessagesStayInformation)
{
    InstallShowMessageHook();
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    struct TShown {
        QString Title, Text;
        QMessageBox::Icon Icon;
    };
    std::vector<TShown> shown;
    // The failure goes first, so shown[0] is the warning and shown[1] the information box.
    for (const bool failure : { true, false }) {
        TModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            shown.push_back({ box->windowTitle(), box->text(), box->icon() });
            box->accept();
        });
        if (failure)
            ShowFailureMessage("Invalid address in parameter P (x) in file d.param");
        else
            ShowMessage("Motor ready");
        EXPECT_TRUE(answer.Fired());
    }
    // Both hooks are removed before the ASSERT below, which may leave the test early and would
    // otherwise let them reach later tests.
    SetShowMessageHook(nullptr);
    SetFailureMessageHook(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    // ShowFailureMessage takes no title, so the box carries the program's name.
    EXPECT_EQ(shown[0].Title, "Korvatune");
    EXPECT_EQ(shown[0].Text, "Invalid address in parameter P (x) in file d.param");
    EXPECT_EQ(shown[0].Icon, QMessageBox::Warning);
    EXPECT_EQ(shown[1].Text, "Motor ready");
    EXPECT_EQ(shown[1].Icon, QMessageBox::Information);
}

} // namespace
