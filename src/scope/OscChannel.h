// The oscilloscope's channels: one holding register each, with the samples
// read from it during a recording. Samples sit in one contiguous array per
// channel (16 bytes each), so a recording of millions of samples costs no
// heap object per sample and the time queries can search instead of scan.
//
// A recording fills a channel in ascending time, but a recorder file may hold
// samples in any order. Every query gives the answer of a scan from the first
// sample in both cases; the channel only uses a binary search while it knows
// its times never go down.
#pragma once

#include "model/KtParam.h"

#include <cstdint>
#include <string>
#include <vector>

// The lowest and highest value of a stretch of samples.
struct TValueSpan {
    int32_t Min = 0;
    int32_t Max = 0;
    bool Within(int32_t min, int32_t max) const { return Min >= min && Max <= max; }
};

struct TOscChannelRec {
    int32_t Value = 0; // -32768..32767 for a signed channel, else 0..65535
    int64_t Time = 0; // ms from the start of the recording
};

// Colours as 32-bit values whose low byte is red, then green, then blue.
constexpr uint32_t OscRgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8)
        | (static_cast<uint32_t>(b & 0xFF) << 16);
}
constexpr int OscRed(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int OscGreen(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int OscBlue(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// Red, green and blue each drawn from 0 to 254.
uint32_t RandomOscColor();

class TOscChannel
{
public:
    TOscChannel();
    TOscChannel(const TOscChannel&) = delete;
    TOscChannel& operator=(const TOscChannel&) = delete;

    int32_t Address = -1;
    bool Signed = false;
    double Scale = 1; // value span over the plot's height, never below 0.001
    double Offset = 0; // value at the plot's vertical middle
    uint32_t Color;
    bool Linear = false; // straight lines between samples, else steps
    std::string Title;

    int Count() const { return static_cast<int>(FSamples.size()); }
    const TOscChannelRec& Items(int i) const { return FSamples.at(static_cast<size_t>(i)); }
    const std::vector<TOscChannelRec>& Samples() const { return FSamples; }
    // Times never go down from one sample to the next.
    bool Sorted() const { return FSorted; }
    // Which channel this is, never the same for two channels of one run,
    // and how often its samples changed: together they tell whether
    // anything made from the samples is still current.
    uint64_t Id() const { return FId; }
    uint64_t Version() const { return FVersion; }

    void AddSample(int32_t value, int64_t time);
    void Reserve(size_t n) { FSamples.reserve(n); }
    void Clear();
    // Removes the samples earlier than t, keeping the order of the rest.
    void DropBefore(int64_t t);
    // Stores x when it differs from Scale, raised to 0.001 when smaller. A
    // value that is not a number leaves Scale as it is.
    void SetScale(double x);

    // The index of the last sample at or before t, 0 when t lies before the
    // first sample, -1 when no sample is later than t (also when empty).
    int IndexOfTime(int64_t t) const;
    // Smallest and largest value of the samples from the first one up to the
    // first sample later than t (excluded); false when there is none.
    bool GetMinMax(int64_t t, int32_t& min, int32_t& max) const;
    // The index of the first sample later than t, Count() when there is none.
    int FirstAfter(int64_t t) const;
    // The index of the first sample at exactly t, -1 when there is none.
    int FirstAt(int64_t t) const;
    // Lowest and highest value of samples [first, last), first < last.
    void ValueRange(int first, int last, int32_t& min, int32_t& max) const;
    // The sum of the values of samples [first, last).
    int64_t ValueSum(int first, int last) const;

    // The index of the first sample of [first, last) whose value `hit`
    // accepts, `last` when none does. `mayHit` (lowest, highest) tells
    // whether a block of such values can hold one; a block it rules out is
    // skipped whole.
    template <class Hit, class MayHit> int FirstWhere(int first, int last, Hit hit, MayHit mayHit) const
    {
        size_t i = static_cast<size_t>(first);
        const size_t end = static_cast<size_t>(last);
        constexpr size_t blockSize = size_t(1) << BlockShift;
        constexpr size_t groupSize = size_t(1) << GroupShift;
        while (i < end) {
            if ((i & (groupSize - 1)) == 0 && i + groupSize <= end) {
                const size_t group = i >> GroupShift;
                if (!mayHit(FGroupRange[group].Min, FGroupRange[group].Max)) {
                    i += groupSize;
                    continue;
                }
            }
            if ((i & (blockSize - 1)) == 0 && i + blockSize <= end) {
                const size_t block = i >> BlockShift;
                if (!mayHit(FBlockRange[block].Min, FBlockRange[block].Max)) {
                    i += blockSize;
                    continue;
                }
            }
            if (hit(FSamples[i].Value))
                return static_cast<int>(i);
            ++i;
        }
        return last;
    }

    // From sample `first` (taken whatever its time) on, the samples before
    // index `limit` up to the first one later than t: returns that one's
    // index (`limit` when none), and the lowest and highest value of the
    // samples passed. For a channel whose times never go down; a block that
    // lies wholly at or before t is taken from the index without reading
    // its samples.
    int ScanUpTo(int first, int limit, int64_t t, int32_t& min, int32_t& max) const;
    // Asks the processor to fetch the samples and the index around the
    // times t0, t0 + step, ... (count of them), so that a walk that reaches
    // them later finds them in the cache: a walk over a long recording
    // otherwise waits on memory at each stop, one stop after another.
    // Only a hint: it changes no result. Channels small enough to stay in
    // the caches are left alone.
    void PrefetchTimes(double t0, double step, int count) const;

    // Samples come in blocks of 64. For each block the channel keeps the
    // time of its first sample, its lowest and highest value and their sum,
    // up to date as samples are appended, so that a search or a measure
    // over a long stretch reads the few blocks it needs instead of every
    // sample of it. Groups of 64 blocks (4096 samples) keep the same, and
    // runs of 8 blocks their lowest and highest value: a run's eight block
    // spans are 64 bytes, a cache line's worth, so a stretch that ends
    // inside a group reads a line or two of the index there instead of up
    // to eight.
    static constexpr int BlockShift = 6;
    static constexpr int RunShift = 9;
    static constexpr int GroupShift = 12;
    const std::vector<int64_t>& BlockFirstTimes() const { return FBlockFirst; }

private:
    std::vector<TOscChannelRec> FSamples;
    std::vector<int64_t> FBlockFirst;
    std::vector<TValueSpan> FBlockRange;
    std::vector<int64_t> FBlockSum;
    std::vector<TValueSpan> FRunRange;
    std::vector<int64_t> FGroupFirst;
    std::vector<TValueSpan> FGroupRange;
    std::vector<int64_t> FGroupSum;
    // Widens [min, max] by the values of samples [from, to), taking the
    // largest units of the index from `level` on (0 groups, 1 runs, 2
    // blocks, 3 the samples themselves) that fit; a part of a unit is
    // skipped when the whole unit's values lie within [min, max] already.
    void WidenByIndex(size_t from, size_t to, int level, int32_t& min, int32_t& max) const;
    // The group holding time t (0 before the first one), by its first time.
    size_t GroupOfTime(int64_t t) const;
    // Where in unit `unit` of 2^shift samples, whose first times are
    // `firsts`, the sample at time t would sit if its samples came evenly
    // in time between its first time and the next unit's (the last
    // sample's for the last unit).
    size_t EvenPlace(const std::vector<int64_t>& firsts, size_t unit, int shift, int64_t t) const;
    // EvenPlace in a group, kept to the samples there are.
    size_t GuessIndex(size_t group, int64_t t) const;
    // Narrows [lo, hi) to the block where the first sample later than t
    // lies among them: the group through the groups' first times, the block
    // guessed from where t falls in the group's time and stepped to through
    // the blocks' first times. Returns where in the block that sample would
    // sit if its samples came evenly in time: the place to step from to the
    // exact one.
    size_t GuessEnd(int64_t t, size_t& lo, size_t& hi) const;
    bool FSorted = true;
    uint64_t FId;
    uint64_t FVersion = 0;
};

class TOscChList : public TKtOwnedList<TOscChannel>
{
public:
    TOscChannel* AddChannel() { return Add(); }
    // Removes every channel's samples; the channels stay.
    void ClearSamples();
    // The smallest time of the channels' first samples; -1 without samples.
    int64_t FirstTime() const;
    // The largest time of the channels' last samples; -1 without samples.
    int64_t LastTime() const;
    int64_t Duration() const { return LastTime() - FirstTime(); }
    bool HasSamples() const;
    // The sample with the smallest time later than t over all channels; the
    // first found among equal times (channels in order, then samples in
    // order). False when there is none.
    bool NextSampleAfter(int64_t t, TOscChannelRec& sample) const;
    // One slot per channel: its first sample at exactly t, or null.
    void SamplesAt(int64_t t, std::vector<const TOscChannelRec*>& list) const;
};
