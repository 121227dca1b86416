/*
 * Carries out Modbus register reads and writes over a serial or network transport, with retries,
 * reopening and error counts. ReadBlock and WriteReg4x follow the same path: cancellation check,
 * lock, CheckActive, then Exchange in a loop, where ProcessReceive feeds received bytes to the
 * codec and leaves its outcome in FErrorCode. One recursive lock covers each exchange with its
 * retries, and the transport, codec and counters are used under it. The state and port name have
 * their own atomics and small mutex, so they can be read while an exchange holds the line.
 * TExchangeBudget bounds the retries through thread-local limits.
 */
#include "comm/KtModbus.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/WindowThread.h"
#include "comm/SerialTransport.h"
#include "comm/TcpTransport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// One lock for the whole process, shared by every master. It is recursive because locked methods
// call each other: ReadBlock calls CheckActive, which calls Active and Open, and each takes it
// again.
std::recursive_mutex& ModbusLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// ---- budgets ----------------------------------------------------------------------

namespace
{

// The limits of the request the calling thread is serving.
thread_local int64_t BudgetDeadline = 0; // a tick; 0: none
// Points at a flag owned by someone else, which must outlive the TExchangeBudget that set it.
thread_local const std::atomic<bool>* BudgetCancel = nullptr;

std::atomic<int64_t> WindowThreadExchangeCount { 0 };

} // namespace

// Budgets nest, and an inner one can only tighten the deadline: with 200 ms left outside, an inner
// budget of 500 ms changes nothing, while one of 50 ms applies. A budget of 0 or a null flag keeps
// the outer setting.
TExchangeBudget::TExchangeBudget(int budgetMs, const std::atomic<bool>* cancel)
    : FSavedDeadline(BudgetDeadline)
    , FSavedCancel(BudgetCancel)
{
    if (budgetMs > 0) {
        const int64_t deadline = KtTickCount() + budgetMs;
        if (BudgetDeadline == 0 || deadline < BudgetDeadline)
            BudgetDeadline = deadline;
    }
    if (cancel)
        BudgetCancel = cancel;
}

// Puts back the outer limits, so budgets must end in reverse order and on the thread that created
// them.
TExchangeBudget::~TExchangeBudget()
{
    BudgetDeadline = FSavedDeadline;
    BudgetCancel = FSavedCancel;
}

bool TExchangeBudget::Cancelled()
{
    return BudgetCancel && BudgetCancel->load(std::memory_order_relaxed);
}

// Tells whether an attempt of `nextMs` would run past the deadline. With the deadline at tick
// 1000, at tick 300 an attempt costing 910 ms would end at 1210, so it is not started. The callers
// ask only after a failed attempt, so a short budget still allows the first one.
bool TExchangeBudget::Exhausted(int64_t nextMs)
{
    return Cancelled() || (BudgetDeadline != 0 && KtTickCount() + nextMs > BudgetDeadline);
}

int64_t TKtModbus::WindowThreadExchanges()
{
    return WindowThreadExchangeCount.load(std::memory_order_relaxed);
}

// Only counts and logs; the exchange still goes ahead.
void TKtModbus::NoteWindowThread(const char* source)
{
    if (!OnWindowThread())
        return;
    ++WindowThreadExchangeCount;
    Log(source, "Error : called from the window thread, which must never wait on the line");
}

// ---- master -----------------------------------------------------------------------

TKtModbus::TKtModbus(TSerialPortFactory factory)
    : FFactory(std::move(factory))
{
    if (!FFactory)
        FFactory = CreatePlatformSerialPort;
    SetFrameTap(DefaultFrameTap());
    Log("TKtModbus.Create", "");
}

namespace
{

// Uses the steady clock, so intervals are not upset when the wall clock is set.
int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The lock keeps the observer from being swapped in the middle of an exchange. Attaching restarts
// the clock from which records count their microseconds.
void TKtModbus::SetFrameTap(TFrameTap* tap)
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    FTap = tap;
    FTapStartUs = NowUs();
}

// Callers check FTap first, since it is used here without a test. The observer runs before the
// exchange goes on, so a slow one delays the line.
void TKtModbus::Tap(TFrameVerdict verdict, const uint8_t* bytes, size_t count, int32_t code)
{
    TFrameRecord r;
    const int64_t now = NowUs();
    r.Us = now - FTapStartUs;
    r.WallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                   .count();
    r.Verdict = verdict;
    r.Transport = FTransport ? FTransport->Kind() : TTransportKind::Serial;
    r.Port = ComParam();
    r.Bytes.assign(bytes, bytes + count);
    r.Code = code;
    // Exchange sets FSentUs once Send has returned; a frame seen 12500 microseconds later gives
    // 12.5 ms.
    if (verdict != TFrameVerdict::Request)
        r.ReplyMs = static_cast<double>(now - FSentUs) / 1000.0;
    try {
        FTap->OnFrame(r);
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.Tap", e); // an observer never breaks an exchange
    }
}

TKtModbus::~TKtModbus()
{
    Log("TKtModbus.Destroy", "");
    Close();
    Log("TKtModbus.Destroy Done", "");
}

void TKtModbus::Wait(int ms)
{
    KtSleep(ms);
}

// An announced name wins over the current one until SetComParam adopts it. Only the small mutex is
// taken, so a caller does not wait for an exchange to end.
std::string TKtModbus::ComParam() const
{
    std::lock_guard<std::mutex> lock(FComParamMutex);
    return FAnnouncedComParam.empty() ? FComParam : FAnnouncedComParam;
}

void TKtModbus::AnnounceComParam(const std::string& s)
{
    std::lock_guard<std::mutex> lock(FComParamMutex);
    FAnnouncedComParam = s;
}

int32_t TKtModbus::ReplyTimeout() const
{
    // With a port open the transport decides; otherwise the serial figure for the last parsed baud
    // rate serves as an estimate.
    if (FTransport)
        return FTransport->ReplyTimeout();
    return SerialReplyTimeout(FBaud);
}

int32_t TKtModbus::AttemptCost() const
{
    // The reply time-out, the quiet wait after it (at most 300 ms) and the
    // pauses between attempts.
    const int32_t t = ReplyTimeout();
    // A 200 ms time-out costs 200 + 200 + 110 = 510 ms, and one of 500 ms costs 500 + 300 + 110 =
    // 910 ms. The 110 ms are the pauses of 100 and 10 ms in WriteReg4x, the longer of the two
    // retry loops.
    return t + std::min<int32_t>(t, 300) + 110;
}

int32_t TKtModbus::ExchangeLimit() const
{
    if (FTransport)
        return FTransport->ExchangeLimit();
    return SerialExchangeLimit(FBaud);
}

void TKtModbus::SetComParam(const std::string& s)
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    {
        std::lock_guard<std::mutex> paramLock(FComParamMutex);
        if (FAnnouncedComParam == s)
            FAnnouncedComParam.clear();
    }
    // The same parameters do not reopen the port, even if it is closed; CheckActive does that on
    // the next request. ModbusLock is enough for this read because the name is changed below under
    // both locks.
    if (s == FComParam)
        return;
    Log("TKtModbus.SetComParam ", s);
    // Another port: its first reopen is not held back by the old one's.
    FReopenDelay = 0;
    FNextReopen = 0;
    {
        std::lock_guard<std::mutex> paramLock(FComParamMutex);
        FComParam = s;
    }
    Open();
}

TLineState TKtModbus::LineState() const
{
    // Two exchanges in a row that end in a time-out turn Open into NotAnswering; a single lost
    // reply does not. Only atomics are read, so this works while the lock is held for a long
    // connect.
    if (FActiveState.load(std::memory_order_relaxed))
        return FTimeoutRun.load(std::memory_order_relaxed) >= 2 ? TLineState::NotAnswering : TLineState::Open;
    return FOpening.load(std::memory_order_relaxed) ? TLineState::Connecting : TLineState::Closed;
}

std::string TKtModbus::OpenProblem() const
{
    std::lock_guard<std::mutex> lock(FComParamMutex);
    return FOpenProblem;
}

// Does not throw for a bad name or a failed open: the reason goes to FOpenProblem, and success
// leaves it empty.
void TKtModbus::Open()
{
    Log("TKtModbus.Open", "");
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    FOpening = true;
    std::string problem;
    try {
        const TLineParams params = ParseLineParams(FComParam);
        const TPortName port = ParsePortName(params.Port);
        FBaud = params.Baud;
        if (FTransport) {
            // The old port is released first, as the new parameters may name the same device with
            // other settings.
            Log("TKtModbus.Open", "Close before Open");
            Close();
        }
        std::unique_ptr<TTransport> transport;
        std::unique_ptr<TAduCodec> codec;
        if (port.Kind == TTransportKind::Serial) {
            transport = std::make_unique<TSerialTransport>(FFactory, params);
            codec = std::make_unique<TRtuCodec>();
        } else {
            // Network ports differ in framing: Modbus TCP carries the MBAP header, while the other
            // kinds carry RTU frames with their CRC.
            transport = FNetworkFactory ? FNetworkFactory(port) : CreateTcpTransport(port);
            if (port.Kind == TTransportKind::ModbusTcp)
                codec = std::make_unique<TMbapCodec>();
            else
                codec = std::make_unique<TRtuCodec>();
        }
        transport->Open();
        if (transport->Connected()) {
            // Transport and codec are adopted together and only once connected, so a failed open
            // leaves FTransport null and the master inactive.
            FTransport = std::move(transport);
            FCodec = std::move(codec);
            Log("TKtModbus port active ", params.Port);
        } else {
            const std::string error = transport->ErrorText();
            problem = error.empty() ? "the port could not be opened" : error;
            if (!error.empty())
                Log("TKtModbus.Open", "Port error " + error);
            Log("TKtModbus.Open", "port is not open");
            transport->Close();
        }
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.Open", e);
        problem = e.what();
    }
    {
        std::lock_guard<std::mutex> paramLock(FComParamMutex);
        FOpenProblem = problem;
    }
    FTimeoutRun = 0;
    // The new state is published before FOpening is cleared; the other order would let LineState
    // show Closed between the two after a successful open.
    NoteState();
    FOpening = false;
}

void TKtModbus::Close()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    try {
        if (FTransport) {
            Log("TKtModbus.Close", "");
            // Moved out first, so FTransport is already empty if Close throws, and the local
            // pointer still destroys the transport.
            std::unique_ptr<TTransport> transport = std::move(FTransport);
            transport->Close();
        }
    } catch (const std::exception& e) {
        FTransport.reset();
        LogCaught("TKtModbus.Close", e);
    }
    FActiveState = false;
}

bool TKtModbus::Active()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    try {
        return NoteState();
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.Active", e);
        FActiveState = false;
        return false;
    }
}

// Copies the transport's condition into FActiveState, which LineState reads without the lock. The
// caller must hold ModbusLock, since FTransport is read here.
bool TKtModbus::NoteState()
{
    const bool active = FTransport && FTransport->Connected() && !PortBroken();
    FActiveState = active;
    return active;
}

bool TKtModbus::PortBroken() const
{
    return FTransport && FTransport->Broken();
}

// Returns whether the port can be used, reopening it if needed. A reopen happens inside the
// caller's request and holds the lock throughout.
bool TKtModbus::CheckActive()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (!Active()) {
        // A port that failed to reopen is tried again after 1 s, 2 s, 4 s
        // ... 30 s, not on every request: a gateway that cannot be reached
        // would otherwise hold the line in a connect for every read.
        if (KtTickCount() < FNextReopen)
            return false;
        Log("TKtModbus.CheckActive", "port not Active");
        Wait(100);
        Open();
        if (Active()) {
            FReopenDelay = 0;
        } else {
            FReopenDelay
                = FReopenDelay == 0 ? ReopenFirstDelayMs : std::min(2 * FReopenDelay, ReopenLastDelayMs);
            // Counted from the end of the failed attempt, so a connect that takes long does not
            // use up the pause after it.
            FNextReopen = KtTickCount() + FReopenDelay;
            Log("TKtModbus.CheckActive", "next attempt in " + IntToStr(FReopenDelay) + " ms");
        }
    }
    return Active();
}

// Compares PDUs, without slave address or checksum. For the read 03 00 10 00 02 a valid reply is
// 03 04 and four data bytes, six in all; an exception is 83 and a nonzero code. ReadBlock relies
// on the size check when it indexes the registers.
bool TKtModbus::IsAnswerTo(const uint8_t* request, size_t count) const
{
    const uint8_t* pdu = FCodec->Pdu();
    const size_t size = FCodec->PduSize();
    const uint8_t function = request[0];
    if (size < 2)
        return false;
    if (pdu[0] == (function | 0x80))
        return pdu[1] != 0 && size == 2; // there is no exception code 0
    if (pdu[0] != function)
        return false; // an echo of a write answering a read, or the reverse
    if (function == 3) {
        // The registers asked for, two data bytes each, nothing else.
        const size_t registers = static_cast<size_t>(request[3] << 8 | request[4]);
        return pdu[1] == 2 * registers && size == 2 + 2 * registers;
    }
    // A write's echo repeats the request exactly: an echo naming another
    // register or value acknowledges some other write.
    return size == count && std::memcmp(pdu, request, count) == 0;
}

// Records mbCrcError for every kind of unusable frame, so the callers treat a wrong answer like a
// damaged one; `why` tells them apart in the log.
void TKtModbus::RejectFrame(const std::string& why)
{
    FErrorCode = mbCrcError;
    Log("TKtModbus.ProcessReceive", "ErrorCode := " + IntToStr(mbCrcError) + why);
    std::string dump = "RX =";
    const uint8_t* frame = FCodec->Frame();
    for (size_t k = 0; k < FCodec->FrameSize(); ++k)
        dump += " " + IntToHex(frame[k], 2);
    Log("TKtModbus.ProcessReceive", dump);
    ++FCrcErrorCount;
}

// Clears the line after a failed exchange, so that the rest of a late or damaged reply is not read
// as the answer to the next request. FErrorCode stays as the exchange left it.
void TKtModbus::DiscardLateBytes()
{
    // Modbus TCP tells a late reply by its transaction id instead.
    if (!FTransport || PortBroken() || FTransport->Kind() == TTransportKind::ModbusTcp)
        return;
    // Quiet for the reply time-out (at most 300 ms) means the drive has
    // finished whatever it was sending; a line that never goes quiet is
    // left after one exchange's bound.
    const int quiet = std::min<int32_t>(ReplyTimeout(), 300);
    const int64_t limit = KtTickCount() + ExchangeLimit();
    uint8_t chunk[1024];
    size_t discarded = 0;
    while (KtTickCount() < limit) {
        const int64_t left = limit - KtTickCount();
        // With a 500 ms time-out the quiet wait is 300 ms, with 120 ms it is 120 ms, and near the
        // limit it shrinks to what is left.
        const int wait = static_cast<int>(std::min<int64_t>(quiet, left > 0 ? left : 0));
        if (!FTransport->CanRead(wait))
            break;
        const size_t n = FTransport->Receive(chunk, sizeof chunk, wait);
        if (n == 0) {
            if (PortBroken())
                break;
            Wait(10); // readable with nothing to read: do not spin
            continue;
        }
        discarded += n;
        if (FTap)
            Tap(TFrameVerdict::Discarded, chunk, n, 0);
    }
    if (discarded > 0)
        Log("TKtModbus.ProcessReceive",
            "Discarded " + IntToStr(static_cast<int64_t>(discarded))
                + " bytes that arrived after the exchange");
}

// Waits for one reply and leaves the result in FErrorCode: 0, an exception code, mbCrcError or
// mbTimeout. On 0 the reply stays in FCodec, where ReadBlock takes the values from.
void TKtModbus::ProcessReceive(const uint8_t* request, size_t count)
{
    if (!FTransport) {
        Log("TKtModbus.ProcessReceive", "Error : port closed");
        return;
    }
    try {
        // The settling pause comes before the clock starts, so it does not shorten the reply
        // time-out.
        if (FTransport->SettleMs() > 0)
            Wait(FTransport->SettleMs());
        FErrorCode = 0;
        const int32_t t = ReplyTimeout();
        const int64_t start = KtTickCount();
        int64_t deadline = start + t;
        // Each byte renews the deadline, so a line that never stops talking
        // (a second master, a device streaming text) would hold the line's
        // lock for ever: one exchange ends at this limit whatever arrives.
        const int64_t limit = start + ExchangeLimit();
        // Drops a partial frame left from an earlier exchange, which would otherwise be joined to
        // this reply.
        FCodec->Reset();
        uint8_t chunk[1024];
        // Waiting is bounded by the deadline itself, so a gap longer than T
        // always ends the exchange however the waits fall.
        auto remaining = [&deadline, limit] {
            const int64_t left = std::min(deadline, limit) - KtTickCount();
            return static_cast<int>(left > 0 ? left : 0);
        };
        bool overrun = false;
        while (KtTickCount() < deadline) {
            if (KtTickCount() >= limit) {
                overrun = true;
                break;
            }
            while (FTransport->CanRead(remaining())) {
                const size_t n = FTransport->Receive(chunk, sizeof chunk, remaining());
                // "Readable" with nothing to read (EAGAIN, a driver quirk):
                // wait below instead of spinning on the port.
                if (n == 0)
                    break;
                // With a 200 ms time-out, bytes at 150 ms move the deadline to 350 ms, so a slow
                // reply may exceed the time-out while no gap in it does.
                deadline = KtTickCount() + t;
                // Kept only for the observer, so that a time-out record can show what did arrive.
                if (FTap)
                    FRxSeen.insert(FRxSeen.end(), chunk, chunk + n);
                for (size_t i = 0; i < n; ++i) {
                    if (!FCodec->Feed(chunk[i]))
                        continue;
                    // A complete frame; anything after it in this chunk is ignored.
                    switch (FCodec->Check()) {
                    case TAduCodec::TCheck::Foreign:
                        // A late reply to an earlier request, or another
                        // unit's: never a value. Keep listening.
                        Log("TKtModbus.ProcessReceive", "Discarded a reply to another transaction");
                        if (FTap) {
                            Tap(TFrameVerdict::Discarded, FCodec->Frame(), FCodec->FrameSize(), 0);
                            FRxSeen.clear();
                        }
                        FCodec->Reset();
                        // Continues the byte loop, not the switch: the rest of this chunk may
                        // already hold the awaited reply. The `break`s of the other cases leave
                        // the switch and end the exchange.
                        continue;
                    case TAduCodec::TCheck::BadChecksum:
                        RejectFrame("");
                        break;
                    case TAduCodec::TCheck::Malformed:
                        RejectFrame(" (malformed frame header)");
                        break;
                    case TAduCodec::TCheck::Intact:
                        if (!IsAnswerTo(request, count)) {
                            // Intact but not an answer to this request: never a value.
                            RejectFrame(" (not a reply to function " + IntToStr(request[0]) + ")");
                        } else if (FCodec->Pdu()[0] & 0x80) {
                            FErrorCode = FCodec->Pdu()[1];
                            ++FExceptionCount;
                        } else {
                            FErrorCode = 0;
                        }
                        break;
                    }
                    if (FTap) {
                        // RejectFrame leaves the same code for a bad checksum, a bad header and a
                        // wrong answer, so the codec is asked again to name the verdict.
                        const int32_t code = FErrorCode;
                        const TFrameVerdict verdict = code == 0                 ? TFrameVerdict::Reply
                            : code > 0                                          ? TFrameVerdict::Exception
                            : FCodec->Check() == TAduCodec::TCheck::BadChecksum ? TFrameVerdict::CrcError
                                                                                : TFrameVerdict::Malformed;
                        Tap(verdict, FCodec->Frame(), FCodec->FrameSize(), code);
                    }
                    if (FErrorCode == mbCrcError)
                        DiscardLateBytes();
                    return;
                }
                if (KtTickCount() >= limit)
                    break;
            }
            // A port that went away (unplugged adapter, closed pseudo-terminal)
            // keeps reporting "readable"; waiting on it would only spin.
            if (PortBroken())
                break;
            Wait(10);
        }
        if (overrun)
            Log("TKtModbus.ProcessReceive",
                "Error : no reply frame in " + IntToStr(ExchangeLimit()) + " ms of traffic on the line");
        FErrorCode = mbTimeout;
        ++FTimeoutCount;
        if (FTap)
            Tap(TFrameVerdict::Timeout, FRxSeen.data(), FRxSeen.size(), mbTimeout);
        // Called after the time-out record is made, so bytes that come now are reported as
        // Discarded and not as part of the time-out.
        DiscardLateBytes();
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.ProcessReceive", e);
        FErrorCode = mbTimeout;
        ++FTimeoutCount;
    }
}

void TKtModbus::CountRequest()
{
    // At 301 requests all five counters are halved: 301 becomes 150, and 21 retries become 10.
    if (++FRequestCount > 300) {
        // Halving keeps the ratios following the recent traffic.
        FRequestCount = FRequestCount / 2;
        FRetryCount = FRetryCount / 2;
        FExceptionCount = FExceptionCount / 2;
        FTimeoutCount = FTimeoutCount / 2;
        FCrcErrorCount = FCrcErrorCount / 2;
    }
}

// Sends one request and waits for its outcome in FErrorCode. It needs an open transport, so the
// callers run CheckActive first and keep the lock.
void TKtModbus::Exchange(uint8_t slave, const uint8_t* pdu, size_t count)
{
    // Clears input left from before this request, which could otherwise be taken for its reply.
    FTransport->Purge();
    FCodec->Encode(slave, pdu, count, FTx);
    FTransport->Send(FTx.data(), FTx.size());
    if (FTap) {
        // Set before the request is reported and before any reply is awaited, as the later records
        // measure their reply time from it.
        FSentUs = NowUs();
        FRxSeen.clear();
        Tap(TFrameVerdict::Request, FTx.data(), FTx.size(), 0);
    }
    ProcessReceive(pdu, count);
}

bool TKtModbus::RefuseBroadcast(uint8_t slave, const char* source)
{
    if (IsSlaveAddress(slave))
        return false;
    // Every drive on the line obeys address 0 and none answers it: nothing
    // in this program has a reason to use it.
    FErrorCode = mbTimeout;
    Log(source, "Error : address 0 is the broadcast address");
    return true;
}

// Reads `count` registers into `values`, which must have room for them and is written only on
// success. FErrorCode, `error` and the return value carry the same outcome.
int32_t TKtModbus::ReadBlock(uint8_t slave, uint16_t reg, uint16_t count, bool& ok, int32_t& error,
    uint16_t* values, const char* source)
{
    NoteWindowThread(source);
    // Checked before taking the lock, so a cancelled request does not wait for another exchange to
    // end.
    if (TExchangeBudget::Cancelled()) {
        ok = false;
        error = mbCancelled;
        FErrorCode = mbCancelled;
        return mbCancelled;
    }
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (RefuseBroadcast(slave, source)) {
        ok = false;
        error = mbTimeout;
        return mbTimeout;
    }
    if (!CheckActive()) {
        FErrorCode = mbTimeout;
        error = mbTimeout;
        ok = false;
        Log(source, "Error : port is not open");
        return mbTimeout;
    }
    bool done = false;
    try {
        // Function 3 with register and count, high byte first: two registers from 0x0010 give 03
        // 00 10 00 02.
        const uint8_t pdu[5] = { 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF) };
        for (int attempt = 0; attempt < 15 && !done; ++attempt) {
            Exchange(slave, pdu, sizeof pdu);
            const int32_t code = FErrorCode;
            if (code == 0) {
                const uint8_t* reply = FCodec->Pdu();
                // The data starts after the function and byte count; the bytes 12 34 become
                // 0x1234. IsAnswerTo has confirmed that all `count` registers are there.
                for (uint16_t k = 0; k < count; ++k)
                    values[k] = static_cast<uint16_t>(reply[2 + 2 * k] * 256 + reply[3 + 2 * k]);
                ok = true;
                error = 0;
                done = true;
            } else {
                ok = false;
                error = code;
                // In Modbus, exceptions 5 and 6 say that the device is still working or busy, so
                // asking again can help. Any other error, a time-out included, ends the read after
                // this attempt.
                if (code == 5 || code == 6)
                    Wait(50);
                else
                    done = true;
            }
            CountRequest();
            if (!done && TExchangeBudget::Exhausted(AttemptCost()))
                break;
            if (!done) {
                Wait(10);
                ++FRetryCount;
            }
        }
    } catch (const std::exception& e) {
        LogCaught(source, e);
        FErrorCode = mbTimeout;
        ok = false;
        error = mbTimeout;
    }
    // Any outcome but a time-out breaks the run, even an exception or a damaged frame, since
    // something did answer.
    FTimeoutRun = FErrorCode == mbTimeout ? FTimeoutRun + 1 : 0;
    NoteState(); // an exchange may have found the port gone
    return FErrorCode;
}

int32_t TKtModbus::ReadReg4x(uint8_t slave, uint16_t reg, bool& ok, int32_t& error, uint16_t& value)
{
    uint16_t word = 0;
    const int32_t code = ReadBlock(slave, reg, 1, ok, error, &word, "TKtModbus.ReadReg4x");
    // The caller's variable keeps its old value when the read fails.
    if (ok)
        value = word;
    return code;
}

int32_t TKtModbus::ReadRegs4x(uint8_t slave, uint16_t reg, uint16_t count, std::vector<uint16_t>& values)
{
    // The last register must not pass 0xFFFF: one register from 65535 is accepted, two would end
    // at 65536 and are refused. No exchange takes place then.
    if (count < 1 || count > MaxBlockRegisters || reg + count - 1 > 0xFFFF) {
        Log("TKtModbus.ReadRegs4x",
            "Error : " + IntToStr(count) + " registers from " + IntToStr(reg)
                + " cannot be read in one request");
        FErrorCode = mbTimeout;
        return mbTimeout;
    }
    bool ok = false;
    int32_t error = 0;
    // Read into a separate vector, so a failure leaves the caller's `values` as they were.
    std::vector<uint16_t> words(count);
    const int32_t code = ReadBlock(slave, reg, count, ok, error, words.data(), "TKtModbus.ReadRegs4x");
    if (ok)
        values = std::move(words);
    return code;
}

int32_t TKtModbus::ReadReg4x(uint8_t slave, uint16_t reg, uint16_t& value)
{
    bool ok = false;
    int32_t error = 0;
    return ReadReg4x(slave, reg, ok, error, value);
}

// Writes one register and returns 0 once the device has echoed the request exactly.
int32_t TKtModbus::WriteReg4x(uint8_t slave, uint16_t reg, uint16_t value)
{
    NoteWindowThread("TKtModbus.WriteReg4x");
    if (TExchangeBudget::Cancelled()) {
        FErrorCode = mbCancelled;
        return mbCancelled;
    }
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (RefuseBroadcast(slave, "TKtModbus.WriteReg4x"))
        return mbTimeout;
    if (!CheckActive()) {
        FErrorCode = mbTimeout;
        return mbTimeout;
    }
    try {
        // Function 6 with register and value, high byte first: value 0x0A0B to register 0x0102
        // gives 06 01 02 0A 0B.
        const uint8_t pdu[5] = { 6, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF) };
        bool done = false;
        for (int attempt = 0; attempt < 15 && !done; ++attempt) {
            FErrorCode = 0;
            Exchange(slave, pdu, sizeof pdu);
            const int32_t code = FErrorCode;
            // Success and exceptions 1 to 8 are final, as the device has answered. Unlike a read,
            // a write is repeated after a time-out or a damaged reply; each repeat sends the same
            // register and value.
            if (code >= 0 && code <= 8) {
                done = true;
            } else {
                Wait(100);
                Log("TKtModbus.ProcessReceive", "Modbus Write Error " + IntToStr(code));
            }
            CountRequest();
            // Stops between attempts once the request is cancelled or another full attempt would
            // not fit its budget; FErrorCode then holds the last attempt's error.
            if (!done && TExchangeBudget::Exhausted(AttemptCost()))
                break;
            if (!done) {
                Wait(10);
                ++FRetryCount;
            }
        }
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.WriteReg4x", e);
        FErrorCode = mbTimeout;
    }
    FTimeoutRun = FErrorCode == mbTimeout ? FTimeoutRun + 1 : 0;
    NoteState(); // an exchange may have found the port gone
    return FErrorCode;
}
