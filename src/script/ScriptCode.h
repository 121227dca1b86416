// The compact form the checker produces and the interpreter runs: a tree of
// executable nodes with every name resolved to a slot, a routine or a host
// binding, and every operation chosen by the operands' static types.
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptError.h"
#include "script/ScriptTypes.h"
#include "script/ScriptValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KtScript
{

struct TExec;

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TNode {
    TScriptPos Pos;
    virtual ~TNode() = default;
};

struct TExpr : TNode {
    virtual TValue Eval(TExec& x) = 0;
    // Typed shortcuts; ordinal and float expressions override them.
    virtual int64_t EvalInt(TExec& x) { return Eval(x).u.I; }
    virtual double EvalFloat(TExec& x) { return Eval(x).u.D; }
    // Where the value is stored, for reading without a copy; nullptr when
    // the expression is not a variable.
    virtual const TValue* Peek(TExec&) { return nullptr; }
};
using PNode = std::unique_ptr<TExpr>;

// A variable, field, element or parameter: something a script can assign.
struct TLValue : TExpr {
    // The storage, unshared along its path so it can be written.
    virtual TValue* Ref(TExec& x) = 0;
    // A reference value for a var parameter.
    virtual TValue MakeRef(TExec& x) = 0;
    // Whether Peek finds the storage: false for an element or field of a
    // value that is not a variable (a constant array, a function result).
    virtual bool CanPeek() const { return true; }
};
using PLValue = std::unique_ptr<TLValue>;

struct TStmt : TNode {
    virtual TFlow Exec(TExec& x) = 0;
};
using PStmtNode = std::unique_ptr<TStmt>;

// A script routine after checking.
struct TFunction {
    std::string Name;
    TScriptPos Pos;
    std::shared_ptr<TSignature> Sig;
    uint32_t NumSlots = 1; // 0: Result, 1..n: parameters, then locals and temporaries
    std::vector<const TScriptType*> LocalTypes; // types of the slots after the parameters
    // Initial values of Result and the locals: copied when inline, made
    // afresh when structured (records, static arrays).
    TValue ResultInit;
    bool ResultFresh = false;
    std::vector<TValue> LocalInits;
    bool LocalsFresh = false;
    std::unique_ptr<TStmt> Body; // nullptr until defined (forward declarations)
    TStmt* Single = nullptr; // the body's only statement, run without the block
};

// The frames of script calls: chunks that never move, so references to a
// caller's variables stay valid.
class TFrameStack
{
public:
    struct TMark {
        size_t Chunk;
        size_t Top;
    };
    TValue* Alloc(uint32_t n, TMark& mark)
    {
        mark = { FChunk, FTop };
        if (!FChunks.empty() && FTop + n <= FChunks[FChunk].Size) {
            TValue* p = &FChunks[FChunk].Cells[FTop];
            FTop += n;
            return p;
        }
        return Grow(n);
    }
    void Release(TValue* frame, uint32_t n, const TMark& mark)
    {
        for (uint32_t i = 0; i < n; ++i)
            frame[i].Clear();
        FChunk = mark.Chunk;
        FTop = mark.Top;
    }

private:
    TValue* Grow(uint32_t n);
    struct TChunk {
        std::unique_ptr<TValue[]> Cells;
        size_t Size = 0;
    };
    std::vector<TChunk> FChunks;
    size_t FChunk = 0;
    size_t FTop = 0;
};

class TScriptRunner;

// The interpreter's state during one run.
struct TExec {
    TValue* Frame = nullptr;
    TValue* Globals = nullptr;
    std::atomic<bool>* Stop = nullptr;
    // A stop request is unwinding the run through a finally block; a stop
    // seen meanwhile is a second request and ends the run at once (Halted).
    bool StopUnwinding = false;
    bool Halted = false;
    // An error that an event handler raised inside a host routine: raised at
    // the statement that called the routine, as soon as it returns.
    std::unique_ptr<EScriptError> Posted;
    uint32_t Depth = 0;
    uint32_t MaxDepth = 1000;
    uintptr_t StackBase = 0;
    size_t StackBudget = 0;
    TFrameStack Frames;
    TScriptRunner* Runner = nullptr;
    std::vector<const EScriptError*> Handling; // exceptions of the active except blocks
};

// The whole checked script.
struct TProgram {
    std::unique_ptr<TTypeTable> Types;
    std::vector<std::unique_ptr<TFunction>> Functions;
    std::vector<const TScriptType*> GlobalTypes;
    std::unique_ptr<TStmt> Main; // nullptr: nothing to run
    std::unique_ptr<TStmt> Finalize; // a unit's finalization
    std::vector<std::string> SlotNames; // of the globals, for hosts reading results
};

} // namespace KtScript
