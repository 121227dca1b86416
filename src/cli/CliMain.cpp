// korvatune-cli: the program's core from a terminal. Every subcommand prints
// plain text (or JSON with --json where it lists things), exits 0 on success
// and non-zero with a one-line error on failure.
#include "cli/CliCommon.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "files/BusScan.h"
#include "files/DeviceDump.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace
{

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
        raw = TextToRawChecked(&s->Context, *p, args.Require("value"));
    } catch (const EUsage&) {
        throw;
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    if (!s->Context.SetParam(name, raw))
        throw EFailure(
            "write error " + IntToStr(s->Master.ErrorCode()) + " " + ErrorName(s->Master.ErrorCode()));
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
                out += std::string(first ? "" : ",") + "{\"section\":" + JsonString(section->Name)
                    + ",\"type\":" + JsonString(device->Name) + ",\"title\":" + JsonString(device->GetTitle())
                    + ",\"parameters\":" + IntToStr(device->ParamCount()) + "}";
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
                out += std::string(first ? "" : ",") + "{\"group\":" + JsonString(g->Name)
                    + ",\"name\":" + JsonString(p->Name) + ",\"addr\":" + JsonString(p->Addr)
                    + ",\"mode\":" + JsonString(p->Mode) + ",\"title\":" + JsonString(p->GetTitle()) + "}";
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
        std::cout << TerminalText(m) << "\n";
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
    if (args.Has("min-addr") && !IsSlaveAddress(range.MinDevAdr))
        throw EUsage("--min-addr must be 1..255 (0 is the broadcast address)");
    if (args.Has("max-addr") && !IsSlaveAddress(range.MaxDevAdr))
        throw EUsage("--max-addr must be 1..255 (0 is the broadcast address)");
    TScanOptions options;
    options.Port = args.Get("port");
    TKtModbus master;
    TCliProgress progress;
    std::vector<TFoundDevice> found;
    {
        found = ScanDevices(master, DeviceSections(), progress, range.MinSpeed, range.MaxSpeed,
            range.MinDevAdr, range.MaxDevAdr, options);
        master.SetComParam(ComParamString());
    }
    if (args.Has("json")) {
        std::string out = "[";
        for (size_t i = 0; i < found.size(); ++i)
            out += std::string(i ? "," : "") + "{\"addr\":" + found[i].Param + ",\"baud\":"
                + IntToStr(found[i].Baud) + ",\"parity\":" + JsonString(std::string(1, found[i].Parity))
                + ",\"stop\":" + JsonString(found[i].StopBits)
                + ",\"type\":" + JsonString(found[i].DeviceType) + "}";
        std::cout << out << "]\n";
    } else {
        for (const auto& d : found)
            std::cout << "address " << d.Param << "  " << d.Baud << " " << d.Parity << " " << d.StopBits
                      << (d.DeviceType.empty() ? "" : "  " + d.DeviceType) << "\n";
        if (found.empty())
            std::cout << "no devices found\n";
    }
    return CliInterrupted() ? 1 : 0;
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
    const TLineSettings settings { ComBaud, ComParity, ComStopBits };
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
    while (!CliInterrupted())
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
    if (!IsIniName(pos[0]) || !IsIniName(pos[1]))
        throw EUsage("settings: a section or key name may not hold ']', '=', CR or LF");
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
TCommandMap Commands()
{
    TCommandMap commands = {
        { "ports", { CmdPorts, {}, { "json" }, "ports [--json]", "list the serial ports of this machine" } },
        { "read",
            { CmdRead, Join(kLineOptions, { "addr", "reg" }), {},
                "read --addr A --reg R [--port P --baud B --parity N|O|E|M|S --stop 1|1.5|2]",
                "read one holding register" } },
        { "write",
            { CmdWrite, Join(kLineOptions, { "addr", "reg", "value" }), {},
                "write --addr A --reg R --value V [line options]", "write one holding register" } },
        { "get",
            { CmdGet, Join(kDeviceOptions, { "param" }), {},
                "get --type TYPE --addr A --param NAME [line options]",
                "read a parameter by name and print its value text" } },
        { "set",
            { CmdSet, Join(kDeviceOptions, { "param", "value" }), {},
                "set --type TYPE --addr A --param NAME --value TEXT [line options]",
                "convert a value text and write it to a parameter" } },
        { "types", { CmdTypes, {}, { "json" }, "types [--json]", "list the device types of the database" } },
        { "params",
            { CmdParams, { "type" }, { "json" }, "params --type TYPE [--json]",
                "list a device type's description" } },
        { "check", { CmdCheck, {}, {}, "check FILE", "parse a description file and report its errors" } },
        { "scan",
            { CmdScan, { "port", "min-baud", "max-baud", "min-addr", "max-addr" }, { "json" },
                "scan [--port P] [--min-baud B --max-baud B --min-addr A --max-addr A] [--json]",
                "search the line for drives" } },
        { "dump-template",
            { CmdDumpTemplate, Join(kLineOptions, { "addr", "from", "to" }), {},
                "dump-template FILE --addr A [line options] [--from R --to R]",
                "write every answering register as a description template" } },
        { "dump",
            { CmdDump, Join(kDeviceOptions, { "from", "to" }), {},
                "dump FILE --type TYPE --addr A [line options] [--from R --to R]",
                "write the full register dump as CSV" } },
        { "pack",
            { [](const TCliArgs& a) { return CmdPack(a, true); }, {}, {}, "pack IN OUT",
                "pack a description file" } },
        { "unpack",
            { [](const TCliArgs& a) { return CmdPack(a, false); }, {}, {}, "unpack IN OUT",
                "unpack a packed description file" } },
        { "settings",
            { CmdSettings, { "file" }, {}, "settings SECTION KEY [VALUE] [--file FILE]",
                "print or change one key of the settings file" } },
        { "sim",
            { CmdSim,
                Join(kLineOptions,
                    { "type", "addr", "pty", "busy", "silent-regs", "crc-error-every", "delay" }),
                { "noise" },
                "sim --type TYPE [--addr A] [--baud B --parity P --stop S] [--port DEVICE | --pty LINK]\n"
                "    [--busy N] [--silent-regs LIST] [--crc-error-every N] [--noise] [--delay MS]",
                "run a simulated drive" } },
    };
    // Units with commands of their own add them here.
    AddMotorCommands(commands);
    AddParamFileCommands(commands);
    const TCommand fileExport = commands.at("export");
    AddScriptCommands(commands);
    AddScopeCommands(commands);
    const TCommand recordingExport = commands.at("export");
    // One "export" for both kinds of file: the extension decides.
    commands["export"]
        = { [fileExport, recordingExport](const TCliArgs& args) {
               if (args.Positional().size() != 1)
                   throw EUsage("export needs one parameter file (.ktp) or recorder file (.ktr)");
               const bool recording = !args.Positional().empty()
                   && LowerCase(fs::u8path(args.Positional()[0]).extension().u8string()) == ".ktr";
               if (recording && args.Has("html"))
                   throw EUsage("--html exports parameter files; a recorder file exports as --csv");
               return (recording ? recordingExport : fileExport).Run(args);
           },
              Join(fileExport.Valued, recordingExport.Valued), {},
              "export FILE.ktp (--csv OUT | --html OUT) [--type TYPE]\n"
              "       korvatune-cli export FILE.ktr --csv OUT [--type TYPE]\n\n"
              "A parameter file (.ktp) is written as its \"|\"-separated text or HTML export; the\n"
              "type defaults to the file's DEVICE= line. A recorder file (.ktr) is written as the\n"
              "oscilloscope's CSV table: a row per sample time, each channel's latest value; --type\n"
              "names the columns after the parameters and writes their value texts.",
              "export a parameter file (text, HTML) or a recorder file (CSV)" };
    AddDeviceFileCommands(commands);
    return commands;
}

void PrintHelp(const TCommandMap& commands)
{
    std::cout
        << "korvatune-cli " << GetVersionText() << "\n\n"
        << "Usage: korvatune-cli [--data DIR] [--settings FILE] [--log] COMMAND [options]\n"
        << "(the three global options may also follow the command)\n\n"
        << "  --data DIR  the data folder (devices.list and descriptions); default: beside the program\n"
        << "  --settings FILE  the settings file; default: korvatune.ini beside the program\n"
        << "  --log       keep a log file in the log folder beside the program\n\n"
        << "Commands:\n";
    for (const auto& c : commands)
        std::cout << "  " << c.first << std::string(c.first.size() < 14 ? 14 - c.first.size() : 1, ' ')
                  << c.second.Summary << "\n";
    std::cout << "\n'korvatune-cli COMMAND --help' shows a command's options.\n";
}

// Takes the global options out of `args`, wherever they stand: an engineer
// adds --log to the end of a command line as often as to its start.
struct TGlobalOptions {
    bool StartLog = false;
    std::string DataFolder;
    std::string SettingsFile;
};

TGlobalOptions TakeGlobalOptions(std::vector<std::string>& args)
{
    TGlobalOptions g;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const std::string& name) {
            const std::string prefix = "--" + name + "=";
            if (a.compare(0, prefix.size(), prefix) == 0)
                return a.substr(prefix.size());
            if (i + 1 >= args.size())
                throw EUsage("option --" + name + " needs a value");
            return args[++i];
        };
        if (a == "--data" || a.rfind("--data=", 0) == 0)
            g.DataFolder = value("data");
        else if (a == "--settings" || a.rfind("--settings=", 0) == 0)
            g.SettingsFile = value("settings");
        else if (a == "--log")
            g.StartLog = true;
        else
            rest.push_back(a);
    }
    args = std::move(rest);
    return g;
}

} // namespace

int main(int argc, char* argv[])
{
    SetMainThread();
    InstallInterruptHandlers();
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto commands = Commands();
    try {
        const TGlobalOptions global = TakeGlobalOptions(args);
        if (!global.SettingsFile.empty())
            SetIniFileName(fs::absolute(fs::u8path(global.SettingsFile)).u8string());
        if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            PrintHelp(commands);
            return args.empty() ? 2 : 0;
        }
        const std::string name = args[0];
        const auto it = commands.find(name);
        if (it == commands.end())
            throw EUsage("unknown command " + name + " (see --help)");
        std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const auto& a : rest) {
            if (a == "--help" || a == "-h") {
                std::cout << "Usage: korvatune-cli " << it->second.Usage << "\n\n"
                          << it->second.Summary << "\n";
                return 0;
            }
        }
        LoadConfig();
        if (!global.DataFolder.empty()) {
            if (!fs::is_directory(fs::u8path(global.DataFolder)))
                throw EUsage("--data: " + global.DataFolder + " is not a folder");
            SetDataFolder(fs::absolute(fs::u8path(global.DataFolder)).u8string());
        }
        if (global.StartLog)
            StartLog(LogFolder(), GetVersionText());
        // Messages the core would show in a box go to standard error.
        SetShowMessageHook([](const std::string& text) { std::cerr << TerminalText(text) << "\n"; });
        const TCliArgs parsed(rest, it->second.Valued, it->second.Flags);
        return it->second.Run(parsed);
    } catch (const EUsage& e) {
        std::cerr << "korvatune-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "korvatune-cli: " << e.what() << "\n";
        return 1;
    }
}
