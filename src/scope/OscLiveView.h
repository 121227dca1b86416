// Where the oscilloscope's time window goes while it records: following the
// newest sample, frozen where the user left it, or placed around the last
// trigger. It runs after each collecting step and looks only at the samples
// that step added, so a long recording costs it nothing more per step.
//
// Follow off and no trigger is the plain behaviour: each step moves the
// window to end at the newest sample and a hand zoom or scroll lasts until
// the next step. With follow on, a hand zoom or scroll (or turning follow
// off) freezes the window until it is brought back. A trigger places the
// window so that the trigger time sits at the pre-trigger share of it:
//   Auto   - follows the newest sample while nothing fires for a whole
//            window, shows each trigger's window when one fires;
//   Normal - shows the last trigger's window and re-arms once that window
//            is complete; before the first trigger the window stays;
//   Single - as Normal for the first trigger, then asks to stop the
//            recording once that trigger's window is complete.
// While a window after a trigger is being filled, further edges are not
// looked for (they would move the window the user is reading).
#pragma once

#include "scope/OscTrigger.h"
#include "scope/Oscilloscope.h"

#include <cstdint>

enum class TTriggerMode { Off, Auto, Normal, Single };

struct TOscLiveSettings {
    TTriggerMode Mode = TTriggerMode::Off;
    int32_t Address = -1; // the trigger channel's register
    TTriggerEdge Edge = TTriggerEdge::Rising;
    double Level = 0; // in the channel's sample units (raw, sign applied)
    double PreTrigger = 0.5; // share of the window before the trigger, 0..1
};

class TOscLiveView
{
public:
    explicit TOscLiveView(TOscilloscope& osc);

    // ---- follow ----
    bool Follow() const { return FFollow; }
    // On: the window follows from now on. Off: the window stays where it
    // is until follow is turned on again (or a new recording starts).
    void SetFollow(bool on);
    bool Frozen() const { return FFrozen; }
    // A hand zoom or scroll: with follow on or a trigger set, the window
    // stays where the user put it; otherwise the next step overrides it.
    void HandMoved();
    // Takes the window back to following (or to the trigger's window).
    void BackToLive();

    // ---- trigger ----
    const TOscLiveSettings& Settings() const { return FSettings; }
    // New settings re-arm the trigger; the samples already seen are not
    // looked at again.
    void SetSettings(const TOscLiveSettings& settings);
    // Arms the trigger again (Normal after a window, Single for one more).
    void Arm();
    bool Armed() const { return FArmed; }
    // A trigger window is being filled.
    bool Holding() const { return FHolding; }
    // The trigger whose window is shown, -1 before the first.
    int64_t FireTime() const { return FFireTime; }

    // A recording starts: nothing seen, trigger armed, the window live.
    void Start();
    // After a collecting step: feeds the trigger with the trigger channel's
    // new samples and places the window. True when Single's window is
    // complete and the recording should stop.
    bool Step();
    // After a recording that Single stopped: the trigger's window again
    // (stopping fits the whole recording).
    void PlaceTriggerWindow();

private:
    TOscChannel* TriggerChannel() const;
    // Moves the window where the mode wants it now (not when frozen).
    void Place();
    // The window's length after the trigger.
    double WindowAfter() const;
    void SyncMove();

    TOscilloscope& FOsc;
    TOscLiveSettings FSettings;
    TOscTrigger FDetector;
    bool FFollow = false;
    bool FFrozen = false;
    bool FArmed = true;
    bool FHolding = false;
    bool FSingleDone = false;
    size_t FFed = 0; // samples of the trigger channel already looked at
    const TOscChannel* FFedChannel = nullptr;
    int64_t FFireTime = -1; // the trigger whose window is shown
    int64_t FCompleteAt = -1; // newest sample's time when its window was complete
};
