// The oscilloscope without its window: the channels a device type brings,
// what is polled, how polled values become samples, and the arithmetic of
// the time window.
#include "ScopeTestUtil.h"

#include "app/KtStrUtils.h"
#include "scope/Oscilloscope.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

// Keeps channel order, so one comparison checks which channels exist and where each one stands.
std::vector<int32_t> Addresses(const TOscilloscope& osc)
{
    std::vector<int32_t> a;
    for (const auto& ch : osc.Channels)
        a.push_back(ch->Address);
    return a;
}

// A value the refresh thread stored: value, read time, Updated.
void Read(TKtParam* p, uint16_t value, int64_t tick)
{
    p->StoreRead(0, value, tick);
}

} // namespace

TEST(Oscilloscope, ATypeWithoutOscilloscopeListGetsTheFourDefaultChannels)
{
    // Only 4096 has a parameter here. The other three default channels are still created, because
    // the defaults do not depend on what the device type defines.
    auto device = MakeScopeDevice({ { "Speed", 4096 } });
    TOscilloscope osc;
    osc.SetDevice(device.get());
    EXPECT_EQ(Addresses(osc), (std::vector<int32_t> { 4096, 4097, 4098, 65535 }));
    const uint32_t colors[]
        = { OscRgb(255, 255, 0), OscRgb(0, 255, 0), OscRgb(255, 0, 0), OscRgb(0, 255, 255) };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(osc.Channels[i]->Color, colors[i]) << i;
    // A title comes from the parameter found at the channel's address. Without one it falls back
    // to the address in hex, as 65535 shows.
    EXPECT_EQ(osc.Channels[0]->Title, "Speed : Title of Speed");
    EXPECT_EQ(osc.Channels[3]->Title, "0xFFFF");
}

TEST(Oscilloscope, TheOscilloscopeListGivesTheChannelsInTheDefaultColours)
{
    // The list mixes notations: 0x10 and $11 are hex and give 16 and 17, while 12 to 15 are
    // decimal. The blank after the first comma does no harm.
    auto device = MakeScopeDevice({}, "0x10, $11,12,13,14,15");
    TOscilloscope osc;
    osc.AddAddressChannel(7, OscRgb(1, 2, 3)); // channels already there stay
    osc.SetDevice(device.get());
    EXPECT_EQ(Addresses(osc), (std::vector<int32_t> { 7, 16, 17, 12, 13, 14, 15 }));
    // Channel 0 is the one added by hand, so the listed channels start at index 1 and take the
    // default colours from the first one on.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(osc.Channels[i + 1]->Color, OscDefaultColors[i]);
    // The sixth listed channel lies past the five colours compared above, so only a bound on its
    // red part is checked.
    EXPECT_LE(OscRed(osc.Channels[6]->Color), 254);
}

TEST(Oscilloscope, ABadPieceOfTheOscilloscopeListStopsTheChannelsThere)
{
    auto device = MakeScopeDevice({}, "100,abc,102");
    TOscilloscope osc;
    // Pieces are turned into channels one by one: 100 is already added when abc throws. That
    // channel stays and 102 is never reached.
    EXPECT_THROW(osc.SetDevice(device.get()), EConvertError);
    EXPECT_EQ(Addresses(osc), (std::vector<int32_t> { 100 }));
}

TEST(Oscilloscope, OnlyChannelsWithAParameterArePolledAndTheItemsDecideLinesOrSteps)
{
    auto device = MakeScopeDevice({ { "A", 1 }, { "B", 2, false, true } });
    TOscilloscope osc;
    osc.AddAddressChannel(1, 0);
    osc.AddAddressChannel(99, 0)->Linear = true;
    osc.AddAddressChannel(2, 0)->Linear = true;
    // Set directly, because SetDevice would also add channels of its own to the three made here.
    osc.Device = device.get();
    // Building the list also writes each polled channel's Linear flag: A's goes from false to true
    // and B's from true to false. Channel 99 finds no parameter, so it is left out of the list and
    // its flag is not touched.
    const std::vector<TKtParam*> list = osc.BuildPollList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Name, "A");
    EXPECT_EQ(list[1]->Name, "B");
    EXPECT_TRUE(osc.Channels[0]->Linear);
    EXPECT_TRUE(osc.Channels[1]->Linear); // no parameter: kept
    EXPECT_FALSE(osc.Channels[2]->Linear);
}

TEST(Oscilloscope, AParameterWithABadAddressLeavesTheOtherChannelsPolled)
{
    auto device = MakeScopeDevice({ { "A", 1 }, { "Bad", 2 }, { "C", 3 } });
    // The middle character is the letter O, so the text is no number. Channel 2 then has nothing
    // to poll, but the start must still succeed for its neighbours.
    device->FindParamByName("Bad")->Addr = "1O1";
    TOscilloscope osc;
    osc.AddAddressChannel(1, 0);
    osc.AddAddressChannel(2, 0);
    osc.AddAddressChannel(3, 0);
    osc.Device = device.get();
    std::vector<TKtParam*> list;
    ASSERT_TRUE(osc.StartRecording(0, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Name, "A");
    EXPECT_EQ(list[1]->Name, "C");
}

TEST(Oscilloscope, SamplingGivesEveryChannelOnTheRegisterItsValueAtItsReadTime)
{
    auto device = MakeScopeDevice({ { "A", 10 }, { "S", 11, true }, { "U", 12 } });
    TOscilloscope osc;
    osc.Device = device.get();
    TOscChannel* a1 = osc.AddAddressChannel(10, 0);
    TOscChannel* a2 = osc.AddAddressChannel(10, 0);
    TOscChannel* s = osc.AddAddressChannel(11, 0);
    TOscChannel* u = osc.AddAddressChannel(12, 0);
    TOscChannel* none = osc.AddAddressChannel(13, 0);
    std::vector<TKtParam*> poll;
    ASSERT_TRUE(osc.StartRecording(1000, poll));
    ASSERT_EQ(poll.size(), 4u); // the two channels on 10 share one parameter, polled twice

    // The poll list follows channel order, so entries 0 and 1 are both A, 2 is S and 3 is U. A
    // single read of A must reach both of its channels, and its double entry must not add a second
    // sample to either.
    Read(poll[0], 7, 1200);
    Read(poll[2], 65535, 1210);
    Read(poll[3], 65535, 1220);
    EXPECT_TRUE(osc.Sample(poll));
    ASSERT_EQ(a1->Count(), 1);
    ASSERT_EQ(a2->Count(), 1);
    EXPECT_EQ(a1->Items(0).Value, 7);
    // Sample times count from the start of the recording: 1200 - 1000 = 200.
    EXPECT_EQ(a1->Items(0).Time, 200);
    // The same raw 65535 becomes -1 for S, which is marked signed, and stays 65535 for U.
    EXPECT_EQ(s->Items(0).Value, -1);
    EXPECT_EQ(u->Items(0).Value, 65535);
    EXPECT_EQ(none->Count(), 0);
    // Less time than ScaleX has passed: the window starts before 0.
    EXPECT_EQ(osc.OffsetX, 220 - 1000);
    EXPECT_FALSE(poll[0]->Updated);

    // Nothing new: no sample, and the flags stay clear.
    EXPECT_FALSE(osc.Sample(poll));
    Read(poll[0], 8, 3000);
    EXPECT_TRUE(osc.Sample(poll));
    EXPECT_EQ(a1->Count(), 2);
    // The newest sample is at 3000 - 1000 = 2000, and the window of 1000 ends there.
    EXPECT_EQ(osc.OffsetX, 2000 - 1000);
}

TEST(Oscilloscope, AFailedReadOrAReadOlderThanTheRecordingGivesNoSample)
{
    auto device = MakeScopeDevice({ { "A", 10 } });
    TOscilloscope osc;
    osc.Device = device.get();
    TOscChannel* ch = osc.AddAddressChannel(10, 0);
    TKtParam* p = device->FindParamByAddress(10);
    Read(p, 1, 400); // read on another page before the start
    std::vector<TKtParam*> poll;
    osc.StartRecording(500, poll);
    // The stored read has tick 400, before the start at 500, and would get the time -100. It is
    // dropped, and its Updated flag is cleared all the same.
    EXPECT_FALSE(osc.Sample(poll));
    EXPECT_FALSE(p->Updated);
    Read(p, 2, 600);
    EXPECT_TRUE(osc.Sample(poll));
    // The flag alone is not enough: tick 600 has already given a sample, so the old value is not
    // recorded twice and the window stays at 100 - 1000.
    p->Updated = true; // the thread marks a failed read, value and tick unchanged
    EXPECT_FALSE(osc.Sample(poll));
    EXPECT_EQ(ch->Count(), 1);
    EXPECT_EQ(osc.OffsetX, 100 - 1000);
}

TEST(Oscilloscope, NothingIsSampledWhileStoppedAndASecondStartKeepsTheSamples)
{
    auto device = MakeScopeDevice({ { "A", 10 } });
    TOscilloscope osc;
    osc.Device = device.get();
    TOscChannel* ch = osc.AddAddressChannel(10, 0);
    TKtParam* p = device->FindParamByAddress(10);
    Read(p, 1, 10);
    // While stopped, Sample leaves the Updated flag alone. The read at tick 10 is therefore still
    // pending after the start at 0 and becomes the first sample.
    EXPECT_FALSE(osc.Sample({ p }));
    EXPECT_TRUE(p->Updated);
    std::vector<TKtParam*> poll;
    osc.StartRecording(0, poll);
    osc.Sample(poll);
    EXPECT_EQ(ch->Count(), 1);
    std::vector<TKtParam*> again;
    // A start during a recording is refused and changes neither the samples nor StartTime.
    EXPECT_FALSE(osc.StartRecording(5, again));
    EXPECT_EQ(ch->Count(), 1);
    EXPECT_EQ(osc.StartTime, 0);
    EXPECT_TRUE(osc.StopRecording());
    EXPECT_FALSE(osc.StopRecording());
    // Stopping fits the view to the recording.
    EXPECT_EQ(osc.ScaleX, 10);
    EXPECT_EQ(osc.OffsetX, 0);
}

TEST(Oscilloscope, StartingClearsTheEarlierRecordingCursorsAndOffset)
{
    TOscilloscope osc;
    TOscChannel* ch = osc.AddAddressChannel(10, 0);
    ch->AddSample(1, 5);
    osc.Cursor1 = 3;
    osc.Cursor2 = 4;
    osc.OffsetX = 9;
    std::vector<TKtParam*> poll;
    // The start empties the channels but keeps the channel objects, so ch can still be used
    // afterwards.
    osc.StartRecording(0, poll);
    EXPECT_EQ(ch->Count(), 0);
    EXPECT_EQ(osc.Cursor1, 0);
    EXPECT_EQ(osc.Cursor2, 0);
    EXPECT_EQ(osc.OffsetX, 0);
    EXPECT_TRUE(poll.empty()); // no device, nothing to poll
}

TEST(Oscilloscope, ZoomScrollAndFitKeepToTheirLimits)
{
    // Zooming changes the scale by a factor of 1.2: 1200 / 1.2 = 1000, while 0.011 / 1.2 is held
    // at 0.01 and 4500 * 1.2 = 5400 is held at the recording's 5000. Scrolling moves by a tenth of
    // the scale, so 500 becomes 400 or 600. The right limit is the last time less the scale: 5000
    // - 1000 = 4000, or 300 - 1000 = -700 for a recording shorter than the window.
    struct TCase {
        const char* name;
        std::vector<int64_t> times; // samples of one channel
        double scaleX, offsetX;
        void (TOscilloscope::*op)();
        double expScale, expOffset;
    } cases[] = {
        { "zoom in", { 0, 5000 }, 1200, 0, &TOscilloscope::ZoomIn, 1000, 0 },
        { "zoom in floor", { 0, 5000 }, 0.011, 0, &TOscilloscope::ZoomIn, 0.01, 0 },
        { "zoom out", { 0, 5000 }, 1000, 0, &TOscilloscope::ZoomOut, 1200, 0 },
        { "zoom out to the recording", { 0, 5000 }, 4500, 0, &TOscilloscope::ZoomOut, 5000, 0 },
        { "zoom out without samples", {}, 1000, 0, &TOscilloscope::ZoomOut, 1000, 0 },
        { "scroll left", { 0, 5000 }, 1000, 500, &TOscilloscope::ScrollLeft, 1000, 400 },
        { "scroll left stops at 0", { 0, 5000 }, 1000, 50, &TOscilloscope::ScrollLeft, 1000, 0 },
        { "scroll right", { 0, 5000 }, 1000, 500, &TOscilloscope::ScrollRight, 1000, 600 },
        { "scroll right stops at the end", { 0, 5000 }, 1000, 3950, &TOscilloscope::ScrollRight, 1000, 4000 },
        { "short recording scrolls right to a negative offset", { 0, 300 }, 1000, 0,
            &TOscilloscope::ScrollRight, 1000, -700 },
        { "scroll to end", { 100, 5000 }, 1000, 0, &TOscilloscope::ScrollToEnd, 1000, 3900 },
        { "scroll to begin", { 0, 5000 }, 1000, 700, &TOscilloscope::ScrollToBegin, 1000, 0 },
        { "fit x", { 20, 5000 }, 1000, 700, &TOscilloscope::FitX, 5000, 0 },
        { "fit x without samples", {}, 1000, 700, &TOscilloscope::FitX, 1, 0 },
        { "fit x with everything at 0", { 0 }, 1000, 700, &TOscilloscope::FitX, 1, 0 },
    };
    for (const TCase& c : cases) {
        TOscilloscope osc;
        TOscChannel* ch = osc.Channels.AddChannel();
        for (int64_t t : c.times)
            ch->AddSample(0, t);
        osc.ScaleX = c.scaleX;
        osc.OffsetX = c.offsetX;
        (osc.*c.op)();
        EXPECT_DOUBLE_EQ(osc.ScaleX, c.expScale) << c.name;
        EXPECT_DOUBLE_EQ(osc.OffsetX, c.expOffset) << c.name;
        // Mapping times to pixels divides by the scale, so it must stay above zero; even fitting
        // an empty recording gives 1.
        EXPECT_GT(osc.ScaleX, 0) << c.name;
    }
}

TEST(Oscilloscope, TheTimeScaleTakesOnlyPositiveNumbers)
{
    TOscilloscope osc;
    // Each rejected value leaves the default of 1000 in place. Infinity is refused as well as NaN,
    // zero and negative numbers.
    for (double bad :
        { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        osc.SetScaleX(bad);
    EXPECT_EQ(osc.ScaleX, 1000);
    osc.SetOffsetX(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(osc.OffsetX, 0);
    osc.SetScaleX(0.5);
    EXPECT_EQ(osc.ScaleX, 0.5);
}

TEST(Oscilloscope, FittingAChannelUsesItsSamplesUpToTheEndOfTheWindow)
{
    TOscilloscope osc;
    TOscChannel* constant = osc.Channels.AddChannel();
    TOscChannel* ramp = osc.Channels.AddChannel();
    TOscChannel* later = osc.Channels.AddChannel();
    for (int t = 0; t <= 100; t += 10) {
        constant->AddSample(42, t);
        ramp->AddSample(t * 2 - 50, t);
    }
    later->AddSample(5, 500);
    // The samples at 0 to 40 count. The ramp then runs from -50 to 30: its span of 80 plus a tenth
    // gives the scale, and its middle, -10, the offset. A constant has no span and gets 3.3 around
    // its value.
    osc.ScaleX = 40.4; // window 0..40
    EXPECT_TRUE(osc.FitChannel(0));
    EXPECT_DOUBLE_EQ(constant->Scale, 3.3);
    EXPECT_DOUBLE_EQ(constant->Offset, 42);
    EXPECT_TRUE(osc.FitChannel(1));
    EXPECT_DOUBLE_EQ(ramp->Scale, 80 * 1.1); // -50 .. 30
    EXPECT_DOUBLE_EQ(ramp->Offset, -10);
    // A value other than the default, to show that a fit without samples in reach returns false
    // and leaves scale and offset as they were.
    later->Offset = 7;
    EXPECT_FALSE(osc.FitChannel(2));
    EXPECT_EQ(later->Scale, 1);
    EXPECT_EQ(later->Offset, 7);

    // The window now reaches the last sample of any channel, at 500. The ramp counts in full, -50
    // to 150, and the later channel's single sample is fitted like a constant.
    osc.FitAll(); // the whole recording
    EXPECT_EQ(osc.ScaleX, 500);
    EXPECT_DOUBLE_EQ(ramp->Scale, 200 * 1.1);
    EXPECT_DOUBLE_EQ(later->Scale, 3.3);
}
