// Parameter files (.ktp): a stored list of register values for one device
// type, with a free-text file comment and three kinds of special entries
// (comment lines, pauses and conditions). This is the format, the list and
// its text form; the view and the transfers to a drive build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/KtParam.h"

class TParamAccess;

// Special addresses; every other entry names a register 0..65535.
constexpr int32_t CommentEntryAddr = -1;
constexpr int32_t DelayEntryAddr = -2;
constexpr int32_t ConditionEntryAddr = -3;

// A backup that could not read a register marks the entry's comment with
// this, followed by the master's error code. Such an entry is kept in the
// file so the gap stays visible, but it is never written to a drive.
extern const char* const FailedReadMark; // "!Error:"

class TParamListItem
{
public:
    std::string Address; // decimal register or a special code ("-1", "-2", "-3")
    uint16_t Value = 0; // raw register value; tenths of a second for a delay
    bool Enabled = true;
    std::string Comment; // remark, comment text or condition text

    // The address as an integer; throws EConvertError for a damaged text.
    int32_t AddressValue() const;
    // False (not special) when the address does not convert.
    bool IsSpecial() const;
    bool IsComment() const;
    bool IsDelay() const;
    bool IsCondition() const;
    // A register entry that holds a failed read of a backup.
    bool IsFailedRead() const;
};

class TParamList : public TKtOwnedList<TParamListItem>
{
public:
    // Inserts a new item at `index`, or appends it when index is negative or
    // beyond the end.
    TParamListItem* Add(int index, const std::string& address);
    using TKtOwnedList<TParamListItem>::Add;
    void Insert(int index, std::unique_ptr<TParamListItem> item);
};

// The line of a parameter file that records a failed read of `address`
// (error code of the master): a disabled entry whose comment carries the
// error, so the file opens whole and the register is never downloaded.
std::string FailedReadEntryLine(uint16_t address, int32_t errorCode);

// What a load found that the user should be told about; loading goes on.
struct TParamFileLoadNotes {
    bool InvalidHeader = false; // line 1 not "KTP" or line 2 not "DEVICE=..."
    bool DifferentDevice = false; // DEVICE= names another type
    std::string FileDevice; // the name after "DEVICE="
};

// One parameter file: its entries and its comment lines.
class TParamFile
{
public:
    TParamList Entries;
    std::vector<std::string> Memo;

    // Turns text (lines separated by LF, CR LF or CR) into entries inserted
    // from `index` on (-1 appends); "#" lines go to Memo. `device` (may be
    // null) gives the value of a line without one. A field that is not an
    // integer, or an address or value out of range, throws EConvertError and
    // keeps the lines before it.
    void ParseLines(int index, const std::string& text, const TKtDevice* device);
    // The line of entry i; empty for an index outside the list.
    std::string EntryToText(int i) const;

    // Reads a file, appending to the list and the memo. Throws EFileError when the file
    // cannot be read or holds a single line, EConvertError for a damaged
    // entry line; what was read before stays.
    // `notes` is filled as the load goes, so it is complete up to a failure.
    void LoadFromFile(const std::string& fileName, const TKtDevice* device, TParamFileLoadNotes& notes);
    // The bytes of the file for the given device type name.
    std::string FileText(const std::string& deviceName) const;
    // Saves atomically; throws EFileError.
    void SaveToFile(const std::string& fileName, const std::string& deviceName) const;
};

// The message boxes of a load, as texts.
extern const char* const InvalidParamFileText; // "Invalid parameters file"
extern const char* const DifferentDeviceCaption; // "This file for different device"
std::string DifferentDeviceText(const std::string& fileDevice);

// "Pause 2.5 sek." for a delay of 25 tenths.
std::string DelayText(uint16_t tenths);

std::string HtmlEscape(const std::string& s);

// The "|"-separated and HTML exports of a list (CR LF lines). `access` reads
// coefficient references for the value texts (may be null); a value text
// whose coding needs a parameter the access cannot give says so (NotReadText).
std::string ParamFileCsv(const TParamFile& file, const TKtDevice* device, TParamAccess* access);
std::string ParamFileHtml(const TParamFile& file, const TKtDevice* device, TParamAccess* access);
// The entries whose value text the exports cannot make for want of another
// parameter's value, as lines "NAME: not read: ...", in file order.
std::vector<std::string> NotReadEntries(
    const TParamFile& file, const TKtDevice* device, TParamAccess* access);

// The values a parameter file holds, for the value texts of its own entries
// where no drive is at hand: a parameter's value is that of its last
// register entry in the file (the one a download leaves in the drive); a
// parameter without one, or whose entry records a failed read, has none.
class TParamFileAccess : public TParamAccess
{
public:
    TParamFileAccess(const TParamFile& file, const TKtDevice* device)
        : FFile(file)
        , FDevice(device)
    {
    }
    bool ReadParamRaw(const std::string& name, int32_t& raw) override;
    std::string MissingReason(const std::string& name) override;

private:
    // The entry that gives the parameter's value, or null.
    const TParamListItem* ValueEntry(const std::string& name) const;
    const TParamFile& FFile;
    const TKtDevice* FDevice;
};

// The parameter an entry names: none for special entries, damaged addresses
// and registers the type lacks.
TKtParam* EntryParam(const TParamListItem& item, const TKtDevice* device);
