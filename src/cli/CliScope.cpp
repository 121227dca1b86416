// The oscilloscope from a terminal: record a drive's registers into a
// recorder file the program opens, and export a recorder file as the
// program's CSV table.
#include "cli/CliCommon.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "comm/UpdateGridThread.h"
#include "comm/UpdateList.h"
#include "model/KtParam.h"
#include "scope/RecorderFile.h"

#include <iostream>

namespace
{

std::vector<int32_t> ChannelOption(const TCliArgs& args)
{
    std::vector<int32_t> addresses;
    if (!args.Has("channels"))
        return addresses;
    for (const std::string& piece : SplitString(args.Get("channels"), ',')) {
        int32_t a = 0;
        if (!TryStrToInt(Trim(piece), a) || a < 0 || a > 65535)
            throw EUsage("--channels: \"" + Trim(piece) + "\" is not a register address 0..65535");
        addresses.push_back(a);
    }
    if (addresses.empty())
        throw EUsage("--channels needs at least one register address");
    return addresses;
}

// Polls the channels the way a device window's refresh thread does, and
// collects what it reads every 50 ms, until Ctrl+C or the duration ends.
int CmdRecord(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("record needs one output file");
    const std::string out = args.Positional()[0];
    const std::vector<int32_t> addresses = ChannelOption(args);
    double duration = 0; // seconds; 0 runs until Ctrl+C
    if (args.Has("duration") && (!TryStrToFloat(args.Get("duration"), duration) || duration <= 0))
        throw EUsage("--duration must be a number of seconds above 0");
    auto session = OpenDevice(args);

    TOscilloscope osc;
    if (addresses.empty()) {
        try {
            osc.SetDevice(session->Device.get());
        } catch (const std::exception& e) {
            throw EFailure("the oscilloscope list of " + session->Device->Name + ": " + e.what());
        }
    } else {
        osc.Device = session->Device.get();
        for (size_t i = 0; i < addresses.size(); ++i)
            osc.AddAddressChannel(addresses[i], i < 5 ? OscDefaultColors[i] : RandomOscColor());
    }
    for (const auto& ch : osc.Channels)
        if (!osc.ParamOf(*ch))
            std::cerr << "korvatune-cli: channel " << ch->Title << " names no parameter of "
                      << session->Device->Name << " and is not recorded\n";

    std::vector<TKtParam*> poll;
    osc.StartRecording(KtTickCount(), poll);
    if (poll.empty())
        throw EFailure("none of the channels names a parameter of " + session->Device->Name);
    TUpdateList list;
    list.Assign(poll);
    std::atomic<bool> enabled { true };
    TUpdateGridThread thread(session->Context, list, enabled);
    thread.Start();

    TCliProgress progress;
    int64_t lastShown = -1;
    auto samples = [&osc] {
        int64_t n = 0;
        for (const auto& ch : osc.Channels)
            n += ch->Count();
        return n;
    };
    for (;;) {
        osc.Sample(poll);
        const int64_t elapsed = KtTickCount() - osc.StartTime;
        if (CliInterrupted() || (duration > 0 && static_cast<double>(elapsed) >= duration * 1000))
            break;
        if (elapsed / 1000 != lastShown) {
            lastShown = elapsed / 1000;
            progress.SetText("Recording " + IntToStr(osc.Channels.Count()) + " channels: "
                + IntToStr(samples()) + " samples, " + IntToStr(lastShown) + " s (Ctrl+C ends it)");
        }
        KtSleep(50);
    }
    thread.Terminate();
    thread.WaitFor();
    osc.Sample(poll); // what the last reads brought
    osc.StopRecording();
    try {
        SaveRecorderFile(out, osc);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    if (samples() == 0)
        throw EFailure(
            "no register answered: " + out + " holds no samples (check --addr and the line settings)");
    std::cout << IntToStr(samples()) << " samples of " << osc.Channels.Count() << " channels in "
              << FormatFixed(
                     static_cast<double>(osc.Channels.LastTime() < 0 ? 0 : osc.Channels.LastTime()) / 1000, 1)
              << " s written to " << out << "\n";
    return 0;
}

int CmdExport(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("export needs one recorder file");
    const std::string in = args.Positional()[0];
    const std::string csv = args.Require("csv");
    std::unique_ptr<TKtDevice> device;
    if (args.Has("type"))
        device = LoadType(args.Get("type"));
    TOscilloscope osc;
    TRecorderLoad result;
    try {
        result = LoadRecorderFile(in, osc);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    if (!result.TagValid)
        throw EFailure(in + " is not a recorder file (it does not start with OSC)");
    if (!result.Error.empty())
        throw EFailure(in + ": " + result.Error);
    try {
        ExportRecorderCsv(csv, osc.Channels, device.get(), nullptr);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    int64_t samples = 0;
    for (const auto& ch : osc.Channels)
        samples += ch->Count();
    std::cout << osc.Channels.Count() << " channels, " << samples << " samples exported to " << csv << "\n";
    return 0;
}

} // namespace

void AddScopeCommands(TCommandMap& commands)
{
    commands["record"] = { CmdRecord, Join(kDeviceOptions, { "channels", "duration" }), {},
        "record OUT.ktr --type TYPE --addr A [line options] [--channels A1,A2,...]\n"
        "    [--duration SECONDS]\n\n"
        "Polls the channels' registers one after another, as the device window does, and\n"
        "writes a recorder file the program opens. The channels are the registers given,\n"
        "else the type's oscilloscope list, else 4096, 4097, 4098 and 65535. Without\n"
        "--duration the recording runs until Ctrl+C; the file is written either way.",
        "record registers of a drive into a recorder file (.ktr)" };
    commands["export"] = { CmdExport, { "csv", "type" }, {},
        "export FILE.ktr --csv OUT [--type TYPE]\n\n"
        "Writes the recorder file as the oscilloscope's CSV table: a row per sample time,\n"
        "each channel's latest value. --type names the columns after the parameters and\n"
        "writes their value texts; without it, addresses and raw values.",
        "export a recorder file as a CSV table" };
}
