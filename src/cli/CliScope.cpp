// The oscilloscope from a terminal: record a drive's registers into a
// recorder file the program opens, and export a recorder file as the
// program's CSV table.
#include "cli/CliCommon.h"
#include "cli/CliPoll.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "comm/UpdateGridThread.h"
#include "comm/UpdateList.h"
#include "model/KtParam.h"
#include "scope/OscTrigger.h"
#include "scope/RecorderFile.h"

#include <iostream>
#include <memory>
#include <new>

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

struct TTriggerOption {
    bool Given = false;
    TTriggerSettings Settings;
    double Pre = 1; // seconds kept before the trigger
    double Post = 1; // seconds recorded after it
};

// --trigger ADDR:rising|falling|either:LEVEL (LEVEL in raw register units,
// as the samples are), --pre and --post in seconds.
TTriggerOption TriggerOption(const TCliArgs& args)
{
    TTriggerOption t;
    if (!args.Has("trigger")) {
        if (args.Has("pre") || args.Has("post"))
            throw EUsage("--pre and --post need --trigger");
        return t;
    }
    t.Given = true;
    const std::string text = args.Get("trigger");
    const std::vector<std::string> pieces = SplitString(text, ':');
    int32_t address = 0;
    if (pieces.size() != 3 || !TryStrToInt(Trim(pieces[0]), address) || address < 0 || address > 65535
        || !ParseTriggerEdge(Trim(pieces[1]), t.Settings.Edge)
        || !TryStrToFloat(Trim(pieces[2]), t.Settings.Level))
        throw EUsage("--trigger must be ADDR:rising|falling|either:LEVEL (LEVEL in raw register units)");
    t.Settings.Address = address;
    t.Settings.Hysteresis = DefaultTriggerHysteresis(t.Settings.Level);
    for (const char* name : { "pre", "post" }) {
        if (!args.Has(name))
            continue;
        double v = 0;
        if (!TryStrToFloat(args.Get(name), v) || v < 0 || v > 1e6)
            throw EUsage(std::string("--") + name + " must be a number of seconds, 0 or more");
        (std::string(name) == "pre" ? t.Pre : t.Post) = v;
    }
    return t;
}

// The last stretch of a recording without any new sample after which the
// line counts as gone: many times the slowest round of reads (a few
// hundred ms per register at 9600 baud with retries), so a busy line with
// many channels is not mistaken for a dead one.
constexpr int64_t kSilentLineMs = 3000;

// Polls the channels the way a device window's refresh thread does, and
// collects what it reads every 50 ms, until Ctrl+C (or SIGTERM, SIGHUP) or
// the duration ends. The file is written from the start and brought up to
// date every second, so a recording that is killed keeps all but its last
// second.
int CmdRecord(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("record needs one output file");
    const std::string out = args.Positional()[0];
    std::vector<int32_t> addresses = ChannelOption(args);
    const TTriggerOption trigger = TriggerOption(args);
    double duration = 0; // seconds; 0 runs until Ctrl+C
    if (args.Has("duration") && (!TryStrToFloat(args.Get("duration"), duration) || duration <= 0))
        throw EUsage("--duration must be a number of seconds above 0");
    // A dropped session must end the recording like Ctrl+C, not kill it.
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
    // The trigger's register is recorded too: it is polled like a channel.
    TOscChannel* triggerChannel = nullptr;
    if (trigger.Given) {
        for (const auto& ch : osc.Channels)
            if (!triggerChannel && (ch->Address & 0xFFFF) == trigger.Settings.Address)
                triggerChannel = ch.get();
        if (!triggerChannel)
            triggerChannel = osc.AddAddressChannel(trigger.Settings.Address, RandomOscColor());
    }
    for (const auto& ch : osc.Channels)
        if (!osc.ParamOf(*ch))
            std::cerr << "korvatune-cli: channel " << ch->Title << " names no parameter of "
                      << session->Device->Name << " and is not recorded\n";

    std::vector<TKtParam*> poll;
    osc.StartRecording(KtTickCount(), poll);
    if (poll.empty())
        throw EFailure("none of the channels names a parameter of " + session->Device->Name);
    if (triggerChannel && !osc.ParamOf(*triggerChannel))
        throw EFailure("the trigger's register " + triggerChannel->Title + " names no parameter of "
            + session->Device->Name);
    // The output path is tried now, not after hours of recording.
    std::unique_ptr<TRecorderFileWriter> file;
    try {
        file = std::make_unique<TRecorderFileWriter>(out, osc);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    TUpdateList list;
    list.Assign(poll);
    std::atomic<bool> enabled { true };
    TUpdateGridThread thread(session->Context, list, enabled);
    thread.Start();

    TCliProgress progress;
    auto samples = [&osc] {
        int64_t n = 0;
        for (const auto& ch : osc.Channels)
            n += ch->Count();
        return n;
    };
    int64_t lastSecond = 0;
    std::string writeError;
    TPollLoopOptions options;
    options.DurationSeconds = duration;
    TOscTrigger detector(trigger.Settings);
    size_t fed = 0; // samples of the trigger channel the detector has seen
    const int64_t preMs = static_cast<int64_t>(trigger.Pre * 1000);
    const int64_t postMs = static_cast<int64_t>(trigger.Post * 1000);
    bool anySample = false; // the trigger's wait drops old samples: counted here
    RunPollLoop(options, [&](int64_t elapsed) {
        anySample = osc.Sample(poll) || anySample;
        if (triggerChannel) {
            const std::vector<TOscChannelRec>& s = triggerChannel->Samples();
            for (; fed < s.size() && !detector.Fired(); ++fed)
                detector.Feed(s[fed].Value, s[fed].Time);
            if (detector.Fired()) {
                if (KtTickCount() - osc.StartTime >= detector.FireTime() + postMs)
                    return false; // the window after the trigger is complete
            } else if (osc.Channels.FirstTime() >= 0
                && osc.Channels.FirstTime() < KtTickCount() - osc.StartTime - 2 * preMs - 1000) {
                // Waiting: only the last --pre seconds can be kept, so the
                // older samples go (now and then, not at every step).
                const int64_t keepFrom = KtTickCount() - osc.StartTime - preMs - 500;
                for (const auto& ch : osc.Channels)
                    ch->DropBefore(keepFrom);
                fed = s.size();
            }
        }
        if (elapsed / 1000 == lastSecond && elapsed > 0)
            return true;
        lastSecond = elapsed / 1000;
        try {
            file->Flush();
        } catch (const std::exception& e) {
            writeError = e.what();
            return false;
        }
        progress.SetText("Recording " + IntToStr(osc.Channels.Count()) + " channels: " + IntToStr(samples())
            + " samples, " + IntToStr(lastSecond) + " s (Ctrl+C ends it)");
        return true;
    });
    thread.Terminate();
    thread.WaitFor();
    anySample = osc.Sample(poll) || anySample; // what the last reads brought
    const int64_t recorded = KtTickCount() - osc.StartTime;
    osc.StopRecording();
    if (detector.Fired()) {
        // Keep --pre seconds before the trigger, and show the trigger's
        // window with the trigger at the pre-trigger share of it.
        for (const auto& ch : osc.Channels)
            ch->DropBefore(detector.FireTime() - preMs);
        osc.TriggerTime = detector.FireTime();
        osc.SetScaleX(static_cast<double>(preMs + postMs));
        osc.OffsetX = static_cast<double>(detector.FireTime() - preMs);
    } else if (trigger.Given) {
        // Not triggered: the last --pre seconds, as they were being kept.
        for (const auto& ch : osc.Channels)
            ch->DropBefore(recorded - preMs);
        osc.SetScaleX(static_cast<double>(preMs));
        osc.OffsetX = static_cast<double>(recorded - preMs);
    }
    try {
        file->Finish();
    } catch (const std::exception& e) {
        throw EFailure(writeError.empty() ? e.what() : writeError);
    }
    if (!writeError.empty())
        throw EFailure("the recording stopped early: " + writeError);
    if (!anySample)
        throw EFailure(
            "no register answered: " + out + " holds no samples (check --addr and the line settings)");
    if (trigger.Given && !detector.Fired())
        throw EFailure("the trigger did not fire; " + out + " holds the last " + FormatFixed(trigger.Pre, 1)
            + " s recorded");
    const int64_t last = osc.Channels.LastTime();
    std::cout << IntToStr(samples()) << " samples of " << osc.Channels.Count() << " channels in "
              << FormatFixed(static_cast<double>(last < 0 ? 0 : last) / 1000, 1) << " s written to " << out
              << "\n";
    if (trigger.Given)
        std::cout << "triggered at " << FormatFixed(static_cast<double>(osc.TriggerTime) / 1000, 3) << " s\n";
    if (recorded - last > kSilentLineMs) {
        std::cerr << "korvatune-cli: warning: the line stopped answering: no register was read in the last "
                  << FormatFixed(static_cast<double>(recorded - last) / 1000, 1)
                  << " s of the recording; the file holds what came before\n";
        return 1;
    }
    return 0;
}

int CmdExportRecording(const TCliArgs& args)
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
    } catch (const std::bad_alloc&) {
        throw EFailure("not enough memory to read " + in);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    if (!result.TagValid)
        throw EFailure(in + " is not a recorder file (it does not start with OSC)");
    if (!result.Error.empty())
        throw EFailure(in + ": " + result.Error);
    try {
        if (!ExportRecorderCsv(csv, osc.Channels, device.get(), nullptr, &CliInterruptFlag()))
            throw EFailure("export stopped by Ctrl+C: " + csv + " was not written");
    } catch (const std::bad_alloc&) {
        throw EFailure("not enough memory to export " + in + ": " + csv + " was not written");
    } catch (const EFailure&) {
        throw;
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
    commands["record"]
        = { CmdRecord, Join(kDeviceOptions, { "channels", "duration", "trigger", "pre", "post" }), {},
              "record OUT.ktr --type TYPE --addr A [line options] [--channels A1,A2,...]\n"
              "    [--duration SECONDS] [--trigger ADDR:rising|falling|either:LEVEL\n"
              "    [--pre SECONDS] [--post SECONDS]]\n\n"
              "Polls the channels' registers one after another, as the device window does, and\n"
              "writes a recorder file the program opens. The channels are the registers given,\n"
              "else the type's oscilloscope list, else 4096, 4097, 4098 and 65535. Without\n"
              "--duration the recording runs until Ctrl+C (or SIGTERM, or the terminal closing);\n"
              "the file is written either way. The file is made at the start and brought up to\n"
              "date every second. Exit status 1 when the line stopped answering before the end.\n\n"
              "With --trigger the recording waits for register ADDR to cross LEVEL (raw register\n"
              "units, the samples' own) on the given edge, keeps --pre seconds before that (1 by\n"
              "default) and stops --post seconds after it (1 by default); the register is\n"
              "recorded too. An edge counts after the value has been beyond the level by 1 % of\n"
              "it (at least 1), so noise on the level does not make an edge. The file names the\n"
              "trigger time (TRIGGER=). Exit status 1 when the trigger did not fire before the\n"
              "duration ran out or Ctrl+C (the file is still written).",
              "record registers of a drive into a recorder file (.ktr)" };
    commands["export"] = { CmdExportRecording, { "csv", "type" }, {},
        "export FILE.ktr --csv OUT [--type TYPE]\n\n"
        "Writes the recorder file as the oscilloscope's CSV table: a row per sample time,\n"
        "each channel's latest value. --type names the columns after the parameters and\n"
        "writes their value texts; without it, addresses and raw values.",
        "export a recorder file as a CSV table" };
}
