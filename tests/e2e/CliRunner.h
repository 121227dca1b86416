// What the end-to-end tests share: korvatune-cli run as a program with a
// settings file of its own, and a simulated drive on a pseudo-terminal.
#pragma once

#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"

#include "TempDir.h"

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct TCliRun {
    int Status = -1;
    std::string Out; // with MergeErr: standard output and standard error together
    std::string Err;
};

struct TCliRunOptions {
    std::string DataFolder; // given as --data before the command unless empty
    bool Settings = true; // a fresh --settings file before the command
    bool MergeErr = true;
    std::function<void(pid_t)> WhileRunning; // may signal the running program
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

inline TCliRun RunCliArgs(const std::vector<std::string>& args, const TCliRunOptions& options)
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
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(options.MergeErr ? out[1] : err[1], 2);
        for (int fd : { out[0], out[1], err[0], err[1] })
            ::close(fd);
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (options.WhileRunning)
        options.WhileRunning(pid);
    // Standard error is drained after standard output: the tests' programs
    // write little enough to it that its pipe never fills meanwhile.
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        r.Out.append(buf, static_cast<size_t>(n));
    while ((n = ::read(err[0], buf, sizeof buf)) > 0)
        r.Err.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The simulated drive of a description in `dataFolder` on a pseudo-terminal.
class TSimOnPty
{
public:
    TSimOnPty(const std::string& dataFolder, const std::string& type, uint8_t address, TLineSettings settings)
        : Slave(address)
        , Line(Slave)
    {
        SetDataFolder(dataFolder);
        Device = LoadDevice(type);
        SetDataFolder("");
        if (!Device)
            throw std::runtime_error(type + " does not load");
        Drive = std::make_unique<TSimDrive>(Slave, *Device);
        Drive->LoadRegisters();
        if (!Line.CreatePty())
            throw std::runtime_error(Line.ErrorText());
        Line.MatchSettings(settings);
        Line.Start();
    }
    std::string LineOptions(const std::string& settings) const
    {
        return "--port " + Line.SlavePath() + " " + settings;
    }

    TModbusSlave Slave;
    TSlaveLine Line;
    std::unique_ptr<TKtDevice> Device;
    std::unique_ptr<TSimDrive> Drive;
};
