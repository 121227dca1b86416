#include "scope/OscChannel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace
{

bool TimeLess(int64_t t, const TOscChannelRec& r)
{
    return t < r.Time;
}
bool RecLess(const TOscChannelRec& r, int64_t t)
{
    return r.Time < t;
}

// The smallest time later than t in one channel, and the index of its first
// sample at that time; false when no sample is later.
bool SmallestAfter(const TOscChannel& ch, int64_t t, int& index)
{
    if (ch.Sorted()) {
        index = ch.FirstAfter(t);
        return index < ch.Count();
    }
    const std::vector<TOscChannelRec>& s = ch.Samples();
    index = -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].Time > t && (index < 0 || s[i].Time < s[static_cast<size_t>(index)].Time))
            index = static_cast<int>(i);
    return index >= 0;
}

} // namespace

uint32_t RandomOscColor()
{
    static std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<int> component(0, 254);
    const int r = component(generator);
    const int g = component(generator);
    const int b = component(generator);
    return OscRgb(r, g, b);
}

TOscChannel::TOscChannel()
    : Color(RandomOscColor())
{
    static std::atomic<uint64_t> lastId { 0 };
    FId = ++lastId;
}

void TOscChannel::AddSample(int32_t value, int64_t time)
{
    ++FVersion;
    if (!FSamples.empty() && time < FSamples.back().Time)
        FSorted = false;
    FSamples.push_back({ value, time });
    const size_t block = (FSamples.size() - 1) >> BlockShift;
    if (block == FBlockMin.size()) {
        FBlockFirst.push_back(time);
        FBlockMin.push_back(value);
        FBlockMax.push_back(value);
        FBlockSum.push_back(value);
    } else {
        FBlockMin[block] = std::min(FBlockMin[block], value);
        FBlockMax[block] = std::max(FBlockMax[block], value);
        FBlockSum[block] += value;
    }
    const size_t group = (FSamples.size() - 1) >> GroupShift;
    if (group == FGroupMin.size()) {
        FGroupFirst.push_back(time);
        FGroupMin.push_back(value);
        FGroupMax.push_back(value);
        FGroupSum.push_back(value);
    } else {
        FGroupMin[group] = std::min(FGroupMin[group], value);
        FGroupMax[group] = std::max(FGroupMax[group], value);
        FGroupSum[group] += value;
    }
}

void TOscChannel::ValueRange(int first, int last, int32_t& min, int32_t& max) const
{
    const size_t begin = static_cast<size_t>(first);
    const size_t end = static_cast<size_t>(last);
    min = FSamples.at(begin).Value;
    max = min;
    constexpr size_t blockSize = size_t(1) << BlockShift;
    constexpr size_t groupSize = size_t(1) << GroupShift;
    auto scan = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            min = std::min(min, FSamples[k].Value);
            max = std::max(max, FSamples[k].Value);
        }
    };
    // The whole blocks inside [begin, end), taken from the index.
    const size_t inner0 = (begin + blockSize - 1) & ~(blockSize - 1);
    const size_t inner1 = end & ~(blockSize - 1);
    if (inner0 >= inner1) {
        scan(begin + 1, end); // within one block or two partial ones
        return;
    }
    size_t k = inner0;
    while (k < inner1) {
        if ((k & (groupSize - 1)) == 0 && k + groupSize <= inner1) {
            min = std::min(min, FGroupMin[k >> GroupShift]);
            max = std::max(max, FGroupMax[k >> GroupShift]);
            k += groupSize;
        } else {
            min = std::min(min, FBlockMin[k >> BlockShift]);
            max = std::max(max, FBlockMax[k >> BlockShift]);
            k += blockSize;
        }
    }
    // The partial blocks at the ends: read only when their block holds a
    // value outside what is known so far, which over a long stretch is rare.
    auto edge = [&](size_t from, size_t to) {
        if (from >= to)
            return;
        const size_t block = from >> BlockShift;
        if (FBlockMin[block] < min || FBlockMax[block] > max)
            scan(from, to);
    };
    edge(begin + 1, inner0);
    edge(inner1, end);
}

int TOscChannel::ScanUpTo(int first, int limit, int64_t t, int32_t& min, int32_t& max) const
{
    // Where the stretch ends: the first sample after t, searched through
    // the groups' and the blocks' first times, then within one block.
    size_t lo = static_cast<size_t>(first) + 1;
    size_t hi = static_cast<size_t>(limit);
    auto narrow = [&](const std::vector<int64_t>& firsts, int shift) {
        if (lo >= hi)
            return;
        const size_t u0 = lo >> shift;
        const size_t u1 = (hi - 1) >> shift;
        // The first unit after u0 (up to u1) that starts after t.
        const auto from = firsts.begin() + static_cast<std::ptrdiff_t>(u0 + 1);
        const auto to = firsts.begin() + static_cast<std::ptrdiff_t>(u1 + 1);
        const size_t u = static_cast<size_t>(std::upper_bound(from, to, t) - firsts.begin());
        if (u <= u1)
            hi = std::min(hi, u << shift);
        // Unit u - 1 starts at or before t (or is u0): the end is not before it.
        lo = std::max(lo, (u - 1) << shift);
    };
    narrow(FGroupFirst, GroupShift);
    narrow(FBlockFirst, BlockShift);
    // Within the block, samples come about evenly in time: start where t
    // falls between the block's first time and the next block's, and step
    // to the exact place. This reads one or two cache lines of the block
    // where a bisection reads up to six.
    size_t end = lo;
    if (lo < hi) {
        const size_t block = lo >> BlockShift;
        const size_t base = block << BlockShift;
        const int64_t tA = FBlockFirst[block];
        const int64_t tB = block + 1 < FBlockFirst.size() ? FBlockFirst[block + 1] : FSamples.back().Time;
        if (tB > tA) {
            const int64_t share = std::clamp<int64_t>(t, tA, tB) - tA;
            const size_t guess = base + static_cast<size_t>(share * (int64_t(1) << BlockShift) / (tB - tA));
            end = std::clamp(guess, lo, hi);
        }
        while (end > lo && FSamples[end - 1].Time > t)
            --end;
        while (end < hi && FSamples[end].Time <= t)
            ++end;
    }
    ValueRange(first, static_cast<int>(std::max(end, static_cast<size_t>(first) + 1)), min, max);
    return static_cast<int>(end);
}

int64_t TOscChannel::ValueSum(int first, int last) const
{
    int64_t sum = 0;
    size_t i = static_cast<size_t>(first);
    const size_t end = static_cast<size_t>(last);
    constexpr size_t blockSize = size_t(1) << BlockShift;
    constexpr size_t groupSize = size_t(1) << GroupShift;
    while (i < end) {
        if ((i & (groupSize - 1)) == 0 && i + groupSize <= end) {
            sum += FGroupSum[i >> GroupShift];
            i += groupSize;
        } else if ((i & (blockSize - 1)) == 0 && i + blockSize <= end) {
            sum += FBlockSum[i >> BlockShift];
            i += blockSize;
        } else {
            sum += FSamples[i].Value;
            ++i;
        }
    }
    return sum;
}

void TOscChannel::Clear()
{
    ++FVersion;
    FSamples.clear();
    FSamples.shrink_to_fit();
    FBlockFirst.clear();
    FBlockFirst.shrink_to_fit();
    FBlockMin.clear();
    FBlockMin.shrink_to_fit();
    FBlockMax.clear();
    FBlockMax.shrink_to_fit();
    FBlockSum.clear();
    FBlockSum.shrink_to_fit();
    FGroupFirst.clear();
    FGroupFirst.shrink_to_fit();
    FGroupMin.clear();
    FGroupMin.shrink_to_fit();
    FGroupMax.clear();
    FGroupMax.shrink_to_fit();
    FGroupSum.clear();
    FGroupSum.shrink_to_fit();
    FSorted = true;
}

void TOscChannel::DropBefore(int64_t t)
{
    std::vector<TOscChannelRec> kept;
    for (const TOscChannelRec& r : FSamples)
        if (r.Time >= t)
            kept.push_back(r);
    if (kept.size() == FSamples.size())
        return;
    // The blocks are counted from the first sample: build them again.
    Clear();
    FSamples.reserve(kept.size());
    for (const TOscChannelRec& r : kept)
        AddSample(r.Value, r.Time);
}

void TOscChannel::SetScale(double x)
{
    if (std::isnan(x) || x == Scale)
        return;
    Scale = x < 0.001 ? 0.001 : x;
}

int TOscChannel::FirstAfter(int64_t t) const
{
    if (FSorted)
        return static_cast<int>(
            std::upper_bound(FSamples.begin(), FSamples.end(), t, TimeLess) - FSamples.begin());
    for (size_t i = 0; i < FSamples.size(); ++i)
        if (FSamples[i].Time > t)
            return static_cast<int>(i);
    return Count();
}

int TOscChannel::IndexOfTime(int64_t t) const
{
    const int i = FirstAfter(t);
    if (i >= Count())
        return -1;
    return i == 0 ? 0 : i - 1;
}

bool TOscChannel::GetMinMax(int64_t t, int32_t& min, int32_t& max) const
{
    const int end = FirstAfter(t);
    if (end == 0)
        return false;
    const auto [lo, hi] = std::minmax_element(FSamples.begin(), FSamples.begin() + end,
        [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Value < b.Value; });
    min = lo->Value;
    max = hi->Value;
    return true;
}

int TOscChannel::FirstAt(int64_t t) const
{
    if (FSorted) {
        const auto it = std::lower_bound(FSamples.begin(), FSamples.end(), t, RecLess);
        return it != FSamples.end() && it->Time == t ? static_cast<int>(it - FSamples.begin()) : -1;
    }
    for (size_t i = 0; i < FSamples.size(); ++i)
        if (FSamples[i].Time == t)
            return static_cast<int>(i);
    return -1;
}

// ---- channel list ---------------------------------------------------------------------

void TOscChList::ClearSamples()
{
    for (const auto& ch : *this)
        ch->Clear();
}

bool TOscChList::HasSamples() const
{
    for (const auto& ch : *this)
        if (ch->Count() > 0)
            return true;
    return false;
}

int64_t TOscChList::FirstTime() const
{
    int64_t result = -1;
    bool found = false;
    for (const auto& ch : *this)
        if (ch->Count() > 0 && (!found || ch->Items(0).Time < result)) {
            result = ch->Items(0).Time;
            found = true;
        }
    return result;
}

int64_t TOscChList::LastTime() const
{
    int64_t result = -1;
    bool found = false;
    for (const auto& ch : *this)
        if (ch->Count() > 0 && (!found || ch->Items(ch->Count() - 1).Time > result)) {
            result = ch->Items(ch->Count() - 1).Time;
            found = true;
        }
    return result;
}

bool TOscChList::NextSampleAfter(int64_t t, TOscChannelRec& sample) const
{
    bool found = false;
    for (const auto& ch : *this) {
        int i = 0;
        if (SmallestAfter(*ch, t, i) && (!found || ch->Items(i).Time < sample.Time)) {
            sample = ch->Items(i);
            found = true;
        }
    }
    return found;
}

void TOscChList::SamplesAt(int64_t t, std::vector<const TOscChannelRec*>& list) const
{
    list.assign(static_cast<size_t>(Count()), nullptr);
    for (int c = 0; c < Count(); ++c) {
        const TOscChannel& ch = *Items(c);
        const int i = ch.FirstAt(t);
        if (i >= 0)
            list[static_cast<size_t>(c)] = &ch.Samples()[static_cast<size_t>(i)];
    }
}
