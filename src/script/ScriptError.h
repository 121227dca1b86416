// Positions, compiler messages and the run-time error of the script language.
#pragma once

#include "script/ScriptValue.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace KtScript
{

struct TScriptPos {
    uint32_t Line = 0;
    uint32_t Col = 0;
};

// One message of the compiler, in the order produced.
struct TScriptMessage {
    enum TKind { Error, Warning, Hint };
    TKind Kind = Error;
    TScriptPos Pos;
    std::string Text;
    // "[Error] (3:10): Unknown identifier 'x'"
    std::string ToString() const;
};

using TScriptMessageSink = std::function<void(const TScriptMessage&)>;

// What went wrong at run time; scripts see it through ExceptionType.
enum class TScriptErrorKind {
    Custom, // RaiseException(erCustomError, ...)
    Exception, // raise of an exception object, errors of host routines
    DivByZero,
    Range,
    NilObject,
    Convert,
    TypeMismatch,
    StackOverflow,
    OutOfMemory,
    Math,
};

// A run-time error or a raised exception. Scripts catch it with try/except.
class EScriptError : public std::runtime_error
{
public:
    EScriptError(TScriptErrorKind kind, const std::string& message, TScriptPos pos = {})
        : std::runtime_error(message)
        , Kind(kind)
        , Pos(pos)
    {
    }
    TScriptErrorKind Kind;
    TScriptPos Pos;
    TValue ExceptObject; // the raised object, when the script raised one
    int TypeCode = -1; // the TIFException given to RaiseException, if any
    // "[Runtime error] (12:5): Division by zero"
    std::string Text() const;
};

// A stop request reached: ends the run. Except blocks do not catch it (a
// script cannot refuse a stop); finally blocks run, once, with the request
// cleared, so clean-up still happens (see RunFinalAndRethrow).
class EScriptStop
{
};

[[noreturn]] void ThrowError(TScriptErrorKind kind, const std::string& message, TScriptPos pos = {});

} // namespace KtScript
