// libFuzzer target: script text through the lexer, the parser and the
// checker, with the program's registered routines and classes declared.
// Every input must end in a program or in error messages; a failed compile
// must say why. Running is left out: an input may loop for ever.
#include "script/ScriptApi.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TDeviceScript script;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<KtScript::TScriptMessage> messages;
    const bool ok = script.Engine().Compile(text, messages);
    if (!ok && (messages.empty() || messages.back().Kind != KtScript::TScriptMessage::Error))
        std::abort();
    for (const auto& m : messages)
        if (m.Text.empty())
            std::abort();
    return 0;
}
