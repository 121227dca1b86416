/*
 * Turns a baud rate, parity letter and stop bits into raw 8-bit termios settings. Only the
 * structure passed in is changed; applying it to a port is left to the caller. A rate missing from
 * the table yields B0, and MakeLineSettings then returns false with the structure untouched.
 */
#include "comm/TermiosPosix.h"

speed_t BaudToSpeed(int baud)
{
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
#ifdef B460800
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
#endif
    default:
        return B0;
    }
}

bool MakeLineSettings(termios& tio, int baud, char parity, TStopBits stopBits)
{
    const speed_t speed = BaudToSpeed(baud);
    if (speed == B0)
        return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Cleared first because the structure may hold earlier settings: a leftover PARODD would turn
    // even parity into odd.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    tio.c_cflag |= CS8;
    switch (parity) {
    case 'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 'E':
        tio.c_cflag |= PARENB;
        break;
#ifdef CMSPAR
    // Mark and space parity: a parity bit stuck at 1 or at 0.
    case 'M':
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 'S':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
#endif
    default:
        break;
    }
    // termios knows only one or two stop bits, so one and a half becomes two.
    if (stopBits != TStopBits::One)
        tio.c_cflag |= CSTOPB;
    // CLOCAL ignores the modem status lines; CREAD switches the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // With software flow control on, the bytes 0x11 and 0x13 could be swallowed as XON and XOFF
    // instead of arriving as data.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both values 0 a read returns at once, even empty-handed, so any waiting must happen
    // before it.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return true;
}
