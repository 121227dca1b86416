// The serial port on Linux and other POSIX systems, over termios. Opens real
// serial devices and pseudo-terminals alike.
#include "comm/SerialPort.h"

#include "app/KtClock.h"
#include "comm/TermiosPosix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{

class TPosixSerialPort : public TSerialPort
{
public:
    ~TPosixSerialPort() override { Close(); }

    void Connect(const std::string& portName) override
    {
        Close();
        FFd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) {
            SetError(errno);
            return;
        }
        if (!::isatty(FFd)) {
            SetError(ENOTTY);
            ::close(FFd);
            FFd = -1;
            return;
        }
        // The line has one master: keep other programs from opening the port
        // while we hold it, as Windows does on its own. TIOCEXCL does not stop
        // root, so a second opener is also refused by an advisory lock that
        // every copy of this program takes.
        if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno == EWOULDBLOCK ? EBUSY : errno;
            FBusyPid = err == EBUSY ? LockHolder(FFd) : 0;
            ::close(FFd);
            FFd = -1;
            SetError(err);
            return;
        }
        ::ioctl(FFd, TIOCEXCL);
        FLastError = 0;
    }

    bool Connected() const override { return FFd >= 0; }
    int LastError() const override { return FLastError; }
    std::string LastErrorDesc() const override
    {
        if (FLastError == EBUSY)
            return FBusyPid > 0 ? "port is in use by process " + std::to_string(FBusyPid)
                                : "port is in use by another program";
        return FLastError ? std::strerror(FLastError) : "";
    }

    void Config(
        int baud, int dataBits, char parity, TStopBits stopBits, bool softFlow, bool hardFlow) override
    {
        if (FFd < 0)
            return;
        termios tio {};
        if (::tcgetattr(FFd, &tio) != 0) {
            SetError(errno);
            return;
        }
        if (dataBits != 8 || !MakeLineSettings(tio, baud, parity, stopBits)) {
            // A rate the driver has no constant for (or a frame other than
            // 8 bits) cannot be set; the port is unusable rather than
            // silently running at another setting.
            Close();
            FLastError = EINVAL;
            return;
        }
        if (hardFlow)
            tio.c_cflag |= CRTSCTS;
        if (softFlow)
            tio.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(FFd, TCSANOW, &tio) != 0) {
            SetError(errno);
            return;
        }
        FLastError = 0;
    }

    void SetRTS(bool on) override { SetModemLine(TIOCM_RTS, on); }
    void SetDTR(bool on) override { SetModemLine(TIOCM_DTR, on); }

    void Purge() override
    {
        if (FFd < 0)
            return;
        if (::tcflush(FFd, TCIOFLUSH) != 0)
            SetError(errno);
        else
            FLastError = 0;
    }

    void SendBuffer(const uint8_t* data, size_t count) override
    {
        if (FFd < 0) {
            FLastError = EBADF;
            return;
        }
        size_t done = 0;
        const int64_t deadline = KtTickCount() + 2000;
        while (done < count) {
            const ssize_t n = ::write(FFd, data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                SetError(errno);
                return;
            }
            // Output buffer full: wait until the driver takes more.
            const int64_t left = deadline - KtTickCount();
            if (left <= 0) {
                SetError(ETIMEDOUT);
                return;
            }
            pollfd p { FFd, POLLOUT, 0 };
            ::poll(&p, 1, static_cast<int>(left));
        }
        FLastError = 0;
    }

    bool CanRead(int timeoutMs) override
    {
        if (FFd < 0) {
            FLastError = EBADF;
            return false;
        }
        const int64_t deadline = KtTickCount() + (timeoutMs > 0 ? timeoutMs : 0);
        for (;;) {
            pollfd p { FFd, POLLIN, 0 };
            const int64_t left = deadline - KtTickCount();
            const int rc = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
            if (rc < 0) {
                if (errno == EINTR)
                    continue;
                SetError(errno);
                return false;
            }
            if (rc == 0) {
                FLastError = 0;
                return false;
            }
            if (p.revents & POLLIN) {
                FLastError = 0;
                return true;
            }
            // Hang-up or error without data: the device is gone (an unplugged
            // adapter, a pseudo-terminal whose other side closed).
            SetError(p.revents & POLLNVAL ? EBADF : EIO);
            return false;
        }
    }

    size_t RecvAvailable(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        if (!CanRead(timeoutMs))
            return 0;
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, capacity);
            if (n > 0) {
                FLastError = 0;
                return static_cast<size_t>(n);
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return 0;
            SetError(n == 0 ? EIO : errno);
            return 0;
        }
    }

    void Close() override
    {
        if (FFd >= 0) {
            ::ioctl(FFd, TIOCNXCL);
            ::close(FFd);
            FFd = -1;
        }
    }

private:
    // The process holding the advisory lock on the open file `fd`, from
    // /proc/locks (Linux); 0 when it cannot be told.
    static long LockHolder(int fd)
    {
        struct stat st {
        };
        if (::fstat(fd, &st) != 0)
            return 0;
        std::ifstream locks("/proc/locks");
        std::string line;
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": the holder, then
        // the device (major:minor, hex) and inode of the locked file.
        while (std::getline(locks, line)) {
            std::istringstream in(line);
            std::string slot, kind, mode, access, id;
            long pid = 0;
            if (!(in >> slot >> kind >> mode >> access >> pid >> id) || kind != "FLOCK")
                continue;
            const size_t last = id.rfind(':');
            if (last == std::string::npos)
                continue;
            try {
                if (std::stoull(id.substr(last + 1)) == static_cast<unsigned long long>(st.st_ino))
                    return pid;
            } catch (const std::exception&) {
                continue;
            }
        }
        return 0;
    }
    void SetError(int err) { FLastError = err; }

    void SetModemLine(int line, bool on)
    {
        if (FFd < 0)
            return;
        // Pseudo-terminals and some adapters have no modem lines; that is not
        // a fault of the port.
        if (::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL)
            SetError(errno);
    }

    int FFd = -1;
    int FLastError = 0;
    long FBusyPid = 0; // who held the port when it was refused as busy
};

} // namespace

std::unique_ptr<TSerialPort> CreatePlatformSerialPort()
{
    return std::make_unique<TPosixSerialPort>();
}
