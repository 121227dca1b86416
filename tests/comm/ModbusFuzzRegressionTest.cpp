// Replays the master's fuzz inputs (hand-made seeds and anything fuzzing
// ever found) through the very code the fuzz target runs; under the test
// build's sanitizers a regression shows as a failed run.
#include "../../fuzz/ModbusFuzz.h"

#include "app/KtFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// Passes the length along with the data, so zero bytes inside an input do not end it early.
int Replay(const std::string& bytes)
{
    return ModbusFuzz::RunInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ModbusFuzzRegression, KeptInputsEndInACode)
{
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(std::string(KT_TEST_DATA_DIR) + "/comm/fixtures/fuzz"))
        inputs.push_back(e.path());
    // Directory order is unspecified; sorting makes every run replay the inputs in the same order.
    // The check below keeps an empty folder from passing as a success.
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& p : inputs) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(p.string(), bytes)) << p;
        Replay(bytes);
    }
}

TEST(ModbusFuzzRegression, OnlyAnswersGiveValues)
{
    struct {
        const char* what;
        // The explicit lengths are needed because a plain literal would stop at its first zero
        // byte. In the first case 01 is followed by 00 05 and then five frame bytes, 01 03 02 00
        // 07; the busy case carries two such blocks, of 3 and 5 bytes.
        std::string input;
        int values;
    } cases[] = {
        { "a good read", std::string("\x01\x00\x05\x01\x03\x02\x00\x07", 8), 1 },
        { "exception code 0", std::string("\x01\x00\x03\x01\x83\x00", 6), 0 },
        { "four data bytes", std::string("\x01\x00\x07\x01\x03\x04\x01\x02\x03\x04", 10), 0 },
        { "a write's echo", std::string("\x01\x00\x06\x01\x06\x00\x00\x12\x34", 9), 0 },
        { "busy, then the value", std::string("\x01\x00\x03\x01\x83\x06\x00\x05\x01\x03\x02\x00\x09", 13),
            1 },
        { "MBAP: our transaction",
            std::string("\x02\x00\x0B\x00\x01\x00\x00\x00\x05\x01\x03\x02\x00\x2A", 14), 1 },
        { "MBAP: another transaction",
            std::string("\x02\x00\x0B\x00\x07\x00\x00\x00\x05\x01\x03\x02\x00\x2A", 14), 0 },

    };
    for (const auto& c : cases)
        EXPECT_EQ(Replay(c.input), c.values) << c.what;
}

} // namespace
