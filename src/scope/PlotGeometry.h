// The oscilloscope plot's geometry as plain arithmetic: where the plot, its
// labels and the legend sit on a surface, how time maps to pixel columns and
// values to rows, and the line pieces that draw a channel's trace.
//
// A trace is drawn from pieces the view paints as they are. Only the pieces
// that can reach the window are made: samples before the window are skipped
// but for the one whose segment enters it, and what falls in one pixel
// column is reduced to its first and last sample and its lowest and highest
// value (the M4 aggregation of Jugel et al., VLDB 2014). Every piece inside a
// column is then vertical, so the reduced trace covers exactly the pixels of
// the full one with lines drawn without antialiasing, at a cost that grows
// with the columns instead of the samples.
#pragma once

#include "scope/OscChannel.h"

#include <cstdint>
#include <vector>

struct TPlotLayout {
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    int VLines = 9;
    int HLines = 5;
    int LineHeight = 0; // h: the text height of "!" plus 4
    int LegendLeft = 0;
    int LegendRight = 0;
    int LegendTop = 0;
    int LegendBottom = 0;
    // Channel rows the legend shows: every channel, or as many of the first
    // ones as leave the plot its minimum height.
    int LegendRows = 0;
};

// The least height of the plot rectangle in text lines: more channels than
// the surface holds shorten the legend, never turn the plot upside down.
constexpr int MinPlotLines = 3;

// The layout of a surface `width` by `height` showing `channels` channels,
// where `textHeight` is the height of "!" in the plot font. The plot is at
// least MinPlotLines lines high; the legend then shows fewer rows, and on a
// surface too small even for that the plot keeps its height and the legend
// lies partly below the surface.
TPlotLayout MakePlotLayout(int width, int height, int channels, int textHeight);

// Rounded to the nearest integer, ties to the even one; values beyond
// +-1e15 (and infinities) are held at that bound, not a number gives 0, so
// that the mapping of any view state stays a usable coordinate.
int64_t Nearest(double v);

// The time window of a plot: what TimeToX and XToTime need.
struct TTimeAxis {
    double ScaleX = 1000.0;
    double OffsetX = 0;
};

int64_t TimeToX(const TPlotLayout& layout, const TTimeAxis& axis, double t);
int64_t XToTime(const TPlotLayout& layout, const TTimeAxis& axis, int64_t x);
// The row of value v, unclamped.
int64_t ValueToY(const TPlotLayout& layout, double scale, double offset, double v);

// One straight line of a trace, end points included.
struct TPlotPiece {
    int X1, Y1, X2, Y2;
};

// The pieces that draw `channel` in the plot, in drawing order, with values
// beyond the top or bottom edge drawn along that edge. `reduce` gives the
// few pieces that cover the same pixels; false gives every piece of the
// trace from its first sample, as the plain drawing makes them. A channel
// whose times go down somewhere is drawn in full either way.
void TracePieces(const TOscChannel& channel, const TPlotLayout& layout, const TTimeAxis& axis, bool reduce,
    std::vector<TPlotPiece>& pieces);
