// The checker's statements stage.
#include "script/ScriptCheckerImpl.h"

namespace KtScript
{
namespace Checker
{

// ================================================================ statements

PStmtNode TCompiler::Block(const std::vector<PStmt>& body, TScriptPos pos)
{
    // Each statement is compiled in its own Guard call, so one that throws does not reach
    // push_back and leaves nothing half-built in the block. Empty statements compile to null and
    // are left out.
    auto b = std::make_unique<TBlockStmt>();
    b->Pos = pos;
    for (const auto& s : body)
        Guard([&] {
            if (PStmtNode n = Stmt(*s))
                b->Body.push_back(std::move(n));
        });
    return b;
}

// Builds the store of a value into target, choosing the node by the target's type and place. It
// makes no checks: the static casts rely on the caller having made sure that the node is a
// TLValue, and value must already be converted to the target's type. target is consumed.
PStmtNode TCompiler::StoreTo(TCExpr target, PNode value, TScriptPos pos)
{
    const TScriptType* t = target.Type;
    PNode n = std::move(target.Node);
    PStmtNode st;
    if (t->IsOrdinal()) {
        const TIntSize size = t->Kind == TTypeKind::Integer ? t->IntSize : TIntSize::S64;
        // A plain local or global ordinal is stored through its slot number. l and g are just
        // looked at, so n still owns the node and frees it on return, while the other forms
        // release it into the new statement.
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

// Turns an assignment to a property into a call of its native setter. The right side arrives
// uncompiled because its type comes from the property's heading, whose Params are the indexes and
// whose Result is the property's type. The setter gets the indexes first and the value last:
// Items[2] := x passes 2, then x.
PStmtNode TCompiler::PropSet(TCExpr target, const TAstExpr& rhs, TScriptPos pos)
{
    const TScriptPropertyDef* p = target.Prop;
    if (!p->Set)
        Error(pos, "Cannot assign to the read-only property '" + p->Name + "'");
    auto sig = HostSig(p->Heading);
    if (!target.HasIndex && !sig->Params.empty())
        Error(pos, "Property '" + p->Name + "' needs an index");
    auto call = std::make_unique<TCallNativeNode>();
    // The call keeps a pointer into the property definition, so that definition must outlive the
    // compiled node.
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

// Handles the special targets first: a property, the current function's name, a character of a
// string, and a string appended to itself. What is left goes through ExprTo and StoreTo.
PStmtNode TCompiler::Assign(const TAstStmt& s)
{
    TCExpr t = Designate(*s.A);
    if (t.Kind == TCExpr::PropRef)
        return PropSet(std::move(t), *s.B, s.Pos);
    // Inside a function its own name on the left means the result, kept in local slot 0. A
    // procedure has no Result, so its name stays a RoutineRef and is refused below.
    if (t.Kind == TCExpr::RoutineRef && FCtx.Fn && t.Sym->Kind == TSymbol::SRoutine && t.Sym->Fn == FCtx.Fn
        && FCtx.Fn->Sig->Result) {
        t = Val(std::make_unique<TLocalNode>(0), FCtx.Fn->Sig->Result, s.A->Pos, false);
        t.LValue = true;
    }
    if (t.Kind != TCExpr::Value)
        Error(s.A->Pos, "Left side cannot be assigned to");
    // s[i] := c is compiled as a change to the variable s, so the base must itself be a TLValue.
    // The index node is taken apart, and Base is released because the new statement becomes its
    // owner.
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
        // s + a + b parses as (s + a) + b, so walking down the left side collects b, then a, and
        // stops at s. The loop below runs backwards to restore the order a, b.
        std::vector<const TAstExpr*> parts;
        const TAstExpr* cur = s.B.get();
        while (cur->Kind == TAstExpr::Binary && cur->Op == TOp::Add) {
            parts.push_back(cur->B.get());
            cur = cur->A.get();
        }
        if (cur->Kind == TAstExpr::Ident && SameName(cur->Name, s.A->Name)) {
            // Only when nothing on the right can change the string meanwhile:
            // the operands are taken left to right, so a call must see the
            // string as it was and the result must be built from that.
            auto st = std::make_unique<TStrAppendStmt>();
            bool ok = true;
            // An unchanged FCalls after the operands are compiled means they added no call. If it
            // moved, or an operand is neither a string nor a Char, st is thrown away and the
            // general path compiles the right side again from its tree.
            const uint32_t calls = FCalls;
            for (auto it = parts.rbegin(); it != parts.rend() && ok; ++it) {
                TCExpr p = Expr(**it);
                if (!p.Type || !IsStrLike(p.Type)) {
                    ok = false;
                    break;
                }
                st->IsChar.push_back(p.Type->Kind == TTypeKind::Char);
                st->Parts.push_back(std::move(p.Node));
            }
            if (ok && calls == FCalls) {
                st->L = PLValue(static_cast<TLValue*>(t.Node.release()));
                st->Pos = s.Pos;
                return st;
            }
        }
    }
    PNode v = ExprTo(*s.B, t.Type);
    return StoreTo(std::move(t), std::move(v), s.Pos);
}

// Compiles a call standing alone. Intrinsics are recognised by the name at the head of the
// expression; the rest goes through Designate and must end as a call or a construction, so a mere
// read of a variable is refused.
PStmtNode TCompiler::CallStmt(const TAstStmt& s)
{
    const TAstExpr& e = *s.A;
    const TAstExpr* head = e.Kind == TAstExpr::Call ? e.A.get() : &e;
    // A member of an enclosing with hides an intrinsic of the same name, so the symbol is looked
    // up here just when no member matches.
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
    // The test on e.Kind prevents a second call: if F returns a routine, the statement F() calls F
    // and not the routine it returned.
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
    // Variables held by reference and read-only ones, such as the variable of an except handler,
    // cannot be counters. Globals pass and take the TForStmt path below.
    if (v->Kind != TSymbol::SVar || v->Store == TSymbol::Ref || v->ReadOnly)
        Error(s.Pos, "For loop control variable must be a simple local variable");
    if (!v->Type->IsOrdinal())
        Error(s.Pos, "For loop control variable must have an ordinal type");
    v->Used = true;
    // The bounds are compiled before Loops goes up, because they lie outside the loop body.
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

// Labels are kept in one flat list and point to their branch by index, while Branches holds the
// bodies. For 1, 3..4: A; 7: B the labels are 1..1 and 3..4 for branch 0 and 7..7 for branch 1.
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
                // Labels of an integer selector are taken as Int64 whatever its width. They must
                // be constants after conversion, since the value is copied into the label here.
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
        // An empty branch still adds a null entry; without it the indexes in later labels would
        // point at the wrong body.
        c->Branches.push_back(br.Body ? Stmt(*br.Body) : nullptr);
    }
    if (!s.Body.empty())
        c->Else = Block(s.Body, s.Pos);
    return c;
}

// Handlers are listed in source order, and a null Class marks the one not tied to a class. Without
// on clauses Body2 is the entire except part and becomes that single handler; with them it is the
// else part and is added last.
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
        // The scope lasts for one handler, so the next handler does not see its variable and may
        // declare the same name.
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

// Each expression gets an unnamed slot, and FWith records the type and slot through which members
// are found. The entry is pushed before the next expression is compiled, so in with a, b do the
// name b may be a member of a.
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
        // A record is held by reference in a Variant slot, which is why it must be a variable
        // below. An object needs just a slot of its own type.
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

// Compiles one statement by its kind. The result is null for an empty statement and callers must
// accept that: Block skips it, while an if or a loop keeps a null body.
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
        // Just the body counts as inside the loop: the condition is compiled before Loops goes up
        // here, and after it comes down in Repeat.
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
        // A raise without an expression leaves Obj unset.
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

} // namespace Checker
} // namespace KtScript
