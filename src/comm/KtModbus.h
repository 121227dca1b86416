// The Modbus master: the program's only way to the drives. Reads and writes
// single holding registers (function codes 3 and 6), judges the replies
// (exceptions, time-outs, CRC errors, frames that answer another request),
// retries where that helps and keeps the line counters. The transport
// (serial line, RTU over TCP, Modbus TCP) moves the bytes and owns the
// timing; the codec frames the requests for it.
//
// Every exchange, from whatever thread, holds ModbusLock; the lock is
// re-entrant because ReadReg4x/WriteReg4x call CheckActive/Active/Open,
// which take it again.
#pragma once

#include "app/ModbusCodes.h"
#include "comm/AduCodec.h"
#include "comm/FrameTap.h"
#include "comm/SerialPort.h"
#include "comm/Transport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The process-wide lock of the line, shared by every master.
std::recursive_mutex& ModbusLock();

// A drive's own address: 1..255. Address 0 is the broadcast every drive on
// the line obeys, so nothing that talks to one drive may use it.
constexpr bool IsSlaveAddress(int address)
{
    return address >= 1 && address <= 255;
}

// The most registers one read request may ask for.
constexpr int MaxBlockRegisters = 125;
// A port that failed to reopen is tried again after this, doubling up to the last.
constexpr int64_t ReopenFirstDelayMs = 1000;
constexpr int64_t ReopenLastDelayMs = 30000;

// Bounds for the exchanges the calling thread makes while it lives: no
// attempt (nor retry) starts once the flag is set, or when it could not end
// before the deadline; the first attempt of a call always goes unless
// cancelled. Budgets nest: an inner one only narrows an outer one. The line
// sets one around each request; a caller of its own (a write with its read
// back) sets one for the whole of what it does.
class TExchangeBudget
{
public:
    // budgetMs <= 0: no time bound of its own.
    TExchangeBudget(int budgetMs, const std::atomic<bool>* cancel = nullptr);
    ~TExchangeBudget();
    TExchangeBudget(const TExchangeBudget&) = delete;
    TExchangeBudget& operator=(const TExchangeBudget&) = delete;

    // Whether an exchange taking `nextMs` would overrun the calling thread's
    // budget, or it was cancelled.
    static bool Exhausted(int64_t nextMs);
    static bool Cancelled();

private:
    int64_t FSavedDeadline;
    const std::atomic<bool>* FSavedCancel;
};

// What the user is told about a line: whether it works, is being
// connected, is open but its drives stopped answering, or cannot be used.
enum class TLineState {
    Open,
    Connecting,
    NotAnswering,
    Closed,
};

class TKtModbus
{
public:
    // The port is created by `factory` at every Open; by default the platform's.
    explicit TKtModbus(TSerialPortFactory factory = nullptr);
    // Network ports (tcp://, rtu+tcp://) are opened through `factory` instead
    // of the platform's sockets: for tests and fuzzing.
    using TNetworkFactory = std::function<std::unique_ptr<TTransport>(const TPortName&)>;
    void SetNetworkFactory(TNetworkFactory factory) { FNetworkFactory = std::move(factory); }
    // Hands every frame to `tap` (not owned; null detaches). Set it while no
    // exchange runs, or under ModbusLock.
    void SetFrameTap(TFrameTap* tap);
    virtual ~TKtModbus();
    TKtModbus(const TKtModbus&) = delete;
    TKtModbus& operator=(const TKtModbus&) = delete;

    // Reopens the port with `s` (port,baud,parity,stopbits) when it differs
    // from the current string; an equal string changes nothing.
    void SetComParam(const std::string& s);
    // What ComParam says from now on, before SetComParam(s) runs on the
    // line's thread: a window can show the new port at once without waiting
    // for the connection.
    void AnnounceComParam(const std::string& s);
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
    // The line's state for status displays, read without the lock.
    TLineState LineState() const;
    // Why the port could not be opened the last time ("port is in use by
    // process 1234", "111 Connection refused"); empty when it could.
    std::string OpenProblem() const;

    // Returns ErrorCode; ok/error/value as the outcome. value is set only on success.
    int32_t ReadReg4x(uint8_t slave, uint16_t reg, bool& ok, int32_t& error, uint16_t& value);
    // Convenience for callers that keep ok/error in atomics of their own.
    int32_t ReadReg4x(uint8_t slave, uint16_t reg, uint16_t& value);
    int32_t WriteReg4x(uint8_t slave, uint16_t reg, uint16_t value);
    // Reads `count` (1..MaxBlockRegisters) neighbouring registers from `reg`
    // in one request, with the retries, counters and time-outs of a single
    // read; `values` gets them only on success. Returns ErrorCode.
    int32_t ReadRegs4x(uint8_t slave, uint16_t reg, uint16_t count, std::vector<uint16_t>& values);

    int32_t ErrorCode() const { return FErrorCode.load(std::memory_order_relaxed); }
    // Line counters; the device window reads them without the lock.
    int32_t RequestCount() const { return FRequestCount.load(std::memory_order_relaxed); }
    int32_t RetryCount() const { return FRetryCount.load(std::memory_order_relaxed); }
    int32_t ExceptionCount() const { return FExceptionCount.load(std::memory_order_relaxed); }
    int32_t TimeoutCount() const { return FTimeoutCount.load(std::memory_order_relaxed); }
    int32_t CrcErrorCount() const { return FCrcErrorCount.load(std::memory_order_relaxed); }
    int32_t Baud() const { return FBaud; }
    // Reply time-out T of the transport (serial: 640000 / Baud + 100 ms).
    int32_t ReplyTimeout() const;
    // The longest one exchange may listen, however the bytes keep coming.
    int32_t ExchangeLimit() const;
    // What one attempt costs at most when nothing answers: the reply
    // time-out and the quiet wait after it.
    int32_t AttemptCost() const;

    // Exchanges made, process-wide, from the thread that owns the windows
    // (each is logged). That thread never talks to a line; tests check this
    // stays 0.
    static int64_t WindowThreadExchanges();

protected:
    // Waits are virtual so tests can count them; the default sleeps.
    virtual void Wait(int ms);

private:
    // The read of `count` registers behind both public reads.
    int32_t ReadBlock(uint8_t slave, uint16_t reg, uint16_t count, bool& ok, int32_t& error, uint16_t* values,
        const char* source);
    // Sends the request `pdu` and listens for its answer; leaves the outcome
    // in FErrorCode (and the reply's PDU in the codec).
    void Exchange(uint8_t slave, const uint8_t* pdu, size_t count);
    void ProcessReceive(const uint8_t* request, size_t count);
    // Whether the intact PDU in the codec answers `request`.
    bool IsAnswerTo(const uint8_t* request, size_t count) const;
    // Logs and counts the frame in the codec as garbled (ErrorCode -2).
    void RejectFrame(const std::string& why);
    // After a time-out or a garbled frame, waits until the line has been
    // quiet for a while and discards what came: a reply that arrives late
    // must never be taken for the answer to the next request.
    void DiscardLateBytes();
    void CountRequest();
    // True (and logged) for address 0, which no exchange may use.
    bool RefuseBroadcast(uint8_t slave, const char* source);
    // Counts and logs an exchange started on the thread that owns the windows.
    static void NoteWindowThread(const char* source);
    bool PortBroken() const;
    // Stores the port's state for ActiveState; called under the lock.
    bool NoteState();
    // Hands a frame to the tap (only called when one is attached).
    void Tap(TFrameVerdict verdict, const uint8_t* bytes, size_t count, int32_t code);

    TSerialPortFactory FFactory;
    TNetworkFactory FNetworkFactory;
    std::unique_ptr<TTransport> FTransport;
    std::unique_ptr<TAduCodec> FCodec;
    int32_t FBaud = 9600;
    std::string FComParam = "COM1,9600,N,1"; // written under both locks
    std::string FAnnouncedComParam; // under FComParamMutex; empty: none
    mutable std::mutex FComParamMutex;
    std::atomic<bool> FActiveState { false };
    std::atomic<bool> FOpening { false };
    std::atomic<int32_t> FTimeoutRun { 0 }; // time-outs in a row
    // The back-off of CheckActive's reopens (under ModbusLock).
    int64_t FReopenDelay = 0;
    int64_t FNextReopen = 0;
    std::string FOpenProblem; // under FComParamMutex
    std::vector<uint8_t> FTx;
    TFrameTap* FTap = nullptr;
    int64_t FTapStartUs = 0;
    int64_t FSentUs = 0; // when the last request went out (with a tap)
    std::vector<uint8_t> FRxSeen; // every byte of the exchange (with a tap)
    std::atomic<int32_t> FErrorCode { 0 };
    std::atomic<int32_t> FRequestCount { 0 };
    std::atomic<int32_t> FRetryCount { 0 };
    std::atomic<int32_t> FExceptionCount { 0 };
    std::atomic<int32_t> FTimeoutCount { 0 };
    std::atomic<int32_t> FCrcErrorCount { 0 };
};
