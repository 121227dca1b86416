// The serial line as a transport: the port of this platform (or a test's
// fake) with the line's settings, and the timing the baud rate implies.
#pragma once

#include "comm/SerialPort.h"
#include "comm/Transport.h"

// The serial line's timing, one rule for every layer that needs it before
// or without a port. T = 640000 / baud + 100 ms.
int32_t SerialReplyTimeout(int32_t baud);
// T twice plus the time the longest frame a slave can send (3 + 255 + 2
// bytes) takes on the line.
int32_t SerialExchangeLimit(int32_t baud);

class TSerialTransport : public TTransport
{
public:
    TSerialTransport(TSerialPortFactory factory, const TLineParams& params);
    ~TSerialTransport() override;

    void Open() override;
    bool Connected() const override;
    bool Broken() const override;
    std::string ErrorText() const override;
    void Close() override;
    void Purge() override;
    void Send(const uint8_t* data, size_t count) override;
    bool CanRead(int timeoutMs) override;
    size_t Receive(uint8_t* buffer, size_t capacity, int timeoutMs) override;
    int32_t ReplyTimeout() const override { return SerialReplyTimeout(FParams.Baud); }
    int32_t ExchangeLimit() const override { return SerialExchangeLimit(FParams.Baud); }
    int32_t SettleMs() const override { return 10; }
    int32_t Baud() const override { return FParams.Baud; }
    TTransportKind Kind() const override { return TTransportKind::Serial; }

private:
    TSerialPortFactory FFactory;
    TLineParams FParams;
    std::unique_ptr<TSerialPort> FPort;
    int FOpenError = 0;
    std::string FOpenErrorDesc;
};
