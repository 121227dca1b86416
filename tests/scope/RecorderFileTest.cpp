// Recorder files and the CSV export: the exact bytes, round trips, damaged
// and foreign files, and the export against the row-by-row search over all
// channels that defines it.
#include "ScopeTestUtil.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "scope/RecorderFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace
{

// The start of a program file, with a NUL, a "=" and a REC line of bytes.
const char Binary[] = "\x7f"
                      "ELF\x00\x01\n\xff\xfe=\x00\nREC=\x01:\x02";

std::string Crlf(const std::vector<std::string>& lines)
{
    return JoinLinesCrLf(lines);
}

// The ASSERT lines on the counts guard the indexing below them; a failing one leaves this helper,
// while the calling test runs on. Scales are compared exactly, so a value needing more than the 15
// digits the file holds would fail after a load: 1000.0 / 1.2 is written as 833.333333333333,
// which reads back as a slightly different double.
void ExpectSameRecording(const TOscilloscope& a, const TOscilloscope& b)
{
    EXPECT_EQ(a.ScaleX, b.ScaleX);
    EXPECT_EQ(a.OffsetX, b.OffsetX);
    EXPECT_EQ(a.Cursor1, b.Cursor1);
    EXPECT_EQ(a.Cursor2, b.Cursor2);
    ASSERT_EQ(a.Channels.Count(), b.Channels.Count());
    for (int c = 0; c < a.Channels.Count(); ++c) {
        const TOscChannel& x = *a.Channels[c];
        const TOscChannel& y = *b.Channels[c];
        EXPECT_EQ(x.Address, y.Address);
        EXPECT_EQ(x.Color, y.Color);
        EXPECT_EQ(x.Signed, y.Signed);
        EXPECT_EQ(x.Scale, y.Scale);
        EXPECT_EQ(x.Offset, y.Offset);
        ASSERT_EQ(x.Count(), y.Count());
        for (int i = 0; i < x.Count(); ++i) {
            ASSERT_EQ(x.Items(i).Time, y.Items(i).Time);
            ASSERT_EQ(x.Items(i).Value, y.Items(i).Value);
        }
    }
}

// The export as the search over all channels defines it: the next sample
// time after the last row, each channel's sample at exactly that time.
std::string ExportByScan(const TOscChList& channels)
{
    std::string out = "Time";
    // Without a device the title falls back to the address in hex, such as 0x1000, matching an
    // export that is also given no device.
    for (const auto& ch : channels)
        out += "|" + OscChannelTitle(nullptr, ch->Address);
    out += "\r\n";
    // The cells live outside the row loop, so a channel without a sample at some time repeats its
    // last value, and one that has had no sample yet stays empty.
    std::vector<std::string> cells(static_cast<size_t>(channels.Count()));
    const int64_t first = channels.FirstTime();
    // Starting one millisecond before the first sample lets the search for a later time find that
    // first sample too.
    int64_t t = first - 1;
    TOscChannelRec s;
    std::vector<const TOscChannelRec*> at;
    while (channels.NextSampleAfter(t, s)) {
        channels.SamplesAt(s.Time, at);
        out += IntToStr(s.Time - first);
        for (size_t c = 0; c < at.size(); ++c) {
            // A null entry means the channel has no sample at exactly this time, so its cell keeps
            // the older text.
            if (at[c])
                cells[c] = IntToStr(at[c]->Value);
            out += "|" + cells[c];
        }
        out += "\r\n";
        // Moving on to the row's own time gives one row for each distinct time, even when several
        // channels have samples there.
        t = s.Time;
    }
    return out;
}

} // namespace

// The expected lines pin details that are easy to break: red is the lowest colour byte (255, 0, 0
// gives 0x000000FF), blue the third (254 gives 0x00FE0000), and a true SIGNED is written as -1.
TEST(RecorderFile, TheTextHoldsEveryFieldInTheFileFormat)
{
    TOscilloscope osc;
    osc.ScaleX = 2500.5;
    osc.OffsetX = -12.25;
    osc.Cursor1 = 100;
    osc.Cursor2 = 1800;
    TOscChannel* a = osc.Channels.AddChannel();
    a->Address = 0x1A2B;
    a->Color = OscRgb(255, 0, 0);
    a->Signed = true;
    a->Scale = 1000.0 / 1.2;
    a->Offset = 0.5;
    // AddSample takes the value first and the time second, while the file has them the other way
    // round: this sample becomes REC=0:-1.
    a->AddSample(-1, 0);
    a->AddSample(32767, 15);
    TOscChannel* b = osc.Channels.AddChannel();
    b->Address = 65535;
    b->Color = OscRgb(0, 0, 254);
    b->Scale = 3.3;
    EXPECT_EQ(RecorderText(osc),
        Crlf({ "OSC", "SCALEX=2500.5", "OFFSETX=-12.25", "CURSOR1=100", "CURSOR2=1800", "COUNT=2",
            "ADDR=0x1A2B", "COLOR=0x000000FF", "SIGNED=-1", "SCALEY=833.333333333333", "OFFSETY=0.5",
            "RCOUNT=2", "REC=0:-1", "REC=15:32767", "ADDR=0xFFFF", "COLOR=0x00FE0000", "SIGNED=0",
            "SCALEY=3.3", "OFFSETY=0", "RCOUNT=0" }));
}

TEST(RecorderFile, ARecordingWithoutChannelsEndsWithCountZero)
{
    // The untouched defaults show here, among them a time scale of 1000; the damaged-file cases
    // count on the same values.
    TOscilloscope osc;
    EXPECT_EQ(
        RecorderText(osc), Crlf({ "OSC", "SCALEX=1000", "OFFSETX=0", "CURSOR1=0", "CURSOR2=0", "COUNT=0" }));
}

TEST(RecorderFile, SavingAndLoadingRestoresEveryFieldAndSample)
{
    TTempDir dir;
    std::mt19937 rng(5);
    TOscilloscope osc;
    osc.ScaleX = 123.456;
    osc.OffsetX = 7;
    osc.Cursor1 = -30;
    osc.Cursor2 = 2000000000;
    for (int c = 0; c < 3; ++c) {
        TOscChannel* ch = osc.Channels.AddChannel();
        ch->Address = 4096 + c;
        ch->Signed = c == 1;
        ch->Scale = 0.001 + c;
        // For channel 0 this product is negative zero, which still compares equal to 0.
        ch->Offset = -1.5 * c;
        // Channel 2 gets shuffled times, so the load has to keep samples in file order instead of
        // sorting them. Channel 1 covers the signed 16-bit range, the others the unsigned one.
        FillRandom(*ch, rng, 500, 7, c != 2, ch->Signed ? -32768 : 0, ch->Signed ? 32767 : 65535);
    }
    const std::string path = dir.File("rec.ktr");
    SaveRecorderFile(path, osc);
    TOscilloscope back;
    const TRecorderLoad r = LoadRecorderFile(path, back);
    EXPECT_TRUE(r.TagValid);
    EXPECT_EQ(r.Error, "");
    ExpectSameRecording(osc, back);
    EXPECT_EQ(RecorderText(back), RecorderText(osc));
}

// Times are 64-bit milliseconds: a cursor or a sample past 24.8 days
// (2^31 ms) saves and must load again, cursor lines coming first.
TEST(RecorderFile, TimesPast32BitsLoadAsTheyWereSaved)
{
    TOscilloscope osc;
    osc.Cursor1 = 2147483648LL;
    osc.Cursor2 = 5000000000000LL;
    TOscChannel* ch = osc.Channels.AddChannel();
    ch->Address = 7;
    // The first two times are the last one that fits in a signed 32-bit integer and the first that
    // doesn't. The negative value below belongs to a channel not marked Signed and must still come
    // back with its sign.
    ch->AddSample(1, 2147483647LL);
    ch->AddSample(-2, 2147483648LL);
    ch->AddSample(3, 9000000000000LL);
    TOscilloscope back;
    const TRecorderLoad r = LoadRecorderText(RecorderText(osc), back);
    EXPECT_EQ(r.Error, "");
    ExpectSameRecording(osc, back);
}

TEST(RecorderFile, AByteOrderMarkIsNoPartOfTheTag)
{
    TTempDir dir;
    TOscilloscope osc;
    osc.Cursor1 = 5;
    TOscChannel* ch = osc.Channels.AddChannel();
    ch->Address = 4096;
    const std::string path = dir.File("rec.ktr");
    SaveRecorderFile(path, osc);
    // The three bytes are the UTF-8 byte order mark, put before an otherwise unchanged file;
    // without skipping them the first line would not equal OSC.
    dir.Write("bom.ktr", "\xEF\xBB\xBF" + dir.Read("rec.ktr"));
    TOscilloscope back;
    const TRecorderLoad r = LoadRecorderFile(dir.File("bom.ktr"), back);
    EXPECT_TRUE(r.TagValid);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(RecorderText(back), RecorderText(osc));
}

TEST(RecorderFile, LoadingReplacesTheChannelsAndReadsEveryLineEnd)
{
    TOscilloscope osc;
    // This channel must be gone after the load, or the count below would be 3.
    osc.Channels.AddChannel()->Address = 1;
    // CR, LF and CRLF are mixed on purpose, and the last line has no end at all. Addresses come as
    // 0x0010 and as $11 (17), booleans as words in either case, and no COUNT or RCOUNT line is
    // needed.
    const std::string text = "OSC\rSCALEX=20\nOFFSETX=5\r\nADDR=0x0010\rSIGNED=true\nREC=3:-1\r\nADDR=$11\n"
                             "SIGNED=FALSE\nREC=4:9";
    const TRecorderLoad r = LoadRecorderText(text, osc);
    EXPECT_TRUE(r.TagValid);
    EXPECT_EQ(r.Error, "");
    ASSERT_EQ(osc.Channels.Count(), 2);
    EXPECT_EQ(osc.Channels[0]->Address, 16);
    EXPECT_TRUE(osc.Channels[0]->Signed);
    EXPECT_EQ(osc.Channels[0]->Items(0).Value, -1);
    EXPECT_EQ(osc.Channels[1]->Address, 17);
    EXPECT_FALSE(osc.Channels[1]->Signed);
    EXPECT_EQ(osc.Channels[1]->Items(0).Time, 4);
    EXPECT_EQ(osc.ScaleX, 20);
    EXPECT_EQ(osc.OffsetX, 5);
}

// A value that can't be parsed stops the load but keeps everything before it: after
// REC=2:4294967296 the valid REC=3:3 is not read, leaving one sample. A missing tag is merely
// reported, and the lines after it are still read. A scale that parses but is zero or negative is
// skipped without an error.
TEST(RecorderFile, DamagedFilesKeepWhatWasReadAndNeverLeaveABadTimeScale)
{
    struct TCase {
        const char* name;
        std::string text;
        bool tagValid;
        std::string error;
        int channels;
        int samples; // of the last channel, -1 when there is none
        double scaleX;
        double offsetX;
    } cases[] = {
        { "no tag", "DATA\nSCALEX=50\nADDR=1\nREC=1:2", false, "", 1, 1, 50, 0 },
        { "empty file", "", false, "", 0, -1, 1000, 0 },
        { "REC before ADDR is ignored", "OSC\nREC=1:2\nSIGNED=1\nADDR=5\nREC=3:4", true, "", 1, 1, 1000, 0 },
        { "REC value beyond 32 bits", "OSC\nSCALEX=10\nADDR=5\nREC=1:2\nREC=2:4294967296\nREC=3:3", true,
            "\"4294967296\" is an invalid integer", 1, 1, 10, 0 },
        { "REC time beyond 64 bits", "OSC\nADDR=5\nREC=99999999999999999999:2", true,
            "\"99999999999999999999\" is an invalid integer", 1, 0, 1000, 0 },
        { "REC without colon", "OSC\nADDR=5\nREC=12", true, "\"\" is an invalid integer", 1, 0, 1000, 0 },
        { "SCALEX=0 keeps the scale", "OSC\nSCALEX=0\nOFFSETX=3", true, "", 0, -1, 1000, 3 },
        { "negative SCALEX keeps the scale", "OSC\nSCALEX=-20", true, "", 0, -1, 1000, 0 },
        { "SCALEX=NaN stops the load", "OSC\nOFFSETX=2\nSCALEX=NaN\nADDR=1", true,
            "\"NaN\" is an invalid float", 0, -1, 1000, 2 },
        { "COLOR garbage stops the load", "OSC\nADDR=1\nREC=1:1\nCOLOR=red\nREC=2:2", true,
            "\"red\" is an invalid integer", 1, 1, 1000, 0 },
        { "SIGNED garbage stops the load", "OSC\nADDR=1\nSIGNED=maybe", true,
            "\"maybe\" is not a valid boolean value", 1, 0, 1000, 0 },
        { "other keys and lines are ignored", "OSC\nCOUNT=x\nRCOUNT=y\nhello\n=\nADDR=2", true, "", 1, 0,
            1000, 0 },
        { "binary", std::string(Binary, sizeof Binary - 1), false, "", 0, -1, 1000, 0 },
    };
    for (const TCase& c : cases) {
        // A new recording for each case makes the default scale of 1000 and offset of 0 visible
        // wherever the file's own value was not taken.
        TOscilloscope osc;
        const TRecorderLoad r = LoadRecorderText(c.text, osc);
        EXPECT_EQ(r.TagValid, c.tagValid) << c.name;
        EXPECT_EQ(r.Error, c.error) << c.name;
        EXPECT_EQ(osc.Channels.Count(), c.channels) << c.name;
        // The second condition keeps the index from becoming -1 when the channel count already
        // failed its check.
        if (c.samples >= 0 && osc.Channels.Count() > 0) {
            EXPECT_EQ(osc.Channels[osc.Channels.Count() - 1]->Count(), c.samples) << c.name;
        }
        EXPECT_EQ(osc.ScaleX, c.scaleX) << c.name;
        EXPECT_EQ(osc.OffsetX, c.offsetX) << c.name;
    }
}

TEST(RecorderFile, AHugeFileOfAnotherKindLoadsAsAnEmptyRecording)
{
    TTempDir dir;
    // 100 MiB of zeros, with one byte in every 4096 set below. Those bytes run through 0 to 250,
    // so line ends and "=" signs also turn up among them.
    std::string junk(100u << 20, '\0');
    for (size_t i = 0; i < junk.size(); i += 4096)
        junk[i] = static_cast<char>(i * 31 % 251);
    junk[junk.size() / 2] = '\n';
    dir.Write("big.ktr", junk);
    TOscilloscope osc;
    const TRecorderLoad r = LoadRecorderFile(dir.File("big.ktr"), osc);
    EXPECT_FALSE(r.TagValid);
    EXPECT_EQ(osc.Channels.Count(), 0);
    EXPECT_GT(osc.ScaleX, 0);
}

TEST(RecorderFile, AMissingFileIsAnErrorAndChangesNothing)
{
    TTempDir dir;
    TOscilloscope osc;
    // The channel is there to show that a failed open happens before the old recording is cleared.
    osc.Channels.AddChannel();
    EXPECT_THROW(LoadRecorderFile(dir.File("none.ktr"), osc), EFileError);
    EXPECT_EQ(osc.Channels.Count(), 1);
}

TEST(RecorderCsv, RowsRepeatTheLastValueAndShareEqualTimes)
{
    // Torque is signed with a factor of 0.1 and one decimal, so the raw 65535 is read as -1 and
    // exported as -0.1. Address 0x1234 is not in the device, so that column has the bare address
    // as its title and raw values.
    auto device = MakeScopeDevice({ { "Speed", 10 }, { "Torque", 11, true, false, "0.1", 1 } });
    TOscChList list;
    TOscChannel* a = list.AddChannel();
    a->Address = 10;
    TOscChannel* b = list.AddChannel();
    b->Address = 11;
    TOscChannel* c = list.AddChannel();
    c->Address = 0x1234;
    // Row times count from the earliest sample, 1000. At 1020 both a and b have a sample and share
    // the row "20"; before that b's cell is empty.
    a->AddSample(100, 1000);
    a->AddSample(101, 1020);
    b->AddSample(-5, 1020);
    b->AddSample(65535, 1030);
    c->AddSample(-7, 1010);
    EXPECT_EQ(RecorderCsvText(list, device.get(), nullptr),
        Crlf({ "Time|Speed : Title of Speed|Torque : Title of Torque|0x1234", "0|100||", "10|100||-7",
            "20|101|-0.5|-7", "30|101|-0.1|-7" }));
}

TEST(RecorderCsv, AnEmptyRecordingExportsTheHeaderOnly)
{
    TOscChList list;
    // A channel without samples still gets its column in the header.
    list.AddChannel()->Address = 4096;
    EXPECT_EQ(RecorderCsvText(list, nullptr, nullptr), Crlf({ "Time|0x1000" }));
    TOscChList none;
    EXPECT_EQ(RecorderCsvText(none, nullptr, nullptr), Crlf({ "Time" }));
}

TEST(RecorderCsv, TheExportIsTheRowByRowSearchAlsoForUnsortedFiles)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        TOscChList list;
        // Rounds use one to four channels, and steps of at most 3 ms make equal times common
        // within and between channels. About a third of the channels are shuffled, starting with
        // the single one of round 0.
        const int channels = 1 + round % 4;
        for (int c = 0; c < channels; ++c) {
            TOscChannel* ch = list.AddChannel();
            ch->Address = c;
            FillRandom(*ch, rng, 1 + static_cast<int>(rng() % 80), 3, (round + c) % 3 != 0, -100, 100);
        }
        // With no device both sides write raw integers, so the texts can be compared byte for
        // byte.
        ASSERT_EQ(RecorderCsvText(list, nullptr, nullptr), ExportByScan(list)) << "round " << round;
    }
}
