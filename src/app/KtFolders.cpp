#include "app/KtFolders.h"

#include "app/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace
{

const char* const kProgramName = "korvatune";

std::mutex gFolderMutex;
std::string gAppFolderOverride;
std::string gDataFolderOverride;
std::string gIniFileOverride;

std::string WithTrailingDelim(std::string s)
{
    if (!s.empty() && s.back() != '/' && s.back() != '\\')
        s.push_back(PathDelim);
    return s;
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::u8path(path), ec);
}

// The per-user folder under an XDG base: the variable when it holds an
// absolute path (a relative one is to be ignored), else HOME + the default.
// Empty when neither gives an absolute path.
std::string UserFolder(const std::string& xdg, const std::string& home, const char* homeDefault)
{
    if (!xdg.empty() && fs::u8path(xdg).is_absolute())
        return WithTrailingDelim(xdg) + kProgramName + PathDelim;
    if (!home.empty() && fs::u8path(home).is_absolute())
        return WithTrailingDelim(home) + homeDefault + PathDelim + kProgramName + PathDelim;
    return std::string();
}

// Asked for a per-user folder, the program makes it: the first start of an
// installed copy has none, and the settings file or a log cannot be written
// into a folder that is not there. Nothing else is created or copied.
const std::string& Made(const std::string& folder, TFolderLayout layout)
{
    if (layout == TFolderLayout::Installed && !IsFolder(folder)) {
        std::error_code ec;
        fs::create_directories(fs::u8path(folder), ec);
    }
    return folder;
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock(gFolderMutex);
        if (!gAppFolderOverride.empty())
            return gAppFolderOverride;
    }
    static const std::string folder
        = WithTrailingDelim(fs::u8path(PlatformProgramFile()).parent_path().u8string());
    return folder;
}

TFolderSet Current()
{
    return ResolveFolders(ProgramFolder(), EnvironmentBaseFolders());
}

std::string DataOverride()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    return gDataFolderOverride;
}

} // namespace

TFolderSet ResolveFolders(const std::string& programFolder, const TUserBaseFolders& base)
{
    TFolderSet f;
    f.Program = WithTrailingDelim(programFolder);
    f.Shipped = f.Program;
    f.ShippedData = f.UserData = f.Program + "data" + PathDelim;
    f.Settings = f.Program;
    f.Log = f.Program + "log" + PathDelim;
    if (IsFolder(f.ShippedData))
        return f; // portable: the data folder beside the program wins

    // The program folder without its trailing separator, then its parent:
    // "/opt/x/bin/" gives "/opt/x".
    const fs::path prefix = fs::u8path(f.Program).parent_path().parent_path();
    const std::string shipped = WithTrailingDelim((prefix / "share" / kProgramName).u8string());
    if (prefix.empty() || !IsFolder(shipped + "data"))
        return f; // neither layout: the program folder, as it always was
    const std::string settings = UserFolder(base.ConfigHome, base.Home, ".config");
    const std::string data = UserFolder(base.DataHome, base.Home, ".local/share");
    const std::string state = UserFolder(base.StateHome, base.Home, ".local/state");
    if (settings.empty() || data.empty() || state.empty())
        return f; // no home to keep the user's files in

    f.Layout = TFolderLayout::Installed;
    f.Shipped = shipped;
    f.ShippedData = shipped + "data" + PathDelim;
    f.UserData = data;
    f.Settings = settings;
    f.Log = state + "log" + PathDelim;
    return f;
}

TUserBaseFolders EnvironmentBaseFolders()
{
    TUserBaseFolders b;
#ifndef _WIN32
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    b.Home = env("HOME");
    if (b.Home.empty()) {
        // A service started without HOME still has an account.
        struct passwd pw {
        };
        struct passwd* found = nullptr;
        char buf[4096];
        if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
            b.Home = found->pw_dir;
    }
    b.ConfigHome = env("XDG_CONFIG_HOME");
    b.DataHome = env("XDG_DATA_HOME");
    b.StateHome = env("XDG_STATE_HOME");
#endif
    return b;
}

TFolderLayout FolderLayout()
{
    return Current().Layout;
}

std::string AppFolder()
{
    return ProgramFolder();
}

void SetAppFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    gAppFolderOverride = folder.empty() ? std::string() : WithTrailingDelim(folder);
}

void SetDataFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    gDataFolderOverride = folder.empty() ? std::string() : WithTrailingDelim(folder);
}

std::string DataFolder()
{
    const std::string over = DataOverride();
    if (!over.empty())
        return over;
    const TFolderSet f = Current();
    return Made(f.UserData, f.Layout);
}

std::string ShippedDataFolder()
{
    const std::string over = DataOverride();
    return over.empty() ? Current().ShippedData : over;
}

std::string FindDataFile(const std::string& name)
{
    const std::string over = DataOverride();
    if (!over.empty())
        return over + name;
    const TFolderSet f = Current();
    if (f.UserData != f.ShippedData) {
        std::error_code ec;
        const std::string user = f.UserData + name;
        if (fs::exists(fs::u8path(user), ec))
            return user;
    }
    return f.ShippedData + name;
}

std::string LicenseFolder()
{
    return Current().Shipped + "license" + PathDelim;
}

std::string ImagesFolder()
{
    return Current().Shipped + "images" + PathDelim;
}

std::string LangFolder()
{
    return Current().Shipped + "lang" + PathDelim;
}

std::string LogFolder()
{
    const TFolderSet f = Current();
    return Made(f.Log, f.Layout);
}

std::string SettingsFolder()
{
    const TFolderSet f = Current();
    return Made(f.Settings, f.Layout);
}

std::string IniFileName()
{
    {
        std::lock_guard<std::mutex> lock(gFolderMutex);
        if (!gIniFileOverride.empty())
            return gIniFileOverride;
    }
    return SettingsFolder() + kProgramName + ".ini";
}

void SetIniFileName(const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    gIniFileOverride = fileName;
}
