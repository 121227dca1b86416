// The checker's intrinsics: the routines whose arguments are of any type
// (Length, Inc, High, SetLength, ...), compiled into nodes of their own.
#include "script/ScriptCheckerImpl.h"

namespace KtScript
{
namespace Checker
{

// ================================================================ builtins

PLValue TCompiler::VarArg(const TAstExpr& e, const TScriptType** type)
{
    // Compiles an argument that must be a variable, for the intrinsics that write to it. LValue
    // says that the expression may be assigned to, and the cast shows that its node can serve as a
    // TLValue; both must hold. The caller's type is filled in on success so that it can check the
    // kind.
    TCExpr v = Expr(e);
    auto* l = dynamic_cast<TLValue*>(v.Node.get());
    if (!v.LValue || !l)
        Error(e.Pos, "Variable required");
    *type = v.Type;
    // l points at the node v owns, so v gives it up first; otherwise two owners would delete the
    // same node.
    v.Node.release();
    return PLValue(l);
}

// Compiles one intrinsic call. A case fills either out.Expr, for a value, or out.Stmt, for an
// action, and CallStmt tells them apart by testing Stmt. asStmt is true when the call stands as a
// statement, which the actions demand through stmtOnly. Error does not return, so code after a
// check can rely on it.
TCompiler::TMagicOut TCompiler::Magic(TMagic m, const std::vector<PExpr>& args, TScriptPos pos, bool asStmt)
{
    TMagicOut out;
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo)
            Error(pos, "Not enough actual parameters");
        // With too many arguments args[hi] is the first surplus one, so Length(a, b) is reported
        // at b.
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
        // Constness is read while a still owns its node, since the String case below moves the
        // node away.
        const bool fold = a.IsConst();
        switch (a.Type->Kind) {
        case TTypeKind::String:
            out.Expr = Val(std::make_unique<TLengthNode>(std::move(a.Node), true), FT->Integer, pos, fold);
            return out;
        case TTypeKind::Char:
            out.Expr = Const(TValue::Int(1), FT->Integer, pos);
            return out;
        case TTypeKind::Array:
            // The length comes from the type alone, so the argument's node is dropped and not
            // evaluated at run time.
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
        // Designate is used because the argument may be the name of a type, which comes back as
        // TypeRef. Anything other than a value or a type reaches the error at the end.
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
                // A static array answers with a bound of its index, typed as that index:
                // array[2..5] gives 2 for Low and 5 for High, and an array indexed by an enum
                // gives an enum value.
                const TScriptType* it = t->IndexType;
                out.Expr = Const(TValue::Tagged(it->OrdTag(), high ? t->High : t->Low), it, pos);
                return out;
            }
            if (t && t->IsOrdinal()) {
                // The type answers even when the argument is a variable: for one of subrange
                // 1..10, High is 10 whatever it holds.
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
            // Each length uses up one array level. For an array of array of Integer, SetLength(a,
            // 3, 4) takes 3 outside and 4 inside; a third length would meet Integer and fail. A
            // string takes a length as the first dimension only, so an array of strings accepts no
            // second one.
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
        // The width of the update: an integer uses its own size, an enum the 64 bits that
        // ResolveType gives enum types, and the remaining ordinals one unsigned byte.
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
        // Chr has no ordinal test of its own: the conversion to Int64 decides what is acceptable,
        // and the cast then tags the number as Char, so Chr(65) is 'A'.
        if (m == TMagic::Chr) {
            PNode n = Coerce(std::move(a), FT->Int64, pos);
            out.Expr = Val(std::make_unique<TOrdCastNode>(std::move(n), TVKind::Char, TIntSize::U8), FT->Char,
                pos, fold);
            return out;
        }
        // What a Variant holds is known at run time, so Ord converts it to Int64 instead of
        // failing the ordinal test below.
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
        // Succ and Pred work on plain integers and then cast back to the argument's tag and, for
        // integers, its width, so the type is kept. Succ('A') computes 65 + 1 = 66 and is tagged
        // Char again, giving 'B'.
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
        // A Variant is converted to Double, which sends it to the floating branches below. a is
        // replaced before fold and the kind are read, so both describe the converted value.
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
                out.Expr = Val(std::make_unique<TIntAbsNode>(std::move(a.Node), t->IntSize), t, pos, fold);
            else
                out.Expr = Val(std::make_unique<TIntSqrNode>(std::move(a.Node), t->IntSize), t, pos, fold);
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
        // Two integers stay integers, in the type IntResult picks for the pair. Otherwise both are
        // converted, so Min(1, 2.5) compares 1.0 with 2.5 and yields a Double.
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
        // A declared routine cannot be nil, so Assigned on its name is the constant True. The test
        // must precede Materialize, while the reference is still recognisable.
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
        // Fn is null outside a routine and Result is null for a procedure; neither has a result to
        // fill.
        if (!FCtx.Fn || !FCtx.Fn->Sig->Result)
            Error(args[0]->Pos, "Exit with a value is allowed in functions only");
        auto blk = std::make_unique<TBlockStmt>();
        blk->Pos = pos;
        // Local slot 0 holds the function's result, as in Assign. The target is marked as an
        // LValue by hand because it is built here, not compiled from source. The store must come
        // before the Exit in the block, or it would not run.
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
        // For, While and Repeat raise Loops while their bodies are compiled, so zero means that no
        // loop encloses this statement.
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
        // Without an argument the result is a Double, with one an Integer. Folding is off, since a
        // number fixed at compile time would repeat on each evaluation.
        const TScriptType* t = args.empty() ? FT->Double : FT->Integer;
        out.Expr = Val(std::move(n), t, pos, false);
        return out;
    }
    case TMagic::None:
        break;
    }
    Error(pos, "Unknown routine");
}

} // namespace Checker
} // namespace KtScript
