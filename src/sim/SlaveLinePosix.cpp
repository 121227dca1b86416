/*
 * Carries bytes between a file descriptor and the slave, using either the master end of a
 * pseudo-terminal made here or a serial device opened by path. CreatePty or OpenDevice has to
 * succeed first, because the reading loop works on the descriptor they leave in FFd. The loop
 * polls, reads, measures the pause since the previous bytes, feeds the slave and writes back its
 * answers. Hangup and the destructor join the thread before they close descriptors, so the loop
 * does not poll a closed one.
 */
#include "sim/SlaveLine.h"

#include "app/KtClock.h"
#include "comm/TermiosPosix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

void MakeRaw(int fd)
{
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    ::cfmakeraw(&tio);
    // cfmakeraw leaves these two alone: CLOCAL ignores the modem control lines, CREAD enables the
    // receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                // Nothing was written, so p and n stay as they are and the write is tried again
                // after waiting up to 50 ms for room.
                pollfd pf { fd, POLLOUT, 0 };
                ::poll(&pf, 1, 50);
                continue;
            }
            return false;
        }
        // A write may take only part of the data: with n = 8 and w = 5, the next pass sends the
        // last 3 bytes.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

TSlaveLine::TSlaveLine(TModbusSlave& slave)
    : FSlave(slave)
{
}

TSlaveLine::~TSlaveLine()
{
    Stop();
    if (FFd >= 0)
        ::close(FFd);
    if (FKeepFd >= 0)
        ::close(FKeepFd);
    // FLink is set only once the symlink was made here, so a link that could not be created is not
    // removed.
    if (!FLink.empty())
        ::unlink(FLink.c_str());
}

bool TSlaveLine::CreatePty(const std::string& link)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        FError = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Whoever opens the device first finds it raw, not in cooked tty mode.
    MakeRaw(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    FFd = master;
    FKeepFd = slave;
    FIsPty = true;
    FSlavePath = name;
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(name, link.c_str()) != 0) {
            FError = "symlink " + link + ": " + std::strerror(errno);
            return false;
        }
        FLink = link;
    }
    return true;
}

bool TSlaveLine::OpenDevice(const std::string& device, const TLineSettings& settings)
{
    FFd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0) {
        FError = device + ": " + std::strerror(errno);
        return false;
    }
    termios tio {};
    ::tcgetattr(FFd, &tio);
    // termios has a single stop-bit flag, so "1.5" is handled as two, which agrees with the last
    // comparison in SettingsMatch.
    const TStopBits stop = settings.StopBits == "1" ? TStopBits::One : TStopBits::Two;
    if (!MakeLineSettings(tio, settings.Baud, settings.Parity, stop)) {
        FError = "unsupported baud rate " + std::to_string(settings.Baud);
        return false;
    }
    if (::tcsetattr(FFd, TCSANOW, &tio) != 0) {
        FError = device + ": " + std::strerror(errno);
        return false;
    }
    FSlavePath = device;
    FSlave.SetLineBaud(settings.Baud);
    return true;
}

bool TSlaveLine::SettingsMatch() const
{
    if (!FMatch || !FIsPty)
        return true;
    termios tio {};
    if (::tcgetattr(FFd, &tio) != 0)
        return true;
    if (::cfgetospeed(&tio) != BaudToSpeed(FExpect.Baud))
        return false;
    // The master side of a pseudo-terminal does not show PARENB: none and
    // even look alike; odd, mark and space are told apart by PARODD/CMSPAR.
    const bool odd = (tio.c_cflag & PARODD) != 0;
    const bool stick = (tio.c_cflag & CMSPAR) != 0;
    char parity = 'N';
    if (odd && stick)
        parity = 'M';
    else if (stick)
        parity = 'S';
    else if (odd)
        parity = 'O';
    // With 'E' expected and neither flag set, both sides become 'N' and the line is accepted; with
    // 'O' expected it is refused.
    char want = FExpect.Parity == 'E' ? 'N' : FExpect.Parity;
    if (parity != want)
        return false;
    const bool two = (tio.c_cflag & CSTOPB) != 0;
    return two == (FExpect.StopBits != "1");
}

bool TSlaveLine::IsOpen() const
{
    return FFd >= 0;
}

void TSlaveLine::Hangup()
{
    Stop();
    if (FFd >= 0) {
        ::close(FFd);
        // Makes IsOpen false, so Start refuses to run, and keeps the destructor from closing the
        // number again.
        FFd = -1;
    }
    if (FKeepFd >= 0) {
        ::close(FKeepFd);
        FKeepFd = -1;
    }
}

void TSlaveLine::Run()
{
    uint8_t buf[512];
    int64_t lastByte = KtTickCount();
    std::vector<TSlaveReply> replies;
    while (!FStop) {
        pollfd p { FFd, POLLIN, 0 };
        // The 20 ms limit bounds how long Stop waits for an idle line.
        const int rc = ::poll(&p, 1, 20);
        if (rc <= 0 || !(p.revents & POLLIN)) {
            if (rc > 0)
                KtSleep(20); // hang-up with nobody on the other side: wait for one
            continue;
        }
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n <= 0) {
            KtSleep(20);
            continue;
        }
        const int64_t now = KtTickCount();
        const int64_t gap = now - lastByte;
        // Updated before the settings check, so bytes that are then discarded still count as line
        // activity for the next gap.
        lastByte = now;
        if (!SettingsMatch()) {
            // Counts chunks read, not frames.
            ++FGarbled;
            continue;
        }
        replies.clear();
        FSlave.Feed(buf, static_cast<size_t>(n), gap, replies);
        for (const TSlaveReply& r : replies)
            WriteSlaveReply(r, [this](const uint8_t* bytes, size_t count) { WriteAll(FFd, bytes, count); });
    }
}
