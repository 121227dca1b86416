/*
 * Streams output into a randomly named temporary file and puts it in the target's place with one
 * rename. The constructor resolves the target and opens the file, Write appends, and Commit
 * flushes, closes and renames. FFile doubles as the state: once it is null, after Commit, Discard
 * or a failure, Write and Commit throw and Discard does nothing.
 */
#include "app/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace
{

std::string TempBeside(const std::string& path)
{
    static thread_local std::mt19937 rng { std::random_device {}() };
    // The suffix takes 14 of the 16 bytes: a dot, eight hex digits, ".tmp" and the ending null.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rng()));
    return path + suffix;
}

} // namespace

TAtomicFileWriter::TAtomicFileWriter(const std::string& path)
    : FPath(path)
    , FTarget(CheckedSaveTarget(path))
    , FTemp(TempBeside(FTarget))
{
    errno = 0;
    FFile = OpenFileUtf8(FTemp, "wb");
    if (!FFile) {
        const int err = errno;
        throw EFileError(
            "Unable to create file \"" + FPath + "\"" + (err ? ": " + std::string(std::strerror(err)) : ""));
    }
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    Discard();
}

void TAtomicFileWriter::Fail(int err)
{
    // The caller passes errno in as err because closing and deleting here may change it.
    Discard();
    throw EFileError(
        "Unable to write file \"" + FPath + "\"" + (err ? ": " + std::string(std::strerror(err)) : ""));
}

void TAtomicFileWriter::Write(std::string_view bytes)
{
    if (!FFile)
        throw EFileError("Unable to write file \"" + FPath + "\"");
    // Cleared first so that an old error is not reported as the reason; 0 leaves the reason out of
    // the message.
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size())
        Fail(errno);
}

void TAtomicFileWriter::Commit()
{
    if (!FFile)
        throw EFileError("Unable to write file \"" + FPath + "\"");
    errno = 0;
    if (std::fflush(FFile) != 0)
        Fail(errno);
#ifndef _WIN32
    // EINVAL means the file does not support syncing, which is no write error.
    if (::fsync(::fileno(FFile)) != 0 && errno != EINVAL)
        Fail(errno);
#endif
    std::FILE* f = FFile;
    // Cleared before closing, since the stream is gone even when fclose fails and the destructor
    // must not close it again.
    FFile = nullptr;
    errno = 0;
    if (std::fclose(f) != 0) {
        const int err = errno;
        DeleteFileIfExists(FTemp);
        throw EFileError(
            "Unable to write file \"" + FPath + "\"" + (err ? ": " + std::string(std::strerror(err)) : ""));
    }
#ifdef _WIN32
    const std::wstring wtmp = fs::u8path(FTemp).wstring();
    const std::wstring wpath = fs::u8path(FTarget).wstring();
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileIfExists(FTemp);
        throw EFileError("Unable to write file \"" + FPath + "\"");
    }
#else
    // The file replaced keeps its mode (and owner, where we may set it).
    struct stat old {
    };
    // Must run before the rename, while the old file's mode and owner can still be read. For a new
    // target stat fails and the temporary file keeps its own.
    if (::stat(FTarget.c_str(), &old) == 0) {
        ::chmod(FTemp.c_str(), old.st_mode & 07777);
        if (::chown(FTemp.c_str(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the file becomes the saver's.
        }
    }
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int err = errno;
        ::unlink(FTemp.c_str());
        throw EFileError("Unable to write file \"" + FPath + "\": " + std::strerror(err));
    }
#endif
}

void TAtomicFileWriter::Discard()
{
    if (!FFile)
        return;
    std::fclose(FFile);
    FFile = nullptr;
    DeleteFileIfExists(FTemp);
}
