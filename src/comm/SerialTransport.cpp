/*
 * Gets a port from the factory, applies the line's settings and then hands the traffic straight to
 * it. Open keeps the port in FPort only when it is usable; otherwise FPort stays null and the
 * saved code and text describe the failure. Purge, Send, CanRead and Receive use FPort unchecked,
 * so they need a successful Open first.
 */
#include "comm/SerialTransport.h"

#include "app/KtStrUtils.h"

TSerialTransport::TSerialTransport(TSerialPortFactory factory, const TLineParams& params)
    : FFactory(std::move(factory))
    , FParams(params)
{
}

TSerialTransport::~TSerialTransport()
{
    Close();
}

namespace
{

TStopBits StopBitsFromText(const std::string& s)
{
    if (s == "1.5")
        return TStopBits::OneAndHalf;
    if (s == "2")
        return TStopBits::Two;
    return TStopBits::One;
}

} // namespace

void TSerialTransport::Open()
{
    Close();
    std::unique_ptr<TSerialPort> port = FFactory();
    port->Connect(ParsePortName(FParams.Port).Device);
    if (port->Connected())
        port->Config(FParams.Baud, 8, FParams.Parity, StopBitsFromText(FParams.StopBits), false, false);
    if (port->Connected()) {
        port->SetRTS(false);
        port->SetDTR(true);
        FPort = std::move(port);
        FOpenError = 0;
        FOpenErrorDesc.clear();
        return;
    }
    // Not found, or found but the rate or format refused (the port layer
    // then closes it): either way the line is not usable.
    FOpenError = port->LastError();
    FOpenErrorDesc = port->LastErrorDesc();
    port->Close();
}

bool TSerialTransport::Connected() const
{
    return FPort && FPort->Connected();
}

// False while no port is held: a failed Open shows in Connected and ErrorText, not here.
bool TSerialTransport::Broken() const
{
    // Codes 5 to 10 mean the port is no longer usable (EIO, ENXIO, ... on
    // Linux; access denied, invalid handle, ... on Windows).
    const int err = FPort ? FPort->LastError() : 0;
    return err >= 5 && err <= 10;
}

std::string TSerialTransport::ErrorText() const
{
    const int err = FPort ? FPort->LastError() : FOpenError;
    if (err == 0)
        return std::string();
    return IntToStr(err) + " " + (FPort ? FPort->LastErrorDesc() : FOpenErrorDesc);
}

void TSerialTransport::Close()
{
    if (FPort) {
        // FPort is empty from here on, so the port's last error goes with it and Broken turns
        // false.
        std::unique_ptr<TSerialPort> port = std::move(FPort);
        port->Close();
    }
}

void TSerialTransport::Purge()
{
    FPort->Purge();
}

void TSerialTransport::Send(const uint8_t* data, size_t count)
{
    FPort->SendBuffer(data, count);
}

bool TSerialTransport::CanRead(int timeoutMs)
{
    return FPort->CanRead(timeoutMs);
}

size_t TSerialTransport::Receive(uint8_t* buffer, size_t capacity, int timeoutMs)
{
    return FPort->RecvAvailable(buffer, capacity, timeoutMs);
}

int32_t SerialReplyTimeout(int32_t baud)
{
    // At 9600 baud: 640000 / 9600 = 66, plus 100, gives 166 ms. A rate of 0 or less counts as 1,
    // which avoids a division by zero.
    return 640000 / (baud > 0 ? baud : 1) + 100;
}

int32_t SerialExchangeLimit(int32_t baud)
{
    // 2600000 is 260 bytes of 10 bits, times 1000 for milliseconds. At 9600 baud: 2 * 166 + 270 =
    // 602 ms.
    return 2 * SerialReplyTimeout(baud) + 2600000 / (baud > 0 ? baud : 1);
}
