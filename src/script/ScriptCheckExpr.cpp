// The checker's expressions stage: designators, conversions, operators,
// members, indexing and calls, each turned into the node for its types.
#include "script/ScriptCheckerImpl.h"

namespace KtScript
{
namespace Checker
{

// ================================================================ expressions

TCExpr TCompiler::Val(PNode n, const TScriptType* t, TScriptPos pos, bool fold)
{
    // Callers that build something assignable set LValue on the returned expression themselves. A
    // null t is accepted: a call to a procedure arrives here with no result type, and whoever
    // needs a value must test Type before using it, as Coerce and Binary do.
    n->Pos = pos;
    // The ordinal's tag comes from the result type and is set before the folding below, so that a
    // constant made from this node is evaluated with the tag already in place.
    if (auto* o = dynamic_cast<TOrdExpr*>(n.get()); o && t && t->IsOrdinal())
        o->Tag = t->OrdTag();
    // The caller asks for folding only when the operands are constants. The node is then evaluated
    // once, at compile time, and replaced by its value: 2 + 3 leaves a constant 5 in the tree. An
    // error raised by that evaluation is reported as a compile error at pos instead of surfacing
    // when the script runs.
    if (fold) {
        try {
            TValue v = n->Eval(FFold);
            n = std::make_unique<TConstNode>(std::move(v));
            // The constant is a new node that takes the place of the one stamped above, so it
            // needs the position again.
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

// Resolves a bare name against the open "with" blocks. found tells the caller whether the returned
// expression is meaningful; when it is false the result is empty and the ordinary symbol lookup
// has to follow.
TCExpr TCompiler::WithMember(const std::string& name, TScriptPos pos, bool& found)
{
    found = true;
    // Walks from the innermost "with" to the outermost, so that an inner block hides a member of
    // the same name in an outer one.
    for (auto it = FWith.rbegin(); it != FWith.rend(); ++it) {
        const TWithEntry& w = *it;
        if (w.Type->Kind == TTypeKind::Record) {
            for (size_t i = 0; i < w.Type->Fields.size(); ++i)
                if (SameName(w.Type->Fields[i].Name, name)) {
                    // The slot of a record entry is read through a reference node, the same kind
                    // that serves by-reference parameters, and the field is marked assignable
                    // below. For "with R do X := 1" the name X becomes the field node on R's slot.
                    auto node = std::make_unique<TFieldNode>(
                        std::make_unique<TRefParamNode>(w.Slot, w.Global), static_cast<uint32_t>(i));
                    TCExpr r = Val(std::move(node), w.Type->Fields[i].Type, pos, false);
                    r.LValue = true;
                    return r;
                }
        } else {
            // Entries that are not records are taken to be of a class type; Class is used without
            // a further check, so nothing else may be pushed onto FWith.
            const TScriptClass* c = w.Type->Class;
            // Member reports an error for a name it does not know. Asking the class first avoids
            // that and lets the search continue with the next outer "with", and finally with the
            // normal scopes.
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

// Gathers plain pointers to the elements for the overload below; the tree keeps owning them. The
// split exists because ExprTo also has to pass a single expression that is not wrapped in an
// ArrayConst node.
PNode TCompiler::ArrayConst(const TAstExpr& e, const TScriptType* to)
{
    std::vector<const TAstExpr*> elems;
    for (const auto& a : e.Args)
        elems.push_back(a.get());
    return ArrayConst(e, to, elems.data(), elems.size());
}

PNode TCompiler::ArrayConst(const TAstExpr& e, const TScriptType* to, const TAstExpr* const* elems, size_t n)
{
    // A fixed array must receive exactly its declared number of elements, while a dynamic array
    // takes its length from the list. Two values for a three-element array give "Number of
    // elements (2) differs from declaration (3)".
    if (to->Kind != TTypeKind::Array && to->Kind != TTypeKind::DynArray)
        Error(e.Pos, "Incompatible types: '" + to->Describe() + "' and 'array constant'");
    if (to->Kind == TTypeKind::Array && static_cast<int64_t>(n) != to->Count())
        Error(e.Pos,
            "Number of elements (" + std::to_string(n) + ") differs from declaration ("
                + std::to_string(to->Count()) + ")");
    auto* h = new TListHeap;
    TValue v = TValue::Heap(TVKind::Arr, h);
    for (size_t i = 0; i < n; ++i) {
        // Going through ExprTo converts each element to the element type and also handles further
        // dimensions: a nested "(...)" is again an ArrayConst and comes back here with to->Elem as
        // its type. Because conversions of constants are folded, an integer in an array of Double
        // still ends up as a constant node and passes the test below.
        PNode item = ExprTo(*elems[i], to->Elem);
        auto* k = dynamic_cast<TConstNode*>(item.get());
        if (!k)
            Error(StartPos(*elems[i]), "Constant expression expected");
        h->Items.push_back(k->V);
    }
    auto c = std::make_unique<TConstNode>(std::move(v));
    c->Pos = e.Pos;
    return c;
}

// Compiles an expression without forcing it to be a value. Names of types, routines, methods and
// properties come back as references, so the context can still decide to cast, call, index or take
// an address; a caller that needs a value passes the result to Materialize. Several cases end in
// Error with no break or return after it, which relies on Error not returning.
TCExpr TCompiler::Designate(const TAstExpr& e)
{
    switch (e.Kind) {
    case TAstExpr::ArrayConst:
        Error(e.Pos, "An array constant is only allowed as the value of a typed constant");
    case TAstExpr::IntLit:
        // The literal's size picks its type: 2147483647 still fits 32 bits and is an Integer,
        // 2147483648 becomes an Int64. This in turn decides the width of the arithmetic it takes
        // part in.
        return Const(
            TValue::Int(e.IVal), e.IVal >= INT32_MIN && e.IVal <= INT32_MAX ? FT->Integer : FT->Int64, e.Pos);
    case TAstExpr::FloatLit:
        return Const(TValue::Float(e.FVal), FT->Double, e.Pos);
    case TAstExpr::StrLit:
        // A literal of exactly one byte is a Char, so it can be a set element, a case label or an
        // ordinal operand. Where a String is wanted, Coerce widens it.
        if (e.Text.size() == 1)
            return Const(TValue::Char(static_cast<unsigned char>(e.Text[0])), FT->Char, e.Pos);
        return Const(TValue::Str(e.Text), FT->String, e.Pos);
    case TAstExpr::Nil:
        return Const(TValue(), FT->Nil, e.Pos);
    case TAstExpr::Ident: {
        // Members of open "with" blocks win over any declared symbol of the same name, so they are
        // tried before Lookup.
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
            // A named constant is copied into the tree as its value, which lets expressions built
            // from it fold as literals do.
            return Const(s->Value, s->Type, e.Pos);
        case TSymbol::SType: {
            TCExpr r;
            r.Kind = TCExpr::TypeRef;
            r.Type = s->Type;
            r.Pos = e.Pos;
            return r;
        }
        // The storage class chooses the node: a local slot, a global slot, or a slot that refers
        // to a variable elsewhere. The value is known only at run time, hence no folding. A
        // read-only symbol still yields a value but is not assignable, which also keeps it from
        // being passed to a var parameter.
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
        // The remaining symbol kinds are routines. They are not called yet, because the name may
        // be followed by arguments or stand where a routine value is expected; Call later tells
        // script, native and built-in routines apart by Sym->Kind.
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
    // Only a routine written in the script has an address; native and built-in ones are refused.
    // The constant gets a fresh procedural type that carries the routine's signature, which is
    // what later compatibility checks compare, so it does not matter that the type object itself
    // is new.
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

// Turns whatever Designate returned into a value. A routine, method or constructor named without
// parentheses is called with no arguments, and a property is read through its getter. The result
// may still have a null Type when the thing called was a procedure.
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
        // A property's heading is read like a routine's: its parameters are the indexes and its
        // result is the property's type. A property with parameters must therefore have been
        // through Index, which fills IndexArgs and sets HasIndex.
        auto sig = HostSig(p->Heading);
        if (!c.HasIndex && !sig->Params.empty())
            Error(c.Pos, "Property '" + p->Name + "' needs an index");
        auto n = std::make_unique<TCallNativeNode>();
        // Reading a property runs host code, so it counts as a call. Binary uses this counter to
        // decide whether the right side of "and" or "or" may be skipped.
        ++FCalls;
        // The node keeps a pointer into the property definition, so the registered class must
        // outlive the compiled script.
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

// Compiles an expression for a known target type. The forms whose meaning depends on that target
// (array constants, "[...]", routine names) are handled first; everything else is compiled on its
// own and then converted by Coerce.
PNode TCompiler::ExprTo(const TAstExpr& e, const TScriptType* to)
{
    if (e.Kind == TAstExpr::ArrayConst)
        return ArrayConst(e, to);
    // Because of that ambiguity the expression is compiled once to see its type. If it is not
    // itself an array, it is compiled again as the only element: "(5)" for a one-element array of
    // Integer becomes an array holding 5. If it is an array, such as another constant, it is
    // converted as a whole.
    if (to->Kind == TTypeKind::Array && to->Count() == 1 && e.Kind != TAstExpr::SetCtor && FConstValue) {
        // "(x)" for a one-element array is a parenthesized expression to the parser.
        TCExpr v = Expr(e);
        if (v.Type && v.Type->Kind != TTypeKind::Array) {
            const TAstExpr* one[] = { &e };
            return ArrayConst(e, to, one, 1);
        }
        return Coerce(std::move(v), to, StartPos(e));
    }
    // With an array target, "[a, b]" builds an array instead of a set. Elements for an "array of
    // const" are converted to Variant, others to the declared element type. A fixed array does not
    // accept this form.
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
    // Passing the target's base type makes the elements be checked against it, and gives an empty
    // "[]" the proper set type, so that the comparison in Coerce succeeds.
    if (e.Kind == TAstExpr::SetCtor && to->Kind == TTypeKind::Set)
        return Coerce(SetCtor(e, to->Base), to, e.Pos);
    // When a procedural type is wanted, a bare routine name means the routine itself. It must be
    // caught here, since the general path at the end would materialize it and so call it.
    if (e.Kind == TAstExpr::AddrOf || (e.Kind == TAstExpr::Ident && to->Kind == TTypeKind::Proc)) {
        TCExpr t = e.Kind == TAstExpr::AddrOf ? Designate(*e.A) : Designate(e);
        if (t.Kind == TCExpr::RoutineRef && t.Sym->Kind == TSymbol::SRoutine) {
            // For a procedural target the signatures must agree. A Variant target takes any script
            // routine, but only with "@", because a bare name gets into this block only when the
            // target is procedural.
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
        // The name was not a script routine, for instance a variable that already holds a routine
        // value, or a function to call for one. It is taken as an ordinary value and converted.
        return Coerce(Materialize(std::move(t)), to, e.Pos);
    }
    return Coerce(Expr(e), to, StartPos(e));
}

// The single place for implicit conversions. It returns the node untouched when the value already
// fits, wraps it in a conversion node when it must change, or reports the types as incompatible.
// An expression that is still a reference is materialized first.
PNode TCompiler::Coerce(TCExpr e, const TScriptType* to, TScriptPos pos)
{
    if (e.Kind != TCExpr::Value)
        e = Materialize(std::move(e));
    const TScriptType* from = e.Type;
    if (!from)
        Error(pos, "Expression expected but procedure call found");
    if (from == to)
        return std::move(e.Node);
    // Taken before e.Node is moved away. With it, converting a constant gives a constant again:
    // the integer 2 passed where a Double is wanted is stored as 2.0, with no conversion left for
    // run time.
    const bool isConst = e.IsConst();
    auto fold = [&](PNode n, const TScriptType* t) { return Val(std::move(n), t, pos, isConst).Node; };
    // A value goes into a Variant without a conversion node. The kinds listed are refused; a
    // routine value can still reach a Variant through "@", which ExprTo handles before coming
    // here.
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
    // What a Variant holds is known only at run time, so the check and the conversion are left to
    // a node that knows the target type. Kinds outside this list cannot be extracted from a
    // Variant and fail at compile time.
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
        // If the source range lies inside the target range no work is needed. Otherwise a constant
        // is checked now, so 300 for a 0..255 type is a compile error, while a computed value gets
        // a cast to the target's storage size.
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
        // Compatible ordinals share one representation, so the node passes unchanged; only a
        // constant can be checked against the target's bounds here.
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
    // A Char needs a real conversion because it is stored as an ordinal value and not as text.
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
    // Records match only by being the very same type object, and that case has already returned at
    // the from == to test above.
    case TTypeKind::Record:
        break;
    case TTypeKind::Array:
    case TTypeKind::DynArray:
        // nil assigned to a dynamic array becomes an array value without a list behind it, instead
        // of the untyped nil constant, so the value keeps its array kind.
        if (from->Kind == TTypeKind::Nil && to->Kind == TTypeKind::DynArray)
            return fold(std::make_unique<TConstNode>(TValue::Heap(TVKind::Arr, nullptr)), to);
        if (TypesEqual(from, to))
            return std::move(e.Node);
        break;
    // An open array parameter accepts fixed, dynamic and other open arrays as long as the element
    // types are equal; the length and the index range play no part.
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
    // Objects convert implicitly only towards an ancestor class. The other direction needs "as" or
    // a cast, both of which go through TAsNode. nil becomes a typed empty object reference.
    case TTypeKind::Class:
        if (from->Kind == TTypeKind::Nil)
            return fold(std::make_unique<TConstNode>(TValue::NilObj()), to);
        if (from->Kind == TTypeKind::Class && from->Class->InheritsFrom(to->Class))
            return std::move(e.Node);
        break;
    default:
        break;
    }
    // Reached by each case above that ended in break, and by target kinds that have no case of
    // their own.
    Incompatible(pos, to, from);
}

namespace
{
// These tags carry no data. They let the cmpNode lambda in Binary choose between the integer and
// the float family of comparison nodes through the type of its first argument.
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
    // The variable node is dropped and only its slot number is kept, so reading the operand needs
    // no call through a child node. Any other left operand stays a node owned by the source.
    if (auto* l = dynamic_cast<TLocalNode*>(a.get()))
        return std::make_unique<N<TSrcLocal>>(TSrcLocal { l->Slot }, k);
    if (auto* g = dynamic_cast<TGlobalNode*>(a.get()))
        return std::make_unique<N<TSrcGlobal>>(TSrcGlobal { g->Slot }, k);
    return std::make_unique<N<TSrcNode>>(TSrcNode { std::move(a) }, k);
}
// WithSource wants a template with one parameter, the operand source. This fixes the operator and
// the width beforehand so that only the source remains open.
template <TIntOp O, TIntSize W> struct TBinK {
    template <class S> using T = TIntBinKNode<O, S, W>;
};
// Bit operations and remainders of operands in a type's range stay in it:
// only sums, differences, products and quotients need the wrap.
constexpr bool StaysInRange(TIntOp o)
{
    return o == TIntOp::And || o == TIntOp::Or || o == TIntOp::Xor || o == TIntOp::Mod;
}
template <TIntOp O> PNode IntBin(TIntSize w, PNode a, PNode b)
{
    // S64 stands for "no wrap to 32 bits". Div is not among these operators because -2147483648
    // div -1 is 2147483648, which no longer fits 32 bits.
    if (StaysInRange(O))
        w = TIntSize::S64;
    if (w == TIntSize::S32)
        return std::make_unique<TIntBinNode<O, TIntSize::S32>>(std::move(a), std::move(b));
    if (w == TIntSize::U32)
        return std::make_unique<TIntBinNode<O, TIntSize::U32>>(std::move(a), std::move(b));
    return std::make_unique<TIntBinNode<O>>(std::move(a), std::move(b));
}
template <TIntOp O> PNode IntBinK(TIntSize w, PNode a, int64_t k)
{
    // With a divisor other than 0 and -1 the quotient is never larger in magnitude than the
    // dividend, so the wrap can be left out. The caller intOp guarantees this by sending those two
    // divisors elsewhere.
    if (StaysInRange(O) || O == TIntOp::Div) // the constant divisor is neither 0 nor -1
        w = TIntSize::S64;
    if (w == TIntSize::S32)
        return WithSource<TBinK<O, TIntSize::S32>::template T>(std::move(a), k);
    if (w == TIntSize::U32)
        return WithSource<TBinK<O, TIntSize::U32>::template T>(std::move(a), k);
    return WithSource<TBinK<O, TIntSize::S64>::template T>(std::move(a), k);
}
template <TCmp C> struct TCmpK {
    template <class S> using T = TIntCmpKNode<C, S>;
};
} // namespace

// Compiles both operands, then picks a node by operator and operand types. The order of the tests
// matters: "is" and "as" need a type on the right, "in" is settled before Variants, and a Variant
// on either side takes over before the static rules apply. The operand nodes are moved into the
// result, so each path may use them only once.
TCExpr TCompiler::Binary(const TAstExpr& e)
{
    const TOp op = e.Op;
    if (op == TOp::Is || op == TOp::As) {
        TCExpr l = Expr(*e.A);
        // Designate and not Expr, since the right side has to stay a type name; Expr would have to
        // produce a value.
        TCExpr r = Designate(*e.B);
        if (r.Kind != TCExpr::TypeRef || r.Type->Kind != TTypeKind::Class)
            Error(e.B->Pos, "Class type expected");
        if (!l.Type || (l.Type->Kind != TTypeKind::Class && l.Type->Kind != TTypeKind::Variant))
            Error(e.A->Pos, "Object expected");
        // For "is" the left side is first converted to TObject, which also unpacks a Variant. "as"
        // hands the operand to its node as it stands, and the result has the class named on the
        // right.
        if (op == TOp::Is)
            return Val(std::make_unique<TIsNode>(
                           Coerce(std::move(l), ClassType(FClasses.Find("TObject")), e.Pos), r.Type->Class),
                FT->Boolean, e.Pos, false);
        return Val(std::make_unique<TAsNode>(std::move(l.Node), r.Type->Class), r.Type, e.Pos, false);
    }
    TCExpr l = Expr(*e.A);
    // Taken after the left operand is compiled and before the right one, so a later difference
    // means that the right operand contains a call that counts.
    const uint32_t callsBeforeRight = FCalls;
    // A set constructor on the right takes its element type from the left: the base type for a set
    // operation, the operand's own type for "in". In "c in ['a'..'z']" the elements are checked
    // against the type of c.
    TCExpr r = (e.B->Kind == TAstExpr::SetCtor && l.Type && l.Type->Kind == TTypeKind::Set)
        ? SetCtor(*e.B, l.Type->Base)
        : (e.B->Kind == TAstExpr::SetCtor && op == TOp::In && l.Type) ? SetCtor(*e.B, l.Type)
                                                                      : Expr(*e.B);
    if (!l.Type)
        Error(e.A->Pos, "Expression expected but procedure call found");
    if (!r.Type)
        Error(e.B->Pos, "Expression expected but procedure call found");
    const bool fold = l.IsConst() && r.IsConst();
    // The types are kept in separate variables because the checks and the error text still need
    // them after the nodes have been moved.
    const TScriptType* lt = l.Type;
    const TScriptType* rt = r.Type;
    const TScriptPos pos = e.Pos;
    auto bad = [&]() -> TCExpr {
        Error(pos,
            "Operator not applicable to the operand types '" + lt->Describe() + "' and '" + rt->Describe()
                + "'");
    };

    // Handled ahead of the Variant branch, so a Variant on the left is refused, as it is not
    // ordinal. Two integer types are accepted whatever their ranges, and an untyped empty set has
    // no Base to compare with.
    if (op == TOp::In) {
        if (rt->Kind != TTypeKind::Set || !lt->IsOrdinal())
            bad();
        if (rt->Base && !OrdCompatible(lt, rt->Base)
            && !(lt->Kind == TTypeKind::Integer && rt->Base->Kind == TTypeKind::Integer))
            bad();
        return Val(std::make_unique<TInNode>(std::move(l.Node), std::move(r.Node)), FT->Boolean, pos, fold);
    }
    // The operation is chosen at run time from the values held, so only the result type is fixed
    // here: Boolean for a comparison, Variant for the rest. The range test relies on Eq to Ge
    // being adjacent in TOp.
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
        const TIntSize w = t->IntSize;
        PNode n;
        // A constant on the right with a computed left operand gets a node with the constant built
        // in: "x + 5" comes here, "5 + x" does not. Shifts have no such form. Division and
        // remainder by 0 or -1 are left to the general nodes, because the constant form omits the
        // handling these two need.
        if (!fold && r.IsConst() && o != TIntOp::Shl && o != TIntOp::Shr) {
            const int64_t k = r.ConstValue().u.I;
            if ((o != TIntOp::Div && o != TIntOp::Mod) || (k != 0 && k != -1)) {
                switch (o) {
                case TIntOp::Add:
                    n = IntBinK<TIntOp::Add>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Sub:
                    n = IntBinK<TIntOp::Sub>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Mul:
                    n = IntBinK<TIntOp::Mul>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Div:
                    n = IntBinK<TIntOp::Div>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Mod:
                    n = IntBinK<TIntOp::Mod>(w, std::move(l.Node), k);
                    break;
                case TIntOp::And:
                    n = IntBinK<TIntOp::And>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Or:
                    n = IntBinK<TIntOp::Or>(w, std::move(l.Node), k);
                    break;
                case TIntOp::Xor:
                    n = IntBinK<TIntOp::Xor>(w, std::move(l.Node), k);
                    break;
                default:
                    break;
                }
                return Val(std::move(n), t, pos, false);
            }
        }
        switch (o) {
        case TIntOp::Add:
            n = IntBin<TIntOp::Add>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Sub:
            n = IntBin<TIntOp::Sub>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Mul:
            n = IntBin<TIntOp::Mul>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Div:
            n = IntBin<TIntOp::Div>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Mod:
            n = IntBin<TIntOp::Mod>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::And:
            n = IntBin<TIntOp::And>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Or:
            n = IntBin<TIntOp::Or>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Xor:
            n = IntBin<TIntOp::Xor>(w, std::move(l.Node), std::move(r.Node));
            break;
        case TIntOp::Shl:
        case TIntOp::Shr:
            // A shift takes its width from the left operand alone; the type of the count has no
            // influence. The result type from IntResult is therefore replaced by Integer or Int64.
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
        // Integer operands are accepted too and become Double first. For "/" this holds even when
        // both are integers, so 7 / 2 gives 3.5.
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
        // An empty "[]" may have no base type, in which case the other operand's type is used, so
        // that "[] + s" keeps the element type of s. The inclusion tests give a Boolean instead of
        // a set.
        const TScriptType* t = lt->Base ? lt : rt;
        return Val(std::make_unique<TSetBinNode>(std::move(l.Node), std::move(r.Node), o),
            o == TSetOp::Le || o == TSetOp::Ge ? FT->Boolean : t, pos, fold);
    };

    switch (op) {
    case TOp::Add:
        // A chain of additions is flattened into one node. "a + b + c" is parsed as (a + b) + c;
        // the second step takes the two parts out of the first node and adds c, so the text is
        // joined once from three parts. IsChar runs parallel to Parts and must grow with it.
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
        // Integers are tested before the wider numeric case, so a sum turns into floating point
        // only when at least one side is a Float. Sub and Mul follow the same order.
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
            // If the right side contains a counted call, the node that evaluates both sides is
            // chosen, so the call takes place even when the left side already decides the result.
            // Without one, the other form is used. A native marked pure does not count and does
            // not force full evaluation.
            const bool complete = FCalls != callsBeforeRight;
            if (op == TOp::And && complete)
                n = std::make_unique<TBoolAndNode<true>>(std::move(l.Node), std::move(r.Node));
            else if (op == TOp::And)
                n = std::make_unique<TBoolAndNode<false>>(std::move(l.Node), std::move(r.Node));
            else if (op == TOp::Or && complete)
                n = std::make_unique<TBoolOrNode<true>>(std::move(l.Node), std::move(r.Node));
            else if (op == TOp::Or)
                n = std::make_unique<TBoolOrNode<false>>(std::move(l.Node), std::move(r.Node));
            else
                n = std::make_unique<TIntCmpNode<TCmp::Ne>>(std::move(l.Node), std::move(r.Node));
            // For "xor" the node is an inequality of the two Booleans: True xor True compares 1
            // with 1 and gives False.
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
        // Depends on TCmp listing its values in the same order as TOp does from Eq to Ge: TOp::Lt
        // lies two after Eq and so has to meet TCmp::Lt at 2. Changing the order of one enum
        // requires changing the other.
        const TCmp c = static_cast<TCmp>(static_cast<int>(op) - static_cast<int>(TOp::Eq));
        // The comparison is a template argument of the node, so the value c has to be turned into
        // one through this switch.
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
        // Ordinals are compared as integers. Integer types are allowed to differ in range, while
        // other ordinals must be compatible, so values of two unrelated enumerations do not get
        // through. A constant on the right again gets the node with the constant built in.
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
        // Two Chars were already compared as ordinals above. What arrives here has a String on at
        // least one side, and the Char, if there is one, is widened.
        if (IsStrLike(lt) && IsStrLike(rt)) {
            PNode a = Coerce(std::move(l), FT->String, pos);
            PNode b = Coerce(std::move(r), FT->String, pos);
            return Val(std::make_unique<TStrCmpNode>(std::move(a), std::move(b), c), FT->Boolean, pos, fold);
        }
        if (lt->Kind == TTypeKind::Set && rt->Kind == TTypeKind::Set) {
            // For sets "<=" and ">=" test inclusion, and setOp does its own type check. "<" and
            // ">" have no meaning for sets and end in the error below.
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
            // Only the kinds have to agree, or one side must be nil; two objects may be compared
            // even if their classes are unrelated. Ordering comparisons of references are refused.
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
        if (t->Kind == TTypeKind::Integer) {
            // The negative of an unsigned 32-bit value may not fit 32 bits: 4294967295 needs
            // -4294967295. Such operands therefore give Int64, as 64-bit ones do, and the smaller
            // types give Integer.
            const TScriptType* rt
                = t->IntSize == TIntSize::S64 || t->IntSize == TIntSize::U32 ? FT->Int64 : FT->Integer;
            return Val(std::make_unique<TIntNegNode>(std::move(a.Node), rt->IntSize), rt, e.Pos, fold);
        }
        if (t->Kind == TTypeKind::Float)
            return Val(std::make_unique<TFloatNegNode>(std::move(a.Node)), FT->Double, e.Pos, fold);
        // There is no separate negation for Variants; "-v" is built as 0 - v and follows the
        // Variant subtraction rules at run time.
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
        // "not" on a Variant is logical: the value is converted to Boolean first, even if it holds
        // an integer. A typed integer operand gets the bitwise form above.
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

// Builds a set from "[...]". The element type is the hint if there is one, otherwise that of the
// first element, and later elements have to be compatible with it.
TCExpr TCompiler::SetCtor(const TAstExpr& e, const TScriptType* elemHint)
{
    auto n = std::make_unique<TSetCtorNode>();
    const TScriptType* base = elemHint;
    bool allConst = true;
    for (const auto& el : e.Args) {
        const TAstExpr* lo = el->Kind == TAstExpr::Range ? el->A.get() : el.get();
        const TAstExpr* hi = el->Kind == TAstExpr::Range ? el->B.get() : nullptr;
        TSetCtorNode::TElem item;
        // Runs once for a single element and twice for a range, so both ends of "a..b" pass the
        // same type and bounds checks.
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
            // Set elements are limited to ordinals 0 to 255. Only constants can be tested here;
            // with a computed element the whole set is also no longer foldable.
            if (v.IsConst() && (v.ConstValue().u.I < 0 || v.ConstValue().u.I > 255))
                Error(v.Pos, "Set element out of range");
            (k == 0 ? item.Lo : item.Hi) = std::move(v.Node);
        }
        n->Elems.push_back(std::move(item));
    }
    // An empty "[]" without a hint gets the set type that has no base. Since a new type object is
    // made for each constructor that has a base, set types have to be compared with TypesEqual and
    // not by pointer.
    const TScriptType* t = FT->SetOfAny;
    if (base) {
        TScriptType* st = FT->New(TTypeKind::Set, "");
        st->Base = base;
        t = st;
    }
    return Val(std::move(n), t, e.Pos, allConst);
}

// Resolves "base.name". After a type name the member is a constructor or an enumeration value;
// otherwise the base is turned into a value first, so "F.X" calls the function F and then looks up
// X in its result.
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
            // A subrange of an enumeration has its names on the root type. The value is the
            // position in that list, so the second name gives 1, and the constant is typed as the
            // root.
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
                // A field can be assigned only if the record itself can. The record returned by a
                // function or read from a property is a temporary value, and so are its fields.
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
        // The property is not read yet: Index may still have to add index arguments, and an
        // assignment must not run the getter. The object node travels along in Obj. A property
        // takes precedence over a method of the same name.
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

// Compiles "base[args]". An indexed property takes all arguments as its own index and stays a
// reference. A property without index parameters is read first, and its value is then indexed.
TCExpr TCompiler::Index(TCExpr base, const std::vector<PExpr>& args, TScriptPos pos)
{
    if (base.Kind == TCExpr::PropRef && !base.HasIndex && !HostSig(base.Prop->Heading)->Params.empty()) {
        auto sig = HostSig(base.Prop->Heading);
        base.IndexArgs = Args(*sig, args, pos, base.Prop->Name);
        base.HasIndex = true;
        return base;
    }
    TCExpr b = Materialize(std::move(base));
    // Each pass indexes the result of the one before, which makes "a[i, j]" the same as "a[i][j]".
    for (size_t k = 0; k < args.size(); ++k) {
        const TScriptType* t = b.Type;
        if (!t)
            Error(pos, "Array type required");
        // A character has no elements, so a string must be reached with the last index; a further
        // one is an error at its own position.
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
            // "obj[i]" stands for the class's default property, which receives the whole argument
            // list at once. That is why it is accepted only at the first index: for an array of
            // objects "a[1, 2]" is refused, while "a[1][2]" works as two separate index
            // expressions.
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
        // An index of an enumeration, Char or Boolean type must match that type. Integer indexes
        // are converted to Int64 and not to the declared subrange, so bounds are judged against
        // the array itself, below or in the node.
        const TScriptType* idxType = t->Kind == TTypeKind::Array ? t->IndexType : FT->Integer;
        PNode idx = ExprTo(
            *args[k], idxType->IsOrdinal() && idxType->Kind != TTypeKind::Integer ? idxType : FT->Int64);
        const int64_t low = t->Kind == TTypeKind::Array ? t->Low : 0;
        // Off only for dynamic arrays, whose elements are shared in Object Pascal by all variables
        // that refer to the same array. A fixed array is a value of its own, so writing an element
        // must not show up in a copy.
        const bool cow = t->Kind != TTypeKind::DynArray;
        const bool lv = b.LValue;
        const TScriptType* elem = t->Kind == TTypeKind::ArrayOfConst ? FT->Variant : t->Elem;
        auto* constIdx = dynamic_cast<TConstNode*>(idx.get());
        // Only a fixed array has bounds known at compile time. For an array declared 5..9, a
        // constant index 10 is reported here; computed indexes are left to the node.
        if (constIdx && t->Kind == TTypeKind::Array
            && (constIdx->V.u.I < t->Low || constIdx->V.u.I > t->High))
            Error(args[k]->Pos, "Constant expression violates subrange bounds");
        b = Val(std::make_unique<TIndexNode>(std::move(b.Node), std::move(idx), low, cow), elem, pos, false);
        b.LValue = lv;
    }
    return b;
}

// Matches actual arguments to the parameters of a signature and returns one entry per parameter,
// in order. Script routines, natives, methods, constructors, indexed properties and routine values
// all go through here, so they share the same rules; what is only the name used in messages.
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
        // An omitted trailing argument is filled in as a constant with the parameter's default, so
        // the called routine receives a complete list.
        if (i >= args.size()) {
            a.Value = std::make_unique<TConstNode>(p.Default);
            a.Value->Pos = pos;
        } else if (p.Mode == TParamMode::Var || p.Mode == TParamMode::Out) {
            // A var or out argument has to name a place that can be written. A property turns into
            // a getter call in Materialize, which is not assignable, and is therefore refused.
            TCExpr v = Designate(*args[i]);
            if (v.Kind != TCExpr::Value)
                v = Materialize(std::move(v));
            if (!v.LValue || !dynamic_cast<TLValue*>(v.Node.get()))
                Error(StartPos(*args[i]), "Variable required for var parameter '" + p.Name + "'");
            // No conversion is possible here because the routine writes back through the
            // reference, so the types must be equal. The exceptions are an object of a descendant
            // class, an array passed to an open array with equal elements, and a Variant
            // parameter, which takes any variable.
            const bool ok = TypesEqual(v.Type, p.Type)
                || (p.Type->Kind == TTypeKind::Class && v.Type->Kind == TTypeKind::Class
                    && v.Type->Class->InheritsFrom(p.Type->Class))
                || (p.Type->Kind == TTypeKind::OpenArray
                    && (v.Type->Kind == TTypeKind::Array || v.Type->Kind == TTypeKind::DynArray)
                    && TypesEqual(v.Type->Elem, p.Type->Elem))
                || p.Type->Kind == TTypeKind::Variant;
            if (!ok)
                Error(StartPos(*args[i]), "Types of actual and formal var parameters must be identical");
            // RefOf is a second, non-owning pointer to the node that Value owns from the next line
            // on. Moving the owner does not move the node, so both stay valid together.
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
    PNode self, std::vector<TArgNode> args, TScriptPos pos, bool pure)
{
    // A routine can be declared without an implementation behind it. Using it is reported when the
    // script is compiled, before any statement has run.
    if (!*fn)
        Error(pos, "'" + name + "' is not available");
    auto n = std::make_unique<TCallNativeNode>();
    // A native that receives a variable by reference can change it, so it loses its pure status
    // for this call. Only calls that are not pure raise FCalls, and thereby force both sides of
    // "and" and "or" to be evaluated.
    for (const TArgNode& a : args)
        pure = pure && !a.RefOf;
    if (!pure)
        ++FCalls;
    // Points at the registered function without copying it, so the registration must stay alive
    // and in place as long as the compiled script.
    n->Fn = fn;
    n->Name = name;
    n->Self = std::move(self);
    n->Args = std::move(args);
    for (const auto& p : sig.Params)
        n->ParamTypes.push_back(p.Type);
    n->Result = sig.Result;
    return Val(std::move(n), sig.Result, pos, false);
}

// Turns a callee of any kind into a call. parens is true when "()" or arguments were written and
// false when Materialize calls a bare name; it decides between calling and merely reading for
// values and properties, and between a cast and an error for type names.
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
            return CallNative(&s->NativeDef->Fn, s->Name, *sig, nullptr, Args(*sig, args, pos, s->Name), pos,
                s->NativeDef->Pure);
        }
        // A script routine is bound by its function object, so its body need not have been
        // compiled at this point. It always counts as a call, since nothing here knows whether it
        // has side effects.
        auto n = std::make_unique<TCallScriptNode>(s->Fn);
        ++FCalls;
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
        ++FCalls;
        n->Ctor = callee.Ctor;
        n->Class = callee.Cls;
        n->Args = Args(*sig, args, pos, callee.Ctor->Name);
        // The new object has the type of the class named in the script, which is the one stored by
        // Member, and not that of the constructor's definition.
        return Val(std::move(n), ClassType(callee.Cls), pos, false);
    }
    case TCExpr::TypeRef:
        if (!parens)
            Error(pos, "Expression expected but type '" + callee.Type->Describe() + "' found");
        return Typecast(callee.Type, args, pos);
    // Without parentheses the property is simply read. Writing them is refused even if its value
    // is a routine.
    case TCExpr::PropRef:
        if (!parens)
            return Materialize(std::move(callee));
        Error(pos, "Property '" + callee.Prop->Name + "' cannot be called");
    case TCExpr::Value:
        break;
    }
    // Mentioning a variable that holds a routine yields the routine value; only explicit
    // parentheses call it. The arguments are then checked against the signature in the variable's
    // type, as the routine itself is known only at run time.
    if (!parens)
        return callee;
    if (!callee.Type || callee.Type->Kind != TTypeKind::Proc)
        Error(pos, "Procedure or function expected");
    auto n = std::make_unique<TCallIndirectNode>();
    ++FCalls;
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
    // Any ordinal can be cast to any other. The node takes the target's tag and a width: the
    // integer type's own size, one unsigned byte for Char, and the full 64 bits for Boolean and
    // enumerations.
    if (t->IsOrdinal() && (f->IsOrdinal()))
        return Val(std::make_unique<TOrdCastNode>(std::move(a.Node), t->OrdTag(),
                       t->Kind == TTypeKind::Integer    ? t->IntSize
                           : t->Kind == TTypeKind::Char ? TIntSize::U8
                                                        : TIntSize::S64),
            t, pos, fold);
    // In both directions the rules of Coerce apply, so a cast does not let a record or set into a
    // Variant. The result is left for run time.
    if (f->Kind == TTypeKind::Variant || t->Kind == TTypeKind::Variant)
        return Val(Coerce(std::move(a), t, pos), t, pos, false);
    // This direction covers integer to float and between float types. Casting a float to an
    // integer type matches none of the branches and ends in the error at the bottom.
    if (t->Kind == TTypeKind::Float && f->IsNumeric())
        return Val(Coerce(std::move(a), t, pos), t, pos, fold);
    if (t->Kind == TTypeKind::String && IsStrLike(f))
        return Val(Coerce(std::move(a), t, pos), t, pos, fold);
    if (t->Kind == TTypeKind::Class && (f->Kind == TTypeKind::Class || f->Kind == TTypeKind::Nil)) {
        if (f->Kind == TTypeKind::Nil)
            return Const(TValue::NilObj(), t, pos);
        // A cast written "TButton(x)" builds the same node as "x as TButton", so the two behave
        // alike. Casting nil is settled at compile time above.
        return Val(std::make_unique<TAsNode>(std::move(a.Node), t->Class), t, pos, false);
    }
    // Equal types need no conversion, but the result is a plain value: Val leaves it unassignable
    // even if the operand was a variable.
    if (TypesEqual(t, f))
        return Val(std::move(a.Node), t, pos, false);
    Error(pos, "Invalid typecast from '" + f->Describe() + "' to '" + t->Describe() + "'");
}

} // namespace Checker
} // namespace KtScript
