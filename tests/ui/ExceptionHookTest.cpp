#include "UiTestSupport.h"

#include "app/KtStrUtils.h"
#include "ui/app/KtApplication.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// A window handler that fails on bad input the way the program's handlers
// can: a conversion error escapes it.
class TThrowingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    int Presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override
    {
        ++Presses;
        StrToInt("abc"); // EConvertError
    }
};

TEST(ExceptionHookTest, ThrowingHandlerLogsOneLineAndTheProgramGoesOn)
{
    TLogCapture log;
    TThrowingButton button("Throw");
    button.show();
    QTest::keyClick(&button, Qt::Key_Space);

    const auto lines = log.TextsOf("Exception");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"abc\" is an invalid integer EConvertError: \"abc\" is an invalid integer");

    // The loop still delivers events and the same handler runs again.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(later);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(button.Presses, 2);
    EXPECT_EQ(log.TextsOf("Exception").size(), 2u);
}

TEST(ExceptionHookTest, ExceptionOfNoKnownTypeIsLoggedToo)
{
    TLogCapture log;
    QTimer::singleShot(0, [] { throw 42; });
    QCoreApplication::processEvents();
    const auto lines = log.TextsOf("Exception");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "unknown exception Exception: unknown exception");
}

} // namespace
