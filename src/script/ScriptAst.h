// The syntax tree the parser builds and the checker walks. Plain structs
// with owned children; names are kept as written and compared without case
// by the checker.
#pragma once

#include "script/ScriptError.h"

#include <memory>
#include <string>
#include <vector>

namespace KtScript
{

struct TAstExpr;
struct TAstStmt;
struct TAstType;
using PExpr = std::unique_ptr<TAstExpr>;
using PStmt = std::unique_ptr<TAstStmt>;
using PType = std::unique_ptr<TAstType>;

// Operators of the expression grammar; their precedence lives in the
// parser's table.
enum class TOp : uint8_t {
    Add,
    Sub,
    Or,
    Xor, // adding operators
    Mul,
    FDiv,
    IDiv,
    Mod,
    And,
    Shl,
    Shr,
    As, // multiplying operators
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    In,
    Is, // relational operators
    Neg,
    Pos,
    Not, // unary
};

struct TAstExpr {
    enum TKind : uint8_t {
        IntLit, // IVal
        FloatLit, // FVal
        StrLit, // Text
        Nil,
        Ident, // Name
        Binary, // Op, A, B
        Unary, // Op, A
        Call, // A(Args); Parens tells whether "()" was written
        Index, // A[Args]
        Field, // A.Name
        SetCtor, // [Args]; an element may be a Range
        Range, // A..B inside a set constructor
        AddrOf, // @A
        ArrayConst, // (Args) of a typed constant: array elements, nested per dimension
    };
    TKind Kind;
    TScriptPos Pos;
    TOp Op = TOp::Add;
    int64_t IVal = 0;
    double FVal = 0;
    std::string Name; // identifier, field name
    std::string Text; // string literal bytes
    PExpr A, B;
    std::vector<PExpr> Args;
    bool Parens = false;
    uint32_t Depth = 1; // height of this subtree; the parser bounds it
    TAstExpr(TKind k, TScriptPos p)
        : Kind(k)
        , Pos(p)
    {
    }
};

struct TAstType {
    enum TKind : uint8_t {
        Named, // Name
        Array, // Ranges (empty: dynamic), Elem; ConstElems: "array of const"
        Record, // Fields
        Enum, // Names
        Set, // Elem
        Subrange, // Lo..Hi
        Proc, // Sig, OfObject
    };
    TKind Kind;
    TScriptPos Pos;
    std::string Name;
    std::vector<PType> Ranges; // each a Subrange or an ordinal type
    PType Elem;
    bool ArrayOfConst = false;
    struct TField {
        std::vector<std::string> Names;
        std::vector<TScriptPos> NamePos;
        PType Type;
    };
    std::vector<TField> Fields;
    std::vector<std::string> Names;
    std::vector<TScriptPos> NamePos;
    PExpr Lo, Hi;
    std::unique_ptr<struct TAstSignature> Sig;
    bool OfObject = false;
    TAstType(TKind k, TScriptPos p)
        : Kind(k)
        , Pos(p)
    {
    }
};

enum class TParamMode : uint8_t { Value, Var, Const, Out };

struct TAstParam {
    std::vector<std::string> Names;
    std::vector<TScriptPos> NamePos;
    TParamMode Mode = TParamMode::Value;
    PType Type; // nullptr: untyped (not supported by the checker)
    PExpr Default;
};

struct TAstSignature {
    bool IsFunction = false;
    std::vector<TAstParam> Params;
    PType Result;
};

struct TAstCaseBranch {
    std::vector<PExpr> Labels; // values or Range expressions
    PStmt Body;
};

struct TAstHandler { // on E: EClass do stmt
    std::string VarName; // may be empty
    std::string TypeName;
    TScriptPos Pos;
    PStmt Body;
};

struct TAstStmt {
    enum TKind : uint8_t {
        Empty,
        Assign, // A := B
        Call, // A (an expression used as a statement)
        Block, // Body
        If, // Cond, Then, Else
        Case, // Cond (selector), Branches, ElseBody (Body)
        For, // Name(var), A from, B to, Down, Then (body)
        While, // Cond, Then
        Repeat, // Body, Cond
        TryExcept, // Body, Handlers, ElseBody (Body2: "else" part or plain handler list)
        TryFinally, // Body, Body2
        Raise, // A (may be nullptr)
        With, // WithExprs, Then
    };
    TKind Kind;
    TScriptPos Pos;
    PExpr A, B, Cond;
    PStmt Then, Else;
    std::vector<PStmt> Body, Body2;
    std::vector<TAstCaseBranch> Branches;
    std::vector<TAstHandler> Handlers;
    bool HasHandlers = false; // try/except with "on" handlers
    std::vector<PExpr> WithExprs;
    std::string Name;
    bool Down = false;
    TAstStmt(TKind k, TScriptPos p)
        : Kind(k)
        , Pos(p)
    {
    }
};

struct TAstDecl;
using PDecl = std::unique_ptr<TAstDecl>;

struct TAstRoutine {
    std::string Name;
    TScriptPos Pos;
    TAstSignature Sig;
    bool Forward = false; // "forward;" or a unit's interface heading
    bool External = false; // "external ..."; refused by the checker
    std::vector<PDecl> Decls; // local declarations
    std::unique_ptr<TAstStmt> Body; // a Block; nullptr for a heading only
};

struct TAstDecl {
    enum TKind : uint8_t { DConst, DType, DVar, DRoutine };
    TKind Kind;
    TScriptPos Pos;
    std::vector<std::string> Names; // Var: several names
    std::vector<TScriptPos> NamePos;
    PType Type; // Const (typed constant), Type, Var
    PExpr Value; // Const value, Var initial value
    std::unique_ptr<TAstRoutine> Routine;
    TAstDecl(TKind k, TScriptPos p)
        : Kind(k)
        , Pos(p)
    {
    }
};

struct TAstProgram {
    enum TKind : uint8_t { Script, Program, Unit };
    TKind Kind = Script;
    std::string Name;
    std::vector<PDecl> Decls;
    std::unique_ptr<TAstStmt> Main; // main block or the unit's initialization; may be nullptr
    std::unique_ptr<TAstStmt> Finalize; // unit finalization; may be nullptr
};

} // namespace KtScript
