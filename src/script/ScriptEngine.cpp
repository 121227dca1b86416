/*
 * Ties the registries, the compiler and the runner together for the host. Compile replaces the
 * program, and Run executes it with a new runner and turns exceptions into a TRunResult, keeping
 * the error in FError. The runner stays after the run so that Global can still read its variables,
 * until the next Compile or Run replaces it.
 */
#include "script/ScriptEngine.h"

#include "script/ScriptCompiler.h"
#include "script/ScriptRuntime.h"

namespace KtScript
{

TScriptEngine::TScriptEngine()
    : FError(std::make_unique<EScriptError>(TScriptErrorKind::Exception, ""))
{
    RegisterStandardLibrary(FFunctions, FClasses);
}

TScriptEngine::~TScriptEngine()
{
    FRunner.reset(); // objects of the run before the classes they belong to
}

bool TScriptEngine::Compile(const std::string& text, std::vector<TScriptMessage>& messages)
{
    if (FRunning) {
        messages.push_back({ TScriptMessage::Error, {}, "The script is running" });
        return false;
    }
    // The runner refers to the program and to values built from it, so it goes before the program
    // is replaced.
    FRunner.reset();
    // A failed compile leaves FProgram null; the previous program is gone too.
    FProgram = CompileScript(text, Options, FFunctions, FClasses, FTypes,
        [&messages](const TScriptMessage& m) { messages.push_back(m); });
    return FProgram != nullptr;
}

TRunResult TScriptEngine::Run()
{
    if (!FProgram) {
        FError = std::make_unique<EScriptError>(TScriptErrorKind::Exception, "The script is not compiled");
        return TRunResult::Error;
    }
    if (FRunning) {
        FError = std::make_unique<EScriptError>(TScriptErrorKind::Exception, "The script is already running");
        return TRunResult::Error;
    }
    if (FStopFlag == &FStop)
        FStop.store(false);
    FRunner = std::make_unique<TScriptRunner>(*FProgram, FClasses, Limits);
    FRunning = true;
    // Clears FRunning on every way out, exceptions included; otherwise later Compile and Run calls
    // would be refused.
    struct TReset {
        std::atomic<bool>& R;
        ~TReset() { R = false; }
    } reset { FRunning };
    try {
        FRunner->Run(*FStopFlag);
    } catch (const EScriptError& e) {
        FError = std::make_unique<EScriptError>(e);
        FError->ExceptObject.Clear(); // its class may not outlive the run
        return TRunResult::Error;
    } catch (const EScriptStop&) {
        return TRunResult::Stopped;
    } catch (const std::bad_alloc&) {
        FError = std::make_unique<EScriptError>(TScriptErrorKind::OutOfMemory, "Out of memory");
        return TRunResult::Error;
    }
    return TRunResult::Ok;
}

const TValue* TScriptEngine::Global(const std::string& name) const
{
    return FRunner ? FRunner->Global(name) : nullptr;
}

} // namespace KtScript
