// The script engine as the host sees it: the registries of host routines
// and classes (with the standard library already in them), the compiler
// options, Compile, Run and a stop request that another thread may give.
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptCode.h"
#include "script/ScriptInterpreter.h"
#include "script/ScriptParser.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace KtScript
{

enum class TRunResult { Ok, Error, Stopped };

class TScriptEngine
{
public:
    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    TScriptFunctionRegistry& Functions() { return FFunctions; }
    TScriptClassRegistry& Classes() { return FClasses; }
    TScriptTypeRegistry& Types() { return FTypes; }
    TScriptOptions Options;
    TRunLimits Limits;

    // Compiles text; every message (errors, warnings, hints) is appended
    // to messages in order. False on an error; nothing can run then. Refused
    // while the script runs (a host routine cannot replace its own program).
    bool Compile(const std::string& text, std::vector<TScriptMessage>& messages);
    bool Compiled() const { return FProgram != nullptr; }

    // Runs the compiled script to its end. On Error, error() holds what
    // stopped it. Objects the script created are freed before it returns.
    TRunResult Run();
    const EScriptError& LastError() const { return *FError; }

    // Ends a running script at its next statement; callable from any thread
    // and from the script's own host calls.
    void Stop() { FStopFlag->store(true); }
    // A stop flag of the host's (one a signal handler sets, say) that Stop
    // sets and the run checks instead of the engine's own. Run leaves it as
    // it finds it, so a stop that came before the run ends the run at once.
    // nullptr: the engine's own flag again.
    void SetStopFlag(std::atomic<bool>* flag) { FStopFlag = flag ? flag : &FStop; }
    bool Running() const { return FRunning.load(); }
    // The runner during Run (for hosts that call back into the script).
    TScriptRunner* Runner() { return FRunner.get(); }
    // A global variable of the last run, for tests and hosts.
    const TValue* Global(const std::string& name) const;

private:
    TScriptFunctionRegistry FFunctions;
    TScriptClassRegistry FClasses;
    TScriptTypeRegistry FTypes;
    std::unique_ptr<TProgram> FProgram;
    std::unique_ptr<TScriptRunner> FRunner;
    std::unique_ptr<EScriptError> FError;
    std::atomic<bool> FStop { false };
    std::atomic<bool>* FStopFlag = &FStop;
    std::atomic<bool> FRunning { false };
};

} // namespace KtScript
