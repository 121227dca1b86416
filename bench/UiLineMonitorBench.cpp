// The line monitor window's model taking a million frames the way the
// window's 100 ms timer hands them over at a million frames an hour (28 a
// batch), with the table view attached. Reported in processor time:
// us_per_frame, share_of_tick (one batch against the 100 ms tick), and the
// resident memory after the ring filled (100,000 frames) and after the
// million: flat means mb_after_1e6 stays near mb_ring_full.
#include "UiBenchMain.h"
#include "comm/AduCodec.h"
#include "ui/monitor/LineMonitorModel.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>

namespace
{

double CpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

TFrameRecord Frame(int64_t n)
{
    TFrameRecord r;
    r.Us = n * 3600;
    r.WallMs = 1700000000000 + n * 3;
    r.Port = "/dev/ttyUSB0,19200,E,1";
    std::vector<uint8_t> b;
    if (n % 2 == 0) {
        r.Verdict = TFrameVerdict::Request;
        b = { 1, 3, 0x10, static_cast<uint8_t>(n & 0xFF), 0, 1 };
    } else {
        r.Verdict = TFrameVerdict::Reply;
        b = { 1, 3, 2, 0, static_cast<uint8_t>(n & 0xFF) };
        r.ReplyMs = 12.5;
    }
    const uint16_t crc = ModbusCRC(b.data(), b.size());
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    r.Bytes = b;
    return r;
}

void MonitorModelMillionFrames(benchmark::State& state)
{
    const int64_t total = 1000000;
    const int64_t batch = 28;
    double ringFullMb = 0;
    double endMb = 0;
    double cpu = 0;
    for (auto _ : state) {
        TLineMonitorModel model;
        QTableView view;
        view.setModel(&model);
        view.resize(900, 480);
        view.show();
        const double t0 = CpuSeconds();
        int64_t n = 0;
        while (n < total) {
            std::vector<TFrameRecord> records;
            for (int64_t i = 0; i < batch && n < total; ++i)
                records.push_back(Frame(n++));
            model.Append(records);
            view.scrollToBottom();
            if (n % 7000 == 0)
                QCoreApplication::processEvents(); // a repaint now and then
            if (n == 100016)
                ringFullMb = ResidentMb();
        }
        QCoreApplication::processEvents();
        cpu += CpuSeconds() - t0;
        endMb = ResidentMb();
    }
    const double perFrame = cpu / static_cast<double>(state.iterations()) / static_cast<double>(total);
    state.counters["us_per_frame"] = perFrame * 1e6;
    state.counters["share_of_tick"] = perFrame * static_cast<double>(batch) / 0.100;
    state.counters["mb_ring_full"] = ringFullMb;
    state.counters["mb_after_1e6"] = endMb;
}
BENCHMARK(MonitorModelMillionFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
