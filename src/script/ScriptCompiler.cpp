/*
 * Turns script text into a TProgram, or nullptr when errors were collected. Compile parses, fills
 * the outermost scope with built-in and host names, checks the script's declarations, then builds
 * the main and finalize blocks. Names resolve through FScopes, a stack of maps keyed by
 * lower-cased name: built-ins at the front, then the script's own names, then one scope for the
 * routine being checked. FCtx tells which routine that is; without one, new variables become
 * globals. Failures in single declarations and routine statements are caught by Guard, so that
 * checking goes on and one pass can report several errors.
 */
#include "script/ScriptCheckerImpl.h"

namespace KtScript
{
namespace Checker
{

// ================================================================ scopes

TSymbol* TCompiler::Lookup(const std::string& name)
{
    // Keys are lower-cased here and wherever a scope is filled, so 'Count' and 'COUNT' are one
    // name.
    const std::string key = Lower(name);
    // The innermost scope is searched first, which lets a local hide a script global and a script
    // name hide a built-in.
    for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
        auto f = it->find(key);
        if (f != it->end())
            return f->second;
    }
    // On a miss the name is tried as a built-in type, then a host routine, then a class; that
    // order decides when registries share a name. The symbol made is cached in the front scope, so
    // the next Lookup finds the same one in the loop above.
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

// Ends the innermost scope and hints at its unused variables. The map is not ordered by source
// position, so the symbols are gathered and sorted by line and column first. Decl sets HintUnused
// for a routine's declared variables, not for parameters, Result or globals.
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
    // Outside a routine the slot is the index into GlobalTypes. SlotNames grows in step with it,
    // because TScriptRunner::Global finds a variable's value by its index in SlotNames.
    if (!FCtx.Fn) {
        FProg->GlobalTypes.push_back(t);
        FProg->SlotNames.push_back(name);
        return static_cast<uint32_t>(FProg->GlobalTypes.size() - 1);
    }
    FCtx.Fn->LocalTypes.push_back(t);
    // Locals follow the result and the parameters. With two parameters FirstLocal is 3, so the
    // first local gets 3 + 1 - 1 = slot 3 and NumSlots becomes 4.
    const uint32_t slot = FCtx.FirstLocal + static_cast<uint32_t>(FCtx.Fn->LocalTypes.size()) - 1;
    FCtx.Fn->NumSlots = slot + 1;
    return slot;
}

const TScriptType* TCompiler::ClassType(const TScriptClass* c)
{
    // One type object is kept per class, so repeated requests for a class give the same pointer.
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
    // This must be the first scope pushed: add, HostTypes and Lookup all reach the built-ins
    // through FScopes.front().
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
    s->Value = NullVariant();
    // No Value is set here, so the symbol keeps its default-constructed one, unlike Null above.
    s = add(TSymbol::SConst, "Unassigned");
    s->Type = FT->Variant;
    for (const auto& m : MagicNames) {
        s = add(TSymbol::SMagic, m.first);
        s->MagicId = m.second;
    }
    // TIFException, for RaiseException and ExceptionType
    TScriptType* ex = FT->New(TTypeKind::Enum, "TIFException");
    // A constant's ordinal is its index in this list, so reordering the list changes the values
    // scripts see.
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
    // TObject must be registered by now, since ClassType reads the class's name.
    sender.Type = ClassType(FClasses.Find("TObject"));
    ne->Sig->Params.push_back(sender);
    ne->OfObject = true;
    s->Type = ne;

    // The enumerations and sets of the standard routines' parameters.
    auto addEnum = [&](const std::string& name, const std::vector<std::string>& enumNames) {
        TScriptType* t = FT->New(TTypeKind::Enum, name);
        t->EnumNames = enumNames;
        t->Low = 0;
        t->High = static_cast<int64_t>(enumNames.size()) - 1;
        add(TSymbol::SType, name)->Type = t;
        for (size_t i = 0; i < enumNames.size(); ++i) {
            TSymbol* k = add(TSymbol::SConst, enumNames[i]);
            k->Type = t;
            k->Value = TValue::Int(static_cast<int64_t>(i));
        }
        return t;
    };
    TScriptType* flags = FT->New(TTypeKind::Set, "TReplaceFlags");
    flags->Base = addEnum("TReplaceFlag", { "rfReplaceAll", "rfIgnoreCase" });
    add(TSymbol::SType, "TReplaceFlags")->Type = flags;
    addEnum("TFloatFormat", { "ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency" });
    addEnum("TDuplicates", { "dupIgnore", "dupAccept", "dupError" });
    // An alias shares the type object, so TDateTime and Double are the same type to the checker.
    add(TSymbol::SType, "TDateTime")->Type = FT->Double;
    for (const auto& v : VariantTypeCodes()) {
        s = add(TSymbol::SConst, v.first);
        s->Type = FT->Integer;
        s->Value = TValue::Int(v.second);
    }
    // Host types come last so that they can refer to the types above. An entry with the same key
    // replaces the built-in one.
    HostTypes(addEnum);
}

// The host's declarations are its own: a name it cannot resolve is its
// fault, reported like any compile error.
void TCompiler::HostTypes(
    const std::function<TScriptType*(const std::string&, const std::vector<std::string>&)>& addEnum)
{
    // Going through Lookup lets a host type name built-in types, classes and host types declared
    // before it. One that comes later in FTypes.All() is not known yet, so the registration order
    // matters.
    auto typeOf = [&](const std::string& name) {
        TSymbol* s = Lookup(name);
        if (!s || s->Kind != TSymbol::SType)
            Error({}, "Unknown type '" + name + "' in the program's declarations");
        return s->Type;
    };
    for (const TScriptTypeDef& d : FTypes.All()) {
        switch (d.Kind) {
        case TScriptTypeDef::Enum:
            addEnum(d.Name, d.Names);
            break;
        case TScriptTypeDef::Set: {
            TScriptType* t = FT->New(TTypeKind::Set, d.Name);
            t->Base = typeOf(d.Of);
            TSymbol* s = NewSymbol(TSymbol::SType, d.Name, {});
            s->Type = t;
            FScopes.front()[Lower(d.Name)] = s;
            break;
        }
        case TScriptTypeDef::Alias: {
            const TScriptType* t = typeOf(d.Of);
            TSymbol* s = NewSymbol(TSymbol::SType, d.Name, {});
            s->Type = t;
            FScopes.front()[Lower(d.Name)] = s;
            break;
        }
        case TScriptTypeDef::Event: {
            TScriptType* t = FT->New(TTypeKind::Proc, d.Name);
            t->Sig = ResolveSig(d.Heading->Sig);
            t->OfObject = true;
            TSymbol* s = NewSymbol(TSymbol::SType, d.Name, {});
            s->Type = t;
            FScopes.front()[Lower(d.Name)] = s;
            break;
        }
        case TScriptTypeDef::Const: {
            TSymbol* s = NewSymbol(TSymbol::SConst, d.Name, {});
            s->Type = typeOf(d.Of);
            s->Value = d.Value;
            FScopes.front()[Lower(d.Name)] = s;
            break;
        }
        }
    }
}

// ================================================================ declarations

void TCompiler::Decls(const std::vector<PDecl>& decls, std::vector<PStmtNode>* inits)
{
    for (const auto& d : decls) {
        // Guard returns true when Decl ran through; the rest of the loop body is recovery after an
        // error.
        if (Guard([&] { Decl(*d, inits); }))
            continue;
        // What did not check is declared as a variant, so that its uses do
        // not each report it again as unknown.
        if (d->Kind == TAstDecl::DRoutine)
            continue;
        for (size_t i = 0; i < d->Names.size(); ++i) {
            // Some names may have been declared before the error. For two variables sharing one
            // initial value, Decl declares the first and then fails, so just the second is added
            // here.
            if (FScopes.back().count(Lower(d->Names[i])))
                continue;
            const TSymbol::TKind kind = d->Kind == TAstDecl::DConst ? TSymbol::SConst
                : d->Kind == TAstDecl::DType                        ? TSymbol::SType
                                                                    : TSymbol::SVar;
            TSymbol* s = Declare(kind, d->Names[i], d->NamePos[i]);
            s->Type = FT->Variant;
            if (kind == TSymbol::SVar) {
                s->Store = FCtx.Fn ? TSymbol::Local : TSymbol::Global;
                s->Slot = AllocSlot(FT->Variant, d->Names[i]);
            }
        }
    }
}

void TCompiler::Decl(const TAstDecl& decl, std::vector<PStmtNode>* inits)
{
    const TAstDecl* d = &decl;
    {
        switch (d->Kind) {
        case TAstDecl::DConst: {
            // With a declared type the value is converted to it; without one the constant takes
            // the type of its expression.
            PNode n;
            const TScriptType* t = nullptr;
            if (d->Type) {
                t = ResolveType(*d->Type, "");
                n = ConstValueTo(*d->Value, t);
            } else {
                TCExpr c = Expr(*d->Value);
                t = c.Type;
                n = std::move(c.Node);
            }
            // The expression must have been reduced to a single constant node by now; anything
            // still to be computed at run time is refused.
            auto* k = dynamic_cast<TConstNode*>(n.get());
            if (!k || !t)
                Error(d->Value->Pos, "Constant expression expected");
            // The name is declared after its value was checked, so a constant cannot refer to
            // itself.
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
                // Unused globals get no hint; the host can read them by name after a run.
                s->HintUnused = FCtx.Fn != nullptr;
                if (d->Value) {
                    if (d->Names.size() != 1)
                        Error(d->Value->Pos, "Only one variable can be initialized");
                    PNode v = ConstValueTo(*d->Value, t);
                    if (!dynamic_cast<TConstNode*>(v.get()))
                        Error(d->Value->Pos, "Constant expression expected");
                    TCExpr target
                        = Val(s->Store == TSymbol::Local ? PNode(std::make_unique<TLocalNode>(s->Slot))
                                                         : PNode(std::make_unique<TGlobalNode>(s->Slot)),
                            t, d->NamePos[i], false);
                    // The initial value becomes an ordinary assignment. The caller puts these
                    // before its own statements, so a routine's variables are set again on every
                    // call.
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
        // An existing name is accepted in one case: this is the body for an earlier forward
        // heading. A second body, a second forward or another kind of symbol is a redeclaration.
        if (sym->Kind != TSymbol::SRoutine || sym->Defined || r.Forward)
            Error(r.Pos, "Identifier redeclared: '" + r.Name + "'");
        // The body may repeat just the name, as in 'procedure P;' after a full forward heading. A
        // heading with neither parameters nor result is therefore not compared.
        const bool omitted = r.Sig.Params.empty() && !r.Sig.Result;
        if (!omitted && !SigEqual(*sig, *sym->Fn->Sig))
            Error(r.Pos, "Declaration of '" + r.Name + "' differs from the previous declaration");
        // The first heading's signature stays in force, and the body's parameters are declared
        // from it.
        sig = sym->Fn->Sig;
    } else {
        sym = Declare(TSymbol::SRoutine, r.Name, r.Pos);
        // Functions are held by pointer, so sym->Fn stays valid when the vector grows.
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
    // Set before the body is checked, so that an error inside it does not also bring an
    // unsatisfied forward message.
    sym->Defined = true;
    TFunction* fn = sym->Fn;
    fn->Pos = r.Pos;

    const TCtx saved = FCtx;
    FCtx = TCtx();
    FCtx.Fn = fn;
    FCtx.FnSym = sym;
    // Frame layout: slot 0 is the result, reserved for procedures too, then come the parameters
    // and the locals. RunFrameBody and InvokeFunction rely on the same layout.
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
            // The slot of a var or out parameter holds a reference to the caller's variable, so it
            // is compiled as Ref and not as a plain local.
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
        // Each statement is guarded by itself, so an error in one does not keep the following ones
        // from being checked.
        for (const auto& st : r.Body->Body)
            Guard([&] {
                if (PStmtNode n = Stmt(*st))
                    body->Body.push_back(std::move(n));
            });
        // A one-statement body can run without the block's loop. The pointer stays valid after the
        // move below, since the block moves as a whole.
        fn->Single = body->Body.size() == 1 ? body->Body[0].get() : nullptr;
        fn->Body = std::move(body);
        PopScope();
        // A default value with a heap block cannot be copied raw into several frames, as that
        // would share the block uncounted. Such values are flagged, and RunFrameBody builds them
        // anew on each call.
        auto fresh = [](const TValue& v) { return v.IsHeap() && v.u.H != nullptr; };
        if (sig->Result) {
            fn->ResultInit = DefaultValue(sig->Result);
            fn->ResultFresh = fresh(fn->ResultInit);
        }
        fn->LocalInits.clear();
        fn->LocalsFresh = false;
        // One local with a heap block sets LocalsFresh for the whole routine, so all its locals
        // are then rebuilt per call.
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
    // The type table belongs to the program because nodes and slots keep plain pointers to its
    // types at run time.
    FT = FProg->Types.get();
    try {
        std::vector<ECompileError> parseErrors;
        TAstProgram ast = ParseProgram(text, FOptions, &parseErrors);
        // Checking goes on with what the parser could build, so syntax and type errors can appear
        // together.
        for (const ECompileError& e : parseErrors)
            Report(e);
        Builtins();
        FScopes.emplace_back(); // the script's own declarations
        std::vector<PStmtNode> inits;
        Decls(ast.Decls, &inits);
        // Checked after the last declaration, since any later one may supply the body.
        for (TSymbol* f : FForwards)
            if (!f->Defined)
                Report(
                    ECompileError(f->Pos, "Unsatisfied forward or external declaration: '" + f->Name + "'"));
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
        // Reached by errors outside a Guard, for example in the main block. They end the checking
        // but are listed with those already collected.
        Report(e);
    }
    if (FErrors.empty())
        return std::move(FProg);
    // Errors are found out of source order, a parse error before a type error further up, so they
    // are sorted by position. The stable sort keeps the order found for errors at the same place.
    std::stable_sort(FErrors.begin(), FErrors.end(), [](const TScriptMessage& a, const TScriptMessage& b) {
        return a.Pos.Line != b.Pos.Line ? a.Pos.Line < b.Pos.Line : a.Pos.Col < b.Pos.Col;
    });
    for (const TScriptMessage& m : FErrors)
        Note(m.Kind, m.Pos, m.Text);
    return nullptr;
}

} // namespace Checker

std::unique_ptr<TProgram> CompileScript(const std::string& text, const TScriptOptions& options,
    const TScriptFunctionRegistry& functions, const TScriptClassRegistry& classes,
    const TScriptTypeRegistry& types, const TScriptMessageSink& sink)
{
    Checker::TCompiler c(options, functions, classes, types, sink);
    return c.Compile(text);
}

} // namespace KtScript
