/*
 * Turns incoming bytes into Modbus requests and builds the replies, with faults mixed in. Feed
 * collects bytes until a request with a matching CRC stands in the buffer, HandleFrame answers it
 * under the mutex, and Finish adds the CRC and the transmission faults. The caller gets finished
 * replies and can send them with WriteSlaveReply, which does the waiting. The register map, faults
 * and counters share one mutex, which is released before OnWrite runs.
 */
#include "sim/ModbusSlave.h"

#include "app/KtClock.h"
#include "comm/KtModbus.h"

#include <algorithm>

void WriteSlaveReply(const TSlaveReply& reply, const std::function<void(const uint8_t*, size_t)>& write)
{
    KtSleep(reply.DelayMs);
    // The pause applies only strictly inside the reply, so neither of the two writes is empty.
    if (reply.StallAt > 0 && reply.StallAt < reply.Bytes.size()) {
        write(reply.Bytes.data(), reply.StallAt);
        KtSleep(reply.StallMs);
        write(reply.Bytes.data() + reply.StallAt, reply.Bytes.size() - reply.StallAt);
    } else {
        write(reply.Bytes.data(), reply.Bytes.size());
    }
}

TModbusSlave::TModbusSlave(uint8_t address)
    : FAddress(address)
{
}

void TModbusSlave::SetAddress(uint8_t a)
{
    std::lock_guard<std::mutex> l(FMutex);
    FAddress = a;
}

void TModbusSlave::SetLineBaud(int baud)
{
    // 3.5 characters of 11 bits each.
    FFrameGapMs = baud > 0 ? std::max<int64_t>(2, 38500 / baud + 1) : 4;
}

void TModbusSlave::DefineRegister(uint16_t reg, uint16_t value, bool writeOnly)
{
    std::lock_guard<std::mutex> l(FMutex);
    // Replaces the whole entry, write-only flag included, whereas SetRegister keeps the flag of an
    // existing register.
    FRegs[reg] = TReg { value, writeOnly };
}

bool TModbusSlave::HasRegister(uint16_t reg) const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FRegs.count(reg) != 0;
}

uint16_t TModbusSlave::Register(uint16_t reg) const
{
    std::lock_guard<std::mutex> l(FMutex);
    const auto it = FRegs.find(reg);
    return it == FRegs.end() ? 0 : it->second.Value;
}

void TModbusSlave::SetRegister(uint16_t reg, uint16_t value)
{
    std::lock_guard<std::mutex> l(FMutex);
    FRegs[reg].Value = value;
}

void TModbusSlave::Clear()
{
    std::lock_guard<std::mutex> l(FMutex);
    FRegs.clear();
}

int TModbusSlave::Requests() const
{
    std::lock_guard<std::mutex> l(FMutex);
    return FRequests;
}

namespace
{

void AppendCrc(TSlaveBytes& b)
{
    const uint16_t crc = ModbusCRC(b.data(), b.size());
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
}

} // namespace

// Expects FMutex to be held, as it reads the faults and counts the reply. Exception replies pass
// through here too, so they also count towards CrcErrorEvery.
TSlaveReply TModbusSlave::Finish(TSlaveBytes body, uint16_t reg)
{
    TSlaveReply r;
    // Changed before the CRC is appended, so the reply is valid in all but its address.
    if (FFaults.WrongSlaveRegs.count(reg))
        body[0] = static_cast<uint8_t>(FAddress + 1);
    AppendCrc(body);
    ++FReplies;
    // XOR with a non-zero constant always changes the last CRC byte. With CrcErrorEvery = 3,
    // replies 3, 6, 9 are broken.
    if (FFaults.CrcErrorEvery > 0 && FReplies % FFaults.CrcErrorEvery == 0)
        body.back() ^= 0x5A;
    if (FFaults.Noise) {
        // Junk that can never be taken for this slave's address.
        const uint8_t junk[3] = { 0x00, 0xFF, 0x7E };
        for (uint8_t j : junk)
            if (j != FAddress)
                r.Bytes.push_back(j);
    }
    r.Bytes.insert(r.Bytes.end(), body.begin(), body.end());
    r.DelayMs = FFaults.DelayMs;
    const auto stall = FFaults.StallRegs.find(reg);
    if (stall != FFaults.StallRegs.end()) {
        // Noise counts as part of the length: 3 junk bytes and an 8-byte reply pause after byte 5.
        r.StallAt = r.Bytes.size() / 2;
        r.StallMs = stall->second;
    }
    return r;
}

bool TModbusSlave::HandleFrame(const TSlaveBytes& frame, TSlaveReply& reply)
{
    // These carry the write out of the locked block; std::mutex is not recursive, so a callback
    // that used the register methods under the lock would deadlock.
    bool wrote = false;
    uint16_t reg = 0, value = 0;
    bool answered = false;
    {
        std::lock_guard<std::mutex> l(FMutex);
        answered = HandleFrameLocked(frame, reply, wrote, reg, value);
    }
    // The callback may touch the registers itself: call it outside the lock.
    if (wrote && OnWrite)
        OnWrite(reg, value);
    return answered;
}

bool TModbusSlave::HandleFrameLocked(
    const TSlaveBytes& frame, TSlaveReply& reply, bool& wrote, uint16_t& writtenReg, uint16_t& writtenValue)
{
    if (frame.size() < 4)
        return false;
    const uint16_t crc = ModbusCRC(frame.data(), frame.size() - 2);
    // The CRC travels low byte first, as AppendCrc writes it.
    if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8))
        return false;
    if (frame[0] != FAddress)
        return false;
    // Counted only after the CRC and address match, but before the silent check, so requests left
    // unanswered on purpose are included.
    ++FRequests;
    const uint8_t function = frame[1];
    const uint16_t reg = frame.size() >= 4 ? static_cast<uint16_t>(frame[2] << 8 | frame[3]) : 0;
    if (FFaults.SilentRegs.count(reg))
        return false;
    auto exception = [&](uint8_t code) {
        reply = Finish({ FAddress, static_cast<uint8_t>(function | 0x80), code }, reg);
        return true;
    };
    if (function != 3 && function != 6)
        return exception(1);
    if (frame.size() != 8)
        return exception(3);
    // With BusyCount = 2, two requests get exception 6, the third is processed and the counter is
    // refilled to 2. Requests refused above for their function or length do not use up a busy
    // turn.
    if (FFaults.BusyCount > 0) {
        if (!FBusyStarted) {
            FBusyLeft = FFaults.BusyCount;
            FBusyStarted = true;
        }
        if (FBusyLeft > 0) {
            --FBusyLeft;
            return exception(6);
        }
        FBusyLeft = FFaults.BusyCount; // busy again before the next reply
    }
    const auto exc = FFaults.ExceptionRegs.find(reg);
    if (exc != FFaults.ExceptionRegs.end())
        return exception(exc->second);
    auto it = FRegs.find(reg);
    if (function == 3) {
        const uint16_t count = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
        // 125 registers make 250 data bytes, so the byte count still fits in one byte. The sum is
        // computed as int and cannot wrap at 0xFFFF.
        if (count < 1 || count > 125 || reg + count - 1 > 0xFFFF)
            return exception(3);
        if (count > 1 && FFaults.SingleReadsOnly)
            return exception(1);
        TSlaveBytes body { FAddress, 3, static_cast<uint8_t>(2 * count) };
        // The counter is wider than a register number, so a read that includes 0xFFFF still ends.
        for (uint32_t r = reg; r < uint32_t(reg) + count; ++r) {
            // A register no one defined inside the range is a hole in the
            // map: the whole request is refused, as drives do.
            const auto reg_it = FRegs.find(static_cast<uint16_t>(r));
            // A fault register met after the first one refuses the read with code 2; its own code
            // is used only when the request starts there.
            if (reg_it == FRegs.end() || reg_it->second.WriteOnly
                || (r != reg && FFaults.ExceptionRegs.count(static_cast<uint16_t>(r))))
                return exception(2);
            body.push_back(static_cast<uint8_t>(reg_it->second.Value >> 8));
            body.push_back(static_cast<uint8_t>(reg_it->second.Value & 0xFF));
        }
        reply = Finish(std::move(body), reg);
        return true;
    }
    if (it == FRegs.end())
        return exception(2);
    const uint16_t value = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
    it->second.Value = value;
    // The reply to a write echoes the request's first six bytes, and Finish adds a fresh CRC. The
    // value is already stored, whatever faults the reply carries.
    reply = Finish(TSlaveBytes(frame.begin(), frame.begin() + 6), reg);
    wrote = true;
    writtenReg = reg;
    writtenValue = value;
    return true;
}

void TModbusSlave::Feed(const uint8_t* data, size_t count, int64_t gapMs, std::vector<TSlaveReply>& replies)
{
    // A long silence means the unfinished bytes belong to an abandoned frame. Otherwise they are
    // kept, so a request may arrive over several calls.
    if (gapMs > FFrameGapMs)
        FRx.clear();
    for (size_t i = 0; i < count; ++i) {
        FRx.push_back(data[i]);
        // Requests of function 3 and 6 are 8 bytes; anything else is
        // answered only when it carries a valid CRC at some length.
        if (FRx.size() < 4)
            continue;
        const uint16_t crc = ModbusCRC(FRx.data(), FRx.size() - 2);
        const bool crcOk = FRx[FRx.size() - 2] == (crc & 0xFF) && FRx[FRx.size() - 1] == (crc >> 8);
        // For functions 3 and 6 a CRC that happens to match before byte 8 is ignored, because the
        // request is not complete yet.
        if (crcOk && (FRx.size() == 8 || (FRx[1] != 3 && FRx[1] != 6))) {
            TSlaveReply r;
            if (HandleFrame(FRx, r))
                replies.push_back(std::move(r));
            // Cleared even when no reply came, so a valid request for another address is dropped
            // whole and not searched for a new start.
            FRx.clear();
        } else if (FRx.size() >= 8) {
            // Garbage or a frame for a mismatched line setting: slide on.
            FRx.erase(FRx.begin());
        }
    }
}
