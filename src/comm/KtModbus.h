// The Modbus RTU master: the program's only way to the drives. Reads and
// writes single holding registers (function codes 3 and 6), recognises
// replies byte by byte, tells exceptions, time-outs and CRC errors apart,
// retries where that helps and keeps the line counters.
//
// Every exchange, from whatever thread, holds ModbusLock; the lock is
// re-entrant because ReadReg4x/WriteReg4x call CheckActive/Active/Open,
// which take it again.
#pragma once

#include "comm/SerialPort.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The process-wide lock of the line, shared by every master.
std::recursive_mutex& ModbusLock();

// Error codes of an exchange: 0 success, 1..255 exception code, these two:
constexpr int32_t mbTimeout = -1; // no complete reply, or the port is not usable
constexpr int32_t mbCrcError = -2; // a complete reply whose CRC did not match

// A drive's own address: 1..255. Address 0 is the broadcast every drive on
// the line obeys, so nothing that talks to one drive may use it.
constexpr bool IsSlaveAddress(int address)
{
    return address >= 1 && address <= 255;
}

// " ILLEGAL FUNCTION" ... " MEMORY PARITY ERROR" for codes 1 to 8, else "".
std::string ModbusExceptionText(int32_t code);

// The CRC-16 of Modbus (init FFFF, reflected polynomial A001, no final xor).
uint16_t UpdateCRC(uint16_t crc, uint8_t b);
uint16_t ModbusCRC(const uint8_t* data, size_t count);

class TKtModbus
{
public:
    // The port is created by `factory` at every Open; by default the platform's.
    explicit TKtModbus(TSerialPortFactory factory = nullptr);
    virtual ~TKtModbus();
    TKtModbus(const TKtModbus&) = delete;
    TKtModbus& operator=(const TKtModbus&) = delete;

    // Reopens the port with `s` (port,baud,parity,stopbits) when it differs
    // from the current string; an equal string changes nothing.
    void SetComParam(const std::string& s);
    // Never waits for the line: a window's timer may ask while another
    // thread's exchange holds ModbusLock.
    std::string ComParam() const;
    void Open();
    void Close();
    bool Active();
    bool CheckActive();
    // What Active said when the line was last touched (open, close, an
    // exchange), read without the lock: for status displays on the
    // user-interface thread, which must not wait out a silent drive.
    bool ActiveState() const { return FActiveState.load(std::memory_order_relaxed); }

    // Returns ErrorCode; ok/error/value as the outcome. value is set only on success.
    int32_t ReadReg4x(uint8_t slave, uint16_t reg, bool& ok, int32_t& error, uint16_t& value);
    // Convenience for callers that keep ok/error in atomics of their own.
    int32_t ReadReg4x(uint8_t slave, uint16_t reg, uint16_t& value);
    int32_t WriteReg4x(uint8_t slave, uint16_t reg, uint16_t value);

    int32_t ErrorCode() const { return FErrorCode.load(std::memory_order_relaxed); }
    // Line counters; the device window reads them without the lock.
    int32_t RequestCount() const { return FRequestCount.load(std::memory_order_relaxed); }
    int32_t RetryCount() const { return FRetryCount.load(std::memory_order_relaxed); }
    int32_t ExceptionCount() const { return FExceptionCount.load(std::memory_order_relaxed); }
    int32_t TimeoutCount() const { return FTimeoutCount.load(std::memory_order_relaxed); }
    int32_t CrcErrorCount() const { return FCrcErrorCount.load(std::memory_order_relaxed); }
    int32_t Baud() const { return FBaud; }
    // Reply time-out T = 640000 / Baud + 100 ms.
    int32_t ReplyTimeout() const;
    // The longest one exchange may listen, however the bytes keep coming.
    int32_t ExchangeLimit() const;

protected:
    // Waits are virtual so tests can count them; the default sleeps.
    virtual void Wait(int ms);

private:
    void PutTxByte(uint8_t b);
    void ClearRxBuffer();
    bool ProcessRxByte(uint8_t slave, uint8_t b);
    bool CheckRxCRC() const;
    void ProcessReceive(uint8_t slave, uint8_t function, uint16_t reg);
    // Whether the intact frame in RxBuf answers a request of `function`.
    bool IsAnswerTo(uint8_t function) const;
    // Logs and counts the frame in RxBuf as garbled (ErrorCode -2).
    void RejectFrame(const std::string& why);
    void CountRequest();
    // True (and logged) for address 0, which no exchange may use.
    bool RefuseBroadcast(uint8_t slave, const char* source);
    void SendTx();
    bool PortBroken() const;
    // Stores the port's state for ActiveState; called under the lock.
    bool NoteState();

    TSerialPortFactory FFactory;
    std::unique_ptr<TSerialPort> FSerial;
    int32_t FBaud = 9600;
    std::string FComParam = "COM1,9600,N,1"; // written under both locks
    mutable std::mutex FComParamMutex;
    std::atomic<bool> FActiveState { false };
    uint8_t FRxBuf[1025] = {};
    int32_t FRxCount = 0;
    uint8_t FTxBuf[256] = {};
    uint32_t FTxCount = 0;
    uint16_t FTxCRC = 0xFFFF;
    uint16_t FRxCRC = 0xFFFF;
    std::atomic<int32_t> FErrorCode { 0 };
    std::atomic<int32_t> FRequestCount { 0 };
    std::atomic<int32_t> FRetryCount { 0 };
    std::atomic<int32_t> FExceptionCount { 0 };
    std::atomic<int32_t> FTimeoutCount { 0 };
    std::atomic<int32_t> FCrcErrorCount { 0 };
};
