// The text conversions every part of the program relies on. Nobody else
// parses or formats numbers: '.' is the decimal separator whatever the
// locale, integers accept "0x" and "$" hexadecimal prefixes, and integer
// rounding goes half to even.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A text that does not convert. The message is the one users see in logs:
// "abc" is an invalid integer / "abc" is an invalid float.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Division by zero in the value coding (coefficient A of 0).
class EZeroDivide : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A floating-point result that does not fit the integer it must become.
class EInvalidOp : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// ---- integers --------------------------------------------------------------
// Optional leading blanks, optional sign, then decimal digits or a "0x"/"0X"/"$"
// hexadecimal prefix followed by hex digits. Nothing may follow the digits.
// 32-bit: decimal must fit a signed 32-bit integer; hexadecimal may take all
// 32 bits ($FFFFFFFF is -1), as the platform's conversion did.
bool TryStrToInt(const std::string& s, int32_t& out);
int32_t StrToInt(const std::string& s); // throws EConvertError
int32_t StrToIntDef(const std::string& s, int32_t def);
bool TryStrToInt64(const std::string& s, int64_t& out);
int64_t StrToInt64(const std::string& s); // throws EConvertError

std::string IntToStr(int64_t v);
// Upper-case hexadecimal, at least `digits` digits (zero padded).
std::string IntToHex(uint64_t v, int digits);

// ---- floating point ---------------------------------------------------------
// Blanks around the number are allowed; the number itself is an optional sign,
// digits with an optional '.' fraction and an optional exponent. No locale, no
// thousands separators, no "inf"/"nan".
bool TryStrToFloat(const std::string& s, double& out);
double StrToFloat(const std::string& s); // throws EConvertError
double StrToFloatDef(const std::string& s, double def);

// Fixed-point notation with exactly `decimals` digits after '.', no point when
// decimals is 0, '-' for negative numbers. The last digit is rounded from the
// exact binary value.
std::string FormatFixed(double v, int decimals);
// The shortest form with up to 15 significant digits: 1000, 0.5,
// 833.333333333333, 1E20, 1E-5.
std::string FloatToStr(double v);

// Round to the nearest integer, ties to the even one. Throws EInvalidOp when
// the result does not fit 64 bits (or v is not a number).
int64_t RoundHalfEven(double v);

// ---- text -----------------------------------------------------------------
// Removes bytes up to and including the space (0..32) from the ends.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
// ASCII case mapping only; other bytes (UTF-8 sequences) pass unchanged.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
bool StartsWith(const std::string& s, const std::string& prefix);
// Splits at every occurrence of `sep`; "a,,b" gives three pieces, "" gives one.
std::vector<std::string> SplitString(const std::string& s, char sep);

// ---- UTF-8 aware cutting ------------------------------------------------------
// Number of characters (code points) in a UTF-8 text; stray bytes count as one.
size_t Utf8Length(const std::string& s);
// The first `count` characters, never splitting a multi-byte sequence.
std::string Utf8Left(const std::string& s, size_t count);
// Short texts of the model hold at most 255 characters.
inline std::string ShortText(const std::string& s)
{
    return Utf8Left(s, 255);
}

// Letter case of Latin, Greek and Cyrillic letters in a UTF-8 text, one
// character to one (no "ß" to "SS"); everything else passes unchanged.
std::string Utf8UpperCase(const std::string& s);
std::string Utf8LowerCase(const std::string& s);
