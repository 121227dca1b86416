/*
 * Writes tab-separated log lines to a file per start and passes each one to an optional sink. Log,
 * LogCaught and LogException shape the text and end in LogLine, which adds the tick count and
 * thread, then calls the sink and appends to the file under one mutex. Until StartLog has set the
 * file name, lines reach only the sink. StartLog also has RotateLogFiles thin out the log folder,
 * which reports through Log and so must run with the mutex free.
 */
#include "app/Logger.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace
{

uint32_t CurrentThreadId()
{
#ifdef _WIN32
    return static_cast<uint32_t>(GetCurrentThreadId());
#else
    return static_cast<uint32_t>(::syscall(SYS_gettid));
#endif
}

// Starts as the thread that initialises this variable; SetMainThread can move it later. It is
// atomic because every thread that logs reads it.
std::atomic<uint32_t> gMainThreadId { CurrentThreadId() };

// Guards the file name, the sink and the append itself: lines from several
// threads are written whole, one after another, and none is lost.
std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}
std::string gLogFileName;
TLogLineSink gSink;

// The caller holds LogMutex. Opening and closing for each line hands it to the system before the
// call returns.
void AppendToFile(const std::string& fileName, const std::string& line)
{
    if (fileName.empty())
        return;
    std::FILE* f = OpenFileUtf8(fileName, "ab");
    if (!f)
        f = OpenFileUtf8(fileName, "wb");
    if (!f)
        return; // a line that cannot be written is lost silently
    std::fwrite(line.data(), 1, line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
}

std::string LogFolderPath()
{
    return AppFolder() + "log";
}

// A file's modification time as a day count since 1899-12-30 in local time,
// the date-time value rotation sorts by.
double FileDateTime(const std::string& path)
{
    std::time_t t = 0;
    double frac = 0;
    // A file whose time cannot be read gets 0, sorts as the oldest and is the first to go in
    // rotation.
    if (!FileModifiedTime(path, t, frac))
        return 0;
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    // Days from 1899-12-30 to the local calendar date, then the time of day.
    std::tm base {};
    base.tm_year = local.tm_year;
    base.tm_mon = local.tm_mon;
    base.tm_mday = local.tm_mday;
    base.tm_hour = 12; // midday keeps daylight-saving shifts out of the day count
    base.tm_isdst = -1;
    const std::time_t dayNoon = std::mktime(&base);
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. With UTC as local time, noon on
    // 1970-01-02 is 129600 seconds, or 1.5 days, which floors to 1 and gives 25570; 06:00 that day
    // then adds 0.25.
    const double days = std::floor(static_cast<double>(dayNoon) / 86400.0) + 25569.0;
    const double secs = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
    return days + secs / 86400.0;
}

} // namespace

std::string LogFileName()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    return gLogFileName;
}

void SetMainThread()
{
    gMainThreadId = CurrentThreadId();
}

bool IsMainThread()
{
    return CurrentThreadId() == gMainThreadId.load();
}

std::string LogThreadText()
{
    // Thread 4660 is shown as "00001234".
    return IsMainThread() ? std::string("Main") : IntToHex(CurrentThreadId(), 8);
}

void Log(const std::string& source, const std::string& text)
{
    LogLine(source + "\t" + text);
}

void LogCaught(const std::string& source, const std::exception& e)
{
    Log(source, std::string("Exception : ") + e.what());
}

void LogLine(const std::string& text)
{
    // The tick is read before the lock is taken, so with several threads the ticks in the file may
    // be slightly out of order.
    const std::string line = IntToStr(KtTickCount()) + "\t" + LogThreadText() + "\t" + text;
    std::lock_guard<std::mutex> lock(LogMutex());
    // The sink runs with the mutex held, and the mutex is not recursive: a sink that logs or calls
    // SetLogLineSink would lock itself out.
    if (gSink) {
        try {
            gSink(line);
        } catch (...) {
            // the window's trouble must never reach the caller
        }
    }
    AppendToFile(gLogFileName, line);
}

void SetLogLineSink(TLogLineSink sink)
{
    // Since sinks run under this mutex, the old one is no longer running once it has been
    // replaced.
    std::lock_guard<std::mutex> lock(LogMutex());
    gSink = std::move(sink);
}

void StartLog()
{
    std::error_code ec;
    fs::create_directories(fs::u8path(LogFolderPath()), ec);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &local);
    const std::string name = std::string("Log_") + stamp + ".log";
    const std::string path = LogFolderPath() + PathDelim + name;
    {
        // The two heading lines go straight to AppendToFile, as LogLine would take the mutex
        // again. The block ends before the rotation for the same reason.
        std::lock_guard<std::mutex> lock(LogMutex());
        gLogFileName = path;
        AppendToFile(path, name);
        AppendToFile(path, GetVersionText());
    }
    RotateLogFiles();
}

void RotateLogFiles()
{
    struct TFileRec {
        std::string Key;
        std::string FileName;
    };
    std::vector<TFileRec> files;
    std::error_code ec;
    const std::string folder = LogFolderPath();
    for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // Everything in the folder that is not a directory counts as a log, whatever its name.
        if (it->is_directory(ec2))
            continue;
        const std::string name = it->path().filename().u8string();
        files.push_back({ FormatFixed(FileDateTime(it->path().u8string()), 6), name });
    }
    // Keys sort as text; for the dates concerned that is oldest first.
    std::stable_sort(
        files.begin(), files.end(), [](const TFileRec& a, const TFileRec& b) { return a.Key < b.Key; });
    size_t first = 0;
    // Keeps the ten newest: with 13 files the first three are removed. A failed removal is ignored
    // and still counts.
    while (files.size() - first > 10) {
        const TFileRec& r = files[first];
        Log("Delete", r.Key + "\t" + r.FileName);
        std::error_code ec3;
        fs::remove(fs::u8path(folder + PathDelim + r.FileName), ec3);
        ++first;
    }
    // The files kept are listed from 0, oldest first.
    for (size_t i = first; i < files.size(); ++i)
        Log(IntToStr(static_cast<int64_t>(i - first)), files[i].Key + "\t" + files[i].FileName);
}

void LogException(const std::string& className, const std::string& message)
{
    Log("Exception", message + " " + className + ": " + message);
}
