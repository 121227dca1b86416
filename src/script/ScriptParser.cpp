/*
 * Turns Pascal-like script text into a syntax tree by recursive descent. The text is split into
 * tokens up front, and the parser walks them with a single index, each grammar rule consuming its
 * own tokens and returning a node its caller takes over. Precedence comes from a table read by one
 * recursive routine. Syntax errors are thrown as ECompileError; statement lists can catch them,
 * record them and carry on after the bad statement. Three free functions at the end give access to
 * whole programs, single routine headings and single property headings, each with a fresh parser.
 * Names are not looked up and types are not checked here.
 */
#include "script/ScriptParser.h"

#include "app/KtStrUtils.h"

#include <algorithm>

namespace KtScript
{

namespace
{

// Binary operators by precedence level: 0 relational, 1 adding,
// 2 multiplying. Unary operators bind tighter than all of them.
struct TBinaryOp {
    TTok Tok;
    TOp Op;
    // Must lie in 0..MaxLevel, because Binary asks for no other level.
    int Level;
};

// "and" ranks with multiplication and "or" with addition, both tighter than comparison. So "a = 1
// and b = 2" groups as "(a = (1 and b)) = 2", and scripts need parentheses around each comparison.
const TBinaryOp BinaryOps[] = {
    { TTok::Eq, TOp::Eq, 0 },
    { TTok::Ne, TOp::Ne, 0 },
    { TTok::Lt, TOp::Lt, 0 },
    { TTok::Le, TOp::Le, 0 },
    { TTok::Gt, TOp::Gt, 0 },
    { TTok::Ge, TOp::Ge, 0 },
    { TTok::kIn, TOp::In, 0 },
    { TTok::kIs, TOp::Is, 0 },
    { TTok::Plus, TOp::Add, 1 },
    { TTok::Minus, TOp::Sub, 1 },
    { TTok::kOr, TOp::Or, 1 },
    { TTok::kXor, TOp::Xor, 1 },
    { TTok::Star, TOp::Mul, 2 },
    { TTok::Slash, TOp::FDiv, 2 },
    { TTok::kDiv, TOp::IDiv, 2 },
    { TTok::kMod, TOp::Mod, 2 },
    { TTok::kAnd, TOp::And, 2 },
    { TTok::kShl, TOp::Shl, 2 },
    { TTok::kShr, TOp::Shr, 2 },
    { TTok::kAs, TOp::As, 2 },
};
// Must equal the highest Level in the table: Binary hands over to Unary above it, so an operator
// with a greater level would not be recognised.
constexpr int MaxLevel = 2;

// A null result means the token is no operator of this level, which is what ends the loop in
// Binary. The pointer refers to the static table, so it stays valid while the parser moves on.
const TBinaryOp* FindBinary(TTok t, int level)
{
    for (const TBinaryOp& b : BinaryOps)
        if (b.Tok == t && b.Level == level)
            return &b;
    return nullptr;
}

// Only the first argument is lowered, so the second has to be written in lower case or the
// comparison fails.
bool SameText(const std::string& a, const char* b)
{
    return LowerCase(a) == b;
}

// Holds the state of one parse. The position only moves forward, except in ConstValue, which may
// rewind it.
class TParser
{
public:
    // Tokenizing is complete before any rule runs, so whatever Tokenize throws leaves the
    // constructor and does not reach the recovery in StmtList. The rules rely on the list ending
    // with an Eof token: Cur indexes without a check, and several loops need Eof to stop.
    TParser(const std::string& text, const TScriptOptions& options)
        : FToks(Tokenize(text))
        , FOpt(options)
    {
    }

    TAstProgram Program();
    std::unique_ptr<TAstRoutine> HostHeading();
    // Not owned. Null makes the first error end the parse; otherwise StmtList appends the errors
    // it recovers from.
    std::vector<ECompileError>* Recovered = nullptr;
    std::unique_ptr<TAstRoutine> HostProperty();

private:
    std::vector<TToken> FToks;
    // Index of the current token; Next keeps it within FToks.
    size_t FI = 0;
    TScriptOptions FOpt;
    uint32_t FDepth = 0;

    // Nesting guard for the recursive productions.
    struct TNest {
        TParser& P;
        explicit TNest(TParser& p)
            : P(p)
        {
            if (++P.FDepth > MaxNesting)
                P.Fail(P.Cur().Pos, "Nesting too deep");
        }
        ~TNest() { --P.FDepth; }
    };

    // The reference points into FToks, which does not change after construction, so it stays
    // usable after Next.
    const TToken& Cur() const { return FToks[FI]; }
    // Looking past the end yields the last token again, so callers need no range check.
    const TToken& Peek(size_t n = 1) const { return FToks[std::min(FI + n, FToks.size() - 1)]; }
    bool Is(TTok t) const { return Cur().Kind == t; }
    // For words the tokenizer delivers as plain identifiers, such as "forward", "on" or "out".
    // They have a meaning only where a rule asks for them and can be ordinary names elsewhere.
    bool IsIdent(const char* word) const { return Is(TTok::Ident) && SameText(Cur().Text, word); }
    // Stays on the last token instead of running off the list. A loop that skips tokens must
    // therefore test for Eof itself, or it would never finish.
    void Next()
    {
        if (FI + 1 < FToks.size())
            ++FI;
    }
    bool Accept(TTok t)
    {
        if (!Is(t))
            return false;
        Next();
        return true;
    }
    // Being noreturn, this and Expected may end a branch that has no return value, as in Primary.
    [[noreturn]] void Fail(TScriptPos p, const std::string& m) { throw ECompileError(p, m); }
    [[noreturn]] void Expected(const std::string& what)
    {
        Fail(Cur().Pos, what + " expected but " + TokenName(Cur().Kind) + " found");
    }
    void Expect(TTok t)
    {
        if (!Accept(t))
            Expected(TokenName(t));
    }
    // Position and text are taken before Next, since Cur is the following token afterwards. The
    // caller's position is left untouched when the check fails.
    std::string Ident(TScriptPos* pos = nullptr)
    {
        if (!Is(TTok::Ident))
            Expected("Identifier");
        if (pos)
            *pos = Cur().Pos;
        std::string s = Cur().Text;
        Next();
        return s;
    }

    PExpr Make(TAstExpr::TKind k, TScriptPos p) { return std::make_unique<TAstExpr>(k, p); }
    // Keeps a node's Depth at least one above its deepest child, so it has to be called once the
    // child is complete. This limit is needed besides TNest because chains such as "1+1+1+..." or
    // "a.b.c" are built in loops: the parser does not recurse deeper, yet the tree does, and
    // whatever walks or destroys it recursively would.
    void Grow(TAstExpr& e, const TAstExpr* child)
    {
        if (child && child->Depth + 1 > e.Depth) {
            e.Depth = child->Depth + 1;
            if (e.Depth > MaxNesting)
                Fail(e.Pos, "Expression too complex");
        }
    }

    // ---- declarations
    void Uses();
    void DeclSection(std::vector<PDecl>& out, bool headingsOnly, bool inRoutine);
    void ConstSection(std::vector<PDecl>& out);
    void TypeSection(std::vector<PDecl>& out);
    void VarSection(std::vector<PDecl>& out, bool inRoutine);
    PDecl Routine(bool headingOnly, bool inRoutine);
    void Signature(TAstSignature& sig, bool isFunction, bool resultRequired);
    void Params(std::vector<TAstParam>& out, TTok close);
    PType ParamType();
    PType Type();

    // ---- statements
    std::unique_ptr<TAstStmt> Block(); // begin ... end
    void StmtList(std::vector<PStmt>& out, std::initializer_list<TTok> enders);
    template <class TAtEnd> void SkipStatement(const TAtEnd& atEnd);
    // With 50 errors recorded, the next one is thrown to the caller instead of being added.
    static constexpr size_t MaxRecovered = 50;
    PStmt Statement();

    // ---- expressions
    PExpr Expr();
    PExpr ConstValue();
    PExpr Binary(int level);
    PExpr Unary();
    PExpr Postfix(PExpr e);
    PExpr Primary();
    void ExprList(std::vector<PExpr>& out, TTok close);
};

// ---------------------------------------------------------------- program

void TParser::Uses()
{
    // Unit names are checked for syntax and dropped; nothing reaches the tree. Dotted names, "Name
    // in 'file'" and several clauses in a row are accepted.
    while (Accept(TTok::kUses)) {
        do {
            Ident();
            while (Accept(TTok::Dot))
                Ident();
            if (Accept(TTok::kIn))
                Expect(TTok::StrLit);
        } while (Accept(TTok::Comma));
        Expect(TTok::Semi);
    }
}

// Accepts a script with a program heading, a unit, or a bare script without a heading, for which
// Kind and Name keep their defaults. Main stays unset if there is no main block. Tokens after the
// final dot are not looked at.
TAstProgram TParser::Program()
{
    TAstProgram prog;
    if (Accept(TTok::kProgram)) {
        prog.Kind = TAstProgram::Program;
        prog.Name = Ident();
        if (Accept(TTok::LParen)) { // program X(input, output);
            do
                Ident();
            while (Accept(TTok::Comma));
            Expect(TTok::RParen);
        }
        Expect(TTok::Semi);
    } else if (Is(TTok::kUnit)) {
        // Tested before Next so that the error points at the "unit" keyword.
        if (!FOpt.AllowUnit)
            Fail(Cur().Pos, "Units are not allowed");
        Next();
        prog.Kind = TAstProgram::Unit;
        prog.Name = Ident();
        Expect(TTok::Semi);
        Expect(TTok::kInterface);
        Uses();
        // Interface and implementation add to the same list, interface first. A routine declared
        // in both therefore appears twice, first as a forward heading and then with its body;
        // pairing them is not done here.
        DeclSection(prog.Decls, true, false);
        Expect(TTok::kImplementation);
        Uses();
        DeclSection(prog.Decls, false, false);
        if (Is(TTok::kInitialization) || Is(TTok::kBegin)) {
            auto b = std::make_unique<TAstStmt>(TAstStmt::Block, Cur().Pos);
            Next();
            // StmtList leaves its terminator unread, so the test for "finalization" below can
            // still see it.
            StmtList(b->Body, { TTok::kEnd, TTok::kFinalization });
            prog.Main = std::move(b);
        }
        if (Is(TTok::kFinalization)) {
            auto b = std::make_unique<TAstStmt>(TAstStmt::Block, Cur().Pos);
            Next();
            StmtList(b->Body, { TTok::kEnd });
            prog.Finalize = std::move(b);
        }
        // The statement lists also stop at the end of the text, which is how a unit without its
        // closing "end." gets this far.
        if (Is(TTok::Eof) && FOpt.AllowNoEnd)
            return prog;
        Expect(TTok::kEnd);
        Expect(TTok::Dot);
        return prog;
    }
    Uses();
    DeclSection(prog.Decls, false, false);
    if (Is(TTok::kBegin)) {
        auto b = std::make_unique<TAstStmt>(TAstStmt::Block, Cur().Pos);
        Next();
        // Block is not used here because it insists on "end", while the main block may lack it
        // under AllowNoEnd. That option covers only this outermost level; nested blocks still need
        // their "end".
        StmtList(b->Body, { TTok::kEnd });
        prog.Main = std::move(b);
        if (Is(TTok::Eof)) {
            if (!FOpt.AllowNoEnd)
                Expected("'end'");
            return prog;
        }
        Expect(TTok::kEnd);
        // Allows a final "end" without the dot.
        if (Is(TTok::Eof) && FOpt.AllowNoEnd)
            return prog;
        Expect(TTok::Dot);
        return prog;
    }
    // No main block: the script holds declarations only, closed by "end." or, if AllowNoEnd is
    // set, by the end of the text.
    if (!FOpt.AllowNoBegin)
        Expected("'begin'");
    if (Is(TTok::Eof)) {
        if (!FOpt.AllowNoEnd)
            Expected("'end'");
        return prog;
    }
    Expect(TTok::kEnd);
    if (Is(TTok::Eof) && FOpt.AllowNoEnd)
        return prog;
    Expect(TTok::Dot);
    return prog;
}

// Takes sections in any order and number and appends declarations in source order. It returns at
// the first token that starts no declaration and leaves it unread, so the caller decides whether
// that token is acceptable. Errors are not caught here; only those inside the statements of a
// routine body can be recovered.
void TParser::DeclSection(std::vector<PDecl>& out, bool headingsOnly, bool inRoutine)
{
    for (;;) {
        switch (Cur().Kind) {
        case TTok::kConst:
            Next();
            ConstSection(out);
            break;
        case TTok::kType:
            Next();
            TypeSection(out);
            break;
        case TTok::kVar:
            Next();
            VarSection(out, inRoutine);
            break;
        case TTok::kProcedure:
        case TTok::kFunction:
            out.push_back(Routine(headingsOnly, inRoutine));
            break;
        case TTok::Semi:
            Next();
            break; // stray semicolons between declarations
        default:
            if (IsIdent("label"))
                Fail(Cur().Pos, "Labels are not supported");
            return;
        }
    }
}

void TParser::ConstSection(std::vector<PDecl>& out)
{
    // The body runs before the test, so the keyword must be followed by at least one declaration.
    // The section ends at the first token that is not an identifier. The type and var sections
    // work the same way.
    do {
        auto d = std::make_unique<TAstDecl>(TAstDecl::DConst, Cur().Pos);
        TScriptPos p;
        d->Names.push_back(Ident(&p));
        d->NamePos.push_back(p);
        if (Accept(TTok::Colon)) {
            d->Type = Type();
            Expect(TTok::Eq);
            // Only a typed constant may have a parenthesized value list. In the untyped form, "(1,
            // 2)" fails at the comma, because Expr wants the closing parenthesis there.
            d->Value = ConstValue();
        } else {
            Expect(TTok::Eq);
            d->Value = Expr();
        }
        Expect(TTok::Semi);
        out.push_back(std::move(d));
    } while (Is(TTok::Ident));
}

void TParser::TypeSection(std::vector<PDecl>& out)
{
    do {
        auto d = std::make_unique<TAstDecl>(TAstDecl::DType, Cur().Pos);
        TScriptPos p;
        d->Names.push_back(Ident(&p));
        d->NamePos.push_back(p);
        Expect(TTok::Eq);
        d->Type = Type();
        Expect(TTok::Semi);
        out.push_back(std::move(d));
    } while (Is(TTok::Ident));
}

void TParser::VarSection(std::vector<PDecl>& out, bool inRoutine)
{
    (void)inRoutine;
    do {
        auto d = std::make_unique<TAstDecl>(TAstDecl::DVar, Cur().Pos);
        // "A, B: Integer = 5" becomes one declaration with two names sharing type and initial
        // value. Names and NamePos run in parallel, so an entry in one needs its partner in the
        // other.
        do {
            TScriptPos p;
            d->Names.push_back(Ident(&p));
            d->NamePos.push_back(p);
        } while (Accept(TTok::Comma));
        Expect(TTok::Colon);
        d->Type = Type();
        if (Accept(TTok::Eq))
            d->Value = ConstValue();
        Expect(TTok::Semi);
        out.push_back(std::move(d));
    } while (Is(TTok::Ident));
}

// Serves both routine parameters and property indexes, hence the variable closing token, which is
// left for the caller to consume. An empty list is accepted, and so is a semicolon right before
// the closing token.
void TParser::Params(std::vector<TAstParam>& out, TTok close)
{
    if (Is(close))
        return;
    do {
        TAstParam prm;
        if (Accept(TTok::kVar))
            prm.Mode = TParamMode::Var;
        else if (Accept(TTok::kConst))
            prm.Mode = TParamMode::Const;
        else if (IsIdent("out") && Peek().Kind == TTok::Ident) {
            // Since "out" is an ordinary identifier, it counts as a mode only when another
            // identifier follows. In "out: Integer" or "out, b: Integer" it is a parameter's name.
            Next();
            prm.Mode = TParamMode::Out;
        }
        do {
            TScriptPos p;
            prm.Names.push_back(Ident(&p));
            prm.NamePos.push_back(p);
        } while (Accept(TTok::Comma));
        // The type is optional for every mode, so later stages must expect parameters without one,
        // as in "var Buf".
        if (Accept(TTok::Colon))
            prm.Type = ParamType();
        if (Accept(TTok::Eq))
            prm.Default = Expr();
        out.push_back(std::move(prm));
    } while (Accept(TTok::Semi) && !Is(close));
}

// Narrower than Type: only a type name or an open array is allowed for parameters and results, so
// records, sets or ranges must be named first. "array of const" sets a flag and leaves Elem unset.
PType TParser::ParamType()
{
    if (Is(TTok::kArray)) {
        auto t = std::make_unique<TAstType>(TAstType::Array, Cur().Pos);
        Next();
        Expect(TTok::kOf);
        if (Accept(TTok::kConst)) {
            t->ArrayOfConst = true;
            return t;
        }
        t->Elem = ParamType();
        return t;
    }
    auto t = std::make_unique<TAstType>(TAstType::Named, Cur().Pos);
    t->Name = Ident();
    return t;
}

void TParser::Signature(TAstSignature& sig, bool isFunction, bool resultRequired)
{
    sig.IsFunction = isFunction;
    if (Accept(TTok::LParen)) {
        Params(sig.Params, TTok::RParen);
        Expect(TTok::RParen);
    }
    // For a procedure a colon is not consumed, so "procedure X: Integer;" fails in the caller,
    // which wants something else there.
    if (isFunction) {
        if (Accept(TTok::Colon))
            sig.Result = ParamType();
        else if (resultRequired)
            Expected("':'");
    }
}

PDecl TParser::Routine(bool headingOnly, bool inRoutine)
{
    // Routines nest through DeclSection, so they count towards the nesting limit.
    TNest nest(*this);
    auto d = std::make_unique<TAstDecl>(TAstDecl::DRoutine, Cur().Pos);
    auto r = std::make_unique<TAstRoutine>();
    const bool isFunction = Is(TTok::kFunction);
    Next();
    // The routine keeps the position of its name, the declaration that of the keyword.
    r->Name = Ident(&r->Pos);
    if (Is(TTok::Dot))
        Fail(Cur().Pos, "Methods of script classes are not supported");
    Signature(r->Sig, isFunction, true);
    Expect(TTok::Semi);
    // directives
    for (;;) {
        if (IsIdent("forward")) {
            r->Forward = true;
            Next();
            Expect(TTok::Semi);
        } else if (IsIdent("overload") || IsIdent("stdcall") || IsIdent("register") || IsIdent("cdecl")
            || IsIdent("pascal") || IsIdent("safecall")) {
            // Accepted for compatibility of the source text but not recorded in the tree.
            Next();
            Expect(TTok::Semi);
        } else if (IsIdent("external")) {
            r->External = true;
            Next();
            // Whatever follows "external", such as a library name, is skipped and not stored. The
            // Eof test is essential, as Next no longer moves at the last token.
            while (!Is(TTok::Semi) && !Is(TTok::Eof))
                Next();
            Expect(TTok::Semi);
        } else {
            break;
        }
    }
    if (headingOnly) {
        // An interface heading counts as forward even without the directive, and no body is read
        // for it.
        r->Forward = true;
    } else if (!r->Forward && !r->External) {
        // Local declarations come first and may hold further routines, which brings control back
        // here.
        DeclSection(r->Decls, false, true);
        (void)inRoutine;
        r->Body = Block();
        Expect(TTok::Semi);
    }
    d->Routine = std::move(r);
    return d;
}

// The first token decides the kind of type; whatever fits no case is tried as a subrange.
PType TParser::Type()
{
    TNest nest(*this);
    const TScriptPos pos = Cur().Pos;
    switch (Cur().Kind) {
    case TTok::kArray: {
        auto t = std::make_unique<TAstType>(TAstType::Array, pos);
        Next();
        if (Accept(TTok::LBrack)) {
            do
                t->Ranges.push_back(Type());
            while (Accept(TTok::Comma));
            Expect(TTok::RBrack);
        }
        Expect(TTok::kOf);
        if (Accept(TTok::kConst)) {
            t->ArrayOfConst = true;
            return t;
        }
        t->Elem = Type();
        return t;
    }
    case TTok::kRecord: {
        auto t = std::make_unique<TAstType>(TAstType::Record, pos);
        Next();
        while (!Is(TTok::kEnd)) {
            if (Accept(TTok::Semi))
                continue;
            if (Is(TTok::kCase))
                Fail(Cur().Pos, "Variant records are not supported");
            TAstType::TField f;
            do {
                TScriptPos p;
                f.Names.push_back(Ident(&p));
                f.NamePos.push_back(p);
            } while (Accept(TTok::Comma));
            Expect(TTok::Colon);
            f.Type = Type();
            t->Fields.push_back(std::move(f));
            // The semicolon after the last field may be missing; anything but "end" is then
            // rejected below.
            if (!Accept(TTok::Semi))
                break;
        }
        Expect(TTok::kEnd);
        return t;
    }
    case TTok::kSet: {
        auto t = std::make_unique<TAstType>(TAstType::Set, pos);
        Next();
        Expect(TTok::kOf);
        t->Elem = Type();
        return t;
    }
    case TTok::kProcedure:
    case TTok::kFunction: {
        auto t = std::make_unique<TAstType>(TAstType::Proc, pos);
        const bool isFunction = Is(TTok::kFunction);
        Next();
        t->Sig = std::make_unique<TAstSignature>();
        Signature(*t->Sig, isFunction, true);
        // "of object" is contextual: "of" is a token of its own, but "object" arrives as an
        // identifier.
        if (Is(TTok::kOf)) {
            Next();
            if (!IsIdent("object"))
                Expected("'object'");
            Next();
            t->OfObject = true;
        }
        return t;
    }
    // An opening parenthesis always means an enumeration here, so the low bound of a subrange
    // cannot start with one.
    case TTok::LParen: {
        auto t = std::make_unique<TAstType>(TAstType::Enum, pos);
        Next();
        do {
            TScriptPos p;
            t->Names.push_back(Ident(&p));
            t->NamePos.push_back(p);
            if (Is(TTok::Eq))
                Fail(Cur().Pos, "Enumerations with explicit values are not supported");
        } while (Accept(TTok::Comma));
        Expect(TTok::RParen);
        return t;
    }
    case TTok::Caret:
        Fail(pos, "Pointer types are not supported");
    case TTok::Ident:
        // One token of lookahead separates a type name from a subrange such as "Lo..Hi". A low
        // bound that begins with a name has to be that name alone: in "A+1..5", "A" is taken as
        // the type and the caller stops at the plus.
        if (Peek().Kind != TTok::DotDot) {
            auto t = std::make_unique<TAstType>(TAstType::Named, pos);
            t->Name = Ident();
            if (SameText(t->Name, "string") && Accept(TTok::LBrack)) { // string[N]: a plain string here
                // The length is parsed to get past it and then dropped.
                Expr();
                Expect(TTok::RBrack);
            }
            return t;
        }
        break;
    default:
        break;
    }
    // subrange: constant expression .. constant expression
    auto t = std::make_unique<TAstType>(TAstType::Subrange, pos);
    // Both bounds start at the adding level so that "=" stays unread. In "var x: 1..5 = 3", Expr
    // would take "5 = 3" as the high bound and the initial value would be lost.
    t->Lo = Binary(1);
    Expect(TTok::DotDot);
    t->Hi = Binary(1);
    return t;
}

// ---------------------------------------------------------------- statements

std::unique_ptr<TAstStmt> TParser::Block()
{
    auto b = std::make_unique<TAstStmt>(TAstStmt::Block, Cur().Pos);
    Expect(TTok::kBegin);
    StmtList(b->Body, { TTok::kEnd });
    Expect(TTok::kEnd);
    return b;
}

// Reads statements until one of the enders or the end of the text, and leaves that token unread.
// Callers must check for the terminator themselves, since reaching Eof is no error here.
void TParser::StmtList(std::vector<PStmt>& out, std::initializer_list<TTok> enders)
{
    // Capturing enders by reference is fine because the caller's braced list lives until this call
    // returns.
    auto atEnd = [&] {
        for (TTok t : enders)
            if (Is(t))
                return true;
        return Is(TTok::Eof);
    };
    for (;;) {
        if (atEnd())
            return;
        try {
            PStmt s = Statement();
            // The statement is stored before its separator is checked. A missing semicolon is thus
            // reported while the statement itself stays in the list; one that fails inside
            // Statement is lost.
            if (s->Kind != TAstStmt::Empty)
                out.push_back(std::move(s));
            if (Accept(TTok::Semi))
                continue;
            if (atEnd())
                return;
            // A dot usually means that a block was left open. For "begin begin x end." the outer
            // list names the missing "end" instead of a semicolon.
            if (Is(TTok::Dot))
                Expected(TokenName(*enders.begin()));
            Expected("';'");
        } catch (const ECompileError& e) {
            // The innermost list handles an error first. Once the limit is reached, the enclosing
            // lists make the same test and rethrow too, so the error travels out to the caller.
            if (!Recovered || Recovered->size() >= MaxRecovered)
                throw;
            Recovered->push_back(e);
            SkipStatement(atEnd);
        }
    }
}

// Skips the rest of a statement that did not parse: up to and including
// the next ';' outside the blocks it opens, or up to the end of the list.
// Always moves on, so the list cannot stall on the same token.
template <class TAtEnd> void TParser::SkipStatement(const TAtEnd& atEnd)
{
    const size_t start = FI;
    int depth = 0;
    while (!Is(TTok::Eof)) {
        if (depth == 0 && (Is(TTok::Semi))) {
            Next();
            return;
        }
        if (depth == 0 && atEnd())
            break;
        // Semicolons inside blocks opened during the skip must not end it. For "x = begin a; b
        // end; y" the error is at "=": "begin" raises depth to 1, the semicolon after "a" is
        // passed over, "end" brings depth back to 0, and the next semicolon ends the skip, so
        // parsing resumes at "y".
        if (Is(TTok::kBegin) || Is(TTok::kCase) || Is(TTok::kTry) || Is(TTok::kRepeat))
            ++depth;
        else if ((Is(TTok::kEnd) || Is(TTok::kUntil)) && --depth < 0)
            break;
        Next();
    }
    // Covers a closer that stops the loop at once but does not end this list, such as a stray
    // "end" inside "repeat".
    if (FI == start && !Is(TTok::Eof) && !atEnd())
        Next();
}

PStmt TParser::Statement()
{
    TNest nest(*this);
    const TScriptPos pos = Cur().Pos;
    switch (Cur().Kind) {
    case TTok::kBegin:
        return Block();
    case TTok::kIf: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::If, pos);
        Next();
        s->Cond = Expr();
        Expect(TTok::kThen);
        s->Then = Statement();
        // The inner Statement call sees "else" first, so in "if a then if b then x else y" the
        // "else" belongs to "if b".
        if (Accept(TTok::kElse))
            s->Else = Statement();
        return s;
    }
    case TTok::kWhile: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::While, pos);
        Next();
        s->Cond = Expr();
        Expect(TTok::kDo);
        s->Then = Statement();
        return s;
    }
    case TTok::kRepeat: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::Repeat, pos);
        Next();
        StmtList(s->Body, { TTok::kUntil });
        Expect(TTok::kUntil);
        s->Cond = Expr();
        return s;
    }
    case TTok::kFor: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::For, pos);
        Next();
        // The loop variable must be a plain name; fields and indexed elements are refused by the
        // ":=" check that follows.
        s->Name = Ident();
        Expect(TTok::Assign);
        s->A = Expr();
        if (Accept(TTok::kDownto))
            s->Down = true;
        else
            Expect(TTok::kTo);
        s->B = Expr();
        Expect(TTok::kDo);
        s->Then = Statement();
        return s;
    }
    case TTok::kCase: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::Case, pos);
        Next();
        s->Cond = Expr();
        Expect(TTok::kOf);
        while (!Is(TTok::kElse) && !Is(TTok::kEnd)) {
            TAstCaseBranch br;
            do {
                PExpr lo = Expr();
                // ".." is no binary operator, so Expr stops before it and the range is put
                // together here. "1, 3..5: x" gives two labels, the value 1 and the range 3 to 5.
                if (Is(TTok::DotDot)) {
                    auto r = Make(TAstExpr::Range, Cur().Pos);
                    Next();
                    r->A = std::move(lo);
                    r->B = Expr();
                    lo = std::move(r);
                }
                br.Labels.push_back(std::move(lo));
            } while (Accept(TTok::Comma));
            Expect(TTok::Colon);
            br.Body = Statement();
            s->Branches.push_back(std::move(br));
            if (!Accept(TTok::Semi))
                break;
        }
        // Unlike the "else" of an "if", this one takes a whole statement list. Body is empty both
        // when the part is missing and when it has no statements.
        if (Accept(TTok::kElse))
            StmtList(s->Body, { TTok::kEnd });
        Expect(TTok::kEnd);
        return s;
    }
    case TTok::kTry: {
        Next();
        // The body is collected before the node exists, because only the word after it tells
        // whether this is a finally or an except statement.
        std::vector<PStmt> body;
        StmtList(body, { TTok::kExcept, TTok::kFinally });
        if (Accept(TTok::kFinally)) {
            auto s = std::make_unique<TAstStmt>(TAstStmt::TryFinally, pos);
            s->Body = std::move(body);
            StmtList(s->Body2, { TTok::kEnd });
            Expect(TTok::kEnd);
            return s;
        }
        Expect(TTok::kExcept);
        auto s = std::make_unique<TAstStmt>(TAstStmt::TryExcept, pos);
        s->Body = std::move(body);
        // Body2 has two meanings: with handlers it holds the optional "else" part, without them it
        // is the whole except section. HasHandlers tells which.
        if (IsIdent("on")) {
            s->HasHandlers = true;
            while (IsIdent("on")) {
                TAstHandler h;
                h.Pos = Cur().Pos;
                Next();
                // Whether the first name is a variable or a type is known only after looking for
                // the colon: "on E: EFail do" against "on EFail do".
                std::string first = Ident();
                if (Accept(TTok::Colon)) {
                    h.VarName = first;
                    h.TypeName = Ident();
                } else {
                    h.TypeName = first;
                }
                Expect(TTok::kDo);
                h.Body = Statement();
                s->Handlers.push_back(std::move(h));
                if (!Accept(TTok::Semi))
                    break;
            }
            if (Accept(TTok::kElse))
                StmtList(s->Body2, { TTok::kEnd });
        } else {
            StmtList(s->Body2, { TTok::kEnd });
        }
        Expect(TTok::kEnd);
        return s;
    }
    case TTok::kRaise: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::Raise, pos);
        Next();
        // These tokens can follow a statement, so a "raise" before one of them has no operand and
        // A stays unset.
        if (!Is(TTok::Semi) && !Is(TTok::kEnd) && !Is(TTok::kElse) && !Is(TTok::kUntil) && !Is(TTok::kExcept)
            && !Is(TTok::kFinally) && !Is(TTok::Eof))
            s->A = Expr();
        return s;
    }
    case TTok::kWith: {
        auto s = std::make_unique<TAstStmt>(TAstStmt::With, pos);
        Next();
        do
            s->WithExprs.push_back(Expr());
        while (Accept(TTok::Comma));
        Expect(TTok::kDo);
        s->Then = Statement();
        return s;
    }
    case TTok::Semi:
    case TTok::kEnd:
    case TTok::kElse:
    case TTok::kUntil:
    case TTok::kExcept:
    case TTok::kFinally:
    case TTok::kFinalization:
    case TTok::Eof:
        // The token is not consumed: it belongs to the caller, which takes it as separator or
        // terminator or reports it. StmtList drops these nodes, but they can remain as the body of
        // an "if" or a loop.
        return std::make_unique<TAstStmt>(TAstStmt::Empty, pos);
    case TTok::Ident:
        if (IsIdent("goto"))
            Fail(pos, "goto is not supported");
        [[fallthrough]];
    default: {
        // Unary rather than Expr, so a comparison written by mistake, "x = 5;", stops at "=" and
        // is reported instead of passing as a statement. Whether the result can be assigned to or
        // called is not checked here.
        PExpr e = Unary();
        if (Is(TTok::Assign)) {
            auto s = std::make_unique<TAstStmt>(TAstStmt::Assign, pos);
            Next();
            s->A = std::move(e);
            s->B = Expr();
            return s;
        }
        // Recognised only to give a clearer message than a missing semicolon would.
        if (Is(TTok::Colon) && e->Kind == TAstExpr::Ident)
            Fail(Cur().Pos, "Labels are not supported");
        auto s = std::make_unique<TAstStmt>(TAstStmt::Call, pos);
        s->A = std::move(e);
        return s;
    }
    }
}

// ---------------------------------------------------------------- expressions

PExpr TParser::Expr()
{
    return Binary(0);
}

// The value of a typed constant or an initialized variable: an expression,
// or a parenthesized list of values for an array ("('a', 'b')", nested per
// dimension). A parenthesis without a comma at its top level is taken as
// the start of an ordinary expression, so "(1 + 2) * 3" stays one.
PExpr TParser::ConstValue()
{
    if (!Is(TTok::LParen))
        return Expr();
    TNest nest(*this);
    // Remembered because the list reading is only a trial. For "(1 + 2) * 3" the inner call reads
    // "1 + 2" and finds no comma, so the position returns to the parenthesis and Expr reads the
    // whole text again. It follows that a list needs at least two values: "('a')" is just a
    // string.
    const size_t start = FI;
    auto list = Make(TAstExpr::ArrayConst, Cur().Pos);
    Next();
    PExpr first = ConstValue();
    if (!Is(TTok::Comma)) {
        FI = start;
        return Expr();
    }
    Grow(*list, first.get());
    list->Args.push_back(std::move(first));
    while (Accept(TTok::Comma)) {
        PExpr e = ConstValue();
        Grow(*list, e.get());
        list->Args.push_back(std::move(e));
    }
    Expect(TTok::RParen);
    return list;
}

// Parses operators of one level, with operands from the next tighter level. The loop makes them
// group to the left: "10 - 4 - 3" first builds 10 - 4, then uses it as the left side of "- 3",
// giving 3 and not 9.
PExpr TParser::Binary(int level)
{
    if (level > MaxLevel)
        return Unary();
    // Each Expr call counts four times towards the nesting limit, three times here for levels 0 to
    // 2 and once in Unary. A pair of parentheses therefore uses up four counts.
    TNest nest(*this);
    PExpr left = Binary(level + 1);
    while (const TBinaryOp* op = FindBinary(Cur().Kind, level)) {
        auto b = Make(TAstExpr::Binary, Cur().Pos);
        b->Op = op->Op;
        Next();
        b->A = std::move(left);
        // Asking for the tighter level is what keeps "1 + 2 * 3" as 1 + (2 * 3) and leaves a
        // further "+" to this loop.
        b->B = Binary(level + 1);
        Grow(*b, b->A.get());
        Grow(*b, b->B.get());
        left = std::move(b);
    }
    return left;
}

// Prefix operators apply to everything Postfix gathers, so "-a.b" negates the field, yet they bind
// tighter than binary ones: "not a = b" is "(not a) = b". As Binary takes its operands from here,
// "2 * -3" needs no parentheses.
PExpr TParser::Unary()
{
    TNest nest(*this);
    const TScriptPos pos = Cur().Pos;
    // Set by the three operator branches; the other two return before it is read.
    TOp op;
    if (Is(TTok::kNot))
        op = TOp::Not;
    else if (Is(TTok::Minus))
        op = TOp::Neg;
    else if (Is(TTok::Plus))
        op = TOp::Pos;
    else if (Is(TTok::At)) {
        Next();
        auto e = Make(TAstExpr::AddrOf, pos);
        e->A = Unary();
        Grow(*e, e->A.get());
        return e;
    } else
        return Postfix(Primary());
    Next();
    auto e = Make(TAstExpr::Unary, pos);
    e->Op = op;
    e->A = Unary();
    Grow(*e, e->A.get());
    return e;
}

// Leaves the closing token unread and accepts an empty list. That suits calls; an index must
// reject it itself.
void TParser::ExprList(std::vector<PExpr>& out, TTok close)
{
    if (Is(close))
        return;
    do
        out.push_back(Expr());
    while (Accept(TTok::Comma));
}

// Wraps the expression so far in a new node for each suffix, so the last suffix ends up outermost:
// "a.b[1](x)" is a call on an index on a field on "a".
PExpr TParser::Postfix(PExpr e)
{
    for (;;) {
        const TScriptPos pos = Cur().Pos;
        if (Is(TTok::Dot)) {
            Next();
            auto f = Make(TAstExpr::Field, pos);
            // Replaces the position of the dot by that of the field name, which a call on this
            // field then reuses.
            f->Name = Ident(&f->Pos);
            f->A = std::move(e);
            Grow(*f, f->A.get());
            e = std::move(f);
        } else if (Is(TTok::LBrack)) {
            Next();
            auto f = Make(TAstExpr::Index, pos);
            f->A = std::move(e);
            // "a[1, 2]" stays one node with two arguments, while "a[1][2]" becomes two nested
            // nodes.
            ExprList(f->Args, TTok::RBrack);
            if (f->Args.empty())
                Expected("Expression");
            Expect(TTok::RBrack);
            Grow(*f, f->A.get());
            for (auto& a : f->Args)
                Grow(*f, a.get());
            e = std::move(f);
        } else if (Is(TTok::LParen)) {
            Next();
            // A call is reported where the routine's name is.
            auto f = Make(
                TAstExpr::Call, e->Kind == TAstExpr::Ident || e->Kind == TAstExpr::Field ? e->Pos : pos);
            // Records that parentheses were written. A bare "F" stays a plain name node, so "F"
            // and "F()" can be told apart.
            f->Parens = true;
            f->A = std::move(e);
            ExprList(f->Args, TTok::RParen);
            Expect(TTok::RParen);
            Grow(*f, f->A.get());
            for (auto& a : f->Args)
                Grow(*f, a.get());
            e = std::move(f);
        } else if (Is(TTok::Caret)) {
            Fail(pos, "Pointers are not supported");
        } else {
            return e;
        }
    }
}

PExpr TParser::Primary()
{
    const TToken& t = Cur();
    switch (t.Kind) {
    case TTok::IntLit: {
        auto e = Make(TAstExpr::IntLit, t.Pos);
        e->IVal = t.IVal;
        Next();
        return e;
    }
    case TTok::FloatLit: {
        auto e = Make(TAstExpr::FloatLit, t.Pos);
        e->FVal = t.FVal;
        Next();
        return e;
    }
    case TTok::StrLit: {
        auto e = Make(TAstExpr::StrLit, t.Pos);
        e->Text = t.Text;
        Next();
        return e;
    }
    case TTok::kNil: {
        auto e = Make(TAstExpr::Nil, t.Pos);
        Next();
        return e;
    }
    case TTok::Ident: {
        auto e = Make(TAstExpr::Ident, t.Pos);
        e->Name = t.Text;
        Next();
        return e;
    }
    case TTok::LParen: {
        // Parentheses leave no node behind; their effect shows only in the shape of the tree.
        Next();
        PExpr e = Expr();
        Expect(TTok::RParen);
        return e;
    }
    case TTok::LBrack: {
        auto e = Make(TAstExpr::SetCtor, t.Pos);
        Next();
        // "[]" is valid and leaves Args empty. In "[1, 3..5]" the second element becomes a Range
        // node, as with case labels.
        if (!Is(TTok::RBrack)) {
            do {
                PExpr el = Expr();
                if (Is(TTok::DotDot)) {
                    auto r = Make(TAstExpr::Range, Cur().Pos);
                    Next();
                    r->A = std::move(el);
                    r->B = Expr();
                    Grow(*r, r->A.get());
                    Grow(*r, r->B.get());
                    el = std::move(r);
                }
                Grow(*e, el.get());
                e->Args.push_back(std::move(el));
            } while (Accept(TTok::Comma));
        }
        Expect(TTok::RBrack);
        return e;
    }
    default:
        Expected("Expression");
    }
}

// ---------------------------------------------------------------- host headings

std::unique_ptr<TAstRoutine> TParser::HostHeading()
{
    auto r = std::make_unique<TAstRoutine>();
    bool isFunction = false;
    if (Accept(TTok::kFunction))
        isFunction = true;
    else if (Accept(TTok::kProcedure))
        isFunction = false;
    else if (IsIdent("constructor"))
        Next();
    else
        Expected("'procedure' or 'function'");
    r->Name = Ident(&r->Pos);
    Signature(r->Sig, isFunction, true);
    while (Accept(TTok::Semi)) { }
    if (!Is(TTok::Eof))
        Expected("End of declaration");
    // Marks the routine as having no body in script text.
    r->Forward = true;
    return r;
}

std::unique_ptr<TAstRoutine> TParser::HostProperty()
{
    auto r = std::make_unique<TAstRoutine>();
    if (!IsIdent("property"))
        Expected("'property'");
    Next();
    r->Name = Ident(&r->Pos);
    r->Sig.IsFunction = true;
    if (Accept(TTok::LBrack)) {
        Params(r->Sig.Params, TTok::RBrack);
        Expect(TTok::RBrack);
    }
    Expect(TTok::Colon);
    r->Sig.Result = ParamType();
    while (Accept(TTok::Semi)) { }
    if (!Is(TTok::Eof))
        Expected("End of declaration");
    return r;
}

} // namespace

TAstProgram ParseProgram(
    const std::string& text, const TScriptOptions& options, std::vector<ECompileError>* recovered)
{
    TParser p(text, options);
    // With a list given, only errors inside statement lists are collected; those in headings and
    // declarations outside them still throw. A program returned together with recorded errors may
    // lack statements, so the list has to be checked before the tree is used.
    p.Recovered = recovered;
    return p.Program();
}

std::unique_ptr<TAstRoutine> ParseRoutineHeading(const std::string& text)
{
    // Default options do no harm, because only Program consults them. Recovered stays null, so an
    // error always throws.
    TParser p(text, TScriptOptions {});
    return p.HostHeading();
}

std::unique_ptr<TAstRoutine> ParsePropertyHeading(const std::string& text)
{
    TParser p(text, TScriptOptions {});
    return p.HostProperty();
}

} // namespace KtScript
