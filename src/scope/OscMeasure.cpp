#include "scope/OscMeasure.h"

#include <algorithm>
#include <cmath>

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
    std::vector<TOscChannelRec> s;
    for (const TOscChannelRec& x : channel.Samples())
        if (x.Time >= from && x.Time <= to)
            s.push_back(x);
    if (!channel.Sorted())
        std::stable_sort(s.begin(), s.end(),
            [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Time < b.Time; });
    if (s.size() < 2)
        return r;
    const double v0 = s.front().Value;
    const double vf = s.back().Value;
    const double step = vf - v0;
    if (step == 0)
        return r;
    const double sign = step > 0 ? 1 : -1;
    // Measured as a rising step: values turned over for a falling one.
    auto norm = [&](const TOscChannelRec& x) { return sign * (x.Value - v0) / std::fabs(step); };
    auto crossing = [&](double level, size_t fromIndex, size_t& at, double& time) {
        for (size_t i = std::max<size_t>(fromIndex, 1); i < s.size(); ++i) {
            const double a = norm(s[i - 1]);
            const double b = norm(s[i]);
            if (a < level && b >= level) {
                const double u = (level - a) / (b - a);
                time
                    = static_cast<double>(s[i - 1].Time) + u * static_cast<double>(s[i].Time - s[i - 1].Time);
                at = i;
                return true;
            }
        }
        return false;
    };
    size_t at10 = 0;
    size_t at90 = 0;
    double t10 = 0;
    double t90 = 0;
    if (!crossing(0.1, 1, at10, t10) || !crossing(0.9, at10, at90, t90))
        return r;
    double peak = 0;
    for (const TOscChannelRec& x : s)
        peak = std::max(peak, norm(x));
    r.Valid = true;
    r.RiseTime = t90 - t10;
    r.Overshoot = std::max(0.0, (peak - 1) * 100);
    return r;
}
