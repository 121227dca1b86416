/*
 * Pins down the text helpers: numbers read from and written to text, rounding, trimming, cutting
 * and case mapping of UTF-8, hex and splitting. Most tests run a table of inputs and name the
 * failing one in the message. Failure is reported in three ways: the TryStrTo functions return
 * false, StrToInt and StrToFloat throw EConvertError, and StrToIntDef returns the caller's
 * default. The tests share no state and can run in any order.
 */
#include "app/KtStrUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct IntCase {
    const char* text;
    bool ok;
    // Compared only when ok is true; in the refused rows the 0 is a filler.
    int32_t value;
};

TEST(KtStrUtils, IntegerConversionAcceptsDecimalAndBothHexPrefixes)
{
    // Decimal text must fit the signed range, but hex may fill all 32 bits: $FFFFFFFF is taken as
    // the bit pattern of -1, while 2147483648 is refused and $100000000 needs a 33rd bit. A sign
    // goes before the prefix, so -$10 is -16. Blanks are accepted in front but not behind.
    const IntCase cases[] = {
        { "0", true, 0 },
        { "123", true, 123 },
        { "-17", true, -17 },
        { "+5", true, 5 },
        { "0x1A", true, 26 },
        { "0X1a", true, 26 },
        { "$FF", true, 255 },
        { "-$10", true, -16 },
        { "  42", true, 42 },
        { "$FFFFFFFF", true, -1 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, INT32_MIN },
        { "2147483648", false, 0 },
        { "$100000000", false, 0 },
        { "", false, 0 },
        { "abc", false, 0 },
        { "12a", false, 0 },
        { "42 ", false, 0 },
        { "0x", false, 0 },
        { "$", false, 0 },
        { "-", false, 0 },
        { "1.5", false, 0 },
        { "1e3", false, 0 },
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(KtStrUtils, InvalidIntegerCarriesThePlatformMessage)
{
    // Written as try and catch because the wording of the message is checked, including the quoted
    // input. FAIL is reached only if nothing was thrown.
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"abc\" is an invalid integer");
    }
    EXPECT_EQ(StrToIntDef("abc", 9600), 9600);
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
}

TEST(KtStrUtils, FloatConversionUsesThePointWhateverTheLocale)
{
    // Unlike the integers, floats may have blanks on both sides. Too large a value (1e999) is
    // refused, but one too small to represent (1e-999) is accepted as 0. The words inf and nan are
    // not numbers here.
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        { "1.5", true, 1.5 },
        { "-0.25", true, -0.25 },
        { " 12.3 ", true, 12.3 },
        { ".5", true, 0.5 },
        { "5.", true, 5.0 },
        { "1e3", true, 1000.0 },
        { "2.5E-2", true, 0.025 },
        { "+7", true, 7.0 },
        { "1,5", false, 0 },
        { "", false, 0 },
        { "inf", false, 0 },
        { "nan", false, 0 },
        { "1e", false, 0 },
        { "--1", false, 0 },
        { "1.2.3", false, 0 },
        { ".", false, 0 },
        { "1e999", false, 0 },
        { "1e-999", true, 0.0 },
    };
    for (const auto& c : cases) {
        // No row expects -1, so a conversion that reports success without storing a value is
        // noticed, even for the row that expects 0.
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(KtStrUtils, FixedAndGeneralFormatting)
{
    EXPECT_EQ(FormatFixed(12.3, 1), "12.3");
    EXPECT_EQ(FormatFixed(12.0, 0), "12");
    EXPECT_EQ(FormatFixed(-3.14159, 3), "-3.142");
    // -0.04 rounds to zero at one decimal, and the minus sign must go with it.
    EXPECT_EQ(FormatFixed(-0.04, 1), "0.0");
    EXPECT_EQ(FormatFixed(1234567.0, 2), "1234567.00");
    EXPECT_EQ(FloatToStr(1000), "1000");
    EXPECT_EQ(FloatToStr(0.5), "0.5");
    // FloatToStr keeps 15 significant digits: three before the point and twelve after it.
    // Exponents, as in the next two checks, carry no plus sign and no padding.
    EXPECT_EQ(FloatToStr(2500.0 / 3.0), "833.333333333333");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(0.00001), "1E-5");
    EXPECT_EQ(FloatToStr(-2.5), "-2.5");
    EXPECT_EQ(FloatToStr(0), "0");
}

TEST(KtStrUtils, RoundingGoesHalfToEven)
{
    // Only exact ties go to the even neighbour: 2.5 gives 2 and -7.5 gives -8, whereas 2.5001 is
    // past the tie and gives 3.
    const std::pair<double, int64_t> cases[] = { { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { 0.5, 0 }, { 1.5, 2 },
        { 2.4999, 2 }, { 2.5001, 3 }, { -7.5, -8 } };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.first), c.second) << c.first;
    // 1e19 is above the int64_t maximum of about 9.22e18, and NaN has no integer value, so both
    // throw instead of returning a number.
    EXPECT_THROW(RoundHalfEven(1e19), EInvalidOp);
    EXPECT_THROW(RoundHalfEven(std::nan("")), EInvalidOp);
}

TEST(KtStrUtils, TrimRemovesBlanksAndControlBytesOnly)
{
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    // The byte \x01 is trimmed like a blank, and the blanks before it go as well.
    EXPECT_EQ(TrimRight("  x \x01"), "  x");
    EXPECT_EQ(Trim("\xD0\x9E "), "\xD0\x9E"); // UTF-8 bytes are above the space
    EXPECT_EQ(Trim(""), "");
}

TEST(KtStrUtils, Utf8CuttingNeverSplitsACharacter)
{
    const std::string ru = "\xD0\x9F\xD1\x83\xD1\x81\xD0\xBA"; // four Cyrillic letters
    EXPECT_EQ(Utf8Length(ru), 4u);
    // The count is in characters: two letters of two bytes each make four bytes. A count beyond
    // the end, as in the next check, returns the whole text.
    EXPECT_EQ(Utf8Left(ru, 2), "\xD0\x9F\xD1\x83");
    EXPECT_EQ(Utf8Left("abc", 10), "abc");
    // A broken sequence counts byte by byte instead of swallowing neighbours.
    EXPECT_EQ(Utf8Length("\xD0"
                         "a"),
        2u);
    EXPECT_EQ(ShortText(std::string(300, 'x')).size(), 255u);
}

TEST(KtStrUtils, Utf8CaseMapsLatinGreekAndCyrillicOneToOne)
{
    const struct {
        const char* lower;
        const char* upper;
    } pairs[] = {
        { "abc xyz", "ABC XYZ" }, { "\xC3\xA0\xC3\xA9\xC3\xBE", "\xC3\x80\xC3\x89\xC3\x9E" }, // à é þ
        { "\xC3\xBF", "\xC5\xB8" }, // ÿ Ÿ
        { "\xC4\x81\xC4\xBA\xC5\xBE", "\xC4\x80\xC4\xB9\xC5\xBD" }, // ā ĺ ž
        { "\xCE\xB1\xCF\x89\xCE\xAC", "\xCE\x91\xCE\xA9\xCE\x86" }, // α ω ά
        { "\xD0\xB0\xD1\x8F\xD1\x91\xD1\x97", "\xD0\x90\xD0\xAF\xD0\x81\xD0\x87" }, // а я ё ї
        { "\xD2\x91", "\xD2\x90" }, // ґ Ґ
    };
    // Each pair is checked in both directions, so only letters that map back to themselves belong
    // in the table. Final sigma does not, since its capital goes down to the ordinary sigma.
    for (const auto& p : pairs) {
        EXPECT_EQ(Utf8UpperCase(p.lower), p.upper) << p.lower;
        EXPECT_EQ(Utf8LowerCase(p.upper), p.lower) << p.upper;
    }
    // Final sigma goes up to sigma; ß, ×, ÷, digits, three-byte characters
    // and stray bytes pass unchanged.
    EXPECT_EQ(Utf8UpperCase("\xCF\x82"), "\xCE\xA3");
    for (const char* same : { "\xC3\x9F", "\xC3\x97\xC3\xB7", "123 -+", "\xE2\x82\xAC", "\xD0", "\xFF" }) {
        EXPECT_EQ(Utf8UpperCase(same), same);
        EXPECT_EQ(Utf8LowerCase(same), same);
    }
    // A stray lead byte must not swallow its neighbour, so the a is still raised. The literal is
    // split because a is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(Utf8UpperCase("\xD0"
                            "a"),
        "\xD0"
        "A");
}

TEST(KtStrUtils, HexAndSplitHelpers)
{
    // The second argument is the width, filled with leading zeros.
    EXPECT_EQ(IntToHex(0x1A2C, 8), "00001A2C");
    EXPECT_EQ(IntToHex(0xC0, 2), "C0");
    // Empty fields are kept, so two commas always make three fields.
    EXPECT_EQ(SplitString("a,,b", ',').size(), 3u);
    EXPECT_EQ(SplitString("", ',').size(), 1u);
}

} // namespace
