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

#ifndef _WIN32
bool WriteAllAndSync(const std::string& path, const std::string& bytes, int& err)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = errno;
        return false;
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

void SaveFileAtomic(const std::string& path, const std::string& bytes)
{
    const std::string tmp = TempNameBeside(path);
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
    const std::wstring wpath = fs::u8path(path).wstring();
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileIfExists(tmp);
        throw EFileError("Unable to write file \"" + path + "\"");
    }
#else
    int err = 0;
    if (!WriteAllAndSync(tmp, bytes, err)) {
        ::unlink(tmp.c_str());
        throw EFileError("Unable to write file \"" + path + "\": " + std::strerror(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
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
