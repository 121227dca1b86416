#include "scope/TraceCache.h"

#include <algorithm>

bool TTraceCache::TKey::operator==(const TKey& o) const
{
    // Exact comparison of the doubles: a view moved by any amount is a new
    // picture (and a value that is not a number never matches, so it is
    // never taken from here).
    return Id == o.Id && Version == o.Version && Scale == o.Scale && Offset == o.Offset && Linear == o.Linear
        && Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom && ScaleX == o.ScaleX
        && OffsetX == o.OffsetX && Reduce == o.Reduce;
}

const std::vector<TPlotPiece>& TTraceCache::Pieces(
    const TOscChannel& channel, const TPlotLayout& layout, const TTimeAxis& axis, bool reduce)
{
    const TKey key { channel.Id(), channel.Version(), channel.Scale, channel.Offset, channel.Linear,
        layout.Left, layout.Right, layout.Top, layout.Bottom, axis.ScaleX, axis.OffsetX, reduce };
    auto it
        = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Key.Id == key.Id; });
    if (it == FEntries.end()) {
        FEntries.emplace_back();
        it = FEntries.end() - 1;
    } else if (it->Key == key) {
        it->Used = true;
        return it->Pieces;
    }
    it->Key = key;
    it->Used = true;
    it->Pieces.clear();
    TracePieces(channel, layout, axis, reduce, it->Pieces);
    ++FMade;
    return it->Pieces;
}

void TTraceCache::Sweep()
{
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                       [](const TEntry& e) { return !e.Used || e.Pieces.size() > KeepLimit; }),
        FEntries.end());
    for (TEntry& e : FEntries)
        e.Used = false;
}
