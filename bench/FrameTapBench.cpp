// What the frame tap costs the master: reads over loopback Modbus TCP (no
// settle wait, so the master's own work is the largest share of an
// exchange it can ever be) with no tap and with the line monitor's queueing
// tap, alternated in rounds so that the neighbours on a shared machine load
// both alike. ratio = attached / detached; added_us is what the tap adds to
// one exchange, and of_serial_exchange the same against the 10 ms settle
// wait alone that every exchange on a serial line pays (the goal: within
// 2 % there; on loopback the exchange is so short that the ratio shows the
// tap's own cost, and the machine's neighbours, plainly).
// SplitterFrame times the passive monitor's splitter and decoder per frame.
#include "comm/FrameQueue.h"
#include "comm/FrameSplitter.h"
#include "comm/KtModbus.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveTcpServer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void MasterWithAndWithoutTap(benchmark::State& state)
{
    TModbusSlave slave(1);
    slave.DefineRegister(100, 1234);
    TSlaveTcpServer server(slave);
    if (!server.Listen("tcp://127.0.0.1:0")) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    server.Start();
    TKtModbus master;
    master.SetComParam(server.Url() + ",115200,N,1");
    TFrameQueue queue;
    uint16_t v = 0;
    const int perRound = 200;
    double detached = 0;
    double attached = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool tap = (pass == 0) == (rounds % 2 == 0);
            master.SetFrameTap(tap ? &queue : nullptr);
            const double t0 = NowMs();
            for (int i = 0; i < perRound; ++i)
                if (master.ReadReg4x(1, 100, v) != 0)
                    state.SkipWithError("exchange failed");
            (tap ? attached : detached) += NowMs() - t0;
            benchmark::DoNotOptimize(queue.Take()); // the window's timer
        }
        ++rounds;
    }
    master.SetFrameTap(nullptr);
    const double n = static_cast<double>(rounds * perRound);
    state.counters["detached_us"] = detached / n * 1000;
    state.counters["attached_us"] = attached / n * 1000;
    state.counters["ratio"] = attached / detached;
    state.counters["added_us"] = (attached - detached) / n * 1000;
    state.counters["of_serial_exchange"] = (attached - detached) / n / 10.0;
}
BENCHMARK(MasterWithAndWithoutTap)->Iterations(50)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> Rtu(std::vector<uint8_t> b)
{
    const uint16_t crc = ModbusCRC(b.data(), b.size());
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
}

// A request and its reply per iteration, each in one read, with a gap.
void SplitterFrame(benchmark::State& state)
{
    const std::vector<uint8_t> req = Rtu({ 1, 3, 0x10, 0, 0, 10 });
    std::vector<uint8_t> reply = { 1, 3, 20 };
    for (int i = 0; i < 20; ++i)
        reply.push_back(static_cast<uint8_t>(i));
    reply = Rtu(reply);
    TFrameSplitter splitter(115200);
    double t = 0;
    size_t frames = 0;
    for (auto _ : state) {
        splitter.Feed(req.data(), req.size(), t += 10);
        splitter.Feed(reply.data(), reply.size(), t += 5);
        frames += splitter.Take().size();
    }
    state.counters["us_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SplitterFrame);

} // namespace

BENCHMARK_MAIN();
