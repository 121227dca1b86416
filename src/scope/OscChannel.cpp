/*
 * Keeps one channel's samples with a three-level index over them (groups, runs, blocks), and
 * answers time, range and sum queries from it. AddSample is what extends the index, one sample at
 * a time, and DropBefore rebuilds through Clear and AddSample, so array and index stay in step. A
 * drawing walk goes from ScanUpTo to GuessEnd for the end of a stretch, then through ValueRange to
 * WidenByIndex for its extremes. The first times in the index only guide a search while the
 * samples ascend; spans and sums hold in any order. The list methods at the end combine the
 * answers of several channels.
 */
#include "scope/OscChannel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace
{

// std::upper_bound passes the searched value first and std::lower_bound passes the element first,
// hence two comparators with opposite parameter order.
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
    // Unsorted times need the full scan; the strict comparison keeps the lowest index among equal
    // times.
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
    // Three separate statements fix the order of the draws, which function arguments would leave
    // unspecified.
    const int r = component(generator);
    const int g = component(generator);
    const int b = component(generator);
    return OscRgb(r, g, b);
}

TOscChannel::TOscChannel()
    : Color(RandomOscColor())
{
    // Atomic, so channels constructed on different threads still get distinct ids; the first id is
    // 1.
    static std::atomic<uint64_t> lastId { 0 };
    FId = ++lastId;
}

namespace
{

// Widens a span by one value, or starts it at a new unit.
void Extend(std::vector<TValueSpan>& spans, size_t unit, int32_t value)
{
    // Samples are appended in order, so the unit is either the last one or exactly one past the
    // end.
    if (unit == spans.size()) {
        spans.push_back({ value, value });
    } else {
        spans[unit].Min = std::min(spans[unit].Min, value);
        spans[unit].Max = std::max(spans[unit].Max, value);
    }
}

} // namespace

void TOscChannel::AddSample(int32_t value, int64_t time)
{
    ++FVersion;
    // Comparing with the last sample is enough. Equal times keep the channel sorted, and once the
    // flag is false only Clear sets it back.
    if (!FSamples.empty() && time < FSamples.back().Time)
        FSorted = false;
    FSamples.push_back({ value, time });
    const size_t i = FSamples.size() - 1;
    // Sample 4100, for example, falls in block 64, run 8 and group 1.
    const size_t block = i >> BlockShift;
    if (block == FBlockFirst.size()) {
        FBlockFirst.push_back(time);
        FBlockSum.push_back(value);
    } else {
        FBlockSum[block] += value;
    }
    Extend(FBlockRange, block, value);
    Extend(FRunRange, i >> RunShift, value);
    const size_t group = i >> GroupShift;
    if (group == FGroupFirst.size()) {
        FGroupFirst.push_back(time);
        FGroupSum.push_back(value);
    } else {
        FGroupSum[group] += value;
    }
    Extend(FGroupRange, group, value);
}

// Works from coarse to fine: whole units are read from the index, and the ragged ends recurse one
// level down. For [100, 1000) at level 1 no whole run fits, so it splits at 512; at level 2 the
// part [100, 512) takes blocks 2 to 7 whole and reads samples 100 to 127 singly, if the spans
// don't rule them out first.
void TOscChannel::WidenByIndex(size_t from, size_t to, int level, int32_t& min, int32_t& max) const
{
    if (from >= to)
        return;
    static constexpr int shifts[] = { GroupShift, RunShift, BlockShift };
    const std::vector<TValueSpan>* const spans[] = { &FGroupRange, &FRunRange, &FBlockRange };
    if (level == 3) {
        for (size_t k = from; k < to; ++k) {
            min = std::min(min, FSamples[k].Value);
            max = std::max(max, FSamples[k].Value);
        }
        return;
    }
    const int shift = shifts[level];
    const std::vector<TValueSpan>& span = *spans[level];
    const size_t size = size_t(1) << shift;
    // The start is rounded up and the end down to a unit boundary, so [a, b) holds whole units
    // only.
    const size_t a = (from + size - 1) & ~(size - 1);
    const size_t b = to & ~(size - 1);
    for (size_t u = a >> shift; u < b >> shift; ++u) {
        min = std::min(min, span[u].Min);
        max = std::max(max, span[u].Max);
    }
    // The parts of a unit at the ends, after the whole units: the more is
    // known, the likelier the unit adds nothing and is skipped.
    auto part = [&](size_t pFrom, size_t pTo) {
        // A unit's span also covers samples outside the part, so it may only prove that the part
        // adds nothing; it must not widen the result itself.
        if (pFrom < pTo && !span[pFrom >> shift].Within(min, max))
            WidenByIndex(pFrom, pTo, level + 1, min, max);
    };
    // Rounding crosses over only when the stretch lies inside one unit and touches neither of its
    // edges. The loop above then ran zero times.
    if (a > b) {
        part(from, to); // inside one unit
        return;
    }
    part(from, a);
    part(b, to);
}

void TOscChannel::ValueRange(int first, int last, int32_t& min, int32_t& max) const
{
    const size_t begin = static_cast<size_t>(first);
    const size_t end = static_cast<size_t>(last);
    // The first sample seeds both limits, so the index has a real range to compare against. at()
    // throws when first is out of range; last is not checked.
    min = FSamples.at(begin).Value;
    max = min;
    // A short stretch is read at once: its index would cost as many reads.
    WidenByIndex(begin + 1, end, end - begin < 2 * (size_t(1) << BlockShift) ? 3 : 0, min, max);
}

size_t TOscChannel::GroupOfTime(int64_t t) const
{
    // The group before the first one that starts later than t. Among groups with equal first times
    // this picks the last.
    const auto u = std::upper_bound(FGroupFirst.begin(), FGroupFirst.end(), t);
    return u == FGroupFirst.begin() ? 0 : static_cast<size_t>(u - FGroupFirst.begin()) - 1;
}

// Linear interpolation: with first times 1000 and 1640 in a block of 64, t = 1100 gives 100 * 64 /
// 640 = 10 samples past the base. A t at or after the next unit's first time gives one past the
// unit, so callers limit the result.
size_t TOscChannel::EvenPlace(const std::vector<int64_t>& firsts, size_t unit, int shift, int64_t t) const
{
    const int64_t tA = firsts[unit];
    const int64_t tB = unit + 1 < firsts.size() ? firsts[unit + 1] : FSamples.back().Time;
    const size_t base = unit << shift;
    // Equal times would divide by zero below.
    if (tB <= tA)
        return base;
    const int64_t share = std::clamp<int64_t>(t, tA, tB) - tA;
    return base + static_cast<size_t>(share * (int64_t(1) << shift) / (tB - tA));
}

size_t TOscChannel::GuessIndex(size_t group, int64_t t) const
{
    // The last group may be only partly filled, so an even spread over 4096 places can point past
    // the samples.
    return std::min(EvenPlace(FGroupFirst, group, GroupShift, t), FSamples.size() - 1);
}

void TOscChannel::PrefetchTimes(double t0, double step, int count) const
{
    // Below this many samples a channel's samples and index stay in the
    // caches from one drawing to the next.
    constexpr size_t cached = size_t(1) << 16;
    // Written as negated comparisons so that NaN also returns here; the bound keeps the conversion
    // to int64_t below in range.
    if (FSamples.size() < cached || !(std::fabs(t0) < 1e15) || !(std::fabs(step) * count < 1e15))
        return;
    const size_t groups = FGroupFirst.size();
    size_t g = 0;
    for (int k = 0; k < count; ++k) {
        const double t = t0 + step * k;
        // The group only moves forward, so all the stops together pass over the group index once.
        while (g + 1 < groups && static_cast<double>(FGroupFirst[g + 1]) <= t)
            ++g;
        // Where the walk's search starts, near enough for a hint.
        const size_t i = GuessIndex(g, static_cast<int64_t>(std::floor(t)));
        __builtin_prefetch(&FSamples[i]);
        __builtin_prefetch(&FBlockFirst[i >> BlockShift]);
        __builtin_prefetch(&FBlockRange[i >> BlockShift]);
        __builtin_prefetch(&FRunRange[i >> RunShift]);
    }
}

// For lo = 5000 and hi = 9000 the groups are 1 and 2; if t falls in group 1, hi becomes 8192 and
// the blocks to choose from are 78 to 127. The narrowed hi remains a possible answer: it is the
// right one when every sample of the block is at or before t.
size_t TOscChannel::GuessEnd(int64_t t, size_t& lo, size_t& hi) const
{
    if (lo < hi) {
        const size_t g0 = lo >> GroupShift;
        const size_t g1 = (hi - 1) >> GroupShift;
        const size_t g = std::clamp(GroupOfTime(t), g0, g1);
        lo = std::max(lo, g << GroupShift);
        if (g < g1)
            hi = std::min(hi, (g + 1) << GroupShift);
    }
    if (lo >= hi)
        return lo;
    const size_t b0 = lo >> BlockShift;
    const size_t b1 = (hi - 1) >> BlockShift;
    size_t b = std::clamp(GuessIndex(lo >> GroupShift, t) >> BlockShift, b0, b1);
    // The guess may miss either way. After both loops b is the last block in reach that starts at
    // or before t, or b0 when none does.
    while (b > b0 && FBlockFirst[b] > t)
        --b;
    while (b < b1 && FBlockFirst[b + 1] <= t)
        ++b;
    lo = std::max(lo, b << BlockShift);
    if (b < b1)
        hi = std::min(hi, (b + 1) << BlockShift);
    if (lo >= hi)
        return lo;
    return std::clamp(EvenPlace(FBlockFirst, b, BlockShift, t), lo, hi);
}

int TOscChannel::ScanUpTo(int first, int limit, int64_t t, int32_t& min, int32_t& max) const
{
    // Where the stretch ends: the first sample after t, stepped to from
    // the guess. This reads one or two cache lines of the block index and
    // of the samples where bisections read a dozen, and they are the lines
    // PrefetchTimes asks for.
    size_t lo = static_cast<size_t>(first) + 1;
    size_t hi = static_cast<size_t>(limit);
    size_t end = GuessEnd(t, lo, hi);
    // The guess is corrected sample by sample, so its quality affects the time taken but not the
    // result.
    while (end > lo && FSamples[end - 1].Time > t)
        --end;
    while (end < hi && FSamples[end].Time <= t)
        ++end;
    // ValueRange needs at least one sample, and `first` counts even when its own time is later
    // than t.
    ValueRange(first, static_cast<int>(std::max(end, static_cast<size_t>(first) + 1)), min, max);
    return static_cast<int>(end);
}

// Takes the largest aligned unit that fits at each position. [4000, 8300) becomes 32 samples,
// block 63, group 1, block 128 and 44 samples.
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

// All index arrays must be emptied with the samples, since AddSample compares their sizes with
// unit numbers to decide when a unit starts. The version goes up instead of restarting, so results
// made earlier don't look current.
void TOscChannel::Clear()
{
    ++FVersion;
    // Swapped with empty vectors so that the memory goes back now.
    std::vector<TOscChannelRec>().swap(FSamples);
    std::vector<int64_t>().swap(FBlockFirst);
    std::vector<TValueSpan>().swap(FBlockRange);
    std::vector<int64_t>().swap(FBlockSum);
    std::vector<TValueSpan>().swap(FRunRange);
    std::vector<int64_t>().swap(FGroupFirst);
    std::vector<TValueSpan>().swap(FGroupRange);
    std::vector<int64_t>().swap(FGroupSum);
    FSorted = true;
}

void TOscChannel::DropBefore(int64_t t)
{
    std::vector<TOscChannelRec> kept;
    // Filters instead of cutting at an index, because times may be out of order.
    for (const TOscChannelRec& r : FSamples)
        if (r.Time >= t)
            kept.push_back(r);
    // With nothing removed the version stays, and so does whatever was made from the samples.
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
    // NaN fails every comparison, so without this test it would pass the lower limit and be
    // stored.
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

// With times 10, 20, 30: t = 25 gives 1, t = 5 gives 0, and t = 30 gives -1 because nothing is
// later.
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
    // Covers both an empty channel and one whose first sample is already later than t; min and max
    // are then left untouched.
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
    // A flag, not the -1, marks the first hit, so a negative time is compared like any other.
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
        // The strict comparison lets the earlier channel win a tie. `sample` doubles as the best
        // so far and is not written when nothing is later.
        if (SmallestAfter(*ch, t, i) && (!found || ch->Items(i).Time < sample.Time)) {
            sample = ch->Items(i);
            found = true;
        }
    }
    return found;
}

// The pointers lead into the channels' own arrays, so adding, dropping or clearing samples can
// leave them dangling.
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
