// Inputs that once broke (or were built to stress) the lexer, parser and
// checker, replayed as the fuzz target runs them: each must end in a
// program or in an error message, never in a crash or a hang.
#include "app/KtFiles.h"
#include "script/ScriptApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{

std::vector<std::string> Fixtures()
{
    std::vector<std::string> names;
    for (const auto& e :
        std::filesystem::directory_iterator(std::string(KT_TEST_DATA_DIR) + "/script/fixtures/fuzz"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScriptFuzzRegression : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ScriptFuzzRegression, CompilesOrReportsAnError)
{
    std::string text;
    ASSERT_TRUE(ReadFileBytes(std::string(KT_TEST_DATA_DIR) + "/script/fixtures/fuzz/" + GetParam(), text));
    TDeviceScript script;
    std::vector<KtScript::TScriptMessage> messages;
    const bool ok = script.Engine().Compile(text, messages);
    if (!ok) {
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().Kind, KtScript::TScriptMessage::Error);
        EXPECT_FALSE(messages.back().Text.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ScriptFuzzRegression, ::testing::ValuesIn(Fixtures()),
    [](const ::testing::TestParamInfo<std::string>& p) {
        std::string n = p.param;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

} // namespace
