// Work lists: the user's own selection of a device's registers, kept as
// texts of register addresses in any form the integer conversion takes.
// A work list goes to a file the user names (.ktw) and, per device type,
// into a small ini file in the data folder that a device window reads when
// it opens and writes when it closes (.wls).
#pragma once

#include <string>
#include <vector>

// The caption of the box a .ktw without its DEVICE= line gives, before a
// blank and the file name.
extern const char* const InvalidWorkListFileText; // "Invalid file"

// The bytes of a .ktw: "DEVICE=" and the type name, then every entry as "0x"
// and the four upper-case hexadecimal digits of its low 16 bits. An entry
// that is not an integer has no register to write and throws EConvertError.
std::string WorkListFileText(const std::string& deviceName, const std::vector<std::string>& entries);
// Saves atomically; throws EConvertError before anything is written, or
// EFileError.
void SaveWorkListFile(
    const std::string& fileName, const std::string& deviceName, const std::vector<std::string>& entries);

// Replaces `entries` with the lines of a .ktw after its first line, taken
// as they are, whatever the device type named, except that blank lines are
// skipped (an empty file gives an empty list). False when the first line is
// not a "DEVICE=..." line; throws EFileError for a file that cannot be read,
// is too large to be a work list or holds an address outside 0..65535 (the
// message names the line). Either way `entries` stays as it was.
bool LoadWorkListFile(const std::string& fileName, std::vector<std::string>& entries);

// The largest .ktw or .wls read: far above 65,536 entries of any sensible
// form, far below what would stall the window.
constexpr long long MaxWorkListFileBytes = 4 * 1024 * 1024;

// DataFolder + the type name without any character other than ASCII letters,
// digits and '_' + ".wls".
std::string StoredWorkListName(const std::string& deviceName);
// Section WORKLIST: WLCOUNT entries PARAM0, PARAM1, ...; empty keys and keys
// at or beyond WLCOUNT are left out. A missing file gives an empty list;
// one that cannot be read (or is too large) throws EFileError.
std::vector<std::string> ReadStoredWorkList(const std::string& fileName);
// Replaces the file with the list (an empty list writes WLCOUNT=0); throws
// EFileError, leaving the old file as it was.
void WriteStoredWorkList(const std::string& fileName, const std::vector<std::string>& entries);

// Paste into a work list: each line (at carriage returns, a line feed too)
// is an entry line "E,ADDR[,...]"; the text between the first and the second
// comma is inserted before position `index` + i (i the line's number), when
// its integer value is 0 or more. A line whose address text is not an
// integer throws EConvertError after the lines before it went in. `index`
// beyond the end appends.
void PasteWorkListLines(std::vector<std::string>& entries, int index, const std::string& text);
