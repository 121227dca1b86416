/*
 * Converts a list of register address texts to and from two file forms, and inserts pasted lines
 * into such a list. The named file is a DEVICE= line followed by one address per line; the stored
 * file is an ini section with numbered keys. Both loaders pass through the same existence and size
 * check before they parse anything, and both writers build the complete text first and then hand
 * it to one atomic save. Entries stay texts in memory and are converted to numbers just where a
 * check or the output needs it.
 */
#include "files/WorkList.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"

#include <algorithm>
#include <filesystem>
#include <map>

const char* const InvalidWorkListFileText = "Invalid file";

namespace
{

// Reads a file the user or another program may have put anything into.
// False when it does not exist.
bool ReadBoundedFile(const std::string& fileName, std::string& bytes)
{
    std::error_code ec;
    const auto path = std::filesystem::u8path(fileName);
    if (!std::filesystem::exists(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    // When the size cannot be determined the limit is not applied, and ReadTextFile decides
    // whether the file is readable. A file of exactly 4194304 bytes still passes.
    if (!ec && size > static_cast<uintmax_t>(MaxWorkListFileBytes))
        throw EFileError("\"" + fileName + "\" is too large for a work list ("
            + IntToStr(static_cast<int64_t>(size)) + " bytes)");
    if (!ReadTextFile(fileName, bytes))
        throw EFileError("Unable to open file \"" + fileName + "\"");
    return true;
}

} // namespace

std::string WorkListFileText(const std::string& deviceName, const std::vector<std::string>& entries)
{
    std::vector<std::string> lines { "DEVICE=" + deviceName };
    lines.reserve(entries.size() + 1);
    // Each entry is cut to its low 16 bits: 100 becomes 0x0064, and 70000 becomes 0x1170, since
    // 70000 - 65536 is 4464.
    for (const std::string& e : entries)
        lines.push_back("0x" + IntToHex(static_cast<uint32_t>(StrToInt(e)) & 0xFFFF, 4));
    return JoinLinesCrLf(lines);
}

void SaveWorkListFile(
    const std::string& fileName, const std::string& deviceName, const std::vector<std::string>& entries)
{
    // The text is complete before the save starts, so an entry that fails to convert leaves the
    // existing file untouched.
    SaveFileAtomic(fileName, WorkListFileText(deviceName, entries));
}

bool LoadWorkListFile(const std::string& fileName, std::vector<std::string>& entries)
{
    // The list the user has stays until the file proved to be a work list.
    std::string bytes;
    if (!ReadBoundedFile(fileName, bytes))
        throw EFileError("Unable to open file \"" + fileName + "\"");
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) {
        entries.clear();
        return true;
    }
    const std::string& first = lines.front();
    // The second test is needed for a line that is just DEVICE: without an equals sign, substr
    // returns the whole line and the first test alone would accept it.
    if (first.substr(0, first.find('=')) != "DEVICE" || first.find('=') == std::string::npos)
        return false;
    std::vector<std::string> read;
    for (size_t i = 1; i < lines.size(); ++i) {
        // A blank line (one an editor left at the end) names no register.
        if (Trim(lines[i]).empty())
            continue;
        int64_t address = 0;
        // Parsed as 64 bits so that a number too large for 32 bits is still recognised and
        // rejected as out of range. Text that is no number passes and is kept as it stands.
        if (TryStrToInt64(Trim(lines[i]), address) && (address < 0 || address > 65535))
            throw EFileError("Line " + IntToStr(static_cast<int64_t>(i + 1)) + " of \"" + fileName
                + "\": the address " + Utf8Left(Trim(lines[i]), 80) + " is outside 0..65535");
        read.push_back(lines[i]);
    }
    entries = std::move(read);
    return true;
}

std::string StoredWorkListName(const std::string& deviceName)
{
    std::string name;
    // Drops every other character, path separators and dots included, so AB-10 c gives AB10c.wls.
    for (char c : deviceName)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            name.push_back(c);
    return DataFolder() + name + ".wls";
}

std::vector<std::string> ReadStoredWorkList(const std::string& fileName)
{
    std::vector<std::string> entries;
    std::string bytes;
    // Serves as the existence and size check; the bytes are not used, as TIniFile reads the file
    // by name.
    if (!ReadBoundedFile(fileName, bytes))
        return entries;
    const TIniFile ini(fileName);
    const int count = ini.ReadInteger("WORKLIST", "WLCOUNT", 0);
    // Only the keys that are there are visited: a damaged count of two
    // billion costs nothing.
    std::map<int32_t, std::string> byIndex;
    for (const std::string& key : ini.ReadSection("WORKLIST")) {
        if (key.size() <= 5 || key.compare(0, 5, "PARAM") != 0)
            continue;
        const std::string digits = key.substr(5);
        // Digits are checked first because the integer conversion also takes other notations,
        // which are not valid key numbers here.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        int32_t i = 0;
        // Rejects numbers too large for int32_t, indexes at or beyond WLCOUNT, and leading zeros:
        // PARAM07 converts to 7, which does not print as 07. With WLCOUNT=3, PARAM2 is kept and
        // PARAM3 is not.
        if (!TryStrToInt(digits, i) || i >= count || IntToStr(i) != digits)
            continue;
        byIndex.emplace(i, ini.ReadString("WORKLIST", key, ""));
    }
    // The map is ordered by number, so PARAM2 comes before PARAM10 wherever they stand in the
    // file.
    for (const auto& [i, value] : byIndex)
        if (!value.empty())
            entries.push_back(value);
    return entries;
}

void WriteStoredWorkList(const std::string& fileName, const std::vector<std::string>& entries)
{
    // The whole file is replaced in one atomic save: deleting it first would
    // lose the stored list whenever the write then failed.
    std::vector<std::string> lines { "[WORKLIST]",
        "WLCOUNT=" + IntToStr(static_cast<int64_t>(entries.size())) };
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string value;
        // A line break inside an entry would start a new line in the ini file, so both break
        // characters are dropped.
        for (char c : entries[i])
            if (c != '\r' && c != '\n')
                value.push_back(c);
        lines.push_back("PARAM" + IntToStr(static_cast<int64_t>(i)) + "=" + Trim(value));
    }
    SaveFileAtomic(fileName, JoinLinesCrLf(lines));
}

void PasteWorkListLines(std::vector<std::string>& entries, int index, const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // For E,8000,x the rest after the first comma is 8000,x and the address becomes 8000.
        // Without a second comma the whole rest is the address.
        const size_t first = line.find(',');
        std::string address;
        if (first != std::string::npos) {
            const std::string rest = line.substr(first + 1);
            address = rest.substr(0, rest.find(','));
        }
        if (StrToInt(address) < 0)
            continue;
        const long long at = static_cast<long long>(index) + static_cast<long long>(i);
        const size_t pos = at < 0 ? 0 : std::min(static_cast<size_t>(at), entries.size());
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(pos), address);
    }
}
