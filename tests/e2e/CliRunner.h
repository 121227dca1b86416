// What the end-to-end tests share: the test data folders, korvatune-cli run
// as a program with a settings file of its own (optionally signalled while it
// runs), and a simulated drive on a pseudo-terminal.
#pragma once

#include "app/KtClock.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"

#include "TempDir.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The description folders of the tests: TD1 (drive) and TM1 with a motor
// catalogue.
inline const std::string kE2eData = std::string(KT_TEST_DATA_DIR) + "/e2e/data";
inline const std::string kE2eMotorData = std::string(KT_TEST_DATA_DIR) + "/e2e/motor-data";

struct TCliRun {
    int Status = -1; // the exit status; -1 when the program did not exit by itself
    bool Exited = false;
    bool Signalled = false; // the signal of RunCliUntilSignalled was sent
    std::string Out; // with MergeErr: standard output and standard error together
    std::string Err;
};

struct TCliRunOptions {
    std::string DataFolder = kE2eData; // given as --data before the command unless empty
    bool Settings = true; // a fresh --settings file before the command
    bool MergeErr = true;
    // A program still running after this is killed: a hang fails the test
    // instead of blocking the suite.
    int LimitMs = 60000;
};

// When RunCliUntilSignalled sends its signal: the first of the conditions
// given that holds. With none given the signal goes at once.
struct TCliSignal {
    int Signal = SIGINT;
    std::string AfterOutput; // the output so far holds this text
    std::function<bool()> When; // checked every 10 ms
    int AfterMs = -1; // this long after the start
    // Already pending when the program starts: it arrives the moment the
    // program first accepts it, so a short command sees it for certain.
    bool Pending = false;
};

// The words of a command line; the tests' arguments hold no blanks of their own.
inline std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

namespace e2e_detail
{

inline bool SignalDue(const TCliSignal& s, const std::string& out, int64_t elapsedMs)
{
    if (s.AfterOutput.empty() && !s.When && s.AfterMs < 0)
        return true;
    return (!s.AfterOutput.empty() && out.find(s.AfterOutput) != std::string::npos) || (s.When && s.When())
        || (s.AfterMs >= 0 && elapsedMs >= s.AfterMs);
}

inline TCliRun Run(
    const std::vector<std::string>& args, const TCliRunOptions& options, const TCliSignal* signal)
{
    const TTempDir dir;
    std::vector<std::string> all { KT_CLI_PATH };
    if (!options.DataFolder.empty())
        all.insert(all.end(), { "--data", options.DataFolder });
    if (options.Settings)
        all.insert(all.end(), { "--settings", dir.File("korvatune.ini") });
    all.insert(all.end(), args.begin(), args.end());
    TCliRun r;
    int out[2];
    int err[2];
    if (::pipe(out) != 0)
        return r;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(options.MergeErr ? out[1] : err[1], 2);
        for (int fd : { out[0], out[1], err[0], err[1] })
            ::close(fd);
        if (signal && signal->Pending) {
            // Blocked and raised: the signal stays pending across exec.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signal->Signal);
            ::sigprocmask(SIG_BLOCK, &set, nullptr);
            ::kill(::getpid(), signal->Signal);
        }
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    r.Signalled = signal && signal->Pending;
    const int64_t start = KtTickCount();
    bool killed = false;
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* sinks[2] = { &r.Out, &r.Err };
    int open = 2;
    while (open > 0) {
        ::poll(fds, 2, 10);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
        const int64_t elapsed = KtTickCount() - start;
        if (signal && !r.Signalled && SignalDue(*signal, r.Out, elapsed)) {
            ::kill(pid, signal->Signal);
            r.Signalled = true;
        }
        if (!killed && elapsed > options.LimitMs) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    for (int fd : { fds[0].fd, fds[1].fd })
        if (fd >= 0)
            ::close(fd);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) { }
    r.Exited = WIFEXITED(st) && !killed;
    r.Status = r.Exited ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace e2e_detail

// korvatune-cli with `args`, run to its end.
inline TCliRun RunCli(const std::vector<std::string>& args, const TCliRunOptions& options = {})
{
    return e2e_detail::Run(args, options, nullptr);
}

// The same with the command line as one text of blank-separated words.
inline TCliRun RunCliLine(const std::string& line, const TCliRunOptions& options = {})
{
    return RunCli(Words(line), options);
}

// korvatune-cli with `args`, sent `signal` once its condition holds (the way
// Ctrl+C, a kill or a dropped terminal reaches it), and then run to its end.
inline TCliRun RunCliUntilSignalled(
    const std::vector<std::string>& args, const TCliSignal& signal, const TCliRunOptions& options = {})
{
    return e2e_detail::Run(args, options, &signal);
}

// A description of `dataFolder` for a simulated drive; throws when it does not load.
inline std::unique_ptr<TKtDevice> LoadSimType(
    const std::string& type, const std::string& dataFolder = kE2eData)
{
    SetDataFolder(dataFolder);
    std::unique_ptr<TKtDevice> device = LoadDevice(type);
    SetDataFolder("");
    if (!device)
        throw std::runtime_error(type + " does not load");
    return device;
}

// The simulated drive of a description (default: TD1 of the test data) on a
// pseudo-terminal, served at the given address and line settings.
class TSimOnPty
{
public:
    TSimOnPty(uint8_t address, TLineSettings settings, const std::string& type = "TD1",
        const std::string& dataFolder = kE2eData)
        : Slave(address)
        , Line(Slave)
        , Settings(settings)
    {
        Device = LoadSimType(type, dataFolder);
        Drive = std::make_unique<TSimDrive>(Slave, *Device);
        Drive->LoadRegisters();
        if (!Line.CreatePty())
            throw std::runtime_error(Line.ErrorText());
        Line.MatchSettings(settings);
        Line.Start();
    }
    std::string Port() const { return Line.SlavePath(); }
    std::string PortOption() const { return "--port " + Port(); }
    // --port, --baud, --parity and --stop of the line the drive serves.
    std::string LineOptions() const
    {
        return PortOption() + " --baud " + std::to_string(Settings.Baud) + " --parity "
            + std::string(1, Settings.Parity) + " --stop " + Settings.StopBits;
    }
    std::vector<std::string> LineArgs() const { return Words(LineOptions()); }

    TModbusSlave Slave;
    TSlaveLine Line;
    TLineSettings Settings;
    std::unique_ptr<TKtDevice> Device;
    std::unique_ptr<TSimDrive> Drive;
};
