// The standard library: the routines and classes every script can use, and
// the nodes of the routines the checker compiles itself because their
// arguments are of any type (Length, Inc, High, SetLength, ...).
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptNodes.h"

#include <string>
#include <vector>

namespace KtScript
{

// IntToStr, Copy, Format, TStringList, Exception, ... into the registries.
void RegisterStandardLibrary(TScriptFunctionRegistry& fns, TScriptClassRegistry& classes);

// The value of Null: an empty variant that VarType tells apart from Unassigned.
inline TValue NullVariant()
{
    return TValue::Tagged(TVKind::Empty, 1);
}
// varEmpty, varNull, ... with their codes.
const std::vector<std::pair<std::string, int>>& VariantTypeCodes();

// The families of the standard library, each in a unit of its own.
void RegisterStringRoutines(TScriptFunctionRegistry& fns); // ScriptLibStrings.cpp
void RegisterNumberRoutines(TScriptFunctionRegistry& fns); // ScriptLibNumbers.cpp
void RegisterDateRoutines(TScriptFunctionRegistry& fns); // ScriptLibDates.cpp
void RegisterStringList(TScriptClassRegistry& classes); // ScriptStringList.cpp

// The names of the TIFException enumeration, in order.
const std::vector<std::string>& ExceptionTypeNames();
// The TIFException ordinal of a run-time error kind.
int ExceptionTypeOf(TScriptErrorKind kind);

// Format with %d %u %s %f %e %g %n %x %m %p, index, '-', width and
// precision ('*' takes them from the arguments). Throws EScriptError.
std::string FormatText(const std::string& fmt, const std::vector<TValue>& args);
// FormatFloat patterns: 0 # . , E+ E- 'text' "text" and up to three sections.
std::string FormatFloatText(const std::string& fmt, double v);

// ---------------------------------------------------------------- builtin nodes

struct TLengthNode final : TOrdExpr {
    PNode A;
    bool IsString;
    TLengthNode(PNode a, bool isString)
        : A(std::move(a))
        , IsString(isString)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        TValue tmp;
        const TValue* p = A->Peek(x);
        if (!p) {
            tmp = A->Eval(x);
            p = &tmp;
        }
        if (IsString)
            return static_cast<int64_t>(p->StrRef().size());
        return p->u.H ? static_cast<int64_t>(p->List()->Items.size()) : 0;
    }
};

// SetLength(s, n) / SetLength(a, n [, m ...])
struct TSetLengthStmt final : TStmt {
    PLValue L;
    std::vector<PNode> Dims;
    const TScriptType* Type; // string or dynamic array type
    TFlow Exec(TExec& x) override;
};

// Inc/Dec of ordinals (tag kept, value wrapped into the type).
struct TIncStmt final : TStmt {
    PLValue L;
    PNode Delta; // nullptr: 1
    bool Dec;
    TIntSize Size;
    TFlow Exec(TExec& x) override
    {
        const int64_t d = Delta ? Delta->EvalInt(x) : 1;
        TValue* p = L->Ref(x);
        const uint64_t v = static_cast<uint64_t>(p->u.I);
        p->u.I = WrapInt(
            static_cast<int64_t>(Dec ? v - static_cast<uint64_t>(d) : v + static_cast<uint64_t>(d)), Size);
        return TFlow::Normal;
    }
};

// Include/Exclude(set, element)
struct TIncludeStmt final : TStmt {
    PLValue L;
    PNode E;
    bool Exclude;
    TFlow Exec(TExec& x) override;
};

struct TFreeAndNilStmt final : TStmt {
    PLValue L;
    TFlow Exec(TExec& x) override;
};

struct TIntAbsNode final : TOrdExpr {
    PNode A;
    TIntSize Size; // of the result
    TIntAbsNode(PNode a, TIntSize size)
        : A(std::move(a))
        , Size(size)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        const int64_t v = A->EvalInt(x);
        return WrapInt(v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v, Size);
    }
};

struct TFloatAbsNode final : TFloatExpr {
    PNode A;
    explicit TFloatAbsNode(PNode a)
        : A(std::move(a))
    {
    }
    double EvalFloat(TExec& x) override { return std::fabs(A->EvalFloat(x)); }
};

struct TIntSqrNode final : TOrdExpr {
    PNode A;
    TIntSize Size; // of the result
    TIntSqrNode(PNode a, TIntSize size)
        : A(std::move(a))
        , Size(size)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        const uint64_t v = static_cast<uint64_t>(A->EvalInt(x));
        return WrapInt(static_cast<int64_t>(v * v), Size);
    }
};

struct TFloatSqrNode final : TFloatExpr {
    PNode A;
    explicit TFloatSqrNode(PNode a)
        : A(std::move(a))
    {
    }
    double EvalFloat(TExec& x) override
    {
        const double v = A->EvalFloat(x);
        return v * v;
    }
};

struct TIntMinMaxNode final : TOrdExpr {
    PNode A, B;
    bool Max;
    TIntMinMaxNode(PNode a, PNode b, bool mx)
        : A(std::move(a))
        , B(std::move(b))
        , Max(mx)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        const int64_t l = A->EvalInt(x), r = B->EvalInt(x);
        return Max ? (l > r ? l : r) : (l < r ? l : r);
    }
};

struct TFloatMinMaxNode final : TFloatExpr {
    PNode A, B;
    bool Max;
    TFloatMinMaxNode(PNode a, PNode b, bool mx)
        : A(std::move(a))
        , B(std::move(b))
        , Max(mx)
    {
    }
    double EvalFloat(TExec& x) override
    {
        const double l = A->EvalFloat(x), r = B->EvalFloat(x);
        return Max ? (l > r ? l : r) : (l < r ? l : r);
    }
};

struct TAssignedNode final : TOrdExpr {
    PNode A;
    explicit TAssignedNode(PNode a)
        : A(std::move(a))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override
    {
        const TValue v = A->Eval(x);
        if (v.K == TVKind::Proc)
            return v.u.Fn != nullptr;
        if (v.K == TVKind::Obj)
            return v.u.H != nullptr; // a freed reference stays assigned until set to nil
        return v.IsHeap() && v.u.H != nullptr;
    }
};

// Random(N): 0 <= r < N; Random: 0 <= r < 1.
struct TRandomNode final : TExpr {
    PNode N; // nullptr: the float form
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override { return Eval(x).u.I; }
    double EvalFloat(TExec& x) override { return Eval(x).u.D; }
};

// [a, b, c] passed to an open array or an "array of const" parameter.
struct TArrayCtorNode final : TExpr {
    std::vector<PNode> Elems;
    TValue Eval(TExec& x) override
    {
        auto* h = new TListHeap;
        TValue r = TValue::Heap(TVKind::Arr, h);
        h->Items.reserve(Elems.size());
        for (auto& e : Elems)
            h->Items.push_back(e->Eval(x));
        return r;
    }
};

// High/Low of a dynamic or open array, or Length of a string for High.
struct THighNode final : TOrdExpr {
    PNode A;
    bool IsString;
    THighNode(PNode a, bool isString)
        : A(std::move(a))
        , IsString(isString)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        const TValue v = A->Eval(x);
        if (IsString)
            return static_cast<int64_t>(v.StrRef().size());
        return (v.u.H ? static_cast<int64_t>(v.List()->Items.size()) : 0) - 1;
    }
};

} // namespace KtScript
