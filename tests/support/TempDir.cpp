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
        if (fs::create_directory(p, ec)) {
            FPath = p.string() + PathDelim;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    fs::remove_all(FPath, ec);
}

void TTempDir::Write(const std::string& name, const std::string& bytes) const
{
    const fs::path p = fs::path(FPath) / name;
    fs::create_directories(p.parent_path());
    SaveFileAtomic(p.string(), bytes);
}

std::string TTempDir::Read(const std::string& name) const
{
    std::string s;
    ReadFileBytes(FPath + name, s);
    return s;
}

TAppFolderScope::TAppFolderScope() { SetAppFolder(FDir.Path()); }
TAppFolderScope::~TAppFolderScope() { SetAppFolder(""); }
