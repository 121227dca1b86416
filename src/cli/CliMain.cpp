// korvatune-cli: the program's core from a terminal. Every subcommand prints
// plain text (or JSON with --json where it lists things), exits 0 on success
// and non-zero with a one-line error on failure.
#include "cli/CliArgs.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Progress.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/BusScan.h"
#include "files/DeviceDump.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "script/ScriptApi.h"
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#ifdef _WIN32
#include <io.h>
#define KT_ISATTY _isatty
#define KT_STDERR_FD 2
#else
#include <unistd.h>
#define KT_ISATTY ::isatty
#define KT_STDERR_FD STDERR_FILENO
#endif

namespace fs = std::filesystem;

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted = true; }

// Failures of an operation (not of the command line): exit status 1.
class EFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Progress on a terminal: one line on standard error, rewritten in place.
// Ctrl+C cancels the operation (a cancelled dump writes no file).
class TCliProgress : public TProgress {
public:
    TCliProgress() : FTerminal(KT_ISATTY(KT_STDERR_FD) != 0) {}
    ~TCliProgress() override
    {
        if (FShown)
            std::fputs("\n", stderr);
    }
    void SetText(const std::string& text) override
    {
        FText = text;
        for (char& c : FText)
            if (c == '\n' || c == '\r')
                c = ' ';
        Show();
    }
    void SetPosition(double percent) override
    {
        FPercent = percent;
        Show();
    }
    bool Cancelled() const override { return gInterrupted; }
    void ProcessEvents() override {}
    bool Ask(const std::string&) override { return false; }

private:
    void Show()
    {
        if (!FTerminal || FText.empty())
            return;
        std::string line = FText;
        if (FPercent >= 0 && FPercent <= 100)
            line += "  " + IntToStr(RoundHalfEven(FPercent)) + "%";
        std::fprintf(stderr, "\r%-70s", line.c_str());
        std::fflush(stderr);
        FShown = true;
    }
    bool FTerminal;
    bool FShown = false;
    std::string FText;
    double FPercent = -1;
};

const std::set<std::string> kLineOptions = {"port", "baud", "parity", "stop"};

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The settings file's line settings, overridden by the options given.
void ApplyLineOptions(const TCliArgs& args)
{
    if (args.Has("port"))
        ComPort = args.Get("port");
    if (args.Has("baud")) {
        ComBaud = args.GetInt("baud", ComBaud);
        if (ComBaud <= 0)
            throw EUsage("--baud must be a positive baud rate");
    }
    if (args.Has("parity")) {
        const std::string p = UpperCase(args.Get("parity"));
        if (p.size() != 1 || std::string("NOEMS").find(p[0]) == std::string::npos)
            throw EUsage("--parity must be one of N, O, E, M, S");
        ComParity = p[0];
    }
    if (args.Has("stop")) {
        const std::string s = args.Get("stop");
        if (s != "1" && s != "1.5" && s != "2")
            throw EUsage("--stop must be 1, 1.5 or 2");
        ComStopBits = s;
    }
}

uint8_t SlaveAddress(const TCliArgs& args)
{
    const int a = args.RequireInt("addr");
    if (a < 0 || a > 255)
        throw EUsage("--addr must be 0..255");
    return static_cast<uint8_t>(a);
}

uint16_t RegisterOption(const TCliArgs& args, const std::string& name)
{
    const int r = args.RequireInt(name);
    if (r < 0 || r > 65535)
        throw EUsage("--" + name + " must be 0..65535");
    return static_cast<uint16_t>(r);
}

std::string ErrorName(int32_t code)
{
    if (code == mbTimeout)
        return "timeout";
    if (code == mbCrcError)
        return "CRC error";
    const std::string text = ModbusExceptionText(code);
    return text.empty() ? "exception " + IntToStr(code) : Trim(text);
}

// Opens the master on the line settings (settings file plus options); the
// port must be usable.
void OpenLine(TKtModbus& master)
{
    master.SetComParam(ComParamString());
    if (!master.Active())
        throw EFailure("cannot open " + ComPort + " (" + ComParamString() + ")");
}

void LoadDatabase()
{
    try {
        LoadDevicesDatabase();
    } catch (const std::exception& e) {
        throw EFailure(std::string("device database: ") + e.what());
    }
}

std::unique_ptr<TKtDevice> LoadType(const std::string& type)
{
    LoadDatabase();
    if (!DeviceSections().FindDevice(type))
        throw EFailure("unknown device type " + type);
    std::unique_ptr<TKtDevice> device = LoadDevice(type);
    if (!device)
        throw EFailure("cannot load the description of " + type);
    device->ResetStates();
    return device;
}

int CmdPorts(const TCliArgs& args)
{
    const auto names = GetSerialPortNames();
    if (args.Has("json")) {
        std::string out = "[";
        for (size_t i = 0; i < names.size(); ++i)
            out += (i ? "," : "") + JsonString(names[i]);
        std::cout << out << "]\n";
    } else {
        for (const auto& n : names)
            std::cout << n << "\n";
    }
    return 0;
}

int CmdRead(const TCliArgs& args)
{
    ApplyLineOptions(args);
    const uint8_t addr = SlaveAddress(args);
    const uint16_t reg = RegisterOption(args, "reg");
    TKtModbus master;
    OpenLine(master);
    uint16_t value = 0;
    const int32_t code = master.ReadReg4x(addr, reg, value);
    if (code != 0)
        throw EFailure("error " + IntToStr(code) + " " + ErrorName(code));
    std::cout << value << "\n";
    return 0;
}

int CmdWrite(const TCliArgs& args)
{
    ApplyLineOptions(args);
    const uint8_t addr = SlaveAddress(args);
    const uint16_t reg = RegisterOption(args, "reg");
    const int v = args.RequireInt("value");
    if (v < -32768 || v > 65535)
        throw EUsage("--value must be -32768..65535");
    TKtModbus master;
    OpenLine(master);
    const int32_t code = master.WriteReg4x(addr, reg, static_cast<uint16_t>(v));
    if (code != 0)
        throw EFailure("error " + IntToStr(code) + " " + ErrorName(code));
    return 0;
}

struct TDeviceSession {
    std::unique_ptr<TKtDevice> Device;
    TKtModbus Master;
    TDeviceContext Context;
};

std::unique_ptr<TDeviceSession> OpenDevice(const TCliArgs& args)
{
    auto s = std::make_unique<TDeviceSession>();
    s->Device = LoadType(args.Require("type"));
    ApplyLineOptions(args);
    s->Context.Modbus = &s->Master;
    s->Context.Address = SlaveAddress(args);
    s->Context.Device = s->Device.get();
    OpenLine(s->Master);
    return s;
}

int CmdGet(const TCliArgs& args)
{
    auto s = OpenDevice(args);
    const std::string name = args.Require("param");
    TKtParam* p = s->Device->FindParamByName(name);
    if (!p)
        throw EFailure("no parameter " + name + " in " + s->Device->Name);
    int32_t raw = 0;
    s->Context.ReadParamRaw(name, raw);
    try {
        std::cout << s->Context.ValueText(*p, raw, true) << "\n";
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return p->Valid ? 0 : 1;
}

int CmdSet(const TCliArgs& args)
{
    auto s = OpenDevice(args);
    const std::string name = args.Require("param");
    TKtParam* p = s->Device->FindParamByName(name);
    if (!p)
        throw EFailure("no parameter " + name + " in " + s->Device->Name);
    uint16_t raw = 0;
    try {
        raw = s->Context.TextToRaw(*p, args.Require("value"));
    } catch (const EUsage&) {
        throw;
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    if (!s->Context.SetParam(name, raw))
        throw EFailure("write error " + IntToStr(s->Master.ErrorCode()) + " " + ErrorName(s->Master.ErrorCode()));
    return 0;
}

int CmdTypes(const TCliArgs& args)
{
    LoadDatabase();
    const bool json = args.Has("json");
    std::string out = json ? "[" : "";
    bool first = true;
    for (const auto& section : DeviceSections()) {
        for (const auto& device : *section) {
            if (json) {
                out += std::string(first ? "" : ",") + "{\"section\":" + JsonString(section->Name) +
                       ",\"type\":" + JsonString(device->Name) + ",\"title\":" + JsonString(device->GetTitle()) +
                       ",\"parameters\":" + IntToStr(device->ParamCount()) + "}";
            } else {
                out += section->Name + "\t" + device->Name + "\t" + device->GetTitle() + "\n";
            }
            first = false;
        }
    }
    std::cout << out << (json ? "]\n" : "");
    return 0;
}

int CmdParams(const TCliArgs& args)
{
    auto device = LoadType(args.Require("type"));
    if (args.Has("json")) {
        std::string out = "[";
        bool first = true;
        for (const auto& g : device->Groups)
            for (const auto& p : *g) {
                out += std::string(first ? "" : ",") + "{\"group\":" + JsonString(g->Name) +
                       ",\"name\":" + JsonString(p->Name) + ",\"addr\":" + JsonString(p->Addr) +
                       ",\"mode\":" + JsonString(p->Mode) + ",\"title\":" + JsonString(p->GetTitle()) + "}";
                first = false;
            }
        std::cout << out << "]\n";
    } else {
        std::cout << device->DescriptionText();
    }
    return 0;
}

int CmdCheck(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("check needs one description file");
    const fs::path file = fs::u8path(args.Positional()[0]);
    if (!FileExists(file.u8string()))
        throw EFailure("cannot open " + file.u8string());
    std::vector<std::string> messages;
    SetShowMessageHook([&](const std::string& text) { messages.push_back(text); });
    SetDataFolder(fs::absolute(file).parent_path().u8string());
    std::unique_ptr<TKtDevice> device;
    try {
        device = LoadParamFile(file.stem().u8string());
    } catch (const std::exception& e) {
        messages.push_back(e.what());
    }
    SetShowMessageHook(nullptr);
    for (const auto& m : messages)
        std::cout << m << "\n";
    if (!device || !messages.empty())
        return 1;
    std::cout << file.filename().u8string() << ": " << device->Groups.Count() << " groups, "
              << device->ParamCount() << " parameters, no errors\n";
    return 0;
}

int CmdScan(const TCliArgs& args)
{
    LoadDatabase();
    TScanRange range = ReadScanRange();
    range.MinSpeed = args.GetInt("min-baud", range.MinSpeed);
    range.MaxSpeed = args.GetInt("max-baud", range.MaxSpeed);
    range.MinDevAdr = args.GetInt("min-addr", range.MinDevAdr);
    range.MaxDevAdr = args.GetInt("max-addr", range.MaxDevAdr);
    TScanOptions options;
    options.Port = args.Get("port");
    TKtModbus master;
    TCliProgress progress;
    std::vector<TFoundDevice> found;
    {
        found = ScanDevices(master, DeviceSections(), progress, range.MinSpeed, range.MaxSpeed, range.MinDevAdr,
                            range.MaxDevAdr, options);
        master.SetComParam(ComParamString());
    }
    if (args.Has("json")) {
        std::string out = "[";
        for (size_t i = 0; i < found.size(); ++i)
            out += std::string(i ? "," : "") + "{\"addr\":" + found[i].Param + ",\"baud\":" +
                   IntToStr(found[i].Baud) + ",\"parity\":" + JsonString(std::string(1, found[i].Parity)) +
                   ",\"stop\":" + JsonString(found[i].StopBits) + ",\"type\":" + JsonString(found[i].DeviceType) +
                   "}";
        std::cout << out << "]\n";
    } else {
        for (const auto& d : found)
            std::cout << "address " << d.Param << "  " << d.Baud << " " << d.Parity << " " << d.StopBits
                      << (d.DeviceType.empty() ? "" : "  " + d.DeviceType) << "\n";
        if (found.empty())
            std::cout << "no devices found\n";
    }
    return gInterrupted ? 1 : 0;
}

void RegisterRange(const TCliArgs& args, int& from, int& to)
{
    from = args.GetInt("from", 0);
    to = args.GetInt("to", 65535);
    if (from < 0 || to > 65535 || from > to)
        throw EUsage("--from and --to must give a range within 0..65535");
}

int CmdDumpTemplate(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("dump-template needs one output file");
    ApplyLineOptions(args);
    const uint8_t addr = SlaveAddress(args);
    int from = 0, to = 0;
    RegisterRange(args, from, to);
    TKtModbus master;
    OpenLine(master);
    TCliProgress progress;
    if (!SaveParameterTemplateList(master, progress, addr, args.Positional()[0], from, to))
        throw EFailure("cancelled, no file written");
    return 0;
}

int CmdDump(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("dump needs one output file");
    int from = 0, to = 0;
    RegisterRange(args, from, to);
    auto s = OpenDevice(args);
    TCliProgress progress;
    if (!SaveDumpToFile(s->Context, progress, args.Positional()[0], from, to))
        throw EFailure("cancelled, no file written");
    return 0;
}

int CmdPack(const TCliArgs& args, bool pack)
{
    if (args.Positional().size() != 2)
        throw EUsage(std::string(pack ? "pack" : "unpack") + " needs an input and an output file");
    try {
        if (pack)
            PackDescription(args.Positional()[0], args.Positional()[1]);
        else
            UnpackDescription(args.Positional()[0], args.Positional()[1]);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return 0;
}

std::set<uint16_t> RegisterList(const std::string& text)
{
    std::set<uint16_t> regs;
    for (const std::string& piece : SplitString(text, ',')) {
        if (Trim(piece).empty())
            continue;
        int32_t r = 0;
        if (!TryStrToInt(Trim(piece), r) || r < 0 || r > 65535)
            throw EUsage("\"" + piece + "\" is not a register address");
        regs.insert(static_cast<uint16_t>(r));
    }
    return regs;
}

int CmdSim(const TCliArgs& args)
{
    auto device = LoadType(args.Require("type"));
    ApplyLineOptions(args);
    const int addr = args.GetInt("addr", 1);
    if (addr < 1 || addr > 247)
        throw EUsage("--addr must be 1..247");
    TModbusSlave slave(static_cast<uint8_t>(addr));
    TSimDrive drive(slave, *device);
    const int registers = drive.LoadRegisters();
    TSlaveFaults& faults = slave.Faults();
    faults.BusyCount = args.GetInt("busy", 0);
    faults.SilentRegs = RegisterList(args.Get("silent-regs"));
    faults.CrcErrorEvery = args.GetInt("crc-error-every", 0);
    faults.Noise = args.Has("noise");
    faults.DelayMs = args.GetInt("delay", 0);
    TSlaveLine line(slave);
    const TLineSettings settings{ComBaud, ComParity, ComStopBits};
    if (args.Has("port") && !args.Has("pty")) {
        if (!line.OpenDevice(args.Get("port"), settings))
            throw EFailure(line.ErrorText());
    } else {
        if (!line.CreatePty(args.Get("pty")))
            throw EFailure(line.ErrorText());
        line.MatchSettings(settings);
    }
    line.Start();
    drive.Start();
    std::cout << (args.Has("pty") ? args.Get("pty") : line.SlavePath()) << "\n";
    std::cerr << "Simulated " << device->Name << " at address " << addr << ", " << ComBaud << " " << ComParity
              << " " << ComStopBits << ", " << registers << " registers on " << line.SlavePath()
              << ". Ctrl+C stops it.\n";
    std::cout.flush();
    while (!gInterrupted)
        KtSleep(100);
    drive.Stop();
    line.Stop();
    return 0;
}

// Reads or writes one key of the settings file (or of another ini-format
// file such as a device list): prints the value, or stores VALUE.
int CmdSettings(const TCliArgs& args)
{
    const auto& pos = args.Positional();
    if (pos.size() != 2 && pos.size() != 3)
        throw EUsage("settings needs SECTION KEY [VALUE]");
    TIniFile ini(args.Has("file") ? args.Get("file") : IniFileName());
    if (pos.size() == 2) {
        if (!ini.ValueExists(pos[0], pos[1]))
            throw EFailure(pos[0] + "/" + pos[1] + " is not set");
        std::cout << ini.ReadString(pos[0], pos[1], "") << "\n";
        return 0;
    }
    ini.WriteString(pos[0], pos[1], pos[2]);
    try {
        ini.UpdateFile();
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return 0;
}

// Loads, compiles and runs a script; each ShowMessage and Logw text is one
// line on standard output. With --type the parameter routines reach the drive.
int CmdScript(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("script needs one script file");
    std::unique_ptr<TDeviceSession> session;
    if (args.Has("type"))
        session = OpenDevice(args);
    const int rc = RunScriptFile(
        args.Positional()[0], session ? &session->Context : nullptr,
        [](const std::string& line) { std::cout << line << "\n" << std::flush; },
        [](const std::string& line) { std::cerr << line << "\n"; });
    return rc == ScriptOk ? 0 : 1;
}

struct TCommand {
    std::function<int(const TCliArgs&)> Run;
    std::set<std::string> Valued;
    std::set<std::string> Flags;
    const char* Usage;
    const char* Summary;
};

const std::set<std::string> kDeviceOptions = Join(kLineOptions, {"type", "addr"});

std::map<std::string, TCommand> Commands()
{
    return {
        {"ports", {CmdPorts, {}, {"json"}, "ports [--json]", "list the serial ports of this machine"}},
        {"read",
         {CmdRead, Join(kLineOptions, {"addr", "reg"}), {},
          "read --addr A --reg R [--port P --baud B --parity N|O|E|M|S --stop 1|1.5|2]",
          "read one holding register"}},
        {"write",
         {CmdWrite, Join(kLineOptions, {"addr", "reg", "value"}), {},
          "write --addr A --reg R --value V [line options]", "write one holding register"}},
        {"get",
         {CmdGet, Join(kDeviceOptions, {"param"}), {}, "get --type TYPE --addr A --param NAME [line options]",
          "read a parameter by name and print its value text"}},
        {"set",
         {CmdSet, Join(kDeviceOptions, {"param", "value"}), {},
          "set --type TYPE --addr A --param NAME --value TEXT [line options]",
          "convert a value text and write it to a parameter"}},
        {"types", {CmdTypes, {}, {"json"}, "types [--json]", "list the device types of the database"}},
        {"params",
         {CmdParams, {"type"}, {"json"}, "params --type TYPE [--json]", "list a device type's description"}},
        {"check", {CmdCheck, {}, {}, "check FILE", "parse a description file and report its errors"}},
        {"scan",
         {CmdScan, {"port", "min-baud", "max-baud", "min-addr", "max-addr"}, {"json"},
          "scan [--port P] [--min-baud B --max-baud B --min-addr A --max-addr A] [--json]",
          "search the line for drives"}},
        {"dump-template",
         {CmdDumpTemplate, Join(kLineOptions, {"addr", "from", "to"}), {},
          "dump-template FILE --addr A [line options] [--from R --to R]",
          "write every answering register as a description template"}},
        {"dump",
         {CmdDump, Join(kDeviceOptions, {"from", "to"}), {},
          "dump FILE --type TYPE --addr A [line options] [--from R --to R]",
          "write the full register dump as CSV"}},
        {"pack", {[](const TCliArgs& a) { return CmdPack(a, true); }, {}, {}, "pack IN OUT",
                  "pack a description file"}},
        {"unpack", {[](const TCliArgs& a) { return CmdPack(a, false); }, {}, {}, "unpack IN OUT",
                    "unpack a packed description file"}},
        {"script",
         {CmdScript, kDeviceOptions, {}, "script FILE [--type TYPE --addr A [line options]]",
          "compile and run a Pascal script"}},
        {"settings",
         {CmdSettings, {"file"}, {}, "settings SECTION KEY [VALUE] [--file FILE]",
          "print or change one key of the settings file"}},
        {"sim",
         {CmdSim,
          Join(kLineOptions, {"type", "addr", "pty", "busy", "silent-regs", "crc-error-every", "delay"}),
          {"noise"},
          "sim --type TYPE [--addr A] [--baud B --parity P --stop S] [--port DEVICE | --pty LINK]\n"
          "    [--busy N] [--silent-regs LIST] [--crc-error-every N] [--noise] [--delay MS]",
          "run a simulated drive"}},
    };
}

void PrintHelp(const std::map<std::string, TCommand>& commands)
{
    std::cout << "korvatune-cli " << GetVersionText() << "\n\n"
              << "Usage: korvatune-cli [--data DIR] [--settings FILE] [--log] COMMAND [options]\n\n"
              << "  --data DIR  the data folder (devices.list and descriptions); default: beside the program\n"
              << "  --settings FILE  the settings file; default: korvatune.ini beside the program\n"
              << "  --log       keep a log file in the log folder beside the program\n\n"
              << "Commands:\n";
    for (const auto& c : commands)
        std::cout << "  " << c.first << std::string(c.first.size() < 14 ? 14 - c.first.size() : 1, ' ')
                  << c.second.Summary << "\n";
    std::cout << "\n'korvatune-cli COMMAND --help' shows a command's options.\n";
}

} // namespace

int main(int argc, char* argv[])
{
    SetMainThread();
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto commands = Commands();
    try {
        // Global options come before the command.
        bool startLog = false;
        std::string dataFolder;
        size_t i = 0;
        for (; i < args.size(); ++i) {
            if (args[i] == "--data") {
                if (i + 1 >= args.size())
                    throw EUsage("option --data needs a value");
                dataFolder = args[++i];
            } else if (args[i] == "--settings") {
                if (i + 1 >= args.size())
                    throw EUsage("option --settings needs a value");
                SetIniFileName(fs::absolute(fs::u8path(args[++i])).u8string());
            } else if (args[i] == "--log") {
                startLog = true;
            } else {
                break;
            }
        }
        if (i >= args.size() || args[i] == "--help" || args[i] == "-h" || args[i] == "help") {
            PrintHelp(commands);
            return i >= args.size() ? 2 : 0;
        }
        const std::string name = args[i];
        const auto it = commands.find(name);
        if (it == commands.end())
            throw EUsage("unknown command " + name + " (see --help)");
        std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
        for (const auto& a : rest) {
            if (a == "--help" || a == "-h") {
                std::cout << "Usage: korvatune-cli " << it->second.Usage << "\n\n" << it->second.Summary << "\n";
                return 0;
            }
        }
        LoadConfig();
        if (!dataFolder.empty()) {
            if (!fs::is_directory(fs::u8path(dataFolder)))
                throw EUsage("--data: " + dataFolder + " is not a folder");
            SetDataFolder(fs::absolute(fs::u8path(dataFolder)).u8string());
        }
        if (startLog)
            StartLog();
        // Messages the core would show in a box go to standard error.
        SetShowMessageHook([](const std::string& text) { std::cerr << text << "\n"; });
        const TCliArgs parsed(rest, Join(it->second.Valued, {}), it->second.Flags);
        return it->second.Run(parsed);
    } catch (const EUsage& e) {
        std::cerr << "korvatune-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "korvatune-cli: " << e.what() << "\n";
        return 1;
    }
}
