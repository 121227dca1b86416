// The trace pieces kept between repaints: taken again only while nothing
// they are made from changed, made anew (and equal to a fresh making) after
// any change, and forgotten with their channel.
#include "scope/TraceCache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

namespace
{

using TPieces = std::vector<std::tuple<int, int, int, int>>;

TPieces AsTuples(const std::vector<TPlotPiece>& p)
{
    TPieces r;
    for (const TPlotPiece& x : p)
        r.emplace_back(x.X1, x.Y1, x.X2, x.Y2);
    return r;
}

TPieces Fresh(const TOscChannel& ch, const TPlotLayout& l, const TTimeAxis& axis, bool reduce)
{
    std::vector<TPlotPiece> p;
    TracePieces(ch, l, axis, reduce, p);
    return AsTuples(p);
}

void Fill(TOscChannel& ch, int count, int32_t (*value)(int))
{
    for (int i = 0; i < count; ++i)
        ch.AddSample(value(i), i * 2);
}

} // namespace

TEST(TraceCache, EveryChangeToWhatATraceIsMadeFromMakesItAnew)
{
    TPlotLayout layout = MakePlotLayout(400, 300, 1, 12);
    TTimeAxis axis { 5000, 0 };
    bool reduce = true;
    TOscChannel ch;
    ch.Scale = 2000;
    Fill(ch, 3000, [](int i) { return (i * 37) % 1000 - 500; });

    struct TChange {
        const char* name;
        std::function<void()> apply;
    };
    const TChange changes[] = {
        { "a sample added", [&] { ch.AddSample(900, 7000); } },
        // The same count as before with other values: the count alone
        // would take the old picture.
        { "cleared and refilled as many",
            [&] {
                const int n = ch.Count();
                ch.Clear();
                Fill(ch, n, [](int i) { return (i * 53) % 700 - 350; });
            } },
        { "samples dropped", [&] { ch.DropBefore(100); } },
        { "scale", [&] { ch.Scale = 1500; } },
        { "offset", [&] { ch.Offset = 120; } },
        { "lines instead of steps", [&] { ch.Linear = true; } },
        { "plot height", [&] { layout = MakePlotLayout(400, 360, 1, 12); } },
        { "plot width", [&] { layout = MakePlotLayout(420, 360, 1, 12); } },
        { "time scale", [&] { axis.ScaleX = 4000; } },
        { "time offset by a hair", [&] { axis.OffsetX += 0.25; } },
        { "every sample drawn", [&] { reduce = false; } },
    };
    TTraceCache cache;
    EXPECT_EQ(AsTuples(cache.Pieces(ch, layout, axis, reduce)), Fresh(ch, layout, axis, reduce));
    for (const TChange& change : changes) {
        const int64_t made = cache.Made();
        // Nothing changed: the same pieces, not made again.
        EXPECT_EQ(AsTuples(cache.Pieces(ch, layout, axis, reduce)), Fresh(ch, layout, axis, reduce))
            << change.name;
        EXPECT_EQ(cache.Made(), made) << change.name;
        change.apply();
        EXPECT_EQ(AsTuples(cache.Pieces(ch, layout, axis, reduce)), Fresh(ch, layout, axis, reduce))
            << change.name;
        EXPECT_EQ(cache.Made(), made + 1) << change.name;
    }
}

TEST(TraceCache, ChannelsKeepTheirOwnPiecesAndAreForgottenWhenNotDrawn)
{
    const TPlotLayout layout = MakePlotLayout(400, 300, 2, 12);
    const TTimeAxis axis { 3000, 0 };
    auto a = std::make_unique<TOscChannel>();
    TOscChannel b;
    Fill(*a, 1000, [](int i) { return i % 100; });
    Fill(b, 1000, [](int i) { return -(i % 70); });
    TTraceCache cache;
    cache.Pieces(*a, layout, axis, true);
    cache.Pieces(b, layout, axis, true);
    cache.Sweep();
    EXPECT_EQ(cache.Made(), 2);
    EXPECT_EQ(AsTuples(cache.Pieces(*a, layout, axis, true)), Fresh(*a, layout, axis, true));
    EXPECT_EQ(AsTuples(cache.Pieces(b, layout, axis, true)), Fresh(b, layout, axis, true));
    EXPECT_EQ(cache.Made(), 2);
    cache.Sweep();

    // A repaint without b (its channel was removed): b is forgotten.
    cache.Pieces(*a, layout, axis, true);
    cache.Sweep();
    cache.Pieces(b, layout, axis, true);
    EXPECT_EQ(cache.Made(), 3);

    // A new channel where a was, with the same samples and settings, is
    // another channel: its pieces are its own.
    a.reset();
    TOscChannel c;
    Fill(c, 1000, [](int i) { return 50 - i % 100; });
    EXPECT_EQ(AsTuples(cache.Pieces(c, layout, axis, true)), Fresh(c, layout, axis, true));
    EXPECT_EQ(cache.Made(), 4);
}

TEST(TraceCache, ATraceOfEverySampleIsNotKept)
{
    const TPlotLayout layout = MakePlotLayout(400, 300, 1, 12);
    TOscChannel ch;
    Fill(ch, static_cast<int>(TTraceCache::KeepLimit) + 10, [](int i) { return i % 2 ? 100 : -100; });
    const TTimeAxis axis { static_cast<double>(ch.Samples().back().Time), 0 };
    TTraceCache cache;
    for (const bool reduce : { true, false }) {
        const int64_t made = cache.Made();
        for (int repaint = 0; repaint < 2; ++repaint) {
            EXPECT_EQ(AsTuples(cache.Pieces(ch, layout, axis, reduce)), Fresh(ch, layout, axis, reduce));
            cache.Sweep();
        }
        // The reduced trace is kept; every sample's pieces are made again.
        EXPECT_EQ(cache.Made() - made, reduce ? 1 : 2);
    }
}
