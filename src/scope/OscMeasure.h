// Measurements between the two cursors, per channel: the values at the
// cursors and, over the samples between them, minimum, maximum, mean and
// peak-to-peak; and for a step response, rise time (10 to 90 %) and
// overshoot. Minimum, maximum and mean read the channel's block index, so
// their cost grows with the blocks of the span, not its samples.
#pragma once

#include "scope/OscChannel.h"

#include <cstdint>

struct TOscSpanMeasure {
    int64_t From = 0; // the earlier cursor's time
    int64_t To = 0; // the later cursor's time
    int64_t DeltaT = 0; // To - From
    // The value each cursor shows (the last sample at or before it); false
    // before the first sample... after the last (as the legend shows it).
    bool HasAtFrom = false;
    bool HasAtTo = false;
    int32_t AtFrom = 0;
    int32_t AtTo = 0;
    // Over the samples with From <= Time <= To; Count 0 leaves them 0.
    int Count = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    double Mean = 0;
    int32_t PeakToPeak = 0;
};

// The cursors may come in either order.
TOscSpanMeasure MeasureSpan(const TOscChannel& channel, int64_t cursorA, int64_t cursorB);

struct TStepMeasure {
    bool Valid = false; // a step (start and end values differ) with both crossings found
    double RiseTime = 0; // ms from the 10 % to the 90 % crossing
    double Overshoot = 0; // % of the step beyond the final value, 0 when none
};

// The span's first sample is the value before the step, its last the value
// it settles at. Crossing times are interpolated between samples.
TStepMeasure MeasureStep(const TOscChannel& channel, int64_t cursorA, int64_t cursorB);
