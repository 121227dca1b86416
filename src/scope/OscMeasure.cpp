#include "scope/OscMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Samples [first, last) with times in [from, to].
void SpanOf(const TOscChannel& ch, int64_t from, int64_t to, int& first, int& last)
{
    first = ch.FirstAfter(from - 1);
    last = std::max(first, ch.FirstAfter(to));
}

bool ValueAt(const TOscChannel& ch, int64_t t, int32_t& value)
{
    const int i = ch.IndexOfTime(t);
    if (i < 0)
        return false;
    value = ch.Items(i).Value;
    return true;
}

} // namespace

TOscSpanMeasure MeasureSpan(const TOscChannel& channel, int64_t cursorA, int64_t cursorB)
{
    TOscSpanMeasure m;
    m.From = std::min(cursorA, cursorB);
    m.To = std::max(cursorA, cursorB);
    m.DeltaT = m.To - m.From;
    m.HasAtFrom = ValueAt(channel, m.From, m.AtFrom);
    m.HasAtTo = ValueAt(channel, m.To, m.AtTo);
    if (!channel.Sorted()) {
        // A file whose times go down: no search, every sample looked at.
        int64_t sum = 0;
        for (const TOscChannelRec& r : channel.Samples()) {
            if (r.Time < m.From || r.Time > m.To)
                continue;
            m.Min = m.Count == 0 ? r.Value : std::min(m.Min, r.Value);
            m.Max = m.Count == 0 ? r.Value : std::max(m.Max, r.Value);
            sum += r.Value;
            ++m.Count;
        }
        if (m.Count > 0)
            m.Mean = static_cast<double>(sum) / m.Count;
        m.PeakToPeak = m.Max - m.Min;
        return m;
    }
    int first = 0;
    int last = 0;
    SpanOf(channel, m.From, m.To, first, last);
    m.Count = last - first;
    if (m.Count == 0)
        return m;
    channel.ValueRange(first, last, m.Min, m.Max);
    m.Mean = static_cast<double>(channel.ValueSum(first, last)) / m.Count;
    m.PeakToPeak = m.Max - m.Min;
    return m;
}

TStepMeasure MeasureStep(const TOscChannel& channel, int64_t cursorA, int64_t cursorB)
{
    TStepMeasure r;
    const int64_t from = std::min(cursorA, cursorB);
    const int64_t to = std::max(cursorA, cursorB);
    if (!channel.Sorted()) {
        // A file whose times go down: the span's samples put in time order
        // in a channel of their own, which can then be searched.
        std::vector<TOscChannelRec> s;
        for (const TOscChannelRec& x : channel.Samples())
            if (x.Time >= from && x.Time <= to)
                s.push_back(x);
        std::stable_sort(s.begin(), s.end(),
            [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Time < b.Time; });
        TOscChannel sorted;
        sorted.Reserve(s.size());
        for (const TOscChannelRec& x : s)
            sorted.AddSample(x.Value, x.Time);
        return MeasureStep(sorted, from, to);
    }
    int first = 0;
    int last = 0;
    SpanOf(channel, from, to, first, last);
    if (last - first < 2)
        return r;
    const double v0 = channel.Items(first).Value;
    const double vf = channel.Items(last - 1).Value;
    const double step = vf - v0;
    if (step == 0)
        return r;
    const bool up = step > 0;
    const double sign = up ? 1 : -1;
    // Measured as a rising step: values turned over for a falling one.
    auto norm = [&](double v) { return sign * (v - v0) / std::fabs(step); };
    // The first sample at or beyond `level` after `fromIndex`: its
    // predecessor is below it, so the crossing lies between the two. The
    // block index skips the stretches that stay below.
    auto crossing = [&](double level, int fromIndex, int& at, double& time) {
        at = channel.FirstWhere(
            std::max(fromIndex, first + 1), last, [&](int32_t v) { return norm(v) >= level; },
            [&](int32_t lo, int32_t hi) { return norm(up ? hi : lo) >= level; });
        if (at >= last)
            return false;
        const TOscChannelRec& a = channel.Items(at - 1);
        const TOscChannelRec& b = channel.Items(at);
        const double na = norm(a.Value);
        const double nb = norm(b.Value);
        const double u = (level - na) / (nb - na);
        time = static_cast<double>(a.Time) + u * static_cast<double>(b.Time - a.Time);
        return true;
    };
    int at10 = 0;
    int at90 = 0;
    double t10 = 0;
    double t90 = 0;
    if (!crossing(0.1, first + 1, at10, t10) || !crossing(0.9, at10, at90, t90))
        return r;
    int32_t lo = 0;
    int32_t hi = 0;
    channel.ValueRange(first, last, lo, hi);
    const double peak = norm(up ? hi : lo);
    r.Valid = true;
    r.RiseTime = t90 - t10;
    r.Overshoot = std::max(0.0, (peak - 1) * 100);
    return r;
}
