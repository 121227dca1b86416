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
    return rc == ScriptOk ? 0 : 1;
}

} // namespace

void AddScriptCommands(TCommandMap& commands)
{
    commands["script"] = { CmdScript, kDeviceOptions, {}, "script FILE [--type TYPE --addr A [line options]]",
        "compile and run a Pascal script; Ctrl+C stops it. Scripts that build windows (TForm, TLabel, "
        "TButton, ...) or ask the user (MessageDlg, InputQuery) need the program, korvatune" };
}
