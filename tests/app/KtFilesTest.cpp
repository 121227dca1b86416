// Reading our text files and saving the files the user keeps.
#include "TempDir.h"

#include "app/KtFiles.h"

#include <gtest/gtest.h>

TEST(TextFiles, AUtf8ByteOrderMarkIsLeftOutAndNothingElse)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        { "\xEF\xBB\xBFGROUP=G\r\n", "GROUP=G\r\n" },
        { "\xEF\xBB\xBF", "" },
        { "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx" }, // only one mark is a mark
        { "\xEF\xBBx", "\xEF\xBBx" }, // not a whole mark
        { "x\xEF\xBB\xBF", "x\xEF\xBB\xBF" }, // only at the start
        { "\xD0\x9F", "\xD0\x9F" },
        { "", "" },
    };
    TTempDir dir;
    for (const auto& c : cases) {
        dir.Write("t.txt", c.bytes);
        std::string text = "stale";
        ASSERT_TRUE(ReadTextFile(dir.File("t.txt"), text));
        EXPECT_EQ(text, c.text);
        std::string raw;
        ASSERT_TRUE(ReadFileBytes(dir.File("t.txt"), raw));
        EXPECT_EQ(raw, c.bytes); // the bytes themselves stay as they are
    }
    std::string text;
    EXPECT_FALSE(ReadTextFile(dir.File("missing.txt"), text));
}
