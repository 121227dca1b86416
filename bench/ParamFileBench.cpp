// Parameter files: opening and saving a 10,000-entry file (time per
// operation), and a download of 1,000 entries to the simulated drive on a
// pseudo-terminal at 115200 baud as a ratio to the floor the line allows:
// entries x (the transaction's wire time + the 10 ms pause after each entry).
#include "app/KtFiles.h"
#include "app/Progress.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/ParamList.h"
#include "files/ParamTransfer.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace
{

// Progress sink for a run with nobody watching: it shows nothing, never cancels and answers no to
// any question, so display work does not enter the measured time.
class TQuietProgress : public TProgress
{
public:
    void SetText(const std::string&) override { }
    void SetPosition(double) override { }
    bool Cancelled() const override { return false; }
    void ProcessEvents() override { }
    bool Ask(const std::string&) override { return false; }
};

// Section lines, marked by address -1, come on top of `entries`: 10000 entries add 200 of them.
// Addresses repeat after 4000, and values wrap to stay within 16 bits, as entry 9363 gives 65541
// and is written as 5. The remark holds a comma of its own.
std::string BigFile(int entries)
{
    std::string text = "KTP\r\nDEVICE=BENCH\r\n#a file comment\r\n";
    for (int i = 0; i < entries; ++i) {
        if (i % 50 == 0)
            text += "1,-1,0,Section " + std::to_string(i / 50) + "\r\n";
        text += "1," + std::to_string(i % 4000) + "," + std::to_string(i * 7 % 65536) + ",set-up, line "
            + std::to_string(i) + "\r\n";
    }
    return text;
}

std::string TempFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_OpenParamFile(benchmark::State& state)
{
    const std::string file = TempFile("kt-bench-open.ktp");
    SaveFileAtomic(file, BigFile(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A new object per iteration, so no load starts with entries from the one before; building
        // and destroying it is part of the time.
        TParamFile f;
        TParamFileLoadNotes notes;
        f.LoadFromFile(file, nullptr, notes);
        benchmark::DoNotOptimize(f.Entries.Count());
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_OpenParamFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// Loads the list once, untimed, then saves it over the same target again and again. The source has
// its own name, so saving never touches the file that was read.
void BM_SaveParamFile(benchmark::State& state)
{
    const std::string source = TempFile("kt-bench-src.ktp");
    const std::string file = TempFile("kt-bench-save.ktp");
    SaveFileAtomic(source, BigFile(static_cast<int>(state.range(0))));
    TParamFile f;
    TParamFileLoadNotes notes;
    f.LoadFromFile(source, nullptr, notes);
    for (auto _ : state)
        f.SaveToFile(file, "BENCH");
    std::remove(source.c_str());
    std::remove(file.c_str());
}
BENCHMARK(BM_SaveParamFile)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DownloadOverPty(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    TModbusSlave slave(1);
    // Defines the same addresses, 0 to entries - 1, that the list below writes to.
    for (int r = 0; r < entries; ++r)
        slave.DefineRegister(static_cast<uint16_t>(r), 0);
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
    // Must match the address given to the slave above.
    context.Address = 1;
    TParamFile f;
    std::string lines;
    for (int r = 0; r < entries; ++r)
        lines += "1," + std::to_string(r) + "," + std::to_string(r * 3) + ",\n";
    f.ParseLines(-1, lines, nullptr);
    TQuietProgress progress;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TDownloadResult r = DownloadParamList(f.Entries, context, master, 1, progress);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Written is checked as well as End because the floor counts every entry; a run that
        // skipped some would look faster than it is.
        if (r.End != TDownloadEnd::Completed || r.Written != entries)
            state.SkipWithError("download did not complete");
    }
    // Write request and its echo: 8 bytes each, 11 bits a character.
    const double wireMs = (8 + 8) * 11 * 1000.0 / 115200.0;
    // Scaled by the iterations because `seconds` adds them up. The wire takes about 1.53 ms per
    // entry, so with the 10 ms pause 1000 entries come to about 11.5 s.
    const double floorS
        = entries * (wireMs + DownloadEntryPauseMs) / 1000.0 * static_cast<double>(state.iterations());
    state.counters["floor_s"] = floorS;
    state.counters["ratio_vs_floor"] = seconds / floorS;
}
// Fixed at one iteration, since the pauses alone take 10 s for 1000 entries.
BENCHMARK(BM_DownloadOverPty)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
