/*
 * Stores each line the logger passes to its sink and answers queries from copies, so the mutex is
 * held only while storing or copying, not while searching.
 */
#include "LogCapture.h"

#include "app/Logger.h"

TLogCapture::TLogCapture()
{
    SetLogLineSink([this](const std::string& line) {
        std::lock_guard<std::mutex> l(FMutex);
        FLines.push_back(line);
    });
}

TLogCapture::~TLogCapture()
{
    // The sink holds a pointer to this object, so it must be removed before the members go.
    SetLogLineSink(nullptr);
}

std::vector<std::string> TLogCapture::Lines() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FLines;
}

std::vector<std::string> TLogCapture::WithSource(const std::string& source) const
{
    std::vector<std::string> out;
    for (const std::string& line : Lines()) {
        // ticks TAB thread TAB source TAB text
        const size_t t1 = line.find('\t');
        const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            continue;
        // For "12\t7\tcomm\tsent" the rest is "comm\tsent" and its source "comm". A line with
        // fewer than two tabs is skipped.
        const std::string rest = line.substr(t2 + 1);
        const size_t t3 = rest.find('\t');
        if (rest.substr(0, t3) == source)
            out.push_back(rest);
    }
    return out;
}

size_t TLogCapture::Count(const std::string& source, const std::string& text) const
{
    size_t n = 0;
    for (const std::string& l : WithSource(source))
        if (l == source + "\t" + text)
            ++n;
    return n;
}

bool TLogCapture::Contains(const std::string& fragment) const
{
    for (const std::string& l : Lines())
        if (l.find(fragment) != std::string::npos)
            return true;
    return false;
}
