// What the oscilloscope knows without a window: its channels, the recording
// (which parameters the device window's refresh thread must poll, and the
// step that turns freshly read values into samples), and the time window
// with its cursors, zoom, scroll and fit. The oscilloscope view and
// korvatune-cli's recorder both run on it.
#pragma once

#include "scope/OscChannel.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TKtDevice;
class TKtParam;

// The colours of the first channels made from a device type's oscilloscope
// list: red, lime, yellow, aqua, fuchsia.
extern const uint32_t OscDefaultColors[5];

class TOscilloscope
{
public:
    TOscChList Channels;
    const TKtDevice* Device = nullptr; // not owned
    bool Running = false;
    int64_t StartTime = 0; // tick count when the recording started
    double ScaleX = 1000.0; // ms across the plot, always positive
    double OffsetX = 0; // ms at the plot's left edge
    int64_t Cursor1 = 0;
    int64_t Cursor2 = 0;
    // When the trigger fired (ms, recording time); -1 when it did not.
    int64_t TriggerTime = -1;
    // Each collecting step moves the window to end at the newest sample;
    // false leaves the window to whoever placed it.
    bool MoveWindow = true;

    // Cursors and OffsetX to 0, no trigger time, every sample gone.
    void ClearData();
    // Takes the device type (none allowed), ClearData, and appends the
    // channels of its oscilloscope list, or the four default channels when
    // the list is empty. The channels already there stay. A piece of the list
    // that is not an integer throws EConvertError; the channels before it
    // stay appended.
    void SetDevice(const TKtDevice* device);
    // Appends a channel on `address`; signed and titled from the parameter
    // there, if any.
    TOscChannel* AddAddressChannel(int32_t address, uint32_t color);
    // The device type's parameter at the channel's address, or null.
    TKtParam* ParamOf(const TOscChannel& channel) const;
    // Title (and sign) from the parameter at the channel's address.
    void UpdateChannelInfo(TOscChannel& channel) const;

    // The parameters to poll: for each channel in order, the parameter at its
    // address, whose list of items decides whether the channel is drawn in
    // lines (none) or steps. Channels without a parameter add nothing.
    std::vector<TKtParam*> BuildPollList();
    // Starts a recording at tick `now` unless one runs; true when it started
    // (the caller then polls `pollList`).
    bool StartRecording(int64_t now, std::vector<TKtParam*>& pollList);
    // Ends the recording and fits the view; false when none was running.
    bool StopRecording();
    // One collecting step: every parameter of `pollList` marked Updated gives
    // its value to the channels on its register, at its read time, and the
    // time window moves to end at that time. True when a sample was added.
    bool Sample(const std::vector<TKtParam*>& pollList);

    // ---- the time window ----
    // Only positive finite values are taken; the time mapping divides by it.
    void SetScaleX(double x);
    // Only finite values are taken.
    void SetOffsetX(double x);
    void ZoomIn();
    void ZoomOut();
    void ScrollLeft();
    void ScrollRight();
    void ScrollToBegin();
    void ScrollToEnd();
    void FitX();
    // Fits channel i's vertical scale to its samples up to the end of the
    // window; false when it has none there.
    bool FitChannel(int i);
    void FitAll();

private:
    struct TPollInfo {
        int32_t Address = 0; // the register, low 16 bits
        int64_t LastTick = -1; // read time of the last value sampled
    };
    TPollInfo& PollInfo(TKtParam* param);
    std::unordered_map<const TKtParam*, TPollInfo> FPollInfo;
};

// The channel's title: the parameter's name, " : " and its title, or "0x"
// and the address as 4 upper-case hexadecimal digits without a parameter.
std::string OscChannelTitle(const TKtParam* param, int32_t address);
// Span and middle that fit values from lo to hi, as the fit buttons set them.
void OscFitValues(int32_t lo, int32_t hi, double& scale, double& offset);
