// How late the device window's own thread runs a 10 ms timer while the
// window polls a drive, pages are switched and the table repainted, in five
// states of the line: a live simulated drive on a pseudo-terminal, a drive
// that never answers (pseudo-terminal), a TCP gateway that accepts and never
// answers, a gateway whose connects hang (its accept queue is kept full), and
// a refused connection. Reported per state: p50_ms, p99_ms and max_ms of the
// lateness, and window_exchanges, the exchanges the window's thread made
// itself (the line's thread makes them all: 0).
//   KT_BENCH_SECONDS   how long each state runs (default 20)
#include "UiBenchMain.h"
#include "app/KtFolders.h"
#include "app/WindowThread.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"
#include "ui/device/DeviceFrm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A listening socket on 127.0.0.1 and a free port number.
int Listen(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}

// A gateway that takes every connection and never says a word.
class TMuteGateway
{
public:
    TMuteGateway()
    {
        FFd = Listen(8, FPort);
        FThread = std::thread([this] {
            while (!FStop) {
                const int c = ::accept(FFd, nullptr, nullptr);
                if (c >= 0)
                    FClients.push_back(c);
            }
        });
    }
    ~TMuteGateway()
    {
        FStop = true;
        ::shutdown(FFd, SHUT_RDWR);
        ::close(FFd);
        FThread.join();
        for (int c : FClients)
            ::close(c);
    }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
    std::atomic<bool> FStop { false };
    std::vector<int> FClients;
    std::thread FThread;
};

// A gateway whose accept queue is full and never drained: new connects get
// no answer to their SYN and hang until the client gives up.
class TFullGateway
{
public:
    TFullGateway()
    {
        FFd = Listen(0, FPort);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FPort));
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            FFillers.push_back(c);
        }
    }
    ~TFullGateway()
    {
        for (int c : FFillers)
            ::close(c);
        ::close(FFd);
    }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
    std::vector<int> FFillers;
};

int RefusedPort()
{
    int port = 0;
    const int fd = Listen(1, port);
    ::close(fd);
    return port;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

enum TState {
    Live,
    SilentDrive,
    MuteGateway,
    HangingConnect,
    Refused,
};

void WindowLatency(benchmark::State& state)
{
    const auto kind = static_cast<TState>(state.range(0));
    const char* env = std::getenv("KT_BENCH_SECONDS");
    const int seconds = env ? std::max(1, std::atoi(env)) : 20;
    // A folder of the run's own: the window keeps its settings and work list
    // beside the program, and the shipped files must stay as they are.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("kt-latency-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* part : { "data", "images" })
        std::filesystem::copy(std::filesystem::path(KT_RUNTIME_DIR) / part, folder / part,
            std::filesystem::copy_options::recursive);
    SetAppFolder(folder.string());
    LoadDevicesDatabase();
    SetWindowThread(std::this_thread::get_id());

    TModbusSlave slave(1);
    TSlaveLine line(slave);
    std::unique_ptr<TMuteGateway> mute;
    std::unique_ptr<TFullGateway> full;
    std::string port;
    switch (kind) {
    case Live:
    case SilentDrive: {
        if (!line.CreatePty()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        auto device = LoadDevice("KVF-T4");
        for (const auto& g : device->Groups)
            for (const auto& p : *g)
                try {
                    slave.DefineRegister(p->RegAddr(), 0);
                    if (kind == SilentDrive)
                        slave.Faults().SilentRegs.insert(p->RegAddr());
                } catch (const std::exception&) {
                }
        line.Start();
        port = line.SlavePath() + ",115200,N,1";
        break;
    }
    case MuteGateway:
        mute = std::make_unique<TMuteGateway>();
        port = "tcp://127.0.0.1:" + std::to_string(mute->Port());
        break;
    case HangingConnect:
        full = std::make_unique<TFullGateway>();
        port = "rtu+tcp://127.0.0.1:" + std::to_string(full->Port());
        break;
    case Refused:
        port = "tcp://127.0.0.1:" + std::to_string(RefusedPort());
        break;
    }

    std::vector<double> lateness;
    int64_t before = 0;
    for (auto _ : state) {
        TKtModbus master;
        auto form = std::make_unique<TDeviceForm>();
        form->DeviceContext.Modbus = &master;
        TKtLine* owner = form->Line();
        // The port is opened on the line, as the main window does.
        owner->Submit(TLinePriority::Interactive, 0, [port](TKtModbus& m, const TLineTicket&) {
            m.SetComParam(port);
            return 0;
        });
        form->SetAddress(1);
        form->resize(1200, 700);
        form->show();
        form->SetDeviceType("KVF-T4");
        form->FormActivate();
        before = TKtModbus::WindowThreadExchanges();

        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            lateness.push_back(std::max(0.0, static_cast<double>(now - last) / 1e6 - 10.0));
            last = now;
        });
        // What a user does meanwhile: another page every 250 ms, a repaint.
        QTimer user;
        user.setInterval(250);
        int page = 0;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QTabWidget* pages = form->PageControl1;
            page = (page + 1) % std::min(pages->count(), 4);
            pages->setCurrentIndex(page);
            form->Grid->viewport()->repaint();
        });
        tick.start();
        user.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        user.stop();
        form.reset();
    }
    state.counters["p50_ms"] = Percentile(lateness, 0.50);
    state.counters["p99_ms"] = Percentile(lateness, 0.99);
    state.counters["max_ms"] = Percentile(lateness, 1.0);
    state.counters["window_exchanges"] = static_cast<double>(TKtModbus::WindowThreadExchanges() - before);
    SetWindowThread(std::thread::id());
    line.Stop();
    SetAppFolder("");
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(WindowLatency)
    ->ArgName("state")
    ->Arg(Live)
    ->Arg(SilentDrive)
    ->Arg(MuteGateway)
    ->Arg(HangingConnect)
    ->Arg(Refused)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
