// Drawing the parameter file view's grid with 10,000 entries (time per full
// repaint of the visible rows, offscreen).
#include "comm/DeviceContext.h"
#include "ui/files/ParamFileFrm.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace
{

// Fills one frame with generated lines before the timed loop, then grabs the grid's viewport into
// an image on each pass, so parsing stays out of the result.
void BM_DrawParamFileGrid(benchmark::State& state)
{
    TDeviceContext context;
    TParamFileFrame view(nullptr, &context);
    view.resize(1000, 800);
    view.show();
    std::string lines;
    // Every 50th line, from 0 on, has -1 as its second field: 200 of 10,000 lines.
    for (int i = 0; i < state.range(0); ++i)
        lines += i % 50 == 0 ? "1,-1,,Section\n" : "1," + std::to_string(i) + ",5,comment\n";
    view.ParseLines(-1, lines);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QImage image = view.PLGrid->viewport()->grab().toImage();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_DrawParamFileGrid)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin when constructed, so this must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
