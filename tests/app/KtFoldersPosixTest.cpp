/*
 * Checks where the program looks for its shipped files and where it puts the user's own, in the
 * portable and in the installed layout. The first test hands folders and base paths straight to
 * ResolveFolders. The later ones first construct a TInstalledLayoutScope and then call the global
 * folder functions, which answer for that installed tree. Those functions share state: an override
 * from SetDataFolder or SetIniFileName holds until it is replaced, so the test that sets them also
 * drops them. Snapshot gives the last test its before and after picture of the prefix.
 */
#include "app/KtFiles.h"
#include "app/KtFolders.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"

#include "InstalledLayout.h"
#include "TempDir.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The installed layout is a Linux one: on Windows the program always runs
// portable, beside its program file.
namespace
{

// The path is UTF-8, hence u8path. A path that does not exist gives false, so a false result also
// serves as proof that nothing was created there.
bool IsFolder(const std::string& path)
{
    return fs::is_directory(fs::u8path(path));
}

// Which layout a program folder gets, and where each folder then is.
TEST(FolderRule, ThePortableAndTheInstalledLayout)
{
    // The rule is tried against a real tree. portable/ has its own data and also a share/korvatune
    // next to it, usr/bin has only the share/korvatune one level up, and x/bare has neither.
    TTempDir root;
    const std::string r = root.Path();
    root.Write("portable/data/devices.list", "");
    root.Write("share/korvatune/data/devices.list", ""); // a package beside it changes nothing
    root.Write("usr/share/korvatune/data/devices.list", "");
    fs::create_directories(fs::u8path(r + "usr/bin"));
    fs::create_directories(fs::u8path(r + "x/bare"));
    const std::string shipped = r + "usr/share/korvatune/";
    // Members go home, config, data, state. The row with /c, /d/ and /s shows where each one ends
    // up: /c in settings, /d/ in userData, /s in log.
    const TUserBaseFolders home { "/home/e", "", "", "" };

    struct {
        const char* what;
        std::string program;
        TUserBaseFolders base;
        TFolderLayout layout;
        // In the portable rows data and userData are the same folder and settings is the program
        // folder itself. In the installed rows the first two lie under the prefix and the other
        // three under the user's bases.
        std::string shipped, data, userData, settings, log;
    } cases[] = {
        { "data beside the program", r + "portable/", home, TFolderLayout::Portable, r + "portable/",
            r + "portable/data/", r + "portable/data/", r + "portable/", r + "portable/log/" },
        { "neither layout: the program folder as always", r + "x/bare/", home, TFolderLayout::Portable,
            r + "x/bare/", r + "x/bare/data/", r + "x/bare/data/", r + "x/bare/", r + "x/bare/log/" },
        { "installed, the XDG defaults under HOME", r + "usr/bin/", home, TFolderLayout::Installed, shipped,
            shipped + "data/", "/home/e/.local/share/korvatune/", "/home/e/.config/korvatune/",
            "/home/e/.local/state/korvatune/log/" },
        { "installed, the XDG variables", r + "usr/bin", { "/home/e", "/c", "/d/", "/s" },
            TFolderLayout::Installed, shipped, shipped + "data/", "/d/korvatune/", "/c/korvatune/",
            "/s/korvatune/log/" },
        { "installed, relative XDG variables are ignored", r + "usr/bin/", { "/home/e", "c", "d", "s" },
            TFolderLayout::Installed, shipped, shipped + "data/", "/home/e/.local/share/korvatune/",
            "/home/e/.config/korvatune/", "/home/e/.local/state/korvatune/log/" },
        { "installed without any home: beside the program", r + "usr/bin/", { "", "", "", "" },
            TFolderLayout::Portable, r + "usr/bin/", r + "usr/bin/data/", r + "usr/bin/data/", r + "usr/bin/",
            r + "usr/bin/log/" },
    };
    // A trailing slash on the input is optional: "usr/bin" finds the same shipped folder as
    // "usr/bin/", and both "/c" and "/d/" lead to results with single slashes that end in one.
    for (const auto& c : cases) {
        const TFolderSet f = ResolveFolders(c.program, c.base);
        EXPECT_EQ(f.Layout, c.layout) << c.what;
        EXPECT_EQ(f.Shipped, c.shipped) << c.what;
        EXPECT_EQ(f.ShippedData, c.data) << c.what;
        EXPECT_EQ(f.UserData, c.userData) << c.what;
        EXPECT_EQ(f.Settings, c.settings) << c.what;
        EXPECT_EQ(f.Log, c.log) << c.what;
    }
}

TEST(FolderRule, AnInstalledCopyStartsWithEmptyPerUserFolders)
{
    TInstalledLayoutScope installed;
    installed.Shipped("data/motors.csv", "shipped");
    const std::string home = installed.Home();
    const std::string shipped = installed.Prefix() + "share/korvatune/";
    EXPECT_EQ(FolderLayout(), TFolderLayout::Installed);
    EXPECT_EQ(AppFolder(), installed.Bin());
    EXPECT_EQ(LicenseFolder(), shipped + "license/");
    EXPECT_EQ(ImagesFolder(), shipped + "images/");
    EXPECT_EQ(LangFolder(), shipped + "lang/");
    EXPECT_EQ(ShippedDataFolder(), shipped + "data/");
    // A shipped file is read in place: nothing is copied for it.
    EXPECT_EQ(FindDataFile("motors.csv"), shipped + "data/motors.csv");
    // A name found in neither folder still yields a path, the one in the shipped folder, so the
    // caller meets the missing file when opening it.
    EXPECT_EQ(FindDataFile("absent.pp"), shipped + "data/absent.pp");
    // Has to run before the DataFolder call below, which creates .local/share/korvatune and would
    // make this check fail.
    EXPECT_FALSE(IsFolder(home + ".local"));
    // The per-user folders appear when asked for, empty.
    EXPECT_EQ(DataFolder(), home + ".local/share/korvatune/");
    EXPECT_EQ(IniFileName(), home + ".config/korvatune/korvatune.ini");
    EXPECT_EQ(LogFolder(), home + ".local/state/korvatune/log/");
    for (const char* folder :
        { ".local/share/korvatune", ".config/korvatune", ".local/state/korvatune/log" }) {
        EXPECT_TRUE(IsFolder(home + folder)) << folder;
        // IniFileName makes the folder but not the file; korvatune.ini first appears with the
        // WriteIniString call further down.
        EXPECT_TRUE(fs::is_empty(fs::u8path(home + folder))) << folder;
    }
    LoadConfig(); // no settings file yet: the defaults
    EXPECT_EQ(ComParamString(), "COM1,9600,N,1");
    WriteIniString("SERIAL", "PORT", "/dev/ttyUSB0");
    EXPECT_TRUE(FileExists(home + ".config/korvatune/korvatune.ini"));
    EXPECT_EQ(ReadPortSetting(), "/dev/ttyUSB0");

    // korvatune-cli's --data and --settings still decide.
    SetDataFolder(installed.Root().Path() + "mine");
    // The data folder was given without a trailing slash and comes back with one. The override
    // replaces both the user's and the shipped folder, so motors.csv now resolves to mine/
    // although the file exists only under the prefix.
    SetIniFileName(installed.Root().Path() + "other.ini");
    EXPECT_EQ(DataFolder(), installed.Root().Path() + "mine/");
    EXPECT_EQ(ShippedDataFolder(), installed.Root().Path() + "mine/");
    EXPECT_EQ(FindDataFile("motors.csv"), installed.Root().Path() + "mine/motors.csv");
    EXPECT_EQ(IniFileName(), installed.Root().Path() + "other.ini");
    // Drops both overrides, and the check after it sees the per-user folder again. Left in place,
    // they would keep pointing into this test's temporary tree.
    SetDataFolder("");
    SetIniFileName("");
    EXPECT_EQ(DataFolder(), home + ".local/share/korvatune/");
}

TEST(FolderRule, TheUsersFileTakesPrecedenceOverTheShippedOneOfTheSameName)
{
    TInstalledLayoutScope installed;
    installed.Shipped("data/KT.param", "GROUP=G\nPARAM=P\nADDR=1\n");
    installed.Shipped("data/KV.param", "GROUP=G\nPARAM=P\nADDR=1\n");
    installed.Shipped("data/check.pp", "begin end.");
    installed.Shipped("data/param.tpl", "");
    // Asking for the folder also creates it, so the saves below have a place to write to.
    const std::string user = DataFolder();
    const std::string shipped = ShippedDataFolder();
    SaveFileAtomic(user + "KT.jam", "packed"); // the user's packed file beats a shipped plain one
    SaveFileAtomic(user + "check.pp", "begin end.");
    SaveFileAtomic(user + "Own.param", "GROUP=G\n");
    // The folder decides before the extension does: KT.jam of the user wins over the shipped
    // KT.param. KV exists only as shipped and Own only as the user's, while None, found nowhere,
    // gets the packed name in the shipped folder.
    EXPECT_EQ(DescriptionFileName("KT"), user + "KT.jam");
    EXPECT_EQ(DescriptionFileName("KV"), shipped + "KV.param");
    EXPECT_EQ(DescriptionFileName("Own"), user + "Own.param");
    EXPECT_EQ(DescriptionFileName("None"), shipped + "None.jam");
    EXPECT_EQ(FindDataFile("check.pp"), user + "check.pp");
    EXPECT_EQ(FindDataFile("param.tpl"), shipped + "param.tpl");
}

// Every file, with its size and time, under a folder.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const std::string& folder)
{
    // Folders are recorded too, with size 0 and their time, so a file added or removed also shows
    // in its parent's entry. A rewrite that keeps the size shows in the time. The map orders by
    // path, which makes two snapshots comparable whatever order the iterator used.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::u8path(folder)))
        files[e.path().u8string()]
            = { e.is_regular_file() ? e.file_size() : 0, fs::last_write_time(e.path()) };
    return files;
}

// What the program writes in a run goes to the per-user folders and never
// under the prefix, which a package keeps read-only.
TEST(FolderRule, NothingIsWrittenUnderTheInstalledPrefix)
{
    TInstalledLayoutScope installed;
    installed.Shipped("license/license.txt", "Terms");
    installed.Shipped("data/devices.list", "SECTION=S\nDEVICE=KT\n");
    installed.Shipped("data/KT.param", "GROUP=G\nPARAM=P\nADDR=1\n");
    // Taken after the last shipped file is in place. Changing permissions does not touch the
    // modification time, so the two permission calls leave the comparison undisturbed.
    const auto before = Snapshot(installed.Prefix());
    // This changes the prefix folder alone, not what lies below it. A write inside data/ or
    // license/ is caught by comparing the snapshots.
    fs::permissions(fs::u8path(installed.Prefix()),
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);

    LoadConfig();
    // The callback stands in for the user agreeing to the terms. The answer is stored in the
    // settings file, where the LICENSE check below reads it back.
    EXPECT_TRUE(AcceptAgreement([](const std::string&) { return true; }));
    StartLog(LogFolder(), GetVersionText());
    Log("TFolderTest", "a line");
    LoadDevicesDatabase();
    SaveFileAtomic(DataFolder() + "KT.wls", "[WORKLIST]\r\nWLCOUNT=0\r\n");
    // The device sections are shared by the whole program, so they are emptied here rather than
    // left for a later test.
    DeviceSections().Clear();

    // Deleting entries needs write permission on the folder that holds them, so the owner gets it
    // back before the temporary tree goes away.
    fs::permissions(fs::u8path(installed.Prefix()), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Snapshot(installed.Prefix()), before);
    const std::string home = installed.Home();
    EXPECT_EQ(ReadIniString("LICENSE", "ACCEPT", ""), "YES");
    EXPECT_TRUE(FileExists(home + ".config/korvatune/korvatune.ini"));
    // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves the
    // rest of the log's name open.
    EXPECT_EQ(LogFileName().rfind(home + ".local/state/korvatune/log/Log_", 0), 0u) << LogFileName();
    EXPECT_TRUE(FileExists(LogFileName()));
    EXPECT_TRUE(FileExists(home + ".local/share/korvatune/KT.wls"));
}

} // namespace
