// A temporary folder that the program's folders point at for one test.
#pragma once

#include <string>

class TTempDir
{
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; } // with trailing separator
    std::string File(const std::string& name) const { return FPath + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string FPath;
};

// Points AppFolder (and so the settings file, log and data folders) at a fresh
// temporary folder for the lifetime of the object.
class TAppFolderScope
{
public:
    TAppFolderScope();
    ~TAppFolderScope();
    const TTempDir& Dir() const { return FDir; }

private:
    TTempDir FDir;
};
