// The oscilloscope's trigger: a channel's samples crossing a level on a
// rising, falling or either edge. It looks at each new sample once, so its
// cost per sample is constant however long the recording.
//
// Hysteresis: after the level is crossed (or at the start), an edge counts
// only once the value has been on the far side of the level by at least
// the hysteresis; a rising edge then fires at the first sample at or above
// the level, a falling edge at the first at or below it. So noise smaller
// than the hysteresis around the level fires once, not at every wiggle, and
// a value that exactly hits the level fires. A recording that starts on the
// far side of the level cannot fire before it has come back: the first
// sample alone is never an edge.
#pragma once

#include <cstdint>
#include <string>

enum class TTriggerEdge { Rising, Falling, Either };

struct TTriggerSettings {
    int32_t Address = -1; // the trigger channel's register
    TTriggerEdge Edge = TTriggerEdge::Rising;
    double Level = 0;
    double Hysteresis = 0; // not below 0
};

// The hysteresis used when none is given: 1 % of the level's magnitude, at
// least one unit (a register's smallest step).
double DefaultTriggerHysteresis(double level);

// "rising", "falling" or "either" (any letter case); false for another word.
bool ParseTriggerEdge(const std::string& text, TTriggerEdge& edge);

class TOscTrigger
{
public:
    explicit TOscTrigger(const TTriggerSettings& settings = TTriggerSettings());
    const TTriggerSettings& Settings() const { return FSettings; }

    // Forgets the samples seen so far: the next edge fires (after the
    // value has been beyond the hysteresis again).
    void Arm();
    // One new sample of the trigger channel; true when it fires here (and
    // then Fired and FireTime tell so until the next Arm).
    bool Feed(double value, int64_t time);
    bool Fired() const { return FFired; }
    int64_t FireTime() const { return FFireTime; }

private:
    TTriggerSettings FSettings;
    bool FBelow = false; // has been at or below Level - Hysteresis since the last edge
    bool FAbove = false; // has been at or above Level + Hysteresis since the last edge
    bool FFired = false;
    int64_t FFireTime = -1;
};
