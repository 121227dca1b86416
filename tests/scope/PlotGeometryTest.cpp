// The plot's arithmetic: layout, the time and value mappings with their
// ties to even, and the pieces that draw a trace (steps, lines, the edges,
// and how little the reduced trace needs of a long recording).
#include "ScopeTestUtil.h"

#include "scope/PlotGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <limits>
#include <set>
#include <tuple>

namespace
{

// A layout whose plot runs from x 10 to 210 and from y 20 to 120.
TPlotLayout TestLayout()
{
    TPlotLayout l;
    l.Left = 10;
    l.Right = 210;
    l.Top = 20;
    l.Bottom = 120;
    return l;
}

using TPieces = std::vector<std::tuple<int, int, int, int>>;

TPieces Pieces(const TOscChannel& ch, const TPlotLayout& l, const TTimeAxis& axis, bool reduce)
{
    std::vector<TPlotPiece> p;
    TracePieces(ch, l, axis, reduce, p);
    TPieces r;
    for (const TPlotPiece& x : p)
        r.emplace_back(x.X1, x.Y1, x.X2, x.Y2);
    return r;
}

} // namespace

TEST(PlotGeometry, TheLayoutLeavesMarginsLabelsAndTheLegend)
{
    struct {
        int w, h, n, text;
        int left, right, top, bottom, legendTop, legendBottom;
    } cases[] = {
        { 640, 480, 4, 12, 32, 608, 32, 480 - (32 + 80 + 10), 358 + 33, 391 + 80 },
        { 1920, 1080, 0, 10, 96, 1824, 28, 1080 - (28 + 14 + 10), 1028 + 29, 1057 + 14 },
        // Too low for the plot and one row: the plot keeps 3 lines, no row shown.
        { 19, 100, 1, 8, 0, 19, 24, 24 + 36, 60 + 25, 85 + 12 },
        // 20 channels in 400 px: 16 rows leave the plot its 3 lines and more.
        { 600, 400, 20, 12, 30, 570, 32, 400 - (32 + 17 * 16 + 10), 86 + 33, 119 + 17 * 16 },
        { 600, 150, 4, 12, 30, 570, 32, 150 - (32 + 16 + 10), 92 + 33, 125 + 16 },
    };
    for (const auto& c : cases) {
        const TPlotLayout l = MakePlotLayout(c.w, c.h, c.n, c.text);
        EXPECT_EQ(l.LineHeight, c.text + 4);
        EXPECT_EQ(l.Left, c.left);
        EXPECT_EQ(l.Right, c.right);
        EXPECT_EQ(l.Top, c.top);
        EXPECT_EQ(l.Bottom, c.bottom);
        EXPECT_EQ(l.LegendLeft, l.Left);
        EXPECT_EQ(l.LegendRight, l.Right);
        EXPECT_EQ(l.LegendTop, c.legendTop);
        EXPECT_EQ(l.LegendBottom, c.legendBottom);
        EXPECT_EQ(l.VLines, 9);
        EXPECT_EQ(l.HLines, 5);
    }
}

// However many channels and however low the surface, the plot's bottom
// lies at least three lines below its top (Qt would flip an inverted clip
// rectangle and let the traces cover the labels), and the legend shows as
// many channels as fit below it.
TEST(PlotGeometry, ThePlotKeepsItsMinimumHeightAndTheLegendShowsWhatFits)
{
    for (int text : { 8, 12, 20 }) {
        const int h = text + 4;
        for (int height = 0; height <= 700; height += 7) {
            for (int n = 0; n <= 30; ++n) {
                const TPlotLayout l = MakePlotLayout(500, height, n, text);
                ASSERT_GE(l.Bottom - l.Top, MinPlotLines * h) << height << " " << n;
                ASSERT_GE(l.LegendRows, 0);
                ASSERT_LE(l.LegendRows, n);
                EXPECT_EQ(l.LegendBottom - l.LegendTop, (l.LegendRows + 1) * h);
                EXPECT_EQ(l.LegendTop, l.Bottom + 2 * h + 1);
                if (l.LegendRows < n) {
                    // Shortened only when one more row would not fit.
                    EXPECT_LT(height - (2 * h + (l.LegendRows + 2) * h + 10) - l.Top, MinPlotLines * h)
                        << height << " " << n;
                } else {
                    // Everything fits: the layout as it always was.
                    EXPECT_EQ(
                        l.Bottom, std::max(l.Top + MinPlotLines * h, height - (2 * h + (n + 1) * h + 10)));
                }
            }
        }
    }
}

TEST(PlotGeometry, TimeAndValueMappingsRoundHalfToEven)
{
    const TPlotLayout l = TestLayout(); // w = 200
    const TTimeAxis axis { 400, 0 }; // 2 ms per pixel
    struct {
        double t;
        int64_t x;
    } times[]
        = { { 0, 10 }, { 1, 10 }, { 3, 12 }, { 5, 12 }, { -1, 10 }, { -3, 8 }, { 400, 210 }, { 401, 210 } };
    for (const auto& c : times)
        EXPECT_EQ(TimeToX(l, axis, c.t), c.x) << c.t;
    EXPECT_EQ(XToTime(l, axis, 10), 0);
    EXPECT_EQ(XToTime(l, axis, 11), 2);
    EXPECT_EQ(XToTime(l, { 1, 0.5 }, 10), 0); // 0.5 to even
    EXPECT_EQ(XToTime(l, { 1, 1.5 }, 10), 2);
    TPlotLayout flat = l;
    flat.Right = flat.Left; // no width: taken as one pixel
    EXPECT_EQ(XToTime(flat, { 10, 0 }, 13), 30);

    // 100 rows for a span of 200: half a row per unit around the middle 70.
    struct {
        double v;
        int64_t y;
    } values[] = { { 0, 70 }, { 1, 70 }, { 3, 68 }, { -3, 72 }, { 100, 20 }, { -100, 120 }, { 1000, -430 } };
    for (const auto& c : values)
        EXPECT_EQ(ValueToY(l, 200, 0, c.v), c.y) << c.v;
}

TEST(PlotGeometry, NearestNeverThrowsWhateverTheViewState)
{
    EXPECT_EQ(Nearest(2.5), 2);
    EXPECT_EQ(Nearest(-2.5), -2);
    EXPECT_EQ(Nearest(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(Nearest(std::numeric_limits<double>::infinity()), 1000000000000000);
    EXPECT_EQ(Nearest(-1e300), -1000000000000000);
    const TPlotLayout l = TestLayout();
    EXPECT_EQ(TimeToX(l, { 1e-300, 0 }, 5), 10 + 1000000000000000);
}

TEST(PlotGeometry, AStepTraceGoesAcrossThenUpExceptItsFirstSegment)
{
    const TPlotLayout l = TestLayout();
    TOscChannel ch;
    ch.Scale = 100; // one row per unit
    ch.AddSample(0, 0);
    ch.AddSample(10, 10);
    ch.AddSample(20, 20);
    const TTimeAxis axis { 200, 0 }; // one pixel per ms
    EXPECT_EQ(
        Pieces(ch, l, axis, false), (TPieces { { 10, 70, 20, 60 }, { 20, 60, 30, 60 }, { 30, 60, 30, 50 } }));
    EXPECT_EQ(Pieces(ch, l, axis, true), Pieces(ch, l, axis, false));
    ch.Linear = true;
    EXPECT_EQ(Pieces(ch, l, axis, false), (TPieces { { 10, 70, 20, 60 }, { 20, 60, 30, 50 } }));
}

TEST(PlotGeometry, ValuesBeyondAnEdgeAreDrawnAlongItFromTheCrossingPoint)
{
    const TPlotLayout l = TestLayout();
    TOscChannel ch;
    ch.Scale = 100;
    ch.Linear = true;
    ch.AddSample(0, 0); // (10, 70)
    ch.AddSample(100, 20); // (30, -30): crosses the top (20) at x 20
    ch.AddSample(100, 30); // (40, -30): along the top
    ch.AddSample(-100, 50); // (60, 170): crosses the top at 45, the bottom at 55
    const TTimeAxis axis { 200, 0 };
    EXPECT_EQ(Pieces(ch, l, axis, false),
        (TPieces { { 10, 70, 20, 20 }, { 20, 20, 30, 20 }, { 30, 20, 40, 20 }, { 40, 20, 45, 20 },
            { 45, 20, 55, 120 }, { 55, 120, 60, 120 } }));
}

TEST(PlotGeometry, ATraceIsNotDrawnWhenAllItsSamplesLieBeforeTheWindow)
{
    const TPlotLayout l = TestLayout();
    TOscChannel ch;
    ch.AddSample(1, 0);
    ch.AddSample(2, 100);
    EXPECT_TRUE(Pieces(ch, l, { 200, 100 }, false).empty());
    EXPECT_TRUE(Pieces(ch, l, { 200, 100 }, true).empty());
    EXPECT_FALSE(Pieces(ch, l, { 200, 99 }, false).empty());
}

TEST(PlotGeometry, TheReducedTraceOfALongRecordingHasAFewPiecesPerColumn)
{
    TPlotLayout l = MakePlotLayout(1920, 1080, 4, 12);
    TOscChannel ch;
    ch.Linear = true;
    std::mt19937 rng(1);
    FillRandom(ch, rng, 1000000, 2, true);
    ch.Scale = 65536;
    ch.Offset = 32768;
    const TTimeAxis whole { static_cast<double>(ch.Items(ch.Count() - 1).Time), 0 };
    std::vector<TPlotPiece> p;
    TracePieces(ch, l, whole, true, p);
    const size_t columns = static_cast<size_t>(l.Right - l.Left + 1);
    EXPECT_LE(p.size(), 4 * columns);
    EXPECT_GE(p.size(), columns / 2);
    // Zoomed into the middle: the samples before the window are skipped.
    const TTimeAxis part { whole.ScaleX / 100, whole.ScaleX / 2 };
    p.clear();
    TracePieces(ch, l, part, true, p);
    EXPECT_LE(p.size(), 4 * columns);
    ASSERT_FALSE(p.empty());
    EXPECT_LT(std::min(p.front().X1, p.front().X2), l.Left + 3);
}

TEST(PlotGeometry, EveryPieceStaysInsideTheEdgesAndInIntRange)
{
    const TPlotLayout l = TestLayout();
    TOscChannel ch;
    ch.Linear = true;
    ch.AddSample(40000, 0);
    ch.AddSample(-40000, 2000000000); // 4e13 pixels to the right
    for (bool reduce : { false, true }) {
        ASSERT_FALSE(Pieces(ch, l, { 0.01, 0.5 }, reduce).empty());
        for (const auto& [x1, y1, x2, y2] : Pieces(ch, l, { 0.01, 0.5 }, reduce)) {
            EXPECT_GE(std::min(y1, y2), l.Top);
            EXPECT_LE(std::max(y1, y2), l.Bottom);
            EXPECT_GE(std::max(x1, x2), l.Left);
            EXPECT_LE(std::min(x1, x2), l.Right);
            EXPECT_LE(std::max(std::abs(x1), std::abs(x2)), 1 << 24);
        }
    }
}

namespace
{

// The pixels a set of pieces lights inside the plot rectangle, each piece
// drawn as a one-pixel line from end to end (Bresenham).
std::vector<bool> Raster(const std::vector<TPlotPiece>& pieces, const TPlotLayout& l)
{
    const int w = l.Right - l.Left + 1;
    const int h = l.Bottom - l.Top + 1;
    std::vector<bool> on(static_cast<size_t>(w * h), false);
    for (const TPlotPiece& p : pieces) {
        int64_t x = p.X1;
        int64_t y = p.Y1;
        const int64_t dx = std::abs(static_cast<int64_t>(p.X2) - p.X1);
        const int64_t dy = -std::abs(static_cast<int64_t>(p.Y2) - p.Y1);
        const int sx = p.X1 < p.X2 ? 1 : -1;
        const int sy = p.Y1 < p.Y2 ? 1 : -1;
        int64_t err = dx + dy;
        for (;;) {
            if (x >= l.Left && x <= l.Right && y >= l.Top && y <= l.Bottom)
                on[static_cast<size_t>((y - l.Top) * w + (x - l.Left))] = true;
            if (x == p.X2 && y == p.Y2)
                break;
            const int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    return on;
}

} // namespace

// Dense noise fills every column from top to bottom and would hide a
// column range one sample too short or too long; these recordings light
// few pixels, so a missing or extra sample in a column shows.
TEST(PlotGeometry, TheReducedTraceLightsTheFullTracesPixelsOnSparseRecordings)
{
    const TPlotLayout l = MakePlotLayout(333, 251, 2, 12);
    std::mt19937 rng(11);
    struct TKind {
        const char* name;
        std::function<int32_t(int i)> value;
        std::function<int64_t(int i)> step; // time from sample i-1 to i
    };
    const TKind kinds[] = {
        { "flat with rare single spikes", [&](int) { return rng() % 997 == 0 ? 900 : 100; },
            [&](int) { return static_cast<int64_t>(rng() % 3); } },
        { "spikes at block edges",
            [](int i) { return i % 64 == 63 || i % 64 == 0 ? (i % 128 < 64 ? 900 : -900) : 0; },
            [](int) { return int64_t(1); } },
        { "steps", [](int i) { return (i / 777) % 2 == 0 ? -300 : 400; },
            [&](int) { return static_cast<int64_t>(rng() % 2); } },
        { "one sample per column and gaps", [&](int) { return static_cast<int32_t>(rng() % 2000) - 1000; },
            [&](int i) { return static_cast<int64_t>(i % 50 == 0 ? 400 : 9 + rng() % 5); } },
        { "a single spike in each block", [](int i) { return i % 64 == 17 ? 700 : -50; },
            [](int) { return int64_t(1); } },
        { "bursts of equal times across blocks and groups",
            [&](int) { return static_cast<int32_t>(rng() % 1500) - 700; },
            [](int i) { return static_cast<int64_t>(i % 5000 < 4500 ? 0 : 7); } },
    };
    for (const TKind& kind : kinds) {
        for (bool linear : { false, true }) {
            TOscChannel ch;
            ch.Linear = linear;
            ch.Scale = 2000;
            int64_t t = 0;
            for (int i = 0; i < 20000; ++i) {
                t += i == 0 ? 0 : kind.step(i);
                ch.AddSample(kind.value(i), t);
            }
            const double last = static_cast<double>(t);
            const TTimeAxis axes[] = { { last, 0 }, { last / 37, last / 3 }, { last * 2, -last / 2 },
                { 300, 1234 }, { 40, 99 }, { last / 5, last - last / 10 } };
            for (const TTimeAxis& axis : axes) {
                std::vector<TPlotPiece> full;
                std::vector<TPlotPiece> reduced;
                TracePieces(ch, l, axis, false, full);
                TracePieces(ch, l, axis, true, reduced);
                ASSERT_TRUE(Raster(reduced, l) == Raster(full, l))
                    << kind.name << (linear ? " linear" : " steps") << " scale " << axis.ScaleX << " offset "
                    << axis.OffsetX;
            }
        }
    }
}
