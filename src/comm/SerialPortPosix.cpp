// The serial port on Linux and other POSIX systems, over termios. Opens real
// serial devices and pseudo-terminals alike.
#include "comm/SerialPort.h"

#include "app/KtClock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t SpeedConstant(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
#endif
    default: return B0;
    }
}

class TPosixSerialPort : public TSerialPort {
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
        // while we hold it, as Windows does on its own.
        ::ioctl(FFd, TIOCEXCL);
        FLastError = 0;
    }

    bool Connected() const override { return FFd >= 0; }
    int LastError() const override { return FLastError; }
    std::string LastErrorDesc() const override { return FLastError ? std::strerror(FLastError) : ""; }

    void Config(int baud, int dataBits, char parity, TStopBits stopBits, bool softFlow, bool hardFlow) override
    {
        if (FFd < 0)
            return;
        termios tio {};
        if (::tcgetattr(FFd, &tio) != 0) {
            SetError(errno);
            return;
        }
        ::cfmakeraw(&tio);
        const speed_t speed = SpeedConstant(baud);
        if (speed == B0) {
            // A rate the driver has no constant for cannot be set; the port
            // is unusable rather than silently running at another rate.
            SetError(EINVAL);
            Close();
            FLastError = EINVAL;
            return;
        }
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
        tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
        switch (dataBits) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
        }
        switch (parity) {
        case 'O': tio.c_cflag |= PARENB | PARODD; break;
        case 'E': tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
        // Mark and space parity: a parity bit stuck at 1 or at 0.
        case 'M': tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
#endif
        default: break;
        }
        // termios knows one or two stop bits. One and a half is sent as two:
        // a receiver that expects 1.5 accepts the longer stop time.
        if (stopBits != TStopBits::One)
            tio.c_cflag |= CSTOPB;
        tio.c_cflag |= CLOCAL | CREAD;
        if (hardFlow)
            tio.c_cflag |= CRTSCTS;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (softFlow)
            tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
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
            pollfd p {FFd, POLLOUT, 0};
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
            pollfd p {FFd, POLLIN, 0};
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
};

} // namespace

std::unique_ptr<TSerialPort> CreatePlatformSerialPort() { return std::make_unique<TPosixSerialPort>(); }
