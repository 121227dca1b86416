#include "app/Platform.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

std::string PlatformProgramFile()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return "korvatune";
    return std::string(buf, static_cast<size_t>(n));
}

namespace
{

// "ttyS10" after "ttyS9": names compare by their text, then by trailing number.
bool NaturalLess(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        size_t p = s.size();
        while (p > 0 && s[p - 1] >= '0' && s[p - 1] <= '9')
            --p;
        const long num = p < s.size() ? std::stol(s.substr(p)) : -1;
        return std::make_pair(s.substr(0, p), num);
    };
    return split(a) < split(b);
}

} // namespace

std::vector<std::string> PlatformSerialPortNames()
{
    // Every tty the kernel backs by a real device is a serial port, except
    // the legacy 8250 slots that have no UART behind them (type 0).
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it("/sys/class/tty", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code ec2;
        if (!fs::exists(it->path() / "device", ec2))
            continue;
        std::ifstream typeFile(it->path() / "type");
        int type = -1;
        if (typeFile >> type && type == 0)
            continue;
        if (fs::exists("/dev/" + name, ec2))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    for (auto& n : names)
        n = "/dev/" + n;
    return names;
}

bool PlatformIsWine()
{
    return false;
}

std::string PlatformVersionWords()
{
#if defined(__x86_64__) || defined(__aarch64__)
    return " x64 Linux";
#else
    return " Linux";
#endif
}
