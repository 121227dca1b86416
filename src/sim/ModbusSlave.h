// The slave side of Modbus RTU for the simulated drive and the tests: a
// register map that answers read-holding-register (3) and write-single-
// register (6) requests, reads of up to 125 neighbouring registers included, with faults that can be injected
// on purpose. It knows nothing of ports or threads: bytes in, reply bytes out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

using TSlaveBytes = std::vector<uint8_t>;

struct TSlaveReply {
    TSlaveBytes Bytes; // the reply as it goes on the line (noise included)
    int DelayMs = 0; // before the first byte
    size_t StallAt = 0; // when non-zero: pause StallMs after this many bytes
    int StallMs = 0;
};

// Puts a reply on the line as the slave would: after its delay, with the
// pause in the middle when it has one. `write` sends bytes.
void WriteSlaveReply(const TSlaveReply& reply, const std::function<void(const uint8_t*, size_t)>& write);

struct TSlaveFaults {
    int BusyCount = 0; // exception 6 this many times before each real reply
    std::set<uint16_t> SilentRegs; // requests for these registers get no reply
    int CrcErrorEvery = 0; // every Nth reply has a broken CRC
    bool Noise = false; // junk bytes before every reply
    int DelayMs = 0; // wait before every reply
    std::map<uint16_t, uint8_t> ExceptionRegs; // register -> exception code
    std::set<uint16_t> WrongSlaveRegs; // answered with another slave address
    std::map<uint16_t, int> StallRegs; // register -> pause in the middle of the reply
    bool SingleReadsOnly = false; // reads of more than one register answer exception 1
};

class TModbusSlave
{
public:
    explicit TModbusSlave(uint8_t address = 1);

    uint8_t Address() const { return FAddress; }
    void SetAddress(uint8_t a);

    // Registers: a register no one defined answers exception 2. A write-only
    // register accepts writes and answers reads with exception 2.
    void DefineRegister(uint16_t reg, uint16_t value, bool writeOnly = false);
    bool HasRegister(uint16_t reg) const;
    uint16_t Register(uint16_t reg) const; // 0 when undefined
    void SetRegister(uint16_t reg, uint16_t value); // defines it when needed
    void Clear();

    // Direct access for setting faults up before the line runs.
    TSlaveFaults& Faults() { return FFaults; }
    // Changes faults while another thread may be handling requests.
    template <class F> void ChangeFaults(F change)
    {
        std::lock_guard<std::mutex> l(FMutex);
        change(FFaults);
    }

    // Called after a write was stored (from whatever thread feeds the slave).
    std::function<void(uint16_t reg, uint16_t value)> OnWrite;

    // One complete request frame (address, function, data, CRC): the reply,
    // or nothing when the slave stays silent (other address, bad CRC, a
    // silent register). A frame with a bad CRC is ignored as on a real line.
    bool HandleFrame(const TSlaveBytes& frame, TSlaveReply& reply);

    // Byte-stream side: feeds bytes as they arrive. `gapMs` is the silence
    // before this chunk; a gap longer than 3.5 characters starts a new frame.
    // Complete requests for any address are handled; replies are appended.
    void Feed(const uint8_t* data, size_t count, int64_t gapMs, std::vector<TSlaveReply>& replies);

    // The silence that separates frames: 3.5 characters at the line's baud
    // rate (at least 2 ms, since a computer's timer cannot do better).
    void SetLineBaud(int baud);

    // Requests handled and replies sent, for tests and the status line.
    int Requests() const;

private:
    TSlaveReply Finish(TSlaveBytes body, uint16_t reg);
    bool HandleFrameLocked(const TSlaveBytes& frame, TSlaveReply& reply, bool& wrote, uint16_t& writtenReg,
        uint16_t& writtenValue);

    mutable std::mutex FMutex;
    uint8_t FAddress;
    struct TReg {
        uint16_t Value = 0;
        bool WriteOnly = false;
    };
    std::map<uint16_t, TReg> FRegs;
    TSlaveFaults FFaults;
    int FBusyLeft = 0;
    bool FBusyStarted = false;
    int FReplies = 0;
    int FRequests = 0;
    TSlaveBytes FRx;
    int64_t FFrameGapMs = 4;
};
