// Painting the parameter table on one tick of the device window's 100 ms
// repaint timer, in the worst case: 60 visible rows of the KVF-T4
// description, every value changed since the last tick, so every row is
// repainted and every Value cell flashes.
//
// Reported: the mean time of one tick (tick_ms) and its share of the 100 ms
// tick (share_of_tick); above 1 the table could not keep up with the timer.
// changing:0 repaints the same rows with unchanged values, for comparison:
// what the value texts and the flash cost beyond drawing the cells.
#include "UiBenchMain.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

constexpr int VisibleRows = 60;
constexpr double TickSeconds = 0.100;

void ParamGridTick(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    SetAppFolder(KT_RUNTIME_DIR);
    std::unique_ptr<TKtDevice> device = LoadDevice("KVF-T4");
    if (!device) {
        state.SkipWithError("runtime/data/KVF-T4 did not load");
        return;
    }
    std::vector<TKtParam*> params;
    for (const auto& g : device->Groups)
        for (const auto& p : *g)
            if (static_cast<int>(params.size()) < VisibleRows)
                params.push_back(p.get());
    if (static_cast<int>(params.size()) < VisibleRows) {
        state.SkipWithError("KVF-T4 has fewer parameters than the table shows");
        return;
    }
    for (TKtParam* p : params)
        p->StoreRead(0, 0, 0, TKtParam::TMark::Quiet);

    TParamGridModel model;
    model.SetParams(params);
    TParamGridDelegate delegate;
    delegate.SetMotorImage(LoadMotorImage());
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.verticalHeader()->hide();
    const int widths[] = { 110, 60, 260, 140, 60, 70, 40, 220 };
    for (int c = 0; c < ParamGridColumnCount; ++c)
        view.setColumnWidth(c, widths[c]);
    view.show();
    QCoreApplication::processEvents();
    view.resize(1000,
        view.horizontalHeader()->height() + VisibleRows * view.verticalHeader()->defaultSectionSize()
            + 2 * view.frameWidth());
    QCoreApplication::processEvents();
    if (view.rowAt(view.viewport()->height() - 1) != VisibleRows - 1) {
        state.SkipWithError("the view does not show exactly 60 rows");
        return;
    }

    int tick = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++tick;
        for (size_t i = 0; i < params.size(); ++i) {
            if (changing)
                // 1..20, never the 0 they start from, and never this row's last value.
                params[i]->StoreRead(0, static_cast<uint16_t>((tick + static_cast<int>(i)) % 20 + 1), tick);
            model.RepaintRow(static_cast<int>(i));
        }
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // Every Value cell was painted once per tick: a fresh change (1000) was
    // consumed down to the step below the strongest level.
    for (TKtParam* p : params)
        if (changing && p->ChangeMark != ChangeFadeLevels - 1) {
            state.SkipWithError("a Value cell was not painted on every tick");
            return;
        }
    const double perTick = seconds / static_cast<double>(state.iterations());
    state.counters["rows"] = VisibleRows;
    state.counters["tick_ms"] = perTick * 1000.0;
    state.counters["share_of_tick"] = perTick / TickSeconds;
    SetAppFolder("");
}
BENCHMARK(ParamGridTick)->Arg(1)->Arg(0)->ArgName("changing")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
