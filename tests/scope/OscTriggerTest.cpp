// The trigger on crafted sample sequences: each edge, a level hit exactly,
// noise around the level, a recording that starts beyond the level, no
// edge at all; and the trigger time in recorder files both ways.
#include "scope/OscTrigger.h"
#include "scope/RecorderFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The times (sample indexes) at which the trigger fires over `values`,
// re-armed after each edge as the Normal mode does.
std::vector<int64_t> Fires(
    TTriggerEdge edge, double level, double hysteresis, const std::vector<double>& values)
{
    TTriggerSettings s;
    s.Edge = edge;
    s.Level = level;
    s.Hysteresis = hysteresis;
    TOscTrigger trigger(s);
    std::vector<int64_t> fires;
    for (size_t i = 0; i < values.size(); ++i)
        if (trigger.Feed(values[i], static_cast<int64_t>(i)))
            fires.push_back(static_cast<int64_t>(i));
    return fires;
}

using TFires = std::vector<int64_t>;

} // namespace

TEST(OscTrigger, EachEdgeFiresWhereTheLevelIsCrossed)
{
    struct {
        const char* name;
        TTriggerEdge edge;
        double level;
        double hysteresis;
        std::vector<double> values;
        TFires fires;
    } cases[] = {
        { "rising", TTriggerEdge::Rising, 10, 1, { 0, 5, 9, 12, 15, 3, 11 }, { 3, 6 } },
        { "falling", TTriggerEdge::Falling, 10, 1, { 20, 15, 11, 8, 2, 14, 10 }, { 3, 6 } },
        { "either", TTriggerEdge::Either, 10, 1, { 0, 20, 0, 20 }, { 1, 2, 3 } },
        { "the level hit exactly fires", TTriggerEdge::Rising, 10, 1, { 0, 10, 0, 10 }, { 1, 3 } },
        { "falling onto the level fires", TTriggerEdge::Falling, 10, 1, { 20, 10 }, { 1 } },
        { "a level resting on the line is no edge", TTriggerEdge::Either, 10, 0, { 10, 10, 10, 10 }, {} },
        { "no hysteresis: up from just below", TTriggerEdge::Rising, 10, 0, { 9, 10, 9, 10 }, { 1, 3 } },
        { "nothing crosses", TTriggerEdge::Rising, 10, 1, { 0, 1, 2, 9, 9.5, 3 }, {} },
        { "an empty recording", TTriggerEdge::Either, 10, 1, {}, {} },
        // The second sample is the first that can be an edge; the first
        // alone never is, not even when it lies beyond the level.
        { "an edge at the second sample", TTriggerEdge::Rising, 10, 1, { 0, 50 }, { 1 } },
        { "a start above the level waits for a way back", TTriggerEdge::Rising, 10, 1, { 50, 60, 8, 50 },
            { 3 } },
        { "negative values", TTriggerEdge::Falling, -100, 2, { 0, -50, -101, -99, -102 }, { 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fires(c.edge, c.level, c.hysteresis, c.values), c.fires) << c.name;
}

// Noise of less than the hysteresis around the level makes one edge, not
// one per wiggle; without hysteresis the same noise fires again and again.
TEST(OscTrigger, NoiseAroundTheLevelFiresOnceWithHysteresis)
{
    const std::vector<double> noisy = { 0, 2, 9.6, 10.3, 9.8, 10.2, 9.7, 10.4, 9.9, 10.1, 20, 25 };
    EXPECT_EQ(Fires(TTriggerEdge::Rising, 10, 1, noisy), (TFires { 3 }));
    EXPECT_EQ(Fires(TTriggerEdge::Either, 10, 1, noisy), (TFires { 3 }));
    EXPECT_EQ(Fires(TTriggerEdge::Rising, 10, 0, noisy), (TFires { 3, 5, 7, 9 }));
}

TEST(OscTrigger, TheFirstFireIsKeptUntilArmedAgain)
{
    TTriggerSettings s;
    s.Level = 5;
    s.Hysteresis = 1;
    TOscTrigger trigger(s);
    EXPECT_FALSE(trigger.Fired());
    EXPECT_EQ(trigger.FireTime(), -1);
    trigger.Feed(0, 100);
    EXPECT_TRUE(trigger.Feed(7, 120));
    trigger.Feed(0, 130);
    EXPECT_TRUE(trigger.Feed(9, 140));
    EXPECT_EQ(trigger.FireTime(), 120);
    trigger.Arm();
    EXPECT_FALSE(trigger.Fired());
    // Armed again: the value must first be below the level again.
    EXPECT_FALSE(trigger.Feed(9, 150));
    trigger.Feed(3, 160);
    EXPECT_TRUE(trigger.Feed(6, 170));
    EXPECT_EQ(trigger.FireTime(), 170);
}

TEST(OscTrigger, EdgeWordsAndTheDefaultHysteresis)
{
    TTriggerEdge e = TTriggerEdge::Rising;
    EXPECT_TRUE(ParseTriggerEdge("Falling", e));
    EXPECT_EQ(e, TTriggerEdge::Falling);
    EXPECT_TRUE(ParseTriggerEdge("EITHER", e));
    EXPECT_EQ(e, TTriggerEdge::Either);
    EXPECT_FALSE(ParseTriggerEdge("up", e));
    EXPECT_EQ(DefaultTriggerHysteresis(0), 1);
    EXPECT_EQ(DefaultTriggerHysteresis(-5000), 50);
}

TEST(RecorderFile, TheTriggerTimeIsAKeyOnlyTriggeredFilesHave)
{
    TOscilloscope osc;
    osc.Channels.AddChannel()->Address = 5;
    osc.Channels[0]->AddSample(1, 10);
    const std::string plain = RecorderText(osc);
    EXPECT_EQ(plain.find("TRIGGER"), std::string::npos);
    osc.TriggerTime = 3000000000LL;
    const std::string triggered = RecorderText(osc);
    EXPECT_NE(triggered.find("CURSOR2=0\r\nTRIGGER=3000000000\r\nCOUNT=1\r\n"), std::string::npos);
    TOscilloscope back;
    EXPECT_EQ(LoadRecorderText(triggered, back).Error, "");
    EXPECT_EQ(back.TriggerTime, 3000000000LL);
    EXPECT_EQ(back.Channels[0]->Count(), 1);
    // A file without the key clears what an earlier file left.
    EXPECT_EQ(LoadRecorderText(plain, back).Error, "");
    EXPECT_EQ(back.TriggerTime, -1);
}

TEST(OscChannel, DropBeforeKeepsTheLaterSamplesAndTheirBlocks)
{
    TOscChannel ch;
    for (int i = 0; i < 300; ++i)
        ch.AddSample(i % 7 == 0 ? 1000 - i : i, i * 2);
    ch.DropBefore(201);
    ASSERT_EQ(ch.Count(), 199);
    EXPECT_EQ(ch.Items(0).Time, 202);
    EXPECT_EQ(ch.IndexOfTime(250), 24);
    int32_t lo = 0;
    int32_t hi = 0;
    ch.ValueRange(0, ch.Count(), lo, hi);
    EXPECT_EQ(hi, 1000 - 105);
    EXPECT_EQ(lo, 101);
}
