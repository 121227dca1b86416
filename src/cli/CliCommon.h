// What the subcommands of korvatune-cli share: the failure type (exit status
// 1), progress on a terminal, the line and device options, and the table of
// commands that each Cli*.cpp unit adds its commands to.
#pragma once

#include "cli/CliArgs.h"

#include "app/Progress.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Failures of an operation (not of the command line): exit status 1.
class EFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Set by Ctrl+C / SIGTERM; long operations poll it and stop.
bool CliInterrupted();
// The flag itself, for work that checks it without calling back (a script run).
std::atomic<bool>& CliInterruptFlag();
void InstallInterruptHandlers();

// Progress on a terminal: one line on standard error, rewritten in place.
// Ctrl+C cancels the operation. Questions are answered "no".
class TCliProgress : public TProgress
{
public:
    TCliProgress();
    ~TCliProgress() override;
    void SetText(const std::string& text) override;
    void SetPosition(double percent) override;
    bool Cancelled() const override;
    void ProcessEvents() override { }
    bool Ask(const std::string&) override { return false; }

private:
    void Show();
    bool FTerminal;
    bool FShown = false;
    std::string FText;
    double FPercent = -1;
};

// A message written for a message box, as lines a terminal shows: a bare CR
// (a box's line break) would send the cursor back over what was printed.
std::string TerminalText(const std::string& text);

// The names of the line options and of the device options, for commands
// given as option sets.
extern const std::set<std::string> kLineOptions; // port, baud, parity, stop
extern const std::set<std::string> kDeviceOptions; // the line options plus type, addr

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b);

// The settings file's line settings, overridden by the options given.
void ApplyLineOptions(const TCliArgs& args);
// --addr: a drive's own address, 1..255 (0 is the broadcast every drive obeys).
uint8_t SlaveAddress(const TCliArgs& args);
// --NAME as a register address 0..65535.
uint16_t RegisterOption(const TCliArgs& args, const std::string& name);
// Why a port does not open ("no such port", "busy ...", "permission
// denied ..."), or "" when it does.
std::string PortProblem(const std::string& port);
// Opens the master on the line settings; the port must be usable, else the
// failure names the reason.
void OpenLine(TKtModbus& master);
void LoadDatabase();
std::unique_ptr<TKtDevice> LoadType(const std::string& type);

// A drive of a given type on the line: what --type, --addr and the line
// options open.
struct TDeviceSession {
    std::unique_ptr<TKtDevice> Device;
    TKtModbus Master;
    TDeviceContext Context;
};
std::unique_ptr<TDeviceSession> OpenDevice(const TCliArgs& args);

// The exit statuses of korvatune-cli, decided in one place (main): a failed
// job, or one that Ctrl+C ended, exits 1; a command line that makes no sense
// exits 2.
enum TExitStatus { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// Throws EFailure ("interrupted, WHAT") when Ctrl+C or a termination signal
// came: called before an output is committed, so a stopped command never
// leaves half of its work behind.
void StopIfInterrupted(const std::string& what);

// One option of a command. The same table gives the parser its options, the
// usage line its words and --help its lines.
struct TCliOption {
    std::string Name; // without the dashes
    std::string Value; // what the value stands for ("TYPE"); empty for a flag
    std::string Help; // --help's line for it
    bool Required = false;
    bool Repeatable = false; // may be given more than once
    bool Line = false; // one of the line options, shown together as "[line options]"
};
using TCliOptions = std::vector<TCliOption>;

// --port, --baud, --parity, --stop.
const TCliOptions& LineOptionTable();
// --type and --addr (both required), then the line options.
const TCliOptions& DeviceOptionTable();
TCliOptions Options(TCliOptions a, const TCliOptions& b);

// What Ctrl+C means to a command.
enum class TOnInterrupt {
    Fails, // the job was stopped: exit status 1 whatever it returned
    Own, // the command decides (it runs until stopped, like the simulated drive)
};

class TCommand
{
public:
    TCommand() = default;
    // A command described by its option table.
    TCommand(std::function<int(const TCliArgs&)> run, const char* operands, TCliOptions options,
        std::string summary, std::string details = std::string(),
        TOnInterrupt onInterrupt = TOnInterrupt::Fails);
    // A command given as option sets and a hand-written usage text (its
    // first paragraph the usage line, the rest the help). Its options are
    // read from the usage line; they have no help lines of their own.
    // Ctrl+C fails it, as any other.
    TCommand(std::function<int(const TCliArgs&)> run, const std::set<std::string>& valued,
        const std::set<std::string>& flags, const std::string& usage, const std::string& summary);

    std::function<int(const TCliArgs&)> Run;
    std::string Operands; // "FILE.ktp", "SECTION KEY [VALUE]"
    TCliOptions Options;
    std::string Summary;
    std::string Details; // paragraphs --help shows after the summary
    TOnInterrupt OnInterrupt = TOnInterrupt::Fails;
    // Set when two registrations were merged: each one's usage and help.
    std::vector<std::pair<std::string, std::string>> Variants;

    std::set<std::string> Valued() const;
    std::set<std::string> Flags() const;
    const TCliOption* FindOption(const std::string& name) const;
    // "download FILE.ktp --type TYPE --addr A [line options] [--json]".
    std::string UsageLine(const std::string& name) const;
    std::string HelpText(const std::string& name) const;
    // The extension of the file the command takes as its first operand
    // (".ktp" for FILE.ktp), empty when it takes none.
    std::string FileKind() const;
};

// The commands by name. Units register theirs with commands["name"] = ...;
// two units may register one name only when each takes a different kind of
// file (FILE.ktp, FILE.ktr): the two are merged into one command that goes
// by the file's extension, whatever order the units registered in.
class TCommandMap
{
public:
    class TSlot
    {
    public:
        TSlot(TCommandMap& map, std::string name)
            : FMap(map)
            , FName(std::move(name))
        {
        }
        TSlot& operator=(TCommand command)
        {
            FMap.Add(FName, std::move(command));
            return *this;
        }

    private:
        TCommandMap& FMap;
        std::string FName;
    };

    TSlot operator[](const std::string& name) { return TSlot(*this, name); }
    void Add(const std::string& name, TCommand command);
    const TCommand* Find(const std::string& name) const;
    const TCommand& at(const std::string& name) const;
    // Marks a command whose normal end is Ctrl+C.
    void SetOnInterrupt(const std::string& name, TOnInterrupt onInterrupt);
    std::map<std::string, TCommand>::const_iterator begin() const { return FCommands.begin(); }
    std::map<std::string, TCommand>::const_iterator end() const { return FCommands.end(); }

private:
    std::map<std::string, TCommand> FCommands;
    std::map<std::string, std::vector<TCommand>> FParts;
};

// Units with commands of their own.
void AddMotorCommands(TCommandMap& commands);
// download, upload, compare, export (CliParamFile.cpp).
void AddParamFileCommands(TCommandMap& commands);
// script: compile and run a Pascal script (CliScript.cpp).
void AddScriptCommands(TCommandMap& commands);
// The oscilloscope's commands: record, export (CliScope.cpp).
void AddScopeCommands(TCommandMap& commands);
// save-all, html, list (CliDeviceFiles.cpp).
void AddDeviceFileCommands(TCommandMap& commands);
// watch: the parameter table from a terminal (CliWatch.cpp).
void AddWatchCommands(TCommandMap& commands);
// import-map: a register map (CSV) as a device type (CliRegisterMap.cpp).
void AddRegisterMapCommands(TCommandMap& commands);
// monitor: the passive bus monitor (CliMonitor.cpp).
void AddMonitorCommands(TCommandMap& commands);
