// The oscilloscope on long recordings: one repaint of a 1920x1080 plot with
// four channels of 1e4 to 1e7 samples each, with the whole recording in view
// and zoomed to 1 % of it, and one tick of the 50 ms sampling timer with
// eight channels.
//
// Reported, in processor time (the machine is shared; wall time would
// measure the neighbours): repaint_ms, its share of one 50 ms tick
// (share_of_tick), and vs_empty, the repaint against the same plot without
// samples (grid, labels and legend only): the floor any repaint pays. Flat
// means vs_empty stays near 1 from 1e4 to 1e7 samples. full:1 draws every
// sample from the first one (the plain drawing, the same picture) for
// comparison, up to 1e6. bytes_per_sample is what the channels hold per
// sample, block index and slack included. ScopeTraces times the trace
// pieces of the four channels alone, without painting them. Each repaint
// also marks a trigger and works out the measurements between two cursors
// at 10 % and 90 % of the window (measures_ms, their part of repaint_ms),
// with the first channel as the trigger channel, as the window does on
// every new picture. fresh:0 repaints an unchanged view (a cursor dragged,
// the crosshair moved: the traces' pieces are taken from the last repaint);
// fresh:1 moves the view by a hair before each repaint, so the pieces are
// made anew from the samples (the view following a recording, a scroll).
// traces_made counts the traces made per channel and repaint.
#include "UiBenchMain.h"
#include "comm/DeviceContext.h"
#include "model/KtParam.h"
#include "scope/Oscilloscope.h"
#include "ui/oscilloscope/OscillFrm.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>
#include <random>

namespace
{

constexpr double TickSeconds = 0.050;
const QSize PlotSize(1920, 1080);

TDeviceContext& Context()
{
    static TDeviceContext context;
    return context;
}

// One view per recording length, kept across the benchmarks that use it.
TOscilloscopeFrame& ViewWith(int64_t samples)
{
    static std::map<int64_t, std::unique_ptr<TOscilloscopeFrame>> views;
    auto& view = views[samples];
    if (!view) {
        view = std::make_unique<TOscilloscopeFrame>(nullptr, Context());
        std::mt19937 rng(static_cast<unsigned>(samples));
        for (int c = 0; c < 4; ++c) {
            TOscChannel* ch = view->Osc.Channels.AddChannel();
            ch->Address = 4096 + c;
            ch->Linear = c % 2 == 0;
            ch->Reserve(static_cast<size_t>(samples));
            int64_t t = 0;
            int32_t v = 30000;
            for (int64_t i = 0; i < samples; ++i) {
                t += 1 + static_cast<int64_t>(rng() % 3); // a read every 1..3 ms
                v = std::min(65535, std::max(0, v + static_cast<int32_t>(rng() % 201) - 100));
                ch->AddSample(v, t);
            }
        }
        view->Osc.FitAll();
        TOscLiveSettings trigger;
        trigger.Address = 4096;
        view->Live.SetSettings(trigger);
    }
    return *view;
}

// The block index per block: first time, value span and sum, and an
// eighth of a run's span (the groups' share is below a byte).
constexpr size_t IndexBytesPerBlock = sizeof(int64_t) + sizeof(TValueSpan) + sizeof(int64_t) + 1;

// Processor time of the whole process: Qt may fill large images on threads
// of its own.
double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double MeasureTexts(TOscilloscopeFrame& view)
{
    const double t0 = CpuSeconds();
    for (int row = 0; row < view.Osc.Channels.Count(); ++row) {
        std::vector<QString> texts = view.MeasureTexts(row);
        benchmark::DoNotOptimize(texts.data());
    }
    return CpuSeconds() - t0;
}

double RepaintSeconds(TOscilloscopeFrame& view, benchmark::State& state, bool fresh, double& measureSeconds)
{
    view.Osc.Cursor1 = Nearest(view.Osc.OffsetX + view.Osc.ScaleX / 10);
    view.Osc.Cursor2 = Nearest(view.Osc.OffsetX + view.Osc.ScaleX * 9 / 10);
    view.Osc.TriggerTime = Nearest(view.Osc.OffsetX + view.Osc.ScaleX / 2);
    measureSeconds = 0;
    const double t0 = CpuSeconds();
    TPlotLayout layout;
    QImage image; // drawn over at each repaint, as the window does
    const double offset = view.Osc.OffsetX;
    int64_t k = 0;
    for (auto _ : state) {
        // A view moved by a hair: the traces are made anew, as when the
        // view follows the recording or the user scrolls.
        if (fresh)
            view.Osc.OffsetX = offset + static_cast<double>(++k & 1) * 1e-6;
        view.DrawScreenPlot(image, PlotSize, layout);
        benchmark::DoNotOptimize(image.constBits());
        measureSeconds += MeasureTexts(view);
    }
    view.Osc.OffsetX = offset;
    measureSeconds /= static_cast<double>(state.iterations());
    return (CpuSeconds() - t0) / static_cast<double>(state.iterations());
}

double EmptySeconds()
{
    static double seconds = [] {
        TOscilloscopeFrame view(nullptr, Context());
        for (int c = 0; c < 4; ++c)
            view.Osc.Channels.AddChannel()->Address = 4096 + c;
        const int runs = 50;
        const double t0 = CpuSeconds();
        TPlotLayout layout;
        QImage image;
        for (int i = 0; i < runs; ++i) {
            view.DrawScreenPlot(image, PlotSize, layout);
            benchmark::DoNotOptimize(image.constBits());
        }
        return (CpuSeconds() - t0) / runs;
    }();
    return seconds;
}

void ScopeRepaint(benchmark::State& state)
{
    const int64_t samples = state.range(0);
    const bool zoomed = state.range(1) != 0;
    const bool full = state.range(2) != 0;
    const bool fresh = state.range(3) != 0;
    TOscilloscopeFrame& view = ViewWith(samples);
    const double last = static_cast<double>(view.Osc.Channels.LastTime());
    view.Osc.ScaleX = zoomed ? last / 100 : last;
    view.Osc.OffsetX = zoomed ? last / 2 : 0;
    view.ReducedTraces = !full;
    double measures = 0;
    const int64_t made = view.Traces.Made();
    const double seconds = RepaintSeconds(view, state, fresh, measures);
    view.ReducedTraces = true;

    size_t bytes = 0;
    for (const auto& ch : view.Osc.Channels)
        bytes += ch->Samples().capacity() * sizeof(TOscChannelRec)
            + IndexBytesPerBlock * ch->BlockFirstTimes().size();
    state.counters["traces_made"] = static_cast<double>(view.Traces.Made() - made)
        / static_cast<double>(state.iterations() * view.Osc.Channels.Count());
    state.counters["repaint_ms"] = seconds * 1000;
    state.counters["measures_ms"] = measures * 1000;
    state.counters["share_of_tick"] = seconds / TickSeconds;
    state.counters["vs_empty"] = seconds / EmptySeconds();
    state.counters["bytes_per_sample"] = static_cast<double>(bytes) / static_cast<double>(4 * samples);
}
BENCHMARK(ScopeRepaint)
    ->ArgsProduct({ { 10000, 100000, 1000000, 10000000 }, { 0, 1 }, { 0 }, { 0, 1 } })
    ->ArgsProduct({ { 10000, 100000, 1000000 }, { 0, 1 }, { 1 }, { 1 } })
    ->ArgNames({ "samples", "zoomed", "full", "fresh" })
    ->Unit(benchmark::kMillisecond);

void ScopeTraces(benchmark::State& state)
{
    const int64_t samples = state.range(0);
    const bool zoomed = state.range(1) != 0;
    TOscilloscopeFrame& view = ViewWith(samples);
    const double last = static_cast<double>(view.Osc.Channels.LastTime());
    const TTimeAxis axis { zoomed ? last / 100 : last, zoomed ? last / 2 : 0 };
    const TPlotLayout layout = MakePlotLayout(PlotSize.width(), PlotSize.height(), 4, 12);
    std::vector<TPlotPiece> pieces;
    const double t0 = CpuSeconds();
    for (auto _ : state) {
        for (const auto& ch : view.Osc.Channels) {
            pieces.clear();
            TracePieces(*ch, layout, axis, true, pieces);
            benchmark::DoNotOptimize(pieces.data());
        }
    }
    state.counters["traces_ms"] = (CpuSeconds() - t0) / static_cast<double>(state.iterations()) * 1000;
}
BENCHMARK(ScopeTraces)
    ->ArgsProduct({ { 10000, 100000, 1000000, 10000000 }, { 0, 1 } })
    ->ArgNames({ "samples", "zoomed" })
    ->Unit(benchmark::kMillisecond);

// One sampling tick: eight parameters read anew, each on its own channel.
void ScopeSamplingTick(benchmark::State& state)
{
    TKtDevice device;
    TKtGroup* group = device.Groups.Add();
    for (int i = 0; i < 8; ++i) {
        TKtParam* p = group->Add();
        p->Name = "P" + std::to_string(i);
        p->Addr = std::to_string(4096 + i);
    }
    TOscilloscope osc;
    osc.Device = &device;
    for (int i = 0; i < 8; ++i)
        osc.AddAddressChannel(4096 + i, 0);
    std::vector<TKtParam*> poll;
    osc.StartRecording(0, poll);
    int64_t tick = 0;
    const double t0 = CpuSeconds();
    for (auto _ : state) {
        ++tick;
        for (TKtParam* p : poll) {
            p->StoreRead(0, static_cast<int32_t>(tick & 0xFFFF), tick);
        }
        benchmark::DoNotOptimize(osc.Sample(poll));
    }
    const double seconds = (CpuSeconds() - t0) / static_cast<double>(state.iterations());
    state.counters["tick_us"] = seconds * 1e6;
    state.counters["share_of_tick"] = seconds / TickSeconds;
}
BENCHMARK(ScopeSamplingTick);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
