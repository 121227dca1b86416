/*
 * Decides after each collecting step where the time window goes. Step feeds new samples of the
 * trigger channel to the detector, tracks whether the window after a trigger is still filling, and
 * lets Place move the window. Settings and user actions change the same few flags, and SyncMove
 * passes their outcome to the oscilloscope. Start belongs before the first Step of a recording,
 * since it forgets the previous trigger.
 */
#include "scope/OscLiveView.h"

#include <algorithm>

TOscLiveView::TOscLiveView(TOscilloscope& osc)
    : FOsc(osc)
{
}

// MoveWindow is derived from the frozen flag and the mode, so each method that changes either has
// to call this afterwards.
void TOscLiveView::SyncMove()
{
    // The plain step moves the window itself; a trigger or a frozen window
    // leaves the placing to this view.
    FOsc.MoveWindow = !FFrozen && FSettings.Mode == TTriggerMode::Off;
}

void TOscLiveView::SetFollow(bool on)
{
    FFollow = on;
    // Without a running recording there is no moving window to hold, so turning follow off then
    // freezes nothing.
    FFrozen = !on && FOsc.Running;
    SyncMove();
    if (on)
        BackToLive();
}

void TOscLiveView::HandMoved()
{
    if (!FOsc.Running)
        return;
    if (FFollow || FSettings.Mode != TTriggerMode::Off) {
        FFrozen = true;
        SyncMove();
    }
}

void TOscLiveView::BackToLive()
{
    // Has to be cleared before Place, which does nothing while frozen.
    FFrozen = false;
    SyncMove();
    Place();
}

void TOscLiveView::SetSettings(const TOscLiveSettings& settings)
{
    FSettings = settings;
    FSettings.PreTrigger = std::clamp(FSettings.PreTrigger, 0.0, 1.0);
    TTriggerSettings t;
    t.Address = FSettings.Address;
    t.Edge = FSettings.Edge;
    t.Level = FSettings.Level;
    t.Hysteresis = DefaultTriggerHysteresis(FSettings.Level);
    FDetector = TOscTrigger(t);
    Arm();
    SyncMove();
}

// Starts looking at the channel's current end, so samples already there can't fire. The last fire
// time is kept, and its window can still be shown.
void TOscLiveView::Arm()
{
    FDetector.Arm();
    FArmed = true;
    FHolding = false;
    FSingleDone = false;
    const TOscChannel* ch = TriggerChannel();
    FFedChannel = ch;
    FFed = ch ? static_cast<size_t>(ch->Count()) : 0;
}

void TOscLiveView::Start()
{
    FFrozen = false;
    FFireTime = -1;
    FCompleteAt = -1;
    Arm();
    SyncMove();
}

TOscChannel* TOscLiveView::TriggerChannel() const
{
    // A negative address means no trigger channel; the masking below would otherwise turn -1 into
    // 65535.
    if (FSettings.Address < 0)
        return nullptr;
    for (const auto& ch : FOsc.Channels)
        if ((ch->Address & 0xFFFF) == (FSettings.Address & 0xFFFF))
            return ch.get();
    return nullptr;
}

// With a window of 1000 and a pre-trigger share of 0.25 this is 750: a trigger at 5000 shows 4750
// to 5750.
double TOscLiveView::WindowAfter() const
{
    return FOsc.ScaleX * (1 - FSettings.PreTrigger);
}

void TOscLiveView::PlaceTriggerWindow()
{
    if (FFireTime >= 0)
        FOsc.SetOffsetX(static_cast<double>(FFireTime) - FOsc.ScaleX * FSettings.PreTrigger);
}

void TOscLiveView::Place()
{
    if (FFrozen || !FOsc.Running)
        return;
    const int64_t newest = FOsc.Channels.LastTime();
    if (newest < 0)
        return;
    const double follow = static_cast<double>(newest) - FOsc.ScaleX;
    switch (FSettings.Mode) {
    case TTriggerMode::Off:
        FOsc.SetOffsetX(follow);
        break;
    // While the window fills, FHolding keeps it in place, as FCompleteAt is still -1. Completed at
    // 5750 with a length of 1000, it stays until the newest sample reaches 6750.
    case TTriggerMode::Auto:
        // A trigger's window stays for one window's length after it is
        // complete; with nothing firing since, the window follows.
        if (FFireTime >= 0 && (FHolding || (FCompleteAt >= 0 && newest - FCompleteAt < FOsc.ScaleX)))
            PlaceTriggerWindow();
        else
            FOsc.SetOffsetX(follow);
        break;
    case TTriggerMode::Normal:
    case TTriggerMode::Single:
        PlaceTriggerWindow(); // nothing before the first trigger
        break;
    }
}

bool TOscLiveView::Step()
{
    bool stop = false;
    TOscChannel* ch = TriggerChannel();
    if (ch != FFedChannel) {
        // Another channel (or none): only its samples from now on count.
        FFedChannel = ch;
        FFed = ch ? static_cast<size_t>(ch->Count()) : 0;
    }
    if (FSettings.Mode != TTriggerMode::Off && ch) {
        const std::vector<TOscChannelRec>& s = ch->Samples();
        FFed = std::min(FFed, s.size()); // samples dropped meanwhile
        const int64_t newest = FOsc.Channels.LastTime();
        if (!FHolding && FArmed) {
            for (; FFed < s.size(); ++FFed) {
                if (!FDetector.Feed(s[FFed].Value, s[FFed].Time))
                    continue;
                FFireTime = s[FFed].Time;
                FOsc.TriggerTime = FFireTime;
                FHolding = true;
                FCompleteAt = -1;
                // The break skips the loop's own increment, so the firing sample is passed here.
                ++FFed;
                break;
            }
        }
        // The newest time is taken over all channels, so the window also completes when the
        // trigger channel itself has gone quiet. One step can both fire and complete.
        if (FHolding && static_cast<double>(newest) >= static_cast<double>(FFireTime) + WindowAfter()) {
            FHolding = false;
            FCompleteAt = newest;
            if (FSettings.Mode == TTriggerMode::Single) {
                // Disarmed, later steps skip the detector until Arm is called.
                FArmed = false;
                FSingleDone = true;
                stop = true;
            } else {
                // Re-armed on what comes after the window: the edges inside
                // it were the window's own.
                FDetector.Arm();
                FFed = s.size();
            }
        }
        if (FHolding)
            FFed = s.size(); // not looked at while the window fills
    } else if (ch) {
        FFed = static_cast<size_t>(ch->Count());
    }
    if (FSettings.Mode != TTriggerMode::Off)
        Place();
    return stop;
}
