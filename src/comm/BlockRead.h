// Reading neighbouring registers in one request: the grouping of the
// registers a poller must read into blocks, and the reader that reads a
// block and falls back to single reads for a block the drive refused. The
// refresh thread, the oscilloscope's sampling and korvatune-cli's pollers
// all read through it, so one rule decides what goes on the wire.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

class TKtModbus;
class TKtParam;

// Unused registers a block may bridge between two that are asked for: a
// couple of extra words cost far less than a request of their own.
constexpr int BlockGapRegisters = 4;

// One request's worth: a run of registers and the parameters in it. A
// block of one register is read with the single read.
struct TReadBlock {
    uint16_t First = 0;
    uint16_t Count = 0;
    std::vector<TKtParam*> Params;
};

// Groups the parameters by register address into blocks of at most
// MaxBlockRegisters, bridging gaps of up to `maxGap` unused registers. With
// `blocks` false every parameter is a block of its own, in the given order
// (today's single reads exactly). Write-only parameters and those whose
// address is no register are left out.
std::vector<TReadBlock> GroupReadBlocks(
    const std::vector<TKtParam*>& params, bool blocks, int maxGap = BlockGapRegisters);

class TBlockReader
{
public:
    // Reads every parameter of the block and stores each outcome with the
    // same read time, exactly as a single read of it would be stored. A
    // block the drive answers with an exception, a garbled reply or not at
    // all is read again register by register and never tried again by this
    // reader. Returns the number of requests made.
    int Read(TKtModbus& master, uint8_t slave, const TReadBlock& block);
    // Whether the block was refused before (and is read register by register).
    bool Refused(const TReadBlock& block) const;
    // Reads the parameters of a refused block one at a time: a poller that
    // keeps a pause between requests calls this per parameter.
    static void ReadSingle(TKtModbus& master, uint8_t slave, TKtParam& param);

private:
    static uint32_t Key(const TReadBlock& block) { return uint32_t(block.First) << 16 | block.Count; }
    std::set<uint32_t> FRefused;
};
