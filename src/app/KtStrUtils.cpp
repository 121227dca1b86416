/*
 * Converts text to and from numbers, trims and splits strings, and cuts or case-maps UTF-8.
 * Integer parsing runs in two stages: ParseIntMagnitude reads sign, base and an unsigned 64-bit
 * magnitude, then the 32-bit and 64-bit callers apply their own limits. The Try functions do the
 * work and write their result only on success; the throwing and defaulting forms wrap them. The
 * UTF-8 functions step through the bytes with Utf8SeqLen, and both case directions go through
 * MapCase, with UpperOf searching LowerOf backwards. Nothing here keeps state between calls.
 */
#include "app/KtStrUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

bool IsBlank(char c)
{
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there, count as
    // blank and be trimmed away.
    return static_cast<unsigned char>(c) <= ' ';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses sign, prefix and digits into a magnitude. `hex` tells which base was
// used so the callers can apply their own range rules.
bool ParseIntMagnitude(const std::string& s, bool& negative, bool& hex, uint64_t& magnitude)
{
    size_t i = 0;
    const size_t n = s.size();
    // Only spaces and tabs are skipped, and only in front; a trailing blank reaches the digit loop
    // and makes the text invalid.
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    hex = false;
    if (i < n && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix alone, such as "-", "$" or "0x", has no digits and is refused, as is an
    // empty text.
    if (i >= n)
        return false;
    magnitude = 0;
    const uint64_t base = hex ? 16 : 10;
    for (; i < n; ++i) {
        const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            return false;
        // Checked before multiplying, since unsigned overflow would wrap unnoticed. With
        // 1844674407370955161 read so far in base 10, a next digit 5 gives exactly 2^64 - 1 and
        // passes, while 6 lowers the limit to 1844674407370955160 and is refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / base)
            return false;
        magnitude = magnitude * base + static_cast<uint64_t>(d);
    }
    return true;
}

std::string InvalidInteger(const std::string& s)
{
    return "\"" + s + "\" is an invalid integer";
}
std::string InvalidFloat(const std::string& s)
{
    return "\"" + s + "\" is an invalid float";
}

} // namespace

bool TryStrToInt(const std::string& s, int32_t& out)
{
    bool negative = false, hex = false;
    uint64_t m = 0;
    if (!ParseIntMagnitude(s, negative, hex, m))
        return false;
    if (hex) {
        if (m > 0xFFFFFFFFull)
            return false;
        const auto bits = static_cast<uint32_t>(m);
        const auto v = static_cast<int32_t>(bits); // two's complement wrap, as the platform did
        // The negation is done on unsigned bits, where it wraps: "-$1" gives 0xFFFFFFFF, which is
        // -1, and "-$80000000" stays -2147483648.
        out = negative ? static_cast<int32_t>(0u - bits) : v;
        return true;
    }
    if (negative) {
        // The negative side reaches one further than the positive one; 2147483648 itself does not
        // fit int32_t, so it is negated in 64 bits first.
        if (m > 2147483648ull)
            return false;
        out = static_cast<int32_t>(-static_cast<int64_t>(m));
    } else {
        if (m > 2147483647ull)
            return false;
        out = static_cast<int32_t>(m);
    }
    return true;
}

int32_t StrToInt(const std::string& s)
{
    int32_t v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(InvalidInteger(s));
    return v;
}

// Text that is out of range gets def just like text that is no number.
int32_t StrToIntDef(const std::string& s, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToInt64(const std::string& s, int64_t& out)
{
    bool negative = false, hex = false;
    uint64_t m = 0;
    if (!ParseIntMagnitude(s, negative, hex, m))
        return false;
    if (hex) {
        // The magnitude already fits 64 bits, so hexadecimal needs no range test here:
        // "$FFFFFFFFFFFFFFFF" is -1.
        out = static_cast<int64_t>(negative ? 0 - m : m);
        return true;
    }
    if (negative) {
        if (m > 9223372036854775808ull)
            return false;
        // 2^63 has no positive int64_t to negate, so the minimum is given directly.
        out = m == 9223372036854775808ull ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(m);
    } else {
        if (m > 9223372036854775807ull)
            return false;
        out = static_cast<int64_t>(m);
    }
    return true;
}

int64_t StrToInt64(const std::string& s)
{
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(InvalidInteger(s));
    return v;
}

std::string IntToStr(int64_t v)
{
    return std::to_string(v);
}

std::string IntToHex(uint64_t v, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string r;
    // Digits are taken from the low end and put in front; the loop body runs at least once so that
    // 0 gives "0". IntToHex(255, 4) builds "F", "FF", then pads to "00FF".
    do {
        r.insert(r.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(r.size()) < digits)
        r.insert(r.begin(), '0');
    return r;
}

bool TryStrToFloat(const std::string& s, double& out)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    if (b == e)
        return false;
    // Validate the syntax ourselves: from_chars would also take "inf" and "nan".
    size_t i = b;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    // from_chars accepts '-' but not '+', so the sign stays out of its range and is applied at the
    // end.
    const size_t numberStart = i;
    size_t digits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < e && s[i] == '.') {
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "e5" do not.
    if (digits == 0)
        return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // An 'e' needs digits after it, so "1e" and "1e+" are refused.
        if (expDigits == 0)
            return false;
    }
    if (i != e)
        return false;
    double v = 0;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + e;
    // from_chars does not take a leading '.'; "x.5" is read as "0.5".
    std::string patched;
    if (*first == '.') {
        patched = "0" + std::string(first, last);
        first = patched.data();
        last = patched.data() + patched.size();
    }
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is not a number we can use.
        const std::string num(first, last);
        // from_chars reports both extremes with the same code, so the text decides. With an
        // exponent its sign counts: 1e-400 becomes 0 and 1e400 fails. Without one, the first
        // non-zero digit must stand after the point.
        const size_t ePos = num.find_first_of("eE");
        const bool tiny = ePos != std::string::npos ? num.compare(ePos + 1, 1, "-") == 0
                                                    : num.find_first_not_of("0.") > num.find('.');
        if (!tiny)
            return false;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;
    }
    out = negative ? -v : v;
    return true;
}

double StrToFloat(const std::string& s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(InvalidFloat(s));
    return v;
}

double StrToFloatDef(const std::string& s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

std::string FormatFixed(double v, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // The cap keeps the result within buf: a double has at most 309 digits before the point, which
    // with sign, point and 30 decimals makes 341 characters.
    if (decimals > 30)
        decimals = 30;
    if (!std::isfinite(v))
        return std::isnan(v) ? "Nan" : (v > 0 ? "+Inf" : "-Inf");
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string r(buf, res.ptr);
    // A value that rounds to zero is shown without a sign ("-0.0" reads as a fault).
    if (!r.empty() && r[0] == '-' && r.find_first_not_of("0.", 1) == std::string::npos)
        r.erase(0, 1);
    return r;
}

std::string FloatToStr(double v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? "Nan" : (v > 0 ? "+Inf" : "-Inf");
    // This also catches -0.0, which would otherwise come out as "-0".
    if (v == 0)
        return "0";
    char buf[64];
    // Fifteen digits hide binary noise: 0.1 + 0.2 gives "0.3". The exponent form starts at 1e15
    // and, for small values, below 0.0001.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string r(buf, res.ptr);
    // to_chars gives "1e+20" / "1e-05"; the program writes "1E20" / "1E-5".
    const size_t epos = r.find('e');
    if (epos == std::string::npos)
        return r;
    std::string mant = r.substr(0, epos);
    std::string exp = r.substr(epos + 1);
    std::string sign;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        if (exp[0] == '-')
            sign = "-";
        exp.erase(0, 1);
    }
    // At least one digit must remain, so "05" becomes "5" but "0" would stay.
    while (exp.size() > 1 && exp[0] == '0')
        exp.erase(0, 1);
    return mant + "E" + sign + exp;
}

// Gives 2 for 2.5 and 4 for 3.5. The range tests are written negated because every comparison with
// NaN is false, so NaN throws as well.
int64_t RoundHalfEven(double v)
{
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(v > -9223372036854775808.0 - 1.0) || !(v < 9223372036854775808.0))
        throw EInvalidOp("Invalid floating point operation");
    // nearbyint follows the current rounding mode; ties go to even only while that is the default
    // one.
    const double r = std::nearbyint(v);
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

std::string TrimLeft(const std::string& s)
{
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    // For an all-blank text b equals the size, where substr still gives an empty string instead of
    // throwing.
    return s.substr(b);
}

std::string TrimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

std::string Trim(const std::string& s)
{
    return TrimLeft(TrimRight(s));
}

std::string UpperCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> SplitString(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        // What follows the last separator is a piece even when empty, so "a," gives "a" and "".
        if (p == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

namespace
{

// Length of the UTF-8 sequence starting at s[i]; a broken sequence counts as
// one byte so that stray bytes never swallow their neighbours.
size_t Utf8SeqLen(const std::string& s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // Continuation bytes and 0xC0 or 0xC1 match no branch below and keep length 1.
    size_t len = 1;
    if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    else if (c >= 0xE0)
        len = 3;
    else if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    // The 0xE0 test above also takes in 0xF5 and up, which start no sequence.
    if (c >= 0xF5)
        len = 1;
    // A sequence cut off by the end of the text is broken too; this test also keeps the loop below
    // inside the string.
    if (i + len > s.size())
        return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return len;
}

} // namespace

size_t Utf8Length(const std::string& s)
{
    size_t count = 0;
    // Each step is at least one byte, so the loop ends on broken text too.
    for (size_t i = 0; i < s.size(); i += Utf8SeqLen(s, i))
        ++count;
    return count;
}

std::string Utf8Left(const std::string& s, size_t count)
{
    size_t i = 0;
    // A count beyond the text gives the whole text. For "aéb" and 2 the index goes 0, 1, 3, so the
    // two bytes of "é" stay together.
    while (i < s.size() && count > 0) {
        i += Utf8SeqLen(s, i);
        --count;
    }
    return s.substr(0, i);
}

namespace
{

// The lower-case partner of an upper-case letter, or 0.
uint32_t LowerOf(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    // 0xD7 is the multiplication sign and 0x3A2 is unassigned; both lie inside letter ranges and
    // must not be mapped.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c == 0x4C0)
        return 0x4CF;
    // Pairs in which the upper-case letter has the even code.
    if (((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)
            || (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        && c % 2 == 0)
        return c + 1;
    // ... and those in which it has the odd one.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE))
        && c % 2 == 1)
        return c + 1;
    return 0;
}

// Finds the partner by trying the distances LowerOf adds. For "é" (0xE9), distance 1 fails because
// LowerOf(0xE8) is 0, then 32 gives 0xC9, whose lower case is 0xE9. A new distance in LowerOf
// needs an entry in this list or a case of its own.
uint32_t UpperOf(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // The partner lies above c, so the downward search below cannot find it.
    if (c == 0xFF)
        return 0x178;
    if (c == 0x3C2) // final sigma
        return 0x3A3;
    if (c == 0x4CF)
        return 0x4C0;
    // Every letter whose lower-case partner is c; the partner is at most 80 below.
    for (uint32_t d : { 1u, 32u, 37u, 63u, 80u })
        if (c > d && LowerOf(c - d) == c)
            return c - d;
    // These two accented Greek letters are 38 and 64 above their capitals, distances the search
    // does not try.
    if (c == 0x3AC)
        return 0x386;
    if (c == 0x3CC)
        return 0x38C;
    return 0;
}

std::string MapCase(const std::string& s, bool upper)
{
    std::string out;
    // A mapped letter keeps its length, one byte for one or two for two, so the result is exactly
    // as long as s.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SeqLen(s, i);
        const auto b0 = static_cast<unsigned char>(s[i]);
        uint32_t c = b0;
        // Joins five bits of the lead byte with six of the next: C3 A9 gives 0xC0 | 0x29, that is
        // 0xE9.
        if (len == 2)
            c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        if (len > 2 || (len == 1 && b0 >= 0x80)) {
            out.append(s, i, len); // nothing to map beyond U+07FF, nor in stray bytes
            i += len;
            continue;
        }
        const uint32_t m = upper ? UpperOf(c) : LowerOf(c);
        if (m == 0) {
            out.append(s, i, len);
        } else if (m < 0x80) {
            out += static_cast<char>(m);
        } else {
            // Two bytes suffice because the highest partner is below U+0800; 0xC9 becomes C3 89.
            out += static_cast<char>(0xC0 | (m >> 6));
            out += static_cast<char>(0x80 | (m & 0x3F));
        }
        i += len;
    }
    return out;
}

} // namespace

std::string Utf8UpperCase(const std::string& s)
{
    return MapCase(s, true);
}

std::string Utf8LowerCase(const std::string& s)
{
    return MapCase(s, false);
}
