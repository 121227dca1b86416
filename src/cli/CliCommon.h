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

extern const std::set<std::string> kLineOptions; // port, baud, parity, stop
extern const std::set<std::string> kDeviceOptions; // the line options plus type, addr

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b);

// The settings file's line settings, overridden by the options given.
void ApplyLineOptions(const TCliArgs& args);
// --addr: a drive's own address, 1..255 (0 is the broadcast every drive obeys).
uint8_t SlaveAddress(const TCliArgs& args);
// --NAME as a register address 0..65535.
uint16_t RegisterOption(const TCliArgs& args, const std::string& name);
// "timeout", "CRC error", "ILLEGAL DATA ADDRESS", ... for a master's code.
std::string ErrorName(int32_t code);
// Opens the master on the line settings; the port must be usable.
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

struct TCommand {
    std::function<int(const TCliArgs&)> Run;
    std::set<std::string> Valued;
    std::set<std::string> Flags;
    const char* Usage;
    const char* Summary;
};
using TCommandMap = std::map<std::string, TCommand>;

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
// import-map: a register map (CSV) as a device type (CliRegisterMap.cpp).
void AddRegisterMapCommands(TCommandMap& commands);
