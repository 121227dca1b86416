/*
 * Implements the run-time state and lookups of the parameter tree, and the coding between 16-bit
 * register words and text. To show a word, ValueText calls RawToText, which takes both
 * coefficients from CoefValue, and adds the names ListText finds; to write one, TextToRawChecked
 * runs the inverse, TextToWord, and checks the range. A coefficient may depend on another
 * parameter's raw value, fetched through TParamAccess. With the cached access that parameter must
 * have been read before, which is what CodingDependencies and the two functions after it are for.
 * StoreRead and StoreWritten fill the cached state this relies on.
 */
#include "model/KtParam.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/ModbusCodes.h"
#include "app/Settings.h"

#include <algorithm>

std::string LanguageText(const std::string& base, const std::string& rus)
{
    return (Language == "ru" && !rus.empty()) ? rus : base;
}

// ---- items ------------------------------------------------------------------

TKtParamSubItem* TKtParamItem::SubItem(int i) const
{
    // A missing list behaves like an empty one: the same exception type as an index past the end.
    if (!SubItems)
        throw std::out_of_range("sub-item index out of range");
    return SubItems->Items(i);
}

TKtParamSubItem* TKtParamItem::AddSubItem()
{
    if (!SubItems)
        SubItems = std::make_unique<TKtParamSubItemList>();
    return SubItems->Add();
}

void TKtParamItem::SortSubItems()
{
    if (SubItems)
        SubItems->Sort([](const TKtParamSubItem& a, const TKtParamSubItem& b) { return a.Value < b.Value; });
}

// ---- parameter -------------------------------------------------------------

int32_t TKtParam::AddrValue() const
{
    return StrToInt(Trim(Addr));
}

bool TKtParam::TryAddrValue(int32_t& address) const
{
    return TryStrToInt(Trim(Addr), address);
}

uint16_t TKtParam::RegAddr() const
{
    const int32_t a = AddrValue();
    // Checked before the cast, which would otherwise wrap: 65537 would become register 1. Text
    // that is no integer has already thrown in AddrValue.
    if (a < 0 || a > 65535)
        throw ERangeError("Register address " + IntToStr(a) + " of parameter " + Name + " is out of range");
    return static_cast<uint16_t>(a);
}

TKtParamItem* TKtParam::Item(int i) const
{
    if (!Items)
        throw std::out_of_range("item index out of range");
    return Items->Items(i);
}

TKtParamItem* TKtParam::AddItem()
{
    if (!Items)
        Items = std::make_unique<TKtParamItemList>();
    return Items->Add();
}

void TKtParam::SetMode(const std::string& m)
{
    // An unchanged value must not touch Scaled. On a fresh parameter SetA("1") equals the default
    // and leaves integer coding, while SetA("0.1") switches to fixed-point. The setters below
    // follow the same rule, so the order of calls matters.
    if (m == Mode)
        return;
    Mode = m;
    // Other modes, "NUM" among them, keep whatever coding was set before.
    if (m == "SLIST" || m == "DLIST" || m == "BIT" || m == "INT")
        Scaled = 0;
    else if (m == "FLOAT")
        Scaled = 1;
}

void TKtParam::SetDecimal(int32_t n)
{
    if (n == Decimal)
        return;
    Decimal = n;
    Scaled = 1;
}

void TKtParam::SetA(const std::string& a)
{
    if (a == A)
        return;
    A = a;
    Scaled = 1;
}

void TKtParam::SetB(const std::string& b)
{
    if (b == B)
        return;
    B = b;
    Scaled = 1;
}

void TKtParam::StoreRead(int32_t error, uint16_t value, int64_t tick, TMark mark)
{
    // A read cancelled before it was made says nothing about the drive.
    if (error == mbCancelled)
        return;
    ErrorCode = error;
    if (error == 0) {
        // Taken before Valid is set below, to tell a first good read from a later one. ResetStates
        // clears Valid, so the first read after a reset counts as first again.
        const bool hadValue = Valid.Load();
        Value = value;
        // With Flash, 5 followed by 7 sets the mark and 7 followed by 7 leaves it alone. A Quiet
        // read over an existing value does not touch the mark either.
        if (mark == TMark::Flash && hadValue && PrevValue.Load() != value)
            ChangeMark = 1000;
        else if (!hadValue)
            ChangeMark = 0; // the first good value is not highlighted
        PrevValue = value;
        Valid = true;
        LastReadTick = tick;
    }
    Updated = true;
}

void TKtParam::StoreWritten(uint16_t value)
{
    Value = value;
    // Kept equal to Value, so that a later Flash read returning the written value is not taken for
    // a change. LastReadTick stays as it is, since nothing was read.
    PrevValue = value;
    ErrorCode = 0;
    Valid = true;
    Updated = true;
}

bool IsShown(const TKtParam& param)
{
    // Tests the parameter alone; the Hidden flag of its group is a separate question, answered by
    // the overload below.
    return !param.Hidden || FactoryMode.load();
}

bool IsShown(const TKtGroup& group)
{
    return !group.Hidden || FactoryMode.load();
}

// ---- group and device ------------------------------------------------------

void TKtGroup::ResetStates()
{
    for (const auto& p : *this) {
        // Value and PrevValue survive the reset and merely stop counting as valid.
        // TKtDevice::ResetStates differs: it clears Updated and leaves ErrorCode, so an old error
        // can still be shown after it.
        p->Valid = false;
        p->ErrorCode = 0;
    }
}

TKtParam* TKtDevice::FindParamByName(const std::string& name) const
{
    // Cut the same way as a short text, or a longer name could not equal a stored one that was
    // cut.
    const std::string n = ShortText(name);
    for (const auto& g : Groups)
        for (const auto& p : *g)
            if (p->Name == n)
                return p.get();
    return nullptr;
}

TKtParam* TKtDevice::FindParamByAddress(int32_t address) const
{
    for (const auto& g : Groups)
        for (const auto& p : *g) {
            // The loader has reported an address that does not convert; such
            // a parameter answers to no address, and the others still do.
            int32_t a = 0;
            if (p->TryAddrValue(a) && a == address)
                return p.get();
        }
    return nullptr;
}

TKtParam* TKtDevice::FindParamByMotorData(const std::string& tag) const
{
    for (const auto& g : Groups)
        for (const auto& p : *g)
            if (p->MotorData == tag)
                return p.get();
    return nullptr;
}

int TKtDevice::ParamCount() const
{
    int n = 0;
    for (const auto& g : Groups)
        n += g->Count();
    return n;
}

void TKtDevice::ResetStates()
{
    for (const auto& g : Groups)
        for (const auto& p : *g) {
            p->Valid = false;
            p->Updated = false;
        }
}

std::string TKtDevice::DescriptionText() const
{
    std::string out;
    auto line = [&out](const std::string& s) {
        out += s;
        out += "\r\n";
    };
    for (const auto& g : Groups) {
        line("Group" + g->Name);
        for (const auto& p : *g) {
            // Tabs give the depth: one for a parameter, two for an item, three for a sub-item.
            // Titles and texts follow the current language setting, so the listing changes with
            // it.
            line("p\t" + p->Mode + "  " + p->Name + "  " + p->GetTitle());
            for (int i = 0; i < p->ItemCount(); ++i) {
                const TKtParamItem* item = p->Item(i);
                line("i\t\t" + IntToStr(item->Value) + "  " + item->GetText());
                for (int k = 0; k < item->SubItemCount(); ++k) {
                    const TKtParamSubItem* sub = item->SubItem(k);
                    line("s\t\t\t" + IntToStr(sub->Value) + " : " + sub->GetText());
                }
            }
        }
        line("");
    }
    return out;
}

void TKtDevice::SaveDescription(const std::string& fileName) const
{
    SaveFileAtomic(fileName, DescriptionText());
}

// ---- value coding ------------------------------------------------------------

std::string TParamAccess::MissingReason(const std::string&)
{
    return "not read";
}

std::string ParamMissingReason(const TKtParam* param)
{
    if (!param)
        return "no such parameter";
    // The error comes before the write-only test, so a recorded error is named even for a "WO"
    // parameter.
    const int32_t code = param->ErrorCode;
    if (code != 0)
        return ModbusErrorName(code);
    if (param->IsWriteOnly())
        return "write-only";
    return "not read";
}

bool TCachedParamAccess::ReadParamRaw(const std::string& name, int32_t& raw)
{
    const TKtParam* p = Device ? Device->FindParamByName(name) : nullptr;
    // Valid is enough here, not IsCurrent: after a failed read the last good value still serves as
    // a coefficient.
    if (!p || !p->Valid)
        return false;
    raw = p->Value & 0xFFFF;
    return true;
}

std::string TCachedParamAccess::MissingReason(const std::string& name)
{
    return ParamMissingReason(Device ? Device->FindParamByName(name) : nullptr);
}

EKtValueUnknown::EKtValueUnknown(const std::string& missing, const std::string& reason)
    : EKtParamError(missing + " could not be read (" + reason + ")")
    , FMissing(missing)
    , FReason(reason)
{
}

std::string NotReadText(const EKtValueUnknown& e)
{
    return std::string("not read: ") + e.what();
}

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A coefficient that takes its value from another parameter: the reference
// "[NAME]" (the value itself) or the selection "@SEL,NAME,DEFAULT,key=value,...".
struct TCoefInput {
    enum TForm { None, Reference, Selection } Form = None;
    std::string Name; // the parameter read; a selector's in upper case
    std::vector<std::string> Pieces; // a selection's pieces after the '@'
};

// The one reading of a coefficient's form, for the coding and for the list
// of what the coding reads. Throws EKtParamError for a reference or
// selection of a broken form.
TCoefInput CoefInput(const TKtParam& param, const std::string& text)
{
    TCoefInput in;
    if (text.empty())
        return in;
    if (text[0] == '[') {
        // The shortest reference is "[X]", three characters; "[]" names nothing and is refused.
        if (text.size() < 3 || text.back() != ']')
            throw EKtParamError("Invalid item definition in " + param.Name);
        in.Form = TCoefInput::Reference;
        in.Name = text.substr(1, text.size() - 2);
        return in;
    }
    if (text[0] != '@')
        return in;
    in.Pieces = SplitString(text.substr(1), ',');
    // One trailing comma is tolerated: "@SEL,P1,1," is read as "@SEL,P1,1".
    if (!in.Pieces.empty() && in.Pieces.back().empty())
        in.Pieces.pop_back();
    if (in.Pieces.empty() || UpperCase(in.Pieces[0]) != "SEL")
        return in; // another first piece: the coefficient is 0
    // Without a selector and a default the form means nothing.
    if (in.Pieces.size() < 3 || in.Pieces[1].empty())
        throw EKtParamError("Invalid item definition in " + param.Name);
    in.Form = TCoefInput::Selection;
    // Parameter lookup is case-sensitive, so a selector can only find a parameter whose name is in
    // upper case. A "[name]" reference keeps its case.
    in.Name = UpperCase(in.Pieces[1]);
    return in;
}

// Does a selection key ("5" or "1:3") match the selector's raw value?
bool SelectionKeyMatches(const std::string& key, int32_t v)
{
    const size_t colon = key.find(':');
    // Both ends belong to the range: "1:3" matches 1, 2 and 3. A key that is not an integer throws
    // from StrToInt.
    if (colon != std::string::npos) {
        const int32_t low = StrToInt(key.substr(0, colon));
        const int32_t high = StrToInt(key.substr(colon + 1));
        return low <= v && v <= high;
    }
    return StrToInt(key) == v;
}

// The input's raw value. Without it the coefficient, and every value coded
// with it, is unknown: a default would be a guess of the drive's scale.
int32_t InputValue(TParamAccess* access, const TCoefInput& in)
{
    int32_t raw = 0;
    if (!access)
        throw EKtValueUnknown(in.Name, "not read");
    // MissingReason is asked right after the failed read, because it explains that latest attempt.
    if (!access->ReadParamRaw(in.Name, raw))
        throw EKtValueUnknown(in.Name, access->MissingReason(in.Name));
    return raw;
}

double SelectionValue(int32_t selector, const TCoefInput& in)
{
    // The default holds for a selector value that no key names.
    std::string result = in.Pieces[2];
    // The first matching key wins. In "@SEL,P1,1,0:2=0.1,2=5" a selector of 2 gives 0.1, and 7
    // matches nothing and gives the default 1. Only the chosen text is converted to a number.
    for (size_t i = 3; i < in.Pieces.size(); ++i) {
        const size_t eq = in.Pieces[i].find('=');
        if (eq == std::string::npos)
            continue;
        if (SelectionKeyMatches(in.Pieces[i].substr(0, eq), selector)) {
            result = in.Pieces[i].substr(eq + 1);
            break;
        }
    }
    return StrToFloat(result);
}

int32_t SignExtend16(int32_t raw)
{
    // Reads the low word as two's complement: 65535 becomes -1 and 32768 becomes -32768.
    return static_cast<int16_t>(static_cast<uint16_t>(raw & 0xFFFF));
}

} // namespace

double CoefValue(TParamAccess* access, const TKtParam& param, const std::string& text)
{
    if (text.empty())
        return 1.0;
    const char c = text[0];
    // Plain numbers are the common case and need no access, so they work with a null one.
    if (c == '-' || IsDigit(c))
        return StrToFloat(text);
    const TCoefInput in = CoefInput(param, text);
    switch (in.Form) {
    case TCoefInput::Reference:
        // The raw register word is used, without the other parameter's own scale or sign.
        // Dependencies therefore never chain.
        return InputValue(access, in);
    case TCoefInput::Selection:
        return SelectionValue(InputValue(access, in), in);
    case TCoefInput::None:
        break;
    }
    // An '@' form other than SEL counts as 0, which as multiplier A makes TextToWord throw
    // EZeroDivide. Other text that is neither number nor reference counts as 1.
    return c == '@' ? 0.0 : 1.0;
}

std::vector<std::string> CodingDependencies(const TKtParam& param)
{
    std::vector<std::string> names;
    for (const std::string* coef : { &param.A, &param.B }) {
        // The try sits inside the loop, so a broken A does not hide what B reads.
        try {
            const TCoefInput in = CoefInput(param, *coef);
            if (in.Form != TCoefInput::None && std::find(names.begin(), names.end(), in.Name) == names.end())
                names.push_back(in.Name);
        } catch (const EKtParamError&) {
            // A broken form reads nothing: its coding fails before any read.
        }
    }
    return names;
}

std::vector<TKtParam*> CodingDependencyParams(const TKtDevice& device, const std::vector<TKtParam*>& params)
{
    std::vector<TKtParam*> out;
    for (const TKtParam* p : params) {
        if (!p)
            continue;
        for (const std::string& name : CodingDependencies(*p)) {
            TKtParam* d = device.FindParamByName(name);
            // Two searches: one leaves out what the caller reads anyway, the other keeps a
            // parameter shared by several coefficients from being listed twice.
            if (d && std::find(params.begin(), params.end(), d) == params.end()
                && std::find(out.begin(), out.end(), d) == out.end())
                out.push_back(d);
        }
    }
    return out;
}

void ReadCodingDependencies(
    TParamAccess& reader, const TKtDevice& device, const std::vector<TKtParam*>& params)
{
    // Those among `params` too: the caller may read them only after the
    // values that need them.
    std::vector<const TKtParam*> read;
    for (const TKtParam* p : params) {
        if (!p)
            continue;
        for (const std::string& name : CodingDependencies(*p)) {
            const TKtParam* d = device.FindParamByName(name);
            if (!d || std::find(read.begin(), read.end(), d) != read.end())
                continue;
            read.push_back(d);
            int32_t raw = 0;
            // The result is dropped on purpose: a failed read must not stop the others, and the
            // coding reports the missing value later.
            reader.ReadParamRaw(d->Name, raw);
        }
    }
}

std::string RawToText(TParamAccess* access, const TKtParam& param, int32_t raw)
{
    const double a = CoefValue(access, param, param.A);
    const double b = CoefValue(access, param, param.B);
    const int32_t word = raw & 0xFFFF;
    if (param.Scaled == 0) {
        if (param.Signed)
            return IntToStr(RoundHalfEven(SignExtend16(word) * a + b));
        // The unsigned integer result wraps to 16 bits: word 40000 with A "2" and B "0" gives
        // 80000, shown as 14464. The signed branch above and the fixed-point one below do not
        // wrap.
        return IntToStr(RoundHalfEven(word * a + b) & 0xFFFF);
    }
    const int32_t x = param.Signed ? SignExtend16(word) : word;
    // Word 1234 with A "0.1", B "0" and Decimal 1 gives "123.4".
    return FormatFixed(x * a + b, param.Decimal);
}

namespace
{

// The register word a text stands for, before it is cut to 16 bits.
int64_t TextToWord(TParamAccess* access, const TKtParam& param, const std::string& text, double& a, double& b)
{
    // Coefficients come first, so an unknown one is reported before any fault in the text. They go
    // back to the caller, which can then build a range message without reading them again.
    a = CoefValue(access, param, param.A);
    b = CoefValue(access, param, param.B);
    const std::string t = Trim(text);
    // Integer coding takes integers only, even when A or B has a fraction.
    const double v = param.Scaled == 0 ? static_cast<double>(StrToInt(t)) : StrToFloat(t);
    if (a == 0)
        throw EZeroDivide("Division by zero");
    // Inverts x * a + b: "123.4" with A "0.1" and B "0" gives word 1234. The result is 64 bits
    // wide, so callers can still see that it does not fit.
    return RoundHalfEven((v - b) / a);
}

std::string WordRangeText(const TKtParam& param, double a, double b)
{
    const double lo = (param.Signed ? -32768.0 : 0.0) * a + b;
    const double hi = (param.Signed ? 32767.0 : 65535.0) * a + b;
    auto shown = [&param](double x) {
        return param.Scaled == 0 ? IntToStr(RoundHalfEven(x)) : FormatFixed(x, param.Decimal);
    };
    // A negative multiplier turns the range round.
    return lo <= hi ? shown(lo) + " .. " + shown(hi) : shown(hi) + " .. " + shown(lo);
}

} // namespace

uint16_t TextToRaw(TParamAccess* access, const TKtParam& param, const std::string& text)
{
    double a = 0;
    double b = 0;
    // Cuts silently: a word of -1 becomes 65535 and 65536 becomes 0. Use TextToRawChecked where
    // that must not happen.
    return static_cast<uint16_t>(TextToWord(access, param, text, a, b) & 0xFFFF);
}

uint16_t TextToRawChecked(TParamAccess* access, const TKtParam& param, const std::string& text)
{
    double a = 0;
    double b = 0;
    const int64_t word = TextToWord(access, param, text, a, b);
    const int64_t lo = param.Signed ? -32768 : 0;
    const int64_t hi = param.Signed ? 32767 : 65535;
    // The test is on the register word, not the typed value: unsigned "7000" with A "0.1" in
    // fixed-point coding means word 70000 and is refused. The quoted input is shortened to keep
    // the message readable.
    if (word < lo || word > hi)
        throw EValueRangeError("\"" + Utf8Left(Trim(text), 80) + "\" is out of range for " + param.Name + " ("
            + WordRangeText(param, a, b) + ")");
    return static_cast<uint16_t>(word & 0xFFFF);
}

uint16_t RawWordChecked(const TKtParam& param, int64_t raw)
{
    const int64_t lo = param.Signed ? -32768 : 0;
    // For a signed parameter both notations pass, so -1 and 65535 give the same word. An unsigned
    // one refuses every negative number.
    if (raw < lo || raw > 65535)
        throw EValueRangeError("Raw value " + IntToStr(raw) + " is out of range for " + param.Name + " ("
            + IntToStr(lo) + " .. 65535)");
    return static_cast<uint16_t>(raw & 0xFFFF);
}

std::string StripCode(const std::string& text)
{
    const size_t colon = text.find(':');
    return colon == std::string::npos ? text : Trim(text.substr(colon + 1));
}

std::string ListText(const TKtParam& param, int32_t raw)
{
    std::vector<std::string> pieces;
    const int n = param.ItemCount();
    if (param.Mode == "SLIST") {
        bool found = false;
        // Searches from the last item back and stops at the first equal value, so of duplicates
        // the later one is shown.
        for (int i = n - 1; i >= 0 && !found; --i) {
            const TKtParamItem* item = param.Item(i);
            for (int k = item->SubItemCount() - 1; k >= 0; --k) {
                const TKtParamSubItem* sub = item->SubItem(k);
                if (sub->Value == raw) {
                    pieces.push_back(StripCode(sub->GetText()));
                    found = true;
                    break;
                }
            }
        }
    } else if (param.Mode == "DLIST") {
        int64_t rest = raw;
        for (int i = n - 1; i >= 0; --i) {
            const TKtParamItem* item = param.Item(i);
            for (int k = item->SubItemCount() - 1; k >= 0; --k) {
                const TKtParamSubItem* sub = item->SubItem(k);
                // Greedy split: each item takes its largest value that still fits, which needs
                // sub-items sorted ascending. With values 0, 1, 2 in the first item and 0, 10, 20
                // in the second, raw 12 takes 10 and then 2. A rest left at the end is not shown.
                if (sub->Value <= rest) {
                    rest -= sub->Value;
                    pieces.push_back(StripCode(sub->GetText()));
                    break;
                }
            }
        }
    } else if (param.Mode == "BIT") {
        for (int i = n - 1; i >= 0; --i) {
            const TKtParamItem* item = param.Item(i);
            if (item->SubItemCount() == 0) {
                // Without sub-items one set bit of the mask is enough to list the item.
                if ((raw & item->Value) != 0)
                    pieces.push_back(StripCode(item->GetText()));
                continue;
            }
            // The field is masked but not shifted, so sub-item values must be given in place: mask
            // 12 on raw 9 leaves 8, and a sub-item of value 8 matches.
            const int32_t field = raw & item->Value;
            for (int k = item->SubItemCount() - 1; k >= 0; --k) {
                const TKtParamSubItem* sub = item->SubItem(k);
                if (sub->Value == field)
                    pieces.push_back(StripCode(sub->GetText()));
            }
        }
    }
    if (pieces.empty())
        return std::string();
    // The pieces share about 64 characters: one may take 65, three take 22 each. The empty check
    // above also keeps this division from dividing by zero.
    const size_t limit = 64 / pieces.size() + 1;
    std::string out;
    // Pieces were gathered from the last item to the first; walking them in reverse restores the
    // order of the description.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (it != pieces.rbegin())
            out += "+";
        out += Utf8Left(*it, limit);
    }
    return out;
}

std::string ValueText(TParamAccess* access, const TKtParam& param, int32_t raw, bool showErrors)
{
    // Valid survives a failed read, so the last good value wins over a newer error. With
    // showErrors false, `raw` is formatted even if the parameter was never read. A coefficient
    // that cannot be had throws through to the caller.
    if (param.Valid || !showErrors) {
        std::string text = RawToText(access, param, raw);
        const std::string list = ListText(param, raw);
        if (!list.empty())
            text += " : " + list;
        return text;
    }
    const int32_t code = param.ErrorCode;
    if (code != 0)
        return ModbusErrorValueText(code);
    // No value and no error: nothing has been stored since the start or the last reset.
    return "---";
}
