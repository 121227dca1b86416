// Whole-file reading and the one safe way to save a file the user keeps:
// write a temporary file beside the target, flush it, then rename it over the
// target, so a failed save never destroys the old file.
#pragma once

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

class EFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& out);
// Editors on Windows like to start a UTF-8 file with a byte order mark; our
// text files never mean it as text. Its size (3) when `data` starts with one,
// otherwise 0.
size_t Utf8BomSize(const char* data, size_t size);
// Removes a leading UTF-8 byte order mark; true when there was one.
bool SkipUtf8Bom(std::string& text);
// ReadFileBytes for the text files of the program (lists, descriptions,
// parameter files, work lists, recordings, catalogues, scripts): the byte
// order mark is left out.
bool ReadTextFile(const std::string& path, std::string& out);
// Saves `bytes` as the file's complete new contents; throws EFileError with
// the reason when the file cannot be written (the old file stays as it was).
void SaveFileAtomic(const std::string& path, const std::string& bytes);
// Where a save of `path` writes, by the rules of SaveFileAtomic: the target
// of a symbolic link, which must be a regular file the user may replace (or
// not exist yet). Throws EFileError naming `path` otherwise.
std::string CheckedSaveTarget(const std::string& path);
bool FileExists(const std::string& path);
// fopen for a UTF-8 path. On Windows the narrow C library takes names in the
// ANSI code page, so a folder such as C:\Users\Иван would not open there:
// this goes through the wide API.
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);
// The file's modification time (seconds since 1970 and the fraction of the
// second where the system keeps it); false when the file cannot be asked.
bool FileModifiedTime(const std::string& path, std::time_t& seconds, double& fraction);
bool DeleteFileIfExists(const std::string& path);

// Splits text into lines at CR LF, LF or a lone CR. A final line without a
// line end is kept; a trailing line end does not add an empty line.
std::vector<std::string> SplitLines(const std::string& text);
// Joins lines, each ended with CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
