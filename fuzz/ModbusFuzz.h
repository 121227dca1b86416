// What the master's fuzz target runs on one input, shared with the test that
// replays kept inputs. The input plays the slave: a flags byte, then one
// segment per exchange, [operation][length][reply bytes]. Operation bit 0
// asks for a write instead of a read, bits 1-7 pick the register. With flag
// bit 0 each reply gets its correct CRC appended, so the checks after the
// CRC are reached as often as the recogniser itself. A port with nothing
// left to give reports itself broken, which ends an exchange at once
// instead of waiting out the reply time-out.
#pragma once

#include "comm/KtModbus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ModbusFuzz
{

struct TScript {
    std::vector<std::vector<uint8_t>> Replies;
    size_t Next = 0;
};

class TScriptedPort : public TSerialPort
{
public:
    explicit TScriptedPort(TScript* script)
        : FScript(script)
    {
    }
    void Connect(const std::string&) override { FConnected = true; }
    bool Connected() const override { return FConnected; }
    int LastError() const override { return FError; }
    std::string LastErrorDesc() const override { return FError ? "Input/output error" : ""; }
    void Config(int, int, char, TStopBits, bool, bool) override { }
    void SetRTS(bool) override { }
    void SetDTR(bool) override { }
    void Purge() override { FPending.clear(); }
    void SendBuffer(const uint8_t*, size_t) override
    {
        FError = 0;
        FPending.clear();
        if (FScript->Next < FScript->Replies.size())
            FPending = FScript->Replies[FScript->Next++];
    }
    bool CanRead(int) override
    {
        if (FPending.empty())
            FError = 5; // nothing more will come: "broken", so the master stops listening
        return !FPending.empty();
    }
    size_t RecvAvailable(uint8_t* buffer, size_t capacity, int) override
    {
        // Replies arrive in pieces of up to 7 bytes, as a UART hands them over.
        const size_t n = std::min({ capacity, FPending.size(), size_t(7) });
        std::copy(FPending.begin(), FPending.begin() + static_cast<long>(n), buffer);
        FPending.erase(FPending.begin(), FPending.begin() + static_cast<long>(n));
        return n;
    }
    void Close() override { FConnected = false; }

private:
    TScript* FScript;
    std::vector<uint8_t> FPending;
    bool FConnected = false;
    int FError = 0;
};

// The same script as a network transport, so the MBAP framing is fuzzed too.
class TScriptedTransport : public TTransport
{
public:
    explicit TScriptedTransport(TScript* script)
        : FPort(script)
    {
    }
    void Open() override { FPort.Connect(""); }
    bool Connected() const override { return FPort.Connected(); }
    bool Broken() const override { return FPort.LastError() != 0; }
    std::string ErrorText() const override { return FPort.LastErrorDesc(); }
    void Close() override { FPort.Close(); }
    void Purge() override { FPort.Purge(); }
    void Send(const uint8_t* data, size_t count) override { FPort.SendBuffer(data, count); }
    bool CanRead(int timeoutMs) override { return FPort.CanRead(timeoutMs); }
    size_t Receive(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        return FPort.RecvAvailable(buffer, capacity, timeoutMs);
    }
    int32_t ReplyTimeout() const override { return 500; }
    int32_t ExchangeLimit() const override { return 1100; }
    int32_t SettleMs() const override { return 0; }
    int32_t Baud() const override { return 0; }
    TTransportKind Kind() const override { return TTransportKind::ModbusTcp; }

private:
    TScriptedPort FPort;
};

class TNoWaitModbus : public TKtModbus
{
public:
    using TKtModbus::TKtModbus;

protected:
    void Wait(int) override { }
};

// Runs every exchange of the input; returns how many reads gave a value.
// Flag bit 1 plays a Modbus TCP gateway instead of a serial line: the reply
// bytes then go through the MBAP framing (bit 0 still appends a CRC, which
// MBAP has not, so both framings meet the other's bytes as well).
inline int RunInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool fixCrc = data[0] & 1;
    TScript script;
    std::vector<uint8_t> ops;
    size_t pos = 1;
    while (pos + 2 <= size && ops.size() < 64) {
        const uint8_t op = data[pos];
        const size_t len = std::min<size_t>(data[pos + 1], size - pos - 2);
        std::vector<uint8_t> reply(data + pos + 2, data + pos + 2 + len);
        if (fixCrc) {
            const uint16_t crc = ModbusCRC(reply.data(), reply.size());
            reply.push_back(static_cast<uint8_t>(crc & 0xFF));
            reply.push_back(static_cast<uint8_t>(crc >> 8));
        }
        ops.push_back(op);
        script.Replies.push_back(std::move(reply));
        pos += 2 + len;
    }
    TNoWaitModbus master([&script] { return std::make_unique<TScriptedPort>(&script); });
    if (data[0] & 2) {
        master.SetNetworkFactory(
            [&script](const TPortName&) { return std::make_unique<TScriptedTransport>(&script); });
        master.SetComParam("tcp://fuzz,115200,N,1");
    } else {
        master.SetComParam("COM1,115200,N,1");
    }
    int values = 0;
    for (uint8_t op : ops) {
        const uint16_t reg = static_cast<uint16_t>(op >> 1);
        if (op & 1) {
            const int32_t code = master.WriteReg4x(1, reg, 0x1234);
            if (code < -2 || code > 255)
                __builtin_trap(); // codes are 0, 1..255, -1 or -2
        } else {
            bool ok = false;
            int32_t error = 0;
            uint16_t value = 0;
            const int32_t code = master.ReadReg4x(1, reg, ok, error, value);
            // A value only with success, success only with a value.
            if (ok != (code == 0) || error != code || code < -2 || code > 255)
                __builtin_trap();
            values += ok;
        }
    }
    return values;
}

} // namespace ModbusFuzz
