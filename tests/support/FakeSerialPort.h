// A serial port whose other end is a function: every frame the master sends
// is handed to the line's responder, which returns the reply as timed chunks.
// Tests inspect what was sent, make the port fail to open or vanish while
// open, and script replies byte by byte.
#pragma once

#include "comm/SerialPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

struct TReplyChunk {
    int DelayMs = 0; // after the previous chunk (the first: after the request)
    TBytes Bytes;
};

class TFakeLine
{
public:
    using TResponder = std::function<std::vector<TReplyChunk>(const TBytes& request)>;

    void SetResponder(TResponder r);
    // Frames sent so far (copies).
    std::vector<TBytes> Sent() const;
    size_t SentCount() const;
    void ClearSent();

    // Connect fails with this errno-style code while non-zero.
    void SetConnectError(int code);
    // Config refuses the line settings with this code while non-zero and
    // closes the port, as the platform layers do with a rate they cannot set.
    void SetConfigError(int code);
    // From now on the open port reports EIO (an unplugged adapter).
    void Vanish();
    void Restore();

    int Opens() const;
    // Reply bytes the master has taken from the port so far.
    size_t Delivered() const;
    std::string PortName() const;
    int Baud() const;
    char Parity() const;
    TStopBits StopBits() const;
    bool Rts() const;
    bool Dtr() const;

    // Used by the fake port.
    std::unique_ptr<TSerialPort> CreatePort();
    TSerialPortFactory Factory();

private:
    friend class TFakeSerialPort;
    mutable std::mutex FMutex;
    TResponder FResponder;
    std::vector<TBytes> FSent;
    int FConnectError = 0;
    int FConfigError = 0;
    size_t FDelivered = 0;
    bool FVanished = false;
    int FOpens = 0;
    std::string FPortName;
    int FBaud = 0;
    char FParity = '?';
    TStopBits FStop = TStopBits::One;
    bool FRts = true;
    bool FDtr = false;
};

// Frame helpers for building replies in tests.
TBytes WithCrc(TBytes body);
TBytes ReadReply(uint8_t slave, uint16_t value);
TBytes ExceptionReply(uint8_t slave, uint8_t function, uint8_t code);
std::string HexBytes(const TBytes& b); // "01 03 12 34"
