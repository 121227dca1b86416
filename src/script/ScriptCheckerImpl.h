// What the stages of the checker share: the symbols, the compiled
// expression before it becomes a node, and the checker itself, whose
// stages (types, expressions, intrinsics, statements, declarations) live
// in a file each.
#pragma once

#include "script/ScriptCompiler.h"

#include "app/KtStrUtils.h"
#include "script/ScriptNodes.h"
#include "script/ScriptRuntime.h"

#include <deque>
#include <functional>
#include <unordered_map>

namespace KtScript
{
namespace Checker
{

// Checks a parsed script and turns it into typed executable nodes. Designate may yield something
// that is not a value yet, such as a type or a property; Expr passes it on to Materialize, while
// ExprTo takes the wanted type along. Names resolve through FScopes, whose maps point to symbols
// stored in FSymbols. An error is thrown as ECompileError; Guard catches it around one statement
// or declaration, records it in FErrors and rolls back the scopes, the with entries and the
// routine context, so checking can go on.
enum class TMagic {
    None,
    Length,
    SetLength,
    High,
    Low,
    Inc,
    Dec,
    Ord,
    Chr,
    Succ,
    Pred,
    Abs,
    Sqr,
    Min,
    Max,
    Assigned,
    Include,
    Exclude,
    Exit,
    Break,
    Continue,
    FreeAndNil,
    Random,
};

// The keys are in lower case, the same form that Declare gives to scope keys. Several names may
// share one id: "length" and "getarraylength" both give TMagic::Length.
inline const std::pair<const char*, TMagic> MagicNames[] = {
    { "length", TMagic::Length },
    { "setlength", TMagic::SetLength },
    { "getarraylength", TMagic::Length },
    { "setarraylength", TMagic::SetLength },
    { "high", TMagic::High },
    { "low", TMagic::Low },
    { "inc", TMagic::Inc },
    { "dec", TMagic::Dec },
    { "ord", TMagic::Ord },
    { "chr", TMagic::Chr },
    { "succ", TMagic::Succ },
    { "pred", TMagic::Pred },
    { "abs", TMagic::Abs },
    { "sqr", TMagic::Sqr },
    { "min", TMagic::Min },
    { "max", TMagic::Max },
    { "assigned", TMagic::Assigned },
    { "include", TMagic::Include },
    { "exclude", TMagic::Exclude },
    { "exit", TMagic::Exit },
    { "break", TMagic::Break },
    { "continue", TMagic::Continue },
    { "freeandnil", TMagic::FreeAndNil },
    { "random", TMagic::Random },
};

// One record serves constants, types, variables, routines and builtins. NewSymbol sets Kind, Name
// and Pos and leaves the rest at these defaults, so whoever creates a symbol must fill in what its
// kind needs.
struct TSymbol {
    enum TKind { SConst, SType, SVar, SRoutine, SNative, SMagic };
    TKind Kind;
    std::string Name;
    TScriptPos Pos;
    const TScriptType* Type = nullptr;
    TValue Value;
    enum TStore { Local, Global, Ref } Store = Local;
    uint32_t Slot = 0;
    bool ReadOnly = false;
    bool Used = false;
    bool HintUnused = false;
    TFunction* Fn = nullptr;
    bool Defined = false; // a routine whose body has been given
    const TScriptRoutineDef* NativeDef = nullptr;
    TMagic MagicId = TMagic::None;
};

// A compiled expression, or a designator that is not a value yet.
struct TCExpr {
    enum TKind { Value, TypeRef, RoutineRef, MethodRef, PropRef, CtorRef };
    TKind Kind = Value;
    PNode Node;
    const TScriptType* Type = nullptr; // Value: nullptr for a procedure call; TypeRef: the type
    bool LValue = false;
    TScriptPos Pos;
    TSymbol* Sym = nullptr;
    PNode Obj;
    const TScriptClass* Cls = nullptr;
    const TScriptRoutineDef* Method = nullptr;
    const TScriptPropertyDef* Prop = nullptr;
    const TScriptCtorDef* Ctor = nullptr;
    bool HasIndex = false;
    std::vector<TArgNode> IndexArgs;

    // A procedure call can be a Value without a constant node, and a null Node also gives false
    // here, because dynamic_cast of a null pointer yields null.
    bool IsConst() const { return Kind == Value && dynamic_cast<TConstNode*>(Node.get()) != nullptr; }
    // The cast is unchecked, so call this only after IsConst returned true. The reference points
    // into the node and ends with it; copy the value before Node is replaced or destroyed.
    const TValue& ConstValue() const { return static_cast<TConstNode*>(Node.get())->V; }
};

// An entry of FWith. Guard cuts that list back to its earlier length after an error, so entries
// must be added at the back.
struct TWithEntry {
    const TScriptType* Type;
    uint32_t Slot;
    bool Global;
};

// Holds plain numbers and non-owning pointers, so Guard can save it by copying and put it back
// after an error, which also undoes a change to Loops.
struct TCtx {
    TFunction* Fn = nullptr; // nullptr: the main program
    TSymbol* FnSym = nullptr;
    uint32_t FirstLocal = 0;
    int Loops = 0;
};

inline std::string Lower(const std::string& s)
{
    return LowerCase(s);
}

// Where an expression starts, for messages about the whole of it.
inline TScriptPos StartPos(const TAstExpr& e)
{
    const TAstExpr* p = &e;
    // These kinds keep their left part in A, which starts earlier in the text. For a.b(1) + c the
    // walk goes from Binary to Call to Field and ends at a. A node without A ends the walk and
    // gives its own position.
    while ((p->Kind == TAstExpr::Binary || p->Kind == TAstExpr::Field || p->Kind == TAstExpr::Index
               || p->Kind == TAstExpr::Call)
        && p->A)
        p = p->A.get();
    return p->Pos;
}

inline bool Is32(const TScriptType* t)
{
    // False needs both the Integer kind and the S64 size. Strings and floats therefore give true
    // as well, so the answer is useful only for types already known to be ordinal.
    return t->Kind != TTypeKind::Integer || t->IntSize != TIntSize::S64;
}
// The type of an integer operation, as the language promotes: Int64 wins;
// Cardinal stays Cardinal with unsigned operands and becomes Int64 with
// signed ones; everything narrower works in 32-bit Integer.
inline const TScriptType* IntResult(TTypeTable* ft, const TScriptType* a, const TScriptType* b)
{
    // Tested first, so that Int64 combined with Cardinal gives Int64 and does not reach the
    // Cardinal rule below.
    if (a->IntSize == TIntSize::S64 || b->IntSize == TIntSize::S64)
        return ft->Int64;
    if (a->IntSize == TIntSize::U32 || b->IntSize == TIntSize::U32) {
        auto isUnsigned = [](const TScriptType* t) {
            return t->IntSize == TIntSize::U32 || t->IntSize == TIntSize::U16 || t->IntSize == TIntSize::U8;
        };
        // At least one side is U32 here. U32 with U16 stays Cardinal; U32 with a signed type
        // becomes Int64, since no 32-bit type holds both -1 and 4294967295.
        return isUnsigned(a) && isUnsigned(b) ? ft->Cardinal : ft->Int64;
    }
    // Two narrow unsigned operands end here too and get a signed result, so U8 minus U8 can be
    // negative: 3 - 5 is -2.
    return ft->Integer;
}
inline bool IsStrLike(const TScriptType* t)
{
    return t->Kind == TTypeKind::String || t->Kind == TTypeKind::Char;
}

class TCompiler
{
public:
    // The options, registries and sink are kept as references, not copied, so they must outlive
    // the compiler.
    TCompiler(const TScriptOptions& options, const TScriptFunctionRegistry& fns,
        const TScriptClassRegistry& classes, const TScriptTypeRegistry& types, const TScriptMessageSink& sink)
        : FOptions(options)
        , FFns(fns)
        , FClasses(classes)
        , FTypes(types)
        , FSink(sink)
    {
        // Gives FFold a stop flag that starts out false, so nodes evaluated with it have one to
        // read. Its Frame, Globals and Runner are still null at this point, so a node that reads
        // variables or needs a running script cannot be evaluated with it as it stands.
        FFold.Stop = &FNoStop;
    }

    std::unique_ptr<TProgram> Compile(const std::string& text);

private:
    const TScriptOptions& FOptions;
    const TScriptFunctionRegistry& FFns;
    const TScriptClassRegistry& FClasses;
    const TScriptTypeRegistry& FTypes;
    const TScriptMessageSink& FSink;
    std::unique_ptr<TProgram> FProg;
    TTypeTable* FT = nullptr;
    // A deque, because adding at its end does not move the existing symbols: FScopes, FForwards
    // and FCtx.FnSym hold plain pointers to them. A vector would leave those dangling when it
    // grew.
    std::deque<TSymbol> FSymbols;
    // The innermost scope is last and keys are in lower case. Declare uses back(), so at least one
    // scope must be open before anything is declared.
    std::vector<std::unordered_map<std::string, TSymbol*>> FScopes;
    std::vector<TWithEntry> FWith;
    TCtx FCtx;
    std::unordered_map<const TScriptClass*, const TScriptType*> FClassTypes;
    // Keyed by the heading's address rather than its name, so a heading must stay alive as long as
    // its entry is used.
    std::unordered_map<const TAstRoutine*, std::shared_ptr<TSignature>> FHostSigs;
    std::vector<TSymbol*> FForwards;
    std::vector<PStmtNode> FGlobalInits;
    const TScriptType* FExceptionType = nullptr; // TIFException
    std::atomic<bool> FNoStop { false };
    uint32_t FCalls = 0; // call nodes made so far: tells whether an expression calls anything
    TExec FFold;

    // ---- messages
    [[noreturn]] void Error(TScriptPos p, const std::string& m) { throw ECompileError(p, m); }
    // Errors found so far; the checker goes on after an error in a statement
    // or a declaration so that one compile reports them all.
    std::vector<TScriptMessage> FErrors;
    void Report(const ECompileError& e) { FErrors.push_back({ TScriptMessage::Error, e.Pos, e.what() }); }
    // Runs one statement's or declaration's check; on an error, reports it,
    // puts the checker's state back as it was before, and returns false.
    template <class F> bool Guard(F&& check)
    {
        // Only the lengths are saved. That undoes what check added, but cannot bring back outer
        // entries it removed; check must leave those alone.
        const size_t with = FWith.size(), scopes = FScopes.size();
        const TCtx ctx = FCtx;
        try {
            check();
            // Nothing is restored on success, so check has to close the scopes and with entries it
            // opened itself.
            return true;
        } catch (const ECompileError& e) {
            Report(e);
            FWith.resize(with);
            // Scopes go away here without PopScope, so its work on leaving a scope is skipped for
            // them. Names that check declared in a surviving scope stay declared, and declaring
            // them again is still an error.
            FScopes.resize(scopes);
            FCtx = ctx;
            return false;
        }
    }
    void Note(TScriptMessage::TKind k, TScriptPos p, const std::string& m)
    {
        // Without a sink the message is dropped. Unlike Report, this leaves nothing in FErrors.
        if (FSink)
            FSink({ k, p, m });
    }

    // ---- scopes and symbols
    TSymbol* NewSymbol(TSymbol::TKind kind, const std::string& name, TScriptPos pos)
    {
        // The symbol enters no scope here; Declare does that for names that scripts can look up.
        FSymbols.emplace_back();
        TSymbol* s = &FSymbols.back();
        s->Kind = kind;
        s->Name = name;
        s->Pos = pos;
        return s;
    }
    TSymbol* Declare(TSymbol::TKind kind, const std::string& name, TScriptPos pos)
    {
        auto& scope = FScopes.back();
        const std::string key = Lower(name);
        // Looks at the innermost scope alone, so an inner name may hide an outer one, while Foo
        // and foo in one scope clash. The check precedes NewSymbol, so a refused name leaves no
        // symbol behind.
        if (scope.count(key))
            Error(pos, "Identifier redeclared: '" + name + "'");
        TSymbol* s = NewSymbol(kind, name, pos);
        scope[key] = s;
        return s;
    }
    TSymbol* Lookup(const std::string& name);
    void PopScope();
    uint32_t AllocSlot(const TScriptType* t, const std::string& name);
    const TScriptType* ClassType(const TScriptClass* c);

    // ---- types
    const TScriptType* ResolveType(const TAstType& t, const std::string& name);
    const TScriptType* NamedType(const std::string& name, TScriptPos pos);
    std::shared_ptr<TSignature> ResolveSig(const TAstSignature& sig);
    std::shared_ptr<TSignature> HostSig(const std::shared_ptr<TAstRoutine>& h);
    int64_t ConstInt(const TAstExpr& e, const TScriptType** type = nullptr);
    bool TypesEqual(const TScriptType* a, const TScriptType* b);
    bool SigEqual(const TSignature& a, const TSignature& b);
    const TScriptType* OrdRoot(const TScriptType* t)
    {
        // Takes a single step, so the Base of an enumeration must itself be the root type.
        if (t->Kind == TTypeKind::Enum && t->Base)
            return t->Base;
        return t;
    }
    bool OrdCompatible(const TScriptType* a, const TScriptType* b)
    {
        if (!a->IsOrdinal() || !b->IsOrdinal() || a->Kind != b->Kind)
            return false;
        // Ordinals of other kinds need just the same Kind, so integers of different sizes are
        // compatible. Enumerations must share one root, compared by address.
        return a->Kind != TTypeKind::Enum || OrdRoot(a) == OrdRoot(b);
    }
    [[noreturn]] void Incompatible(TScriptPos p, const TScriptType* to, const TScriptType* from)
    {
        // A null from stands for the missing type of a procedure call; to must not be null.
        Error(p,
            "Incompatible types: '" + to->Describe() + "' and '" + (from ? from->Describe() : "procedure")
                + "'");
    }

    // ---- expressions
    TCExpr Designate(const TAstExpr& e);
    TCExpr Materialize(TCExpr c);
    TCExpr Expr(const TAstExpr& e) { return Materialize(Designate(e)); }
    PNode ExprTo(const TAstExpr& e, const TScriptType* to);
    PNode ArrayConst(const TAstExpr& e, const TScriptType* to);
    PNode ArrayConst(const TAstExpr& e, const TScriptType* to, const TAstExpr* const* elems, size_t n);
    bool FConstValue = false; // checking the value of a typed constant or an initialized variable
    PNode ConstValueTo(const TAstExpr& e, const TScriptType* to)
    {
        // The destructor clears the flag after ExprTo has finished, and also when it throws. Guard
        // does not restore FConstValue, so a plain assignment after the call would leave it set
        // after an error. It clears rather than restores, so these calls must not nest.
        struct TFlag {
            bool& F;
            ~TFlag() { F = false; }
        } flag { FConstValue };
        FConstValue = true;
        return ExprTo(e, to);
    }
    PNode Coerce(TCExpr e, const TScriptType* to, TScriptPos pos);
    TCExpr Val(PNode n, const TScriptType* t, TScriptPos pos, bool fold);
    TCExpr Const(TValue v, const TScriptType* t, TScriptPos pos)
    {
        // Folding is off because the node is a constant already.
        return Val(std::make_unique<TConstNode>(std::move(v)), t, pos, false);
    }
    TCExpr Binary(const TAstExpr& e);
    TCExpr Unary(const TAstExpr& e);
    TCExpr SetCtor(const TAstExpr& e, const TScriptType* elemHint);
    TCExpr Member(TCExpr base, const std::string& name, TScriptPos pos);
    TCExpr Index(TCExpr base, const std::vector<PExpr>& args, TScriptPos pos);
    TCExpr Call(TCExpr callee, const std::vector<PExpr>& args, TScriptPos pos, bool parens);
    std::vector<TArgNode> Args(
        const TSignature& sig, const std::vector<PExpr>& args, TScriptPos pos, const std::string& what);
    TCExpr CallNative(const TScriptNativeFn* fn, const std::string& name, const TSignature& sig, PNode self,
        std::vector<TArgNode> args, TScriptPos pos, bool pure = false);
    TCExpr Typecast(const TScriptType* t, const std::vector<PExpr>& args, TScriptPos pos);
    TCExpr WithMember(const std::string& name, TScriptPos pos, bool& found);

    // ---- builtins
    struct TMagicOut {
        // Has room for both outcomes, since builtins such as Length yield a value while Break and
        // Continue act as statements.
        TCExpr Expr;
        PStmtNode Stmt;
    };
    TMagicOut Magic(TMagic m, const std::vector<PExpr>& args, TScriptPos pos, bool asStmt);
    // Returns an assignable node rather than a plain expression, because writing to the argument
    // needs Ref or MakeRef.
    PLValue VarArg(const TAstExpr& e, const TScriptType** type);

    // ---- statements
    PStmtNode Stmt(const TAstStmt& s);
    PStmtNode Block(const std::vector<PStmt>& body, TScriptPos pos);
    PStmtNode Assign(const TAstStmt& s);
    PStmtNode CallStmt(const TAstStmt& s);
    PStmtNode For(const TAstStmt& s);
    PStmtNode Case(const TAstStmt& s);
    PStmtNode TryExcept(const TAstStmt& s);
    PStmtNode With(const TAstStmt& s);
    PStmtNode StoreTo(TCExpr target, PNode value, TScriptPos pos);
    PStmtNode PropSet(TCExpr target, const TAstExpr& rhs, TScriptPos pos);

    // ---- declarations
    void Decls(const std::vector<PDecl>& decls, std::vector<PStmtNode>* inits);
    void Decl(const TAstDecl& d, std::vector<PStmtNode>* inits);
    void RoutineDecl(const TAstRoutine& r);
    void Builtins();
    void HostTypes(
        const std::function<TScriptType*(const std::string&, const std::vector<std::string>&)>& addEnum);
};

} // namespace Checker
} // namespace KtScript
