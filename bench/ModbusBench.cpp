// Mean transaction time of the master against a slave on a pseudo-terminal
// at 115200 baud, beside the floor the protocol imposes: the 10 ms settle
// wait before listening plus the slave's own round trip (a pseudo-terminal
// has no wire time, so the rest is the master's overhead).
#include "app/KtClock.h"
#include "comm/KtModbus.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"
#include "sim/SlaveTcpServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace
{

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Round trip of one read request written straight to the device, no master.
double RawRoundTripMs(const std::string& device, int rounds)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios tio {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    const uint8_t req[8] = { 1, 3, 0, 100, 0, 1, 0xC5, 0xD5 };
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        KtSleep(5); // a frame gap, as between the master's requests
        const double t0 = NowMs();
        (void)::write(fd, req, sizeof req);
        size_t got = 0;
        uint8_t buf[64];
        while (got < 7) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got += static_cast<size_t>(n);
        }
        total += NowMs() - t0;
    }
    ::close(fd);
    return total / rounds;
}

// One exchange per iteration against a slave on a pseudo-terminal; the
// floor is the settle wait plus the slave's own round trip.
void RunOverPty(benchmark::State& state, bool write)
{
    TModbusSlave slave(1);
    slave.DefineRegister(100, 1234);
    TSlaveLine line(slave);
    if (!line.CreatePty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    line.Start();
    const double raw = RawRoundTripMs(line.SlavePath(), 50);
    TKtModbus master;
    master.SetComParam(line.SlavePath() + ",115200,N,1");
    uint16_t v = 0;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const double t0 = NowMs();
        const int32_t code
            = write ? master.WriteReg4x(1, 100, static_cast<uint16_t>(n)) : master.ReadReg4x(1, 100, v);
        if (code != 0)
            state.SkipWithError("exchange failed");
        total += NowMs() - t0;
        ++n;
    }
    const double mean = total / static_cast<double>(n);
    const double floorMs = 10.0 + raw;
    state.counters["mean_ms"] = mean;
    state.counters["floor_ms"] = floorMs;
    state.counters["slave_rtt_ms"] = raw;
    state.counters["ratio"] = mean / floorMs;
}

void BM_ReadRegisterOverPty(benchmark::State& state)
{
    RunOverPty(state, false);
}
void BM_WriteRegisterOverPty(benchmark::State& state)
{
    RunOverPty(state, true);
}
BENCHMARK(BM_ReadRegisterOverPty)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRegisterOverPty)->Iterations(200)->Unit(benchmark::kMillisecond);

// Round trip of one read request sent straight over a loopback socket: the
// server's own answer time, the floor a TCP transport is measured against.
double RawTcpRoundTripMs(int port, bool mbap, int rounds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const uint8_t rtu[8] = { 1, 3, 0, 100, 0, 1, 0xC5, 0xD5 };
    const uint8_t tcp[12] = { 0, 1, 0, 0, 0, 6, 1, 3, 0, 100, 0, 1 };
    const uint8_t* req = mbap ? tcp : rtu;
    const size_t reqSize = mbap ? sizeof tcp : sizeof rtu;
    const size_t replySize = mbap ? 11 : 7;
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        KtSleep(5); // a frame gap, as on a line
        const double t0 = NowMs();
        (void)::send(fd, req, reqSize, 0);
        size_t got = 0;
        uint8_t buf[64];
        while (got < replySize) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                got += static_cast<size_t>(n);
        }
        total += NowMs() - t0;
    }
    ::close(fd);
    return total / rounds;
}

// One read per iteration over loopback TCP; what the master adds to the
// server's own answer time should stay well under 0.2 ms (no settle wait,
// no Nagle delay).
void RunOverTcp(benchmark::State& state, const char* scheme)
{
    const bool mbap = std::string(scheme) == "tcp://";
    TModbusSlave slave(1);
    slave.DefineRegister(100, 1234);
    TSlaveTcpServer server(slave);
    if (!server.Listen(std::string(scheme) + "127.0.0.1:0")) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    server.Start();
    const double raw = RawTcpRoundTripMs(server.Port(), mbap, 200);
    // A device server serves one client at a time: let the raw client go.
    while (server.Clients() > 0)
        KtSleep(5);
    TKtModbus master;
    master.SetComParam(server.Url() + ",115200,N,1");
    uint16_t v = 0;
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const double t0 = NowMs();
        if (master.ReadReg4x(1, 100, v) != 0)
            state.SkipWithError("exchange failed");
        total += NowMs() - t0;
        ++n;
    }
    const double mean = total / static_cast<double>(n);
    state.counters["mean_ms"] = mean;
    state.counters["server_rtt_ms"] = raw;
    state.counters["added_ms"] = mean - raw;
    state.counters["ratio"] = mean / raw;
}

void BM_ReadRegisterOverModbusTcp(benchmark::State& state)
{
    RunOverTcp(state, "tcp://");
}
void BM_ReadRegisterOverRtuTcp(benchmark::State& state)
{
    RunOverTcp(state, "rtu+tcp://");
}
BENCHMARK(BM_ReadRegisterOverModbusTcp)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRegisterOverRtuTcp)->Iterations(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
