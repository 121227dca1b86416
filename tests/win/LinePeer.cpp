// The Linux side of the Windows serial tests: a Modbus slave on a
// pseudo-terminal that Wine maps to a COM port. The register map and line
// settings are the ones tests/comm/SerialPortWin32Test.cpp expects.
//   kt_win_line_peer LINK
// creates the pseudo-terminal, links LINK to it, prints its device path and
// serves until it is stopped (SIGINT, SIGTERM).
#include "sim/ModbusSlave.h"
#include "sim/SlaveLine.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> gStop{false};

extern "C" void OnSignal(int) { gStop = true; }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kt_win_line_peer LINK\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    TModbusSlave slave(7);
    slave.DefineRegister(100, 1500);
    slave.DefineRegister(101, 0, true); // write-only
    slave.Faults().ExceptionRegs[102] = 3;
    slave.Faults().SilentRegs.insert(103);
    slave.Faults().StallRegs[104] = 400; // a reply that stalls longer than the time-out
    slave.DefineRegister(104, 44);
    TSlaveLine line(slave);
    if (!line.CreatePty(argv[1])) {
        std::fprintf(stderr, "kt_win_line_peer: %s\n", line.ErrorText().c_str());
        return 1;
    }
    // Frames sent with other settings are garbage to this slave, as on a cable.
    line.MatchSettings({19200, 'O', "1"});
    line.Start();
    std::printf("%s\n", line.SlavePath().c_str());
    std::fflush(stdout);

    while (!gStop)
        ::usleep(100 * 1000);
    line.Stop();
    return 0;
}
