/*
 * Turns a command line into an open drive and a table of runnable commands. A signal handler sets
 * one atomic flag, which the progress line, StopIfInterrupted and merged commands read. The option
 * functions check values and write them into the shared settings globals, from which OpenLine then
 * builds the master's line parameters, so options must be applied before the line is opened. A
 * TCommand keeps its options in one list that feeds the parser sets, the usage line and the help.
 * TCommandMap stores commands by name and merges two of the same name into one that chooses by
 * file extension.
 */
#include "cli/CliCommon.h"

#include "app/KtStrUtils.h"
#include "app/PortString.h"
#include "app/Settings.h"
#include "comm/SerialPort.h"
#include "comm/TcpTransport.h"
#include "model/KtDeviceFactory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#define KT_ISATTY _isatty
#define KT_STDERR_FD 2
#else
#include <unistd.h>
#define KT_ISATTY ::isatty
#define KT_STDERR_FD STDERR_FILENO
#endif

namespace
{

// Lives at file scope because a signal handler gets no context argument. The rest of the program
// reaches it through CliInterrupted and CliInterruptFlag.
std::atomic<bool> gInterrupted { false };

// Does nothing but store the flag, because a signal can arrive in the middle of an allocation or a
// print, where most library calls are not allowed. C linkage matches the handler type std::signal
// expects.
extern "C" void OnInterrupt(int)
{
    gInterrupted = true;
}

} // namespace

bool CliInterrupted()
{
    return gInterrupted;
}

std::atomic<bool>& CliInterruptFlag()
{
    return gInterrupted;
}

void InstallInterruptHandlers()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifndef _WIN32
    // A dropped SSH session stops a job the way Ctrl+C does, instead of
    // killing it halfway through a file.
    std::signal(SIGHUP, OnInterrupt);
    // A program started with these blocked (by a service manager, a shell
    // script's trap) would otherwise never see them; one that came before
    // this point arrives now and is honoured by the first check.
    sigset_t set;
    // Unblocking must come after the handlers are installed: a signal already pending is delivered
    // at once, and with the default action it would end the process.
    sigemptyset(&set);
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

// Whether standard error is a terminal is decided once here. When it is redirected, Show prints
// nothing, so logs get no carriage returns.
TCliProgress::TCliProgress()
    : FTerminal(KT_ISATTY(KT_STDERR_FD) != 0)
{
}

TCliProgress::~TCliProgress()
{
    // Ends the rewritten line so that the next output starts on its own row. If nothing was shown,
    // no stray empty line is printed.
    if (FShown)
        std::fputs("\n", stderr);
}

void TCliProgress::SetText(const std::string& text)
{
    FText = text;
    // A line break inside the text would move the cursor down, and the next "\r" would then return
    // to the wrong row.
    for (char& c : FText)
        if (c == '\n' || c == '\r')
            c = ' ';
    Show();
}

void TCliProgress::SetPosition(double percent)
{
    // The value is stored as it comes. Show adds a percentage only for 0 to 100, so the initial -1
    // means that no percentage is known yet.
    FPercent = percent;
    Show();
}

bool TCliProgress::Cancelled() const
{
    return gInterrupted;
}

void TCliProgress::Show()
{
    if (!FTerminal || FText.empty())
        return;
    std::string line = FText;
    if (FPercent >= 0 && FPercent <= 100)
        line += "  " + IntToStr(RoundHalfEven(FPercent)) + "%";
    // "\r" returns to the start of the row and the padding to 70 columns blanks what a longer
    // earlier text left there. The flush is needed because the text has no newline.
    std::fprintf(stderr, "\r%-70s", line.c_str());
    std::fflush(stderr);
    FShown = true;
}

// Turns both CR LF and a lone CR into one LF and leaves other characters alone: "a\r\nb\rc"
// becomes "a\nb\nc".
std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, which would otherwise give an empty line between the
            // two texts.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::set<std::string> kLineOptions = { "port", "baud", "parity", "stop" };
// Built from kLineOptions during static initialisation, so it must stay below it in this file:
// objects of one source file are initialised from top to bottom.
const std::set<std::string> kDeviceOptions = Join(kLineOptions, { "type", "addr" });

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Overwrites the line settings globals only for the options present, so the others keep their
// values. A bad value raises EUsage, which counts as a mistake in the command line and not as a
// failed job.
void ApplyLineOptions(const TCliArgs& args)
{
    if (args.Has("port")) {
        ComPort = args.Get("port");
        try {
            // Called only for the exception it throws on a malformed name; the parsed result is
            // dropped.
            ParsePortName(ComPort);
        } catch (const std::exception& e) {
            throw EUsage(std::string("--port: ") + e.what());
        }
    }
    if (args.Has("baud")) {
        ComBaud = args.GetInt("baud", ComBaud);
        if (ComBaud <= 0)
            throw EUsage("--baud must be a positive baud rate");
    }
    if (args.Has("parity")) {
        // Upper-casing first lets "e" pass as 'E'. The length test refuses words such as "even",
        // whose first letter alone would match.
        const std::string p = UpperCase(args.Get("parity"));
        if (p.size() != 1 || std::string("NOEMS").find(p[0]) == std::string::npos)
            throw EUsage("--parity must be one of N, O, E, M, S");
        ComParity = p[0];
    }
    if (args.Has("stop")) {
        // Compared as text, so "2.0" is refused although it equals 2.
        const std::string s = args.Get("stop");
        if (s != "1" && s != "1.5" && s != "2")
            throw EUsage("--stop must be 1, 1.5 or 2");
        ComStopBits = s;
    }
}

uint8_t SlaveAddress(const TCliArgs& args)
{
    const int a = args.RequireInt("addr");
    // The range is tested on the int, before narrowing: 257 cast to uint8_t would silently become
    // address 1.
    if (!IsSlaveAddress(a))
        throw EUsage("--addr must be 1..255 (0 is the broadcast address)");
    return static_cast<uint8_t>(a);
}

uint16_t RegisterOption(const TCliArgs& args, const std::string& name)
{
    const int r = args.RequireInt(name);
    // Checked before the cast for the same reason as an address: 65536 would wrap to register 0
    // and -1 to 65535.
    if (r < 0 || r > 65535)
        throw EUsage("--" + name + " must be 0..65535");
    return static_cast<uint16_t>(r);
}

// Maps the system's error number to words: Windows error codes on one side, errno values on the
// other. Unlisted numbers give "error N", and PortProblem recognises that prefix, so the two must
// change together.
std::string PortOpenReason(int error)
{
#ifdef _WIN32
    switch (error) {
    case 2: // ERROR_FILE_NOT_FOUND
    case 3: // ERROR_PATH_NOT_FOUND
        return "no such port";
    case 5: // ERROR_ACCESS_DENIED: Windows opens COM ports exclusively
        return "busy (another program has it open) or access denied";
    case 32: // ERROR_SHARING_VIOLATION
        return "busy (another program has it open)";
    default:
        break;
    }
#else
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return "no such port";
    case EACCES:
    case EPERM:
        return "permission denied (is the user in the port's group, e.g. dialout?)";
    case EBUSY:
    case EWOULDBLOCK:
        return "busy (another program has it open)";
    case ENOTTY:
        return "not a serial port";
    case EISDIR:
        return "a folder, not a serial port";
    default:
        break;
    }
#endif
    return "error " + IntToStr(error);
}

// Finds the reason by opening the port once more through a separate probe. Only the port name is
// used, not baud, parity or stop bits, so an empty result says nothing about whether those
// settings are accepted.
std::string PortProblem(const std::string& port)
{
    if (port.empty())
        return "no port given (--port, or SERIAL/PORT in the settings file)";
    if (IsNetworkPort(port)) {
        // A network port is probed with a TCP connection. Exceptions from parsing or connecting
        // become the returned reason and do not leave this function.
        try {
            std::unique_ptr<TTransport> probe = CreateTcpTransport(ParsePortName(port));
            probe->Open();
            if (probe->Connected())
                return std::string();
            const std::string text = probe->ErrorText();
            return text.empty() ? "cannot connect" : text;
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::unique_ptr<TSerialPort> probe = CreatePlatformSerialPort();
    probe->Connect(port);
    if (probe->Connected()) {
        // Releases the port again, since the probe only had to show that it can be opened.
        probe->Close();
        return std::string();
    }
    const std::string reason = PortOpenReason(probe->LastError());
    const std::string text = probe->LastErrorDesc();
    // The system's own description is used only when PortOpenReason had no wording for the number
    // and the description is not empty. An unlisted error without a description is reported as
    // "error N".
    return StartsWith(reason, "error ") && !text.empty() ? text : reason;
}

// Uses the settings globals as they stand, so ApplyLineOptions has to run first. The port is
// probed only after the master has failed to become active.
void OpenLine(TKtModbus& master)
{
    master.SetComParam(ComParamString());
    if (!master.Active()) {
        std::string why = PortProblem(ComPort);
        // The probe could open the port, so what remains to blame is the combination of line
        // settings, which the probe does not use.
        if (why.empty())
            why = "the port refuses these line settings";
        throw EFailure(
            "cannot open " + ShownInput(ComPort) + " (" + ShownInput(ComParamString()) + "): " + why);
    }
}

void LoadDatabase()
{
    try {
        LoadDevicesDatabase();
    } catch (const std::exception& e) {
        throw EFailure(std::string("device database: ") + e.what());
    }
}

// Loads the database first because the type is looked up in it. An unknown name and a known type
// whose description does not load get different messages. The result is never null: both cases
// throw.
std::unique_ptr<TKtDevice> LoadType(const std::string& type)
{
    LoadDatabase();
    if (!DeviceSections().FindDevice(type))
        throw EFailure("unknown device type " + ShownInput(type));
    std::unique_ptr<TKtDevice> device = LoadDevice(type);
    if (!device)
        throw EFailure("cannot load the description of " + ShownInput(type));
    device->ResetStates();
    return device;
}

// Loads the type and checks the options before it touches the port, so a mistyped option is
// reported without opening the line. The order of the last steps matters too: OpenLine reads what
// ApplyLineOptions stored.
std::unique_ptr<TDeviceSession> OpenDevice(const TCliArgs& args)
{
    // The session is on the heap because Context holds raw pointers to its Master and Device.
    // Returning the unique_ptr moves ownership but not the object, so the pointers stay valid
    // while the session lives.
    auto s = std::make_unique<TDeviceSession>();
    s->Device = LoadType(args.Require("type"));
    ApplyLineOptions(args);
    s->Context.Modbus = &s->Master;
    s->Context.Address = SlaveAddress(args);
    s->Context.Device = s->Device.get();
    OpenLine(s->Master);
    return s;
}

void StopIfInterrupted(const std::string& what)
{
    if (CliInterrupted())
        throw EFailure("interrupted, " + what);
}

const TCliOptions& LineOptionTable()
{
    // The three trailing values are Required, Repeatable and Line. Line makes UsageLine fold these
    // entries into "[line options]" and HelpText list them apart.
    static const TCliOptions table = {
        { "port", "P", "the serial port (COM3, /dev/ttyUSB0)", false, false, true },
        { "baud", "B", "the baud rate", false, false, true },
        { "parity", "N|O|E|M|S", "the parity: none, odd, even, mark or space", false, false, true },
        { "stop", "1|1.5|2", "the stop bits", false, false, true },
    };
    return table;
}

const TCliOptions& DeviceOptionTable()
{
    // A function-local static is built on first use, so it does not depend on the initialisation
    // order of other source files.
    static const TCliOptions table = Options(
        {
            { "type", "TYPE", "the drive's device type, as the database names it", true },
            { "addr", "A", "the drive's address on the line, 1..255", true },
        },
        LineOptionTable());
    return table;
}

TCliOptions Options(TCliOptions a, const TCliOptions& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace
{

// Needs at least one character after the dashes, so a bare "--" is not taken for an option.
bool StartsWithDashes(const std::string& word)
{
    return word.size() > 2 && word.compare(0, 2, "--") == 0;
}

std::string FirstParagraph(const std::string& text)
{
    const size_t end = text.find("\n\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

std::string AfterFirstParagraph(const std::string& text)
{
    const size_t end = text.find("\n\n");
    return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// What a file kind is called in messages.
struct TFileKind {
    const char* Extension;
    const char* Noun;
};
// The order matters: merged commands are sorted by it, and so are their usage lines and help.
const TFileKind kFileKinds[] = {
    { ".ktp", "parameter file" },
    { ".ktr", "recorder file" },
};
// Files of no known extension are taken for parameter files, as they
// always were.
const char* const kDefaultFileKind = ".ktp";

std::string KindNoun(const std::string& extension)
{
    for (const TFileKind& k : kFileKinds)
        if (extension == k.Extension)
            return k.Noun;
    return extension + " file";
}

std::string ExtensionOf(const std::string& file)
{
    // A dot counts only after the last slash of either kind: "C:\dir.x\file" has no extension,
    // while "A.KTP" gives ".ktp" thanks to the lower-casing.
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return LowerCase(file.substr(dot));
}

} // namespace

// Everything is taken as given, with no parsing. `operands` must not be null, since a std::string
// is built from it; use "" for a command without operands.
TCommand::TCommand(std::function<int(const TCliArgs&)> run, const char* operands, TCliOptions options,
    std::string summary, std::string details, TOnInterrupt onInterrupt)
    : Run(std::move(run))
    , Operands(operands)
    , Options(std::move(options))
    , Summary(std::move(summary))
    , Details(std::move(details))
    , OnInterrupt(onInterrupt)
{
}

// Derives operands and options from the usage line. From "download FILE.ktp --type TYPE [--json]"
// it takes FILE.ktp as the operand, --type as required with the value name TYPE, and --json as an
// optional flag. Names in the usage line that are in neither set are ignored; names in the sets
// that it lacks are added as optional at the end.
TCommand::TCommand(std::function<int(const TCliArgs&)> run, const std::set<std::string>& valued,
    const std::set<std::string>& flags, const std::string& usage, const std::string& summary)
    : Run(std::move(run))
    , Summary(summary)
    , Details(AfterFirstParagraph(usage))
{
    // The usage line: NAME OPERANDS... then options, those in brackets optional.
    std::vector<std::string> words;
    for (const std::string& line : SplitString(FirstParagraph(usage), '\n'))
        for (const std::string& w : SplitString(line, ' '))
            if (!w.empty() && w != "korvatune-cli")
                words.push_back(w);
    int depth = 0;
    bool inOperands = true;
    // Starts at 1 because word 0 is the command's own name.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        std::string bare = w;
        while (!bare.empty() && (bare[0] == '[' || bare[0] == '('))
            bare.erase(0, 1);
        // The first option, or the "[line" of "[line options]", ends the operands for good; later
        // plain words are value names.
        if (StartsWithDashes(bare) || bare == "line")
            inOperands = false;
        if (inOperands)
            Operands += (Operands.empty() ? "" : " ") + w;
        const int opened = static_cast<int>(std::count(w.begin(), w.end(), '['));
        if (StartsWithDashes(bare)) {
            std::string name = bare.substr(2);
            while (!name.empty() && (name.back() == ']' || name.back() == ')'))
                name.pop_back();
            const bool isLine = kLineOptions.count(name) != 0;
            if (valued.count(name) || flags.count(name)) {
                // Required means outside all square brackets, counting those this word opens
                // itself. In "[--template FILE]" the depth is 0 and one bracket opens, so the
                // option is optional; "FILE]" brings the depth back to 0.
                TCliOption o { name, "", "", depth + opened == 0, false, isLine };
                if (valued.count(name) && i + 1 < words.size() && !StartsWithDashes(words[i + 1])) {
                    std::string v = words[i + 1];
                    while (!v.empty() && (v.back() == ']' || v.back() == ')'))
                        v.pop_back();
                    o.Value = v;
                } else if (valued.count(name)) {
                    // Must not stay empty, because an empty Value is what marks an option as a
                    // flag in Valued and Flags.
                    o.Value = "VALUE";
                }
                if (!FindOption(name))
                    Options.push_back(o);
            }
        }
        depth += opened - static_cast<int>(std::count(w.begin(), w.end(), ']'));
    }
    // Options of the sets that the usage line does not show.
    for (const std::set<std::string>* set : { &valued, &flags })
        for (const std::string& name : *set)
            if (!FindOption(name))
                Options.push_back(
                    { name, set == &valued ? "VALUE" : "", "", false, false, kLineOptions.count(name) != 0 });
}

// Together with Flags this splits the options by Value alone, so a table entry that takes a value
// must name it, or the parser gets it as a flag.
std::set<std::string> TCommand::Valued() const
{
    std::set<std::string> names;
    for (const TCliOption& o : Options)
        if (!o.Value.empty())
            names.insert(o.Name);
    return names;
}

std::set<std::string> TCommand::Flags() const
{
    std::set<std::string> names;
    for (const TCliOption& o : Options)
        if (o.Value.empty())
            names.insert(o.Name);
    return names;
}

// The pointer refers into Options and becomes invalid when options are added. Null means the
// command has no such option.
const TCliOption* TCommand::FindOption(const std::string& name) const
{
    for (const TCliOption& o : Options)
        if (o.Name == name)
            return &o;
    return nullptr;
}

std::string TCommand::UsageLine(const std::string& name) const
{
    if (!Variants.empty()) {
        std::string out;
        // The stored lines already contain the command name. The indent is as wide as "Usage: ",
        // so later variants line up under the first, whose program name HelpText supplies.
        for (const auto& v : Variants)
            out += (out.empty() ? "" : "\n       korvatune-cli ") + v.first;
        return out;
    }
    std::string out = name + (Operands.empty() ? "" : " " + Operands);
    auto word = [](const TCliOption& o) {
        return "--" + o.Name + (o.Value.empty() ? "" : " " + o.Value) + (o.Repeatable ? " ..." : "");
    };
    // Three passes give a fixed order whatever the table's order: required options, one "[line
    // options]" for the whole group, then the optional ones in brackets.
    for (const TCliOption& o : Options)
        if (o.Required && !o.Line)
            out += " " + word(o);
    bool line = false;
    for (const TCliOption& o : Options)
        if (o.Line && !line) {
            out += " [line options]";
            line = true;
        }
    for (const TCliOption& o : Options)
        if (!o.Required && !o.Line)
            out += " [" + word(o) + "]";
    return out;
}

std::string TCommand::HelpText(const std::string& name) const
{
    std::string out = "Usage: korvatune-cli " + UsageLine(name) + "\n\n" + Summary + "\n";
    for (const auto& v : Variants)
        out += "\n" + v.second;
    if (!Details.empty())
        out += "\n" + Details + "\n";
    auto lines = [](const TCliOptions& options) {
        std::string text;
        for (const TCliOption& o : options) {
            std::string left = "  --" + o.Name + (o.Value.empty() ? "" : " " + o.Value);
            // Pads the left column to 24 characters: "  --type TYPE" has 13 and gets 11 spaces.
            // Longer entries get two spaces, so name and help never touch.
            left += left.size() < 24 ? std::string(24 - left.size(), ' ') : "  ";
            text += left + (o.Help.empty() ? "(see above)" : o.Help) + "\n";
        }
        return text;
    };
    TCliOptions own;
    TCliOptions line;
    for (const TCliOption& o : Options)
        (o.Line ? line : own).push_back(o);
    if (!own.empty())
        out += "\nOptions:\n" + lines(own);
    if (!line.empty())
        out += "\n[line options]: the settings file's line settings unless given here\n" + lines(line);
    out += "\nGlobal options, anywhere on the command line: --data DIR, --settings FILE, --log\n"
           "(see korvatune-cli --help).\n"
           "Exit status: 0 done, 1 the job failed or was stopped (Ctrl+C), 2 a usage error.\n";
    return out;
}

// Looks at the first operand word only: "FILE.ktp" gives ".ktp", "SECTION KEY [VALUE]" gives an
// empty string.
std::string TCommand::FileKind() const
{
    const std::string first
        = SplitString(Operands, ' ').empty() ? std::string() : SplitString(Operands, ' ')[0];
    return ExtensionOf(first);
}

// Keeps every registration in FParts and rebuilds the merged command from all of them each time,
// so the result does not depend on which unit came first. Two parts clash, with a logic_error,
// when either has no file kind or both have the same one.
void TCommandMap::Add(const std::string& name, TCommand command)
{
    std::vector<TCommand>& parts = FParts[name];
    for (const TCommand& p : parts)
        if (p.FileKind().empty() || command.FileKind().empty() || p.FileKind() == command.FileKind())
            throw std::logic_error("korvatune-cli: two commands named " + name);
    parts.push_back(std::move(command));
    if (parts.size() == 1) {
        FCommands[name] = parts[0];
        return;
    }
    // Merged: in the order of the kinds' table, so the help reads the same
    // whichever unit registered first.
    std::vector<TCommand> sorted = parts;
    auto rank = [](const TCommand& c) {
        int i = 0;
        for (const TFileKind& k : kFileKinds) {
            if (c.FileKind() == k.Extension)
                return i;
            ++i;
        }
        // A kind missing from the table ranks behind all listed ones, and the stable sort keeps
        // such parts in registration order.
        return i;
    };
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const TCommand& a, const TCommand& b) { return rank(a) < rank(b); });
    TCommand merged;
    std::string kinds;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const TCommand& c = sorted[i];
        kinds += (i == 0                          ? ""
                         : i + 1 == sorted.size() ? " or "
                                                  : ", ")
            + KindNoun(c.FileKind()) + " (" + c.FileKind() + ")";
        merged.Variants.push_back(
            { c.UsageLine(name), c.Details.empty() ? c.Summary + "\n" : c.Details + "\n" });
        for (const TCliOption& o : c.Options) {
            // An option shared by several parts is listed once, with the first part's definition,
            // so that part decides whether the parser expects a value.
            if (!merged.FindOption(o.Name)) {
                TCliOption any = o;
                any.Required = false; // each part checks its own
                merged.Options.push_back(any);
            }
        }
    }
    merged.Summary = name + " a " + kinds;
    merged.OnInterrupt = TOnInterrupt::Own; // each part's own rule, applied below
    // Captures the parts by value, so the command keeps working when it is copied or FParts
    // changes later. The pointers to the chosen part refer into that captured copy.
    merged.Run = [name, sorted, kinds](const TCliArgs& args) {
        if (args.Positional().size() != 1)
            throw EUsage(name + " needs one " + kinds);
        std::string kind = ExtensionOf(args.Positional()[0]);
        const TCommand* chosen = nullptr;
        // Tries the file's own extension first, then the default kind: "a.ktr" finds the recorder
        // part, "a.txt" falls back to the .ktp part. If neither is registered, the first part is
        // used.
        for (const std::string& k : { kind, std::string(kDefaultFileKind) })
            for (const TCommand& c : sorted)
                if (!chosen && c.FileKind() == k)
                    chosen = &c;
        if (!chosen)
            chosen = &sorted[0];
        kind = chosen->FileKind();
        for (const TCommand& other : sorted) {
            for (const TCliOption& o : other.Options) {
                // The parser accepts the options of all parts, so one that belongs only to another
                // file kind has to be refused here; the chosen part would not know it.
                if (!args.Has(o.Name) || chosen->FindOption(o.Name))
                    continue;
                std::string takes;
                for (const TCliOption& r : chosen->Options)
                    if (r.Required)
                        takes += (takes.empty() ? "--" : " --") + r.Name;
                throw EUsage("--" + o.Name + " " + name + "s " + KindNoun(other.FileKind()) + "s; a "
                    + KindNoun(kind) + " " + name + "s as " + takes);
            }
        }
        const int status = chosen->Run(args);
        // An interrupted part with the Fails rule ends in failure whatever it returned. A part
        // with the Own rule keeps its status.
        return chosen->OnInterrupt == TOnInterrupt::Fails && CliInterrupted() ? int(ExitFailed) : status;
    };
    FCommands[name] = merged;
}

const TCommand* TCommandMap::Find(const std::string& name) const
{
    const auto it = FCommands.find(name);
    return it == FCommands.end() ? nullptr : &it->second;
}

// Unlike Find, which returns null, this throws std::out_of_range for an unknown name.
const TCommand& TCommandMap::at(const std::string& name) const
{
    return FCommands.at(name);
}

void TCommandMap::SetOnInterrupt(const std::string& name, TOnInterrupt onInterrupt)
{
    const auto it = FCommands.find(name);
    // Unknown names and merged commands are left as they are: a merged command applies the rule of
    // the part it runs.
    if (it != FCommands.end() && it->second.Variants.empty())
        it->second.OnInterrupt = onInterrupt;
}
