/*
 * Gives a test its own folder under the system's temporary one and deletes it with everything
 * inside at the end; TAppFolderScope also makes it the program folder meanwhile.
 */
#include "TempDir.h"

#include "app/KtFiles.h"
#include "app/Settings.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TTempDir::TTempDir()
{
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        const fs::path p = fs::temp_directory_path() / ("kt-test-" + std::to_string(rd()));
        std::error_code ec;
        // False when the folder already exists, so a name in use is never shared: the loop draws
        // another.
        if (fs::create_directory(p, ec)) {
            FPath = p.u8string() + PathDelim;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(fs::u8path(FPath), ec);
}

void TTempDir::Write(const std::string& name, const std::string& bytes) const
{
    // Names are UTF-8, as everywhere in the program.
    const fs::path p = fs::u8path(FPath) / fs::u8path(name);
    fs::create_directories(p.parent_path());
    SaveFileAtomic(p.u8string(), bytes);
}

std::string TTempDir::Read(const std::string& name) const
{
    std::string s;
    ReadFileBytes(FPath + name, s);
    return s;
}

TAppFolderScope::TAppFolderScope()
{
    SetAppFolder(FDir.Path());
}
TAppFolderScope::~TAppFolderScope()
{
    SetAppFolder("");
}
