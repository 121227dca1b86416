// korvatune-cli script: compiles and runs a Pascal script, with a drive of
// a given type when --type is given. Ctrl+C or SIGTERM ends the script at
// its next statement (or inside Delay) and the command fails.
#include "cli/CliCommon.h"

#include "script/ScriptApi.h"

#include <iostream>

namespace
{

int CmdScript(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("script needs one script file");
    std::unique_ptr<TDeviceSession> session;
    if (args.Has("type"))
        session = OpenDevice(args);
    const int rc = RunScriptFile(
        args.Positional()[0], session ? &session->Context : nullptr,
        [](const std::string& line) { std::cout << line << "\n"
                                                << std::flush; },
        [](const std::string& line) { std::cerr << line << "\n"; }, &CliInterruptFlag());
    // Ctrl+C in the script's last Delay ends the Delay and with it the
    // script, with no statement left to notice: it was stopped all the same.
    if (rc == ScriptOk && CliInterrupted()) {
        std::cerr << "Script stopped\n";
        return ExitFailed;
    }
    return rc == ScriptOk ? ExitOk : ExitFailed;
}

} // namespace

void AddScriptCommands(TCommandMap& commands)
{
    TCliOptions options = DeviceOptionTable();
    for (TCliOption& o : options)
        o.Required = false; // a script without a drive runs as well
    commands["script"] = { CmdScript, "FILE", options, "compile and run a Pascal script; Ctrl+C stops it",
        "With --type and --addr the parameter routines reach the drive; without them they\n"
        "return False. Each ShowMessage and Logw text is one line on standard output.\n"
        "Ctrl+C or SIGTERM ends the script at its next statement (or inside Delay),\n"
        "prints \"Script stopped\" and exits with status 1. Scripts that build windows (TForm,\n"
        "TLabel, TButton, ...) or ask the user (MessageDlg, InputQuery) need the program,\n"
        "korvatune: the first line that uses one is named." };
}
