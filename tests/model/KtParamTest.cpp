#include "ModelTestUtil.h"
#include "support/TempDir.h"

#include "app/KtStrUtils.h"
#include "app/ModbusCodes.h"

#include <gtest/gtest.h>

namespace
{

// The one parameter "P" of a description whose parameter block is `lines`.
struct TOneParam {
    std::unique_ptr<TKtDevice> Device;
    TKtParam* P = nullptr;
    explicit TOneParam(const std::string& lines)
    {
        std::string error;
        Device = ParseDescription("GROUP=G\nPARAM=P\nADDR=1\n" + lines, &error);
        EXPECT_EQ(error, "") << lines;
        P = Device->FindParamByName("P");
    }
};

struct TCodingCase {
    const char* lines;
    int32_t raw;
    const char* text;
};

TEST(ValueCoding, RawToTextFollowsCodingTable)
{
    const TCodingCase cases[] = {
        // integer coding, A 1 and B 0
        { "", 65535, "65535" },
        { "SIGNED\n", 65535, "-1" },
        { "SIGNED\n", 32767, "32767" },
        { "SIGNED\n", 32768, "-32768" },
        // fixed point
        { "A=0.1\nDECIMAL=1\n", 123, "12.3" },
        { "A=0.1\nDECIMAL=1\nSIGNED\n", 65535, "-0.1" },
        { "A=0.01\nDECIMAL=2\nSIGNED\n", 65436, "-1.00" },
        { "MODE=FLOAT\n", 7, "7" },
        { "A=0.5\nDECIMAL=3\n", 3, "1.500" },
        // integer coding chosen after a coefficient: wraps to 16 bits
        { "A=100\nMODE=INT\n", 1000, "34464" },
        // ties go to the even integer
        { "A=0.5\nMODE=INT\n", 5, "2" },
        { "A=0.5\nMODE=INT\n", 7, "4" },
        { "A=0.5\nMODE=INT\nSIGNED\n", 65531, "-2" },
        // an empty B is an offset of one, not zero
        { "B=\nMODE=INT\n", 5, "6" },
        // negative unsigned results wrap; signed ones do not
        { "B=-10\nMODE=INT\n", 5, "65531" },
        { "B=-10\nMODE=INT\nSIGNED\n", 5, "-5" },
        // signed integer coding is written with 64 bits, never truncated
        { "A=100000\nMODE=INT\nSIGNED\n", 65535, "-100000" },
        // a coefficient that starts with neither digit, '-', '[' nor '@' is 1
        { "A=x5\nMODE=INT\n", 9, "9" },
        // only the low 16 bits of the raw value count
        { "", 65536 + 12, "12" },
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        ASSERT_NE(t.P, nullptr);
        EXPECT_EQ(RawToText(nullptr, *t.P, c.raw), c.text) << c.lines << " raw " << c.raw;
    }
}

struct TEntryCase {
    const char* lines;
    const char* text;
    uint16_t raw;
};

TEST(ValueCoding, TextToRawScalesRoundsAndWraps)
{
    const TEntryCase cases[] = {
        { "", "123", 123 }, { "", " 0x10 ", 16 }, { "", "$FF", 255 }, { "", "-1", 65535 },
        { "SIGNED\n", "-2", 65534 }, { "A=0.1\nDECIMAL=1\n", "12.34", 123 },
        { "A=0.5\nDECIMAL=1\n", "1.25", 2 }, // 2.5 rounds to even
        { "A=0.5\nDECIMAL=1\n", "1.75", 4 }, { "A=0.1\nDECIMAL=1\nSIGNED\n", "-0.1", 65535 },
        { "A=100\nMODE=INT\n", "250", 2 }, // 2.5 rounds to even
        { "B=10\nMODE=INT\n", "15", 5 }, { "A=2\nB=1\n", "7", 3 },
        { "", "70000", 70000 & 0xFFFF }, // low 16 bits; limits are the editor's business
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        ASSERT_NE(t.P, nullptr);
        EXPECT_EQ(TextToRaw(nullptr, *t.P, c.text), c.raw) << c.lines << " text " << c.text;
    }
}

struct TRangeCase {
    const char* lines;
    const char* text;
    int32_t raw; // -1: refused
    const char* range; // the range the refusal names
};

TEST(ValueCoding, ValueForTheDriveMustFitTheRegisterUnderItsCoding)
{
    const TRangeCase cases[] = {
        // unsigned integer coding
        { "", "65535", 65535, "" },
        { "", "65536", -1, "0 .. 65535" },
        { "", "-1", -1, "0 .. 65535" },
        { "", "0", 0, "" },
        // signed integer coding: the two's complement comes out
        { "SIGNED\n", "-32768", 32768, "" },
        { "SIGNED\n", "-1", 65535, "" },
        { "SIGNED\n", "32767", 32767, "" },
        { "SIGNED\n", "32768", -1, "-32768 .. 32767" },
        { "SIGNED\n", "-32769", -1, "-32768 .. 32767" },
        // fixed point: the range is the register's range after scale
        { "A=0.01\nDECIMAL=2\n", "655.35", 65535, "" },
        { "A=0.01\nDECIMAL=2\n", "700", -1, "0.00 .. 655.35" },
        { "A=0.01\nDECIMAL=2\n", "-0.01", -1, "0.00 .. 655.35" },
        // a value that rounds into the range is taken
        { "A=0.01\nDECIMAL=2\n", "655.354", 65535, "" },
        { "A=0.1\nDECIMAL=1\nSIGNED\n", "-3276.8", 32768, "" },
        { "A=0.1\nDECIMAL=1\nSIGNED\n", "3276.8", -1, "-3276.8 .. 3276.7" },
        // an offset moves the range
        { "B=-40\nMODE=INT\n", "-40", 0, "" },
        { "B=-40\nMODE=INT\n", "-41", -1, "-40 .. 65495" },
        { "A=100\nMODE=INT\n", "7000000", -1, "0 .. 6553500" },
        // a negative multiplier turns the range round
        { "A=-1\nMODE=INT\n", "-65535", 65535, "" },
        { "A=-1\nMODE=INT\n", "1", -1, "-65535 .. 0" },
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        ASSERT_NE(t.P, nullptr);
        if (c.raw >= 0) {
            EXPECT_EQ(TextToRawChecked(nullptr, *t.P, c.text), c.raw) << c.lines << " text " << c.text;
            continue;
        }
        try {
            TextToRawChecked(nullptr, *t.P, c.text);
            ADD_FAILURE() << c.lines << " text " << c.text << " taken";
        } catch (const EValueRangeError& e) {
            EXPECT_EQ(e.what(), "\"" + std::string(c.text) + "\" is out of range for P (" + c.range + ")")
                << c.lines;
        }
    }
    // conversion errors stay what they were
    TOneParam integer("");
    EXPECT_THROW(TextToRawChecked(nullptr, *integer.P, "1.5"), EConvertError);
}

TEST(ValueCoding, RawWordForTheDriveMustFitTheRegister)
{
    TOneParam unsignedWord("");
    TOneParam signedWord("SIGNED\n");
    EXPECT_EQ(RawWordChecked(*unsignedWord.P, 65535), 65535);
    EXPECT_EQ(RawWordChecked(*signedWord.P, 65535), 65535); // the register's word as read
    EXPECT_EQ(RawWordChecked(*signedWord.P, -32768), 32768);
    EXPECT_THROW(RawWordChecked(*unsignedWord.P, -1), EValueRangeError);
    EXPECT_THROW(RawWordChecked(*unsignedWord.P, 65536), EValueRangeError);
    EXPECT_THROW(RawWordChecked(*signedWord.P, -32769), EValueRangeError);
    try {
        RawWordChecked(*unsignedWord.P, 70000);
        ADD_FAILURE() << "70000 taken";
    } catch (const EValueRangeError& e) {
        EXPECT_STREQ(e.what(), "Raw value 70000 is out of range for P (0 .. 65535)");
    }
}

TEST(ValueCoding, TextToRawRejectsWhatDoesNotConvert)
{
    TOneParam integer("");
    try {
        TextToRaw(nullptr, *integer.P, " 12a ");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"12a\" is an invalid integer");
    }
    // integer coding does not take a fraction, fixed point does
    EXPECT_THROW(TextToRaw(nullptr, *integer.P, "1.5"), EConvertError);
    TOneParam fixed("DECIMAL=1\n");
    EXPECT_EQ(TextToRaw(nullptr, *fixed.P, "1.5"), 2);
    EXPECT_THROW(TextToRaw(nullptr, *fixed.P, "1,5"), EConvertError);

    TOneParam zero("A=0\n");
    EXPECT_THROW(TextToRaw(nullptr, *zero.P, "5"), EZeroDivide);
    TOneParam tiny("A=1e-300\n");
    EXPECT_THROW(TextToRaw(nullptr, *tiny.P, "5"), EInvalidOp);
    // a coefficient that looks like a number but is not one
    TOneParam badCoef("A=1.5x\n");
    EXPECT_THROW(RawToText(nullptr, *badCoef.P, 1), EConvertError);
    EXPECT_THROW(TextToRaw(nullptr, *badCoef.P, "1"), EConvertError);
}

TEST(ValueCoding, ScaledFollowsTheLastKeywordThatChangedSomething)
{
    struct TCase {
        const char* lines;
        int32_t scaled;
    } cases[] = {
        { "", 0 },
        { "DECIMAL=1\nMODE=INT\n", 0 },
        { "MODE=INT\nDECIMAL=1\n", 1 },
        { "MODE=FLOAT\n", 1 },
        { "MODE=NUM\n", 0 },
        { "MODE=FLOAT\nMODE=NUM\n", 1 },
        { "MODE=FLOAT\nMODE=whatever\n", 1 },
        { "A=1\nB=0\nDECIMAL=0\n", 0 }, // the defaults again: nothing changed
        { "A=2\nMODE=SLIST\n", 0 },
        { "A=2\nMODE=DLIST\n", 0 },
        { "A=2\nMODE=BIT\n", 0 },
        { "MODE=INT\nA=2\n", 1 },
        { "DECIMAL=2\nMODE=INT\nDECIMAL=2\n", 0 }, // the second DECIMAL changes nothing
        { "MODE=INT\nB=5\n", 1 },
        { "MODE=FLOAT\nMODE=INT\nMODE=INT\n", 0 },
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        ASSERT_NE(t.P, nullptr);
        EXPECT_EQ(t.P->Scaled, c.scaled) << c.lines;
    }
    TOneParam order("DECIMAL=1\nMODE=INT\nDECIMAL=1\n");
    EXPECT_EQ(order.P->Decimal, 1);
}

TEST(ValueCoding, CoefficientReferencesReadTheOtherParameterEachTime)
{
    TOneParam t("A=[K]\nMODE=INT\n");
    TFakeAccess access;
    access.Values["K"] = 10;
    EXPECT_EQ(RawToText(&access, *t.P, 7), "70");
    access.Values["K"] = 3;
    EXPECT_EQ(RawToText(&access, *t.P, 7), "21");
    EXPECT_EQ(TextToRaw(&access, *t.P, "21"), 7);
    EXPECT_EQ(access.Asked.size(), 3u);
    // the raw value is used unscaled, and B may reference as well
    TOneParam both("A=[K]\nB=[OFS]\nMODE=INT\n");
    access.Values["OFS"] = 100;
    EXPECT_EQ(RawToText(&access, *both.P, 2), "106");
}

TEST(ValueCoding, BrokenCoefficientFormsNameTheParameter)
{
    TFakeAccess access;
    access.Values["K"] = 2;
    for (const char* a : { "[K", "[", "[]", "@SEL,K", "@SEL,,5" }) {
        TOneParam t(std::string("A=") + a + "\nMODE=INT\n");
        try {
            RawToText(&access, *t.P, 1);
            ADD_FAILURE() << a << ": no error";
        } catch (const EKtValueUnknown& e) {
            ADD_FAILURE() << a << ": taken as an unknown value of " << e.Missing();
        } catch (const EKtParamError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid item definition in P") << a;
        }
        EXPECT_THROW(ValueText(&access, *t.P, 1, false), EKtParamError) << a;
    }
}

// A coefficient that reads another parameter: its value, or an unknown value
// that names the parameter it could not have.
TEST(ValueCoding, CoefficientInputsGiveAValueOrAnUnknownNamingThem)
{
    const std::string selection = "@SEL,M,5,0=1.5,1:3=2";
    struct TCase {
        std::string coef;
        std::map<std::string, int32_t> values; // what the access can give
        double result; // when known
        const char* missing; // else the parameter named
    } cases[] = {
        // a selector with a value picks by it; a value no key names keeps the default
        { selection, { { "M", 2 } }, 2.0, nullptr }, { selection, { { "M", 1 } }, 2.0, nullptr },
        { selection, { { "M", 3 } }, 2.0, nullptr }, { selection, { { "M", 0 } }, 1.5, nullptr },
        { selection, { { "M", 9 } }, 5.0, nullptr }, { selection, { { "M", 4 } }, 5.0, nullptr },
        // a selector without a value leaves the scale unknown, never the default
        { selection, {}, 0, "M" },
        { selection, { { "m", 2 } }, 0, "M" }, // the selector's name is taken in upper case
        // the selector name and SEL are taken in upper case; the first match wins
        { "@sel,mode2,1,7=3,7=4,", { { "MODE2", 7 } }, 3.0, nullptr },
        // pieces without '=' are skipped
        { "@SEL,MODE2,1,junk,7=8", { { "MODE2", 7 } }, 8.0, nullptr },
        // another first piece gives 0 and reads nothing
        { "@PICK,MODE2,1,7=8", {}, 0.0, nullptr },
        // a reference is the other parameter's raw value, unscaled
        { "[K]", { { "K", 10 } }, 10.0, nullptr }, { "[K]", {}, 0, "K" },
        { "[k]", { { "K", 10 } }, 0, "k" }, // names are case-sensitive
    };
    TOneParam t("MODE=INT\n");
    for (const auto& c : cases) {
        TFakeAccess access;
        access.Values = c.values;
        if (!c.missing) {
            EXPECT_DOUBLE_EQ(CoefValue(&access, *t.P, c.coef), c.result) << c.coef;
            continue;
        }
        try {
            CoefValue(&access, *t.P, c.coef);
            ADD_FAILURE() << c.coef << ": a value without " << c.missing;
        } catch (const EKtValueUnknown& e) {
            EXPECT_EQ(e.Missing(), c.missing) << c.coef;
            EXPECT_EQ(e.Reason(), "not read") << c.coef;
            EXPECT_EQ(std::string(e.what()), std::string(c.missing) + " could not be read (not read)");
        }
    }
    // without any access nothing can be had
    EXPECT_THROW(CoefValue(nullptr, *t.P, selection), EKtValueUnknown);
    EXPECT_THROW(CoefValue(nullptr, *t.P, "[K]"), EKtValueUnknown);
}

TEST(ValueCoding, AnUnknownScaleStopsEveryConversionOfTheValue)
{
    TOneParam scaled("A=@SEL,M,5,0=1.5,1:3=2\nMODE=INT\n");
    TFakeAccess access;
    access.Values = { { "M", 2 } };
    EXPECT_EQ(RawToText(&access, *scaled.P, 10), "20");
    EXPECT_EQ(TextToRawChecked(&access, *scaled.P, "20"), 10);
    access.Values.clear();
    scaled.P->Valid = true;
    EXPECT_THROW(RawToText(&access, *scaled.P, 10), EKtValueUnknown);
    EXPECT_THROW(ValueText(&access, *scaled.P, 10, true), EKtValueUnknown);
    EXPECT_THROW(TextToRaw(&access, *scaled.P, "20"), EKtValueUnknown);
    EXPECT_THROW(TextToRawChecked(&access, *scaled.P, "20"), EKtValueUnknown);
    // an offset is an input as much as a scale
    TOneParam offset("B=@SEL,M,100,1=0\nMODE=INT\n");
    EXPECT_THROW(TextToRawChecked(&access, *offset.P, "20"), EKtValueUnknown);
    // a parameter that reads no other parameter needs no access
    TOneParam plain("A=0.1\nDECIMAL=1\n");
    EXPECT_EQ(RawToText(nullptr, *plain.P, 123), "12.3");
}

TEST(ValueCoding, EmptyCoefficientIsOne)
{
    TOneParam t("");
    EXPECT_DOUBLE_EQ(CoefValue(nullptr, *t.P, ""), 1.0);
    EXPECT_DOUBLE_EQ(CoefValue(nullptr, *t.P, "-2.5"), -2.5);
    EXPECT_DOUBLE_EQ(CoefValue(nullptr, *t.P, "0.25"), 0.25);
}

const char* const SlistLines = "MODE=SLIST\nLIST=State\nSUBITEM=0:Stop\nSUBITEM=1:Run\n";
const char* const DlistLines = "MODE=DLIST\n"
                               "LIST=Units\nSUBITEM=0:a\nSUBITEM=1:b\nSUBITEM=2:c\n"
                               "LIST=Hundreds\nSUBITEM=0:x\nSUBITEM=100:y\nSUBITEM=200:z\n";
const char* const BitLines = "MODE=BIT\nBIT=1:Ready\nBIT=2:Fault\n";

TEST(ValueCoding, ListsDecodeAsTheModeSays)
{
    const TCodingCase cases[] = {
        { SlistLines, 1, "1 : Run" },
        { SlistLines, 0, "0 : Stop" },
        { SlistLines, 7, "7" },
        { DlistLines, 201, "201 : b+z" },
        { DlistLines, 102, "102 : c+y" },
        { DlistLines, 0, "0 : a+x" },
        { BitLines, 3, "3 : Ready+Fault" },
        { BitLines, 2, "2 : Fault" },
        { BitLines, 0, "0" },
        // a masked field names the value of its bits
        { "MODE=BIT\nBIT=1:Ready\nMASK=12:Source\nSUBITEM=0:Panel\nSUBITEM=4:Terminal\nSUBITEM=8:Bus\n", 9,
            "9 : Ready+Bus" },
        { "MODE=BIT\nBIT=1:Ready\nMASK=12:Source\nSUBITEM=0:Panel\nSUBITEM=4:Terminal\n", 0, "0 : Panel" },
        // sub-items with equal values all appear in a masked field
        { "MODE=BIT\nMASK=3:Dup\nSUBITEM=1:one\nSUBITEM=1:uno\n", 1, "1 : one+uno" },
        // other modes never decode
        { "MODE=INT\nLIST=State\nSUBITEM=0:Stop\nSUBITEM=1:Run\n", 1, "1" },
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        ASSERT_NE(t.P, nullptr);
        t.P->Valid = true;
        EXPECT_EQ(ValueText(nullptr, *t.P, c.raw, true), c.text) << c.lines << " raw " << c.raw;
    }
}

TEST(ValueCoding, SlistScansFromTheLastItemAndLargestValue)
{
    // two items name the value 1: the last item wins
    TOneParam t("MODE=SLIST\nLIST=A\nSUBITEM=1:first\nLIST=B\nSUBITEM=1:second\n");
    EXPECT_EQ(ListText(*t.P, 1), "second");
    // a sub-item value of -1 never matches a register value
    TOneParam neg("MODE=SLIST\nSIGNED\nLIST=A\nSUBITEM=-1:minus\n");
    EXPECT_EQ(ListText(*neg.P, 65535), "");
    EXPECT_EQ(ListText(*neg.P, -1), "minus");
}

TEST(ValueCoding, DlistItemWithoutMatchingSummandGivesNoPiece)
{
    TOneParam t("MODE=DLIST\nLIST=Units\nSUBITEM=1:b\nSUBITEM=2:c\nLIST=Empty\n"
                "LIST=Hundreds\nSUBITEM=100:y\n");
    EXPECT_EQ(ListText(*t.P, 0), "");
    EXPECT_EQ(ListText(*t.P, 100), "y");
    EXPECT_EQ(ListText(*t.P, 101), "b+y");
}

TEST(ValueCoding, ListPiecesAreCutByTheirCount)
{
    const std::string longName(80, 'L');
    TOneParam one("MODE=BIT\nBIT=1:" + longName + "\n");
    EXPECT_EQ(ListText(*one.P, 1), std::string(65, 'L'));
    TOneParam two("MODE=DLIST\nLIST=U\nSUBITEM=0:" + longName + "\nLIST=H\nSUBITEM=0:" + longName + "\n");
    EXPECT_EQ(ListText(*two.P, 0), std::string(33, 'L') + "+" + std::string(33, 'L'));
    // Russian texts are cut by characters, never inside a letter
    std::string cyr;
    for (int i = 0; i < 40; ++i)
        cyr += "\xD0\x96"; // U+0416
    TOneParam ru("MODE=DLIST\nLIST=U\nSUBITEM=0:" + cyr + "\nLIST=H\nSUBITEM=0:" + cyr + "\n");
    const std::string piece = Utf8Left(cyr, 33);
    EXPECT_EQ(piece.size(), 66u);
    EXPECT_EQ(ListText(*ru.P, 0), piece + "+" + piece);
}

TEST(ValueCoding, ListTextsFollowTheLanguage)
{
    TOneParam t("MODE=SLIST\nLIST=State\nSUBITEM=1:Run\nRUS=1:\xD0\x9F\xD1\x83\xD1\x81\xD0\xBA\n");
    {
        TLanguageScope ru("ru");
        EXPECT_EQ(ListText(*t.P, 1), "\xD0\x9F\xD1\x83\xD1\x81\xD0\xBA");
    }
    {
        TLanguageScope en("en");
        EXPECT_EQ(ListText(*t.P, 1), "Run");
    }
}

TEST(ValueCoding, ValueTextShowsTheLastErrorOfAnInvalidParameter)
{
    TOneParam t(SlistLines);
    struct TCase {
        int32_t code;
        const char* text;
    } cases[] = {
        { 2, "Error : 2 ILLEGAL DATA ADDRESS" },
        { 1, "Error : 1 ILLEGAL FUNCTION" },
        { 8, "Error : 8 MEMORY PARITY ERROR" },
        { 9, "Error : 9" },
        { -1, "Error : -1" },
        { -2, "Error : -2" },
        { 0, "---" },
    };
    for (const auto& c : cases) {
        t.P->Valid = false;
        t.P->ErrorCode = c.code;
        EXPECT_EQ(ValueText(nullptr, *t.P, 1, true), c.text);
        // without errors shown the value is decoded anyway
        EXPECT_EQ(ValueText(nullptr, *t.P, 1, false), "1 : Run");
    }
}

TEST(ValueCoding, StripCodeKeepsWhatFollowsTheFirstColon)
{
    EXPECT_EQ(StripCode("5 : Fast"), "Fast");
    EXPECT_EQ(StripCode("05:Fast: really"), "Fast: really");
    EXPECT_EQ(StripCode("plain"), "plain");
    EXPECT_EQ(StripCode("7 : \t"), "");
}

TEST(ParamModel, DefaultsOfANewParameter)
{
    TKtParam p;
    EXPECT_EQ(p.A, "1");
    EXPECT_EQ(p.B, "0");
    EXPECT_EQ(p.Scaled, 0);
    EXPECT_EQ(p.LastReadTick.Load(), -1);
    EXPECT_FALSE(p.Valid.Load());
    EXPECT_EQ(p.ItemCount(), 0);
    EXPECT_THROW(p.Item(0), std::out_of_range);
    TKtParamItem* item = p.AddItem();
    EXPECT_EQ(item->Value, 0);
    EXPECT_EQ(item->AddSubItem()->Value, -1);
}

TEST(ParamModel, AddressesConvertWithBothHexPrefixes)
{
    TKtParam p;
    struct TCase {
        const char* addr;
        int32_t value;
    } cases[] = { { "100", 100 }, { " 0x1A2B ", 0x1A2B }, { "$10", 16 } };
    for (const auto& c : cases) {
        p.Addr = c.addr;
        EXPECT_EQ(p.AddrValue(), c.value) << c.addr;
    }
    p.Addr = "";
    EXPECT_THROW(p.AddrValue(), EConvertError);
    p.Addr = "70000";
    EXPECT_THROW(p.RegAddr(), ERangeError);
    p.Addr = "-1";
    EXPECT_THROW(p.RegAddr(), ERangeError);
    p.Addr = "65535";
    EXPECT_EQ(p.RegAddr(), 65535);
}

const char* const TreeText = "TITLE=Drive\n"
                             "GROUP=Motor\nTITLE=Motor data\n"
                             "PARAM=Speed\nADDR=0x10\nTITLE=Speed\nRUS=\xD0\xA1\nMOTORDATA=S\n"
                             "PARAM=State\nADDR=11\nMODE=SLIST\nLIST=States\nSUBITEM=1:Run\nSUBITEM=0:Stop\n"
                             "GROUP=Io\n"
                             "PARAM=speed\nADDR=12\nMOTORDATA=s\n";

TEST(DeviceModel, LookupsAreExactAndFirstMatchWins)
{
    auto d = ParseDescription(TreeText);
    EXPECT_EQ(d->ParamCount(), 3);
    EXPECT_EQ(d->FindParamByName("Speed")->Addr, "0x10");
    EXPECT_EQ(d->FindParamByName("speed")->Addr, "12");
    EXPECT_EQ(d->FindParamByName("SPEED"), nullptr);
    EXPECT_EQ(d->FindParamByAddress(16)->Name, "Speed");
    EXPECT_EQ(d->FindParamByAddress(99), nullptr);
    EXPECT_EQ(d->FindParamByMotorData("S")->Name, "Speed");
    EXPECT_EQ(d->FindParamByMotorData("s")->Name, "speed");
    EXPECT_EQ(d->FindParamByMotorData("P"), nullptr);
    // names longer than 255 characters are cut before the search
    TKtParam* p = d->FindParamByName("Speed");
    p->Name = std::string(255, 'n');
    EXPECT_EQ(d->FindParamByName(std::string(300, 'n')), p);
    // an address that is no integer answers to no address; the parameters
    // after it are still found
    for (const char* bad : { "zz", "1O1", "", "12a" }) {
        d->FindParamByName("State")->Addr = bad;
        EXPECT_EQ(d->FindParamByAddress(12), d->FindParamByName("speed")) << bad;
        EXPECT_EQ(d->FindParamByAddress(16), p) << bad;
        EXPECT_EQ(d->FindParamByAddress(0), nullptr) << bad;
    }
}

TEST(DeviceModel, ResetStatesClearsTheRunTimeFlags)
{
    auto d = ParseDescription(TreeText);
    for (const auto& g : d->Groups)
        for (const auto& p : *g) {
            p->Valid = true;
            p->Updated = true;
            p->ErrorCode = 3;
        }
    d->ResetStates();
    TKtParam* p = d->FindParamByName("Speed");
    EXPECT_FALSE(p->Valid.Load());
    EXPECT_FALSE(p->Updated.Load());
    EXPECT_EQ(p->ErrorCode.Load(), 3); // the device's reset keeps the last error
    p->Valid = true;
    d->Groups[0]->ResetStates();
    EXPECT_FALSE(p->Valid.Load());
    EXPECT_EQ(p->ErrorCode.Load(), 0);
}

TEST(DeviceModel, TitlesFollowTheLanguage)
{
    auto d = ParseDescription("TITLE=Drive\nRUS=\xD0\x9F\nGROUP=G\nTITLE=Group\nPARAM=P\nTITLE=Par\n"
                              "REM=help\nREMR=\xD0\xA1\nUNITS=Hz\nUNITSR=\n");
    TKtParam* p = d->FindParamByName("P");
    TLanguageScope ru("ru");
    EXPECT_EQ(d->GetTitle(), "\xD0\x9F");
    EXPECT_EQ(d->Groups[0]->GetTitle(), "Group"); // no Russian title
    EXPECT_EQ(p->GetTitle(), "Par");
    EXPECT_EQ(p->GetRem(), "\xD0\xA1");
    EXPECT_EQ(p->GetUnits(), "Hz"); // an empty Russian text falls back
    Language = "RU"; // the code is compared exactly
    EXPECT_EQ(d->GetTitle(), "Drive");
    EXPECT_EQ(p->GetRem(), "help");
}

TEST(DeviceModel, SaveDescriptionWritesTheTreeWithCrLf)
{
    TTempDir dir;
    auto d = ParseDescription(TreeText);
    d->SaveDescription(dir.File("tree.txt"));
    EXPECT_EQ(dir.Read("tree.txt"),
        "GroupMotor\r\n"
        "p\t  Speed  Speed\r\n"
        "p\tSLIST  State  \r\n"
        "i\t\t0  States\r\n"
        "s\t\t\t0 : 0 : Stop\r\n"
        "s\t\t\t1 : 1 : Run\r\n"
        "\r\n"
        "GroupIo\r\n"
        "p\t  speed  \r\n"
        "\r\n");
    EXPECT_THROW(d->SaveDescription(dir.File("missing/folder/tree.txt")), EFileError);
}

TEST(DeviceModel, OwnedListsDeleteAndExtract)
{
    TKtGroupList list;
    list.Add()->Name = "a";
    list.Add()->Name = "b";
    list.Add()->Name = "c";
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1]->Name, "c");
    std::unique_ptr<TKtGroup> g = list.Extract(0);
    EXPECT_EQ(g->Name, "a");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.Delete(5), std::out_of_range);
    EXPECT_THROW(list.Items(-1), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace

namespace
{

// The missing parameter and reason of the unknown value `convert` ends in.
template <class F> std::string UnknownOf(F convert)
{
    try {
        convert();
    } catch (const EKtValueUnknown& e) {
        return e.Missing() + ": " + e.Reason();
    }
    return "known";
}

} // namespace

TEST(ValueCoding, CachedAccessGivesTheValuesAlreadyReadAndNothingElse)
{
    auto d = ParseDescription("GROUP=G\n"
                              "PARAM=SIZE\nADDR=1\n"
                              "PARAM=K\nADDR=2\n"
                              "PARAM=BySel\nADDR=3\nA=@SEL,SIZE,0.1,2=0.01\nDECIMAL=2\n"
                              "PARAM=ByRef\nADDR=4\nA=[K]\nMODE=INT\n"
                              "PARAM=ByNothing\nADDR=5\nA=[GONE]\nMODE=INT\n"
                              "PARAM=CMD\nADDR=6\nCHANGE=WO\n"
                              "PARAM=ByCmd\nADDR=7\nA=[CMD]\nMODE=INT\n");
    TCachedParamAccess cached(d.get());
    const TKtParam& bySel = *d->FindParamByName("BySel");
    const TKtParam& byRef = *d->FindParamByName("ByRef");
    // nothing read yet: neither the selection nor the reference has a value
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, bySel, 1000); }), "SIZE: not read");
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, byRef, 3); }), "K: not read");
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, *d->FindParamByName("ByNothing"), 3); }),
        "GONE: no such parameter");
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, *d->FindParamByName("ByCmd"), 3); }), "CMD: write-only");

    TKtParam& size = *d->FindParamByName("SIZE");
    TKtParam& k = *d->FindParamByName("K");
    // a failed read is named with its error
    size.StoreRead(mbTimeout, 0, 1);
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, bySel, 1000); }), "SIZE: timeout");
    size.StoreRead(0, 2, 1);
    k.StoreRead(0, 7, 1);
    EXPECT_EQ(RawToText(&cached, bySel, 1000), "10.00");
    EXPECT_EQ(RawToText(&cached, byRef, 3), "21");
    // a value read once stays the stored one after a failed read
    size.StoreRead(2, 0, 2);
    EXPECT_EQ(RawToText(&cached, bySel, 1000), "10.00");
    // a value that is no longer valid is not taken
    size.Valid = false;
    EXPECT_EQ(UnknownOf([&] { RawToText(&cached, bySel, 1000); }), "SIZE: ILLEGAL DATA ADDRESS");
    // without a device nothing can be had
    TCachedParamAccess none;
    int32_t raw = 5;
    EXPECT_FALSE(none.ReadParamRaw("K", raw));
    EXPECT_EQ(raw, 5);
    EXPECT_EQ(none.MissingReason("K"), "no such parameter");
}

TEST(ValueCoding, CodingDependenciesAreWhatTheCodingReads)
{
    struct TCase {
        const char* lines;
        std::vector<std::string> names;
    } cases[] = {
        { "", {} }, { "A=0.1\nB=-5\n", {} }, { "A=[K]\n", { "K" } }, { "B=[Offset]\n", { "Offset" } },
        { "A=@sel,size,0.1,0:3=0.01\n", { "SIZE" } }, // a selector is named in upper case
        { "A=@SEL,SIZE,0.1\nB=[OFS]\n", { "SIZE", "OFS" } }, { "A=[K]\nB=[K]\n", { "K" } }, // once
        { "A=@PICK,SIZE,1\n", {} }, // not a selection: reads nothing
        { "A=[K\nB=@SEL,X\n", {} }, // broken forms read nothing
        { "MODE=SLIST\nLIST=L\nSUBITEM=0:a\n", {} }, // lists need only the raw value
    };
    for (const auto& c : cases) {
        TOneParam t(c.lines);
        EXPECT_EQ(CodingDependencies(*t.P), c.names) << c.lines;
    }
}

TEST(ValueCoding, DependencyParamsAreReadOnceBesidesTheParamsThemselves)
{
    auto d = ParseDescription("GROUP=G\n"
                              "PARAM=SIZE\nADDR=1\n"
                              "PARAM=K\nADDR=2\n"
                              "PARAM=I1\nADDR=3\nA=@SEL,SIZE,0.1,2=0.01\nDECIMAL=2\n"
                              "PARAM=I2\nADDR=4\nA=@SEL,SIZE,0.1,2=0.01\nB=[K]\nDECIMAL=2\n"
                              "PARAM=R\nADDR=5\nA=[GONE]\n");
    TKtParam* size = d->FindParamByName("SIZE");
    TKtParam* k = d->FindParamByName("K");
    TKtParam* i1 = d->FindParamByName("I1");
    TKtParam* i2 = d->FindParamByName("I2");
    TKtParam* r = d->FindParamByName("R");
    EXPECT_EQ(CodingDependencyParams(*d, { i1, i2, r }), (std::vector<TKtParam*> { size, k }));
    // what is polled anyway is not added again
    EXPECT_EQ(CodingDependencyParams(*d, { k, i2, i1 }), (std::vector<TKtParam*> { size }));
    EXPECT_TRUE(CodingDependencyParams(*d, { size, k }).empty());

    // a command reads them before any of its values, also those it reads itself
    TFakeAccess reader;
    ReadCodingDependencies(reader, *d, { i1, i2, r, size });
    EXPECT_EQ(reader.Asked, (std::vector<std::string> { "SIZE", "K" }));
}
