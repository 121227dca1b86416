// The serial port as the Modbus master needs it: nothing more. One object per
// open; platform implementations live in SerialPortPosix.cpp and
// SerialPortWin32.cpp, tests use a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class TStopBits { One, OneAndHalf, Two };

class TSerialPort
{
public:
    virtual ~TSerialPort() = default;

    // Opens the named port; afterwards Connected, LastError and LastErrorDesc tell.
    virtual void Connect(const std::string& portName) = 0;
    virtual bool Connected() const = 0;
    // The operating system's error code of the last operation, 0 when it succeeded.
    // Codes 5 to 10 mean the port is no longer usable (on Linux these are the
    // errno values EIO, ENXIO, E2BIG, ENOEXEC, EBADF, ECHILD; on Windows access
    // denied, invalid handle, ...): an unplugged adapter or a pseudo-terminal
    // whose other side closed reports EIO.
    virtual int LastError() const = 0;
    virtual std::string LastErrorDesc() const = 0;

    // Baud rate, 8 data bits, parity letter N/O/E/M/S, stop bits; no flow control.
    virtual void Config(int baud, int dataBits, char parity, TStopBits stopBits, bool softFlow, bool hardFlow)
        = 0;
    virtual void SetRTS(bool on) = 0;
    virtual void SetDTR(bool on) = 0;
    // Discards everything pending in both directions.
    virtual void Purge() = 0;
    // Returns when the bytes have been handed to the driver.
    virtual void SendBuffer(const uint8_t* data, size_t count) = 0;
    // True as soon as at least one byte is waiting; false after timeoutMs.
    virtual bool CanRead(int timeoutMs) = 0;
    // Copies the bytes waiting (at most `capacity`) into `buffer`, waiting up
    // to timeoutMs for the first one; returns how many were copied.
    virtual size_t RecvAvailable(uint8_t* buffer, size_t capacity, int timeoutMs) = 0;
    virtual void Close() = 0;
};

using TSerialPortFactory = std::function<std::unique_ptr<TSerialPort>()>;

// The serial port of this platform.
std::unique_ptr<TSerialPort> CreatePlatformSerialPort();
