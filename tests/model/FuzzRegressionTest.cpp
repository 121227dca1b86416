// Replays the inputs kept from fuzzing (crashes it found, and hand-made
// extremes) through the very code the fuzz targets run. Under the test
// build's sanitizers a regression shows as a failed run.
#include "../../fuzz/ModelFuzz.h"
#include "ModelTestUtil.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

std::vector<fs::path> Inputs(const std::string& folder)
{
    std::vector<fs::path> r;
    for (const auto& e :
        fs::directory_iterator(std::string(KT_TEST_DATA_DIR) + "/model/fixtures/fuzz/" + folder))
        r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
}

std::string Bytes(const fs::path& p)
{
    std::string b;
    EXPECT_TRUE(ReadFileBytes(p.string(), b)) << p;
    return b;
}

TEST(FuzzRegression, ParserInputsEndInAResultOrAnError)
{
    TAppFolderScope scope;
    ModelFuzz::PrepareDataFolder(scope.Dir().Path() + "data");
    TCapture quiet;
    const auto inputs = Inputs("parser");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& p : inputs) {
        const std::string b = Bytes(p);
        EXPECT_NO_THROW(ModelFuzz::ParseInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()))
            << p.filename();
    }
}

TEST(FuzzRegression, PackedInputsEndInAResultOrAnError)
{
    TAppFolderScope scope;
    TCapture quiet;
    const auto inputs = Inputs("packed");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& p : inputs) {
        const std::string b = Bytes(p);
        EXPECT_NO_THROW(ModelFuzz::UnpackInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()))
            << p.filename();
    }
}

TEST(FuzzRegression, SubItemsSortWithoutTouchingTheListAsAnotherType)
{
    // The input on which the fuzzer's sanitizer caught the sort treating the
    // sub-item list as a derived type: the sort must still order the values.
    const std::string b
        = Bytes(std::string(KT_TEST_DATA_DIR) + "/model/fixtures/fuzz/parser/sort-subitems-downcast");
    auto d = ParseDescription(b);
    const TKtParamItem* item = d->FindParamByName("P")->Item(0);
    ASSERT_EQ(item->SubItemCount(), 3);
    EXPECT_EQ(item->SubItem(0)->Value, 0);
    EXPECT_EQ(item->SubItem(2)->Value, 2);
    EXPECT_EQ(ListText(*d->FindParamByName("P"), 3), "c");
}

} // namespace
