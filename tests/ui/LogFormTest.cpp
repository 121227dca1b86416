/*
 * Checks the log window by calling Log() and reading back the lines kept. A logged line reaches
 * the window as a posted event, so a test sends the posted events before it looks at Lines(). The
 * window is registered in LogForm while it exists.
 */
#include "ui/app/LogForm.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>
#include <thread>

namespace
{

std::vector<std::string> Fields(const QString& line)
{
    return SplitString(line.toStdString(), '\t');
}

TEST(LogFormTest, KeepsTheLastLines)
{
    TLogForm form;
    for (int i = 1; i <= TLogForm::MaxLines + 1; ++i)
        Log("test", "line " + IntToStr(i));
    QCoreApplication::sendPostedEvents(&form);
    const QStringList lines = form.Lines();
    ASSERT_EQ(lines.size(), TLogForm::MaxLines);
    EXPECT_EQ(Fields(lines.front()).back(), "line 2");
    EXPECT_EQ(Fields(lines.back()).back(), "line 301");
}

TEST(LogFormTest, TakesLinesFromAnotherThread)
{
    TLogForm form;
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            Log("worker", IntToStr(i));
    });
    worker.join();
    Log("main", "after");
    QCoreApplication::sendPostedEvents(&form);
    const QStringList lines = form.Lines();
    ASSERT_EQ(lines.size(), 51);
    for (int i = 0; i < 50; ++i) {
        const auto f = Fields(lines[i]);
        // Four fields divided by tabs: the second names the thread, "Main" or eight characters,
        // and the last is the text.
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(f[1].size(), 8u);
        EXPECT_NE(f[1], "Main");
        EXPECT_EQ(f[3], IntToStr(i));
    }
    EXPECT_EQ(Fields(lines.back())[1], "Main");
}

TEST(LogFormTest, GoneWindowNoLongerTakesLines)
{
    {
        TLogForm form;
        EXPECT_EQ(LogForm, &form);
        // The line is still queued when the window is destroyed and must not be delivered
        // afterwards.
        Log("test", "queued but never shown");
    }
    EXPECT_EQ(LogForm, nullptr);
    Log("test", "after the window");
    QCoreApplication::processEvents();
}

TEST(LogFormTest, CloseOnlyHides)
{
    TLogForm form;
    form.show();
    form.MenuItem2->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(LogForm, &form);
}

} // namespace
