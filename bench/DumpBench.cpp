// Registers per second of the full dump (SaveDumpToFile) over the simulated
// drive on a pseudo-terminal at 115200 baud, beside the floor the protocol
// imposes per register: the 10 ms settle wait plus the wire time of the
// request (8 bytes) and the reply (7 bytes) at 11 bits a character on a real
// line. A pseudo-terminal has no wire time, so the ratio can come out below 1
// against the cable floor; against the settle wait alone it shows our overhead.
#include "app/KtClock.h"
#include "app/Progress.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/DeviceDump.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace
{

class TQuietProgress : public TProgress
{
public:
    void SetText(const std::string&) override { }
    void SetPosition(double) override { }
    bool Cancelled() const override { return false; }
    void ProcessEvents() override { }
    bool Ask(const std::string&) override { return false; }
};

void BM_FullDumpOverPty(benchmark::State& state)
{
    const int registers = static_cast<int>(state.range(0));
    TModbusSlave slave(1);
    for (int r = 0; r < registers; ++r)
        slave.DefineRegister(static_cast<uint16_t>(r), static_cast<uint16_t>(r * 7));
    TSlaveLine line(slave);
    if (!line.CreatePty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    line.Start();
    TKtModbus master;
    master.SetComParam(line.SlavePath() + ",115200,N,1");
    TDeviceContext context;
    context.Modbus = &master;
    context.Address = 1;
    TQuietProgress progress;
    const std::string file = (std::filesystem::temp_directory_path() / "kt-dump-bench.csv").string();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!SaveDumpToFile(context, progress, file, 0, registers - 1))
            state.SkipWithError("dump failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::remove(file.c_str());
    const double perSecond = registers * static_cast<double>(state.iterations()) / seconds;
    const double wireMs = (8 + 7) * 11 * 1000.0 / 115200.0;
    const double cableFloor = 1000.0 / (10.0 + wireMs);
    const double settleFloor = 1000.0 / 10.0;
    state.counters["regs_per_s"] = perSecond;
    state.counters["cable_floor_regs_per_s"] = cableFloor;
    state.counters["ratio_vs_cable_floor"] = cableFloor / perSecond;
    state.counters["ratio_vs_settle_floor"] = settleFloor / perSecond;
}
BENCHMARK(BM_FullDumpOverPty)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
