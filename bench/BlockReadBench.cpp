// Polling with block reads against single reads, on the simulated drive's
// slave over a pseudo-terminal at 115200 baud, as the refresh thread polls:
// one request after another with its 10 ms pause between them.
//  - a refresh round of 40 neighbouring visible rows (goal: blocks >= 8x faster);
//  - oscilloscope sampling of 4 neighbouring channels, samples per second per
//    channel (goal: >= 3.5x, and within 1.5x of what the wire allows).
#include "app/KtClock.h"
#include "app/Settings.h"
#include "comm/BlockRead.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

constexpr int kBaud = 115200;
constexpr double kSettleMs = 10.0; // the master's wait before listening
constexpr double kPauseMs = 10.0; // the refresh thread's pause between requests

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Time of one request for `count` registers on the wire at 10 bits a byte,
// plus the settle wait and the pause: the floor of a polling round.
double WireRequestMs(int count)
{
    const double bytes = 8 + 5 + 2.0 * count;
    return bytes * 10.0 * 1000.0 / kBaud + kSettleMs + kPauseMs;
}

struct TPollSetup {
    TModbusSlave Slave { 1 };
    TSlaveLine Line { Slave };
    TKtModbus Master;
    std::vector<std::unique_ptr<TKtParam>> Params;

    bool Start(int registers)
    {
        for (int r = 0; r < registers; ++r) {
            Slave.DefineRegister(static_cast<uint16_t>(0x1000 + r), static_cast<uint16_t>(r));
            auto p = std::make_unique<TKtParam>();
            p->Name = "P" + std::to_string(r);
            p->Addr = std::to_string(0x1000 + r);
            Params.push_back(std::move(p));
        }
        if (!Line.CreatePty())
            return false;
        Line.Start();
        Master.SetComParam(Line.SlavePath() + ",115200,N,1");
        return Master.Active();
    }
    std::vector<TKtParam*> Raw() const
    {
        std::vector<TKtParam*> out;
        for (const auto& p : Params)
            out.push_back(p.get());
        return out;
    }
    // One polling round; returns its time in ms.
    double Round(const std::vector<TReadBlock>& plan, TBlockReader& reader)
    {
        const double t0 = NowMs();
        for (const TReadBlock& b : plan) {
            reader.Read(Master, 1, b);
            KtSleep(static_cast<int>(kPauseMs));
        }
        return NowMs() - t0;
    }
};

void RunRounds(benchmark::State& state, int registers)
{
    TPollSetup setup;
    if (!setup.Start(registers)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const auto single = GroupReadBlocks(setup.Raw(), false);
    const auto blocks = GroupReadBlocks(setup.Raw(), true);
    TBlockReader reader;
    double singleMs = 0;
    double blockMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        singleMs += setup.Round(single, reader);
        blockMs += setup.Round(blocks, reader);
        ++rounds;
    }
    singleMs /= rounds;
    blockMs /= rounds;
    double wireMs = 0;
    for (const TReadBlock& b : blocks)
        wireMs += WireRequestMs(b.Count);
    state.counters["single_round_ms"] = singleMs;
    state.counters["block_round_ms"] = blockMs;
    state.counters["speedup"] = singleMs / blockMs;
    // Samples per second per channel, and how close blocks come to the wire.
    state.counters["single_sps_per_ch"] = 1000.0 / singleMs;
    state.counters["block_sps_per_ch"] = 1000.0 / blockMs;
    state.counters["wire_sps_per_ch"] = 1000.0 / wireMs;
    state.counters["block_vs_wire"] = blockMs / wireMs;
}

void BM_RefreshRound40Rows(benchmark::State& state)
{
    RunRounds(state, 40);
}
void BM_ScopeSampling4Channels(benchmark::State& state)
{
    RunRounds(state, 4);
}
BENCHMARK(BM_RefreshRound40Rows)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeSampling4Channels)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
