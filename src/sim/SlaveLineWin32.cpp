// The slave line on Windows: the simulated drive on a COM port (a real
// adapter, or one end of a virtual port pair). Windows has no
// pseudo-terminals, so CreatePty reports that plainly.
#include "sim/SlaveLine.h"

#include "app/KtClock.h"

namespace
{

TStopBits StopBitsOf(const std::string& text)
{
    if (text == "1.5")
        return TStopBits::OneAndHalf;
    if (text == "2")
        return TStopBits::Two;
    return TStopBits::One;
}

} // namespace

TSlaveLine::TSlaveLine(TModbusSlave& slave)
    : FSlave(slave)
{
}

TSlaveLine::~TSlaveLine()
{
    Stop();
    if (FPort)
        FPort->Close();
}

bool TSlaveLine::CreatePty(const std::string&)
{
    FError = "pseudo-terminals are not available on Windows: give the simulated drive a COM port";
    return false;
}

bool TSlaveLine::OpenDevice(const std::string& device, const TLineSettings& settings)
{
    FPort = CreatePlatformSerialPort();
    FPort->Connect(device);
    if (!FPort->Connected()) {
        FError = device + ": " + FPort->LastErrorDesc();
        FPort.reset();
        return false;
    }
    FPort->Config(settings.Baud, 8, settings.Parity, StopBitsOf(settings.StopBits), false, false);
    if (!FPort->Connected() || FPort->LastError() != 0) {
        FError = device + ": " + FPort->LastErrorDesc();
        FPort.reset();
        return false;
    }
    FPort->SetDTR(true);
    FPort->Purge();
    FSlavePath = device;
    FSlave.SetLineBaud(settings.Baud);
    return true;
}

// A COM port's UART checks the line settings itself: frames sent with other
// settings arrive garbled and fail their CRC, as on a cable.
bool TSlaveLine::SettingsMatch() const
{
    return true;
}

bool TSlaveLine::IsOpen() const
{
    return FPort != nullptr;
}

void TSlaveLine::Hangup()
{
    Stop();
    if (FPort) {
        FPort->Close();
        FPort.reset();
    }
}

void TSlaveLine::Run()
{
    uint8_t buf[512];
    int64_t lastByte = KtTickCount();
    std::vector<TSlaveReply> replies;
    while (!FStop) {
        const size_t n = FPort->RecvAvailable(buf, sizeof buf, 20);
        if (n == 0) {
            if (FPort->LastError() != 0)
                KtSleep(20); // a failing port (an adapter gone): do not spin
            continue;
        }
        const int64_t now = KtTickCount();
        const int64_t gap = now - lastByte;
        lastByte = now;
        replies.clear();
        FSlave.Feed(buf, n, gap, replies);
        for (const TSlaveReply& r : replies)
            WriteSlaveReply(
                r, [this](const uint8_t* bytes, size_t count) { FPort->SendBuffer(bytes, count); });
    }
}
