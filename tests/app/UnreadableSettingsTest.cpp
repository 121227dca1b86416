/*
 * Checks that a folder standing at the settings file's path counts as unreadable and that loading
 * then gives the defaults.
 */
#include "app/KtFiles.h"
#include "app/Settings.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

TEST(UnreadableSettingsTest, FolderInPlaceOfTheSettingsFileGivesTheDefaults)
{
    TAppFolderScope folder;
    std::filesystem::create_directories(IniFileName());
    std::string bytes = "untouched";
    EXPECT_FALSE(ReadFileBytes(IniFileName(), bytes));
    EXPECT_EQ(bytes, "untouched");
    // Differs from the default, so the check below shows that LoadConfig resets it.
    ComPort = "COM9";
    EXPECT_NO_THROW(LoadConfig());
    EXPECT_EQ(ComParamString(), "COM1,9600,N,1");
    EXPECT_EQ(Language, "ru");
}

} // namespace
