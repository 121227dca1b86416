#include "scope/PlotGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{

// Pieces are handed to the painter as int coordinates; ends farther out than
// this are moved in along their line (only ever outside the window).
constexpr int64_t CoordLimit = int64_t(1) << 24;

struct TPoint {
    int64_t X;
    int64_t Y; // unclamped
    int64_t Index; // the sample's index; -1 for a column's extreme values
};

class TPieceMaker
{
public:
    TPieceMaker(const TPlotLayout& layout, bool linear, std::vector<TPlotPiece>& pieces)
        : FLayout(layout)
        , FLinear(linear)
        , FPieces(pieces)
    {
    }

    // The line from p to q: straight for a linear trace and for the trace's
    // first segment, otherwise a step (across at p's height, then up or down).
    void Segment(const TPoint& p, const TPoint& q)
    {
        if (FLinear || q.Index == 1) {
            Straight(p, q);
            return;
        }
        const int64_t y = Clamp(p.Y);
        Add(p.X, y, q.X, y);
        Add(q.X, y, q.X, Clamp(q.Y));
    }

    // A vertical piece at column x between two rows, held inside the plot.
    void Column(int64_t x, int64_t y1, int64_t y2) { Add(x, Clamp(y1), x, Clamp(y2)); }

private:
    int64_t Clamp(int64_t y) const
    {
        return std::min<int64_t>(std::max<int64_t>(y, FLayout.Top), FLayout.Bottom);
    }

    // Goes along the edge to where the line crosses it, then along the line.
    void Straight(const TPoint& p, const TPoint& q)
    {
        const double top = FLayout.Top;
        const double bottom = FLayout.Bottom;
        if (p.Y == q.Y) {
            Add(p.X, Clamp(p.Y), q.X, Clamp(q.Y));
            return;
        }
        const double dy = static_cast<double>(q.Y - p.Y);
        const double uTop = (top - static_cast<double>(p.Y)) / dy;
        const double uBottom = (bottom - static_cast<double>(p.Y)) / dy;
        const double u0 = std::max(0.0, std::min(uTop, uBottom));
        const double u1 = std::min(1.0, std::max(uTop, uBottom));
        if (u0 > u1) { // entirely beyond one edge
            Add(p.X, Clamp(p.Y), q.X, Clamp(q.Y));
            return;
        }
        const double dx = static_cast<double>(q.X - p.X);
        int64_t x0 = p.X;
        int64_t y0 = p.Y;
        if (u0 > 0) {
            x0 = Nearest(static_cast<double>(p.X) + u0 * dx);
            y0 = Clamp(p.Y);
            Add(p.X, y0, x0, y0);
        }
        int64_t x1 = q.X;
        int64_t y1 = q.Y;
        if (u1 < 1) {
            x1 = Nearest(static_cast<double>(p.X) + u1 * dx);
            y1 = Clamp(q.Y);
        }
        Add(x0, y0, x1, y1);
        if (u1 < 1)
            Add(x1, y1, q.X, y1);
    }

    void Add(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        // Wholly left or right of the plot: the clipping would hide it all.
        if (std::max(x1, x2) < FLayout.Left || std::min(x1, x2) > FLayout.Right)
            return;
        Limit(x1, y1, x2, y2);
        Limit(x2, y2, x1, y1);
        FPieces.push_back(
            { static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2) });
    }

    // Moves (x, y) along the line towards (ox, oy) into the coordinate range.
    static void Limit(int64_t& x, int64_t& y, int64_t ox, int64_t oy)
    {
        if (x >= -CoordLimit && x <= CoordLimit)
            return;
        const int64_t bound = x < 0 ? -CoordLimit : CoordLimit;
        const double u = static_cast<double>(bound - x) / static_cast<double>(ox - x);
        y = Nearest(static_cast<double>(y) + u * static_cast<double>(oy - y));
        x = bound;
    }

    const TPlotLayout& FLayout;
    bool FLinear;
    std::vector<TPlotPiece>& FPieces;
};

} // namespace

TPlotLayout MakePlotLayout(int width, int height, int channels, int textHeight)
{
    TPlotLayout l;
    const int h = textHeight + 4;
    l.Width = width;
    l.Height = height;
    l.LineHeight = h;
    l.Left = width / 20;
    l.Right = width - width / 20;
    l.Top = 2 * h;
    // Below the plot: the time labels (2 h), the legend's header and rows,
    // and a margin of 10.
    const int minBottom = l.Top + MinPlotLines * h;
    const int roomForRows = (height - minBottom - 2 * h - 10) / h - 1;
    l.LegendRows = std::max(0, std::min(channels, roomForRows));
    l.Bottom = std::max(minBottom, height - (2 * h + (l.LegendRows + 1) * h + 10));
    l.LegendLeft = l.Left;
    l.LegendRight = l.Right;
    l.LegendTop = l.Bottom + 2 * h + 1;
    l.LegendBottom = l.LegendTop + (l.LegendRows + 1) * h;
    return l;
}

int64_t Nearest(double v)
{
    constexpr double limit = 1e15;
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::nearbyint(std::min(std::max(v, -limit), limit)));
}

int64_t TimeToX(const TPlotLayout& layout, const TTimeAxis& axis, double t)
{
    const double w = layout.Right - layout.Left;
    return layout.Left + Nearest((t - axis.OffsetX) / (axis.ScaleX / w));
}

int64_t XToTime(const TPlotLayout& layout, const TTimeAxis& axis, int64_t x)
{
    double w = layout.Right - layout.Left;
    if (w == 0)
        w = 1;
    return Nearest(static_cast<double>(x - layout.Left) * axis.ScaleX / w + axis.OffsetX);
}

int64_t ValueToY(const TPlotLayout& layout, double scale, double offset, double v)
{
    const int64_t middle = (layout.Top + layout.Bottom) / 2;
    return middle - Nearest((v - offset) / (scale / (layout.Bottom - layout.Top)));
}

void TracePieces(const TOscChannel& channel, const TPlotLayout& layout, const TTimeAxis& axis, bool reduce,
    std::vector<TPlotPiece>& pieces)
{
    const int64_t t0 = std::max<int64_t>(0, XToTime(layout, axis, layout.Left));
    if (channel.IndexOfTime(t0) == -1)
        return; // every sample lies before the window
    const std::vector<TOscChannelRec>& s = channel.Samples();
    const int n = channel.Count();
    auto xOf
        = [&](int i) { return TimeToX(layout, axis, static_cast<double>(s[static_cast<size_t>(i)].Time)); };
    auto point = [&](int i) {
        return TPoint { xOf(i),
            ValueToY(layout, channel.Scale, channel.Offset, s[static_cast<size_t>(i)].Value), i };
    };
    const int64_t stopX = layout.Right - 1;
    TPieceMaker maker(layout, channel.Linear, pieces);

    if (!reduce || !channel.Sorted()) {
        TPoint prev = point(0);
        for (int i = 1; i < n && prev.X < stopX; ++i) {
            const TPoint p = point(i);
            maker.Segment(prev, p);
            prev = p;
        }
        return;
    }

    // Times never go down, so columns never go left: search instead of scan.
    // The first index in [from, to) whose column is at least x (to if none).
    // The search runs over the blocks' first times first, so that it reads
    // the samples of one block only, not a sample in every part of a long
    // recording.
    const std::vector<int64_t>& blockFirst = channel.BlockFirstTimes();
    constexpr int shift = TOscChannel::BlockShift;
    auto xOfTime = [&](int64_t t) { return TimeToX(layout, axis, static_cast<double>(t)); };
    auto firstAtOrRightOf = [&](int64_t x, int from, int to) {
        if (from >= to || xOf(from) >= x)
            return from;
        int lo = from + 1;
        int hi = to;
        // Blocks starting after `from` and before `to`: [b0, b1).
        const int b0 = (from >> shift) + 1;
        const int b1 = ((to - 1) >> shift) + 1;
        if (b0 < b1) {
            // Gallop, then bisect, for the first such block starting at x or beyond.
            int blo = b0;
            int bhi = b0;
            int step = 1;
            while (bhi < b1 && xOfTime(blockFirst[static_cast<size_t>(bhi)]) < x) {
                blo = bhi + 1;
                bhi = std::min(b1, bhi + step);
                step *= 2;
            }
            while (blo < bhi) {
                const int mid = blo + (bhi - blo) / 2;
                if (xOfTime(blockFirst[static_cast<size_t>(mid)]) < x)
                    blo = mid + 1;
                else
                    bhi = mid;
            }
            if (blo < b1)
                hi = blo << shift;
            if (blo > b0)
                lo = std::max(lo, ((blo - 1) << shift) + 1);
        }
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (xOf(mid) < x)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int k = firstAtOrRightOf(layout.Left, 0, n);
    if (k == n)
        return; // the trace never enters the window
    int e = firstAtOrRightOf(stopX, 0, n);
    if (e == n)
        e = n - 1;
    if (e < k)
        return; // the drawing stops before the window
    // The samples before the window draw nothing but the segment that
    // enters it, which starts at k - 1.
    int i = std::max(0, k - 1);
    bool first = true;
    TPoint prev {};
    auto emit = [&](const TPoint& p) {
        if (!first)
            maker.Segment(prev, p);
        prev = p;
        first = false;
    };
    // The last time that falls in column x, exactly; false where the time
    // mapping is beyond the times' range (then the column is searched).
    const double msPerPixel = axis.ScaleX / (layout.Right - layout.Left);
    auto lastTimeIn = [&](int64_t x, int64_t& t) {
        const double estimate = axis.OffsetX + (static_cast<double>(x - layout.Left) + 0.5) * msPerPixel;
        if (!(std::fabs(estimate) < 1e15))
            return false;
        t = static_cast<int64_t>(std::floor(estimate));
        for (int step = 0; step < 4; ++step) {
            if (xOfTime(t) > x)
                --t;
            else if (xOfTime(t + 1) <= x)
                ++t;
            else
                return true;
        }
        return false;
    };
    // Every column's end is asked for at once, so that memory serves them
    // side by side instead of one after the other as the walk gets there.
    const int64_t x0 = std::max<int64_t>(xOf(i), layout.Left);
    channel.PrefetchTimes(axis.OffsetX + (static_cast<double>(x0 - layout.Left) + 0.5) * msPerPixel,
        msPerPixel, static_cast<int>(std::clamp<int64_t>(stopX - x0 + 1, 0, layout.Right - layout.Left)));
    while (i <= e) {
        const int64_t x = xOf(i);
        // One walk forward finds where the column ends and its lowest and
        // highest value: the blocks inside it come from the index, and the
        // samples read are those next to the column's ends, one after
        // another, instead of a search's scattered reads.
        int32_t lo = 0;
        int32_t hi = 0;
        int64_t last = 0;
        int j = 0;
        if (lastTimeIn(x, last)) {
            j = channel.ScanUpTo(i, e + 1, last, lo, hi);
        } else {
            j = firstAtOrRightOf(x + 1, i + 1, e + 1);
            if (j - i >= 3)
                channel.ValueRange(i, j, lo, hi);
        }
        emit(point(i));
        if (j - i >= 3) {
            // The first sample, the lowest, the highest and the last of a
            // column are joined by vertical pieces that together cover the
            // rows from the highest value to the lowest: one piece draws
            // them, so a column costs its height once, not up to three times.
            maker.Column(x, ValueToY(layout, channel.Scale, channel.Offset, hi),
                ValueToY(layout, channel.Scale, channel.Offset, lo));
            prev = point(j - 1);
        } else if (j - i == 2) {
            emit(point(j - 1));
        }
        i = j;
    }
}
