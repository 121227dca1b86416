/*
 * Plays both ends of a serial link in memory: a frame sent through a port goes straight to the
 * line's responder, and the reply chunks wait in the port's own queue until their arrival time,
 * when CanRead and RecvAvailable let them through. Settings, counters and injected errors live in
 * the line under FMutex, so a test may read or change them from another thread; the queue has no
 * lock. Ports and factories hold a plain pointer to the line, which must outlive them.
 */
#include "FakeSerialPort.h"

#include "app/KtClock.h"
#include "comm/KtModbus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

void TFakeLine::SetResponder(TResponder r)
{
    std::lock_guard<std::mutex> l(FMutex);
    FResponder = std::move(r);
}

std::vector<TBytes> TFakeLine::Sent() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FSent;
}

size_t TFakeLine::SentCount() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FSent.size();
}

void TFakeLine::ClearSent()
{
    std::lock_guard<std::mutex> l(FMutex);
    FSent.clear();
}

void TFakeLine::SetConnectError(int code)
{
    std::lock_guard<std::mutex> l(FMutex);
    FConnectError = code;
}

void TFakeLine::SetConfigError(int code)
{
    std::lock_guard<std::mutex> l(FMutex);
    FConfigError = code;
}

size_t TFakeLine::Delivered() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FDelivered;
}

void TFakeLine::Vanish()
{
    std::lock_guard<std::mutex> l(FMutex);
    FVanished = true;
}

void TFakeLine::Restore()
{
    std::lock_guard<std::mutex> l(FMutex);
    FVanished = false;
}

int TFakeLine::Opens() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FOpens;
}
std::string TFakeLine::PortName() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FPortName;
}
int TFakeLine::Baud() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FBaud;
}
char TFakeLine::Parity() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FParity;
}
TStopBits TFakeLine::StopBits() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FStop;
}
bool TFakeLine::Rts() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FRts;
}
bool TFakeLine::Dtr() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FDtr;
}

class TFakeSerialPort : public TSerialPort
{
public:
    explicit TFakeSerialPort(TFakeLine* line)
        : FLine(line)
    {
    }

    void Connect(const std::string& portName) override
    {
        std::lock_guard<std::mutex> l(FLine->FMutex);
        // Stored before the error check, so a test can see which port was tried even when the
        // connect fails; FOpens counts only successes.
        FLine->FPortName = portName;
        if (FLine->FConnectError != 0) {
            FError = FLine->FConnectError;
            FConnected = false;
            return;
        }
        ++FLine->FOpens;
        FConnected = true;
        FError = 0;
    }
    bool Connected() const override { return FConnected; }
    int LastError() const override { return FError; }
    std::string LastErrorDesc() const override { return FError ? std::strerror(FError) : ""; }
    void Config(int baud, int, char parity, TStopBits stopBits, bool, bool) override
    {
        std::lock_guard<std::mutex> l(FLine->FMutex);
        // A refusal closes the port and leaves the baud, parity and stop bits recorded earlier
        // unchanged.
        if (FLine->FConfigError != 0) {
            FError = FLine->FConfigError;
            FConnected = false;
            return;
        }
        FLine->FBaud = baud;
        FLine->FParity = parity;
        FLine->FStop = stopBits;
    }
    void SetRTS(bool on) override
    {
        std::lock_guard<std::mutex> l(FLine->FMutex);
        FLine->FRts = on;
    }
    void SetDTR(bool on) override
    {
        std::lock_guard<std::mutex> l(FLine->FMutex);
        FLine->FDtr = on;
    }
    void Purge() override
    {
        if (CheckVanished())
            return;
        // Like a driver's purge: what has arrived is dropped; bytes still
        // on their way (a slave answering late) arrive afterwards.
        const int64_t now = KtTickCount();
        while (!FPending.empty() && FPending.front().At <= now)
            FPending.pop_front();
    }
    void SendBuffer(const uint8_t* data, size_t count) override
    {
        if (CheckVanished())
            return;
        TBytes frame(data, data + count);
        TFakeLine::TResponder responder;
        {
            // The lock ends before the responder runs: FMutex is not recursive, so a responder
            // calling Sent() or SetResponder() on the same line would otherwise deadlock. The copy
            // also survives a replacement made meanwhile.
            std::lock_guard<std::mutex> l(FLine->FMutex);
            FLine->FSent.push_back(frame);
            responder = FLine->FResponder;
        }
        if (!responder)
            return;
        // Delays add up: sent at tick 1000, chunks with delays of 20 and 300 ms arrive at 1020 and
        // 1320.
        int64_t at = KtTickCount();
        for (auto& chunk : responder(frame)) {
            at += chunk.DelayMs;
            FPending.push_back({ at, std::move(chunk.Bytes) });
        }
    }
    bool CanRead(int timeoutMs) override
    {
        const int64_t deadline = KtTickCount() + timeoutMs;
        for (;;) {
            if (CheckVanished())
                return false;
            const int64_t now = KtTickCount();
            // Tested before the deadline, so a timeout of 0 still finds bytes that have already
            // arrived.
            if (!FPending.empty() && FPending.front().At <= now)
                return true;
            if (now >= deadline)
                return false;
            int64_t until = deadline;
            if (!FPending.empty())
                until = std::min(until, FPending.front().At);
            // Sleeps are cut to 5 ms at most, so a Vanish() from another thread is noticed during
            // a long wait. With 12 ms left, exact sleeps would be 5, 5 and 2.
            KtSleep(std::max<int64_t>(1, std::min<int64_t>(until - now, 5)));
        }
    }
    size_t RecvAvailable(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        if (!CanRead(timeoutMs))
            return 0;
        size_t n = 0;
        const int64_t now = KtTickCount();
        // Joins all chunks due at this moment until the buffer is full, and keeps the rest of a
        // split chunk at the front. With room for 4 and due chunks of 3 and 5 bytes, it takes 3 +
        // 1 and leaves 4.
        while (!FPending.empty() && FPending.front().At <= now && n < capacity) {
            auto& front = FPending.front();
            const size_t take = std::min(capacity - n, front.Bytes.size());
            std::copy(front.Bytes.begin(), front.Bytes.begin() + static_cast<long>(take), buffer + n);
            n += take;
            front.Bytes.erase(front.Bytes.begin(), front.Bytes.begin() + static_cast<long>(take));
            if (front.Bytes.empty())
                FPending.pop_front();
        }
        // Locked only now, since CanRead takes the same mutex and may sleep for the whole timeout.
        std::lock_guard<std::mutex> l(FLine->FMutex);
        FLine->FDelivered += n;
        return n;
    }
    void Close() override { FConnected = false; }

private:
    bool CheckVanished()
    {
        std::lock_guard<std::mutex> l(FLine->FMutex);
        // The port stays connected after vanishing, so the caller learns of it from LastError().
        // Restore() lets traffic flow again but leaves EIO in FError until a Connect succeeds or
        // another error replaces it.
        if (FLine->FVanished && FConnected)
            FError = EIO;
        return FLine->FVanished;
    }
    struct TPending {
        int64_t At;
        TBytes Bytes;
    };
    TFakeLine* FLine;
    bool FConnected = false;
    int FError = 0;
    std::deque<TPending> FPending;
};

std::unique_ptr<TSerialPort> TFakeLine::CreatePort()
{
    return std::make_unique<TFakeSerialPort>(this);
}

TSerialPortFactory TFakeLine::Factory()
{
    return [this] { return CreatePort(); };
}

TBytes WithCrc(TBytes body)
{
    // Modbus RTU sends the CRC low byte first, unlike register values.
    const uint16_t crc = ModbusCRC(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

TBytes ReadReply(uint8_t slave, uint16_t value)
{
    // Function 3 with a byte count of 2: slave 1 and value 0x1234 give 01 03 02 12 34, then the
    // CRC.
    return WithCrc({ slave, 3, 2, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF) });
}

TBytes ExceptionReply(uint8_t slave, uint8_t function, uint8_t code)
{
    // The high bit marks an exception: function 3 comes back as 0x83.
    return WithCrc({ slave, static_cast<uint8_t>(function | 0x80), code });
}

std::string HexBytes(const TBytes& b)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        if (i)
            s += ' ';
        s += buf;
    }
    return s;
}
