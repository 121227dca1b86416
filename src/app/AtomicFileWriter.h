// A file the user keeps, written piece by piece: the pieces go to a
// temporary file beside the target, which replaces the target only when
// everything was written. For output too large to build in memory first
// (a CSV table of millions of rows); SaveFileAtomic is the same rule for
// text already in memory.
#pragma once

#include "app/KtFiles.h"

#include <cstdio>
#include <string>
#include <string_view>

class TAtomicFileWriter
{
public:
    // Creates the temporary file; throws EFileError naming the target and
    // the reason when it cannot be created.
    explicit TAtomicFileWriter(const std::string& path);
    // Without Commit the temporary file is removed and the target stays.
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // Throws EFileError with the reason (a full disk says so).
    void Write(std::string_view bytes);
    // Flushes, syncs and renames the temporary file over the target.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    [[noreturn]] void Fail(int err);
    std::string FPath;
    std::string FTarget; // FPath, or the file its symbolic link names
    std::string FTemp;
    std::FILE* FFile = nullptr;
};
