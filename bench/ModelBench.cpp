// Loading descriptions and turning raw values into text.
//
// Loading is reported as parameters per second and against its floor, the
// time to get the same file's bytes into memory (load_vs_read: how many times
// the reading the parse costs). ValueText is reported as calls per second and
// against the line: one register read at 115200 baud takes at least the
// frames' wire time plus the master's 10 ms settle wait (calls_per_read: how
// many texts fit into the time of one read).
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace
{

// Request 8 bytes + reply 7 bytes, 10 bits each at 115200 baud, plus the
// master's 10 ms wait before it listens.
constexpr double ReadFloorSeconds = (15.0 * 10.0 / 115200.0) + 0.010;

// Builds a description with exactly `params` PARAM entries, which LoadSynthetic relies on when it
// compares counts. A new group opens at every hundredth entry and four kinds of parameter take
// turns, so 20000 entries give 200 groups and 5000 entries of each kind.
std::string SyntheticDescription(int params)
{
    std::string t = "DEVICE=Synthetic drive\nICON=synthetic\n";
    for (int i = 0; i < params; ++i) {
        // Entry 0 satisfies this too, so no PARAM line comes before the first GROUP line.
        if (i % 100 == 0)
            t += "GROUP=Group " + IntToStr(i / 100) + "\nTITLE=Group number " + IntToStr(i / 100) + "\n";
        t += "PARAM=P" + IntToStr(i) + "\nADDR=" + IntToStr(i) + "\nTITLE=Parameter number " + IntToStr(i)
            + "\nRUS=\xD0\x9F\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD1\x80 " + IntToStr(i)
            + "\nUNITS=Hz\nMIN=0\nMAX=500\nDEFAULT=50\nREM=Remark text of the parameter\n";
        switch (i % 4) {
        case 0:
            t += "A=0.1\nDECIMAL=1\n";
            break;
        case 1:
            t += "MODE=SLIST\nLIST=States\nSUBITEM=0:Stop\nSUBITEM=1:Run\nSUBITEM=2:Fault\nSUBITEM=3:Ready\n";
            break;
        case 2:
            // The SUBITEM values are written in place, not shifted down: mask 12 covers 4 and 8,
            // and 4 is one of its bits. The two BIT values, 1 and 2, lie outside the mask.
            t += "MODE=BIT\nBIT=1:Ready\nBIT=2:Run\nMASK=12:Source\nSUBITEM=0:Panel\nSUBITEM=4:Bus\n";
            break;
        default:
            t += "SIGNED\n";
        }
    }
    return t;
}

// Points the application folder at a fresh temporary one for as long as the object lives. The
// folder setting is shared by the whole process and the destructor does not bring back the earlier
// value, so two scopes must not overlap.
class TFolderScope
{
public:
    TFolderScope()
    {
        std::random_device rd;
        // The random part keeps two runs on one machine apart; with a fixed name, the one that
        // ends first would delete the other's files.
        FPath = fs::temp_directory_path() / ("kt-bench-" + std::to_string(rd()));
        fs::create_directories(FPath / "data");
        SetAppFolder(FPath.string());
    }
    ~TFolderScope()
    {
        SetAppFolder("");
        std::error_code ec;
        // The error_code form drops a file system failure instead of throwing it, since an
        // exception leaving a destructor would end the program.
        fs::remove_all(FPath, ec);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps packed bytes unchanged. The stream is a temporary that closes at the
        // end of this statement, so the file can be loaded as soon as Write returns.
        std::ofstream(FPath / "data" / name, std::ios::binary) << bytes;
    }

private:
    fs::path FPath;
};

// Mean over `rounds` calls, which must be above zero. The cost of calling through std::function is
// included, so very short work reads slightly high.
double SecondsOf(const std::function<void()>& f, int rounds)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

// The file is generated and written before the timed loop, so only loading is measured there. The
// load_vs_read ratio comes from separate runs after the loop and does not depend on how many
// iterations the library chose.
void LoadSynthetic(benchmark::State& state, bool packed)
{
    const int count = static_cast<int>(state.range(0));
    TFolderScope folder;
    const std::string text = SyntheticDescription(count);
    folder.Write(packed ? "synthetic.jam" : "synthetic.param", packed ? PackData(text) : text);
    int params = 0;
    for (auto _ : state) {
        std::unique_ptr<TKtDevice> d = LoadDevice("synthetic");
        params = d ? d->ParamCount() : 0;
        benchmark::DoNotOptimize(d);
    }
    // A load that returned no device left 0 here, so this catches both a failed and a partial
    // load, as seen in the last iteration.
    if (params != count)
        state.SkipWithError("the synthetic description did not load whole");
    const double readSeconds = SecondsOf(
        [] { benchmark::DoNotOptimize(TDataFileStream(DescriptionFileName("synthetic")).Size()); }, 20);
    const double loadSeconds = SecondsOf([] { benchmark::DoNotOptimize(LoadDevice("synthetic")); }, 3);
    state.SetItemsProcessed(state.iterations() * params);
    // Size of the plain text, in the packed case too, not of the file on disk.
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["load_vs_read"] = loadSeconds / readSeconds;
}

void BM_LoadSyntheticPlain(benchmark::State& state)
{
    LoadSynthetic(state, false);
}
void BM_LoadSyntheticPacked(benchmark::State& state)
{
    LoadSynthetic(state, true);
}
BENCHMARK(BM_LoadSyntheticPlain)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSyntheticPacked)->Arg(20000)->Unit(benchmark::kMillisecond);

// Reloads the whole database in each iteration. The walk that adds up the parameters is timed as
// well.
void BM_LoadShippedDatabase(benchmark::State& state)
{
    const std::string runtime = KT_RUNTIME_DIR;
    // Checked before the application folder is changed, so the early return leaves nothing to put
    // back.
    if (!fs::exists(runtime + "/data/devices.list")) {
        state.SkipWithError("runtime/data/devices.list is missing");
        return;
    }
    SetAppFolder(runtime);
    int params = 0, types = 0;
    for (auto _ : state) {
        LoadDevicesDatabase();
        // Restarted per iteration so that the totals describe one load; the item count below
        // multiplies by the iterations itself.
        params = 0;
        types = 0;
        for (int s = 0; s < DeviceSectionCount(); ++s)
            for (int i = 0; i < DeviceTypeCount(s); ++i) {
                params += DeviceType(s, i)->ParamCount();
                ++types;
            }
    }
    state.SetItemsProcessed(state.iterations() * params);
    state.counters["types"] = types;
    state.counters["params"] = params;
    // The sections live outside this function, so without this they would stay in memory during
    // the benchmarks that follow.
    DeviceSections().Clear();
    SetAppFolder("");
}
BENCHMARK(BM_LoadShippedDatabase)->Unit(benchmark::kMillisecond);

// One parameter for each way of forming a value text. ValueTextOf looks them up by these names, so
// a rename here must be made in its callers too.
std::unique_ptr<TKtDevice> CodingDevice()
{
    TKtMemoryStream s("GROUP=G\n"
                      "PARAM=Plain\nADDR=1\n"
                      "PARAM=Scaled\nADDR=2\nA=0.01\nB=-50\nDECIMAL=2\nSIGNED\nUNITS=Hz\n"
                      "PARAM=List\nADDR=3\nMODE=SLIST\nLIST=States\nSUBITEM=0:Stop\nSUBITEM=1:Run\n"
                      "SUBITEM=2:Fault\nSUBITEM=3:Ready\nSUBITEM=4:Jog\nSUBITEM=5:Brake\n"
                      "PARAM=Bits\nADDR=4\nMODE=BIT\nBIT=1:Ready\nBIT=2:Run\nBIT=4:Fault\nMASK=24:Source\n"
                      "SUBITEM=0:Panel\nSUBITEM=8:Terminal\nSUBITEM=16:Bus\n");
    auto d = std::make_unique<TKtDevice>();
    TParamParser(std::string("bench"), s, *d).Parse();
    return d;
}

// Times the text of one parameter; `name` must be one that CodingDevice defines.
void ValueTextOf(benchmark::State& state, const char* name)
{
    auto d = CodingDevice();
    TKtParam* p = d->FindParamByName(name);
    p->Valid = true;
    int32_t raw = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ValueText(nullptr, *p, raw, true));
        // Runs through 0 to 5, which meets every SUBITEM of List once. On Bits, 5 sets the bits 1
        // and 4, while mask 24 stays at 0.
        raw = (raw + 1) % 6;
    }
    state.SetItemsProcessed(state.iterations());
    // Timed apart from the loop with the raw value fixed at 3, over many rounds because one call
    // is too short for the clock. One read takes about 11.3 ms, so a call of 1 microsecond would
    // give roughly 11300 calls per read.
    const double perCall
        = SecondsOf([p] { benchmark::DoNotOptimize(ValueText(nullptr, *p, 3, true)); }, 200000);
    state.counters["calls_per_read"] = ReadFloorSeconds / perCall;
}

void BM_ValueTextPlain(benchmark::State& state)
{
    ValueTextOf(state, "Plain");
}
void BM_ValueTextScaled(benchmark::State& state)
{
    ValueTextOf(state, "Scaled");
}
void BM_ValueTextList(benchmark::State& state)
{
    ValueTextOf(state, "List");
}
void BM_ValueTextBits(benchmark::State& state)
{
    ValueTextOf(state, "Bits");
}
BENCHMARK(BM_ValueTextPlain);
BENCHMARK(BM_ValueTextScaled);
BENCHMARK(BM_ValueTextList);
BENCHMARK(BM_ValueTextBits);

} // namespace

BENCHMARK_MAIN();
