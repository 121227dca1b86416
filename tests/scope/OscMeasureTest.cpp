// Measurements between the cursors against values worked out by hand on a
// small recording, and rise time and overshoot on a synthetic second-order
// step response.
#include "scope/OscMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Times 0, 10, ..., 90 with values 5, 1, 8, 3, 3, 9, -4, 2, 7, 6.
void Small(TOscChannel& ch)
{
    const int32_t values[] = { 5, 1, 8, 3, 3, 9, -4, 2, 7, 6 };
    for (int i = 0; i < 10; ++i)
        ch.AddSample(values[i], i * 10);
}

} // namespace

TEST(OscMeasure, ASpanGivesTheValuesWorkedOutByHand)
{
    TOscChannel ch;
    Small(ch);
    struct {
        int64_t a, b;
        int count;
        int32_t min, max;
        double mean;
        bool hasFrom, hasTo;
        int32_t atFrom, atTo;
    } cases[] = {
        // 20..60 holds 8, 3, 3, 9, -4: sum 19.
        { 20, 60, 5, -4, 9, 19.0 / 5, true, true, 8, -4 },
        { 60, 20, 5, -4, 9, 19.0 / 5, true, true, 8, -4 }, // cursors either way round
        { 25, 35, 1, 3, 3, 3, true, true, 8, 3 }, // one sample
        { 31, 39, 0, 0, 0, 0, true, true, 3, 3 }, // no sample in the span
        { -50, -10, 0, 0, 0, 0, true, true, 5,
            5 }, // before the recording: the first sample, as the legend shows
        { 85, 200, 1, 6, 6, 6, true, false, 7, 0 }, // past the last sample: no value at the cursor
        { 0, 90, 10, -4, 9, 40.0 / 10, true, false, 5, 0 },
    };
    for (const auto& c : cases) {
        const TOscSpanMeasure m = MeasureSpan(ch, c.a, c.b);
        const std::string name = std::to_string(c.a) + ".." + std::to_string(c.b);
        EXPECT_EQ(m.DeltaT, std::abs(c.b - c.a)) << name;
        EXPECT_EQ(m.Count, c.count) << name;
        EXPECT_EQ(m.Min, c.count ? c.min : 0) << name;
        EXPECT_EQ(m.Max, c.max) << name;
        EXPECT_DOUBLE_EQ(m.Mean, c.mean) << name;
        EXPECT_EQ(m.PeakToPeak, m.Max - m.Min) << name;
        EXPECT_EQ(m.HasAtFrom, c.hasFrom) << name;
        EXPECT_EQ(m.HasAtTo, c.hasTo) << name;
        if (c.hasFrom)
            EXPECT_EQ(m.AtFrom, c.atFrom) << name;
        if (c.hasTo)
            EXPECT_EQ(m.AtTo, c.atTo) << name;
    }
}

// Over long spans the block sums and extremes must give what a walk over
// every sample gives, at every alignment of the span to the blocks.
TEST(OscMeasure, BlockSumsAndExtremesMatchAWalkOverEverySample)
{
    // Spans starting and ending inside, at and across the edges of the
    // blocks (64 samples) and of their groups (4096).
    TOscChannel ch;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        ch.AddSample((i * 7919) % 2001 - 1000 + (i / 5000) * 300, i);
    for (int a : { 0, 1, 63, 64, 65, 127, 500, 4095, 4096, 4097, 8191 })
        for (int b : { 64, 128, 129, 700, 999, 4095, 4096, 8192, 12287, 12300, n - 1 }) {
            if (b < a)
                continue;
            int64_t sum = 0;
            int32_t lo = 1 << 30;
            int32_t hi = -(1 << 30);
            for (int i = a; i <= b; ++i) {
                sum += ch.Items(i).Value;
                lo = std::min(lo, ch.Items(i).Value);
                hi = std::max(hi, ch.Items(i).Value);
            }
            const std::string span = std::to_string(a) + ".." + std::to_string(b);
            const TOscSpanMeasure m = MeasureSpan(ch, a, b);
            EXPECT_EQ(m.Count, b - a + 1) << span;
            EXPECT_DOUBLE_EQ(m.Mean, static_cast<double>(sum) / (b - a + 1)) << span;
            EXPECT_EQ(m.Min, lo) << span;
            EXPECT_EQ(m.Max, hi) << span;
            // A walk from a that stops after time b (or at the limit).
            for (int limit : { b + 1, std::min(n, b + 5000) }) {
                int32_t wlo = 0;
                int32_t whi = 0;
                EXPECT_EQ(ch.ScanUpTo(a, limit, b, wlo, whi), b + 1) << span;
                EXPECT_EQ(wlo, lo) << span;
                EXPECT_EQ(whi, hi) << span;
            }
            // The first value at or above the span's highest but one.
            int expected = b + 1;
            for (int i = a; i <= b && expected > b; ++i)
                if (ch.Items(i).Value >= hi - 1)
                    expected = i;
            EXPECT_EQ(ch.FirstWhere(
                          a, b + 1, [&](int32_t v) { return v >= hi - 1; },
                          [&](int32_t, int32_t blockMax) { return blockMax >= hi - 1; }),
                expected)
                << span;
        }
}

// y(t) = 1 - e^(-z w t) (cos(wd t) + z / sqrt(1 - z^2) sin(wd t)), the unit
// step response of a second-order system, sampled every millisecond with
// 10000 units to the step. With z = 0.5 the overshoot is
// exp(-pi z / sqrt(1 - z^2)) = 16.3 %; the 10-90 % rise time is found by
// evaluating y finely.
TEST(OscMeasure, RiseTimeAndOvershootOfASecondOrderStep)
{
    const double z = 0.5;
    const double w = 2 * kPi * 5 / 1000; // rad per ms: 5 Hz
    const double wd = w * std::sqrt(1 - z * z);
    auto y = [&](double t) {
        return t <= 0
            ? 0.0
            : 1 - std::exp(-z * w * t) * (std::cos(wd * t) + z / std::sqrt(1 - z * z) * std::sin(wd * t));
    };
    for (int sign : { 1, -1 }) {
        TOscChannel ch;
        for (int t = -50; t <= 2000; ++t)
            ch.AddSample(static_cast<int32_t>(std::lround(1000 + sign * 10000 * y(t))), t + 1000);
        double t10 = -1;
        double t90 = -1;
        for (double t = 0; t < 1000 && t90 < 0; t += 0.001) {
            if (t10 < 0 && y(t) >= 0.1)
                t10 = t;
            if (y(t) >= 0.9)
                t90 = t;
        }
        const TStepMeasure m = MeasureStep(ch, 900, 3000);
        ASSERT_TRUE(m.Valid);
        EXPECT_NEAR(m.RiseTime, t90 - t10, 0.2) << sign;
        EXPECT_NEAR(m.Overshoot, 100 * std::exp(-kPi * z / std::sqrt(1 - z * z)), 0.1) << sign;
    }
    // No step: nothing to measure; a span of one sample neither.
    TOscChannel flat;
    for (int t = 0; t < 100; ++t)
        flat.AddSample(7, t);
    EXPECT_FALSE(MeasureStep(flat, 0, 99).Valid);
    EXPECT_FALSE(MeasureStep(flat, 5, 5).Valid);
}
