/*
 * Builds the installed folder tree in a temporary folder, then redirects the environment and the
 * program folder to it. The destructor undoes the redirection in its body, before the FRoot member
 * removes the tree.
 */
#include "InstalledLayout.h"

#include "app/KtFolders.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

void SetEnv(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, so nullopt unsets it here too.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

} // namespace

TInstalledLayoutScope::TInstalledLayoutScope()
{
    fs::create_directories(fs::u8path(Bin()));
    fs::create_directories(fs::u8path(Prefix() + "share/korvatune/data"));
    fs::create_directories(fs::u8path(Home()));
    Env("HOME", Home());
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        Env(name, std::nullopt);
    SetAppFolder(Bin());
}

TInstalledLayoutScope::~TInstalledLayoutScope()
{
    SetAppFolder("");
    for (const auto& [name, value] : FSaved)
        SetEnv(name, value);
}

void TInstalledLayoutScope::Shipped(const std::string& name, const std::string& bytes) const
{
    FRoot.Write("usr/share/korvatune/" + name, bytes);
}

void TInstalledLayoutScope::Env(const std::string& name, const std::optional<std::string>& value)
{
    // Only the first change saves the old value; a second Env() for the same name must not replace
    // it with the test's own.
    if (!FSaved.count(name)) {
        const char* old = std::getenv(name.c_str());
        FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    SetEnv(name, value);
}
