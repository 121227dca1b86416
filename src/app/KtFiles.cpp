#include "app/KtFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <sys/stat.h>

namespace fs = std::filesystem;

std::FILE* OpenFileUtf8(const std::string& path, const char* mode)
{
#ifdef _WIN32
    const std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(fs::u8path(path).wstring().c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool FileModifiedTime(const std::string& path, std::time_t& seconds, double& fraction)
{
    fraction = 0;
#ifdef _WIN32
    struct _stat64 st {
    };
    if (_wstat64(fs::u8path(path).wstring().c_str(), &st) != 0)
        return false;
    seconds = static_cast<std::time_t>(st.st_mtime);
#else
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    seconds = st.st_mtime;
#if defined(__linux__)
    fraction = static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
#endif
#endif
    return true;
}

bool ReadFileBytes(const std::string& path, std::string& out)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in)
        return false;
    std::string data;
    try {
        // The stream buffer throws where the read itself fails (a folder
        // opens, but reading it fails): that is an unreadable file too.
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    if (in.bad())
        return false;
    out.swap(data);
    return true;
}

size_t Utf8BomSize(const char* data, size_t size)
{
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

bool SkipUtf8Bom(std::string& text)
{
    const size_t n = Utf8BomSize(text.data(), text.size());
    text.erase(0, n);
    return n != 0;
}

bool ReadTextFile(const std::string& path, std::string& out)
{
    if (!ReadFileBytes(path, out))
        return false;
    SkipUtf8Bom(out);
    return true;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(path), ec);
}

bool DeleteFileIfExists(const std::string& path)
{
    std::error_code ec;
    return fs::remove(fs::u8path(path), ec);
}

namespace
{

std::string TempNameBeside(const std::string& path)
{
    static thread_local std::mt19937 rng { std::random_device {}() };
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rng()));
    return path + suffix;
}

// The file a save really replaces: a symbolic link is followed to its target
// (which may not exist yet), so the link stays a link and its target gets
// the new contents.
std::string SaveTarget(const std::string& path)
{
    fs::path p = fs::u8path(path);
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return p.u8string();
        if (hops >= 40)
            throw EFileError("Unable to write file \"" + path + "\": Too many levels of symbolic links");
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            throw EFileError("Unable to write file \"" + path + "\": " + ec.message());
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
}

// Only a regular file the user may write is replaced: a device, a folder or
// a socket at the path, or a file write-protected against this user, is
// refused rather than swapped for a new file.
void CheckReplaceable(const std::string& path, const std::string& target)
{
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(target), ec);
    if (!fs::exists(st))
        return;
    if (!fs::is_regular_file(st))
        throw EFileError("Unable to write file \"" + path + "\": not a regular file");
    // The superuser may write anything; a file that nobody may write is
    // still meant to stay as it is.
    if ((st.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write))
        == fs::perms::none)
        throw EFileError("Unable to write file \"" + path + "\": the file is read-only");
#ifndef _WIN32
    if (::access(target.c_str(), W_OK) != 0)
        throw EFileError("Unable to write file \"" + path + "\": " + std::strerror(errno));
#endif
}

#ifndef _WIN32
bool WriteAllAndSync(const std::string& path, const std::string& bytes, int& err, const struct stat* keep)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = errno;
        return false;
    }
    if (keep) {
        // The replaced file's owner and mode carry over (a private 0600
        // file stays private). Changing the owner needs privileges; without
        // them the saving user owns the file, as the user could write it.
        if (::fchown(fd, keep->st_uid, keep->st_gid) != 0) {
            // not ours to give away; the mode still carries over
        }
        if (::fchmod(fd, keep->st_mode & 07777) != 0) {
            err = errno;
            ::close(fd);
            return false;
        }
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        err = errno;
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        err = errno;
        return false;
    }
    return true;
}
#endif

} // namespace

std::string CheckedSaveTarget(const std::string& path)
{
    const std::string target = SaveTarget(path);
    CheckReplaceable(path, target);
    return target;
}

void SaveFileAtomic(const std::string& path, const std::string& bytes)
{
    const std::string target = CheckedSaveTarget(path);
    const std::string tmp = TempNameBeside(target);
#ifdef _WIN32
    {
        std::ofstream out(fs::u8path(tmp), std::ios::binary | std::ios::trunc);
        if (!out)
            throw EFileError("Unable to create file \"" + path + "\"");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            DeleteFileIfExists(tmp);
            throw EFileError("Unable to write file \"" + path + "\"");
        }
    }
    const std::wstring wtmp = fs::u8path(tmp).wstring();
    const std::wstring wpath = fs::u8path(target).wstring();
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileIfExists(tmp);
        throw EFileError("Unable to write file \"" + path + "\"");
    }
#else
    int err = 0;
    struct stat old {
    };
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (!WriteAllAndSync(tmp, bytes, err, replacing ? &old : nullptr)) {
        ::unlink(tmp.c_str());
        throw EFileError("Unable to write file \"" + path + "\": " + std::strerror(err));
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        throw EFileError("Unable to write file \"" + path + "\": " + std::strerror(err));
    }
#endif
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false; // a line has started (text after the last line end)
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur.push_back(c);
            pending = true;
        }
    }
    if (pending)
        lines.push_back(cur);
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}
