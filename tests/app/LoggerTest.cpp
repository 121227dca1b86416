#include "app/Logger.h"
#include "app/KtFiles.h"
#include "app/Settings.h"

#include "LogCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// A tiny pattern matcher for the line shapes: '9' matches one or more
// decimal digits, 'X' one upper-case hexadecimal digit, '*' the rest of the
// line; every other character matches itself.
bool Like(const std::string& text, const std::string& pattern)
{
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        if (c == '*')
            return true;
        if (c == '9') {
            const size_t start = t;
            while (t < text.size() && isdigit(static_cast<unsigned char>(text[t])))
                ++t;
            if (t == start)
                return false;
        } else if (c == 'X') {
            if (t >= text.size()
                || !(isdigit(static_cast<unsigned char>(text[t])) || (text[t] >= 'A' && text[t] <= 'F')))
                return false;
            ++t;
        } else {
            if (t >= text.size() || text[t] != c)
                return false;
            ++t;
        }
    }
    return t == text.size();
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::string text;
    ReadFileBytes(path, text);
    return SplitLines(text);
}

TEST(Logger, LinesCarryTicksThreadSourceAndText)
{
    TLogCapture log;
    Log("TKtModbus.Open", "");
    std::thread([] { Log("TUpdateGridThread.Execute", "a\tb"); }).join();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Like(lines[0], "9\tMain\tTKtModbus.Open\t")) << lines[0];
    EXPECT_TRUE(Like(lines[1], "9\tXXXXXXXX\tTUpdateGridThread.Execute\ta\tb")) << lines[1];
}

TEST(Logger, ACaughtExceptionIsOneLineUnderTheMethodsName)
{
    TLogCapture log;
    LogCaught("TMainForm.Open", std::runtime_error("no such file"));
    EXPECT_EQ(log.WithSource("TMainForm.Open"),
        std::vector<std::string> { "TMainForm.Open\tException : no such file" });
}

TEST(Logger, StartLogWritesTheHeaderAndRotatesToTenFiles)
{
    TAppFolderScope folder;
    const fs::path logDir = fs::path(folder.Dir().Path()) / "log";
    fs::create_directories(logDir);
    // Eleven older files, one of them not a log file; with this run's file
    // that makes twelve, and all count.
    for (int i = 0; i < 11; ++i) {
        const fs::path p = logDir
            / (i == 5 ? "notes.txt"
                      : "Log_2001010" + std::to_string(i % 10) + "_00000" + std::to_string(i / 10) + ".log");
        std::ofstream(p) << "old";
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    TLogCapture log;
    StartLog(LogFolder(), "1.2.3.4 test build");
    const std::string name = fs::path(LogFileName()).filename().string();
    EXPECT_TRUE(Like(name, "Log_9_9.log") && name.size() == 21) << name;

    // Twelve files: the two oldest go, ten stay, listed as 0..9.
    EXPECT_EQ(log.WithSource("Delete").size(), 2u);
    EXPECT_NE(log.WithSource("Delete")[0].find("Log_20010100_000000.log"), std::string::npos);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(log.WithSource(std::to_string(i)).size(), 1u) << i;
    EXPECT_NE(log.WithSource("9")[0].find(name), std::string::npos); // the newest is this run's file
    EXPECT_NE(log.WithSource("3")[0].find("notes.txt"), std::string::npos); // other files count too
    size_t remaining = 0;
    for (const auto& e : fs::directory_iterator(logDir)) {
        (void)e;
        ++remaining;
    }
    EXPECT_EQ(remaining, 10u);

    const auto lines = FileLines(LogFileName());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], name);
    EXPECT_EQ(lines[1], "1.2.3.4 test build"); // the text the log was handed
    EXPECT_EQ(fs::path(LogFileName()).parent_path(), logDir);
    EXPECT_TRUE(Like(log.WithSource("Delete")[0], "Delete\t9.9\t*")) << log.WithSource("Delete")[0];

    // A second start within the same second appends another header block.
    StartLog(LogFolder(), GetVersionText());
    const std::string name2 = fs::path(LogFileName()).filename().string();
    size_t headers = 0;
    for (const auto& l : FileLines(LogFileName()))
        headers += l == name2;
    EXPECT_EQ(headers, name2 == name ? 2u : 1u);
}

TEST(Logger, TwoThreadsLoseAndInterleaveNothing)
{
    TAppFolderScope folder;
    StartLog(LogFolder(), GetVersionText());
    const int perThread = 500;
    auto writer = [](char tag) {
        const std::string payload(200, tag);
        for (int i = 0; i < perThread; ++i)
            Log("T", payload + std::to_string(i));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    int countA = 0, countB = 0;
    for (const auto& line : FileLines(LogFileName())) {
        if (line.find("\tT\t") == std::string::npos)
            continue;
        const std::string text = line.substr(line.find("\tT\t") + 3);
        // A whole line of one writer: 200 equal letters, then its number.
        ASSERT_GT(text.size(), 200u) << line;
        ASSERT_TRUE(text[0] == 'a' || text[0] == 'b') << line;
        ASSERT_EQ(text.find_first_not_of(text[0]), 200u) << line;
        ASSERT_EQ(text.find_first_not_of("0123456789", 200), std::string::npos) << line;
        (text[0] == 'a' ? countA : countB)++;
    }
    EXPECT_EQ(countA, perThread);
    EXPECT_EQ(countB, perThread);
}

TEST(Logger, AnUnwritableLogFolderLosesLinesSilently)
{
    TAppFolderScope folder;
    folder.Dir().Write("log", "a file where the folder should be");
    StartLog(LogFolder(), GetVersionText());
    EXPECT_NO_THROW(Log("X", "y"));
}

// A program folder with non-ASCII letters (C:\\Users\\Иван\\... on Windows,
// where the narrow C library cannot open such names): the log is written
// and its files get their real dates for rotation.
TEST(Logger, AFolderWithCyrillicLettersKeepsItsLog)
{
    TTempDir base;
    const std::string app = base.Path() + "Иван" + PathDelim;
    fs::create_directories(fs::u8path(app));
    SetAppFolder(app);
    struct TRestore {
        ~TRestore() { SetAppFolder(""); }
    } restore;
    TLogCapture log;
    StartLog(LogFolder(), GetVersionText());
    Log("Test", "строка");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(LogFileName(), bytes)) << LogFileName();
    EXPECT_NE(bytes.find("Test\tстрока"), std::string::npos);
    const auto listed = log.WithSource("0");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].find("0\t0\t"), std::string::npos) << listed[0]; // a real date, not 0
}

} // namespace
