// The checker's types stage: type declarations, signatures, constants.
#include "script/ScriptCheckerImpl.h"

namespace KtScript
{
namespace Checker
{

// ================================================================ types

const TScriptType* TCompiler::NamedType(const std::string& name, TScriptPos pos)
{
    // Searches the script's scopes from the innermost outwards, then the built-in types, then the
    // classes in FClasses. The nearest symbol of that name decides: if it is not a type the search
    // fails at once, even when an outer scope has a type so named.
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
    // type may be null if the caller does not need it. The result is the stored ordinal, so 'A'
    // gives 65 and the third name of an enum gives 2.
    TCExpr c = Expr(e);
    if (!c.IsConst() || !c.Type || !c.Type->IsOrdinal())
        Error(e.Pos, "Ordinal constant expression expected");
    if (type)
        *type = c.Type;
    return c.ConstValue().u.I;
}

// Builds the type for a type expression. A plain name returns the existing object, so an alias is
// the very same type as its original; the other forms create new types, and nested parts get an
// empty name.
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
        // Since lo <= hi holds here, one test at each end is enough: 0..10 gets 32 bits and
        // 0..3000000000 gets 64.
        r->IntSize = lt->Kind == TTypeKind::Integer
            ? (lo >= INT32_MIN && hi <= INT32_MAX ? TIntSize::S32 : TIntSize::S64)
            : lt->IntSize;
        if (lt->Kind == TTypeKind::Enum) {
            // A subrange of a subrange refers to the original enum, whose identity TypesEqual
            // compares.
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
        // The names become constants of the current scope, numbered from 0: (Red, Green, Blue)
        // gives 0, 1 and 2, with High at 2.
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
        // Elements must lie within 0..255, so 1..300 fails by its upper bound and -1..5 by its
        // lower one.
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
                // Fields are added one by one, so this also finds a repeat within one group, as in
                // a, a: Integer.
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
        // Dimensions are nested from the last to the first. array[1..2, 0..4] of T first makes
        // array[0..4] of T, with total at 5, then an array[1..2] of that, with total at 10. The
        // outermost type alone receives name.
        for (size_t k = t.Ranges.size(); k-- > 0;) {
            const TScriptType* it = ResolveType(*t.Ranges[k], "");
            if (!it->IsOrdinal())
                Error(t.Ranges[k]->Pos, "Ordinal type required");
            if (it->Low > it->High)
                Error(t.Ranges[k]->Pos, "Low bound exceeds high bound");
            const int64_t count = it->High - it->Low + 1;
            // Dividing the limit by count tests the product without computing it, so total cannot
            // overflow.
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
        // An array written directly in a parameter list becomes an open array, while the name of
        // an array type resolves to that type as usual.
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
            // The default is converted to the parameter's type first and must be a constant after
            // that, because the signature stores its value.
            PNode n = Coerce(std::move(d), t, p.Default->Pos);
            auto* c = dynamic_cast<TConstNode*>(n.get());
            if (!c)
                Error(p.Default->Pos, "Constant expression expected");
            def = c->V;
        }
        // Names declared together share type, mode and default: a, b: Integer = 5 makes two
        // parameters, both defaulting to 5.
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

// Resolves a host heading on first use and caches it by the heading's address. An error is raised
// again with the routine's name added, and nothing is cached then.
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

// Compares the number and types of parameters, the result, and whether each parameter is passed by
// reference. Var and out count as equal, as do the remaining modes among themselves; names and
// defaults are ignored.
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

// Compares by structure where a case below allows it. Kinds without a case, such as records, are
// equal just when both pointers are the same object.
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
        // A set without a Base matches any other set, and two integer bases match whatever their
        // ranges.
        return !a->Base || !b->Base || OrdCompatible(a->Base, b->Base)
            || (a->Base->Kind == TTypeKind::Integer && b->Base->Kind == TTypeKind::Integer);
    case TTypeKind::Proc:
        return a->Sig && b->Sig && SigEqual(*a->Sig, *b->Sig);
    default:
        return false;
    }
}

} // namespace Checker
} // namespace KtScript
