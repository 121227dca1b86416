/*
 * Plans which registers travel together in one Modbus request and carries the plan out.
 * GroupReadBlocks turns a parameter list into blocks without any traffic; TBlockReader::Read takes
 * one block at a time, tries the joint request and falls back to ReadSingle when it fails. A
 * refusal is remembered under the block's first register and count, so a regrouping that changes
 * either is tried afresh.
 */
#include "comm/BlockRead.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

#include <algorithm>

namespace
{

// The register of a parameter that can be read, or -1.
int32_t ReadableRegister(const TKtParam& p)
{
    if (p.IsWriteOnly())
        return -1;
    // RegAddr throws for an address that is no register; catching it here drops that one parameter
    // instead of losing the whole grouping.
    try {
        return p.RegAddr();
    } catch (const std::exception&) {
        return -1; // no register: nothing to read
    }
}

} // namespace

std::vector<TReadBlock> GroupReadBlocks(const std::vector<TKtParam*>& params, bool blocks, int maxGap)
{
    std::vector<std::pair<int32_t, TKtParam*>> regs;
    regs.reserve(params.size());
    for (TKtParam* p : params) {
        const int32_t reg = p ? ReadableRegister(*p) : -1;
        if (reg >= 0)
            regs.emplace_back(reg, p);
    }
    std::vector<TReadBlock> out;
    if (!blocks) {
        for (const auto& r : regs)
            out.push_back({ static_cast<uint16_t>(r.first), 1, { r.second } });
        return out;
    }
    // The pass below compares a register with the last block only, so the addresses must rise. The
    // stable sort keeps parameters that share a register in the order given.
    std::stable_sort(regs.begin(), regs.end(),
        [](const std::pair<int32_t, TKtParam*>& a, const std::pair<int32_t, TKtParam*>& b) {
            return a.first < b.first;
        });
    for (const auto& r : regs) {
        if (!out.empty()) {
            TReadBlock& last = out.back();
            // With First 100 and Count 3, end is 103. If maxGap is 4, register 107 still joins
            // (gap 4, Count becomes 8) unless MaxBlockRegisters forbids it, while 108 opens a new
            // block.
            const int32_t end = last.First + last.Count; // one past the block
            if (r.first < end) {
                last.Params.push_back(r.second); // a register the block already has
                continue;
            }
            if (r.first - end <= maxGap && r.first - last.First + 1 <= MaxBlockRegisters) {
                last.Count = static_cast<uint16_t>(r.first - last.First + 1);
                last.Params.push_back(r.second);
                continue;
            }
        }
        out.push_back({ static_cast<uint16_t>(r.first), 1, { r.second } });
    }
    return out;
}

bool TBlockReader::Refused(const TReadBlock& block) const
{
    return FRefused.count(Key(block)) != 0;
}

void TBlockReader::ReadSingle(TKtModbus& master, uint8_t slave, TKtParam& param)
{
    bool ok = false;
    int32_t error = 0;
    uint16_t value = 0;
    master.ReadReg4x(slave, param.RegAddr(), ok, error, value);
    param.StoreRead(ok ? 0 : error, value, KtTickCount());
}

int TBlockReader::Read(TKtModbus& master, uint8_t slave, const TReadBlock& block)
{
    if (block.Count > 1 && !Refused(block)) {
        std::vector<uint16_t> values;
        const int32_t code = master.ReadRegs4x(slave, block.First, block.Count, values);
        if (code == 0) {
            const int64_t tick = KtTickCount();
            // The offset from First finds each word, so bridged registers are fetched but skipped:
            // in a block from 100, register 107 takes values[7].
            for (TKtParam* p : block.Params)
                p->StoreRead(0, values[static_cast<size_t>(p->RegAddr() - block.First)], tick);
            return 1;
        }
        // A hole in the drive's map, a drive that reads one register per
        // request, a reply that did not fit: read this block singly from now on.
        FRefused.insert(Key(block));
        Log("TBlockReader.Read",
            "Block of " + IntToStr(block.Count) + " registers from 0x" + IntToHex(block.First, 4)
                + " failed (" + ModbusErrorName(code) + "): read one by one");
        for (TKtParam* p : block.Params)
            ReadSingle(master, slave, *p);
        // The failed block request counts too: with 5 parameters this call makes 6 requests, and
        // later calls for the block make 5.
        return 1 + static_cast<int>(block.Params.size());
    }
    for (TKtParam* p : block.Params)
        ReadSingle(master, slave, *p);
    return static_cast<int>(block.Params.size());
}
