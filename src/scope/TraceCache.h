// The trace pieces of each channel as last made. Most repaints change
// nothing of a trace (a cursor dragged, the crosshair following the mouse,
// the legend's values), and on a long recording making the pieces is most
// of a repaint: a repaint whose channel, view and plot are as before takes
// the pieces made last time.
#pragma once

#include "scope/PlotGeometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TTraceCache
{
public:
    // TracePieces(channel, layout, axis, reduce), made again only when the
    // channel's samples, scale, offset or drawing, the plot's rectangle or
    // the time window changed since the last call for this channel.
    const std::vector<TPlotPiece>& Pieces(
        const TOscChannel& channel, const TPlotLayout& layout, const TTimeAxis& axis, bool reduce);
    // Forgets the channels not asked for since the last Sweep, so that
    // removed channels do not keep their pieces, and traces of more than
    // KeepLimit pieces (a drawing of every sample, of a channel whose times
    // go down): holding those would double what a long recording costs.
    void Sweep();
    static constexpr size_t KeepLimit = size_t(1) << 16;
    // How many times pieces were made (for tests and benchmarks).
    int64_t Made() const { return FMade; }

private:
    struct TKey {
        uint64_t Id = 0;
        uint64_t Version = 0;
        double Scale = 0;
        double Offset = 0;
        bool Linear = false;
        int Left = 0, Right = 0, Top = 0, Bottom = 0;
        double ScaleX = 0;
        double OffsetX = 0;
        bool Reduce = false;
        bool operator==(const TKey& o) const;
    };
    struct TEntry {
        TKey Key;
        std::vector<TPlotPiece> Pieces;
        bool Used = false;
    };
    std::vector<TEntry> FEntries;
    int64_t FMade = 0;
};
