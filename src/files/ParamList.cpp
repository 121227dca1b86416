/*
 * Converts parameter files between text and a list of entries, and renders that list as CSV or
 * HTML. Loading sends each entry line through ParseLines, and saving joins the memo and the
 * EntryToText lines again. An entry keeps its address as text; the kind tests and EntryParam
 * convert it on each use, and EntryParam links it to the device description. Value texts are made
 * through a TParamAccess, and TParamFileAccess lets the file's own entries supply the values which
 * that coding needs.
 */
#include "files/ParamList.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

const char* const FailedReadMark = "!Error:";
const char* const InvalidParamFileText = "Invalid parameters file";
const char* const DifferentDeviceCaption = "This file for different device";

int32_t TParamListItem::AddressValue() const
{
    return StrToInt(Address);
}

namespace
{

// Zero is an ordinary register address, so a text that does not convert matches none of the
// negative special codes, and the kind tests built on this never throw.
int32_t AddressOrZero(const TParamListItem& item)
{
    int32_t a = 0;
    return TryStrToInt(item.Address, a) ? a : 0;
}

} // namespace

bool TParamListItem::IsSpecial() const
{
    // Any negative number counts, not just the three known codes. ParseLines admits no others, but
    // Add takes an address without checking it.
    return AddressOrZero(*this) < 0;
}
bool TParamListItem::IsComment() const
{
    return AddressOrZero(*this) == CommentEntryAddr;
}
bool TParamListItem::IsDelay() const
{
    return AddressOrZero(*this) == DelayEntryAddr;
}
bool TParamListItem::IsCondition() const
{
    return AddressOrZero(*this) == ConditionEntryAddr;
}
bool TParamListItem::IsFailedRead() const
{
    // A comment line that happens to begin with the mark is still a comment, hence the test for
    // special entries first.
    return !IsSpecial() && StartsWith(Comment, FailedReadMark);
}

TParamListItem* TParamList::Add(int index, const std::string& address)
{
    auto item = std::make_unique<TParamListItem>();
    item->Address = address;
    // The pointer is taken before ownership moves to the list. It stays good as long as the list
    // keeps the item.
    TParamListItem* r = item.get();
    Insert(index, std::move(item));
    return r;
}

void TParamList::Insert(int index, std::unique_ptr<TParamListItem> item)
{
    // An index equal to Count() also appends. The base class is named in both calls because a
    // plain Insert here would call this method again.
    if (index < 0 || index >= Count())
        TKtOwnedList<TParamListItem>::Add(std::move(item));
    else
        TKtOwnedList<TParamListItem>::Insert(index, std::move(item));
}

std::string FailedReadEntryLine(uint16_t address, int32_t errorCode)
{
    // Register 0x0010 with error 2 gives "0,0x0010,0,!Error:2". Since the value field is a plain
    // 0, ParseLines reads this as a normal line, and the mark lands in the comment, where
    // IsFailedRead looks for it.
    return "0,0x" + IntToHex(address, 4) + ",0," + FailedReadMark + IntToStr(errorCode);
}

TKtParam* EntryParam(const TParamListItem& item, const TKtDevice* device)
{
    if (!device)
        return nullptr;
    int32_t a = 0;
    // Negative codes must be refused before the mask below, or -1 would turn into register 65535.
    if (!TryStrToInt(item.Address, a) || a < 0)
        return nullptr;
    return device->FindParamByAddress(a & 0xFFFF);
}

namespace
{

// Splits off the text before the first comma; `rest` is empty when there is none.
std::string TakeField(std::string& rest)
{
    // Without a comma the whole text is the field, since substr accepts npos as its length. A
    // short line therefore yields empty fields rather than an error here: "1,16" gives "1", "16"
    // and an empty value.
    const size_t comma = rest.find(',');
    std::string field = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    return field;
}

} // namespace

void TParamFile::ParseLines(int index, const std::string& text, const TKtDevice* device)
{
    // One LF anywhere makes LF the separator, and Trim then removes the CR left over from CR LF.
    // CR separates lines only in text that has no LF at all.
    const std::vector<std::string> lines
        = SplitString(text, text.find('\n') != std::string::npos ? '\n' : '\r');
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '#') {
            Memo.push_back(line.substr(1));
        } else if (!line.empty()) {
            std::string rest = line;
            const std::string e = TakeField(rest);
            const std::string a = TakeField(rest);
            const std::string v = TakeField(rest);
            // What remains after three fields is the comment, so commas inside it survive.
            const std::string& c = rest;
            StrToInt(e); // only its form matters: "0" disables, any other integer enables
            auto item = std::make_unique<TParamListItem>();
            item->Enabled = e != "0";
            if (StartsWith(v, FailedReadMark)) {
                // A backup's failed register in the early form: the address
                // was written as bare hexadecimal digits and the error stood
                // where the value belongs.
                int32_t addr = 0;
                // The "$" prefix makes the digits read as hexadecimal. The line "1,0010,!Error:2"
                // becomes a disabled entry with address "16" and comment "!Error:2", which
                // IsFailedRead then recognises just like the current form.
                if (!TryStrToInt("$" + a, addr))
                    throw EConvertError("\"" + a + "\" is an invalid integer");
                if (addr < 0 || addr > 0xFFFF)
                    throw EConvertError("\"" + a + "\" is an invalid register address");
                item->Address = IntToStr(addr);
                item->Enabled = false;
                // Puts back the comma that TakeField removed between the mark and the rest of the
                // comment.
                item->Comment = c.empty() ? v : v + "," + c;
            } else {
                const int32_t addr = StrToInt(a);
                // Only the three special codes and real registers: anything
                // else would be written to whatever register its low bits name.
                if (addr < ConditionEntryAddr || addr > 0xFFFF)
                    throw EConvertError("\"" + a + "\" is an invalid register address");
                // The address is rewritten in decimal, so "0x0010" is kept, and later saved, as
                // "16".
                item->Address = IntToStr(addr);
                if (!v.empty()) {
                    const int32_t value = StrToInt(v);
                    // Both signed and unsigned spellings of a 16-bit value are accepted: -1 is
                    // stored as 65535 and -32768 as 32768, while 65536 is refused.
                    if (value < -32768 || value > 0xFFFF)
                        throw EConvertError("\"" + v + "\" is an invalid register value");
                    item->Value = static_cast<uint16_t>(value & 0xFFFF);
                } else if (addr >= 0) {
                    // A register line without a value takes the one currently held by the
                    // described parameter, or 0 if there is no such parameter. Special entries
                    // without a value keep the default 0.
                    const TKtParam* p = EntryParam(*item, device);
                    item->Value = p ? static_cast<uint16_t>(p->Value & 0xFFFF) : 0;
                }
                if (!c.empty())
                    item->Comment = c;
            }
            // The entry joins the list only after all its fields have passed, so a line that
            // throws leaves no partial entry behind.
            Entries.Insert(index, std::move(item));
        }
        // -1 means "at the end" for every line; any other index moves on so
        // that the lines keep their order (empty and "#" lines included).
        if (index >= 0)
            ++index;
    }
}

std::string TParamFile::EntryToText(int i) const
{
    if (i < 0 || i >= Entries.Count())
        return std::string();
    const TParamListItem& e = *Entries[i];
    // The comment goes last and unquoted because ParseLines takes everything after the third comma
    // as comment. An enabled entry for register 16 with value 250 gives "1,16,250," followed by
    // its comment.
    return std::string(e.Enabled ? "1" : "0") + "," + e.Address + "," + IntToStr(e.Value) + "," + e.Comment;
}

void TParamFile::LoadFromFile(
    const std::string& fileName, const TKtDevice* device, TParamFileLoadNotes& notes)
{
    std::string bytes;
    if (!ReadTextFile(fileName, bytes))
        throw EFileError("Unable to open file \"" + fileName + "\"");
    const std::vector<std::string> lines = SplitLines(bytes);
    // A file without lines is not an error: nothing is added and the notes stay as the caller
    // passed them.
    if (lines.empty())
        return;
    // The second line is indexed below, so it must exist before the header is examined.
    if (lines.size() < 2)
        throw EFileError("List index (1) out of bounds");
    // A wrong header is only noted. The first two lines are still taken as the header, and entries
    // are read from the third on.
    if (lines[0] != "KTP" || !StartsWith(lines[1], "DEVICE="))
        notes.InvalidHeader = true;
    const size_t eq = lines[1].find('=');
    notes.FileDevice = eq == std::string::npos ? std::string() : lines[1].substr(eq + 1);
    // Names must match exactly, letter case included. Without a device, the file's name is
    // compared with an empty one.
    notes.DifferentDevice = notes.FileDevice != (device ? device->Name : std::string());
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        // A "#" behind leading blanks is not caught here, but ParseLines trims the line and puts
        // it in Memo as well.
        if (line[0] == '#')
            Memo.push_back(line.substr(1));
        else
            ParseLines(-1, line, device);
    }
}

std::string TParamFile::FileText(const std::string& deviceName) const
{
    std::vector<std::string> lines { "KTP", "DEVICE=" + deviceName };
    // All memo lines are written ahead of the entries, so a "#" line that stood between two
    // entries moves to the top once the file is loaded and saved.
    for (const std::string& m : Memo)
        lines.push_back("#" + m);
    for (int i = 0; i < Entries.Count(); ++i)
        lines.push_back(EntryToText(i));
    return JoinLinesCrLf(lines);
}

void TParamFile::SaveToFile(const std::string& fileName, const std::string& deviceName) const
{
    SaveFileAtomic(fileName, FileText(deviceName));
}

std::string DifferentDeviceText(const std::string& fileDevice)
{
    return std::string(DifferentDeviceCaption) + " " + fileDevice + "\r\n"
        + "The parameters may not match, make sure that downloading this file will not damage the device.";
}

std::string DelayText(uint16_t tenths)
{
    // Dividing by 10.0 keeps the fraction; integer division would turn 25 tenths into 2.
    return "Pause " + FloatToStr(tenths / 10.0) + " sek.";
}

std::string HtmlEscape(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    // Each source character is handled once, so the "&" of an inserted entity is not escaped
    // again: "a<b & c" becomes "a&lt;b &amp; c". Bytes of multi-byte UTF-8 characters match no
    // case and pass unchanged.
    for (char ch : s) {
        switch (ch) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        default:
            r += ch;
        }
    }
    return r;
}

namespace
{

// The stored value as the grid shows it. A coefficient that cannot be
// evaluated shows its message instead of failing the whole export, and a
// value whose coding needs a parameter without a value is not guessed.
std::string EntryValueText(
    const TParamListItem& e, const TKtParam& p, TParamAccess* access, bool* unknown = nullptr)
{
    try {
        return ValueText(access, p, e.Value, false);
    } catch (const EKtValueUnknown& ex) {
        // The flag is only ever set, never cleared, so the caller must start it at false. Other
        // failures leave it alone, which keeps them out of NotReadEntries.
        if (unknown)
            *unknown = true;
        return NotReadText(ex);
    } catch (const std::exception& ex) {
        return ex.what();
    }
}

} // namespace

std::vector<std::string> NotReadEntries(const TParamFile& file, const TKtDevice* device, TParamAccess* access)
{
    std::vector<std::string> lines;
    for (const auto& entry : file.Entries) {
        const TParamListItem& e = *entry;
        const TKtParam* p = e.IsSpecial() ? nullptr : EntryParam(e, device);
        bool unknown = false;
        const std::string text = p ? EntryValueText(e, *p, access, &unknown) : std::string();
        // `unknown` can be true only if EntryValueText ran, and that needs a parameter, so `p` is
        // not null here.
        if (unknown)
            lines.push_back(p->Name + ": " + text);
    }
    return lines;
}

const TParamListItem* TParamFileAccess::ValueEntry(const std::string& name) const
{
    const TKtParam* p = FDevice ? FDevice->FindParamByName(name) : nullptr;
    int32_t address = 0;
    if (!p || !p->TryAddrValue(address))
        return nullptr;
    const TParamListItem* found = nullptr;
    // The loop has no early exit, so the last match wins: entries of 5 and then 9 for one register
    // give 9. A failed-read entry counts too, so one placed after a good entry hides the good
    // value from ReadParamRaw.
    for (const auto& entry : FFile.Entries) {
        int32_t a = 0;
        if (!entry->IsSpecial() && TryStrToInt(entry->Address, a) && a == address)
            found = entry.get();
    }
    return found;
}

bool TParamFileAccess::ReadParamRaw(const std::string& name, int32_t& raw)
{
    const TParamListItem* e = ValueEntry(name);
    if (!e || e->IsFailedRead())
        return false;
    // The unsigned 16-bit value is widened without a sign, so 65535 stays 65535 and does not
    // become -1. When the method returns false, `raw` is left untouched.
    raw = e->Value;
    return true;
}

std::string TParamFileAccess::MissingReason(const std::string& name)
{
    if (!FDevice || !FDevice->FindParamByName(name))
        return ParamMissingReason(nullptr);
    // The answer makes sense after ReadParamRaw has failed: an entry that exists and still gave no
    // value must record a failed read.
    const TParamListItem* e = ValueEntry(name);
    return e ? "not read when the file was made" : "not in the file";
}

std::string ParamFileCsv(const TParamFile& file, const TKtDevice* device, TParamAccess* access)
{
    std::vector<std::string> lines { "Ena|Addr|Id|Description|Value|Units|Comment" };
    for (const auto& entry : file.Entries) {
        const TParamListItem& e = *entry;
        std::string line = std::string(e.Enabled ? "1|" : "0|") + e.Address + "|";
        // Comments and delays are tested first, since EntryParam gives null for every negative
        // address. An entry that fits no branch, such as a condition or a register the type lacks,
        // ends after its address.
        if (e.IsComment()) {
            line += e.Comment + "|";
        } else if (e.IsDelay()) {
            line += DelayText(e.Value) + "|";
        } else if (const TKtParam* p = EntryParam(e, device)) {
            line += p->Name + "|" + p->GetTitle() + "|" + EntryValueText(e, *p, access) + "|" + p->GetUnits()
                + "|" + e.Comment;
        }
        lines.push_back(line);
    }
    return JoinLinesCrLf(lines);
}

std::string ParamFileHtml(const TParamFile& file, const TKtDevice* device, TParamAccess* access)
{
    // The bytes are UTF-8: said so, a browser never guesses another code page
    // for Cyrillic names.
    std::vector<std::string> lines { "<html><head><meta charset=\"utf-8\"></head><body>",
        "<style type=\"text/css\">TABLE{border-collapse: collapse;}",
        "TD, TH {padding: 3px; border: 1px solid black;}</style>" };
    if (!file.Memo.empty()) {
        for (const std::string& m : file.Memo)
            lines.push_back("<p>" + HtmlEscape(m) + "</p>");
        lines.push_back("<p></p>");
    }
    lines.push_back("<table>");
    lines.push_back(
        "<tr><td>Ena</td><td>Addr</td><td>Id</td><td>Description</td><td>Value</td><td>Units</td><td>"
        "Comment</td></tr>");
    lines.push_back("");
    for (const auto& entry : file.Entries) {
        const TParamListItem& e = *entry;
        std::string line
            = std::string("<tr><td>") + (e.Enabled ? "1</td><td>" : "0</td><td>") + e.Address + "</td>";
        if (e.IsComment()) {
            // The table has seven columns, and five remain after Ena and Addr, so the text spans
            // the rest of the row.
            line += "<td colspan=5>" + HtmlEscape(e.Comment) + "</td>";
        } else if (e.IsDelay()) {
            // The delay text is made of fixed words and a number, so it needs no escaping.
            line += "<td colspan=5>" + DelayText(e.Value) + "</td>";
        } else {
            line += "<td>";
            if (const TKtParam* p = EntryParam(e, device))
                line += p->Name + "</td><td>" + p->GetTitle() + "</td><td>"
                    + HtmlEscape(EntryValueText(e, *p, access)) + "</td><td>" + HtmlEscape(p->GetUnits())
                    + "</td><td>" + HtmlEscape(e.Comment) + "</td>";
        }
        lines.push_back(line + "</tr>");
    }
    lines.push_back("</body></html>");
    return JoinLinesCrLf(lines);
}
