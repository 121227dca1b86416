/*
 * Supplies the run-time half of the script language: error numbering and texts, the two number
 * formatters, several statement and expression nodes, and the built-in routines and classes.
 * RegisterStandardLibrary ties script headings to small lambdas that read arguments by position
 * from the call and leave their answer in its Result. Failures leave as exceptions, and the
 * ordinals of the exception enumeration link raised errors to what a handler later asks for. The
 * nodes skip the registry: they evaluate their operands first and then change the target variable
 * in place. Random numbers, the current exception and the freeing of objects belong to the runner,
 * so these routines keep no changing state of their own.
 */
#include "script/ScriptRuntime.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "script/ScriptInterpreter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace KtScript
{

// ---------------------------------------------------------------- exception types

const std::vector<std::string>& ExceptionTypeNames()
{
    // The position in this list is the ordinal a script sees, so the order is fixed: erOutOfRange
    // must stay at index 10 and erCustomError at 24. An entry inserted in the middle would shift
    // the later ones away from the constants below.
    static const std::vector<std::string> names = {
        "erNoError",
        "erCannotImport",
        "erInvalidType",
        "erInternalError",
        "erInvalidHeader",
        "erInvalidOpcode",
        "erInvalidOpcodeParameter",
        "erNoMainProc",
        "erOutOfGlobalVarsRange",
        "erOutOfProcRange",
        "erOutOfRange",
        "erOutOfStackRange",
        "erTypeMismatch",
        "erUnexpectedEof",
        "erVersionError",
        "erDivideByZero",
        "erMathError",
        "erCouldNotCallProc",
        "erOutofRecordRange",
        "erOutOfMemory",
        "erException",
        "erNullPointerException",
        "erNullVariantError",
        "erInterfaceNotSupported",
        "erCustomError",
    };
    return names;
}

namespace
{
// Only the ordinals that have a run-time kind or a text of their own are named here. Each number
// must equal the position of the same name in ExceptionTypeNames.
enum : int {
    erOutOfRange = 10,
    erOutOfStackRange = 11,
    erTypeMismatch = 12,
    erDivideByZero = 15,
    erMathError = 16,
    erOutOfMemory = 19,
    erException = 20,
    erNullPointerException = 21,
    erCustomError = 24,
};
} // namespace

// Kinds without an ordinal of their own are reported as erException, so the mapping can lose
// detail.
int ExceptionTypeOf(TScriptErrorKind kind)
{
    switch (kind) {
    case TScriptErrorKind::Custom:
        return erCustomError;
    case TScriptErrorKind::DivByZero:
        return erDivideByZero;
    case TScriptErrorKind::Range:
        return erOutOfRange;
    case TScriptErrorKind::NilObject:
        return erNullPointerException;
    case TScriptErrorKind::TypeMismatch:
        return erTypeMismatch;
    case TScriptErrorKind::StackOverflow:
        return erOutOfStackRange;
    case TScriptErrorKind::OutOfMemory:
        return erOutOfMemory;
    case TScriptErrorKind::Math:
        return erMathError;
    default:
        return erException;
    }
}

namespace
{

// The reverse of ExceptionTypeOf, and also lossy: ordinal 14 (erVersionError) has no kind and
// becomes Exception. RaiseException therefore stores the ordinal in the error beside the kind.
TScriptErrorKind KindOfType(int t)
{
    switch (t) {
    case erCustomError:
        return TScriptErrorKind::Custom;
    case erDivideByZero:
        return TScriptErrorKind::DivByZero;
    case erOutOfRange:
        return TScriptErrorKind::Range;
    case erNullPointerException:
        return TScriptErrorKind::NilObject;
    case erTypeMismatch:
        return TScriptErrorKind::TypeMismatch;
    case erOutOfStackRange:
        return TScriptErrorKind::StackOverflow;
    case erOutOfMemory:
        return TScriptErrorKind::OutOfMemory;
    case erMathError:
        return TScriptErrorKind::Math;
    default:
        return TScriptErrorKind::Exception;
    }
}

// The parameter appears only in the texts for erCustomError, where it is the whole message, and
// erException, where it follows a prefix. The other cases ignore it: ordinal 14 gives its name
// "erVersionError", and a number outside the list gives "Unknown error".
std::string ExceptionText(int t, const std::string& param)
{
    switch (t) {
    case erCustomError:
        return param;
    case erException:
        return "Exception: " + param;
    case erDivideByZero:
        return "Division by zero";
    case erOutOfRange:
        return "Out of range";
    case erNullPointerException:
        return "Access to a nil object";
    case erTypeMismatch:
        return "Type mismatch";
    case erOutOfStackRange:
        return "Stack overflow";
    case erOutOfMemory:
        return "Out of memory";
    case erMathError:
        return "Math error";
    default: {
        const auto& n = ExceptionTypeNames();
        return t >= 0 && static_cast<size_t>(t) < n.size() ? n[static_cast<size_t>(t)]
                                                           : std::string("Unknown error");
    }
    }
}

// For errors raised inside library routines, which pass no source position; the statement nodes
// below call ThrowError themselves with their Pos.
[[noreturn]] void Fail(TScriptErrorKind k, const std::string& m)
{
    ThrowError(k, m);
}

// ---------------------------------------------------------------- Format

[[noreturn]] void BadFormat(const std::string& fmt)
{
    throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

// Here prec counts significant digits, while to_chars wants the digits after the point, hence prec
// - 1. For 1234.5 with prec 3, to_chars writes "1.23e+03" and the result is "1.23E+003".
std::string Sci(double v, int prec)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    // The lower bound keeps prec - 1 from going negative; the upper one keeps the text well within
    // the buffer, so the error code of to_chars is not needed.
    prec = std::clamp(prec, 1, 30);
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
    std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    const char sign = exp[0];
    std::string digits = exp.substr(1);
    // to_chars writes at least two exponent digits; this form has at least three.
    while (digits.size() < 3)
        digits.insert(digits.begin(), '0');
    return mant + "E" + sign + digits;
}

// Precision 15 and above, or none, is left to FloatToStr. Below that, to_chars picks plain or
// exponent notation, and the exponent is then stripped of its plus sign and leading zeros: 1234567
// with prec 3 goes from "1.23e+06" to "1.23E6".
std::string General(double v, int prec)
{
    if (prec >= 15 || prec <= 0)
        return ::FloatToStr(v);
    if (!std::isfinite(v))
        return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
    std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    std::string sign = exp[0] == '-' ? "-" : "";
    size_t i = 1;
    // Stops before the last digit, so that an exponent can't be stripped to nothing.
    while (i + 1 < exp.size() && exp[i] == '0')
        ++i;
    return mant + "E" + sign + exp.substr(i);
}

// Expects plain decimal text. The sign and the fraction are set aside so that only whole digits
// are counted: "-1234567.50" becomes "-1,234,567.50".
std::string Thousands(const std::string& fixed)
{
    std::string sign, intPart = fixed, frac;
    if (!intPart.empty() && intPart[0] == '-') {
        sign = "-";
        intPart.erase(0, 1);
    }
    const size_t dot = intPart.find('.');
    if (dot != std::string::npos) {
        frac = intPart.substr(dot);
        intPart.erase(dot);
    }
    std::string grouped;
    for (size_t i = 0; i < intPart.size(); ++i) {
        // A comma goes in where the number of digits still to come is a multiple of three. The
        // test on i prevents a leading comma in a text such as "123".
        if (i && (intPart.size() - i) % 3 == 0)
            grouped += ',';
        grouped += intPart[i];
    }
    return sign + grouped + frac;
}

} // namespace

// One pass over the pattern, with next as the cursor into the arguments. An explicit index moves
// the cursor and later specifiers go on from there: "%1:s %s" takes arguments 1 and 2. Arguments
// left over are ignored, while running out of them is an error.
std::string FormatText(const std::string& fmt, const std::vector<TValue>& args)
{
    std::string out;
    size_t next = 0;
    const size_t n = fmt.size();
    // Reads a width or precision at i and moves i past it. A '*' uses up an argument, so it must
    // come before the value it applies to; -1 means nothing was written. Capping at 100000 in each
    // step keeps a long run of digits from overflowing.
    auto takeInt = [&](size_t& i) -> int64_t {
        if (i < n && fmt[i] == '*') {
            ++i;
            if (next >= args.size() || !args[next].IsOrdinal())
                BadFormat(fmt);
            return args[next++].u.I;
        }
        int64_t v = 0;
        bool any = false;
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            v = std::min<int64_t>(v * 10 + (fmt[i] - '0'), 100000);
            ++i;
            any = true;
        }
        return any ? v : -1;
    };
    for (size_t i = 0; i < n; ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        ++i;
        if (i < n && fmt[i] == '%') {
            out += '%';
            continue;
        }
        // [index:] [-] [width] [.prec] type
        size_t j = i;
        int64_t index = 0;
        // Digits here may be an index or already the width, and only a ':' after them decides. The
        // scan runs ahead on j, so for "%5d" i stays on the 5 and takeInt reads it again as the
        // width.
        while (j < n && fmt[j] >= '0' && fmt[j] <= '9')
            index = std::min<int64_t>(index * 10 + (fmt[j++] - '0'), 100000);
        if (j < n && fmt[j] == ':') {
            next = static_cast<size_t>(index);
            i = j + 1;
        }
        bool left = false;
        if (i < n && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // The cap limits how much padding one specifier can add. A negative width from '*' stays
        // negative and later means no padding.
        const int64_t width = std::min<int64_t>(takeInt(i), 4096);
        int64_t prec = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            // A point without digits means precision 0, which differs from no point at all: "%.f"
            // prints no decimals, "%f" keeps -1 and gets the default of two.
            prec = std::min<int64_t>(std::max<int64_t>(takeInt(i), 0), 4096);
        }
        if (i >= n)
            BadFormat(fmt);
        // Setting this bit turns an upper-case letter into lower case, so %D and %d are the same.
        const char type = static_cast<char>(fmt[i] | 0x20);
        if (next >= args.size())
            BadFormat(fmt);
        const TValue& a = args[next++];
        std::string piece;
        switch (type) {
        case 'd':
        case 'u': {
            if (!a.IsOrdinal() || a.K == TVKind::Char)
                BadFormat(fmt);
            int64_t v = a.u.I;
            // A negative value is shown as its low 32 bits, so -1 prints as 4294967295.
            if (type == 'u' && v < 0)
                v = static_cast<int64_t>(static_cast<uint32_t>(v));
            // Subtracting as unsigned gives the right magnitude even for the smallest Int64, whose
            // negation would overflow. The sign is put on after the zero padding, so "%.5d" of -42
            // gives "-00042".
            std::string digits = v < 0 ? std::to_string(0 - static_cast<uint64_t>(v)) : std::to_string(v);
            while (prec > 0 && static_cast<int64_t>(digits.size()) < prec)
                digits.insert(digits.begin(), '0');
            piece = (v < 0 ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (!a.IsOrdinal() || a.K == TVKind::Char)
                BadFormat(fmt);
            const int64_t v = a.u.I;
            // Negative values that fit 32 bits are shown as 32-bit numbers, so -1 is FFFFFFFF;
            // those below INT32_MIN keep all 64 bits.
            const uint64_t u = v < 0 && v >= INT32_MIN ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
            piece = IntToHex(u, static_cast<int>(std::max<int64_t>(prec, 0)));
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            if (a.K != TVKind::Float && a.K != TVKind::Int)
                BadFormat(fmt);
            const double v = a.K == TVKind::Float ? a.u.D : static_cast<double>(a.u.I);
            // Without a precision, e and g use 15 significant digits, and f, n and m two decimals.
            // The last branch serves both n and m, so m adds no currency sign.
            if (type == 'e')
                piece = Sci(v, prec < 0 ? 15 : static_cast<int>(prec));
            else if (type == 'f')
                piece = FormatFixed(v, prec < 0 ? 2 : static_cast<int>(prec));
            else if (type == 'g')
                piece = General(v, prec < 0 ? 15 : static_cast<int>(prec));
            else
                piece = Thousands(FormatFixed(v, prec < 0 ? 2 : static_cast<int>(prec)));
            break;
        }
        case 's': {
            if (a.K == TVKind::Str || a.K == TVKind::Char || a.K == TVKind::Empty)
                piece = a.AsString();
            else
                BadFormat(fmt);
            // For strings the precision is a maximum length in bytes: "%.3s" of "abcdef" gives
            // "abc".
            if (prec >= 0 && static_cast<int64_t>(piece.size()) > prec)
                piece.resize(static_cast<size_t>(prec));
            break;
        }
        default:
            BadFormat(fmt);
        }
        // The width is a minimum: a longer piece is never cut, and numbers too are filled with
        // spaces, not zeros.
        if (width > 0 && static_cast<int64_t>(piece.size()) < width) {
            const std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// Picks a section by the sign of the value, reads its pattern into counters and literals, then
// builds the number from them. With "#,##0.00" the counters are one forced whole digit, two forced
// decimals and grouping, so 1234.5 becomes "1,234.50".
std::string FormatFloatText(const std::string& fmt, double v)
{
    if (fmt.empty())
        return ::FloatToStr(v);
    // sections
    std::vector<std::string> sections(1);
    // A ';' inside quotes does not split the pattern. The quote characters stay in the section
    // text, because the parsing loop below needs them to recognize literals.
    char quote = 0;
    for (char c : fmt) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    std::string sec = sections[0];
    bool negSection = false;
    // A missing or empty section falls back to the first. A negative section supplies its own
    // sign, so no minus is added later: "0;(0)" shows -5 as "(5)".
    if (v < 0 && sections.size() > 1 && !sections[1].empty()) {
        sec = sections[1];
        negSection = true;
    } else if (v == 0 && sections.size() > 2 && !sections[2].empty()) {
        sec = sections[2];
    }
    // parse
    std::string prefix, suffix;
    int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
    bool point = false, thousands = false, seenDigit = false, hasExp = false, expPlus = false;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        // Literal text goes before the number until the first digit or point is met, and after the
        // number from then on.
        std::string* lit = seenDigit ? &suffix : &prefix;
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < sec.size() && sec[j] != c)
                *lit += sec[j++];
            i = j;
        } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')
            && seenDigit && !hasExp) {
            // Without a sign after it, or before any digit, an E is plain text. The zeros that
            // follow set the minimum number of exponent digits.
            hasExp = true;
            expPlus = sec[i + 1] == '+';
            i += 2;
            while (i < sec.size() && sec[i] == '0') {
                ++expDigits;
                ++i;
            }
            // The loop above stops one past the exponent, and the for loop steps once more, so
            // this keeps the next character from being skipped.
            --i;
        } else if (c == '0' || c == '#') {
            if (!suffix.empty() && !hasExp) { // a literal between digits: keep it at the end
            }
            seenDigit = true;
            if (point) {
                if (c == '0')
                    fracZeros += 1 + fracHashes, fracHashes = 0;
                else
                    ++fracHashes;
            } else {
                ++intDigits;
                if (c == '0')
                    ++intZeros;
            }
        } else if (c == '.' && !point && !hasExp) {
            point = true;
            seenDigit = true;
        } else if (c == ',' && !point) {
            thousands = true;
        } else {
            *lit += c;
        }
    }
    double a = std::fabs(v);
    const int decimals = point ? fracZeros + fracHashes : 0;
    std::string body;
    // Infinities and NaN leave here, before the logarithm and the digit handling below, which need
    // a finite number. The pattern's literals are not applied to them.
    if (!std::isfinite(v))
        return ::FloatToStr(v);
    if (hasExp) {
        const int lead = std::max(1, intDigits);
        int e = 0;
        if (a != 0) {
            // Chooses the exponent so that the mantissa has as many whole digits as the pattern.
            // With "0.00E+00", 12345 gives e = 4 and a mantissa of 1.2345, shown as "1.23E+04".
            e = static_cast<int>(std::floor(std::log10(a))) - (lead - 1);
            double m = a / std::pow(10.0, e);
            // rounding may carry into another digit
            if (FormatFixed(m, decimals).find('.') == static_cast<size_t>(lead + 1)
                || (decimals == 0 && FormatFixed(m, 0).size() > static_cast<size_t>(lead))) {
                ++e;
            }
        }
        const double m = a == 0 ? 0 : a / std::pow(10.0, e);
        body = FormatFixed(m, decimals);
        std::string ed = std::to_string(std::abs(e));
        while (static_cast<int>(ed.size()) < expDigits)
            ed.insert(ed.begin(), '0');
        // A minus is always shown, but a plus only when the pattern has E+.
        body += std::string("E") + (e < 0 ? "-" : (expPlus ? "+" : "")) + ed;
        std::string r = prefix + body + suffix;
        return (v < 0 && !negSection ? "-" : "") + r;
    }
    body = FormatFixed(a, decimals);
    std::string ip = body, fp;
    const size_t dot = body.find('.');
    if (dot != std::string::npos) {
        ip = body.substr(0, dot);
        fp = body.substr(dot + 1);
    }
    // The body was rounded to the largest number of decimals; optional ones are dropped again
    // while they are zero. With "0.0##", 1.5 goes from "1.500" to "1.5".
    while (static_cast<int>(fp.size()) > fracZeros && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    // Without a '0' before the point, a lone zero is left out: "#.00" shows 0.5 as ".50".
    if (ip == "0" && intZeros == 0)
        ip.clear();
    // Padding comes before grouping, so the added zeros are grouped too: "0,000" shows 5 as
    // "0,005".
    while (static_cast<int>(ip.size()) < intZeros)
        ip.insert(ip.begin(), '0');
    if (thousands && !ip.empty())
        ip = Thousands(ip);
    std::string r = ip + (fp.empty() ? "" : "." + fp);
    // Looks at the rounded digits, before literals are joined on, so that -0.001 with "0.00"
    // prints "0.00" and not "-0.00".
    const bool isZero = r.find_first_of("123456789") == std::string::npos;
    r = prefix + r + suffix;
    return (v < 0 && !negSection && !isZero ? "-" : "") + r;
}

// ---------------------------------------------------------------- builtin nodes

TFlow TSetLengthStmt::Exec(TExec& x)
{
    // All lengths are evaluated and checked before the target is touched, so a bad one leaves the
    // variable as it was. Its reference is taken after that, so no length expression runs while
    // the pointer is held.
    std::vector<int64_t> dims;
    int64_t total = 1;
    for (auto& d : Dims) {
        const int64_t n = d->EvalInt(x);
        if (n < 0)
            ThrowError(TScriptErrorKind::Range, "Invalid length " + std::to_string(n), Pos);
        const int64_t limit = Type->Kind == TTypeKind::String ? MaxStringLength : MaxArrayElements;
        // Dividing the limit tests total * n against it without the risk of overflow. The product
        // matters because nested arrays multiply: lengths 1000 and 1000 ask for a million
        // elements.
        if (n > limit || (n > 0 && total > limit / n))
            ThrowError(TScriptErrorKind::OutOfMemory, "Out of memory", Pos);
        // A zero counts as one, so the total never falls to 0 and the dimensions after it are
        // still checked.
        total *= std::max<int64_t>(n, 1);
        dims.push_back(n);
    }
    TValue* p = L->Ref(x);
    if (Type->Kind == TTypeKind::String) {
        // When a string grows, the old text stays and the new part is filled with spaces.
        if (dims[0] == 0)
            *p = TValue::EmptyStr();
        else
            p->MutStr().resize(static_cast<size_t>(dims[0]), ' ');
        return TFlow::Normal;
    }
    struct TResize {
        static void Do(TValue& v, const TScriptType* t, const std::vector<int64_t>& dims, size_t k)
        {
            const size_t n = static_cast<size_t>(dims[k]);
            // An empty array is an Arr value with a null heap, not a heap with no items. Code that
            // reads arrays must test for null first, as the Format routine and TLengthNode do.
            if (n == 0) {
                v = TValue::Heap(TVKind::Arr, nullptr);
                return;
            }
            if (v.K != TVKind::Arr)
                v = TValue::Heap(TVKind::Arr, nullptr);
            TListHeap* h = v.MutList();
            const size_t old = h->Items.size();
            h->Items.resize(n);
            // Existing elements keep their values, and only the added slots get the default of the
            // element type.
            for (size_t i = old; i < n; ++i)
                h->Items[i] = DefaultValue(t->Elem);
            // Further lengths apply to every row, old ones included: SetLength(a, 2, 3) makes both
            // rows three long. A single length leaves the rows alone.
            if (k + 1 < dims.size())
                for (TValue& item : h->Items)
                    Do(item, t->Elem, dims, k + 1);
        }
    };
    TResize::Do(*p, Type, dims, 0);
    return TFlow::Normal;
}

TFlow TIncludeStmt::Exec(TExec& x)
{
    // The element is evaluated and checked before the set is touched. The range 0 to 255 fills
    // four 64-bit words: element 200 is bit 8 of word 3.
    const int64_t e = E->EvalInt(x);
    if (e < 0 || e > 255)
        ThrowError(TScriptErrorKind::Range, "Set element out of range", Pos);
    TSetHeap* h = L->Ref(x)->MutSet();
    const uint64_t bit = uint64_t(1) << (e & 63);
    if (Exclude)
        h->Bits[e >> 6] &= ~bit;
    else
        h->Bits[e >> 6] |= bit;
    return TFlow::Normal;
}

TFlow TFreeAndNilStmt::Exec(TExec& x)
{
    TValue* p = L->Ref(x);
    // The handle is moved out and the variable set to nil before the object is freed, so anything
    // that runs during the freeing already finds nil there. A nil reference, or a handle whose Ptr
    // is null, frees nothing.
    TValue v = std::move(*p);
    *p = TValue::NilObj();
    if (v.K == TVKind::Obj && v.u.H && v.ObjH()->Ptr)
        x.Runner->FreeObject(v.ObjH()->Ptr);
    return TFlow::Normal;
}

TValue TRandomNode::Eval(TExec& x)
{
    if (N) {
        const int64_t n = N->EvalInt(x);
        // The distribution needs a range that is not empty, so zero and negative limits give 0.
        // Its bounds are inclusive, hence n - 1: Random(6) yields 0 to 5.
        if (n <= 0)
            return TValue::Int(0);
        std::uniform_int_distribution<int64_t> d(0, n - 1);
        return TValue::Int(d(x.Runner->Random()));
    }
    std::uniform_real_distribution<double> d(0.0, 1.0);
    return TValue::Float(d(x.Runner->Random()));
}

namespace
{

// ---------------------------------------------------------------- classes

double CheckedMath(double in, double out)
{
    // Only a result that went bad in the operation itself is an error: Sqrt(-1) turns a number
    // into NaN and Exp(1000) turns a finite one into infinity. A NaN or infinity that was already
    // in the input is passed on.
    if (std::isnan(out) && !std::isnan(in))
        Fail(TScriptErrorKind::Math, "Invalid floating point operation");
    if (std::isinf(out) && std::isfinite(in))
        Fail(TScriptErrorKind::Math, "Floating point overflow");
    return out;
}

// When no exception is being handled, this returns a shared error with an empty message, so
// callers need no null check.
const EScriptError& CurrentError(TScriptCall& c)
{
    const EScriptError* e = c.Run.CurrentException();
    static const EScriptError none(TScriptErrorKind::Exception, "");
    return e ? *e : none;
}

} // namespace

// Argument numbers in the lambdas are positions in the heading, counted through grouped names: in
// Copy, Index is 1 and Count is 2. Changing a heading therefore means renumbering its lambda. The
// class registry must already hold TObject.
void RegisterStandardLibrary(TScriptFunctionRegistry& f, TScriptClassRegistry& classes)
{
    // ---- conversions
    f.Add("function IntToStr(Value: Int64): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::IntToStr(c.Int(0))); });
    f.Add("function StrToInt(const S: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(::StrToInt(c.Arg(0).StrRef())); });
    f.Add("function StrToIntDef(const S: string; Default: Integer): Integer", [](TScriptCall& c) {
        c.Result = TValue::Int(::StrToIntDef(c.Arg(0).StrRef(), static_cast<int32_t>(c.Int(1))));
    });
    f.Add("function StrToInt64(const S: string): Int64",
        [](TScriptCall& c) { c.Result = TValue::Int(::StrToInt64(c.Arg(0).StrRef())); });
    f.Add("function StrToInt64Def(const S: string; Default: Int64): Int64", [](TScriptCall& c) {
        int64_t v = 0;
        // The default is read only if the text can't be converted.
        c.Result = TValue::Int(TryStrToInt64(c.Arg(0).StrRef(), v) ? v : c.Int(1));
    });
    f.Add("function IntToHex(Value: Int64; Digits: Integer): string", [](TScriptCall& c) {
        const int64_t v = c.Int(0);
        // The same 32-bit rule as %x in FormatText, so both show -1 as FFFFFFFF.
        const uint64_t u = v < 0 && v >= INT32_MIN ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
        c.Result = TValue::Str(::IntToHex(u, static_cast<int>(std::clamp<int64_t>(c.Int(1), 0, 32))));
    });
    f.Add("function FloatToStr(Value: Extended): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::FloatToStr(c.Float(0))); });
    f.Add("function StrToFloat(const S: string): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(::StrToFloat(c.Arg(0).StrRef())); });
    f.Add("function StrToFloatDef(const S: string; Default: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(::StrToFloatDef(c.Arg(0).StrRef(), c.Float(1))); });
    f.Add("function FormatFloat(const Format: string; Value: Extended): string",
        [](TScriptCall& c) { c.Result = TValue::Str(FormatFloatText(c.Arg(0).StrRef(), c.Float(1))); });
    f.Add("function Format(const Format: string; const Args: array of const): string", [](TScriptCall& c) {
        const TValue& a = c.Arg(1);
        static const std::vector<TValue> none;
        // An empty argument array has a null heap, so an empty list takes its place.
        c.Result = TValue::Str(FormatText(c.Arg(0).StrRef(), a.u.H ? a.List()->Items : none));
    });
    f.Add("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", [](TScriptCall& c) {
        const bool b = c.Bool(0);
        c.Result = TValue::Str(c.Bool(1) ? (b ? "True" : "False") : (b ? "-1" : "0"));
    });
    f.Add("function VarToStr(const V: Variant): string",
        [](TScriptCall& c) { c.Result = TValue::Str(c.Arg(0).AsString()); });

    // ---- strings
    f.Add("function Copy(const S: string; Index, Count: Integer): string", [](TScriptCall& c) {
        const std::string& s = c.Arg(0).StrRef();
        int64_t i = c.Int(1), n = c.Int(2);
        // An index below 1 is moved to 1 without shortening Count: Copy('hello', -1, 3) gives
        // 'hel'. Too large a Count is cut by substr, but a start past the end must be caught
        // first, since substr may throw there.
        if (i < 1)
            i = 1;
        if (n <= 0 || i > static_cast<int64_t>(s.size())) {
            c.Result = TValue::EmptyStr();
            return;
        }
        c.Result = TValue::Str(s.substr(static_cast<size_t>(i - 1), static_cast<size_t>(n)));
    });
    f.Add("function Pos(const SubStr, S: string): Integer", [](TScriptCall& c) {
        const std::string& sub = c.Arg(0).StrRef();
        const std::string& s = c.Arg(1).StrRef();
        // An empty SubStr counts as not found, where find would report a match at the start.
        // Results are 1-based, which leaves 0 to mean no match.
        const size_t p = sub.empty() ? std::string::npos : s.find(sub);
        c.Result = TValue::Int(p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1);
    });
    f.Add("procedure Delete(var S: string; Index, Count: Integer)", [](TScriptCall& c) {
        TValue& v = c.Arg(0);
        const int64_t len = static_cast<int64_t>(v.StrRef().size());
        const int64_t i = c.Int(1), n = c.Int(2);
        if (i < 1 || i > len || n <= 0)
            return;
        // The count is cut to what remains: deleting 10 characters from index 4 of 'hello' removes
        // two. A start outside the string changes nothing.
        v.MutStr().erase(static_cast<size_t>(i - 1), static_cast<size_t>(std::min(n, len - i + 1)));
    });
    f.Add("procedure Insert(const Source: string; var S: string; Index: Integer)", [](TScriptCall& c) {
        // Copied, not referenced, because a script may pass the same variable as Source and S.
        const std::string src = c.Arg(0).StrRef();
        TValue& v = c.Arg(1);
        int64_t i = c.Int(2);
        const int64_t len = static_cast<int64_t>(v.StrRef().size());
        if (i < 1)
            i = 1;
        if (i > len + 1)
            i = len + 1;
        // Checked before the insertion, so S is unchanged when this fails.
        if (len + static_cast<int64_t>(src.size()) > MaxStringLength)
            Fail(TScriptErrorKind::OutOfMemory, "String too long");
        v.MutStr().insert(static_cast<size_t>(i - 1), src);
    });
    f.Add("function UpperCase(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::UpperCase(c.Arg(0).StrRef())); });
    f.Add("function LowerCase(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::LowerCase(c.Arg(0).StrRef())); });
    f.Add("function Trim(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::Trim(c.Arg(0).StrRef())); });
    f.Add("function TrimLeft(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::TrimLeft(c.Arg(0).StrRef())); });
    f.Add("function TrimRight(const S: string): string",
        [](TScriptCall& c) { c.Result = TValue::Str(::TrimRight(c.Arg(0).StrRef())); });
    f.Add("function StringOfChar(Ch: Char; Count: Integer): string", [](TScriptCall& c) {
        const int64_t n = c.Int(1);
        if (n > MaxStringLength)
            Fail(TScriptErrorKind::OutOfMemory, "String too long");
        c.Result = TValue::Str(
            n <= 0 ? std::string() : std::string(static_cast<size_t>(n), static_cast<char>(c.Int(0))));
    });
    f.Add("function CompareStr(const S1, S2: string): Integer", [](TScriptCall& c) {
        const int r = c.Arg(0).StrRef().compare(c.Arg(1).StrRef());
        // compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
        c.Result = TValue::Int(r < 0 ? -1 : r > 0 ? 1 : 0);
    });
    f.Add("function CompareText(const S1, S2: string): Integer", [](TScriptCall& c) {
        const int r = ::LowerCase(c.Arg(0).StrRef()).compare(::LowerCase(c.Arg(1).StrRef()));
        c.Result = TValue::Int(r < 0 ? -1 : r > 0 ? 1 : 0);
    });
    f.Add("function SameText(const S1, S2: string): Boolean", [](TScriptCall& c) {
        c.Result = TValue::Bool(::LowerCase(c.Arg(0).StrRef()) == ::LowerCase(c.Arg(1).StrRef()));
    });
    f.Add("function QuotedStr(const S: string): string", [](TScriptCall& c) {
        std::string r = "'";
        for (char ch : c.Arg(0).StrRef()) {
            r += ch;
            // Quotes inside the text are doubled, so it's becomes 'it''s'.
            if (ch == '\'')
                r += ch;
        }
        c.Result = TValue::Str(r + "'");
    });
    f.Add("function UpCase(Ch: Char): Char", [](TScriptCall& c) {
        int64_t ch = c.Int(0);
        if (ch >= 'a' && ch <= 'z')
            ch -= 32;
        c.Result = TValue::Char(ch);
    });

    // ---- numbers
    f.Add("function Round(X: Extended): Int64",
        [](TScriptCall& c) { c.Result = TValue::Int(RoundHalfEven(c.Float(0))); });
    f.Add("function Trunc(X: Extended): Int64", [](TScriptCall& c) {
        const double v = std::trunc(c.Float(0));
        // The bounds are -2^63, included, and 2^63, excluded; both are exact as doubles. Writing
        // the test negated also rejects NaN, for which every comparison is false. The cast below
        // is undefined outside this range.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
            Fail(TScriptErrorKind::Math, "Invalid floating point operation");
        c.Result = TValue::Int(static_cast<int64_t>(v));
    });
    f.Add("function Int(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(std::trunc(c.Float(0))); });
    f.Add("function Frac(X: Extended): Extended", [](TScriptCall& c) {
        const double v = c.Float(0);
        // The fraction keeps the sign of X: -2.75 gives -0.75.
        c.Result = TValue::Float(v - std::trunc(v));
    });
    f.Add("function Sqrt(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(CheckedMath(c.Float(0), std::sqrt(c.Float(0)))); });
    f.Add("function Sin(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(std::sin(c.Float(0))); });
    f.Add("function Cos(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(std::cos(c.Float(0))); });
    f.Add("function ArcTan(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(std::atan(c.Float(0))); });
    f.Add("function Exp(X: Extended): Extended",
        [](TScriptCall& c) { c.Result = TValue::Float(CheckedMath(c.Float(0), std::exp(c.Float(0)))); });
    f.Add("function Ln(X: Extended): Extended", [](TScriptCall& c) {
        const double v = c.Float(0);
        // Zero is caught here because its logarithm is minus infinity, which CheckedMath would
        // report as overflow. Negative numbers give NaN and fail there as an invalid operation.
        if (v == 0)
            Fail(TScriptErrorKind::DivByZero, "Floating point division by zero");
        c.Result = TValue::Float(CheckedMath(v, std::log(v)));
    });
    f.Add("function Power(Base, Exponent: Extended): Extended", [](TScriptCall& c) {
        c.Result = TValue::Float(CheckedMath(c.Float(0), std::pow(c.Float(0), c.Float(1))));
    });
    f.Add("function Pi: Extended", [](TScriptCall& c) { c.Result = TValue::Float(3.14159265358979323846); });
    f.Add("procedure Randomize", [](TScriptCall& c) {
        std::random_device rd;
        c.Run.Random().seed(static_cast<uint32_t>(rd()) ^ static_cast<uint32_t>(KtTickCount()));
    });
    f.Add("function GetTickCount: Cardinal", [](TScriptCall& c) {
        // Keeps the low 32 bits as a non-negative number, so the count starts again at 0 after
        // 4294967295.
        c.Result = TValue::Int(static_cast<int64_t>(static_cast<uint32_t>(KtTickCount())));
    });

    // ---- exceptions
    f.Add("procedure RaiseException(Ex: TIFException; const Msg: string)", [](TScriptCall& c) {
        const int t = static_cast<int>(c.Int(0));
        EScriptError e(KindOfType(t), ExceptionText(t, c.Arg(1).StrRef()));
        // Keeps the exact ordinal: raising type 14 yields an error of kind Exception, from which
        // ExceptionType alone would work out 20.
        e.TypeCode = t;
        throw e;
    });
    f.Add("function ExceptionType: TIFException", [](TScriptCall& c) {
        const EScriptError* e = c.Run.CurrentException();
        // Returns 0, erNoError, when no exception is being handled. An ordinal stored by
        // RaiseException wins; a negative TypeCode means none was stored, and the kind decides.
        c.Result = TValue::Int(!e ? 0 : e->TypeCode >= 0 ? e->TypeCode : ExceptionTypeOf(e->Kind));
    });
    f.Add("function ExceptionParam: string",
        [](TScriptCall& c) { c.Result = TValue::Str(CurrentError(c).what()); });
    f.Add("function GetExceptionMessage: string",
        [](TScriptCall& c) { c.Result = TValue::Str(CurrentError(c).what()); });
    f.Add("function ExceptionToString(Ex: TIFException; const Param: string): string", [](TScriptCall& c) {
        c.Result = TValue::Str(ExceptionText(static_cast<int>(c.Int(0)), c.Arg(1).StrRef()));
    });

    // ---- classes
    TScriptClass& obj = *classes.FindMutable("TObject");
    obj.Constructor("constructor Create", [](TScriptCall&) { return std::make_unique<TScriptObject>(); });
    // Frees the object but can't reach the caller's variable, which therefore stays assigned;
    // FreeAndNil also clears it.
    obj.Method("procedure Free", [](TScriptCall& c) { c.Run.FreeObject(c.Self); });
    obj.Method("function ClassName: string", [](TScriptCall& c) {
        const TScriptClass* cls = c.Run.ClassOf(c.Self);
        c.Result = TValue::Str(cls ? cls->Name : "TObject");
    });

    TScriptClass& ex = classes.Add("Exception");
    ex.Constructor("constructor Create(const Msg: string)",
        [](TScriptCall& c) { return std::make_unique<TScriptExceptionObject>(c.Str(0)); });
    // The first lambda reads and the second writes. If Self is not an exception object, reading
    // gives an empty string and writing does nothing.
    ex.Property(
        "property Message: string",
        [](TScriptCall& c) {
            auto* e = c.SelfAs<TScriptExceptionObject>();
            c.Result = TValue::Str(e ? e->Message : std::string());
        },
        [](TScriptCall& c) {
            if (auto* e = c.SelfAs<TScriptExceptionObject>())
                e->Message = c.Str(0);
        });
    // These add no members of their own; they give scripts distinct class names beneath Exception.
    for (const char* name : { "EConvertError", "EDivByZero", "ERangeError", "EAccessViolation",
             "EStackOverflow", "EOutOfMemory", "EMathError", "EVariantError" })
        classes.Add(name, "Exception");

    RegisterStringList(classes);
    RegisterStringRoutines(f);
    RegisterNumberRoutines(f);
    RegisterDateRoutines(f);

    // Comes last, when all the routines above have been added to the registry.
    f.MarkPure();
}

} // namespace KtScript
