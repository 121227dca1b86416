/*
 * Reads KEY=value lines and builds a device's groups, parameters, items and sub-items from them.
 * Parse fetches lines through NextLine, and ApplyLine applies each to the current group,
 * parameter, item or sub-item, so the order of the lines decides where a value lands. INCLUDE runs
 * a nested parser that fills the same device and shares the name indexes and the chain of open
 * files. A line that cannot be applied raises EKeywordError, which Parse reports before it stops;
 * what earlier lines built stays in the device.
 */
#include "model/ParamParser.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"

#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A keyword line that cannot be applied; reported with its line and file.
class EKeywordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

const char* const NoParamMessage = "Parameter must be defined first.";
const char* const NoItemMessage = "Paremeter item must be defined first.";

enum class TKey {
    Include,
    Group,
    Param,
    Addr,
    EAddr,
    Title,
    Rus,
    Mode,
    Min,
    Max,
    Decimal,
    A,
    B,
    Default,
    Change,
    Rem,
    RemR,
    Units,
    UnitsR,
    Hidden,
    Signed,
    Unsigned,
    List,
    Item,
    SubItem,
    Mask,
    Term,
    Bit,
    Label,
    Help,
    Oscill,
    Info,
    Device,
    Script,
    VRange,
    Ident,
    Icon,
    Value,
    VA,
    MotorData,
    ComAlert
};

// The lookup is exact: keys must be in upper case and carry no spaces.
const std::unordered_map<std::string, TKey>& Keywords()
{
    static const std::unordered_map<std::string, TKey> map = {
        { "INCLUDE", TKey::Include },
        { "GROUP", TKey::Group },
        { "PARAM", TKey::Param },
        { "ADDR", TKey::Addr },
        { "EADDR", TKey::EAddr },
        { "TITLE", TKey::Title },
        { "RUS", TKey::Rus },
        { "MODE", TKey::Mode },
        { "MIN", TKey::Min },
        { "MAX", TKey::Max },
        { "DECIMAL", TKey::Decimal },
        { "A", TKey::A },
        { "B", TKey::B },
        { "DEFAULT", TKey::Default },
        { "CHANGE", TKey::Change },
        { "REM", TKey::Rem },
        { "REMR", TKey::RemR },
        { "UNITS", TKey::Units },
        { "UNITSR", TKey::UnitsR },
        { "HIDDEN", TKey::Hidden },
        { "SIGNED", TKey::Signed },
        { "UNSIGNED", TKey::Unsigned },
        { "LIST", TKey::List },
        { "ITEM", TKey::Item },
        { "SUBITEM", TKey::SubItem },
        { "MASK", TKey::Mask },
        { "TERM", TKey::Term },
        { "BIT", TKey::Bit },
        { "LABEL", TKey::Label },
        { "HELP", TKey::Help },
        { "OSCILL", TKey::Oscill },
        { "INFO", TKey::Info },
        { "DEVICE", TKey::Device },
        { "SCRIPT", TKey::Script },
        { "VRANGE", TKey::VRange },
        { "IDENT", TKey::Ident },
        { "ICON", TKey::Icon },
        { "VALUE", TKey::Value },
        { "VA", TKey::VA },
        { "MOTORDATA", TKey::MotorData },
        { "COMALERT", TKey::ComAlert },
    };
    return map;
}

// An empty text and one with a sign both count as not numeric; AddSubItem relies on this when it
// decides whether to put the number in front.
bool AllDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Splits at the first occurrence of `sep`; without it the right part is empty.
std::pair<std::string, std::string> SplitFirst(const std::string& s, char sep)
{
    const size_t p = s.find(sep);
    if (p == std::string::npos)
        return { s, std::string() };
    return { s.substr(0, p), s.substr(p + 1) };
}

// Brings different spellings of one path to the same key, so that Include can compare files as
// plain strings. If the path cannot be resolved, the text itself is the key.
std::string PathKey(const std::string& path)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::u8path(path), ec);
    return ec ? path : p.u8string();
}

} // namespace

// What the parsers of one description share: the files being read (to stop
// a file that includes itself) and name indexes over the whole device, so
// that GROUP and PARAM lines find earlier entries of any file quickly.
struct TParamParser::TShared {
    // Keys of the files now open, outermost first. Include adds a key before it parses a file and
    // removes it afterwards.
    std::vector<std::string> Chain;
    // The device owns the entries; both indexes hold plain pointers, so groups and parameters must
    // not be removed while a parser is in use.
    std::unordered_map<std::string, TKtGroup*> Groups;
    std::unordered_map<std::string, std::pair<TKtGroup*, TKtParam*>> Params;

    explicit TShared(TKtDevice& device)
    {
        // The first entry of a name wins, as the device's own lookups do.
        for (const auto& g : device.Groups) {
            Groups.emplace(g->Name, g.get());
            for (const auto& p : *g)
                Params.emplace(p->Name, std::make_pair(g.get(), p.get()));
        }
    }
};

TParamParser::TParamParser(const std::string& fileName, TKtMemoryStream& stream, TKtDevice& device)
    : TParamParser(fileName, stream, device, std::make_shared<TShared>(device))
{
}

// Include comes here directly with its own TShared, so a nested file finds the groups and
// parameters read so far. A stream that is not at position 0 is read on from where it stands.
TParamParser::TParamParser(
    const std::string& fileName, TKtMemoryStream& stream, TKtDevice& device, std::shared_ptr<TShared> shared)
    : FFileName(fileName)
    , FStream(stream)
    , FDevice(device)
    , FShared(std::move(shared))
{
    // A description saved with a byte order mark starts with its first line.
    if (FStream.Position() == 0)
        FStream.Seek(Utf8BomSize(FStream.Bytes().data(), FStream.Size()));
}

TParamParser::~TParamParser() = default;

// Must be called before Parse. It registers the outermost file, so that an INCLUDE of that file is
// refused at once; without it the file would be opened a second time before the loop is noticed.
// Once the chain has an entry, the call does nothing.
void TParamParser::SetSourcePath(const std::string& path)
{
    if (FShared->Chain.empty())
        FShared->Chain.push_back(PathKey(path));
}

// ---- reading ----------------------------------------------------------------

bool TParamParser::ReadRawLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (FBufPos >= FBufLen) {
            FBufLen = FStream.Read(FBuffer, sizeof FBuffer);
            FBufPos = 0;
            // At the end of the data `line` may still hold a last line without a line feed, so the
            // caller must look at it even when the result is false.
            if (FBufLen == 0) {
                FEndOfData = true;
                return false;
            }
        }
        const uint8_t b = FBuffer[FBufPos++];
        if (b == 10) {
            ++FLineNumber;
            return true;
        }
        // Bytes below 32 are dropped, which removes the carriage return of CR LF files but also
        // joins words parted only by a tab. Bytes above 127 are kept, so UTF-8 text stays whole.
        if (b >= 32)
            line += static_cast<char>(b);
    }
}

// An empty result can only mean the end of the data, because blank lines and '#' lines are
// skipped; Parse depends on this.
std::string TParamParser::NextLine()
{
    std::string raw;
    for (;;) {
        const bool more = ReadRawLine(raw);
        const std::string line = Trim(raw);
        // Tested before `more`, so that a last line without a line feed is still returned; the
        // next call then reports the end.
        if (!line.empty() && line[0] != '#')
            return line;
        if (!more)
            return std::string();
    }
}

void TParamParser::Parse()
{
    // Each file starts without a current group. A new PARAM placed before the first GROUP of an
    // included file therefore goes to the group "?", not to the group the including file was in.
    FParam = nullptr;
    FGroup = nullptr;
    FLineNumber = 0;
    while (!FStopped) {
        const std::string line = NextLine();
        if (line.empty())
            break;
        // Only keyword errors are handled here. Other exceptions leave Parse before the sort; for
        // a nested file, Include catches them.
        try {
            ApplyLine(line);
        } catch (const EKeywordError& e) {
            Error(e.what());
        }
    }
    // Runs after a keyword error too, and covers the whole device, so with includes the same
    // sub-items are sorted once for each file parsed.
    SortAllSubItems();
}

void TParamParser::SortAllSubItems()
{
    for (const auto& g : FDevice.Groups)
        for (const auto& p : *g)
            for (int i = 0; i < p->ItemCount(); ++i)
                p->Item(i)->SortSubItems();
}

void TParamParser::Error(const std::string& message)
{
    const std::string line = IntToStr(FLineNumber);
    // FErrorText and the log get the text on one line; the message shown to the user has a line
    // break after the line number.
    FErrorText = "Error in line " + line + " : " + message + " in file " + FFileName;
    Log("ParamParser", FErrorText);
    FStopped = true;
    ShowFailureMessage("Error in line " + line + " :\r" + message + " in file " + FFileName);
}

// ---- entries ------------------------------------------------------------------

TKtGroup* TParamParser::SelectGroup(const std::string& name)
{
    // A name seen before, in whichever file, reopens that group, and new parameters are added to
    // it.
    auto it = FShared->Groups.find(name);
    TKtGroup* g = nullptr;
    if (it != FShared->Groups.end()) {
        g = it->second;
    } else {
        auto created = std::make_unique<TKtGroup>();
        created->Name = name;
        g = FDevice.Groups.Add(std::move(created));
        FShared->Groups.emplace(name, g);
    }
    // The inner entries are cleared so that TITLE, RUS and HIDDEN lines after GROUP apply to the
    // group and not to the last parameter.
    FGroup = g;
    FParam = nullptr;
    FItem = nullptr;
    FSubItem = nullptr;
    return g;
}

void TParamParser::SelectParam(const std::string& name)
{
    auto it = FShared->Params.find(name);
    if (it != FShared->Params.end()) {
        // Names are unique over the whole device, and reopening a parameter also returns to its
        // group. If P1 belongs to G1, then GROUP=G2, PARAM=P1 and a new PARAM=P9 put P9 into G1.
        FGroup = it->second.first;
        FParam = it->second.second;
    } else {
        // SelectGroup also resets the current parameter, so it has to run before FParam is set
        // below.
        TKtGroup* g = FGroup ? FGroup : SelectGroup("?");
        auto created = std::make_unique<TKtParam>();
        created->Name = name;
        FParam = g->Add(std::move(created));
        FShared->Params.emplace(name, std::make_pair(g, FParam));
    }
    FItem = nullptr;
    FSubItem = nullptr;
}

TKtParam& TParamParser::NeedParam()
{
    if (!FParam)
        throw EKeywordError(NoParamMessage);
    return *FParam;
}

TKtParamItem& TParamParser::NeedItem()
{
    if (!FItem)
        throw EKeywordError(NoItemMessage);
    return *FItem;
}

void TParamParser::AddSubItem(const std::string& value)
{
    // After an INCLUDE there is no current parameter, though FItem still points to the earlier
    // item. This check refuses the sub-item until a PARAM line follows, which in turn clears
    // FItem.
    NeedParam();
    TKtParamItem& item = NeedItem();
    const auto lr = SplitFirst(value, ':');
    // Converted before the sub-item is added, so a conversion that throws leaves the item
    // unchanged.
    const int32_t v = StrToInt(Trim(lr.first));
    TKtParamSubItem* sub = item.AddSubItem();
    FSubItem = sub;
    sub->Value = v;
    // A text that already starts with its number and a colon is kept; a plain
    // name gets the number in front.
    const std::string r1 = Trim(SplitFirst(lr.second, ':').first);
    // "3:Fast" becomes "3 : Fast", while "3:3:Fast" keeps "3:Fast". The digits are not compared
    // with the value: "3:10" has the value 3 and the text "10".
    sub->Text = AllDigits(r1) ? lr.second : lr.first + " : " + lr.second;
}

void TParamParser::AddMaskItem(const std::string& value)
{
    TKtParam& p = NeedParam();
    const auto lr = SplitFirst(value, ':');
    const int32_t mask = StrToInt(Trim(lr.first));
    TKtParamItem* item = p.AddItem();
    // The number is the mask that TParamEditModel applies in BIT mode: "4:Ready" gives Value 4 and
    // Text "Ready". Sub-items that follow belong to this item.
    item->Value = mask;
    item->Text = lr.second;
    FItem = item;
    FSubItem = nullptr;
}

void TParamParser::ApplyLine(const std::string& line)
{
    // Only the first '=' separates, so "TITLE=a=b" has the value "a=b". A line without '=' has an
    // empty value, which is enough for keys such as HIDDEN. Spaces around '=' are not removed, so
    // "MIN =0" is an unknown token.
    const auto kv = SplitFirst(line, '=');
    const std::string& key = kv.first;
    const std::string& value = kv.second;
    const auto found = Keywords().find(key);
    if (found == Keywords().end())
        throw EKeywordError("Unknown token \"" + key + "\" in file " + FFileName);

    switch (found->second) {
    case TKey::Include:
        Include(value);
        // The group of this file stays current after the include, but parameter lines need a new
        // PARAM first.
        FParam = nullptr;
        break;
    case TKey::Group:
        SelectGroup(value);
        break;
    case TKey::Param:
        SelectParam(value);
        break;
    case TKey::Addr:
        NeedParam().Addr = ShortText(value);
        break;
    case TKey::EAddr:
        NeedParam().EAddr = value;
        break;
    case TKey::Title:
        // Unlike RUS, this ignores the current item: after an ITEM line, TITLE still names the
        // parameter.
        if (FParam)
            FParam->Title = value;
        else if (FGroup)
            FGroup->Title = value;
        else
            FDevice.Title = value;
        break;
    case TKey::Rus:
        // The innermost current entry; an item or sub-item left over from
        // before an INCLUDE needs a parameter again.
        if (FSubItem) {
            NeedParam();
            FSubItem->TextRus = value;
        } else if (FItem) {
            NeedParam();
            FItem->TextRus = value;
        } else if (FParam) {
            FParam->TitleRus = value;
        } else if (FGroup) {
            FGroup->TitleRus = value;
        } else {
            FDevice.TitleRus = value;
        }
        break;
    case TKey::Mode: {
        // Fetched before the value is looked at, so that even an empty MODE is an error without a
        // parameter. With one, an empty value keeps the mode set earlier.
        TKtParam& p = NeedParam();
        if (!Trim(value).empty())
            p.SetMode(value);
        break;
    }
    case TKey::Min:
        NeedParam().Min = ShortText(value);
        break;
    case TKey::Max:
        NeedParam().Max = ShortText(value);
        break;
    case TKey::Decimal: {
        TKtParam& p = NeedParam();
        const std::string t = Trim(value);
        if (!t.empty()) {
            const int32_t n = StrToInt(t);
            // A 16-bit value scaled in a double has no more digits than
            // this to show; more would only make texts (and exports) huge.
            if (n < 0 || n > MaxDecimals)
                throw EKeywordError("DECIMAL " + t + " of parameter " + p.Name + " is out of range 0.."
                    + IntToStr(MaxDecimals));
            p.SetDecimal(n);
        }
        break;
    }
    case TKey::A:
        NeedParam().SetA(Trim(value));
        break;
    case TKey::B:
        NeedParam().SetB(Trim(value));
        break;
    case TKey::Default: {
        TKtParam& p = NeedParam();
        // A blank DEFAULT clears an earlier one, whereas a blank CHANGE below leaves the earlier
        // setting.
        p.Default = Trim(value).empty() ? std::string() : ShortText(value);
        break;
    }
    case TKey::Change: {
        TKtParam& p = NeedParam();
        if (!Trim(value).empty())
            p.Change = ShortText(UpperCase(value));
        break;
    }
    case TKey::Rem:
        NeedParam().Rem = value;
        break;
    case TKey::RemR:
        NeedParam().RemR = value;
        break;
    case TKey::Units:
        NeedParam().Units = value;
        break;
    case TKey::UnitsR:
        NeedParam().UnitsR = value;
        break;
    case TKey::Hidden:
        // With neither a parameter nor a group the line has no effect and is no error.
        if (FParam)
            FParam->Hidden = true;
        else if (FGroup)
            FGroup->Hidden = true;
        break;
    case TKey::Signed:
        NeedParam().Signed = true;
        break;
    case TKey::Unsigned:
        NeedParam().Signed = false;
        break;
    case TKey::List:
    case TKey::Item: {
        // Only the text is set here; a number for the item's Value comes from MASK or BIT lines.
        // Clearing FSubItem lets a following RUS line reach the new item.
        TKtParamItem* item = NeedParam().AddItem();
        item->Text = value;
        FItem = item;
        FSubItem = nullptr;
        break;
    }
    case TKey::SubItem:
    case TKey::Term:
        AddSubItem(value);
        break;
    case TKey::Mask:
    case TKey::Bit:
        AddMaskItem(value);
        break;
    case TKey::Label:
        NeedItem().Text = value;
        break;
    case TKey::Help:
        FDevice.Help = value;
        break;
    case TKey::Oscill:
        FDevice.OscillList = value;
        break;
    case TKey::Info:
        FDevice.InfoList = value;
        break;
    case TKey::Device:
        // Sets the device title even while a group or parameter is current, where TITLE would name
        // that entry instead.
        FDevice.Title = value;
        break;
    case TKey::Script:
        FDevice.Script = Trim(value);
        break;
    case TKey::VRange:
        FDevice.VRange = StrToInt(value.empty() ? std::string(".") : value);
        break;
    case TKey::Ident:
        // Repeated IDENT lines add up; the other device keys here keep only the last value.
        FDevice.Idents.push_back(value);
        break;
    case TKey::Icon:
        FDevice.Icon = value;
        break;
    // Known but without effect, so that a description with these keys is not stopped as having an
    // unknown token.
    case TKey::Value:
    case TKey::VA:
        break;
    case TKey::MotorData:
        NeedParam().MotorData = value.empty() ? std::string(".") : ShortText(value);
        break;
    case TKey::ComAlert:
        NeedParam().ComAlert = true;
        break;
    }
}

// ---- includes -------------------------------------------------------------------

void TParamParser::Include(const std::string& name)
{
    const std::string path = DescriptionFileName(name);
    const std::string key = PathKey(path);
    // Only files still open are compared, so a file may be included twice in succession but not
    // from within itself, directly or through others.
    for (const std::string& open : FShared->Chain)
        if (open == key)
            throw EKeywordError("Recursive INCLUDE of \"" + name + "\"");
    // The outermost file counts towards the depth once SetSourcePath has registered it.
    if (static_cast<int>(FShared->Chain.size()) >= MaxIncludeDepth)
        throw EKeywordError(
            "INCLUDE of \"" + name + "\" nested deeper than " + IntToStr(MaxIncludeDepth) + " files");

    struct TChainGuard {
        std::vector<std::string>& Chain;
        ~TChainGuard() { Chain.pop_back(); }
    };
    FShared->Chain.push_back(key);
    // Created right after the push, so that the key is removed on every way out, exceptions
    // included. A key left behind would make a later INCLUDE of the same file look recursive.
    TChainGuard guard { FShared->Chain };
    // An abort from a deeper file was already shown, so it passes through unchanged. Other
    // exceptions are logged, shown once and turned into EParamLoadAborted, which keeps the outer
    // include levels from reporting them again.
    try {
        TDataFileStream stream(path);
        // The nested parser counts its own lines, and its error messages name the file without
        // directory or extension.
        TParamParser nested(fs::u8path(path).stem().u8string(), stream, FDevice, FShared);
        nested.Parse();
    } catch (const EParamLoadAborted&) {
        throw; // reported where it happened
    } catch (const std::exception& e) {
        const std::string text = std::string("Exception : ") + e.what();
        Log("TParamParser.Include", text);
        ShowFailureMessage(text);
        throw EParamLoadAborted(e.what());
    }
}
