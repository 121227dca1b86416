// Channel and channel list queries. The channel searches where it can; the
// answers must be those of a scan from the first sample, also for the
// unsorted samples a recorder file may hold, so each query is checked
// against such a scan on random recordings besides the cases by hand.
#include "ScopeTestUtil.h"

#include "scope/OscChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// ---- the queries as plain scans ----------------------------------------------------

int ScanIndexOfTime(const TOscChannel& ch, int64_t t)
{
    // Ends at the first sample later than t and gives the one before it, or 0 if the very first is
    // later already. With times 10, 20, 20, 30 and t = 20 it ends at index 3 and gives 2.
    for (int i = 0; i < ch.Count(); ++i)
        if (ch.Items(i).Time > t)
            return i == 0 ? 0 : i - 1;
    // No sample is later than t. This also covers t equal to the last time, so -1 does not only
    // mean an empty channel.
    return -1;
}

// Takes samples up to the first one later than t. In an unsorted recording, earlier times behind
// that sample do not count: with 10, 30, 20 and t = 20 only the first is seen. If nothing is
// found, lo and hi stay as they were.
bool ScanMinMax(const TOscChannel& ch, int64_t t, int32_t& lo, int32_t& hi)
{
    bool found = false;
    for (int i = 0; i < ch.Count() && ch.Items(i).Time <= t; ++i) {
        const int32_t v = ch.Items(i).Value;
        lo = found ? std::min(lo, v) : v;
        hi = found ? std::max(hi, v) : v;
        found = true;
    }
    return found;
}

// Finds the earliest time after t over all channels. The strict comparison keeps the first sample
// found among equal times, so the order of the channels decides a tie.
const TOscChannelRec* ScanNextAfter(const TOscChList& list, int64_t t)
{
    const TOscChannelRec* best = nullptr;
    for (const auto& ch : list)
        for (const TOscChannelRec& r : ch->Samples())
            if (r.Time > t && (!best || r.Time < best->Time))
                best = &r;
    return best;
}

// The values count up from 0, so in a channel that was empty each sample's value is its index.
void FillTimes(TOscChannel& ch, std::initializer_list<int64_t> times)
{
    int32_t v = 0;
    for (int64_t t : times)
        ch.AddSample(v++, t);
}

} // namespace

TEST(OscChannel, IndexOfTimeIsTheLastSampleAtOrBeforeTime)
{
    TOscChannel sorted;
    FillTimes(sorted, { 10, 20, 20, 30 });
    TOscChannel unsorted;
    FillTimes(unsorted, { 10, 30, 20 });
    TOscChannel empty;
    // In the unsorted channel, t = 25 gives 0 although the sample at index 2 has time 20, because
    // the scan ends at the 30 before it.
    struct {
        const TOscChannel* ch;
        int64_t t;
        int expected;
    } cases[] = {
        { &sorted, 5, 0 },
        { &sorted, 10, 0 },
        { &sorted, 15, 0 },
        { &sorted, 20, 2 },
        { &sorted, 29, 2 },
        { &sorted, 30, -1 },
        { &sorted, 99, -1 },
        { &unsorted, 5, 0 },
        { &unsorted, 15, 0 },
        { &unsorted, 25, 0 },
        { &unsorted, 30, -1 },
        { &empty, 0, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ch->IndexOfTime(c.t), c.expected) << "t=" << c.t;
    // Two equal times in a row still count as sorted.
    EXPECT_TRUE(sorted.Sorted());
    EXPECT_FALSE(unsorted.Sorted());
}

TEST(OscChannel, QueriesGiveTheAnswersOfAScanFromTheFirstSample)
{
    // The seed is fixed, so every run sees the same recordings and a failure can be repeated.
    std::mt19937 rng(7);
    for (bool sortedTimes : { true, false }) {
        for (int n : { 1, 2, 63, 64, 65, 300 }) {
            TOscChannel ch;
            FillRandom(ch, rng, n, 3, sortedTimes, -40000, 40000);
            const int64_t lastT = ch.Items(ch.Count() - 1).Time;
            // Every whole time is asked for, not just those of samples. In an unsorted recording
            // the last sample need not be the latest, so the range runs well past it, and further
            // the more samples there are.
            for (int64_t t = -2; t <= lastT + 5 + n * 3; ++t) {
                ASSERT_EQ(ch.IndexOfTime(t), ScanIndexOfTime(ch, t)) << n << " t=" << t;
                int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
                const bool f1 = ch.GetMinMax(t, lo1, hi1);
                ASSERT_EQ(f1, ScanMinMax(ch, t, lo2, hi2)) << n << " t=" << t;
                // The limits are compared only if something was found; otherwise they carry no
                // answer.
                if (f1) {
                    ASSERT_EQ(lo1, lo2);
                    ASSERT_EQ(hi1, hi2);
                }
            }
        }
    }
}

TEST(OscChannel, GetMinMaxFindsNothingBeforeTheFirstSampleOrWithoutSamples)
{
    TOscChannel ch;
    int32_t lo = 0, hi = 0;
    EXPECT_FALSE(ch.GetMinMax(100, lo, hi));
    ch.AddSample(5, 10);
    ch.AddSample(-3, 20);
    ch.AddSample(9, 30);
    // Time 9 lies just before the first sample at 10. Time 20 then takes in 5 and -3 but not yet
    // the 9 at time 30.
    EXPECT_FALSE(ch.GetMinMax(9, lo, hi));
    ASSERT_TRUE(ch.GetMinMax(20, lo, hi));
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 5);
}

TEST(OscChannel, ValueRangeOverTheIndexMatchesTheSamples)
{
    // Random values, and a slow walk whose neighbouring blocks and groups
    // mostly lie within what a stretch already holds, so parts of them are
    // skipped; stretches short and long, on and off every unit's bounds.
    std::mt19937 rng(3);
    TOscChannel noise;
    FillRandom(noise, rng, 20000, 2, true, -32768, 32767);
    TOscChannel walk;
    int32_t v = 0;
    for (int i = 0; i < 20000; ++i) {
        // Each step lies between -10 and 10, so neighbouring samples stay close together.
        v += static_cast<int32_t>(rng() % 21) - 10;
        walk.AddSample(v, i);
    }
    for (const TOscChannel* ch : { &noise, &walk }) {
        const int n = ch->Count();
        std::uniform_int_distribution<int> pos(0, n - 1);
        std::uniform_int_distribution<int> length(1, 10000);
        for (int k = 0; k < 4000; ++k) {
            const int a = pos(rng);
            // The end b is exclusive. Even rounds may reach any later sample, odd ones at most
            // 10000 further, cut off at the channel's end. Both keep b above a, so a stretch is
            // never empty.
            int b = k % 2 == 0 ? std::max(a, pos(rng)) + 1 : std::min(n, a + length(rng));
            // Setting the low twelve bits and adding one gives the next multiple of 4096: 5000
            // becomes 8191 and then 8192.
            if (k % 7 == 0)
                b = std::min(n, (b | 4095) + 1); // ends on a group's bound
            int32_t lo = 0, hi = 0;
            ch->ValueRange(a, b, lo, hi);
            int32_t elo = ch->Items(a).Value, ehi = elo;
            for (int i = a; i < b; ++i) {
                elo = std::min(elo, ch->Items(i).Value);
                ehi = std::max(ehi, ch->Items(i).Value);
            }
            ASSERT_EQ(lo, elo) << a << ".." << b;
            ASSERT_EQ(hi, ehi) << a << ".." << b;
        }
    }
}

TEST(OscChannel, ScanUpToStopsAtTheFirstSampleLaterThanTheTime)
{
    // Times that come evenly, in bursts of one time across blocks and
    // groups, and with gaps: the search guesses from the times, so uneven
    // ones must still end at the exact sample.
    struct {
        // The function gives the time added before sample i. No step is negative, so the times
        // never go back. In "bursts" 4500 samples out of 5000 add nothing and share one time, and
        // in "gaps" every 700th jumps by 90000.
        const char* name;
        int64_t (*step)(int i, std::mt19937& rng);
    } kinds[] = {
        { "even", [](int, std::mt19937& rng) { return static_cast<int64_t>(1 + rng() % 3); } },
        { "bursts", [](int i, std::mt19937&) { return static_cast<int64_t>(i % 5000 < 4500 ? 0 : 7); } },
        { "gaps",
            [](int i, std::mt19937& rng) { return static_cast<int64_t>(i % 700 == 0 ? 90000 : rng() % 2); } },
    };
    std::mt19937 rng(5);
    for (const auto& kind : kinds) {
        TOscChannel ch;
        int64_t t = 0;
        for (int i = 0; i < 20000; ++i) {
            t += kind.step(i, rng);
            ch.AddSample(static_cast<int32_t>(rng() % 1000), t);
        }
        std::uniform_int_distribution<int> pos(0, ch.Count() - 1);
        std::uniform_int_distribution<int64_t> time(-5, t + 5);
        for (int k = 0; k < 3000; ++k) {
            const int first = pos(rng);
            // The limit is exclusive and at least one past the first sample, so there is always
            // one sample to take.
            const int limit = std::max(first + 1, pos(rng));
            // Half the times are a sample's own, where equal times matter.
            const int64_t at = k % 2 == 0 ? time(rng) : ch.Items(pos(rng)).Time;
            // The first sample is taken whatever its time, so the result is never below first + 1,
            // even when that sample is later than the time asked for.
            int expected = first + 1;
            while (expected < limit && ch.Items(expected).Time <= at)
                ++expected;
            int32_t lo = 0, hi = 0;
            ASSERT_EQ(ch.ScanUpTo(first, limit, at, lo, hi), expected)
                << kind.name << " from " << first << " to " << limit << " at " << at;
            int32_t elo = 0, ehi = 0;
            // ValueRange is checked against a plain scan in the test above, so it can serve as the
            // reference here.
            ch.ValueRange(first, std::max(expected, first + 1), elo, ehi);
            ASSERT_EQ(lo, elo);
            ASSERT_EQ(hi, ehi);
        }
    }
}

TEST(OscChannel, SetScaleKeepsTheSpanAtLeastOneThousandth)
{
    // Anything below 0.001 is raised to it, negative numbers too. NaN needs a rule of its own,
    // since every ordering comparison with it is false, and it becomes 1.
    struct {
        double in;
        double expected;
    } cases[] = { { 2.5, 2.5 }, { 0.001, 0.001 }, { 0.0005, 0.001 }, { 0, 0.001 }, { -7, 0.001 },
        { std::numeric_limits<double>::quiet_NaN(), 1 } };
    for (const auto& c : cases) {
        TOscChannel ch;
        ch.SetScale(c.in);
        EXPECT_EQ(ch.Scale, c.expected) << c.in;
    }
}

TEST(OscChannel, ANewChannelHasItsInitialValuesAndARandomColourBelow255)
{
    // The colour is random, so a single channel would prove little; 200 of them make a part of 255
    // likely to show up.
    for (int i = 0; i < 200; ++i) {
        TOscChannel ch;
        EXPECT_EQ(ch.Address, -1);
        EXPECT_FALSE(ch.Signed);
        EXPECT_EQ(ch.Scale, 1);
        EXPECT_EQ(ch.Offset, 0);
        EXPECT_FALSE(ch.Linear);
        EXPECT_LE(OscRed(ch.Color), 254);
        EXPECT_LE(OscGreen(ch.Color), 254);
        EXPECT_LE(OscBlue(ch.Color), 254);
        EXPECT_EQ(ch.Color >> 24, 0u);
    }
}

TEST(OscChList, TimesOfAListWithoutSamplesAreMinusOne)
{
    TOscChList list;
    EXPECT_EQ(list.FirstTime(), -1);
    EXPECT_EQ(list.LastTime(), -1);
    // Channels without samples must answer just as a list without channels does.
    list.AddChannel();
    list.AddChannel();
    EXPECT_EQ(list.FirstTime(), -1);
    EXPECT_EQ(list.LastTime(), -1);
    EXPECT_EQ(list.Duration(), 0);
    TOscChannelRec r;
    // The time asked for is earlier than -1, so a -1 standing for "no samples" would be noticed if
    // it were taken for a real time.
    EXPECT_FALSE(list.NextSampleAfter(-100, r));
}

TEST(OscChList, FirstAndLastTimeComeFromTheChannelsThatHaveSamples)
{
    TOscChList list;
    // The first channel stays empty. Its -1 must not win as the smallest time, so the answer is
    // 25.
    list.AddChannel();
    FillTimes(*list.AddChannel(), { 40, 50, 90 });
    FillTimes(*list.AddChannel(), { 25, 60 });
    EXPECT_EQ(list.FirstTime(), 25);
    EXPECT_EQ(list.LastTime(), 90);
    EXPECT_EQ(list.Duration(), 65);
    // Only the samples go; the three channels remain in the list.
    list.ClearSamples();
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FirstTime(), -1);
}

TEST(OscChList, NextSampleAfterTakesTheFirstFoundAmongEqualTimes)
{
    TOscChList list;
    TOscChannel* a = list.AddChannel();
    TOscChannel* b = list.AddChannel();
    a->AddSample(1, 10);
    a->AddSample(2, 30);
    b->AddSample(3, 5);
    b->AddSample(4, 30);
    b->AddSample(5, 30);
    TOscChannelRec r;
    ASSERT_TRUE(list.NextSampleAfter(10, r));
    EXPECT_EQ(r.Time, 30);
    EXPECT_EQ(r.Value, 2); // channel a comes first
    // Channel b has the sample at time 5, so it wins over a, whose first is at 10: time comes
    // before channel order.
    ASSERT_TRUE(list.NextSampleAfter(4, r));
    EXPECT_EQ(r.Value, 3);
    // Later means strictly later, so the samples at 30 itself do not count.
    EXPECT_FALSE(list.NextSampleAfter(30, r));

    std::vector<const TOscChannelRec*> at;
    // The result has one entry per channel in list order, and null where a channel has no sample
    // at exactly that time. An earlier result in the vector is replaced.
    list.SamplesAt(30, at);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0]->Value, 2);
    EXPECT_EQ(at[1]->Value, 4); // the first of b's two samples at 30
    list.SamplesAt(10, at);
    EXPECT_EQ(at[0]->Value, 1);
    EXPECT_EQ(at[1], nullptr);
}

TEST(OscChList, NextSampleAfterMatchesAScanOnUnsortedChannels)
{
    std::mt19937 rng(11);
    TOscChList list;
    FillRandom(*list.AddChannel(), rng, 50, 4, false);
    FillRandom(*list.AddChannel(), rng, 50, 4, true);
    FillRandom(*list.AddChannel(), rng, 30, 2, false);
    // The queries start before time 0 and step through every whole time, so they meet both sample
    // times and the gaps between them.
    for (int64_t t = -5; t < 260; ++t) {
        TOscChannelRec r;
        const TOscChannelRec* expected = ScanNextAfter(list, t);
        ASSERT_EQ(list.NextSampleAfter(t, r), expected != nullptr) << t;
        if (expected) {
            ASSERT_EQ(r.Time, expected->Time) << t;
            // Comparing the value as well checks that ties between channels are settled as in the
            // scan.
            ASSERT_EQ(r.Value, expected->Value) << t;
        }
    }
}

TEST(OscChList, ClearingAChannelForgetsThatItWasUnsorted)
{
    TOscChannel ch;
    // Time 3 after 5 marks the channel as unsorted. Clear has to take that mark back together with
    // the samples.
    FillTimes(ch, { 5, 3 });
    EXPECT_FALSE(ch.Sorted());
    ch.Clear();
    EXPECT_EQ(ch.Count(), 0);
    EXPECT_TRUE(ch.Sorted());
    FillTimes(ch, { 1, 2, 3 });
    // The index would be 1 with or without the mark, so it is the Sorted check above that proves
    // the reset; this one shows that the refilled channel answers correctly.
    EXPECT_EQ(ch.IndexOfTime(2), 1);
}
