// The third stage: the checker. Resolves every name, checks types, reports
// errors, warnings and hints with line and column, and produces the compact
// executable form (ScriptCode.h). Stops at the first error.
#pragma once

#include "script/ScriptClasses.h"
#include "script/ScriptCode.h"
#include "script/ScriptParser.h"

#include <memory>
#include <string>

namespace KtScript
{

// Parses and checks a script. Every message goes to sink in order; the
// result is nullptr when there was an error.
std::unique_ptr<TProgram> CompileScript(const std::string& text, const TScriptOptions& options,
    const TScriptFunctionRegistry& functions, const TScriptClassRegistry& classes,
    const TScriptTypeRegistry& types, const TScriptMessageSink& sink);

} // namespace KtScript
