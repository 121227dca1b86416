// An installed copy of the program for one test: a prefix with bin/ and the
// shipped share/korvatune/data, and a fresh home whose per-user folders do
// not exist yet. The program folder points at the prefix's bin/ and HOME at
// the fresh home (XDG_* unset) while the object lives.
#pragma once

#include "TempDir.h"

#include <map>
#include <optional>
#include <string>

class TInstalledLayoutScope
{
public:
    TInstalledLayoutScope();
    ~TInstalledLayoutScope();
    TInstalledLayoutScope(const TInstalledLayoutScope&) = delete;
    TInstalledLayoutScope& operator=(const TInstalledLayoutScope&) = delete;

    const TTempDir& Root() const { return FRoot; }
    std::string Prefix() const { return FRoot.Path() + "usr/"; }
    std::string Bin() const { return Prefix() + "bin/"; }
    std::string Home() const { return FRoot.Path() + "home/"; }
    // Writes a file of the package, relative to share/korvatune.
    void Shipped(const std::string& name, const std::string& bytes) const;
    // Sets (or with nullopt unsets) an environment variable until the end.
    void Env(const std::string& name, const std::optional<std::string>& value);

private:
    TTempDir FRoot;
    std::map<std::string, std::optional<std::string>> FSaved;
};
