// The second stage: tokens to a syntax tree, by recursive descent with one
// table of operator precedence. Stops at the first syntax error.
#pragma once

#include "script/ScriptAst.h"
#include "script/ScriptLexer.h"

namespace KtScript
{

// The engine's compiler options: declarations only without a main block,
// scripts written as units, and a missing final "end.".
struct TScriptOptions {
    bool AllowNoBegin = true;
    bool AllowUnit = true;
    bool AllowNoEnd = true;
};

// Deeper nesting than this (statements, types or expression trees) is a
// compile error, which bounds the native stack of every later stage.
constexpr uint32_t MaxNesting = 200;

// Parses a whole script; throws ECompileError on the first error. With
// recovered, an error inside a statement list is stored there instead and
// parsing goes on after the statement (the next ';' or the end of the
// list); errors elsewhere still throw.
TAstProgram ParseProgram(
    const std::string& text, const TScriptOptions& options, std::vector<ECompileError>* recovered = nullptr);

// A routine heading as hosts declare them:
// "function GetParam(PName:string; var Pvalue:integer):boolean;".
// Also accepts "constructor Create(...)". Throws ECompileError.
std::unique_ptr<TAstRoutine> ParseRoutineHeading(const std::string& text);

// "property Strings[Index: Integer]: string". Index parameters go to Sig.Params,
// the property type to Sig.Result.
std::unique_ptr<TAstRoutine> ParsePropertyHeading(const std::string& text);

} // namespace KtScript
