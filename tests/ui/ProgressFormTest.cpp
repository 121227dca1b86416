/*
 * Drives the progress window as a long operation would and checks its widgets directly. Positions
 * go in through SetPosition and come out as the bar's range and value; texts go in through the
 * TProgress interface and come out in Label1. Showing the window disables its owner, and hiding or
 * deleting it gives the owner back. Cancelling only sets a flag, which the next show clears.
 */
#include "UiTestSupport.h"

#include "ui/app/ProgressFormUnit.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

bool IsMarquee(const QProgressBar* bar)
{
    // Qt draws a bar whose minimum and maximum are both 0 as a busy indicator without a
    // percentage.
    return bar->minimum() == 0 && bar->maximum() == 0;
}

TEST(ProgressFormTest, OutOfRangeShowsMarqueeAndALaterPositionABarAgain)
{
    TProgressForm form;
    form.show();
    // One form takes the steps in this order: 50 follows -1 and 101 to show that the range returns
    // from 0..0 to 100. 33.4 gives 33 and 66.6 gives 67, so the value is rounded, not cut off.
    struct {
        double Percent;
        bool Marquee;
        int Value;
    } const steps[] = {
        { -1, true, 0 },
        { 50, false, 50 },
        { 101, true, 0 },
        { 50, false, 50 },
        { 0, false, 0 },
        { 100, false, 100 },
        { 33.4, false, 33 },
        { 66.6, false, 67 },
    };
    for (const auto& s : steps) {
        form.SetPosition(s.Percent);
        EXPECT_EQ(IsMarquee(form.ProgressBar1), s.Marquee) << s.Percent;
        if (!s.Marquee) {
            EXPECT_EQ(form.ProgressBar1->maximum(), 100) << s.Percent;
            EXPECT_EQ(form.ProgressBar1->value(), s.Value) << s.Percent;
        }
    }
}

TEST(ProgressFormTest, OwnerTakesNoInputWhileItShows)
{
    QMainWindow owner;
    owner.show();
    TProgressForm form(&owner);
    form.show();
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.Button1->isEnabled());
    form.hide();
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressFormTest, FreedWhileShownGivesTheOwnerBack)
{
    QMainWindow owner;
    owner.show();
    auto* form = new TProgressForm(&owner);
    form->show();
    ASSERT_FALSE(owner.isEnabled());
    // No hide() comes first: deletion alone must enable the owner, or it would stay dead after an
    // operation that simply destroys its form.
    delete form;
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressFormTest, CancelAndEscapeSetTheFlagAndShowClearsIt)
{
    TProgressForm form;
    form.show();
    EXPECT_FALSE(form.Cancelled());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_TRUE(form.isVisible()); // the operation ends the window, not the button

    form.hide();
    form.show();
    EXPECT_FALSE(form.Cancelled());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_TRUE(form.isVisible());
}

TEST(ProgressFormTest, CarriageReturnStartsTheLabelsSecondLine)
{
    TProgressForm form;
    TProgress& progress = form;
    for (const char* text :
        { "Download to device\r0010", "Download to device\r\n0010", "Download to device\n0010" }) {
        // CR LF must give one line break, not two.
        progress.SetText(text);
        EXPECT_EQ(form.Label1->text().toStdString(), "Download to device\n0010") << text;
    }
}

TEST(ProgressFormTest, AskReturnsTheAnswer)
{
    for (const bool yes : { true, false }) {
        TProgressForm form;
        form.show();
        TModalAnswer answer([yes](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdString(), "Go on?");
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == (yes ? QMessageBox::YesRole : QMessageBox::NoRole))
                    b->click();
        });
        EXPECT_EQ(form.Ask("Go on?"), yes);
        EXPECT_TRUE(answer.Fired());
    }
}

} // namespace
