// The first stage: script text to tokens. Keywords are case-insensitive;
// comments in braces, (* *) and // are skipped, and so are compiler
// directives ({$...}), since the engine runs without a preprocessor.
#pragma once

#include "script/ScriptError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KtScript
{

enum class TTok : uint8_t {
    Eof,
    Ident,
    IntLit,
    FloatLit,
    StrLit,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Assign,
    Colon,
    Semi,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBrack,
    RBrack,
    Caret,
    At,
    // reserved words
    kAnd,
    kArray,
    kAs,
    kBegin,
    kCase,
    kConst,
    kDiv,
    kDo,
    kDownto,
    kElse,
    kEnd,
    kExcept,
    kFinalization,
    kFinally,
    kFor,
    kFunction,
    kIf,
    kImplementation,
    kIn,
    kInitialization,
    kInterface,
    kIs,
    kMod,
    kNil,
    kNot,
    kOf,
    kOr,
    kProcedure,
    kProgram,
    kRaise,
    kRecord,
    kRepeat,
    kSet,
    kShl,
    kShr,
    kThen,
    kTo,
    kTry,
    kType,
    kUnit,
    kUntil,
    kUses,
    kVar,
    kWhile,
    kWith,
    kXor,
};

struct TToken {
    TTok Kind = TTok::Eof;
    TScriptPos Pos;
    std::string Text; // identifier as written, or the bytes of a string literal
    int64_t IVal = 0;
    double FVal = 0;
};

// A syntax error with its position; the parser turns it into a message.
class ECompileError : public std::runtime_error
{
public:
    ECompileError(TScriptPos pos, const std::string& message)
        : std::runtime_error(message)
        , Pos(pos)
    {
    }
    TScriptPos Pos;
};

// Splits the whole text; throws ECompileError on the first bad token.
std::vector<TToken> Tokenize(const std::string& text);

// The spelling of a token kind for messages ("';'", "'begin'", "identifier").
std::string TokenName(TTok kind);

} // namespace KtScript
