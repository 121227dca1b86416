// Number and variant routines: FloatToStrF, Odd, VarType and its codes.
#include "script/ScriptRuntime.h"

#include "app/KtStrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KtScript
{

// The list is built on the first call, and the reference stays valid afterwards. VarTypeOf returns
// some of these codes as plain numbers, so keep the two in step.
const std::vector<std::pair<std::string, int>>& VariantTypeCodes()
{
    static const std::vector<std::pair<std::string, int>> codes = {
        { "varEmpty", 0 },
        { "varNull", 1 },
        { "varSmallint", 2 },
        { "varInteger", 3 },
        { "varSingle", 4 },
        { "varDouble", 5 },
        { "varCurrency", 6 },
        { "varDate", 7 },
        { "varOleStr", 8 },
        { "varDispatch", 9 },
        { "varError", 10 },
        { "varBoolean", 11 },
        { "varVariant", 12 },
        { "varUnknown", 13 },
        { "varShortInt", 16 },
        { "varByte", 17 },
        { "varWord", 18 },
        { "varLongWord", 19 },
        { "varInt64", 20 },
        { "varStrArg", 0x48 },
        { "varString", 0x100 },
        { "varAny", 0x101 },
        { "varUString", 0x102 },
        { "varTypeMask", 0xFFF },
        { "varArray", 0x2000 },
        { "varByRef", 0x4000 },
    };
    return codes;
}

namespace
{

// The decimal digits of |v| rounded to n significant ones, half away from
// zero as the platform's float formatting does (from the 17 digits that
// tell a double exactly): "1235" and the position of the decimal point
// (0.1235 * 10^point).
struct TDigits {
    // Digits only, without sign or point. Point can be zero or negative: 0.001234 is "1234" with
    // Point -2.
    std::string D;
    int Point = 0;
};

TDigits SignificantDigits(double v, int n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(v)); // d.dddddddddddddddde±x: 17 digits
    std::string all;
    all += buf[0];
    // Skips the leading digit and the decimal separator behind it.
    all.append(buf + 2, 16);
    TDigits r;
    // printf puts one digit before the point, TDigits none, hence the + 1: 1234.5 prints with e+03
    // and gets Point 4.
    r.Point = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    if (v == 0) {
        r.D = "0";
        r.Point = 1;
        return r;
    }
    n = std::max(1, std::min(n, 17));
    std::string d = all.substr(0, static_cast<size_t>(n));
    if (n < 17 && all[static_cast<size_t>(n)] >= '5') {
        int i = n - 1;
        // Carries through nines. 9.99 to two digits starts as "99", turns into "00" and then "10"
        // with Point raised from 1 to 2; dropping the last zero keeps the length at n.
        while (i >= 0 && d[static_cast<size_t>(i)] == '9')
            d[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.insert(d.begin(), '1');
            d.pop_back();
            ++r.Point;
        } else {
            ++d[static_cast<size_t>(i)];
        }
    }
    r.D = d;
    return r;
}

// Digits of |v| rounded to `decimals` places: the integer part and the fraction.
void FixedDigits(double v, int decimals, std::string& whole, std::string& frac)
{
    const TDigits probe = SignificantDigits(v, 17);
    // The significant digits that reach the last decimal: 123.456 with two decimals keeps 3 + 2 =
    // 5, "12346", later split into 123 and 46.
    const int keep = std::max(0, probe.Point + decimals);
    TDigits d = keep > 0 ? SignificantDigits(v, keep) : TDigits { "0", 1 };
    if (keep == 0 && v != 0) {
        // Everything is below the last kept place: 0.5 and more of it rounds up.
        const TDigits first = SignificantDigits(v, 1);
        const bool up = first.Point == -decimals && first.D[0] >= '5';
        d = up ? TDigits { "1", 1 - decimals } : TDigits { "0", 1 };
    }
    std::string digits = d.D;
    int point = d.Point;
    if (digits == "0")
        point = 1;
    // Place the point: pad with zeros on either side as needed.
    if (point <= 0) {
        // 0.00123 with five decimals arrives as "123" with point -2; three zeros make it "000123",
        // so whole is "0" and frac "00123".
        digits.insert(0, static_cast<size_t>(-point + 1), '0');
        point = 1;
    }
    // Rounding may carry: 9.99 to one decimal is "10" with point 2 and needs another zero for "10"
    // and "0". It also fills up numbers longer than the 17 digits available.
    while (static_cast<int>(digits.size()) < point + decimals)
        digits += '0';
    whole = digits.substr(0, static_cast<size_t>(point));
    frac = digits.substr(static_cast<size_t>(point), static_cast<size_t>(decimals));
}

// Exponent(5, 2, true) is "E+05", Exponent(5, 0, false) is "E5"; a minus is written in either
// case.
std::string Exponent(int e, int minDigits, bool plus)
{
    std::string digits = std::to_string(std::abs(e));
    while (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, 1, '0');
    return std::string("E") + (e < 0 ? "-" : plus ? "+" : "") + digits;
}

std::string Grouped(const std::string& whole)
{
    std::string out;
    const size_t n = whole.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes wherever the digits still to come are a multiple of three, as in 1,234,567.
        // whole must carry no sign, which would be counted as a digit.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    return out;
}

std::string General(double v, int precision, int digits)
{
    const TDigits d = SignificantDigits(v, precision);
    std::string m = d.D;
    while (m.size() > 1 && m.back() == '0')
        m.pop_back();
    const std::string sign = v < 0 ? "-" : "";
    if (v == 0)
        return "0";
    // Scientific form is for numbers with more integer digits than the precision or with Point
    // below -3: 0.0001 has Point -3 and stays plain, 0.00001 becomes "1E-5".
    if (d.Point > precision || d.Point < -3) {
        std::string r = sign + m.substr(0, 1);
        if (m.size() > 1)
            r += "." + m.substr(1);
        return r + Exponent(d.Point - 1, digits, false);
    }
    std::string whole, frac;
    if (d.Point <= 0) {
        whole = "0";
        frac = std::string(static_cast<size_t>(-d.Point), '0') + m;
    } else if (static_cast<int>(m.size()) <= d.Point) {
        // Puts back the zeros stripped above: 1200 is "12" with Point 4.
        whole = m + std::string(static_cast<size_t>(d.Point) - m.size(), '0');
    } else {
        whole = m.substr(0, static_cast<size_t>(d.Point));
        frac = m.substr(static_cast<size_t>(d.Point));
    }
    return sign + whole + (frac.empty() ? "" : "." + frac);
}

std::string FloatToStrF(double v, int64_t format, int64_t precision, int64_t digits)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    // Clamped while still 64 bits wide, so a huge argument from a script cannot wrap when narrowed
    // to int.
    const int p = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(precision, 17)));
    const int dg = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(digits, 18)));
    switch (format) {
    case 1: { // ffExponent
        const TDigits d = SignificantDigits(v, p);
        std::string r = (v < 0 ? "-" : "") + d.D.substr(0, 1);
        if (d.D.size() > 1)
            r += "." + d.D.substr(1);
        return r + Exponent(v == 0 ? 0 : d.Point - 1, std::min(dg, 4), true);
    }
    case 2: // ffFixed
    case 3: // ffNumber
    case 4: { // ffCurrency: as ffNumber; no regional currency symbol is read
        // A number whose integer part needs more digits than the precision allows is shown in
        // general form: 1234567 with precision 6 gives "1.23457E6".
        if (v != 0 && SignificantDigits(v, p).Point > p)
            return General(v, p, 0);
        std::string whole, frac;
        FixedDigits(v, dg, whole, frac);
        // A value that rounds to nothing loses its minus: -0.001 with two decimals is "0.00".
        const bool zero = whole.find_first_not_of('0') == std::string::npos
            && frac.find_first_not_of('0') == std::string::npos;
        std::string r = (v < 0 && !zero ? "-" : "") + (format == 2 ? whole : Grouped(whole));
        return frac.empty() ? r : r + "." + frac;
    }
    default: // ffGeneral
        return General(v, p, std::min(dg, 4));
    }
}

int VarTypeOf(const TValue& v)
{
    switch (v.K) {
    case TVKind::Empty:
        // Empty and Null share one kind; a payload of 1 marks Null.
        return v.u.I == 1 ? 1 : 0;
    case TVKind::Int:
        // The code depends on the value: 5000000000 does not fit 32 bits and reports 20.
        return v.u.I >= INT32_MIN && v.u.I <= INT32_MAX ? 3 : 20;
    case TVKind::Bool:
        return 11;
    case TVKind::Float:
        return 5;
    case TVKind::Char:
    case TVKind::Str:
        return 0x100;
    case TVKind::Arr:
        return 0x2000 | 12;
    default:
        return 13; // varUnknown
    }
}

} // namespace

void RegisterNumberRoutines(TScriptFunctionRegistry& f)
{
    f.Add("function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): string",
        [](TScriptCall& c) {
            c.Result = TValue::Str(FloatToStrF(c.Float(0), c.Int(1), c.Int(2), c.Int(3)));
        });
    // The lowest bit is also right for negative numbers, where -3 % 2 would be -1.
    f.Add("function Odd(X: Int64): Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool((c.Int(0) & 1) != 0); });
    f.Add("function VarType(const V: Variant): Word",
        [](TScriptCall& c) { c.Result = TValue::Int(VarTypeOf(c.Arg(0))); });
    // Null and Empty are kept apart: VarIsNull is false for an empty variant, and VarIsEmpty is
    // false for Null.
    f.Add("function VarIsNull(const V: Variant): Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(VarTypeOf(c.Arg(0)) == 1); });
    f.Add("function VarIsEmpty(const V: Variant): Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(VarTypeOf(c.Arg(0)) == 0); });
}

} // namespace KtScript
