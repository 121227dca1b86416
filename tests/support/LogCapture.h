// Collects the log lines written while it lives (the log window's hook).
#pragma once

#include <mutex>
#include <string>
#include <vector>

class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();
    std::vector<std::string> Lines() const;
    // Lines whose source field equals `source`, as "source\ttext" without
    // the ticks and thread columns.
    std::vector<std::string> WithSource(const std::string& source) const;
    size_t Count(const std::string& source, const std::string& text) const;
    bool Contains(const std::string& fragment) const;

private:
    mutable std::mutex FMutex;
    std::vector<std::string> FLines;
};
