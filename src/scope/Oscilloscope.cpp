/*
 * Turns values polled from a device's parameters into timed samples on channels, and moves the
 * time window over them. StartRecording empties the old data and hands out the poll list; the
 * caller then passes that list to Sample repeatedly until StopRecording fits the view. FPollInfo
 * links the two stages: it holds each polled parameter's register and last sampled tick, so that
 * one read is not recorded twice. Sample times are relative to StartTime, and the zoom and scroll
 * methods work in the same milliseconds.
 */
#include "scope/Oscilloscope.h"

#include "app/KtStrUtils.h"
#include "model/KtParam.h"
#include "scope/PlotGeometry.h"

#include <algorithm>
#include <cmath>

const uint32_t OscDefaultColors[5]
    = { OscRgb(255, 0, 0), OscRgb(0, 255, 0), OscRgb(255, 255, 0), OscRgb(0, 255, 255), OscRgb(255, 0, 255) };

std::string OscChannelTitle(const TKtParam* param, int32_t address)
{
    if (param)
        return param->Name + " : " + param->GetTitle();
    // The mask keeps the text at four digits: address -1 gives 0xFFFF.
    return "0x" + IntToHex(static_cast<uint32_t>(address) & 0xFFFFu, 4);
}

void OscFitValues(int32_t lo, int32_t hi, double& scale, double& offset)
{
    // The span is at least 3, so a flat trace still gets a positive scale: lo = hi = 7 gives 3.3
    // around 7. Widening to double before subtracting keeps extreme values from overflowing
    // int32_t.
    scale = std::max(static_cast<double>(hi) - lo, 3.0) * 1.1;
    offset = (static_cast<double>(hi) + lo) * 0.5;
}

void TOscilloscope::ClearData()
{
    Cursor1 = 0;
    Cursor2 = 0;
    TriggerTime = -1;
    OffsetX = 0;
    Channels.ClearSamples();
    // The map is keyed by parameter pointers, so entries must not outlive a change of device;
    // SetDevice relies on this call.
    FPollInfo.clear();
}

TKtParam* TOscilloscope::ParamOf(const TOscChannel& channel) const
{
    return Device ? Device->FindParamByAddress(channel.Address) : nullptr;
}

void TOscilloscope::UpdateChannelInfo(TOscChannel& channel) const
{
    const TKtParam* param = ParamOf(channel);
    // Without a parameter the channel keeps the sign setting it already had; only the title is
    // replaced.
    if (param)
        channel.Signed = param->Signed;
    channel.Title = OscChannelTitle(param, channel.Address);
}

TOscChannel* TOscilloscope::AddAddressChannel(int32_t address, uint32_t color)
{
    TOscChannel* channel = Channels.AddChannel();
    channel->Address = address;
    channel->Color = color;
    UpdateChannelInfo(*channel);
    return channel;
}

void TOscilloscope::SetDevice(const TKtDevice* device)
{
    Device = device;
    ClearData();
    // The new description may not hold the parameters the old titles named.
    for (const auto& channel : Channels)
        UpdateChannelInfo(*channel);
    if (!device)
        return;
    if (!device->OscillList.empty()) {
        // Counts channels made, not pieces, so an empty piece uses up no colour.
        size_t n = 0;
        for (const std::string& piece : SplitString(device->OscillList, ',')) {
            const std::string text = Trim(piece);
            if (text.empty())
                continue; // "4096,4097," names two registers, not three
            const int32_t address = StrToInt(text);
            AddAddressChannel(address, n < 5 ? OscDefaultColors[n] : RandomOscColor());
            ++n;
        }
    } else {
        AddAddressChannel(4096, OscRgb(255, 255, 0));
        AddAddressChannel(4097, OscRgb(0, 255, 0));
        AddAddressChannel(4098, OscRgb(255, 0, 0));
        AddAddressChannel(65535, OscRgb(0, 255, 255));
    }
}

std::vector<TKtParam*> TOscilloscope::BuildPollList()
{
    std::vector<TKtParam*> list;
    FPollInfo.clear();
    for (const auto& channel : Channels) {
        TKtParam* param = ParamOf(*channel);
        if (!param)
            continue;
        // Two channels on one register list their parameter twice. Sample clears Updated at the
        // first entry and feeds both channels there, so the second entry normally finds nothing to
        // do.
        list.push_back(param);
        channel->Linear = param->ItemCount() == 0;
        PollInfo(param);
    }
    return list;
}

TOscilloscope::TPollInfo& TOscilloscope::PollInfo(TKtParam* param)
{
    auto it = FPollInfo.find(param);
    if (it == FPollInfo.end()) {
        TPollInfo info;
        info.Address = param->AddrValue() & 0xFFFF;
        // References to unordered_map elements survive later insertions, so the returned entry
        // stays usable until the map is cleared.
        it = FPollInfo.emplace(param, info).first;
    }
    return it->second;
}

bool TOscilloscope::StartRecording(int64_t now, std::vector<TKtParam*>& pollList)
{
    if (Running)
        return false;
    ClearData();
    StartTime = now;
    pollList = BuildPollList();
    Running = true;
    return true;
}

bool TOscilloscope::StopRecording()
{
    if (!Running)
        return false;
    Running = false;
    // Following the newest sample has moved the window during the recording; this brings the whole
    // recording into view.
    FitAll();
    return true;
}

bool TOscilloscope::Sample(const std::vector<TKtParam*>& pollList)
{
    if (!Running)
        return false;
    bool added = false;
    for (TKtParam* param : pollList) {
        if (!param->Updated)
            continue;
        // Cleared before the fields are read: a read that lands meanwhile
        // marks the parameter again and is taken at the next step.
        param->Updated = false;
        const int64_t tick = param->LastReadTick;
        const int32_t raw = param->Value;
        TPollInfo& info = PollInfo(param);
        // The thread also marks a parameter whose read failed; its value
        // and read time are then those of an earlier read, which is either
        // sampled already or older than the recording.
        if (tick < StartTime || tick <= info.LastTick)
            continue;
        info.LastTick = tick;
        const int64_t time = tick - StartTime;
        for (const auto& channel : Channels) {
            if (channel->Address != info.Address)
                continue;
            int32_t v = raw;
            // Reads the 16-bit register value as two's complement: 65535 becomes -1 and 32768
            // becomes -32768.
            if (channel->Signed && v >= 32768)
                v -= 65536;
            channel->AddSample(v, time);
            added = true;
        }
        // OffsetX goes negative while the recording is shorter than the window: at time 200 with
        // ScaleX 1000 it is -800, which puts the newest sample at the right edge.
        if (MoveWindow)
            OffsetX = static_cast<double>(time) - ScaleX;
    }
    return added;
}

// ---- the time window ---------------------------------------------------------------

void TOscilloscope::SetScaleX(double x)
{
    if (std::isfinite(x) && x > 0)
        ScaleX = x;
}

void TOscilloscope::SetOffsetX(double x)
{
    if (std::isfinite(x))
        OffsetX = x;
}

void TOscilloscope::ZoomIn()
{
    // The floor of 0.01 ms stops repeated zooming from shrinking the scale towards 0, which the
    // time mapping divides by.
    SetScaleX(std::max(ScaleX / 1.2, 0.01));
}

void TOscilloscope::ZoomOut()
{
    // Never wider than the recording; without samples (LastTime -1) or with
    // all of them at 0 there is no width to widen to.
    SetScaleX(std::min(ScaleX * 1.2, static_cast<double>(Channels.LastTime())));
}

void TOscilloscope::ScrollLeft()
{
    SetOffsetX(std::max(OffsetX - ScaleX / 10, 0.0));
}

void TOscilloscope::ScrollRight()
{
    // The limit puts the end of the recording at the right edge: a duration of 5000 with ScaleX
    // 1000 stops the offset at 4000.
    SetOffsetX(std::min(OffsetX + ScaleX / 10, static_cast<double>(Channels.Duration()) - ScaleX));
}

void TOscilloscope::ScrollToBegin()
{
    OffsetX = 0;
}

void TOscilloscope::ScrollToEnd()
{
    SetOffsetX(static_cast<double>(Channels.Duration()) - ScaleX);
}

void TOscilloscope::FitX()
{
    OffsetX = 0;
    const int64_t last = Channels.LastTime();
    // A last time of 0 or -1 would make an unusable scale, so 1 ms stands in.
    ScaleX = last > 0 ? static_cast<double>(last) : 1.0;
}

bool TOscilloscope::FitChannel(int i)
{
    TOscChannel* channel = Channels.Items(i);
    const int64_t a = Nearest(OffsetX);
    // The end is counted from the rounded left edge: OffsetX 0.4 and ScaleX 1000.3 give 0 and
    // 1000, not 1001.
    const int64_t b = Nearest(static_cast<double>(a) + ScaleX);
    int32_t lo = 0;
    int32_t hi = 0;
    // Leaving here keeps the channel's present scale and offset.
    if (!channel->GetMinMax(b, lo, hi))
        return false;
    double scale = 0;
    double offset = 0;
    OscFitValues(lo, hi, scale, offset);
    channel->SetScale(scale);
    channel->Offset = offset;
    return true;
}

void TOscilloscope::FitAll()
{
    // Must come first, because FitChannel takes the end of its range from OffsetX and ScaleX.
    FitX();
    for (int i = 0; i < Channels.Count(); ++i)
        FitChannel(i);
}
