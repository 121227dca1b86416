// The Linux side of the Windows serial tests, on pseudo-terminals that Wine
// maps to COM ports.
//   kt_win_line_peer LINK
//     a Modbus slave on a new pseudo-terminal linked as LINK, with the
//     register map and line settings tests/comm/SerialPortWin32Test.cpp
//     expects;
//   kt_win_line_peer --pair LINK_A LINK_B
//     two pseudo-terminals joined like a null-modem cable: what one side
//     writes, the other reads (for a slave and a master both on Windows).
// Prints the device path(s) on its first line and serves until it is
// stopped (SIGINT, SIGTERM).
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{

std::atomic<bool> gStop { false };

extern "C" void OnSignal(int)
{
    gStop = true;
}

int ServeSlave(const char* link)
{
    TModbusSlave slave(7);
    slave.DefineRegister(100, 1500);
    slave.DefineRegister(101, 0, true); // write-only
    slave.Faults().ExceptionRegs[102] = 3;
    slave.Faults().SilentRegs.insert(103);
    slave.Faults().StallRegs[104] = 400; // a reply that stalls longer than the time-out
    slave.DefineRegister(104, 44);
    TSlaveLine line(slave);
    if (!line.CreatePty(link)) {
        std::fprintf(stderr, "kt_win_line_peer: %s\n", line.ErrorText().c_str());
        return 1;
    }
    // Frames sent with other settings are garbage to this slave, as on a cable.
    line.MatchSettings({ 19200, 'O', "1" });
    line.Start();
    std::printf("%s\n", line.SlavePath().c_str());
    std::fflush(stdout);
    while (!gStop)
        ::usleep(100 * 1000);
    line.Stop();
    return 0;
}

struct TEnd {
    int Master = -1;
    int Slave = -1; // kept open so the pseudo-terminal never hangs up idle
    std::string Path;
};

bool OpenEnd(const char* link, TEnd& end)
{
    char name[256] = {};
    if (::openpty(&end.Master, &end.Slave, name, nullptr, nullptr) != 0)
        return false;
    termios tio {};
    ::tcgetattr(end.Slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(end.Slave, TCSANOW, &tio);
    end.Path = name;
    ::unlink(link);
    return ::symlink(name, link) == 0;
}

void Relay(int from, int to)
{
    uint8_t buf[512];
    const ssize_t n = ::read(from, buf, sizeof buf);
    for (ssize_t done = 0; n > 0 && done < n;) {
        const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno != EINTR && errno != EAGAIN)
            return;
        if (w > 0)
            done += w;
    }
}

int ServePair(const char* linkA, const char* linkB)
{
    TEnd a, b;
    if (!OpenEnd(linkA, a) || !OpenEnd(linkB, b)) {
        std::fprintf(stderr, "kt_win_line_peer: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%s %s\n", a.Path.c_str(), b.Path.c_str());
    std::fflush(stdout);
    while (!gStop) {
        pollfd p[2] = { { a.Master, POLLIN, 0 }, { b.Master, POLLIN, 0 } };
        if (::poll(p, 2, 100) <= 0)
            continue;
        if (p[0].revents & POLLIN)
            Relay(a.Master, b.Master);
        if (p[1].revents & POLLIN)
            Relay(b.Master, a.Master);
        if ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR))
            ::usleep(20 * 1000); // a side nobody holds: wait for one
    }
    ::unlink(linkA);
    ::unlink(linkB);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (argc == 2)
        return ServeSlave(argv[1]);
    if (argc == 4 && std::string(argv[1]) == "--pair")
        return ServePair(argv[2], argv[3]);
    std::fprintf(stderr, "usage: kt_win_line_peer LINK | kt_win_line_peer --pair LINK_A LINK_B\n");
    return 2;
}
