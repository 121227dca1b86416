// korvatune-cli monitor: a passive bus monitor. Listens on a line that other
// masters drive (a second adapter on the same RS-485 pair) and prints every
// frame that passes, decoded, with its timing and the reply time of each
// exchange. It never sends a byte.
#include "cli/CliCommon.h"

#include "app/KtStrUtils.h"
#include "app/PortString.h"
#include "app/Settings.h"
#include "comm/FrameSplitter.h"
#include "comm/FrameTap.h"
#include "comm/SerialTransport.h"

#include <chrono>
#include <iostream>
#include <sstream>

namespace
{

// Text as long as width or longer comes back uncut, so an oversized field pushes its line out of
// column instead of losing digits. With left set the blanks go after the text: Padded("7", 3)
// gives "  7", Padded("7", 3, true) gives "7  ".
std::string Padded(const std::string& s, size_t width, bool left = false)
{
    if (s.size() >= width)
        return s;
    const std::string pad(width - s.size(), ' ');
    return left ? s + pad : pad + s;
}

// A negative number means the frame gave none, and JSON gets null for it.
std::string OptionalInt(int v)
{
    return v < 0 ? std::string("null") : IntToStr(v);
}

// The keys from t_ms to crc_ok are in every object; the later ones appear only when the decoder
// set their flag or kind, so a reader must test for them. The closing newline keeps one object to
// a line.
std::string JsonLine(const TBusFrame& f)
{
    const TDecodedFrame& d = f.Decoded;
    std::ostringstream out;
    out << "{\"t_ms\":" << FormatFixed(f.TMs, 1) << ",\"gap_ms\":" << FormatFixed(f.GapMs, 1)
        << ",\"hex\":" << JsonString(HexText(f.Bytes)) << ",\"slave\":" << OptionalInt(d.Slave)
        << ",\"fc\":" << OptionalInt(d.Fc) << ",\"kind\":" << JsonString(FrameKindName(d.Kind))
        << ",\"crc_ok\":" << (d.CrcOk ? "true" : "false");
    if (d.HasAddr)
        out << ",\"addr\":" << d.Addr;
    if (d.HasCount)
        out << ",\"count\":" << d.Count;
    if (d.HasValues) {
        out << ",\"values\":[";
        // The comma goes before every value but the first, so an empty list still gives a valid
        // [].
        for (size_t i = 0; i < d.Values.size(); ++i)
            out << (i ? "," : "") << d.Values[i];
        out << "]";
    }
    if (d.HasValue)
        out << ",\"value\":" << d.Value;
    if (d.Kind == TFrameKind::Exception)
        out << ",\"exception\":" << d.Exception;
    if (f.HasReplyMs)
        out << ",\"reply_ms\":" << FormatFixed(f.ReplyMs, 1);
    out << "}\n";
    return out.str();
}

// "    1234.5  +   4.1    1   3  request    read 2 registers from 0x1000  [01 03 10 00 00 02 C5 0B]"
std::string TextLine(const TBusFrame& f)
{
    const TDecodedFrame& d = f.Decoded;
    // A missing slave or function shows as "-", which keeps the columns in place for frames that
    // could not be decoded.
    std::string line = Padded(FormatFixed(f.TMs, 1), 10) + "  +" + Padded(FormatFixed(f.GapMs, 1), 8) + "  "
        + Padded(d.Slave < 0 ? "-" : IntToStr(d.Slave), 3) + " " + Padded(d.Fc < 0 ? "-" : IntToStr(d.Fc), 3)
        + "  " + Padded(FrameKindName(d.Kind), 9, true) + "  " + d.Meaning;
    if (f.HasReplyMs)
        line += " (" + FormatFixed(f.ReplyMs, 1) + " ms)";
    return line + "  [" + HexText(f.Bytes) + "]\n";
}

int CmdMonitor(const TCliArgs& args)
{
    if (!args.Positional().empty())
        throw EUsage("monitor takes no operands: " + QuotedInput(args.Positional()[0]));
    double duration = 0; // seconds; 0 listens until Ctrl+C
    // An explicit 0 is refused, because 0 is the internal mark for no time limit and should come
    // only from leaving the option out.
    if (args.Has("duration") && (!TryStrToFloat(args.Get("duration"), duration) || duration <= 0))
        throw EUsage("--duration must be a number of seconds above 0");
    args.Require("port"); // a default port from the settings is the master's, not a listener's
    ApplyLineOptions(args);
    // Tested after the line options are applied, since it looks at the shared ComPort and not at
    // the option's own text.
    if (IsNetworkPort(ComPort))
        throw EUsage("--port: the monitor listens on a serial line, not on " + QuotedInput(ComPort));
    const bool json = args.Has("json");
    const TLineParams params = ParseLineParams(ComParamString());

    // Opened like the master's line (8 data bits, no flow control, RTS off),
    // but nothing is ever sent on it.
    TSerialTransport line(CreatePlatformSerialPort, params);
    line.Open();
    // PortProblem may find nothing wrong with the port itself; the line settings are then named as
    // the cause.
    if (!line.Connected()) {
        std::string why = PortProblem(ComPort);
        if (why.empty())
            why = "the port refuses these line settings";
        throw EFailure(
            "cannot open " + ShownInput(ComPort) + " (" + ShownInput(ComParamString()) + "): " + why);
    }

    // The splitter gets the baud rate because the silence that ends a frame depends on it. The
    // greeting goes to standard error, so standard output holds nothing but frames, also with
    // --json.
    TFrameSplitter splitter(params.Baud);
    std::cerr << "korvatune-cli: listening on " << ShownInput(ComPort) << " at " << params.Baud
              << " baud; a frame ends after " << FormatFixed(splitter.Silence(), 1)
              << " ms of silence. Ctrl+C ends." << std::endl;

    using clock = std::chrono::steady_clock;
    // All times count in milliseconds from here on a steady clock, so setting the system time does
    // not disturb gaps or the duration.
    const clock::time_point start = clock::now();
    auto nowMs = [start] { return std::chrono::duration<double, std::milli>(clock::now() - start).count(); };
    // Takes the finished frames out of the splitter and writes them as one flushed block, so a
    // program reading the pipe sees them at once.
    auto print = [&] {
        std::string out;
        for (const TBusFrame& f : splitter.Take())
            out += json ? JsonLine(f) : TextLine(f);
        if (!out.empty())
            std::cout << out << std::flush;
    };

    const double endMs = duration * 1000;
    uint8_t chunk[4096];
    bool broken = false;
    while (!CliInterrupted()) {
        const double now = nowMs();
        if (duration > 0 && now >= endMs)
            break;
        // Short waits: the splitter needs to hear the silence that ends a
        // frame soon after it falls, and Ctrl+C is looked at in between.
        int wait = 20;
        // Near the end the wait shrinks to the time left. The extra 1 makes up for the fraction
        // the cast drops: with 7.6 ms left it waits 8 ms and wakes past the end, where 7 ms would
        // wake too early. As now is below endMs here, the wait is at least 1 ms.
        if (duration > 0)
            wait = static_cast<int>(std::min<double>(wait, endMs - now + 1));
        if (line.CanRead(wait)) {
            const size_t n = line.Receive(chunk, sizeof chunk, 0);
            // The time is taken anew, because now dates from before a wait of up to 20 ms.
            if (n > 0)
                splitter.Feed(chunk, n, nowMs());
        }
        // Looked at after the receive, so bytes that arrived just before the loss still reach the
        // splitter.
        if (line.Broken()) {
            broken = true;
            break;
        }
        // Runs with or without new bytes, so that a frame can end although nothing follows it.
        splitter.Idle(nowMs());
        print();
    }
    // Brings out what the splitter still holds. It comes before the failure below, so that frames
    // heard before the line was lost are printed too.
    splitter.Flush();
    print();
    if (broken)
        throw EFailure("the line went away: " + line.ErrorText());
    return ExitOk;
}

} // namespace

void AddMonitorCommands(TCommandMap& commands)
{
    TCliOptions options = LineOptionTable();
    // Only this copy of the shared option table changes; other commands keep their optional port.
    for (TCliOption& o : options) {
        if (o.Name == "port") {
            o.Help = "the serial port to listen on (a second adapter on the line)";
            o.Required = true;
            o.Line = false;
        }
    }
    options.push_back({ "json", "", "one JSON object per frame instead of text" });
    options.push_back({ "duration", "S", "listen S seconds (default: until Ctrl+C)" });
    // TOnInterrupt::Own goes with CmdMonitor testing CliInterrupted itself: Ctrl+C is a normal end
    // there and gives ExitOk.
    commands["monitor"] = { CmdMonitor, "", options, "watch the frames that other masters exchange on a line",
        "Listens on the line without ever sending and prints each frame that passes. Frames\n"
        "are cut where the line falls silent for 3.5 characters (at least 2 ms); frames that\n"
        "follow without a silence are told apart by their function codes and CRC. Each is a\n"
        "request, a reply, an exception or garbled (kept as its raw bytes); a reply is paired\n"
        "with its request and its reply time shown. Functions 3 and 6 are decoded fully,\n"
        "1, 2, 4, 5, 15, 16 and 43 where simple, any other with its number and raw data.\n\n"
        "A text line per frame: time and gap in ms, slave, function, kind, meaning, raw bytes.\n"
        "With --json one object per frame: {\"t_ms\", \"gap_ms\", \"hex\", \"slave\", \"fc\", \"kind\",\n"
        "\"crc_ok\"} and where they apply \"addr\", \"count\", \"values\", \"value\", \"exception\",\n"
        "\"reply_ms\". Ctrl+C or the end of --duration ends it with exit status 0.",
        TOnInterrupt::Own };
}
