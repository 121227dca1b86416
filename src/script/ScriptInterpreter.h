// The fourth stage: runs a checked program. One runner per run; it owns the
// globals, the frames and every object the script creates, and frees them
// when the run ends.
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptCode.h"

#include <atomic>
#include <random>
#include <unordered_map>

namespace KtScript
{

struct TRunLimits {
    uint32_t MaxDepth = 1000; // script calls in progress
    size_t StackBudget = 384 * 1024; // native stack the interpreter may use
};

class TScriptRunner final : public TScriptRunContext
{
public:
    TScriptRunner(const TProgram& program, const TScriptClassRegistry& classes, TRunLimits limits = {});
    ~TScriptRunner() override;
    TScriptRunner(const TScriptRunner&) = delete;
    TScriptRunner& operator=(const TScriptRunner&) = delete;

    // Runs the main block (and a unit's finalization). Throws EScriptError
    // for a run-time error and EScriptStop when stop became true. Objects
    // the script created are freed before it returns, in every case.
    // A stop request still runs the finally blocks it passes (so a script's
    // clean-up happens), with the request cleared meanwhile; a request during
    // one of them ends the run at once. stop is set again when the run ends.
    void Run(std::atomic<bool>& stop);

    // A global variable by name after (or during) the run; nullptr if none.
    const TValue* Global(const std::string& name) const;

    // TScriptRunContext
    TValue WrapObject(TScriptObject* obj, const TScriptClass* cls, bool owned) override;
    const TScriptClass* FindClass(const std::string& name) const override;
    TValue CallProc(const TValue& proc, std::vector<TValue>& args) override;
    std::mt19937& Random() override { return FRandom; }
    const EScriptError* CurrentException() const override;
    void FreeObject(TScriptObject* obj) override;
    const TScriptClass* ClassOf(TScriptObject* obj) const override;
    void PostError(const EScriptError& e) override;
    bool ErrorPosted() const override { return FExec.Posted != nullptr; }

    TExec& Exec() { return FExec; }
    // The exception object scripts see for an error ("on E: Exception do").
    TValue MakeExceptionObject(const EScriptError& e);
    void FreeObjects();

private:
    const TProgram& FProgram;
    const TScriptClassRegistry& FClasses;
    TRunLimits FLimits;
    TExec FExec;
    std::vector<TValue> FGlobals;
    std::vector<TValue> FObjects; // every object heap of the run, in creation order
    std::unordered_map<TScriptObject*, TObjHeap*> FObjMap;
    std::mt19937 FRandom;
    std::atomic<bool> FNoStop { false };
    bool FRunning = false;
};

// Calls a script routine with evaluated arguments (references for var
// parameters). Used by the call nodes and by hosts through CallProc.
TValue InvokeFunction(TExec& x, const TFunction* fn, TValue* args, size_t count, TScriptPos pos);

// Runs final (a finally block or a unit's finalization) while an exception
// unwinds the run, and rethrows it. For a stop request, final runs with the
// request cleared; a new request inside it ends the run without running any
// further finally block.
[[noreturn]] void RunFinalAndRethrow(TExec& x, TStmt* final);

} // namespace KtScript
