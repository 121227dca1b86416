#include "script/ScriptCompiler.h"

#include "app/KtStrUtils.h"
#include "script/ScriptNodes.h"
#include "script/ScriptRuntime.h"

#include <deque>
#include <unordered_map>

namespace KtScript
{

namespace
{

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

const std::pair<const char*, TMagic> MagicNames[] = {
    { "length", TMagic::Length },
    { "setlength", TMagic::SetLength },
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

    bool IsConst() const { return Kind == Value && dynamic_cast<TConstNode*>(Node.get()) != nullptr; }
    const TValue& ConstValue() const { return static_cast<TConstNode*>(Node.get())->V; }
};

struct TWithEntry {
    const TScriptType* Type;
    uint32_t Slot;
    bool Global;
};

struct TCtx {
    TFunction* Fn = nullptr; // nullptr: the main program
    TSymbol* FnSym = nullptr;
    uint32_t FirstLocal = 0;
    int Loops = 0;
};

std::string Lower(const std::string& s)
{
    return LowerCase(s);
}

// Where an expression starts, for messages about the whole of it.
TScriptPos StartPos(const TAstExpr& e)
{
    const TAstExpr* p = &e;
    while ((p->Kind == TAstExpr::Binary || p->Kind == TAstExpr::Field || p->Kind == TAstExpr::Index
               || p->Kind == TAstExpr::Call)
        && p->A)
        p = p->A.get();
    return p->Pos;
}

class TCompiler
{
public:
    TCompiler(const TScriptOptions& options, const TScriptFunctionRegistry& fns,
        const TScriptClassRegistry& classes, const TScriptMessageSink& sink)
        : FOptions(options)
        , FFns(fns)
        , FClasses(classes)
        , FSink(sink)
    {
        FFold.Stop = &FNoStop;
    }

    std::unique_ptr<TProgram> Compile(const std::string& text);

private:
    const TScriptOptions& FOptions;
    const TScriptFunctionRegistry& FFns;
    const TScriptClassRegistry& FClasses;
    const TScriptMessageSink& FSink;
    std::unique_ptr<TProgram> FProg;
    TTypeTable* FT = nullptr;
    std::deque<TSymbol> FSymbols;
    std::vector<std::unordered_map<std::string, TSymbol*>> FScopes;
    std::vector<TWithEntry> FWith;
    TCtx FCtx;
    std::unordered_map<const TScriptClass*, const TScriptType*> FClassTypes;
    std::unordered_map<const TAstRoutine*, std::shared_ptr<TSignature>> FHostSigs;
    std::vector<TSymbol*> FForwards;
    std::vector<PStmtNode> FGlobalInits;
    const TScriptType* FExceptionType = nullptr; // TIFException
    std::atomic<bool> FNoStop { false };
    TExec FFold;

    // ---- messages
    [[noreturn]] void Error(TScriptPos p, const std::string& m) { throw ECompileError(p, m); }
    void Note(TScriptMessage::TKind k, TScriptPos p, const std::string& m)
    {
        if (FSink)
            FSink({ k, p, m });
    }

    // ---- scopes and symbols
    TSymbol* NewSymbol(TSymbol::TKind kind, const std::string& name, TScriptPos pos)
    {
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
        if (t->Kind == TTypeKind::Enum && t->Base)
            return t->Base;
        return t;
    }
    bool OrdCompatible(const TScriptType* a, const TScriptType* b)
    {
        if (!a->IsOrdinal() || !b->IsOrdinal() || a->Kind != b->Kind)
            return false;
        return a->Kind != TTypeKind::Enum || OrdRoot(a) == OrdRoot(b);
    }
    [[noreturn]] void Incompatible(TScriptPos p, const TScriptType* to, const TScriptType* from)
    {
        Error(p,
            "Incompatible types: '" + to->Describe() + "' and '" + (from ? from->Describe() : "procedure")
                + "'");
    }

    // ---- expressions
    TCExpr Designate(const TAstExpr& e);
    TCExpr Materialize(TCExpr c);
    TCExpr Expr(const TAstExpr& e) { return Materialize(Designate(e)); }
    PNode ExprTo(const TAstExpr& e, const TScriptType* to);
    PNode Coerce(TCExpr e, const TScriptType* to, TScriptPos pos);
    TCExpr Val(PNode n, const TScriptType* t, TScriptPos pos, bool fold);
    TCExpr Const(TValue v, const TScriptType* t, TScriptPos pos)
    {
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
        std::vector<TArgNode> args, TScriptPos pos);
    TCExpr Typecast(const TScriptType* t, const std::vector<PExpr>& args, TScriptPos pos);
    TCExpr WithMember(const std::string& name, TScriptPos pos, bool& found);

    // ---- builtins
    struct TMagicOut {
        TCExpr Expr;
        PStmtNode Stmt;
    };
    TMagicOut Magic(TMagic m, const std::vector<PExpr>& args, TScriptPos pos, bool asStmt);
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
    void RoutineDecl(const TAstRoutine& r);
    void Builtins();
};

// ================================================================ scopes

TSymbol* TCompiler::Lookup(const std::string& name)
{
    const std::string key = Lower(name);
    for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
        auto f = it->find(key);
        if (f != it->end())
            return f->second;
    }
    auto& builtins = FScopes.front();
    if (const TScriptType* t = FT->FindBuiltin(key)) {
        TSymbol* s = NewSymbol(TSymbol::SType, name, {});
        s->Type = t;
        builtins[key] = s;
        return s;
    }
    if (const TScriptRoutineDef* d = FFns.Find(name)) {
        TSymbol* s = NewSymbol(TSymbol::SNative, d->Name, {});
        s->NativeDef = d;
        builtins[key] = s;
        return s;
    }
    if (const TScriptClass* c = FClasses.Find(name)) {
        TSymbol* s = NewSymbol(TSymbol::SType, c->Name, {});
        s->Type = ClassType(c);
        builtins[key] = s;
        return s;
    }
    return nullptr;
}

void TCompiler::PopScope()
{
    std::vector<TSymbol*> unused;
    for (auto& kv : FScopes.back())
        if (kv.second->HintUnused && !kv.second->Used)
            unused.push_back(kv.second);
    std::sort(unused.begin(), unused.end(), [](const TSymbol* a, const TSymbol* b) {
        return a->Pos.Line != b->Pos.Line ? a->Pos.Line < b->Pos.Line : a->Pos.Col < b->Pos.Col;
    });
    for (TSymbol* s : unused)
        Note(TScriptMessage::Hint, s->Pos, "Variable '" + s->Name + "' is declared but never used");
    FScopes.pop_back();
}

uint32_t TCompiler::AllocSlot(const TScriptType* t, const std::string& name)
{
    if (!FCtx.Fn) {
        FProg->GlobalTypes.push_back(t);
        FProg->SlotNames.push_back(name);
        return static_cast<uint32_t>(FProg->GlobalTypes.size() - 1);
    }
    FCtx.Fn->LocalTypes.push_back(t);
    const uint32_t slot = FCtx.FirstLocal + static_cast<uint32_t>(FCtx.Fn->LocalTypes.size()) - 1;
    FCtx.Fn->NumSlots = slot + 1;
    return slot;
}

const TScriptType* TCompiler::ClassType(const TScriptClass* c)
{
    auto it = FClassTypes.find(c);
    if (it != FClassTypes.end())
        return it->second;
    TScriptType* t = FT->New(TTypeKind::Class, c->Name);
    t->Class = c;
    FClassTypes[c] = t;
    return t;
}

void TCompiler::Builtins()
{
    FScopes.emplace_back();
    auto add = [&](TSymbol::TKind k, const std::string& name) {
        TSymbol* s = NewSymbol(k, name, {});
        FScopes.front()[Lower(name)] = s;
        return s;
    };
    TSymbol* s = add(TSymbol::SConst, "True");
    s->Type = FT->Boolean;
    s->Value = TValue::Bool(true);
    s = add(TSymbol::SConst, "False");
    s->Type = FT->Boolean;
    s->Value = TValue::Bool(false);
    s = add(TSymbol::SConst, "MaxInt");
    s->Type = FT->Integer;
    s->Value = TValue::Int(INT32_MAX);
    s = add(TSymbol::SConst, "MaxLongInt");
    s->Type = FT->Integer;
    s->Value = TValue::Int(INT32_MAX);
    s = add(TSymbol::SConst, "MaxInt64");
    s->Type = FT->Int64;
    s->Value = TValue::Int(INT64_MAX);
    s = add(TSymbol::SConst, "Null");
    s->Type = FT->Variant;
    s = add(TSymbol::SConst, "Unassigned");
    s->Type = FT->Variant;
    for (const auto& m : MagicNames) {
        s = add(TSymbol::SMagic, m.first);
        s->MagicId = m.second;
    }
    // TIFException, for RaiseException and ExceptionType
    TScriptType* ex = FT->New(TTypeKind::Enum, "TIFException");
    const auto& names = ExceptionTypeNames();
    ex->EnumNames = names;
    ex->Low = 0;
    ex->High = static_cast<int64_t>(names.size()) - 1;
    FExceptionType = ex;
    s = add(TSymbol::SType, "TIFException");
    s->Type = ex;
    for (size_t i = 0; i < names.size(); ++i) {
        s = add(TSymbol::SConst, names[i]);
        s->Type = ex;
        s->Value = TValue::Int(static_cast<int64_t>(i));
    }
    s = add(TSymbol::SType, "TNotifyEvent");
    TScriptType* ne = FT->New(TTypeKind::Proc, "TNotifyEvent");
    ne->Sig = std::make_shared<TSignature>();
    TParamInfo sender;
    sender.Name = "Sender";
    sender.Type = ClassType(FClasses.Find("TObject"));
    ne->Sig->Params.push_back(sender);
    ne->OfObject = true;
    s->Type = ne;
}

// ================================================================ types

const TScriptType* TCompiler::NamedType(const std::string& name, TScriptPos pos)
{
    const std::string key = Lower(name);
    // Script types shadow the built-in ones.
    for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
        auto f = it->find(key);
        if (f != it->end()) {
            if (f->second->Kind != TSymbol::SType)
                Error(pos, "'" + name + "' is not a type");
            return f->second->Type;
        }
    }
    if (const TScriptType* b = FT->FindBuiltin(key))
        return b;
    if (const TScriptClass* c = FClasses.Find(name))
        return ClassType(c);
    Error(pos, "Unknown type '" + name + "'");
}

int64_t TCompiler::ConstInt(const TAstExpr& e, const TScriptType** type)
{
    TCExpr c = Expr(e);
    if (!c.IsConst() || !c.Type || !c.Type->IsOrdinal())
        Error(e.Pos, "Ordinal constant expression expected");
    if (type)
        *type = c.Type;
    return c.ConstValue().u.I;
}

const TScriptType* TCompiler::ResolveType(const TAstType& t, const std::string& name)
{
    switch (t.Kind) {
    case TAstType::Named:
        return NamedType(t.Name, t.Pos);
    case TAstType::Subrange: {
        const TScriptType* lt = nullptr;
        const TScriptType* ht = nullptr;
        const int64_t lo = ConstInt(*t.Lo, &lt);
        const int64_t hi = ConstInt(*t.Hi, &ht);
        if (!OrdCompatible(lt, ht) && !(lt->Kind == TTypeKind::Integer && ht->Kind == TTypeKind::Integer))
            Error(t.Pos, "Incompatible subrange bounds");
        if (lo > hi)
            Error(t.Pos, "Low bound exceeds high bound");
        TScriptType* r = FT->New(lt->Kind, name);
        r->Low = lo;
        r->High = hi;
        r->IntSize = lt->Kind == TTypeKind::Integer
            ? (lo >= INT32_MIN && hi <= INT32_MAX ? TIntSize::S32 : TIntSize::S64)
            : lt->IntSize;
        if (lt->Kind == TTypeKind::Enum) {
            r->Base = OrdRoot(lt);
            r->EnumNames = OrdRoot(lt)->EnumNames;
        }
        return r;
    }
    case TAstType::Enum: {
        TScriptType* r = FT->New(TTypeKind::Enum, name);
        r->EnumNames = t.Names;
        r->Low = 0;
        r->High = static_cast<int64_t>(t.Names.size()) - 1;
        r->IntSize = TIntSize::S64;
        for (size_t i = 0; i < t.Names.size(); ++i) {
            TSymbol* s = Declare(TSymbol::SConst, t.Names[i], t.NamePos[i]);
            s->Type = r;
            s->Value = TValue::Int(static_cast<int64_t>(i));
        }
        return r;
    }
    case TAstType::Set: {
        const TScriptType* e = ResolveType(*t.Elem, "");
        if (!e->IsOrdinal())
            Error(t.Pos, "Ordinal type required");
        if (e->Low < 0 || e->High > 255)
            Error(t.Pos, "Sets may have at most 256 elements");
        TScriptType* r = FT->New(TTypeKind::Set, name);
        r->Base = e;
        return r;
    }
    case TAstType::Record: {
        TScriptType* r = FT->New(TTypeKind::Record, name);
        for (const auto& f : t.Fields) {
            const TScriptType* ft = ResolveType(*f.Type, "");
            for (size_t i = 0; i < f.Names.size(); ++i) {
                for (const auto& g : r->Fields)
                    if (SameName(g.Name, f.Names[i]))
                        Error(f.NamePos[i], "Duplicate field '" + f.Names[i] + "'");
                r->Fields.push_back({ f.Names[i], ft });
            }
        }
        return r;
    }
    case TAstType::Array: {
        if (t.ArrayOfConst)
            Error(t.Pos, "'array of const' is allowed for parameters only");
        const TScriptType* elem = ResolveType(*t.Elem, "");
        if (t.Ranges.empty()) {
            TScriptType* r = FT->New(TTypeKind::DynArray, name);
            r->Elem = elem;
            return r;
        }
        int64_t total = 1;
        for (size_t k = t.Ranges.size(); k-- > 0;) {
            const TScriptType* it = ResolveType(*t.Ranges[k], "");
            if (!it->IsOrdinal())
                Error(t.Ranges[k]->Pos, "Ordinal type required");
            if (it->Low > it->High)
                Error(t.Ranges[k]->Pos, "Low bound exceeds high bound");
            const int64_t count = it->High - it->Low + 1;
            if (count <= 0 || count > MaxArrayElements || total > MaxArrayElements / count)
                Error(t.Ranges[k]->Pos, "Array too large");
            total *= count;
            TScriptType* r = FT->New(TTypeKind::Array, k == 0 ? name : "");
            r->Low = it->Low;
            r->High = it->High;
            r->IndexType = it;
            r->Elem = elem;
            elem = r;
        }
        return elem;
    }
    case TAstType::Proc: {
        TScriptType* r = FT->New(TTypeKind::Proc, name);
        r->Sig = ResolveSig(*t.Sig);
        r->OfObject = t.OfObject;
        return r;
    }
    }
    Error(t.Pos, "Type expected");
}

std::shared_ptr<TSignature> TCompiler::ResolveSig(const TAstSignature& sig)
{
    auto r = std::make_shared<TSignature>();
    for (const TAstParam& p : sig.Params) {
        if (!p.Type)
            Error(p.NamePos[0], "Untyped parameters are not supported");
        const TScriptType* t = nullptr;
        if (p.Type->Kind == TAstType::Array) {
            if (p.Type->ArrayOfConst) {
                t = FT->ArrayOfConst;
            } else {
                TScriptType* oa = FT->New(TTypeKind::OpenArray, "");
                oa->Elem = ResolveType(*p.Type->Elem, "");
                t = oa;
            }
        } else {
            t = ResolveType(*p.Type, "");
        }
        TValue def;
        const bool hasDef = p.Default != nullptr;
        if (hasDef) {
            if (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out)
                Error(p.Default->Pos, "Default values are not allowed for var parameters");
            TCExpr d = Expr(*p.Default);
            PNode n = Coerce(std::move(d), t, p.Default->Pos);
            auto* c = dynamic_cast<TConstNode*>(n.get());
            if (!c)
                Error(p.Default->Pos, "Constant expression expected");
            def = c->V;
        }
        for (const std::string& n : p.Names) {
            TParamInfo pi;
            pi.Name = n;
            pi.Mode = p.Mode;
            pi.Type = t;
            pi.HasDefault = hasDef;
            pi.Default = def;
            r->Params.push_back(std::move(pi));
        }
    }
    if (sig.IsFunction) {
        if (!sig.Result)
            Error({}, "Function result type expected");
        r->Result = ResolveType(*sig.Result, "");
    }
    return r;
}

std::shared_ptr<TSignature> TCompiler::HostSig(const std::shared_ptr<TAstRoutine>& h)
{
    auto it = FHostSigs.find(h.get());
    if (it != FHostSigs.end())
        return it->second;
    std::shared_ptr<TSignature> s;
    try {
        s = ResolveSig(h->Sig);
    } catch (const ECompileError& e) {
        Error({}, "In the host declaration of " + h->Name + ": " + e.what());
    }
    FHostSigs[h.get()] = s;
    return s;
}

bool TCompiler::SigEqual(const TSignature& a, const TSignature& b)
{
    if (a.Params.size() != b.Params.size() || (a.Result == nullptr) != (b.Result == nullptr))
        return false;
    if (a.Result && !TypesEqual(a.Result, b.Result))
        return false;
    for (size_t i = 0; i < a.Params.size(); ++i) {
        const bool ra = a.Params[i].Mode == TParamMode::Var || a.Params[i].Mode == TParamMode::Out;
        const bool rb = b.Params[i].Mode == TParamMode::Var || b.Params[i].Mode == TParamMode::Out;
        if (ra != rb || !TypesEqual(a.Params[i].Type, b.Params[i].Type))
            return false;
    }
    return true;
}

bool TCompiler::TypesEqual(const TScriptType* a, const TScriptType* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->Kind != b->Kind)
        return false;
    switch (a->Kind) {
    case TTypeKind::Integer:
        return a->IntSize == b->IntSize;
    case TTypeKind::Boolean:
    case TTypeKind::Char:
    case TTypeKind::String:
    case TTypeKind::Variant:
    case TTypeKind::ArrayOfConst:
        return true;
    case TTypeKind::Float:
        return a->FloatSize == b->FloatSize;
    case TTypeKind::Enum:
        return OrdRoot(a) == OrdRoot(b);
    case TTypeKind::Class:
        return a->Class == b->Class;
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return TypesEqual(a->Elem, b->Elem);
    case TTypeKind::Array:
        return a->Low == b->Low && a->High == b->High && TypesEqual(a->Elem, b->Elem);
    case TTypeKind::Set:
        return !a->Base || !b->Base || OrdCompatible(a->Base, b->Base)
            || (a->Base->Kind == TTypeKind::Integer && b->Base->Kind == TTypeKind::Integer);
    case TTypeKind::Proc:
        return a->Sig && b->Sig && SigEqual(*a->Sig, *b->Sig);
    default:
        return false;
    }
}

// ================================================================ expressions

TCExpr TCompiler::Val(PNode n, const TScriptType* t, TScriptPos pos, bool fold)
{
    n->Pos = pos;
    if (auto* o = dynamic_cast<TOrdExpr*>(n.get()); o && t && t->IsOrdinal())
        o->Tag = t->OrdTag();
    if (fold) {
        try {
            TValue v = n->Eval(FFold);
            n = std::make_unique<TConstNode>(std::move(v));
            n->Pos = pos;
        } catch (const EScriptError& e) {
            Error(pos, e.what());
        }
    }
    TCExpr r;
    r.Node = std::move(n);
    r.Type = t;
    r.Pos = pos;
    return r;
}

TCExpr TCompiler::WithMember(const std::string& name, TScriptPos pos, bool& found)
{
    found = true;
    for (auto it = FWith.rbegin(); it != FWith.rend(); ++it) {
        const TWithEntry& w = *it;
        if (w.Type->Kind == TTypeKind::Record) {
            for (size_t i = 0; i < w.Type->Fields.size(); ++i)
                if (SameName(w.Type->Fields[i].Name, name)) {
                    auto node = std::make_unique<TFieldNode>(
                        std::make_unique<TRefParamNode>(w.Slot, w.Global), static_cast<uint32_t>(i));
                    TCExpr r = Val(std::move(node), w.Type->Fields[i].Type, pos, false);
                    r.LValue = true;
                    return r;
                }
        } else {
            const TScriptClass* c = w.Type->Class;
            if (c->FindProperty(name) || c->FindMethod(name)) {
                TCExpr base;
                base.Kind = TCExpr::Value;
                if (w.Global)
                    base.Node = std::make_unique<TGlobalNode>(w.Slot);
                else
                    base.Node = std::make_unique<TLocalNode>(w.Slot);
                base.Node->Pos = pos;
                base.Type = w.Type;
                base.Pos = pos;
                return Member(std::move(base), name, pos);
            }
        }
    }
    found = false;
    return TCExpr();
}

TCExpr TCompiler::Designate(const TAstExpr& e)
{
    switch (e.Kind) {
    case TAstExpr::IntLit:
        return Const(
            TValue::Int(e.IVal), e.IVal >= INT32_MIN && e.IVal <= INT32_MAX ? FT->Integer : FT->Int64, e.Pos);
    case TAstExpr::FloatLit:
        return Const(TValue::Float(e.FVal), FT->Double, e.Pos);
    case TAstExpr::StrLit:
        if (e.Text.size() == 1)
            return Const(TValue::Char(static_cast<unsigned char>(e.Text[0])), FT->Char, e.Pos);
        return Const(TValue::Str(e.Text), FT->String, e.Pos);
    case TAstExpr::Nil:
        return Const(TValue(), FT->Nil, e.Pos);
    case TAstExpr::Ident: {
        if (!FWith.empty()) {
            bool found = false;
            TCExpr w = WithMember(e.Name, e.Pos, found);
            if (found)
                return w;
        }
        TSymbol* s = Lookup(e.Name);
        if (!s)
            Error(e.Pos, "Unknown identifier '" + e.Name + "'");
        s->Used = true;
        switch (s->Kind) {
        case TSymbol::SConst:
            return Const(s->Value, s->Type, e.Pos);
        case TSymbol::SType: {
            TCExpr r;
            r.Kind = TCExpr::TypeRef;
            r.Type = s->Type;
            r.Pos = e.Pos;
            return r;
        }
        case TSymbol::SVar: {
            PNode n;
            if (s->Store == TSymbol::Local)
                n = std::make_unique<TLocalNode>(s->Slot);
            else if (s->Store == TSymbol::Global)
                n = std::make_unique<TGlobalNode>(s->Slot);
            else
                n = std::make_unique<TRefParamNode>(s->Slot, false);
            TCExpr r = Val(std::move(n), s->Type, e.Pos, false);
            r.LValue = !s->ReadOnly;
            return r;
        }
        default: {
            TCExpr r;
            r.Kind = TCExpr::RoutineRef;
            r.Sym = s;
            r.Pos = e.Pos;
            return r;
        }
        }
    }
    case TAstExpr::Field:
        return Member(Designate(*e.A), e.Name, e.Pos);
    case TAstExpr::Index:
        return Index(Designate(*e.A), e.Args, e.Pos);
    case TAstExpr::Call:
        return Call(Designate(*e.A), e.Args, e.Pos, true);
    case TAstExpr::Binary:
        return Binary(e);
    case TAstExpr::Unary:
        return Unary(e);
    case TAstExpr::SetCtor:
        return SetCtor(e, nullptr);
    case TAstExpr::Range:
        Error(e.Pos, "Unexpected '..'");
    case TAstExpr::AddrOf: {
        TCExpr t = Designate(*e.A);
        if (t.Kind != TCExpr::RoutineRef || t.Sym->Kind != TSymbol::SRoutine)
            Error(e.Pos, "'@' needs the name of a script procedure or function");
        TScriptType* pt = FT->New(TTypeKind::Proc, "");
        pt->Sig = t.Sym->Fn->Sig;
        return Const(TValue::Proc(t.Sym->Fn), pt, e.Pos);
    }
    }
    Error(e.Pos, "Expression expected");
}

TCExpr TCompiler::Materialize(TCExpr c)
{
    switch (c.Kind) {
    case TCExpr::Value:
        return c;
    case TCExpr::TypeRef:
        Error(c.Pos, "Expression expected but type '" + c.Type->Describe() + "' found");
    case TCExpr::RoutineRef:
    case TCExpr::MethodRef:
    case TCExpr::CtorRef:
        return Call(std::move(c), {}, c.Pos, false);
    case TCExpr::PropRef: {
        const TScriptPropertyDef* p = c.Prop;
        if (!p->Get)
            Error(c.Pos, "Cannot read the write-only property '" + p->Name + "'");
        auto sig = HostSig(p->Heading);
        if (!c.HasIndex && !sig->Params.empty())
            Error(c.Pos, "Property '" + p->Name + "' needs an index");
        auto n = std::make_unique<TCallNativeNode>();
        n->Fn = &p->Get;
        n->Name = p->Name;
        n->Self = std::move(c.Obj);
        n->Args = std::move(c.IndexArgs);
        for (const auto& prm : sig->Params)
            n->ParamTypes.push_back(prm.Type);
        n->Result = sig->Result;
        return Val(std::move(n), sig->Result, c.Pos, false);
    }
    }
    Error(c.Pos, "Expression expected");
}

PNode TCompiler::ExprTo(const TAstExpr& e, const TScriptType* to)
{
    if (e.Kind == TAstExpr::SetCtor && to->IsArray()) {
        const TScriptType* elem = to->Kind == TTypeKind::ArrayOfConst ? FT->Variant : to->Elem;
        if (to->Kind == TTypeKind::Array)
            Error(e.Pos, "Incompatible types: '" + to->Describe() + "' and 'array constructor'");
        auto n = std::make_unique<TArrayCtorNode>();
        for (const auto& a : e.Args) {
            if (a->Kind == TAstExpr::Range)
                Error(a->Pos, "Ranges are not allowed in an array constructor");
            n->Elems.push_back(ExprTo(*a, elem));
        }
        n->Pos = e.Pos;
        return n;
    }
    if (e.Kind == TAstExpr::SetCtor && to->Kind == TTypeKind::Set)
        return Coerce(SetCtor(e, to->Base), to, e.Pos);
    if (e.Kind == TAstExpr::AddrOf || (e.Kind == TAstExpr::Ident && to->Kind == TTypeKind::Proc)) {
        TCExpr t = e.Kind == TAstExpr::AddrOf ? Designate(*e.A) : Designate(e);
        if (t.Kind == TCExpr::RoutineRef && t.Sym->Kind == TSymbol::SRoutine) {
            if (to->Kind == TTypeKind::Proc && !SigEqual(*to->Sig, *t.Sym->Fn->Sig))
                Error(
                    e.Pos, "The signature of '" + t.Sym->Name + "' does not match '" + to->Describe() + "'");
            if (to->Kind != TTypeKind::Proc && to->Kind != TTypeKind::Variant)
                Incompatible(e.Pos, to, nullptr);
            auto c = std::make_unique<TConstNode>(TValue::Proc(t.Sym->Fn));
            c->Pos = e.Pos;
            return c;
        }
        if (e.Kind == TAstExpr::AddrOf)
            Error(e.Pos, "'@' needs the name of a script procedure or function");
        return Coerce(Materialize(std::move(t)), to, e.Pos);
    }
    return Coerce(Expr(e), to, StartPos(e));
}

PNode TCompiler::Coerce(TCExpr e, const TScriptType* to, TScriptPos pos)
{
    if (e.Kind != TCExpr::Value)
        e = Materialize(std::move(e));
    const TScriptType* from = e.Type;
    if (!from)
        Error(pos, "Expression expected but procedure call found");
    if (from == to)
        return std::move(e.Node);
    const bool isConst = e.IsConst();
    auto fold = [&](PNode n, const TScriptType* t) { return Val(std::move(n), t, pos, isConst).Node; };
    if (to->Kind == TTypeKind::Variant) {
        switch (from->Kind) {
        case TTypeKind::Record:
        case TTypeKind::Array:
        case TTypeKind::Set:
        case TTypeKind::Proc:
        case TTypeKind::OpenArray:
            Incompatible(pos, to, from);
        default:
            return std::move(e.Node);
        }
    }
    if (from->Kind == TTypeKind::Variant) {
        switch (to->Kind) {
        case TTypeKind::Integer:
        case TTypeKind::Boolean:
        case TTypeKind::Char:
        case TTypeKind::Enum:
        case TTypeKind::Float:
        case TTypeKind::String:
        case TTypeKind::Class:
            return fold(std::make_unique<TFromVariantNode>(std::move(e.Node), to), to);
        default:
            Incompatible(pos, to, from);
        }
    }
    switch (to->Kind) {
    case TTypeKind::Integer:
        if (from->Kind == TTypeKind::Integer) {
            if (from->Low >= to->Low && from->High <= to->High)
                return std::move(e.Node);
            if (isConst) {
                const int64_t v = e.ConstValue().u.I;
                if (v < to->Low || v > to->High)
                    Error(pos, "Constant expression violates subrange bounds");
                return std::move(e.Node);
            }
            return std::make_unique<TOrdCastNode>(std::move(e.Node), TVKind::Int, to->IntSize);
        }
        break;
    case TTypeKind::Boolean:
    case TTypeKind::Char:
    case TTypeKind::Enum:
        if (OrdCompatible(from, to)) {
            if (isConst) {
                const int64_t v = e.ConstValue().u.I;
                if (v < to->Low || v > to->High)
                    Error(pos, "Constant expression violates subrange bounds");
            }
            return std::move(e.Node);
        }
        break;
    case TTypeKind::Float:
        if (from->Kind == TTypeKind::Float)
            return std::move(e.Node);
        if (from->Kind == TTypeKind::Integer)
            return fold(std::make_unique<TIntToFloatNode>(std::move(e.Node)), to);
        break;
    case TTypeKind::String:
        if (from->Kind == TTypeKind::String)
            return std::move(e.Node);
        if (from->Kind == TTypeKind::Char)
            return fold(std::make_unique<TCharToStrNode>(std::move(e.Node)), to);
        break;
    case TTypeKind::Set:
        if (from->Kind == TTypeKind::Set && TypesEqual(from, to))
            return std::move(e.Node);
        break;
    case TTypeKind::Record:
        break;
    case TTypeKind::Array:
    case TTypeKind::DynArray:
        if (from->Kind == TTypeKind::Nil && to->Kind == TTypeKind::DynArray)
            return fold(std::make_unique<TConstNode>(TValue::Heap(TVKind::Arr, nullptr)), to);
        if (TypesEqual(from, to))
            return std::move(e.Node);
        break;
    case TTypeKind::OpenArray:
        if ((from->Kind == TTypeKind::Array || from->Kind == TTypeKind::DynArray
                || from->Kind == TTypeKind::OpenArray)
            && TypesEqual(from->Elem, to->Elem))
            return std::move(e.Node);
        break;
    case TTypeKind::ArrayOfConst:
        if (from->Kind == TTypeKind::ArrayOfConst)
            return std::move(e.Node);
        break;
    case TTypeKind::Proc:
        if (from->Kind == TTypeKind::Nil)
            return fold(std::make_unique<TConstNode>(TValue::Proc(nullptr)), to);
        if (from->Kind == TTypeKind::Proc && SigEqual(*from->Sig, *to->Sig))
            return std::move(e.Node);
        break;
    case TTypeKind::Class:
        if (from->Kind == TTypeKind::Nil)
            return fold(std::make_unique<TConstNode>(TValue::NilObj()), to);
        if (from->Kind == TTypeKind::Class && from->Class->InheritsFrom(to->Class))
            return std::move(e.Node);
        break;
    default:
        break;
    }
    Incompatible(pos, to, from);
}

namespace
{
bool Is32(const TScriptType* t)
{
    return t->Kind != TTypeKind::Integer || t->IntSize != TIntSize::S64;
}
const TScriptType* IntResult(TTypeTable* ft, const TScriptType* a, const TScriptType* b)
{
    if (a->IntSize == TIntSize::S64 || b->IntSize == TIntSize::S64 || a->IntSize == TIntSize::U32
        || b->IntSize == TIntSize::U32)
        return ft->Int64;
    return ft->Integer;
}
bool IsStrLike(const TScriptType* t)
{
    return t->Kind == TTypeKind::String || t->Kind == TTypeKind::Char;
}
struct TIntTag {
    template <TCmp C> using N = TIntCmpNode<C>;
};
struct TFloatTag {
    template <TCmp C> using N = TFloatCmpNode<C>;
};
// Builds N<Source> for a constant operation, reading a plain variable in
// place when the left operand is one.
template <template <class> class N> PNode WithSource(PNode a, int64_t k)
{
    if (auto* l = dynamic_cast<TLocalNode*>(a.get()))
        return std::make_unique<N<TSrcLocal>>(TSrcLocal { l->Slot }, k);
    if (auto* g = dynamic_cast<TGlobalNode*>(a.get()))
        return std::make_unique<N<TSrcGlobal>>(TSrcGlobal { g->Slot }, k);
    return std::make_unique<N<TSrcNode>>(TSrcNode { std::move(a) }, k);
}
template <TIntOp O> struct TBinK {
    template <class S> using T = TIntBinKNode<O, S>;
};
template <TCmp C> struct TCmpK {
    template <class S> using T = TIntCmpKNode<C, S>;
};
} // namespace

TCExpr TCompiler::Binary(const TAstExpr& e)
{
    const TOp op = e.Op;
    if (op == TOp::Is || op == TOp::As) {
        TCExpr l = Expr(*e.A);
        TCExpr r = Designate(*e.B);
        if (r.Kind != TCExpr::TypeRef || r.Type->Kind != TTypeKind::Class)
            Error(e.B->Pos, "Class type expected");
        if (!l.Type || (l.Type->Kind != TTypeKind::Class && l.Type->Kind != TTypeKind::Variant))
            Error(e.A->Pos, "Object expected");
        if (op == TOp::Is)
            return Val(std::make_unique<TIsNode>(
                           Coerce(std::move(l), ClassType(FClasses.Find("TObject")), e.Pos), r.Type->Class),
                FT->Boolean, e.Pos, false);
        return Val(std::make_unique<TAsNode>(std::move(l.Node), r.Type->Class), r.Type, e.Pos, false);
    }
    TCExpr l = Expr(*e.A);
    TCExpr r = (e.B->Kind == TAstExpr::SetCtor && l.Type && l.Type->Kind == TTypeKind::Set)
        ? SetCtor(*e.B, l.Type->Base)
        : (e.B->Kind == TAstExpr::SetCtor && op == TOp::In && l.Type) ? SetCtor(*e.B, l.Type)
                                                                      : Expr(*e.B);
    if (!l.Type)
        Error(e.A->Pos, "Expression expected but procedure call found");
    if (!r.Type)
        Error(e.B->Pos, "Expression expected but procedure call found");
    const bool fold = l.IsConst() && r.IsConst();
    const TScriptType* lt = l.Type;
    const TScriptType* rt = r.Type;
    const TScriptPos pos = e.Pos;
    auto bad = [&]() -> TCExpr {
        Error(pos,
            "Operator not applicable to the operand types '" + lt->Describe() + "' and '" + rt->Describe()
                + "'");
    };

    if (op == TOp::In) {
        if (rt->Kind != TTypeKind::Set || !lt->IsOrdinal())
            bad();
        if (rt->Base && !OrdCompatible(lt, rt->Base)
            && !(lt->Kind == TTypeKind::Integer && rt->Base->Kind == TTypeKind::Integer))
            bad();
        return Val(std::make_unique<TInNode>(std::move(l.Node), std::move(r.Node)), FT->Boolean, pos, fold);
    }
    if (lt->Kind == TTypeKind::Variant || rt->Kind == TTypeKind::Variant) {
        const bool cmp = op >= TOp::Eq && op <= TOp::Ge;
        PNode a = Coerce(std::move(l), FT->Variant, pos);
        PNode b = Coerce(std::move(r), FT->Variant, pos);
        return Val(std::make_unique<TVariantBinNode>(std::move(a), std::move(b), op),
            cmp ? FT->Boolean : FT->Variant, pos, false);
    }
    const bool lint = lt->Kind == TTypeKind::Integer, rint = rt->Kind == TTypeKind::Integer;
    const bool lnum = lt->IsNumeric(), rnum = rt->IsNumeric();
    const bool anyFloat = lt->Kind == TTypeKind::Float || rt->Kind == TTypeKind::Float;

    auto intOp = [&](TIntOp o) -> TCExpr {
        const TScriptType* t = IntResult(FT, lt, rt);
        PNode n;
        if (!fold && r.IsConst() && o != TIntOp::Shl && o != TIntOp::Shr) {
            const int64_t k = r.ConstValue().u.I;
            if ((o != TIntOp::Div && o != TIntOp::Mod) || (k != 0 && k != -1)) {
                switch (o) {
                case TIntOp::Add:
                    n = WithSource<TBinK<TIntOp::Add>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Sub:
                    n = WithSource<TBinK<TIntOp::Sub>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Mul:
                    n = WithSource<TBinK<TIntOp::Mul>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Div:
                    n = WithSource<TBinK<TIntOp::Div>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Mod:
                    n = WithSource<TBinK<TIntOp::Mod>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::And:
                    n = WithSource<TBinK<TIntOp::And>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Or:
                    n = WithSource<TBinK<TIntOp::Or>::template T>(std::move(l.Node), k);
                    break;
                case TIntOp::Xor:
                    n = WithSource<TBinK<TIntOp::Xor>::template T>(std::move(l.Node), k);
                    break;
                default:
                    break;
                }
                return Val(std::move(n), t, pos, false);
            }
        }
        switch (o) {
        case TIntOp::Add:
            n = std::make_unique<TIntBinNode<TIntOp::Add>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Sub:
            n = std::make_unique<TIntBinNode<TIntOp::Sub>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Mul:
            n = std::make_unique<TIntBinNode<TIntOp::Mul>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Div:
            n = std::make_unique<TIntBinNode<TIntOp::Div>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Mod:
            n = std::make_unique<TIntBinNode<TIntOp::Mod>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::And:
            n = std::make_unique<TIntBinNode<TIntOp::And>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Or:
            n = std::make_unique<TIntBinNode<TIntOp::Or>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Xor:
            n = std::make_unique<TIntBinNode<TIntOp::Xor>>(std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Shl:
        case TIntOp::Shr:
            if (Is32(lt))
                n = std::make_unique<TShift32Node>(std::move(l.Node), std::move(r.Node), o == TIntOp::Shl);
            else if (o == TIntOp::Shl)
                n = std::make_unique<TIntBinNode<TIntOp::Shl>>(std::move(l.Node), std::move(r.Node));
            else
                n = std::make_unique<TIntBinNode<TIntOp::Shr>>(std::move(l.Node), std::move(r.Node));
            t = Is32(lt) ? FT->Integer : FT->Int64;
            break;
        }
        return Val(std::move(n), t, pos, fold);
    };
    auto floatOp = [&](TFloatOp o) -> TCExpr {
        PNode a = Coerce(std::move(l), FT->Double, pos);
        PNode b = Coerce(std::move(r), FT->Double, pos);
        PNode n;
        switch (o) {
        case TFloatOp::Add:
            n = std::make_unique<TFloatBinNode<TFloatOp::Add>>(std::move(a), std::move(b));
            break;
        case TFloatOp::Sub:
            n = std::make_unique<TFloatBinNode<TFloatOp::Sub>>(std::move(a), std::move(b));
            break;
        case TFloatOp::Mul:
            n = std::make_unique<TFloatBinNode<TFloatOp::Mul>>(std::move(a), std::move(b));
            break;
        case TFloatOp::Div:
            n = std::make_unique<TFloatBinNode<TFloatOp::Div>>(std::move(a), std::move(b));
            break;
        }
        return Val(std::move(n), FT->Double, pos, fold);
    };
    auto setOp = [&](TSetOp o) -> TCExpr {
        if (!TypesEqual(lt, rt))
            bad();
        const TScriptType* t = lt->Base ? lt : rt;
        return Val(std::make_unique<TSetBinNode>(std::move(l.Node), std::move(r.Node), o),
            o == TSetOp::Le || o == TSetOp::Ge ? FT->Boolean : t, pos, fold);
    };

    switch (op) {
    case TOp::Add:
        if (IsStrLike(lt) && IsStrLike(rt)) {
            auto n = std::make_unique<TConcatNode>();
            auto addPart = [&](TCExpr& p) {
                auto* c = dynamic_cast<TConcatNode*>(p.Node.get());
                if (c && !p.IsConst()) {
                    for (size_t i = 0; i < c->Parts.size(); ++i) {
                        n->Parts.push_back(std::move(c->Parts[i]));
                        n->IsChar.push_back(c->IsChar[i]);
                    }
                } else {
                    n->IsChar.push_back(p.Type->Kind == TTypeKind::Char);
                    n->Parts.push_back(std::move(p.Node));
                }
            };
            addPart(l);
            addPart(r);
            return Val(std::move(n), FT->String, pos, fold);
        }
        if (lint && rint)
            return intOp(TIntOp::Add);
        if (lnum && rnum)
            return floatOp(TFloatOp::Add);
        if (lt->Kind == TTypeKind::Set && rt->Kind == TTypeKind::Set)
            return setOp(TSetOp::Union);
        return bad();
    case TOp::Sub:
        if (lint && rint)
            return intOp(TIntOp::Sub);
        if (lnum && rnum)
            return floatOp(TFloatOp::Sub);
        if (lt->Kind == TTypeKind::Set && rt->Kind == TTypeKind::Set)
            return setOp(TSetOp::Diff);
        return bad();
    case TOp::Mul:
        if (lint && rint)
            return intOp(TIntOp::Mul);
        if (lnum && rnum)
            return floatOp(TFloatOp::Mul);
        if (lt->Kind == TTypeKind::Set && rt->Kind == TTypeKind::Set)
            return setOp(TSetOp::Inter);
        return bad();
    case TOp::FDiv:
        if (lnum && rnum)
            return floatOp(TFloatOp::Div);
        return bad();
    case TOp::IDiv:
        if (lint && rint)
            return intOp(TIntOp::Div);
        return bad();
    case TOp::Mod:
        if (lint && rint)
            return intOp(TIntOp::Mod);
        return bad();
    case TOp::Shl:
        if (lint && rint)
            return intOp(TIntOp::Shl);
        return bad();
    case TOp::Shr:
        if (lint && rint)
            return intOp(TIntOp::Shr);
        return bad();
    case TOp::And:
    case TOp::Or:
    case TOp::Xor:
        if (lt->Kind == TTypeKind::Boolean && rt->Kind == TTypeKind::Boolean) {
            PNode n;
            if (op == TOp::And)
                n = std::make_unique<TBoolAndNode>(std::move(l.Node), std::move(r.Node));
            else if (op == TOp::Or)
                n = std::make_unique<TBoolOrNode>(std::move(l.Node), std::move(r.Node));
            else
                n = std::make_unique<TIntCmpNode<TCmp::Ne>>(std::move(l.Node), std::move(r.Node));
            return Val(std::move(n), FT->Boolean, pos, fold);
        }
        if (lint && rint)
            return intOp(op == TOp::And ? TIntOp::And : op == TOp::Or ? TIntOp::Or : TIntOp::Xor);
        return bad();
    case TOp::Eq:
    case TOp::Ne:
    case TOp::Lt:
    case TOp::Le:
    case TOp::Gt:
    case TOp::Ge: {
        const TCmp c = static_cast<TCmp>(static_cast<int>(op) - static_cast<int>(TOp::Eq));
        auto cmpNode = [&](auto tag, PNode a, PNode b) -> PNode {
            using T = decltype(tag);
            switch (c) {
            case TCmp::Eq:
                return std::make_unique<typename T::template N<TCmp::Eq>>(std::move(a), std::move(b));
            case TCmp::Ne:
                return std::make_unique<typename T::template N<TCmp::Ne>>(std::move(a), std::move(b));
            case TCmp::Lt:
                return std::make_unique<typename T::template N<TCmp::Lt>>(std::move(a), std::move(b));
            case TCmp::Le:
                return std::make_unique<typename T::template N<TCmp::Le>>(std::move(a), std::move(b));
            case TCmp::Gt:
                return std::make_unique<typename T::template N<TCmp::Gt>>(std::move(a), std::move(b));
            case TCmp::Ge:
                return std::make_unique<typename T::template N<TCmp::Ge>>(std::move(a), std::move(b));
            }
            return nullptr;
        };
        if ((lint && rint) || (lt->IsOrdinal() && OrdCompatible(lt, rt))) {
            if (!fold && r.IsConst()) {
                const int64_t k = r.ConstValue().u.I;
                PNode n;
                switch (c) {
                case TCmp::Eq:
                    n = WithSource<TCmpK<TCmp::Eq>::template T>(std::move(l.Node), k);
                    break;
                case TCmp::Ne:
                    n = WithSource<TCmpK<TCmp::Ne>::template T>(std::move(l.Node), k);
                    break;
                case TCmp::Lt:
                    n = WithSource<TCmpK<TCmp::Lt>::template T>(std::move(l.Node), k);
                    break;
                case TCmp::Le:
                    n = WithSource<TCmpK<TCmp::Le>::template T>(std::move(l.Node), k);
                    break;
                case TCmp::Gt:
                    n = WithSource<TCmpK<TCmp::Gt>::template T>(std::move(l.Node), k);
                    break;
                case TCmp::Ge:
                    n = WithSource<TCmpK<TCmp::Ge>::template T>(std::move(l.Node), k);
                    break;
                }
                return Val(std::move(n), FT->Boolean, pos, false);
            }
            return Val(cmpNode(TIntTag {}, std::move(l.Node), std::move(r.Node)), FT->Boolean, pos, fold);
        }
        if (lnum && rnum && anyFloat) {
            PNode a = Coerce(std::move(l), FT->Double, pos);
            PNode b = Coerce(std::move(r), FT->Double, pos);
            return Val(cmpNode(TFloatTag {}, std::move(a), std::move(b)), FT->Boolean, pos, fold);
        }
        if (IsStrLike(lt) && IsStrLike(rt)) {
            PNode a = Coerce(std::move(l), FT->String, pos);
            PNode b = Coerce(std::move(r), FT->String, pos);
            return Val(std::make_unique<TStrCmpNode>(std::move(a), std::move(b), c), FT->Boolean, pos, fold);
        }
        if (lt->Kind == TTypeKind::Set && rt->Kind == TTypeKind::Set) {
            if (c == TCmp::Le)
                return setOp(TSetOp::Le);
            if (c == TCmp::Ge)
                return setOp(TSetOp::Ge);
            if (!TypesEqual(lt, rt))
                bad();
            if (c == TCmp::Eq || c == TCmp::Ne)
                return Val(std::make_unique<TEqualNode>(std::move(l.Node), std::move(r.Node), c == TCmp::Ne),
                    FT->Boolean, pos, fold);
            return bad();
        }
        if (c == TCmp::Eq || c == TCmp::Ne) {
            auto refKind = [](const TScriptType* t) {
                return t->Kind == TTypeKind::Class || t->Kind == TTypeKind::Nil || t->Kind == TTypeKind::Proc
                    || t->Kind == TTypeKind::DynArray;
            };
            if (refKind(lt) && refKind(rt)
                && (lt->Kind == rt->Kind || lt->Kind == TTypeKind::Nil || rt->Kind == TTypeKind::Nil))
                return Val(std::make_unique<TEqualNode>(std::move(l.Node), std::move(r.Node), c == TCmp::Ne),
                    FT->Boolean, pos, fold);
        }
        return bad();
    }
    default:
        return bad();
    }
}

TCExpr TCompiler::Unary(const TAstExpr& e)
{
    TCExpr a = Expr(*e.A);
    if (!a.Type)
        Error(e.A->Pos, "Expression expected but procedure call found");
    const bool fold = a.IsConst();
    const TScriptType* t = a.Type;
    switch (e.Op) {
    case TOp::Neg:
        if (t->Kind == TTypeKind::Integer)
            return Val(std::make_unique<TIntNegNode>(std::move(a.Node)),
                t->IntSize == TIntSize::S64 || t->IntSize == TIntSize::U32 ? FT->Int64 : FT->Integer, e.Pos,
                fold);
        if (t->Kind == TTypeKind::Float)
            return Val(std::make_unique<TFloatNegNode>(std::move(a.Node)), FT->Double, e.Pos, fold);
        if (t->Kind == TTypeKind::Variant)
            return Val(std::make_unique<TVariantBinNode>(
                           std::make_unique<TConstNode>(TValue::Int(0)), std::move(a.Node), TOp::Sub),
                FT->Variant, e.Pos, false);
        break;
    case TOp::Pos:
        if (t->IsNumeric() || t->Kind == TTypeKind::Variant)
            return a;
        break;
    case TOp::Not:
        if (t->Kind == TTypeKind::Boolean)
            return Val(std::make_unique<TBoolNotNode>(std::move(a.Node)), FT->Boolean, e.Pos, fold);
        if (t->Kind == TTypeKind::Integer)
            return Val(std::make_unique<TIntNotNode>(std::move(a.Node), t->IntSize), t, e.Pos, fold);
        if (t->Kind == TTypeKind::Variant) {
            PNode b = std::make_unique<TFromVariantNode>(std::move(a.Node), FT->Boolean);
            return Val(std::make_unique<TBoolNotNode>(std::move(b)), FT->Boolean, e.Pos, false);
        }
        break;
    default:
        break;
    }
    Error(e.Pos, "Operator not applicable to the operand type '" + t->Describe() + "'");
}

TCExpr TCompiler::SetCtor(const TAstExpr& e, const TScriptType* elemHint)
{
    auto n = std::make_unique<TSetCtorNode>();
    const TScriptType* base = elemHint;
    bool allConst = true;
    for (const auto& el : e.Args) {
        const TAstExpr* lo = el->Kind == TAstExpr::Range ? el->A.get() : el.get();
        const TAstExpr* hi = el->Kind == TAstExpr::Range ? el->B.get() : nullptr;
        TSetCtorNode::TElem item;
        for (int k = 0; k < (hi ? 2 : 1); ++k) {
            TCExpr v = Expr(k == 0 ? *lo : *hi);
            if (!v.Type || !v.Type->IsOrdinal())
                Error(v.Pos, "Ordinal expression expected in a set");
            if (!base)
                base = v.Type;
            else if (!OrdCompatible(base, v.Type)
                && !(base->Kind == TTypeKind::Integer && v.Type->Kind == TTypeKind::Integer))
                Incompatible(v.Pos, base, v.Type);
            allConst = allConst && v.IsConst();
            if (v.IsConst() && (v.ConstValue().u.I < 0 || v.ConstValue().u.I > 255))
                Error(v.Pos, "Set element out of range");
            (k == 0 ? item.Lo : item.Hi) = std::move(v.Node);
        }
        n->Elems.push_back(std::move(item));
    }
    const TScriptType* t = FT->SetOfAny;
    if (base) {
        TScriptType* st = FT->New(TTypeKind::Set, "");
        st->Base = base;
        t = st;
    }
    return Val(std::move(n), t, e.Pos, allConst);
}

TCExpr TCompiler::Member(TCExpr base, const std::string& name, TScriptPos pos)
{
    if (base.Kind == TCExpr::TypeRef) {
        if (base.Type->Kind == TTypeKind::Class) {
            if (const TScriptCtorDef* c = base.Type->Class->FindConstructor(name)) {
                TCExpr r;
                r.Kind = TCExpr::CtorRef;
                r.Cls = base.Type->Class;
                r.Ctor = c;
                r.Pos = pos;
                return r;
            }
            Error(pos, "'" + name + "' is not a constructor of class '" + base.Type->Class->Name + "'");
        }
        if (base.Type->Kind == TTypeKind::Enum) {
            const TScriptType* root = OrdRoot(base.Type);
            for (size_t i = 0; i < root->EnumNames.size(); ++i)
                if (SameName(root->EnumNames[i], name))
                    return Const(TValue::Int(static_cast<int64_t>(i)), root, pos);
        }
        Error(pos, "Unknown member '" + name + "' of type '" + base.Type->Describe() + "'");
    }
    TCExpr b = Materialize(std::move(base));
    if (!b.Type)
        Error(pos, "Record, object or class type required");
    if (b.Type->Kind == TTypeKind::Record) {
        const auto& fields = b.Type->Fields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (SameName(fields[i].Name, name)) {
                const bool lv = b.LValue;
                TCExpr r = Val(std::make_unique<TFieldNode>(std::move(b.Node), static_cast<uint32_t>(i)),
                    fields[i].Type, pos, false);
                r.LValue = lv;
                return r;
            }
        Error(pos, "Unknown field '" + name + "'");
    }
    if (b.Type->Kind == TTypeKind::Class) {
        const TScriptClass* c = b.Type->Class;
        if (const TScriptPropertyDef* p = c->FindProperty(name)) {
            TCExpr r;
            r.Kind = TCExpr::PropRef;
            r.Obj = std::move(b.Node);
            r.Prop = p;
            r.Pos = pos;
            return r;
        }
        if (const TScriptRoutineDef* m = c->FindMethod(name)) {
            TCExpr r;
            r.Kind = TCExpr::MethodRef;
            r.Obj = std::move(b.Node);
            r.Method = m;
            r.Pos = pos;
            return r;
        }
        Error(pos, "Unknown member '" + name + "' of class '" + c->Name + "'");
    }
    Error(pos, "Record, object or class type required");
}

TCExpr TCompiler::Index(TCExpr base, const std::vector<PExpr>& args, TScriptPos pos)
{
    if (base.Kind == TCExpr::PropRef && !base.HasIndex && !HostSig(base.Prop->Heading)->Params.empty()) {
        auto sig = HostSig(base.Prop->Heading);
        base.IndexArgs = Args(*sig, args, pos, base.Prop->Name);
        base.HasIndex = true;
        return base;
    }
    TCExpr b = Materialize(std::move(base));
    for (size_t k = 0; k < args.size(); ++k) {
        const TScriptType* t = b.Type;
        if (!t)
            Error(pos, "Array type required");
        if (t->Kind == TTypeKind::String) {
            PNode idx = ExprTo(*args[k], FT->Int64);
            const bool lv = b.LValue;
            b = Val(std::make_unique<TStrIndexNode>(std::move(b.Node), std::move(idx)), FT->Char, pos, false);
            b.LValue = lv; // assignable through TStrIndexAssignStmt only
            if (k + 1 != args.size())
                Error(args[k + 1]->Pos, "Array type required");
            return b;
        }
        if (t->Kind == TTypeKind::Class) {
            const TScriptPropertyDef* p = t->Class->DefaultProperty();
            if (!p)
                Error(pos, "Class '" + t->Class->Name + "' has no default property");
            TCExpr r;
            r.Kind = TCExpr::PropRef;
            r.Obj = std::move(b.Node);
            r.Prop = p;
            r.Pos = pos;
            auto sig = HostSig(p->Heading);
            if (k != 0)
                Error(pos, "Default property index must come first");
            r.IndexArgs = Args(*sig, args, pos, p->Name);
            r.HasIndex = true;
            return r;
        }
        if (t->Kind == TTypeKind::Variant)
            Error(pos, "Variant arrays are not supported");
        if (!t->IsArray() || t->Kind == TTypeKind::ArrayOfConst) {
            if (t->Kind != TTypeKind::ArrayOfConst)
                Error(pos, "Array type required");
        }
        const TScriptType* idxType = t->Kind == TTypeKind::Array ? t->IndexType : FT->Integer;
        PNode idx = ExprTo(
            *args[k], idxType->IsOrdinal() && idxType->Kind != TTypeKind::Integer ? idxType : FT->Int64);
        const int64_t low = t->Kind == TTypeKind::Array ? t->Low : 0;
        const bool cow = t->Kind != TTypeKind::DynArray;
        const bool lv = b.LValue;
        const TScriptType* elem = t->Kind == TTypeKind::ArrayOfConst ? FT->Variant : t->Elem;
        auto* constIdx = dynamic_cast<TConstNode*>(idx.get());
        if (constIdx && t->Kind == TTypeKind::Array
            && (constIdx->V.u.I < t->Low || constIdx->V.u.I > t->High))
            Error(args[k]->Pos, "Constant expression violates subrange bounds");
        b = Val(std::make_unique<TIndexNode>(std::move(b.Node), std::move(idx), low, cow), elem, pos, false);
        b.LValue = lv;
    }
    return b;
}

std::vector<TArgNode> TCompiler::Args(
    const TSignature& sig, const std::vector<PExpr>& args, TScriptPos pos, const std::string& what)
{
    if (args.size() < sig.MinArgs())
        Error(pos, "Not enough actual parameters for '" + what + "'");
    if (args.size() > sig.Params.size())
        Error(args[sig.Params.size()]->Pos, "Too many actual parameters for '" + what + "'");
    std::vector<TArgNode> out;
    for (size_t i = 0; i < sig.Params.size(); ++i) {
        const TParamInfo& p = sig.Params[i];
        TArgNode a;
        if (i >= args.size()) {
            a.Value = std::make_unique<TConstNode>(p.Default);
            a.Value->Pos = pos;
        } else if (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out) {
            TCExpr v = Designate(*args[i]);
            if (v.Kind != TCExpr::Value)
                v = Materialize(std::move(v));
            if (!v.LValue || !dynamic_cast<TLValue*>(v.Node.get()))
                Error(StartPos(*args[i]), "Variable required for var parameter '" + p.Name + "'");
            const bool ok = TypesEqual(v.Type, p.Type)
                || (p.Type->Kind == TTypeKind::Class && v.Type->Kind == TTypeKind::Class
                    && v.Type->Class->InheritsFrom(p.Type->Class))
                || (p.Type->Kind == TTypeKind::OpenArray
                    && (v.Type->Kind == TTypeKind::Array || v.Type->Kind == TTypeKind::DynArray)
                    && TypesEqual(v.Type->Elem, p.Type->Elem))
                || p.Type->Kind == TTypeKind::Variant;
            if (!ok)
                Error(StartPos(*args[i]), "Types of actual and formal var parameters must be identical");
            a.RefOf = static_cast<TLValue*>(v.Node.get());
            a.Value = std::move(v.Node);
        } else {
            a.Value = ExprTo(*args[i], p.Type);
            if (p.Type->IsOrdinal())
                a.OrdTag = p.Type->OrdTag();
        }
        out.push_back(std::move(a));
    }
    return out;
}

TCExpr TCompiler::CallNative(const TScriptNativeFn* fn, const std::string& name, const TSignature& sig,
    PNode self, std::vector<TArgNode> args, TScriptPos pos)
{
    if (!*fn)
        Error(pos, "'" + name + "' is not available");
    auto n = std::make_unique<TCallNativeNode>();
    n->Fn = fn;
    n->Name = name;
    n->Self = std::move(self);
    n->Args = std::move(args);
    for (const auto& p : sig.Params)
        n->ParamTypes.push_back(p.Type);
    n->Result = sig.Result;
    return Val(std::move(n), sig.Result, pos, false);
}

TCExpr TCompiler::Call(TCExpr callee, const std::vector<PExpr>& args, TScriptPos pos, bool parens)
{
    switch (callee.Kind) {
    case TCExpr::RoutineRef: {
        TSymbol* s = callee.Sym;
        if (s->Kind == TSymbol::SMagic) {
            TMagicOut m = Magic(s->MagicId, args, pos, false);
            return std::move(m.Expr);
        }
        if (s->Kind == TSymbol::SNative) {
            auto sig = HostSig(s->NativeDef->Heading);
            return CallNative(&s->NativeDef->Fn, s->Name, *sig, nullptr, Args(*sig, args, pos, s->Name), pos);
        }
        auto n = std::make_unique<TCallScriptNode>(s->Fn);
        n->Args = Args(*s->Fn->Sig, args, pos, s->Name);
        return Val(std::move(n), s->Fn->Sig->Result, pos, false);
    }
    case TCExpr::MethodRef: {
        auto sig = HostSig(callee.Method->Heading);
        return CallNative(&callee.Method->Fn, callee.Method->Name, *sig, std::move(callee.Obj),
            Args(*sig, args, pos, callee.Method->Name), pos);
    }
    case TCExpr::CtorRef: {
        auto sig = HostSig(callee.Ctor->Heading);
        auto n = std::make_unique<TConstructNode>();
        n->Ctor = callee.Ctor;
        n->Class = callee.Cls;
        n->Args = Args(*sig, args, pos, callee.Ctor->Name);
        return Val(std::move(n), ClassType(callee.Cls), pos, false);
    }
    case TCExpr::TypeRef:
        if (!parens)
            Error(pos, "Expression expected but type '" + callee.Type->Describe() + "' found");
        return Typecast(callee.Type, args, pos);
    case TCExpr::PropRef:
        if (!parens)
            return Materialize(std::move(callee));
        Error(pos, "Property '" + callee.Prop->Name + "' cannot be called");
    case TCExpr::Value:
        break;
    }
    if (!parens)
        return callee;
    if (!callee.Type || callee.Type->Kind != TTypeKind::Proc)
        Error(pos, "Procedure or function expected");
    auto n = std::make_unique<TCallIndirectNode>();
    n->Args = Args(*callee.Type->Sig, args, pos, "routine value");
    const TScriptType* result = callee.Type->Sig->Result;
    n->Proc = std::move(callee.Node);
    return Val(std::move(n), result, pos, false);
}

TCExpr TCompiler::Typecast(const TScriptType* t, const std::vector<PExpr>& args, TScriptPos pos)
{
    if (args.size() != 1)
        Error(pos, "A typecast takes one expression");
    TCExpr a = Expr(*args[0]);
    if (!a.Type)
        Error(pos, "Expression expected but procedure call found");
    const TScriptType* f = a.Type;
    const bool fold = a.IsConst();
    if (t->IsOrdinal() && (f->IsOrdinal()))
        return Val(std::make_unique<TOrdCastNode>(std::move(a.Node), t->OrdTag(),
                       t->Kind == TTypeKind::Integer    ? t->IntSize
                           : t->Kind == TTypeKind::Char ? TIntSize::U8
                                                        : TIntSize::S64),
            t, pos, fold);
    if (f->Kind == TTypeKind::Variant || t->Kind == TTypeKind::Variant)
        return Val(Coerce(std::move(a), t, pos), t, pos, false);
    if (t->Kind == TTypeKind::Float && f->IsNumeric())
        return Val(Coerce(std::move(a), t, pos), t, pos, fold);
    if (t->Kind == TTypeKind::String && IsStrLike(f))
        return Val(Coerce(std::move(a), t, pos), t, pos, fold);
    if (t->Kind == TTypeKind::Class && (f->Kind == TTypeKind::Class || f->Kind == TTypeKind::Nil)) {
        if (f->Kind == TTypeKind::Nil)
            return Const(TValue::NilObj(), t, pos);
        return Val(std::make_unique<TAsNode>(std::move(a.Node), t->Class), t, pos, false);
    }
    if (TypesEqual(t, f))
        return Val(std::move(a.Node), t, pos, false);
    Error(pos, "Invalid typecast from '" + f->Describe() + "' to '" + t->Describe() + "'");
}

// ================================================================ builtins

PLValue TCompiler::VarArg(const TAstExpr& e, const TScriptType** type)
{
    TCExpr v = Expr(e);
    auto* l = dynamic_cast<TLValue*>(v.Node.get());
    if (!v.LValue || !l)
        Error(e.Pos, "Variable required");
    *type = v.Type;
    v.Node.release();
    return PLValue(l);
}

TCompiler::TMagicOut TCompiler::Magic(TMagic m, const std::vector<PExpr>& args, TScriptPos pos, bool asStmt)
{
    TMagicOut out;
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo)
            Error(pos, "Not enough actual parameters");
        if (args.size() > hi)
            Error(args[hi]->Pos, "Too many actual parameters");
    };
    auto stmtOnly = [&] {
        if (!asStmt)
            Error(pos, "Expression expected but procedure call found");
    };
    switch (m) {
    case TMagic::Length: {
        argc(1, 1);
        TCExpr a = Expr(*args[0]);
        if (!a.Type)
            Error(pos, "Expression expected");
        const bool fold = a.IsConst();
        switch (a.Type->Kind) {
        case TTypeKind::String:
            out.Expr = Val(std::make_unique<TLengthNode>(std::move(a.Node), true), FT->Integer, pos, fold);
            return out;
        case TTypeKind::Char:
            out.Expr = Const(TValue::Int(1), FT->Integer, pos);
            return out;
        case TTypeKind::Array:
            out.Expr = Const(TValue::Int(a.Type->Count()), FT->Integer, pos);
            return out;
        case TTypeKind::DynArray:
        case TTypeKind::OpenArray:
        case TTypeKind::ArrayOfConst:
            out.Expr = Val(std::make_unique<TLengthNode>(std::move(a.Node), false), FT->Integer, pos, false);
            return out;
        default:
            Error(args[0]->Pos, "String or array expected");
        }
    }
    case TMagic::High:
    case TMagic::Low: {
        argc(1, 1);
        const bool high = m == TMagic::High;
        TCExpr a = Designate(*args[0]);
        const TScriptType* t = a.Type;
        if (a.Kind == TCExpr::Value || a.Kind == TCExpr::TypeRef) {
            if (a.Kind == TCExpr::Value && t
                && (t->Kind == TTypeKind::DynArray || t->Kind == TTypeKind::OpenArray
                    || t->Kind == TTypeKind::ArrayOfConst)) {
                if (!high) {
                    out.Expr = Const(TValue::Int(0), FT->Integer, pos);
                    return out;
                }
                out.Expr
                    = Val(std::make_unique<THighNode>(std::move(a.Node), false), FT->Integer, pos, false);
                return out;
            }
            if (a.Kind == TCExpr::Value && t && t->Kind == TTypeKind::String) {
                if (!high) {
                    out.Expr = Const(TValue::Int(1), FT->Integer, pos);
                    return out;
                }
                out.Expr = Val(std::make_unique<THighNode>(std::move(a.Node), true), FT->Integer, pos, false);
                return out;
            }
            if (t && t->Kind == TTypeKind::Array) {
                const TScriptType* it = t->IndexType;
                out.Expr = Const(TValue::Tagged(it->OrdTag(), high ? t->High : t->Low), it, pos);
                return out;
            }
            if (t && t->IsOrdinal()) {
                out.Expr = Const(TValue::Tagged(t->OrdTag(), high ? t->High : t->Low), t, pos);
                return out;
            }
        }
        Error(args[0]->Pos, "Ordinal type or array expected");
    }
    case TMagic::SetLength: {
        stmtOnly();
        if (args.size() < 2)
            Error(pos, "Not enough actual parameters");
        const TScriptType* t = nullptr;
        auto st = std::make_unique<TSetLengthStmt>();
        st->L = VarArg(*args[0], &t);
        if (t->Kind != TTypeKind::String && t->Kind != TTypeKind::DynArray)
            Error(args[0]->Pos, "String or dynamic array variable expected");
        const TScriptType* level = t;
        for (size_t i = 1; i < args.size(); ++i) {
            if (!level
                || (level->Kind != TTypeKind::DynArray && !(i == 1 && level->Kind == TTypeKind::String)))
                Error(args[i]->Pos, "Too many dimensions");
            st->Dims.push_back(ExprTo(*args[i], FT->Int64));
            level = level->Kind == TTypeKind::DynArray ? level->Elem : nullptr;
        }
        st->Type = t;
        st->Pos = pos;
        out.Stmt = std::move(st);
        return out;
    }
    case TMagic::Inc:
    case TMagic::Dec: {
        stmtOnly();
        argc(1, 2);
        const TScriptType* t = nullptr;
        auto st = std::make_unique<TIncStmt>();
        st->L = VarArg(*args[0], &t);
        if (!t->IsOrdinal())
            Error(args[0]->Pos, "Ordinal variable expected");
        if (args.size() > 1)
            st->Delta = ExprTo(*args[1], FT->Int64);
        st->Dec = m == TMagic::Dec;
        st->Size = t->Kind == TTypeKind::Integer ? t->IntSize
            : t->Kind == TTypeKind::Enum         ? TIntSize::S64
                                                 : TIntSize::U8;
        st->Pos = pos;
        out.Stmt = std::move(st);
        return out;
    }
    case TMagic::Ord:
    case TMagic::Chr:
    case TMagic::Succ:
    case TMagic::Pred: {
        argc(1, 1);
        TCExpr a = Expr(*args[0]);
        if (!a.Type)
            Error(pos, "Expression expected");
        const bool fold = a.IsConst();
        if (m == TMagic::Chr) {
            PNode n = Coerce(std::move(a), FT->Int64, pos);
            out.Expr = Val(std::make_unique<TOrdCastNode>(std::move(n), TVKind::Char, TIntSize::U8), FT->Char,
                pos, fold);
            return out;
        }
        if (a.Type->Kind == TTypeKind::Variant && m == TMagic::Ord) {
            out.Expr = Val(Coerce(std::move(a), FT->Int64, pos), FT->Int64, pos, false);
            return out;
        }
        if (!a.Type->IsOrdinal())
            Error(args[0]->Pos, "Ordinal type required");
        if (m == TMagic::Ord) {
            out.Expr = Val(std::make_unique<TOrdCastNode>(std::move(a.Node), TVKind::Int, TIntSize::S64),
                a.Type->Kind == TTypeKind::Integer ? a.Type : FT->Integer, pos, fold);
            return out;
        }
        const TScriptType* t = a.Type;
        PNode one = std::make_unique<TConstNode>(TValue::Int(1));
        PNode sum;
        if (m == TMagic::Succ)
            sum = std::make_unique<TIntBinNode<TIntOp::Add>>(std::move(a.Node), std::move(one));
        else
            sum = std::make_unique<TIntBinNode<TIntOp::Sub>>(std::move(a.Node), std::move(one));
        out.Expr = Val(std::make_unique<TOrdCastNode>(std::move(sum), t->OrdTag(),
                           t->Kind == TTypeKind::Integer ? t->IntSize : TIntSize::S64),
            t, pos, fold);
        return out;
    }
    case TMagic::Abs:
    case TMagic::Sqr: {
        argc(1, 1);
        TCExpr a = Expr(*args[0]);
        if (!a.Type || !a.Type->IsNumeric()) {
            if (a.Type && a.Type->Kind == TTypeKind::Variant)
                a = Val(Coerce(std::move(a), FT->Double, pos), FT->Double, pos, false);
            else
                Error(args[0]->Pos, "Number expected");
        }
        const bool fold = a.IsConst();
        if (a.Type->Kind == TTypeKind::Integer) {
            const TScriptType* t = IntResult(FT, a.Type, a.Type);
            if (m == TMagic::Abs)
                out.Expr = Val(std::make_unique<TIntAbsNode>(std::move(a.Node)), t, pos, fold);
            else
                out.Expr = Val(std::make_unique<TIntSqrNode>(std::move(a.Node)), t, pos, fold);
        } else if (m == TMagic::Abs) {
            out.Expr = Val(std::make_unique<TFloatAbsNode>(std::move(a.Node)), FT->Double, pos, fold);
        } else {
            out.Expr = Val(std::make_unique<TFloatSqrNode>(std::move(a.Node)), FT->Double, pos, fold);
        }
        return out;
    }
    case TMagic::Min:
    case TMagic::Max: {
        argc(2, 2);
        TCExpr a = Expr(*args[0]);
        TCExpr b = Expr(*args[1]);
        if (!a.Type || !b.Type || !a.Type->IsNumeric() || !b.Type->IsNumeric())
            Error(pos, "Numbers expected");
        const bool fold = a.IsConst() && b.IsConst();
        if (a.Type->Kind == TTypeKind::Integer && b.Type->Kind == TTypeKind::Integer) {
            const TScriptType* t = IntResult(FT, a.Type, b.Type);
            out.Expr = Val(
                std::make_unique<TIntMinMaxNode>(std::move(a.Node), std::move(b.Node), m == TMagic::Max), t,
                pos, fold);
        } else {
            PNode x = Coerce(std::move(a), FT->Double, pos);
            PNode y = Coerce(std::move(b), FT->Double, pos);
            out.Expr = Val(std::make_unique<TFloatMinMaxNode>(std::move(x), std::move(y), m == TMagic::Max),
                FT->Double, pos, fold);
        }
        return out;
    }
    case TMagic::Assigned: {
        argc(1, 1);
        TCExpr a = Designate(*args[0]);
        if (a.Kind == TCExpr::RoutineRef && a.Sym->Kind == TSymbol::SRoutine) {
            out.Expr = Const(TValue::Bool(true), FT->Boolean, pos);
            return out;
        }
        a = Materialize(std::move(a));
        if (!a.Type
            || !(a.Type->Kind == TTypeKind::Class || a.Type->Kind == TTypeKind::Proc
                || a.Type->Kind == TTypeKind::DynArray || a.Type->Kind == TTypeKind::Variant
                || a.Type->Kind == TTypeKind::Nil))
            Error(args[0]->Pos, "Object, routine or dynamic array expected");
        out.Expr = Val(std::make_unique<TAssignedNode>(std::move(a.Node)), FT->Boolean, pos, false);
        return out;
    }
    case TMagic::Include:
    case TMagic::Exclude: {
        stmtOnly();
        argc(2, 2);
        const TScriptType* t = nullptr;
        auto st = std::make_unique<TIncludeStmt>();
        st->L = VarArg(*args[0], &t);
        if (t->Kind != TTypeKind::Set || !t->Base)
            Error(args[0]->Pos, "Set variable expected");
        st->E = ExprTo(*args[1], t->Base);
        st->Exclude = m == TMagic::Exclude;
        st->Pos = pos;
        out.Stmt = std::move(st);
        return out;
    }
    case TMagic::Exit: {
        stmtOnly();
        argc(0, 1);
        if (args.empty()) {
            out.Stmt = std::make_unique<TFlowStmt>(TFlow::Exit);
            out.Stmt->Pos = pos;
            return out;
        }
        if (!FCtx.Fn || !FCtx.Fn->Sig->Result)
            Error(args[0]->Pos, "Exit with a value is allowed in functions only");
        auto blk = std::make_unique<TBlockStmt>();
        blk->Pos = pos;
        TCExpr target = Val(std::make_unique<TLocalNode>(0), FCtx.Fn->Sig->Result, pos, false);
        target.LValue = true;
        blk->Body.push_back(StoreTo(std::move(target), ExprTo(*args[0], FCtx.Fn->Sig->Result), pos));
        blk->Body.push_back(std::make_unique<TFlowStmt>(TFlow::Exit));
        blk->Body.back()->Pos = pos;
        out.Stmt = std::move(blk);
        return out;
    }
    case TMagic::Break:
    case TMagic::Continue:
        stmtOnly();
        argc(0, 0);
        if (FCtx.Loops == 0)
            Error(pos, std::string(m == TMagic::Break ? "Break" : "Continue") + " outside a loop");
        out.Stmt = std::make_unique<TFlowStmt>(m == TMagic::Break ? TFlow::Break : TFlow::Continue);
        out.Stmt->Pos = pos;
        return out;
    case TMagic::FreeAndNil: {
        stmtOnly();
        argc(1, 1);
        const TScriptType* t = nullptr;
        auto st = std::make_unique<TFreeAndNilStmt>();
        st->L = VarArg(*args[0], &t);
        if (t->Kind != TTypeKind::Class)
            Error(args[0]->Pos, "Object variable expected");
        st->Pos = pos;
        out.Stmt = std::move(st);
        return out;
    }
    case TMagic::Random: {
        argc(0, 1);
        auto n = std::make_unique<TRandomNode>();
        if (!args.empty())
            n->N = ExprTo(*args[0], FT->Int64);
        const TScriptType* t = args.empty() ? FT->Double : FT->Integer;
        out.Expr = Val(std::move(n), t, pos, false);
        return out;
    }
    case TMagic::None:
        break;
    }
    Error(pos, "Unknown routine");
}

// ================================================================ statements

PStmtNode TCompiler::Block(const std::vector<PStmt>& body, TScriptPos pos)
{
    auto b = std::make_unique<TBlockStmt>();
    b->Pos = pos;
    for (const auto& s : body)
        if (PStmtNode n = Stmt(*s))
            b->Body.push_back(std::move(n));
    return b;
}

PStmtNode TCompiler::StoreTo(TCExpr target, PNode value, TScriptPos pos)
{
    const TScriptType* t = target.Type;
    PNode n = std::move(target.Node);
    PStmtNode st;
    if (t->IsOrdinal()) {
        const TIntSize size = t->Kind == TTypeKind::Integer ? t->IntSize : TIntSize::S64;
        if (auto* l = dynamic_cast<TLocalNode*>(n.get()))
            st = std::make_unique<TAssignLocalOrdStmt>(l->Slot, std::move(value), size);
        else if (auto* g = dynamic_cast<TGlobalNode*>(n.get()))
            st = std::make_unique<TAssignGlobalOrdStmt>(g->Slot, std::move(value), size);
        else
            st = std::make_unique<TAssignOrdStmt>(
                PLValue(static_cast<TLValue*>(n.release())), std::move(value), size);
    } else if (t->Kind == TTypeKind::Float) {
        st = std::make_unique<TAssignFloatStmt>(
            PLValue(static_cast<TLValue*>(n.release())), std::move(value), t->FloatSize);
    } else {
        st = std::make_unique<TAssignStmt>(PLValue(static_cast<TLValue*>(n.release())), std::move(value));
    }
    st->Pos = pos;
    return st;
}

PStmtNode TCompiler::PropSet(TCExpr target, const TAstExpr& rhs, TScriptPos pos)
{
    const TScriptPropertyDef* p = target.Prop;
    if (!p->Set)
        Error(pos, "Cannot assign to the read-only property '" + p->Name + "'");
    auto sig = HostSig(p->Heading);
    if (!target.HasIndex && !sig->Params.empty())
        Error(pos, "Property '" + p->Name + "' needs an index");
    auto call = std::make_unique<TCallNativeNode>();
    call->Fn = &p->Set;
    call->Name = p->Name;
    call->Self = std::move(target.Obj);
    call->Args = std::move(target.IndexArgs);
    for (const auto& prm : sig->Params)
        call->ParamTypes.push_back(prm.Type);
    TArgNode v;
    v.Value = ExprTo(rhs, sig->Result);
    call->Args.push_back(std::move(v));
    call->ParamTypes.push_back(sig->Result);
    call->Pos = pos;
    auto st = std::make_unique<TPropSetStmt>();
    st->Call = std::move(call);
    st->Pos = pos;
    return st;
}

PStmtNode TCompiler::Assign(const TAstStmt& s)
{
    TCExpr t = Designate(*s.A);
    if (t.Kind == TCExpr::PropRef)
        return PropSet(std::move(t), *s.B, s.Pos);
    if (t.Kind == TCExpr::RoutineRef && FCtx.Fn && t.Sym->Kind == TSymbol::SRoutine && t.Sym->Fn == FCtx.Fn
        && FCtx.Fn->Sig->Result) {
        t = Val(std::make_unique<TLocalNode>(0), FCtx.Fn->Sig->Result, s.A->Pos, false);
        t.LValue = true;
    }
    if (t.Kind != TCExpr::Value)
        Error(s.A->Pos, "Left side cannot be assigned to");
    if (auto* si = dynamic_cast<TStrIndexNode*>(t.Node.get())) {
        auto* base = dynamic_cast<TLValue*>(si->Base.get());
        if (!base || !t.LValue)
            Error(s.A->Pos, "Left side cannot be assigned to");
        auto st = std::make_unique<TStrIndexAssignStmt>();
        si->Base.release();
        st->L = PLValue(base);
        st->Idx = std::move(si->Idx);
        st->R = ExprTo(*s.B, FT->Char);
        st->Pos = s.Pos;
        return st;
    }
    if (!t.LValue || !dynamic_cast<TLValue*>(t.Node.get()))
        Error(s.A->Pos, "Left side cannot be assigned to");
    // s := s + a + b appends in place
    if (t.Type->Kind == TTypeKind::String && s.A->Kind == TAstExpr::Ident && s.B->Kind == TAstExpr::Binary
        && s.B->Op == TOp::Add) {
        std::vector<const TAstExpr*> parts;
        const TAstExpr* cur = s.B.get();
        while (cur->Kind == TAstExpr::Binary && cur->Op == TOp::Add) {
            parts.push_back(cur->B.get());
            cur = cur->A.get();
        }
        if (cur->Kind == TAstExpr::Ident && SameName(cur->Name, s.A->Name)) {
            auto st = std::make_unique<TStrAppendStmt>();
            bool ok = true;
            for (auto it = parts.rbegin(); it != parts.rend() && ok; ++it) {
                TCExpr p = Expr(**it);
                if (!p.Type || !IsStrLike(p.Type)) {
                    ok = false;
                    break;
                }
                st->IsChar.push_back(p.Type->Kind == TTypeKind::Char);
                st->Parts.push_back(std::move(p.Node));
            }
            if (ok) {
                st->L = PLValue(static_cast<TLValue*>(t.Node.release()));
                st->Pos = s.Pos;
                return st;
            }
        }
    }
    PNode v = ExprTo(*s.B, t.Type);
    return StoreTo(std::move(t), std::move(v), s.Pos);
}

PStmtNode TCompiler::CallStmt(const TAstStmt& s)
{
    const TAstExpr& e = *s.A;
    const TAstExpr* head = e.Kind == TAstExpr::Call ? e.A.get() : &e;
    if (head->Kind == TAstExpr::Ident && (FWith.empty() || [&] {
            bool found = false;
            WithMember(head->Name, head->Pos, found);
            return !found;
        }())) {
        TSymbol* sym = Lookup(head->Name);
        if (sym && sym->Kind == TSymbol::SMagic) {
            sym->Used = true;
            static const std::vector<PExpr> none;
            TMagicOut m = Magic(sym->MagicId, e.Kind == TAstExpr::Call ? e.Args : none, e.Pos, true);
            if (m.Stmt)
                return std::move(m.Stmt);
            auto st = std::make_unique<TExprStmt>(std::move(m.Expr.Node));
            st->Pos = s.Pos;
            return st;
        }
    }
    if (e.Kind != TAstExpr::Call && e.Kind != TAstExpr::Ident && e.Kind != TAstExpr::Field)
        Error(e.Pos, "Statement expected but expression found");
    TCExpr c = Designate(e);
    if (c.Kind == TCExpr::TypeRef)
        Error(e.Pos, "Statement expected but type found");
    c = Materialize(std::move(c));
    if (c.Type && c.Type->Kind == TTypeKind::Proc && e.Kind != TAstExpr::Call)
        c = Call(std::move(c), {}, e.Pos, true); // "P;" with a routine variable P calls it
    TNode* n = c.Node.get();
    if (!dynamic_cast<TCallScriptNode*>(n) && !dynamic_cast<TCallNativeNode*>(n)
        && !dynamic_cast<TCallIndirectNode*>(n) && !dynamic_cast<TConstructNode*>(n))
        Error(e.Pos, "Statement expected but expression found");
    auto st = std::make_unique<TExprStmt>(std::move(c.Node));
    st->Pos = s.Pos;
    return st;
}

PStmtNode TCompiler::For(const TAstStmt& s)
{
    TSymbol* v = Lookup(s.Name);
    if (!v)
        Error(s.Pos, "Unknown identifier '" + s.Name + "'");
    if (v->Kind != TSymbol::SVar || v->Store == TSymbol::Ref || v->ReadOnly)
        Error(s.Pos, "For loop control variable must be a simple local variable");
    if (!v->Type->IsOrdinal())
        Error(s.Pos, "For loop control variable must have an ordinal type");
    v->Used = true;
    PNode from = ExprTo(*s.A, v->Type);
    PNode to = ExprTo(*s.B, v->Type);
    ++FCtx.Loops;
    PStmtNode body = Stmt(*s.Then);
    --FCtx.Loops;
    if (v->Store == TSymbol::Local) {
        auto f = std::make_unique<TForLocalStmt>();
        f->Slot = v->Slot;
        f->From = std::move(from);
        f->To = std::move(to);
        f->Down = s.Down;
        f->Body = std::move(body);
        f->Pos = s.Pos;
        return f;
    }
    auto f = std::make_unique<TForStmt>();
    f->Var = std::make_unique<TGlobalNode>(v->Slot);
    f->From = std::move(from);
    f->To = std::move(to);
    f->Down = s.Down;
    f->Body = std::move(body);
    f->Tag = v->Type->OrdTag();
    f->Pos = s.Pos;
    return f;
}

PStmtNode TCompiler::Case(const TAstStmt& s)
{
    TCExpr sel = Expr(*s.Cond);
    if (!sel.Type || (!sel.Type->IsOrdinal() && sel.Type->Kind != TTypeKind::String))
        Error(s.Cond->Pos, "Ordinal or string expression expected");
    const TScriptType* st = sel.Type;
    auto c = std::make_unique<TCaseStmt>();
    c->IsString = st->Kind == TTypeKind::String;
    c->Sel = std::move(sel.Node);
    c->Pos = s.Pos;
    for (const auto& br : s.Branches) {
        const size_t index = c->Branches.size();
        for (const auto& lab : br.Labels) {
            const TAstExpr* lo = lab->Kind == TAstExpr::Range ? lab->A.get() : lab.get();
            const TAstExpr* hi = lab->Kind == TAstExpr::Range ? lab->B.get() : nullptr;
            TCaseStmt::TLabel l;
            l.Branch = index;
            if (c->IsString) {
                if (hi)
                    Error(lab->Pos, "Ranges are not allowed for string selectors");
                PNode v = ExprTo(*lo, FT->String);
                auto* k = dynamic_cast<TConstNode*>(v.get());
                if (!k)
                    Error(lo->Pos, "Constant expression expected");
                l.S = k->V.StrRef();
            } else {
                PNode a = ExprTo(*lo, st->Kind == TTypeKind::Integer ? FT->Int64 : st);
                auto* ka = dynamic_cast<TConstNode*>(a.get());
                if (!ka)
                    Error(lo->Pos, "Constant expression expected");
                l.Lo = l.Hi = ka->V.u.I;
                if (hi) {
                    PNode b = ExprTo(*hi, st->Kind == TTypeKind::Integer ? FT->Int64 : st);
                    auto* kb = dynamic_cast<TConstNode*>(b.get());
                    if (!kb)
                        Error(hi->Pos, "Constant expression expected");
                    l.Hi = kb->V.u.I;
                }
            }
            c->Labels.push_back(std::move(l));
        }
        c->Branches.push_back(br.Body ? Stmt(*br.Body) : nullptr);
    }
    if (!s.Body.empty())
        c->Else = Block(s.Body, s.Pos);
    return c;
}

PStmtNode TCompiler::TryExcept(const TAstStmt& s)
{
    auto t = std::make_unique<TTryExceptStmt>();
    t->Pos = s.Pos;
    t->Body = Block(s.Body, s.Pos);
    if (!s.HasHandlers) {
        TTryExceptStmt::THandler h;
        h.Class = nullptr;
        h.Body = Block(s.Body2, s.Pos);
        t->Handlers.push_back(std::move(h));
        return t;
    }
    for (const auto& ah : s.Handlers) {
        TTryExceptStmt::THandler h;
        const TScriptClass* cls = FClasses.Find(ah.TypeName);
        if (!cls) {
            TSymbol* sym = Lookup(ah.TypeName);
            if (sym && sym->Kind == TSymbol::SType && sym->Type->Kind == TTypeKind::Class)
                cls = sym->Type->Class;
        }
        if (!cls)
            Error(ah.Pos, "Unknown exception class '" + ah.TypeName + "'");
        h.Class = cls;
        FScopes.emplace_back();
        if (!ah.VarName.empty()) {
            TSymbol* v = Declare(TSymbol::SVar, ah.VarName, ah.Pos);
            v->Type = ClassType(cls);
            v->Slot = AllocSlot(v->Type, ah.VarName);
            v->Store = FCtx.Fn ? TSymbol::Local : TSymbol::Global;
            v->ReadOnly = true;
            h.Slot = static_cast<int32_t>(v->Slot);
            h.Global = !FCtx.Fn;
        }
        h.Body = ah.Body ? Stmt(*ah.Body) : nullptr;
        PopScope();
        t->Handlers.push_back(std::move(h));
    }
    if (!s.Body2.empty()) {
        TTryExceptStmt::THandler h;
        h.Class = nullptr;
        h.Body = Block(s.Body2, s.Pos);
        t->Handlers.push_back(std::move(h));
    }
    return t;
}

PStmtNode TCompiler::With(const TAstStmt& s)
{
    auto w = std::make_unique<TWithStmt>();
    w->Pos = s.Pos;
    const size_t depth = FWith.size();
    for (const auto& e : s.WithExprs) {
        TCExpr v = Expr(*e);
        if (!v.Type || (v.Type->Kind != TTypeKind::Record && v.Type->Kind != TTypeKind::Class))
            Error(e->Pos, "Record or object expected");
        TWithStmt::TInit init;
        init.Global = !FCtx.Fn;
        init.Slot = AllocSlot(v.Type->Kind == TTypeKind::Record ? FT->Variant : v.Type, "");
        init.ByRef = v.Type->Kind == TTypeKind::Record;
        if (init.ByRef && (!v.LValue || !dynamic_cast<TLValue*>(v.Node.get())))
            Error(e->Pos, "A record in a with statement must be a variable");
        init.Expr = std::move(v.Node);
        FWith.push_back({ v.Type, init.Slot, init.Global });
        w->Inits.push_back(std::move(init));
    }
    w->Body = s.Then ? Stmt(*s.Then) : nullptr;
    FWith.resize(depth);
    return w;
}

PStmtNode TCompiler::Stmt(const TAstStmt& s)
{
    switch (s.Kind) {
    case TAstStmt::Empty:
        return nullptr;
    case TAstStmt::Assign:
        return Assign(s);
    case TAstStmt::Call:
        return CallStmt(s);
    case TAstStmt::Block:
        return Block(s.Body, s.Pos);
    case TAstStmt::If: {
        auto st = std::make_unique<TIfStmt>();
        st->Pos = s.Pos;
        st->Cond = ExprTo(*s.Cond, FT->Boolean);
        st->Then = s.Then ? Stmt(*s.Then) : nullptr;
        st->Else = s.Else ? Stmt(*s.Else) : nullptr;
        return st;
    }
    case TAstStmt::While: {
        auto st = std::make_unique<TWhileStmt>();
        st->Pos = s.Pos;
        st->Cond = ExprTo(*s.Cond, FT->Boolean);
        ++FCtx.Loops;
        st->Body = s.Then ? Stmt(*s.Then) : nullptr;
        --FCtx.Loops;
        return st;
    }
    case TAstStmt::Repeat: {
        auto st = std::make_unique<TRepeatStmt>();
        st->Pos = s.Pos;
        ++FCtx.Loops;
        st->Body = Block(s.Body, s.Pos);
        --FCtx.Loops;
        st->Cond = ExprTo(*s.Cond, FT->Boolean);
        return st;
    }
    case TAstStmt::For:
        return For(s);
    case TAstStmt::Case:
        return Case(s);
    case TAstStmt::TryExcept:
        return TryExcept(s);
    case TAstStmt::TryFinally: {
        auto st = std::make_unique<TTryFinallyStmt>();
        st->Pos = s.Pos;
        st->Body = Block(s.Body, s.Pos);
        st->Final = Block(s.Body2, s.Pos);
        return st;
    }
    case TAstStmt::Raise: {
        auto st = std::make_unique<TRaiseStmt>();
        st->Pos = s.Pos;
        if (s.A) {
            TCExpr v = Expr(*s.A);
            if (!v.Type || v.Type->Kind != TTypeKind::Class)
                Error(s.A->Pos, "Exception object expected");
            st->Obj = std::move(v.Node);
        }
        return st;
    }
    case TAstStmt::With:
        return With(s);
    }
    Error(s.Pos, "Statement expected");
}

// ================================================================ declarations

void TCompiler::Decls(const std::vector<PDecl>& decls, std::vector<PStmtNode>* inits)
{
    for (const auto& d : decls) {
        switch (d->Kind) {
        case TAstDecl::DConst: {
            PNode n;
            const TScriptType* t = nullptr;
            if (d->Type) {
                t = ResolveType(*d->Type, "");
                n = ExprTo(*d->Value, t);
            } else {
                TCExpr c = Expr(*d->Value);
                t = c.Type;
                n = std::move(c.Node);
            }
            auto* k = dynamic_cast<TConstNode*>(n.get());
            if (!k || !t)
                Error(d->Value->Pos, "Constant expression expected");
            TSymbol* s = Declare(TSymbol::SConst, d->Names[0], d->NamePos[0]);
            s->Type = t;
            s->Value = k->V;
            break;
        }
        case TAstDecl::DType: {
            // Declared first so that a routine type can name itself in messages.
            const TScriptType* t = ResolveType(*d->Type, d->Names[0]);
            TSymbol* s = Declare(TSymbol::SType, d->Names[0], d->NamePos[0]);
            s->Type = t;
            break;
        }
        case TAstDecl::DVar: {
            const TScriptType* t = ResolveType(*d->Type, "");
            if (t->Kind == TTypeKind::Array && t->Count() > MaxArrayElements)
                Error(d->Type->Pos, "Array too large");
            for (size_t i = 0; i < d->Names.size(); ++i) {
                TSymbol* s = Declare(TSymbol::SVar, d->Names[i], d->NamePos[i]);
                s->Type = t;
                s->Store = FCtx.Fn ? TSymbol::Local : TSymbol::Global;
                s->Slot = AllocSlot(t, d->Names[i]);
                s->HintUnused = FCtx.Fn != nullptr;
                if (d->Value) {
                    if (d->Names.size() != 1)
                        Error(d->Value->Pos, "Only one variable can be initialized");
                    PNode v = ExprTo(*d->Value, t);
                    if (!dynamic_cast<TConstNode*>(v.get()))
                        Error(d->Value->Pos, "Constant expression expected");
                    TCExpr target
                        = Val(s->Store == TSymbol::Local ? PNode(std::make_unique<TLocalNode>(s->Slot))
                                                         : PNode(std::make_unique<TGlobalNode>(s->Slot)),
                            t, d->NamePos[i], false);
                    inits->push_back(StoreTo(std::move(target), std::move(v), d->NamePos[i]));
                }
            }
            break;
        }
        case TAstDecl::DRoutine:
            RoutineDecl(*d->Routine);
            break;
        }
    }
}

void TCompiler::RoutineDecl(const TAstRoutine& r)
{
    if (FCtx.Fn)
        Error(r.Pos, "Nested routines are not supported");
    if (r.External)
        Error(r.Pos, "External routines are not supported");
    std::shared_ptr<TSignature> sig = ResolveSig(r.Sig);
    TSymbol* sym = nullptr;
    auto& scope = FScopes.back();
    auto found = scope.find(Lower(r.Name));
    if (found != scope.end()) {
        sym = found->second;
        if (sym->Kind != TSymbol::SRoutine || sym->Defined || r.Forward)
            Error(r.Pos, "Identifier redeclared: '" + r.Name + "'");
        const bool omitted = r.Sig.Params.empty() && !r.Sig.Result;
        if (!omitted && !SigEqual(*sig, *sym->Fn->Sig))
            Error(r.Pos, "Declaration of '" + r.Name + "' differs from the previous declaration");
        sig = sym->Fn->Sig;
    } else {
        sym = Declare(TSymbol::SRoutine, r.Name, r.Pos);
        FProg->Functions.push_back(std::make_unique<TFunction>());
        sym->Fn = FProg->Functions.back().get();
        sym->Fn->Name = r.Name;
        sym->Fn->Pos = r.Pos;
        sym->Fn->Sig = sig;
    }
    if (r.Forward) {
        FForwards.push_back(sym);
        return;
    }
    sym->Defined = true;
    TFunction* fn = sym->Fn;
    fn->Pos = r.Pos;

    const TCtx saved = FCtx;
    FCtx = TCtx();
    FCtx.Fn = fn;
    FCtx.FnSym = sym;
    FCtx.FirstLocal = 1 + static_cast<uint32_t>(sig->Params.size());
    fn->LocalTypes.clear();
    fn->NumSlots = FCtx.FirstLocal;
    FScopes.emplace_back();
    try {
        for (size_t i = 0; i < sig->Params.size(); ++i) {
            const TParamInfo& p = sig->Params[i];
            TSymbol* ps = Declare(TSymbol::SVar, p.Name, r.Pos);
            ps->Type = p.Type;
            ps->Slot = 1 + static_cast<uint32_t>(i);
            ps->Store
                = (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out) ? TSymbol::Ref : TSymbol::Local;
            ps->ReadOnly = p.Mode == TParamMode::Const;
        }
        if (sig->Result) {
            TSymbol* res = Declare(TSymbol::SVar, "Result", r.Pos);
            res->Type = sig->Result;
            res->Slot = 0;
            res->Store = TSymbol::Local;
        }
        std::vector<PStmtNode> inits;
        Decls(r.Decls, &inits);
        auto body = std::make_unique<TBlockStmt>();
        body->Pos = r.Body->Pos;
        for (auto& i : inits)
            body->Body.push_back(std::move(i));
        for (const auto& st : r.Body->Body)
            if (PStmtNode n = Stmt(*st))
                body->Body.push_back(std::move(n));
        fn->Single = body->Body.size() == 1 ? body->Body[0].get() : nullptr;
        fn->Body = std::move(body);
        PopScope();
        auto fresh = [](const TValue& v) { return v.IsHeap() && v.u.H != nullptr; };
        if (sig->Result) {
            fn->ResultInit = DefaultValue(sig->Result);
            fn->ResultFresh = fresh(fn->ResultInit);
        }
        fn->LocalInits.clear();
        fn->LocalsFresh = false;
        for (const TScriptType* t : fn->LocalTypes) {
            fn->LocalInits.push_back(DefaultValue(t));
            fn->LocalsFresh = fn->LocalsFresh || fresh(fn->LocalInits.back());
        }
    } catch (...) {
        FCtx = saved;
        throw;
    }
    FCtx = saved;
}

std::unique_ptr<TProgram> TCompiler::Compile(const std::string& text)
{
    FProg = std::make_unique<TProgram>();
    FProg->Types = std::make_unique<TTypeTable>();
    FT = FProg->Types.get();
    try {
        TAstProgram ast = ParseProgram(text, FOptions);
        Builtins();
        FScopes.emplace_back(); // the script's own declarations
        std::vector<PStmtNode> inits;
        Decls(ast.Decls, &inits);
        for (TSymbol* f : FForwards)
            if (!f->Defined)
                Error(f->Pos, "Unsatisfied forward or external declaration: '" + f->Name + "'");
        if (ast.Main) {
            auto main = std::make_unique<TBlockStmt>();
            main->Pos = ast.Main->Pos;
            for (auto& i : inits)
                main->Body.push_back(std::move(i));
            main->Body.push_back(Block(ast.Main->Body, ast.Main->Pos));
            FProg->Main = std::move(main);
        }
        if (ast.Finalize)
            FProg->Finalize = Block(ast.Finalize->Body, ast.Finalize->Pos);
        FScopes.clear();
    } catch (const ECompileError& e) {
        Note(TScriptMessage::Error, e.Pos, e.what());
        return nullptr;
    }
    return std::move(FProg);
}

} // namespace

std::unique_ptr<TProgram> CompileScript(const std::string& text, const TScriptOptions& options,
    const TScriptFunctionRegistry& functions, const TScriptClassRegistry& classes,
    const TScriptMessageSink& sink)
{
    TCompiler c(options, functions, classes, sink);
    return c.Compile(text);
}

} // namespace KtScript
