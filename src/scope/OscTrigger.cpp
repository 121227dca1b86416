/*
 * Detects level crossings in a stream of values with two armed flags that Feed both uses and sets.
 * Each sample is tested against the flags left by earlier samples before it may set them, so it
 * cannot arm and fire the same edge. Arm clears this state but keeps the settings.
 */
#include "scope/OscTrigger.h"

#include <algorithm>
#include <cmath>

double DefaultTriggerHysteresis(double level)
{
    return std::max(1.0, std::fabs(level) * 0.01);
}

bool ParseTriggerEdge(const std::string& text, TTriggerEdge& edge)
{
    std::string word = text;
    std::transform(word.begin(), word.end(), word.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "rising")
        edge = TTriggerEdge::Rising;
    else if (word == "falling")
        edge = TTriggerEdge::Falling;
    else if (word == "either")
        edge = TTriggerEdge::Either;
    else
        return false;
    return true;
}

TOscTrigger::TOscTrigger(const TTriggerSettings& settings)
    : FSettings(settings)
{
    // The negated test also turns NaN into 0, since NaN >= 0 is false.
    if (!(FSettings.Hysteresis >= 0))
        FSettings.Hysteresis = 0;
}

void TOscTrigger::Arm()
{
    FBelow = false;
    FAbove = false;
    FFired = false;
    FFireTime = -1;
}

bool TOscTrigger::Feed(double value, int64_t time)
{
    const double level = FSettings.Level;
    const double h = FSettings.Hysteresis;
    const bool rising = FSettings.Edge != TTriggerEdge::Falling;
    const bool falling = FSettings.Edge != TTriggerEdge::Rising;
    bool fire = false;
    // With no hysteresis the armed side excludes the level itself, so that a
    // value resting on the level is not an edge in both directions.
    if (rising && FBelow && value >= level)
        fire = true;
    else if (falling && FAbove && value <= level)
        fire = true;
    if (fire) {
        FBelow = false;
        FAbove = false;
        // Later edges still make Feed return true, but the time stays that of the first.
        if (!FFired) {
            FFired = true;
            FFireTime = time;
        }
    }
    // With level 100 and hysteresis 5, a value of 95 arms the rising edge and 100 then fires it.
    if (h > 0 ? value <= level - h : value < level)
        FBelow = true;
    if (h > 0 ? value >= level + h : value > level)
        FAbove = true;
    return fire;
}
