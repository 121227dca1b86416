/*
 * Turns a text table of 16-bit registers into a device description and installs it in the data
 * folder. TReader checks the bytes, takes the first usable line as the header, collects the split
 * rows, settles one address rule for the whole map and only then converts row by row. Problems
 * found in the table go into the map as counted messages; a faulty row is left out of Rows while
 * the others stay, so a caller has to look at Errors first. RegisterMapDescription prints the rows
 * as keyword lines, and InstallDeviceDescription saves that text and names the type in
 * devices.list.
 */
#include "model/RegisterMap.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

// InstallDeviceDescription compares this text with the last SECTION value in devices.list. With a
// changed text, the next import starts a new section instead of continuing the old one.
const char* const ImportedTypesSection = "Imported register maps";

namespace
{

// Ties one header spelling to a field. Header must be written the way NormalHeader leaves it,
// since the comparison is exact: an entry such as "Min_Value" would never match.
struct TAlias {
    const char* Header;
    TRegMapField Field;
};

// Headers compared after lower-casing, with '_' and '-' read as blanks and a
// trailing "(...)" dropped ("Scale (x)", "Default_Value").
const TAlias Aliases[] = {
    { "address", TRegMapField::Address },
    { "register", TRegMapField::Address },
    { "addr", TRegMapField::Address },
    { "reg", TRegMapField::Address },
    { "register address", TRegMapField::Address },
    { "modbus address", TRegMapField::Address },
    { "name", TRegMapField::Name },
    { "parameter", TRegMapField::Name },
    { "param", TRegMapField::Name },
    { "tag", TRegMapField::Name },
    { "symbol", TRegMapField::Name },
    { "title", TRegMapField::Title },
    { "description", TRegMapField::Title },
    { "desc", TRegMapField::Title },
    { "caption", TRegMapField::Title },
    { "units", TRegMapField::Units },
    { "unit", TRegMapField::Units },
    { "uom", TRegMapField::Units },
    { "scale", TRegMapField::Scale },
    { "factor", TRegMapField::Scale },
    { "multiplier", TRegMapField::Scale },
    { "coefficient", TRegMapField::Scale },
    { "gain", TRegMapField::Scale },
    { "resolution", TRegMapField::Scale },
    { "decimals", TRegMapField::Decimals },
    { "decimal", TRegMapField::Decimals },
    { "decimal places", TRegMapField::Decimals },
    { "dec", TRegMapField::Decimals },
    { "digits", TRegMapField::Decimals },
    { "min", TRegMapField::Min },
    { "minimum", TRegMapField::Min },
    { "min value", TRegMapField::Min },
    { "max", TRegMapField::Max },
    { "maximum", TRegMapField::Max },
    { "max value", TRegMapField::Max },
    { "default", TRegMapField::Default },
    { "default value", TRegMapField::Default },
    { "factory setting", TRegMapField::Default },
    { "signed", TRegMapField::Signed },
    { "type", TRegMapField::Signed },
    { "data type", TRegMapField::Signed },
    { "datatype", TRegMapField::Signed },
    { "access", TRegMapField::Access },
    { "rw", TRegMapField::Access },
    { "r/w", TRegMapField::Access },
    { "read/write", TRegMapField::Access },
    { "group", TRegMapField::Group },
    { "section", TRegMapField::Group },
    { "category", TRegMapField::Group },
    { "list", TRegMapField::List },
    { "values", TRegMapField::List },
    { "value list", TRegMapField::List },
    { "enum", TRegMapField::List },
    { "bits", TRegMapField::Bits },
    { "bit", TRegMapField::Bits },
    { "flags", TRegMapField::Bits },
    { "bitfield", TRegMapField::Bits },
};

// Brings a header to the form used in Aliases: " Default__Value " becomes "default value" and
// "Scale (x)" becomes "scale".
std::string NormalHeader(const std::string& header)
{
    std::string h = LowerCase(Trim(header));
    const size_t paren = h.find('(');
    // A header that begins with '(' is kept whole, because dropping the bracket would leave
    // nothing to compare.
    if (paren != std::string::npos && paren > 0 && h.back() == ')')
        h = Trim(h.substr(0, paren));
    std::string out;
    for (char c : h) {
        const char ch = (c == '_' || c == '-') ? ' ' : c;
        // Runs of blanks shrink to one and leading blanks vanish; the one blank that can remain at
        // the end is trimmed on return.
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    return Trim(out);
}

// Messages kept in line order; the count goes on past the cap.
class TMessages
{
public:
    explicit TMessages(TRegisterMap& map)
        : FMap(map)
    {
    }
    void Add(int line, const std::string& column, const std::string& text, bool error)
    {
        (error ? FMap.Errors : FMap.Warnings)++;
        // Only the stored text is capped. The counters must keep growing, because TReader::Row
        // compares Errors before and after its work to decide whether a row is kept.
        if (FMap.Messages.size() < MaxRegisterMapMessages)
            FMap.Messages.push_back({ line, column, text, error });
    }
    void Error(int line, const std::string& column, const std::string& text)
    {
        Add(line, column, text, true);
    }
    void Warning(int line, const std::string& column, const std::string& text)
    {
        Add(line, column, text, false);
    }

private:
    // The caller's map holds all the state, so a temporary TMessages is enough to add a single
    // message, as ReadRegisterMapFile does.
    TRegisterMap& FMap;
};

// Picks the separator from the header line alone; the data rows are then split with the same
// character. Separators inside quotes are not counted. The header "address;name;scale (x, y)" has
// two semicolons and one comma, so it gives ';'.
char DetectSeparator(const std::string& header)
{
    size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : header) {
        // A doubled quote inside a quoted field flips the flag twice and so leaves it as it was.
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++comma;
        else if (!quoted && c == ';')
            ++semicolon;
        else if (!quoted && c == '\t')
            ++tab;
    }
    // Tabs win a tie. A semicolon has to outnumber the commas, and a header with no separator at
    // all, such as a single address column, ends up with the comma.
    if (tab > 0 && tab >= semicolon && tab >= comma)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

// Splits one line at `sep`, with fields in double quotes ("" is a quote
// inside). Returns an error text, or empty.
std::string SplitFields(const std::string& line, char sep, std::vector<std::string>& fields)
{
    // The reader passes the same vector for every line, so the fields of the line before must go
    // first.
    fields.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        if (fields.size() >= MaxRegisterMapColumns) {
            // Past the cap the rest is only counted, for the message: one for the field that
            // starts here, then one more for each separator outside quotes.
            size_t count = fields.size() + 1;
            bool quoted = false;
            for (; i < n; ++i) {
                if (line[i] == '"')
                    quoted = !quoted;
                else if (!quoted && line[i] == sep)
                    ++count;
            }
            return "the line has " + IntToStr(static_cast<int64_t>(count)) + " fields; a map has at most "
                + IntToStr(static_cast<int64_t>(MaxRegisterMapColumns)) + " columns";
        }
        // Blanks before an opening quote are passed over. The test against `sep` matters when the
        // separator is a tab: without it, the empty field in "a", tab, tab, "b" would be swallowed
        // as blank space.
        size_t j = i;
        while (j < n && line[j] != sep && (line[j] == ' ' || line[j] == '\t'))
            ++j;
        std::string field;
        if (j < n && line[j] == '"') {
            ++j;
            bool closed = false;
            while (j < n) {
                if (line[j] == '"') {
                    // Two quotes in a row stand for one, so "say ""on"" now" in quotes gives: say
                    // "on" now. A quote that is the last character of the line can only be the
                    // closing one.
                    if (j + 1 < n && line[j + 1] == '"') {
                        field += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                field += line[j++];
            }
            if (!closed)
                return "a quoted field has no closing quote on this line";
            while (j < n && line[j] != sep && (line[j] == ' ' || line[j] == '\t'))
                ++j;
            // After the closing quote only blanks may come before the separator; other text means
            // the quotes are misplaced, and guessing would shift the fields that follow.
            if (j < n && line[j] != sep)
                return "text follows a closing quote in field "
                    + IntToStr(static_cast<int64_t>(fields.size() + 1));
            // Quoted text is stored as written, blanks at its ends included, so whoever uses a
            // field does the trimming.
            fields.push_back(field);
        } else {
            // A quote that is not the first character of the field counts as ordinary text here,
            // so a title such as 5" pipe needs no quoting.
            const size_t end = line.find(sep, i);
            fields.push_back(Trim(line.substr(i, end == std::string::npos ? std::string::npos : end - i)));
            j = end == std::string::npos ? n : end;
        }
        if (j >= n)
            return std::string();
        // When the separator is the last character, `i` becomes `n` and the loop runs once more to
        // add an empty field: "a,b," has three fields.
        i = j + 1; // past the separator
    }
}

// Texts go into a line-oriented description: control bytes (a tab, a line
// break inside quotes) become blanks, and the ends are trimmed.
std::string CleanText(const std::string& s)
{
    std::string r = s;
    // The cast keeps UTF-8 text whole: where char is signed, bytes from 0x80 up are negative and
    // would otherwise pass the test for control bytes.
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return Trim(r);
}

// Guesses whether a cell that should be a number holds a value list. It only selects the wording
// of the message in TReader::Number. "0=Off;1=On" and "1:On" qualify; "Off=0" does not, having
// neither an entry separator nor a leading digit.
bool LooksLikeList(const std::string& s)
{
    const size_t eq = s.find_first_of("=:");
    return eq != std::string::npos && eq > 0
        && (s.find(';') != std::string::npos || s.find('|') != std::string::npos
            || std::isdigit(static_cast<unsigned char>(Trim(s)[0])));
}

// Stricter than a number conversion: an empty text, a sign, a blank or a hexadecimal prefix all
// give false. The callers use it to rule those forms out before they convert.
bool IsDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A parameter name the description language and every command can carry:
// blanks become '_', other punctuation too; letters of other scripts stay.
std::string SafeName(const std::string& text)
{
    std::string r;
    for (char c : CleanText(text)) {
        // The unsigned value is needed twice: for the test against 0x80, and because isalnum is
        // undefined for negative arguments other than EOF.
        const auto u = static_cast<unsigned char>(c);
        const bool keep = u >= 0x80 || std::isalnum(u) || c == '_' || c == '-' || c == '.';
        if (!keep) {
            // A run of dropped characters leaves one '_', and none at the start: "Motor (max)
            // temp" becomes "Motor_max_temp". Text made of punctuation alone gives an empty name,
            // which TReader::Finish replaces.
            if (!r.empty() && r.back() != '_')
                r += '_';
            continue;
        }
        r += c;
    }
    while (!r.empty() && r.back() == '_')
        r.pop_back();
    return Utf8Left(r, 64);
}

// One entry of a value list or bit list. Key stays as written, since what it may be depends on the
// column; TReader::Lists checks it.
struct TEntry {
    std::string Key;
    std::string Text;
};

// "0=Off;1=On" or "0:Off|1:On". Returns an error text, or empty.
std::string SplitEntries(const std::string& s, std::vector<TEntry>& entries)
{
    // One '|' anywhere makes it the separator for the whole cell, which leaves ';' free for use in
    // names: "0:Off; idle|1:On" has two entries.
    const char sep = s.find('|') != std::string::npos ? '|' : ';';
    for (const std::string& piece : SplitString(s, sep)) {
        const std::string p = Trim(piece);
        // Empty pieces are passed over, so a separator at the end of the cell does no harm.
        if (p.empty())
            continue;
        // Only the first '=' or ':' splits the entry, so "1=Ratio 1:2" keeps "Ratio 1:2" as its
        // name.
        const size_t at = p.find_first_of("=:");
        if (at == std::string::npos)
            return "\"" + p + "\" has no value (write it as 0=" + p + ")";
        TEntry e { Trim(p.substr(0, at)), CleanText(p.substr(at + 1)) };
        if (e.Text.empty())
            return "\"" + p + "\" has no name";
        entries.push_back(e);
    }
    if (entries.empty())
        return "the list is empty";
    return std::string();
}

// Shared by the check on the file size before reading and the check on the bytes in TReader::Read,
// so both report the limit in the same words.
std::string TooLargeText()
{
    return "the file is larger than " + IntToStr(MaxRegisterMapBytes / (1024 * 1024)) + " MB";
}

// Fills one map from one text. An instance serves a single Read: FHaveHeader, FStop and FLines get
// their starting values at construction and are not reset.
class TReader
{
public:
    TReader(TRegisterMap& map)
        : FMap(map)
        , FMsg(map)
    {
    }
    void Read(const std::string& bytes);

private:
    // A line split into fields but not yet understood. Rows wait in this form because the meaning
    // of an address is known only after all the addresses have been seen.
    struct TRawRow {
        int Line;
        std::vector<std::string> Fields;
    };
    void Header(int line, const std::string& text);
    void Row(const TRawRow& raw);
    // Gives an empty text both when the header lacks the column and when the row ends before it,
    // so the methods below treat a missing column like an empty cell.
    std::string Field(const TRawRow& raw, TRegMapField f) const
    {
        const int i = FIndex[static_cast<int>(f)];
        return i >= 0 && static_cast<size_t>(i) < raw.Fields.size() ? raw.Fields[static_cast<size_t>(i)]
                                                                    : std::string();
    }
    // The name to use in messages: the header as the file has it, or the field's general name when
    // the map has no such column.
    std::string Column(TRegMapField f) const
    {
        const int i = FIndex[static_cast<int>(f)];
        return i >= 0 ? FMap.Columns[static_cast<size_t>(i)].Header : RegMapFieldName(f);
    }
    // The number as written with a decimal comma accepted where commas do
    // not separate the fields; empty when it is not a number.
    std::string NumberText(const std::string& s) const
    {
        std::string t = Trim(s);
        // With ';' or tabs as separator "0,1" is read as 0.1. The comma is taken as a decimal
        // point wherever it stands, so "1,234" is 1.234 and not a thousand and more.
        if (FMap.Separator != ',')
            std::replace(t.begin(), t.end(), ',', '.');
        double v = 0;
        return TryStrToFloat(t, v) ? t : std::string();
    }
    // These methods report their own errors through FMsg; a false result means that a message has
    // already been added, so callers must not add another.
    bool Number(const TRawRow& raw, TRegMapField f, const std::string& s, double& v);
    bool Address(const TRawRow& raw, const std::string& s, int64_t& reg, bool& modicon);
    void Coding(const TRawRow& raw, TRegMapRow& row);
    void Limits(const TRawRow& raw, TRegMapRow& row);
    void Lists(const TRawRow& raw, TRegMapRow& row);
    void Finish();

    TRegisterMap& FMap;
    TMessages FMsg;
    // Position of each field's column in the header, or -1. The size relies on Unknown being the
    // last enumerator; Unknown itself has no slot, so it must be filtered out before indexing.
    int FIndex[static_cast<int>(TRegMapField::Unknown)];
    bool FHaveHeader = false;
    // Set when the header is unusable. It ends the reading loop and keeps Read from adding
    // messages that would only follow from the first.
    bool FStop = false;
    std::vector<std::string> FFields;
    std::map<uint16_t, int> FLines; // register -> the line that has it
};

// Converts a cell to `v`, or reports why it cannot and leaves `v` alone. An empty text is an error
// here, as for the divisor in "1/", so optional cells must be tested for emptiness before the
// call.
bool TReader::Number(const TRawRow& raw, TRegMapField f, const std::string& s, double& v)
{
    const std::string t = NumberText(s);
    if (!t.empty()) {
        v = StrToFloat(t);
        return true;
    }
    // The more telling explanations are tried first: a list put in the wrong column, then a
    // decimal comma that cannot work because commas separate the fields.
    if (LooksLikeList(s))
        FMsg.Error(raw.Line, Column(f),
            "\"" + s + "\" is a value list, not a number (value lists go in a list or bits column)");
    else if (FMap.Separator == ',' && s.find(',') != std::string::npos)
        FMsg.Error(raw.Line, Column(f),
            "\"" + s + "\" is not a number (a decimal comma needs a map separated by ';' or tabs)");
    else
        FMsg.Error(raw.Line, Column(f), "\"" + s + "\" is not a number");
    return false;
}

// Reads the number in an address cell without turning it into a register: "4x0001" gives 1 with
// `modicon` set, and "40001" gives 40001. Row applies the address rule and the upper limit, so
// 70000 gets through here and is refused there.
bool TReader::Address(const TRawRow& raw, const std::string& s, int64_t& reg, bool& modicon)
{
    const std::string t = LowerCase(Trim(s));
    const std::string col = Column(TRegMapField::Address);
    modicon = false;
    if (t.size() > 2 && t[0] == '4' && t[1] == 'x' && IsDigits(t.substr(2))) {
        int32_t n = 0;
        if (!TryStrToInt(t.substr(2), n) || n < 1 || n > 65536) {
            FMsg.Error(raw.Line, col, "\"" + s + "\" is not a holding register (4x0001 to 4x65536)");
            return false;
        }
        reg = n;
        modicon = true;
        return true;
    }
    int32_t n = 0;
    // The digit test comes first so that only plain decimal or a known hexadecimal prefix reaches
    // the conversion; "-1" is turned down by it.
    if ((IsDigits(t) || StartsWith(t, "0x") || StartsWith(t, "$")) && TryStrToInt(t, n) && n >= 0) {
        reg = n;
        return true;
    }
    FMsg.Error(raw.Line, col,
        t.empty() ? std::string("the register has no address") : "\"" + s + "\" is not a register address");
    return false;
}

void TReader::Read(const std::string& input)
{
    std::fill(std::begin(FIndex), std::end(FIndex), -1);
    // Checked here as well, because ReadRegisterMap can be given bytes that never passed the file
    // size check.
    if (input.size() > MaxRegisterMapBytes) {
        FMsg.Error(0, "", TooLargeText());
        return;
    }
    size_t pos = 0;
    // Left in place, the UTF-8 byte order mark would become part of the first header, which would
    // then match no alias.
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // Spreadsheets' "Unicode text" is UTF-16: every other byte is 0, which
    // would be reported as binary data with no hint of the fix.
    if (input.compare(0, 2, "\xFF\xFE") == 0 || input.compare(0, 2, "\xFE\xFF") == 0) {
        FMsg.Error(1, "", "the file is UTF-16 text; save the map as CSV in UTF-8");
        return;
    }
    // A binary file is refused as a whole, before its first bytes are taken
    // for a header.
    for (size_t k = pos, lineStart = pos, lineNo = 1; k < input.size(); ++k) {
        const auto c = static_cast<unsigned char>(input[k]);
        // A '\r' followed by '\n' is passed over and the '\n' does the counting, so the pair is
        // one line. This matches the counting in the loop below, and both give the same line
        // numbers.
        if (c == '\n' || (c == '\r' && (k + 1 >= input.size() || input[k + 1] != '\n'))) {
            ++lineNo;
            lineStart = k + 1;
        } else if (c < 32 && c != '\t' && c != '\r') {
            FMsg.Error(static_cast<int>(lineNo), "",
                "this is not a text file (byte " + IntToHex(c, 2) + "h at column "
                    + IntToStr(static_cast<int64_t>(k - lineStart + 1)) + ")");
            return;
        }
    }
    int line = 0;
    std::vector<TRawRow> rows;
    while (pos < input.size() && !FStop) {
        size_t end = input.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = input.size();
        // At most one byte beyond the limit is copied, enough to see that the line is too long
        // without holding a huge one. `pos` moves on from the real end of the line, so the
        // remainder is not taken for a new line.
        const std::string text = input.substr(pos, std::min(end - pos, MaxRegisterMapLineBytes + 1));
        ++line;
        pos = end;
        if (pos < input.size() && input[pos] == '\r') {
            ++pos;
            if (pos < input.size() && input[pos] == '\n')
                ++pos;
        } else if (pos < input.size()) {
            ++pos;
        }
        if (text.size() > MaxRegisterMapLineBytes) {
            FMsg.Error(line, "",
                "the line is longer than " + IntToStr(static_cast<int64_t>(MaxRegisterMapLineBytes))
                    + " bytes");
            // The line after a rejected first line would be taken for the header, so reading ends.
            // The length is tested before the '#', so an overlong comment above the header stops
            // it too.
            if (!FHaveHeader)
                FStop = true;
            continue;
        }
        const std::string trimmed = Trim(text);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        if (!FHaveHeader) {
            Header(line, text);
            continue;
        }
        const std::string error = SplitFields(text, FMap.Separator, FFields);
        if (!error.empty()) {
            FMsg.Error(line, "", error);
            continue;
        }
        // A row of separators only, as spreadsheets write for empty rows, is neither a register
        // nor an error.
        if (std::all_of(FFields.begin(), FFields.end(), [](const std::string& f) { return f.empty(); }))
            continue;
        if (rows.size() >= MaxRegisterMapRows) {
            FMsg.Error(line, "",
                "the map has more than " + IntToStr(static_cast<int64_t>(MaxRegisterMapRows))
                    + " registers, more than a device can have");
            // Reported once, with the rest of the file unread. The rows collected so far are still
            // converted below, so their own errors show up as well.
            break;
        }
        // Extra fields are accepted while they are empty, as trailing separators make them. With
        // three columns and commas, "10,Speed,0,1" has a fourth field with text, and taking it
        // would give the wrong scale without a word.
        if (FFields.size() > FMap.Columns.size()) {
            const bool extra = std::any_of(FFields.begin() + static_cast<std::ptrdiff_t>(FMap.Columns.size()),
                FFields.end(), [](const std::string& f) { return !f.empty(); });
            if (extra) {
                FMsg.Error(line, "",
                    "the line has " + IntToStr(static_cast<int64_t>(FFields.size())) + " fields, the header "
                        + IntToStr(static_cast<int64_t>(FMap.Columns.size()))
                        + " (a separator inside a field needs quotes)");
                continue;
            }
        }
        rows.push_back({ line, FFields });
    }
    if (FStop)
        return;
    if (!FHaveHeader) {
        FMsg.Error(0, "", "the file has no header line");
        return;
    }
    if (FIndex[static_cast<int>(TRegMapField::Address)] < 0)
        return; // reported with the header
    // If other errors exist, the rows were most likely rejected by them, and a message about
    // missing registers would only mislead.
    if (rows.empty() && FMap.Errors == 0) {
        FMsg.Error(FMap.HeaderLine, "", "the map has a header but no registers");
        return;
    }
    // The address rule needs every address: Modicon when any is written 4x,
    // or when every decimal one is a 40001-style reference.
    bool anyModicon = false, anyDecimal = false, allReferences = true;
    for (const TRawRow& raw : rows) {
        const std::string t = LowerCase(Trim(Field(raw, TRegMapField::Address)));
        const bool hex = StartsWith(t, "0x") || StartsWith(t, "$");
        int32_t n = 0;
        if (StartsWith(t, "4x"))
            anyModicon = true;
        else if (!hex && IsDigits(t) && TryStrToInt(t, n)) {
            anyDecimal = true;
            // One decimal address outside both ranges is enough to make the whole map plain
            // numbers: 40001 and 40010 alone are references to registers 0 and 9, but next to 100
            // they are registers 40001 and 40010. Hexadecimal addresses have no say.
            if (!((n >= 40001 && n <= 49999) || (n >= 400001 && n <= 465536)))
                allReferences = false;
        }
    }
    // `anyDecimal` is needed because `allReferences` starts out true: a map with only hexadecimal
    // addresses would otherwise count as Modicon.
    FMap.Rule
        = (anyModicon || (anyDecimal && allReferences)) ? TAddressRule::Modicon : TAddressRule::Registers;
    for (const TRawRow& raw : rows)
        Row(raw);
    // Runs last, because names can be made unique and messages sorted only when every row has been
    // converted.
    Finish();
}

// Takes the separator and the columns from the first usable line. It runs once: FHaveHeader is set
// before anything can fail, so no later line is tried as a header.
void TReader::Header(int line, const std::string& text)
{
    FHaveHeader = true;
    FMap.HeaderLine = line;
    FMap.Separator = DetectSeparator(text);
    const std::string error = SplitFields(text, FMap.Separator, FFields);
    if (!error.empty()) {
        FMsg.Error(line, "", error);
        FStop = true;
        return;
    }
    for (size_t i = 0; i < FFields.size(); ++i) {
        TRegMapColumn c { CleanText(FFields[i]), RegMapFieldOfHeader(FFields[i]) };
        if (c.Field == TRegMapField::Unknown) {
            // A column without a header text is passed over silently; only a named one is worth a
            // warning.
            if (!c.Header.empty())
                FMsg.Warning(line, c.Header, "unknown column, ignored");
        } else {
            int& index = FIndex[static_cast<int>(c.Field)];
            // The first column for a field keeps it. The second is an error rather than a warning,
            // since its values might differ, but reading goes on to find more problems.
            if (index >= 0) {
                FMsg.Error(line, c.Header,
                    "the column \"" + FMap.Columns[static_cast<size_t>(index)].Header + "\" gives the "
                        + RegMapFieldName(c.Field) + " already");
            } else {
                index = static_cast<int>(i);
            }
        }
        // Unknown and repeated columns are stored too. FIndex holds positions in the line, and
        // these fit Columns only while there is one entry per header field.
        FMap.Columns.push_back(c);
    }
    if (FIndex[static_cast<int>(TRegMapField::Address)] < 0) {
        FMsg.Error(line, "", "no address column (a header named address, register, addr or reg)");
        FStop = true;
    }
    if (FIndex[static_cast<int>(TRegMapField::Units)] < 0 && !FStop)
        FMsg.Warning(line, "", "no units column: the parameters have no units");
}

// Converts one row and keeps it only when nothing in it was wrong. The test is whether the error
// counter has moved since the start, so every method called from here must report failures through
// FMsg.
void TReader::Row(const TRawRow& raw)
{
    TRegMapRow row;
    row.Line = raw.Line;
    const size_t errorsBefore = FMap.Errors;
    row.AddressText = Trim(Field(raw, TRegMapField::Address));
    int64_t value = 0;
    bool modicon = false;
    if (Address(raw, row.AddressText, value, modicon)) {
        const std::string col = Column(TRegMapField::Address);
        const bool hex = StartsWith(LowerCase(row.AddressText), "0x") || StartsWith(row.AddressText, "$");
        int64_t reg = value;
        if (modicon) {
            // 4x references count from 1, so 4x0001 is register 0 and 4x65536 is register 65535.
            reg = value - 1;
        } else if (FMap.Rule == TAddressRule::Modicon && !hex) {
            // Both decimal forms name the same registers: 40010 gives 9, as does 400010. A
            // hexadecimal address skips this branch and is the register number itself, even in a
            // Modicon map.
            if (value >= 40001 && value <= 49999)
                reg = value - 40001;
            else if (value >= 400001 && value <= 465536)
                reg = value - 400001;
            else {
                FMsg.Error(raw.Line, col,
                    row.AddressText
                        + " is not a holding register reference (40001 to 49999 or 400001 to 465536)");
                // Marks the address as already reported; -1 fails both tests below, so the row
                // neither gets a second message nor claims a register.
                reg = -1;
            }
        }
        if (reg > 65535) {
            FMsg.Error(raw.Line, col, row.AddressText + " is beyond the last register (65535)");
        } else if (reg >= 0) {
            row.Register = static_cast<uint16_t>(reg);
            // Rows with other errors still hold their register, so that
            // fixing one error does not bring up another.
            const auto seen = FLines.emplace(row.Register, raw.Line);
            if (!seen.second)
                FMsg.Error(raw.Line, col,
                    "register " + IntToStr(row.Register) + " (" + row.AddressText + ") is also on line "
                        + IntToStr(seen.first->second));
        }
    }
    row.Title = CleanText(Field(raw, TRegMapField::Title));
    row.Units = CleanText(Field(raw, TRegMapField::Units));
    row.Group = CleanText(Field(raw, TRegMapField::Group));
    const std::string name = Field(raw, TRegMapField::Name);
    row.Name = SafeName(name);
    // The order matters: Lists needs the mode that Coding chose, and Limits needs both the mode
    // that Lists may change and the list itself, to look up a default given by name. Each step
    // runs only while the row has no error, so it can rely on the results before it.
    Coding(raw, row);
    if (FMap.Errors == errorsBefore)
        Lists(raw, row);
    if (FMap.Errors == errorsBefore)
        Limits(raw, row);
    const std::string access = LowerCase(Trim(Field(raw, TRegMapField::Access)));
    // Read and write access, an empty cell and a missing column all leave Change empty, and the
    // description then has no CHANGE line.
    if (access == "r" || access == "ro" || access == "read" || access == "read only" || access == "readonly")
        row.Change = "RO";
    else if (access == "w" || access == "wo" || access == "write" || access == "write only")
        row.Change = "WO";
    else if (!(access.empty() || access == "rw" || access == "r/w" || access == "read/write"
                 || access == "wr"))
        FMsg.Error(raw.Line, Column(TRegMapField::Access), "\"" + access + "\" is not R, RW or W");
    if (FMap.Errors != errorsBefore)
        return;
    // Warns about a single empty cell only if the map has a units column; Header has given one
    // warning for the whole map otherwise. Value lists and bits need no unit.
    if (FIndex[static_cast<int>(TRegMapField::Units)] >= 0 && row.Units.empty()
        && (row.Mode == "INT" || row.Mode == "FLOAT"))
        FMsg.Warning(raw.Line, Column(TRegMapField::Units), "no unit");
    FMap.Rows.push_back(row);
}

// Settles sign, scale, decimals and mode. A register value is shown as raw times `a`. On an early
// return the mode is not set, but an error has been counted, so Row does not go on to Lists and
// Limits.
void TReader::Coding(const TRawRow& raw, TRegMapRow& row)
{
    // Sign: a yes/no column or a type column.
    const std::string sign = LowerCase(Trim(Field(raw, TRegMapField::Signed)));
    static const std::set<std::string> yes
        = { "yes", "y", "true", "1", "signed", "s", "int16", "int", "short", "s16", "i16", "sint16", "sint" };
    // The empty text is in this set, so a map without a sign or type column has unsigned
    // registers.
    static const std::set<std::string> no
        = { "", "no", "n", "false", "0", "unsigned", "u", "uint16", "uint", "word", "u16", "ushort" };
    static const std::set<std::string> wide = { "int32", "uint32", "dint", "udint", "dword", "long", "float",
        "float32", "real", "int64", "uint64", "double", "float64", "string", "u32", "s32", "i32" };
    // A wrong type does not end the method, so mistakes in the scale and decimals of the same row
    // are reported in the same run.
    if (yes.count(sign))
        row.Signed = true;
    else if (wide.count(sign))
        FMsg.Error(raw.Line, Column(TRegMapField::Signed),
            sign + " spans more than one register; only 16-bit registers (int16, uint16) can be imported");
    else if (!no.count(sign))
        FMsg.Error(raw.Line, Column(TRegMapField::Signed),
            "\"" + sign + "\" is neither signed nor unsigned (yes/no, int16/uint16)");

    // Scale: a multiplier, or a divisor written 1/10.
    const std::string scale = Trim(Field(raw, TRegMapField::Scale));
    double a = 1;
    bool haveScale = false;
    if (!scale.empty()) {
        const size_t slash = scale.find('/');
        double num = 1, den = 1;
        if (slash != std::string::npos) {
            // "1/10" gives 1 and 10, hence 0.1. If the first half is not a number the second is
            // not tried, which leaves one message for the cell.
            if (Number(raw, TRegMapField::Scale, scale.substr(0, slash), num)
                && Number(raw, TRegMapField::Scale, scale.substr(slash + 1), den)) {
                if (den == 0) {
                    FMsg.Error(raw.Line, Column(TRegMapField::Scale), "the scale " + scale + " divides by 0");
                    return;
                }
                a = num / den;
                haveScale = true;
            }
        } else if (Number(raw, TRegMapField::Scale, scale, a)) {
            haveScale = true;
        }
        // Reached without a scale only after Number has reported the cell, so nothing is added
        // here.
        if (!haveScale)
            return;
        if (a == 0) {
            FMsg.Error(raw.Line, Column(TRegMapField::Scale), "the scale is 0");
            return;
        }
    }
    // Decimals: as given, or as many as the scale needs to show its last digit.
    const std::string dec = Trim(Field(raw, TRegMapField::Decimals));
    int decimals = 0;
    if (!dec.empty()) {
        int32_t d = 0;
        if (!TryStrToInt(dec, d) || d < 0 || d > 9) {
            FMsg.Error(raw.Line, Column(TRegMapField::Decimals),
                "\"" + dec + "\" is not a number of decimals (0 to 9)");
            return;
        }
        decimals = d;
        // Decimals without a scale place the point in the raw number, as
        // manuals write "1 decimal" for a register that counts tenths.
        if (!haveScale && decimals > 0)
            a = std::pow(10.0, -decimals);
    } else if (haveScale) {
        // Counts the digits after the point in the printed scale: "0.25" gives 2 and "10" gives 0.
        // The cap of 6 is for scales such as 1/3, and a scale printed with an exponent takes 6
        // outright.
        const std::string t = FloatToStr(std::fabs(a));
        const size_t point = t.find('.');
        const size_t e = t.find('E');
        if (e != std::string::npos)
            decimals = 6;
        else if (point != std::string::npos)
            decimals = static_cast<int>(std::min<size_t>(t.size() - point - 1, 6));
    }
    row.Decimals = decimals;
    row.A = FloatToStr(a);
    // The comparison uses the printed scale, so "1", "1/1" and no scale at all give the same
    // result. A scale of 10 needs no decimals but still has to be FLOAT, because INT carries no
    // factor.
    row.Mode = (row.A == "1" && decimals == 0) ? "INT" : "FLOAT";
}

// Fills List or Bits and changes the mode from INT to SLIST or BIT. Entries may already be in the
// row when a later one fails; that does no harm, since Row drops a row with errors.
void TReader::Lists(const TRawRow& raw, TRegMapRow& row)
{
    const std::string list = Trim(Field(raw, TRegMapField::List));
    const std::string bits = Trim(Field(raw, TRegMapField::Bits));
    if (list.empty() && bits.empty())
        return;
    if (!list.empty() && !bits.empty()) {
        FMsg.Error(raw.Line, Column(TRegMapField::Bits), "a register has a value list or bits, not both");
        return;
    }
    // Entries are matched with raw register values, which a scale or decimals would no longer
    // leave visible.
    if (row.Mode != "INT") {
        FMsg.Error(raw.Line, Column(TRegMapField::Scale),
            "a register with a value list or bits has no scale or decimals");
        return;
    }
    const TRegMapField field = list.empty() ? TRegMapField::Bits : TRegMapField::List;
    const std::string col = Column(field);
    std::vector<TEntry> entries;
    const std::string error = SplitEntries(list.empty() ? bits : list, entries);
    if (!error.empty()) {
        FMsg.Error(raw.Line, col, error);
        return;
    }
    std::set<int32_t> seen;
    for (const TEntry& e : entries) {
        int32_t v = 0;
        if (field == TRegMapField::List) {
            // The range follows the sign chosen in Coding: -1 is fine for a signed register and
            // refused for an unsigned one. A signed -1 is then stored as 65535.
            if (!TryStrToInt(e.Key, v) || v < (row.Signed ? -32768 : 0) || v > (row.Signed ? 32767 : 65535)) {
                FMsg.Error(raw.Line, col,
                    "\"" + e.Key + "\" is not a " + (row.Signed ? "signed" : "unsigned") + " 16-bit value");
                return;
            }
            v &= 0xFFFF; // the raw register value a signed entry arrives as
        } else {
            const std::string k = LowerCase(e.Key);
            const bool mask = StartsWith(k, "0x") || StartsWith(k, "$");
            std::string number = k;
            // "bit" must be tried before "b", or "bit3" would be left as "it3". The keys "3",
            // "b3", "bit 3" and "0x0008" all end up as the mask 8.
            if (StartsWith(number, "bit"))
                number = Trim(number.substr(3));
            else if (StartsWith(number, "b"))
                number = number.substr(1);
            if (mask) {
                // A mask may cover several bits, as 0x0003 does; only zero and anything above 16
                // bits are refused.
                if (!TryStrToInt(k, v) || v < 1 || v > 0xFFFF) {
                    FMsg.Error(raw.Line, col, "\"" + e.Key + "\" is not a bit mask (0x0001 to 0xFFFF)");
                    return;
                }
            } else {
                if (!IsDigits(number) || !TryStrToInt(number, v) || v > 15) {
                    FMsg.Error(
                        raw.Line, col, "\"" + e.Key + "\" is not a bit number (0 to 15) or a mask (0x0001)");
                    return;
                }
                v = 1 << v;
            }
        }
        // Compares the stored values, not the spelling, so "3" and "0x0008" in one cell count as
        // the same bit. Masks that merely overlap, such as 1 and 3, are different entries.
        if (!seen.insert(v).second) {
            FMsg.Error(raw.Line, col, "\"" + e.Key + "\" is in the list twice");
            return;
        }
        (field == TRegMapField::List ? row.List : row.Bits).emplace_back(v, e.Text);
    }
    row.Mode = field == TRegMapField::List ? "SLIST" : "BIT";
}

// Checks minimum, maximum and default. A scratch parameter with the same coding as the row lets
// TextToRaw judge the default by the rules of the model.
void TReader::Limits(const TRawRow& raw, TRegMapRow& row)
{
    // The register's whole range at this coding, to check the default against.
    TKtParam p;
    p.Name = "x";
    // The mode goes in before the decimals and the factor, the same order in which
    // RegisterMapDescription writes them.
    p.SetMode(row.Mode);
    if (row.Mode == "FLOAT") {
        p.SetDecimal(row.Decimals);
        p.SetA(row.A);
    }
    p.Signed = row.Signed;
    const double a = StrToFloat(row.A);
    const double lo = (row.Signed ? -32768.0 : 0.0) * a, hi = (row.Signed ? 32767.0 : 65535.0) * a;
    // A negative scale turns the range round, so the ends are sorted: signed with 0.1 gives
    // -3276.8 to 3276.7, unsigned with -1 gives -65535 to 0.
    const double low = std::min(lo, hi), high = std::max(lo, hi);
    // Returns true with the text for the description in `out` and the value in `v`. False means
    // either an empty cell, which is fine, or one that Number has reported.
    auto limit = [&](TRegMapField f, std::string& out, double& v) {
        const std::string s = Trim(Field(raw, f));
        if (s.empty())
            return false;
        int32_t i = 0;
        if (row.Mode != "FLOAT" && (StartsWith(LowerCase(s), "0x") || StartsWith(s, "$"))
            && TryStrToInt(s, i)) {
            v = i;
            // Hexadecimal text is passed on as written, so the description shows the value the way
            // the map does.
            out = s;
            return true;
        }
        if (f == TRegMapField::Default && !row.List.empty()) {
            // A default may be given by the name of a list entry, in any letter case: with
            // 0=Off;1=On the cell "on" becomes 1. A text that matches no name goes on to be read
            // as a number.
            for (const auto& e : row.List)
                if (LowerCase(e.second) == LowerCase(s)) {
                    v = e.first;
                    out = IntToStr(e.first);
                    return true;
                }
        }
        if (!Number(raw, f, s, v))
            return false;
        out = NumberText(s);
        return true;
    };
    double min = 0, max = 0, def = 0;
    const bool haveMin = limit(TRegMapField::Min, row.Min, min);
    const bool haveMax = limit(TRegMapField::Max, row.Max, max);
    if (haveMin && haveMax && min > max)
        FMsg.Error(raw.Line, Column(TRegMapField::Min),
            "the minimum " + row.Min + " is above the maximum " + row.Max);
    if (limit(TRegMapField::Default, row.Default, def)) {
        const std::string col = Column(TRegMapField::Default);
        try {
            // The result is not used. The call is made for the exception it throws when the text
            // does not convert in this mode, which the handler turns into an error on the row.
            TextToRaw(nullptr, p, row.Default);
            // The small relative margin allows for binary rounding: 65535 times 0.1 need not equal
            // the number parsed from "6553.5", and a default at the very end of the range must
            // pass.
            if (def < low - 1e-9 * std::fabs(low) || def > high + 1e-9 * std::fabs(high))
                FMsg.Error(raw.Line, col,
                    "the default " + row.Default + " does not fit the register (" + FloatToStr(low) + " to "
                        + FloatToStr(high) + ")");
        } catch (const std::exception&) {
            FMsg.Error(raw.Line, col,
                "the default " + row.Default + " is not "
                    + (row.Mode == "FLOAT" ? std::string("a number") : std::string("an integer")));
        }
    }
}

void TReader::Finish()
{
    // Names made unique, in line order.
    std::map<std::string, int> used; // lower case -> line
    for (TRegMapRow& row : FMap.Rows) {
        // The title is the first substitute for a missing name, then the register number. Such
        // names can collide with written ones, so they go through the same check below.
        if (row.Name.empty())
            row.Name = SafeName(row.Title);
        if (row.Name.empty())
            row.Name = "REG_" + IntToStr(row.Register);
        const std::string base = row.Name;
        // Names that differ only in letter case count as equal, so "Speed" and "SPEED" cannot both
        // stay.
        const auto first = used.find(LowerCase(base));
        if (first != used.end()) {
            // Tries _2, _3 and so on until a name is free. Generated names are taken as well: for
            // T, T and T_2 the second row becomes T_2 and the third T_2_2.
            for (int n = 2;; ++n) {
                row.Name = base + "_" + IntToStr(n);
                if (!used.count(LowerCase(row.Name)))
                    break;
            }
            FMsg.Warning(row.Line, Column(TRegMapField::Name),
                "the name " + base + " is on line " + IntToStr(first->second) + " too; this one is "
                    + row.Name);
        }
        used.emplace(LowerCase(row.Name), row.Line);
    }
    // Needed because lines are split in one pass and rows converted in a later one, so messages
    // arrive out of order. The sort is stable, which keeps those of one line in the order they
    // were found.
    std::stable_sort(FMap.Messages.begin(), FMap.Messages.end(),
        [](const TRegMapMessage& x, const TRegMapMessage& y) { return x.Line < y.Line; });
}

// Nothing is escaped: a line break inside `value` would start a new keyword line. CleanText rules
// that out for titles, units, groups and entry names.
void Line(std::string& out, const std::string& key, const std::string& value)
{
    out += key + "=" + value + "\r\n";
}

} // namespace

std::string TRegMapMessage::ToString() const
{
    std::string s = Line > 0 ? "line " + IntToStr(Line) : std::string();
    if (!Column.empty())
        s += (s.empty() ? "" : ", ") + std::string("column \"") + Column + "\"";
    s += s.empty() ? "" : ": ";
    return s + (Error ? "" : "warning: ") + Text;
}

// A one-line summary of the coding, for example "FLOAT A=0.1 DECIMAL=1 SIGNED RO". List values are
// the stored raw ones, so a signed entry -1 appears as 65535.
std::string TRegMapRow::CodingText() const
{
    std::string s = Mode;
    if (Mode == "FLOAT") {
        if (A != "1")
            s += " A=" + A;
        s += " DECIMAL=" + IntToStr(Decimals);
    }
    if (Signed)
        s += " SIGNED";
    for (const auto& e : List)
        s += " " + IntToStr(e.first) + "=" + e.second;
    for (const auto& e : Bits)
        s += " 0x" + IntToHex(static_cast<uint64_t>(e.first), 4) + "=" + e.second;
    if (!Change.empty())
        s += " " + Change;
    return s;
}

std::string TRegisterMap::SeparatorName() const
{
    return Separator == '\t' ? "tab" : Separator == ';' ? "semicolon" : "comma";
}

// RegisterMapDescription puts this text into a '#' line, so it has to stay free of line breaks.
std::string TRegisterMap::RuleText() const
{
    return Rule == TAddressRule::Modicon ? "Modicon references: 40001 (4x0001) is register 0"
                                         : "register numbers as written (decimal or 0x hexadecimal)";
}

TRegMapField RegMapFieldOfHeader(const std::string& header)
{
    const std::string h = NormalHeader(header);
    for (const TAlias& a : Aliases)
        if (h == a.Header)
            return a.Field;
    return TRegMapField::Unknown;
}

// The names are indexed by the enumerator's value, so their order must follow TRegMapField, with
// "unknown" last. A new field needs its name inserted at the same place.
std::string RegMapFieldName(TRegMapField field)
{
    static const char* const names[] = { "address", "name", "title", "units", "scale", "decimals", "min",
        "max", "default", "signed", "access", "group", "list", "bits", "unknown" };
    return names[static_cast<int>(field)];
}

// The reader works on `map` by reference and is gone when the map is returned. The result always
// comes back, even for unusable input; Errors tells whether it can be used.
TRegisterMap ReadRegisterMap(const std::string& bytes, const std::string& source)
{
    TRegisterMap map;
    map.Source = source;
    TReader reader(map);
    reader.Read(bytes);
    return map;
}

TRegisterMap ReadRegisterMapFile(const std::string& path)
{
    const std::string source = fs::u8path(path).filename().u8string();
    std::error_code ec;
    // The form with an error code is used so that a missing file becomes a message in the map
    // instead of an exception.
    const auto size = fs::file_size(fs::u8path(path), ec);
    std::string bytes;
    TRegisterMap map;
    map.Source = source;
    // A file beyond the limit is refused before it is read: a wrong file
    // may be any size.
    if (!ec && size > MaxRegisterMapBytes)
        TMessages(map).Error(0, "", TooLargeText());
    else if (ec || fs::is_directory(fs::u8path(path)) || !ReadFileBytes(path, bytes))
        TMessages(map).Error(0, "", "cannot read " + path);
    else
        return ReadRegisterMap(bytes, source);
    return map;
}

// Builds the whole text in memory and writes no file. Line order carries the meaning: TITLE occurs
// under both GROUP and PARAM, so every line has to stay below the item it describes.
std::string RegisterMapDescription(
    const TRegisterMap& map, const std::string& typeName, const std::string& title)
{
    std::string out = "# " + typeName + ": imported from the register map "
        + (map.Source.empty() ? std::string("(no file)") : CleanText(map.Source)) + "\r\n";
    out += "# Addresses: " + map.RuleText() + "\r\n\r\n";
    Line(out, "DEVICE", CleanText(title.empty() ? typeName : title));
    std::vector<std::string> groups;
    // Groups come in order of first appearance. Rows of one group may be scattered in the map and
    // are brought together below, in file order. Names are compared exactly, so "Motor" and
    // "motor" are two groups.
    for (const TRegMapRow& row : map.Rows)
        if (std::find(groups.begin(), groups.end(), row.Group) == groups.end())
            groups.push_back(row.Group);
    for (size_t g = 0; g < groups.size(); ++g) {
        out += "\r\n";
        const std::string number = IntToStr(static_cast<int64_t>(g + 1));
        // Group numbers start at 01 and have at least two digits; the tenth is 10 and a hundredth
        // would be 100.
        Line(out, "GROUP", number.size() < 2 ? "0" + number : number);
        Line(out, "TITLE", groups[g].empty() ? std::string("Registers") : groups[g]);
        for (const TRegMapRow& row : map.Rows) {
            if (row.Group != groups[g])
                continue;
            out += "\r\n";
            Line(out, "PARAM", row.Name);
            if (!row.Title.empty())
                Line(out, "TITLE", row.Title);
            Line(out, "ADDR", IntToStr(row.Register));
            // MODE first: DECIMAL and A after it leave the fixed-point coding
            // in place, whatever order the parser's bookkeeping applies.
            Line(out, "MODE", row.Mode);
            if (row.Mode == "FLOAT") {
                Line(out, "DECIMAL", IntToStr(row.Decimals));
                Line(out, "A", row.A);
            }
            if (row.Signed)
                out += "SIGNED\r\n";
            if (!row.Min.empty())
                Line(out, "MIN", row.Min);
            if (!row.Max.empty())
                Line(out, "MAX", row.Max);
            if (!row.Default.empty())
                Line(out, "DEFAULT", row.Default);
            if (!row.Units.empty())
                Line(out, "UNITS", row.Units);
            if (!row.Change.empty())
                Line(out, "CHANGE", row.Change);
            if (!row.List.empty()) {
                Line(out, "LIST", row.Title.empty() ? row.Name : row.Title);
                for (const auto& e : row.List) {
                    // A name that starts with a number and ':' would be taken
                    // as the whole text; giving the number twice keeps it.
                    const size_t colon = e.second.find(':');
                    const bool numbered
                        = colon != std::string::npos && IsDigits(Trim(e.second.substr(0, colon)));
                    const std::string v = IntToStr(e.first);
                    // The value 1 named "On" gives "1:On", while the value 5 named "2: Fast" gives
                    // "5:5 : 2: Fast".
                    Line(out, "SUBITEM", v + ":" + (numbered ? v + " : " : "") + e.second);
                }
            }
            for (const auto& e : row.Bits) {
                // The list shows the text after its first ':'; a name with a
                // ':' of its own gets a bit label in front to keep it whole.
                std::string text = e.second;
                if (text.find(':') != std::string::npos) {
                    int bit = 0;
                    // Finds the lowest set bit for the label: the mask 8 named "Fault: pump"
                    // becomes "8:B3: Fault: pump", and a mask of several bits such as 12 is
                    // labelled B2.
                    while (bit < 15 && !((e.first >> bit) & 1))
                        ++bit;
                    text = "B" + IntToStr(bit) + ": " + text;
                }
                Line(out, "MASK", IntToStr(e.first) + ":" + text);
            }
        }
    }
    return out;
}

// Returns an error text, or an empty one when the name will do. InstallDeviceDescription uses the
// name as part of a path without looking at it, so this check belongs before that call.
std::string CheckTypeName(const std::string& name)
{
    if (name.empty())
        return "the type name is empty";
    if (name.size() > 64)
        return "the type name is longer than 64 characters";
    if (name[0] == '.' || name[0] == '-')
        return "a type name starts with a letter or a digit";
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return "a type name is made of letters, digits, '-', '_' and '.' (it names the file " + name
                + ".param)";
    return std::string();
}

namespace
{

// Whether devices.list names `type` on a DEVICE line, read by the
// database's own rules (upper-cased key, value as written); also the last
// SECTION value.
bool ListsType(const std::vector<std::string>& lines, const std::string& type, std::string* lastSection)
{
    bool found = false;
    // Goes through all the lines even after a match, because `lastSection` has to hold the last
    // SECTION in the file. Without any such line it is left untouched.
    for (const std::string& l : lines) {
        const std::string t = Trim(l);
        const size_t eq = t.find('=');
        if (t.empty() || t[0] == '#' || eq == std::string::npos)
            continue;
        // Only the key ignores letter case. A blank before '=' stays part of the key, so "DEVICE =
        // x" does not match.
        const std::string key = UpperCase(t.substr(0, eq));
        if (key == "DEVICE" && t.substr(eq + 1) == type)
            found = true;
        if (key == "SECTION" && lastSection)
            *lastSection = t.substr(eq + 1);
    }
    return found;
}

} // namespace

bool DeviceTypeExists(const std::string& name)
{
    if (FileExists(DataFolder() + name + ".param") || FileExists(DataFolder() + name + ".jam"))
        return true;
    std::string bytes;
    return ReadFileBytes(DataFolder() + "devices.list", bytes) && ListsType(SplitLines(bytes), name, nullptr);
}

void InstallDeviceDescription(const std::string& typeName, const std::string& text)
{
    // The description is saved before the list is touched, so the list does not name a type whose
    // file has yet to be written.
    SaveFileAtomic(DataFolder() + typeName + ".param", text);
    const std::string listPath = DataFolder() + "devices.list";
    std::string bytes;
    ReadFileBytes(listPath, bytes); // a missing list is started
    std::vector<std::string> lines = SplitLines(bytes);
    std::string section;
    // A type that is listed already only gets its description replaced; a second DEVICE line would
    // repeat it.
    if (ListsType(lines, typeName, &section))
        return;
    // The new line goes at the end of the file and so falls under the last section. After a first
    // import that is the section for imported types, and a second import adds only its DEVICE
    // line.
    if (section != ImportedTypesSection) {
        lines.push_back("");
        lines.push_back(std::string("SECTION=") + ImportedTypesSection);
    }
    lines.push_back("DEVICE=" + typeName);
    SaveFileAtomic(listPath, JoinLinesCrLf(lines));
}
