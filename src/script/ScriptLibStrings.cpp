// The string routines beyond the basic ones: StringReplace, the padding
// routines, StrGet/StrSet, Replicate and the letter case of any alphabet.
#include "script/ScriptRuntime.h"

#include "app/KtStrUtils.h"

namespace KtScript
{

namespace
{

// Width counts characters through Utf8Length, while fill is one byte per missing place. Pad("7",
// 3, '0', true) has 1, lacks 2 and gives "007". A width that is negative or already reached
// returns s unchanged; nothing is ever cut off.
std::string Pad(const std::string& s, int64_t width, char fill, bool left)
{
    const int64_t have = static_cast<int64_t>(Utf8Length(s));
    if (width > MaxStringLength)
        ThrowError(TScriptErrorKind::OutOfMemory, "String too long");
    if (have >= width)
        return s;
    const std::string pad(static_cast<size_t>(width - have), fill);
    return left ? pad + s : s + pad;
}

bool HasFlag(const TValue& set, int bit)
{
    // A value of another kind, or a set with a null heap pointer, counts as having no flags. Only
    // the first word of Bits is looked at.
    return set.K == TVKind::Set && set.u.H && (set.SetH()->Bits[0] >> bit) & 1;
}

size_t CheckIndex(const std::string& s, int64_t i)
{
    // Script indexes start at 1 and count bytes. Testing i < 1 first keeps a negative number from
    // becoming a huge unsigned one. An empty string rejects every index.
    if (i < 1 || static_cast<uint64_t>(i) > s.size())
        ThrowError(TScriptErrorKind::Range, "Index " + std::to_string(i) + " out of range");
    return static_cast<size_t>(i - 1);
}

} // namespace

// The order of the parameters in each declaration string gives the Arg numbers its lambda reads,
// so the two must change together.
void RegisterStringRoutines(TScriptFunctionRegistry& f)
{
    f.Add("function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string",
        [](TScriptCall& c) {
            const std::string& s = c.Arg(0).StrRef();
            const std::string& from = c.Arg(1).StrRef();
            const std::string& to = c.Arg(2).StrRef();
            const bool all = HasFlag(c.Arg(3), 0);
            const bool ignoreCase = HasFlag(c.Arg(3), 1);
            // An empty pattern would match at every position without moving forward, and the loop
            // below would not advance.
            if (from.empty()) {
                c.Result = c.Arg(0);
                return;
            }
            // Searching the lower-case copies keeps every byte offset, since
            // the ASCII mapping and the two-byte letters keep their lengths.
            const std::string hay = ignoreCase ? Utf8LowerCase(s) : s;
            const std::string needle = ignoreCase ? Utf8LowerCase(from) : from;
            std::string out;
            size_t at = 0;
            for (;;) {
                // Matches are found in hay but copied out of s, so the offsets serve only while
                // both have the same size. If they differ, the text comes back unreplaced.
                const size_t p = hay.size() == s.size() ? hay.find(needle, at) : std::string::npos;
                if (p == std::string::npos)
                    break;
                out.append(s, at, p - at);
                out += to;
                if (out.size() > static_cast<size_t>(MaxStringLength))
                    ThrowError(TScriptErrorKind::OutOfMemory, "String too long");
                // The search resumes behind the match in the source, so inserted text is not
                // searched again: replacing "a" by "aa" ends. With all set, "abcabc" with "b" to
                // "X" goes from 0 to 2 to 5 and gives "aXcaXc".
                at = p + from.size();
                if (!all)
                    break;
            }
            out.append(s, at, std::string::npos);
            c.Result = TValue::Str(std::move(out));
        });
    f.Add("function PadL(const S: string; Len: Integer): string",
        [](TScriptCall& c) { c.Result = TValue::Str(Pad(c.Arg(0).StrRef(), c.Int(1), ' ', true)); });
    f.Add("function PadR(const S: string; Len: Integer): string",
        [](TScriptCall& c) { c.Result = TValue::Str(Pad(c.Arg(0).StrRef(), c.Int(1), ' ', false)); });
    f.Add("function PadZ(const S: string; Len: Integer): string",
        [](TScriptCall& c) { c.Result = TValue::Str(Pad(c.Arg(0).StrRef(), c.Int(1), '0', true)); });
    f.Add("function StrGet(const S: string; I: Integer): Char", [](TScriptCall& c) {
        const std::string& s = c.Arg(0).StrRef();
        // Without the unsigned cast, bytes from 128 up could become negative Char values.
        c.Result = TValue::Char(static_cast<unsigned char>(s[CheckIndex(s, c.Int(1))]));
    });
    f.Add("procedure StrSet(C: Char; I: Integer; var S: string)", [](TScriptCall& c) {
        const int64_t ch = c.Int(0);
        const int64_t i = c.Int(1);
        TValue& v = c.Arg(2);
        // The index is checked before MutStr is called, so a bad one throws with the string
        // untouched.
        const size_t k = CheckIndex(v.StrRef(), i);
        v.MutStr()[k] = static_cast<char>(ch);
    });
    f.Add("function Replicate(C: Char; Count: Integer): string", [](TScriptCall& c) {
        const int64_t n = c.Int(1);
        // The limit is tested before anything is allocated. Zero and negative counts give an empty
        // string below, as a negative one cast to size_t would be enormous.
        if (n > MaxStringLength)
            ThrowError(TScriptErrorKind::OutOfMemory, "String too long");
        c.Result = TValue::Str(
            n <= 0 ? std::string() : std::string(static_cast<size_t>(n), static_cast<char>(c.Int(0))));
    });
    f.Add("function AnsiUpperCase(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(Utf8UpperCase(c.Arg(0).StrRef())); });
    f.Add("function AnsiLowerCase(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(Utf8LowerCase(c.Arg(0).StrRef())); });
    f.Add("function AnsiSameText(const S1, S2: string): Boolean", [](TScriptCall& c) {
        c.Result = TValue::Bool(Utf8LowerCase(c.Arg(0).StrRef()) == Utf8LowerCase(c.Arg(1).StrRef()));
    });
}

} // namespace KtScript
