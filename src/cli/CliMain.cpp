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
#include "comm/DeviceContext.h"
#include "comm/FrameTap.h"
#include "comm/KtModbus.h"
#include "files/BusScan.h"
#include "files/DeviceDump.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"
#include "sim/SlaveTcpServer.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace
{

// With --json the names become one array on a single line. The comma goes in front of each name
// but the first, so a machine with no ports prints [] and there is no trailing comma to strip.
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
    return ExitOk;
}

// Sets up the line, opens it and makes a single request. ReadReg4x reports failure by its return
// code, not by value, so the register is printed only once the code is known to be 0; otherwise
// the EFailure carries the code and its name to main.
int CmdRead(const TCliArgs& args)
{
    // Goes before OpenLine, so that the line is opened with the --port, --baud, --parity and
    // --stop given here.
    ApplyLineOptions(args);
    const uint8_t addr = SlaveAddress(args);
    const uint16_t reg = RegisterOption(args, "reg");
    TKtModbus master;
    OpenLine(master);
    uint16_t value = 0;
    const int32_t code = master.ReadReg4x(addr, reg, value);
    if (code != 0)
        throw EFailure("error " + IntToStr(code) + " " + ModbusErrorName(code));
    std::cout << value << "\n";
    return ExitOk;
}

int CmdWrite(const TCliArgs& args)
{
    ApplyLineOptions(args);
    const uint8_t addr = SlaveAddress(args);
    const uint16_t reg = RegisterOption(args, "reg");
    const int v = args.RequireInt("value");
    // The range joins the signed and the unsigned reading of a 16-bit register, because the
    // command does not know which one the drive uses. -1 and 65535 are both accepted and both end
    // up as the same bits, 0xFFFF.
    if (v < -32768 || v > 65535)
        throw EUsage("--value must be -32768..65535");
    TKtModbus master;
    OpenLine(master);
    // Opening the line can take time, so a Ctrl+C pressed meanwhile is honoured here, while
    // "nothing written" is still true. After the next call that can no longer be promised.
    StopIfInterrupted("nothing written");
    // A drive that does not answer fails within the budget at any baud rate.
    TExchangeBudget budget(WriteBudgetMs);
    // The cast wraps a negative number modulo 65536: -5 is sent as 65531. The check above has
    // already kept out anything that would lose bits.
    const int32_t code = master.WriteReg4x(addr, reg, static_cast<uint16_t>(v));
    if (code != 0)
        throw EFailure("error " + IntToStr(code) + " " + ModbusErrorName(code));
    return ExitOk;
}

// Reads the parameter, then what its coding depends on, then makes the text from those stored
// values. A read that fails does not throw: the text is still printed and the exit status tells
// the caller.
int CmdGet(const TCliArgs& args)
{
    auto s = OpenDevice(args);
    const std::string name = args.Require("param");
    TKtParam* p = s->Device->FindParamByName(name);
    if (!p)
        throw EFailure("no parameter " + ShownInput(name) + " in " + s->Device->Name);
    // Stays 0 if the read fails. The dependencies are then skipped too, as there is no value for
    // them to decode.
    int32_t raw = 0;
    // What the value's coding reads is read from the drive too; the text is
    // then made from the values read, so one that could not be is named.
    if (s->Context.ReadParamRaw(name, raw))
        ReadCodingDependencies(s->Context, *s->Device, { p });
    // Works from the values held in the device object, so it has to be used after the reads above,
    // which fill them in.
    TCachedParamAccess stored(s->Device.get());
    try {
        std::cout << ValueText(&stored, *p, raw, true) << "\n";
    } catch (const EKtValueUnknown& e) {
        // This handler stands before the one for std::exception because handlers are tried in
        // order. It adds the parameter's name, which the general one leaves out.
        throw EFailure(p->Name + ": " + NotReadText(e));
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    // Output alone does not show success, since a placeholder may have been printed. Valid is what
    // separates a value that was read from one that was not, and scripts see it as 0 or 1.
    return p->Valid ? ExitOk : ExitFailed;
}

// Converts the text to a raw register value first and writes afterwards, so text that cannot be
// converted ends the command before the drive's parameter is touched.
int CmdSet(const TCliArgs& args)
{
    auto s = OpenDevice(args);
    const std::string name = args.Require("param");
    const std::string text = args.Require("value");
    TKtParam* p = s->Device->FindParamByName(name);
    if (!p)
        throw EFailure("no parameter " + ShownInput(name) + " in " + s->Device->Name);
    // Must come before the conversion: if another parameter selects the scale, the same text gives
    // a different raw number depending on what that parameter holds in the drive.
    ReadCodingDependencies(s->Context, *s->Device, { p });
    TCachedParamAccess stored(s->Device.get());
    uint16_t raw = 0;
    try {
        raw = TextToRawChecked(&stored, *p, text);
    } catch (const EKtValueUnknown& e) {
        // A scale that is not known would write another value than the one given.
        throw EFailure(p->Name + ": " + e.what() + ", nothing written");
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    // Last point at which an interrupt can still be reported as having changed nothing; the reads
    // before it may have taken a while.
    StopIfInterrupted("nothing written");
    // SetParam gives just true or false, so the reason is fetched from the session's master, which
    // did the exchange.
    if (!s->Context.SetParam(name, raw))
        throw EFailure(
            "write error " + IntToStr(s->Master.ErrorCode()) + " " + ModbusErrorName(s->Master.ErrorCode()));
    return ExitOk;
}

int CmdTypes(const TCliArgs& args)
{
    LoadDatabase();
    const bool json = args.Has("json");
    std::string out = json ? "[" : "";
    // A flag and not an index decides about the comma, because the devices come from nested loops.
    // A section without devices adds nothing, and the first device of a later section still gets
    // its comma.
    bool first = true;
    for (const auto& section : DeviceSections()) {
        for (const auto& device : *section) {
            if (json) {
                // The std::string around the comma is needed: two string literals cannot be joined
                // with +, so the chain has to start from a string object.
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
    return ExitOk;
}

// Works from the description alone and opens no line. The JSON form flattens the groups into one
// array and repeats the group's name in each entry, so the grouping is not lost.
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
    return ExitOk;
}

// Loads the file through the same loader the program uses and gathers what it complains about,
// from messages and from exceptions, in one list. A file passes only if a device came back and
// that list is empty.
int CmdCheck(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("check needs one description file");
    const fs::path file = fs::u8path(args.Positional()[0]);
    if (!FileExists(file.u8string()))
        throw EFailure("cannot open " + ShownInput(file.u8string()));
    std::vector<std::string> messages;
    // Replaces the hook main installed, so that messages are counted as errors here and not just
    // shown. It refers to the local vector, so it must be removed before this function returns.
    SetShowMessageHook([&](const std::string& text) { messages.push_back(text); });
    // The loader is given a bare name, so the file's own folder has to become the data folder. For
    // dir/abc.txt the folder is dir and the name abc. Taking the absolute path first matters for a
    // file named without a folder, whose parent path would otherwise be empty.
    SetDataFolder(fs::absolute(file).parent_path().u8string());
    std::unique_ptr<TKtDevice> device;
    try {
        device = LoadParamFile(file.stem().u8string());
    } catch (const std::exception& e) {
        // Joins the messages already collected, so what was reported before the loader gave up is
        // printed as well, in order.
        messages.push_back(e.what());
    }
    SetShowMessageHook(nullptr);
    for (const auto& m : messages)
        std::cout << TerminalText(m) << "\n";
    // A device can be returned although messages were shown while loading it; that still counts as
    // a failed check.
    if (!device || !messages.empty())
        return ExitFailed;
    std::cout << file.filename().u8string() << ": " << device->Groups.Count() << " groups, "
              << device->ParamCount() << " parameters, no errors\n";
    return ExitOk;
}

// Settles the range, checks it, tries the port and then searches. Mistakes in the options are thus
// reported before the port is touched, and a port that cannot be opened before the search starts.
int CmdScan(const TCliArgs& args)
{
    LoadDatabase();
    // The settings file gives the defaults and each option replaces one bound. With --min-addr 5
    // alone, the other three bounds stay as stored.
    TScanRange range = ReadScanRange();
    range.MinSpeed = args.GetInt("min-baud", range.MinSpeed);
    range.MaxSpeed = args.GetInt("max-baud", range.MaxSpeed);
    range.MinDevAdr = args.GetInt("min-addr", range.MinDevAdr);
    range.MaxDevAdr = args.GetInt("max-addr", range.MaxDevAdr);
    // The two bounds are tested just when given on the command line, so the message names an
    // option the user really typed.
    if (args.Has("min-addr") && !IsSlaveAddress(range.MinDevAdr))
        throw EUsage("--min-addr must be 1..255 (0 is the broadcast address)");
    if (args.Has("max-addr") && !IsSlaveAddress(range.MaxDevAdr))
        throw EUsage("--max-addr must be 1..255 (0 is the broadcast address)");
    // A range that holds nothing would report "no devices found" for a
    // search that never happened.
    if (range.MinDevAdr > range.MaxDevAdr)
        throw EUsage("the address range " + IntToStr(range.MinDevAdr) + ".." + IntToStr(range.MaxDevAdr)
            + " is empty (--min-addr above --max-addr)");
    // Asks the function that lists the rates instead of comparing the two bounds: a range such as
    // 9601..9602 is in order and may still hold no usable rate.
    if (ScanBaudRates(range.MinSpeed, range.MaxSpeed).empty())
        throw EUsage("no baud rate lies in " + IntToStr(range.MinSpeed) + ".." + IntToStr(range.MaxSpeed)
            + " (--min-baud, --max-baud)");
    TScanOptions options;
    options.Port = args.Get("port");
    // Tried once before the search: every setting of it would fail the same way.
    const std::string port = options.Port.empty() ? ReadPortSetting() : options.Port;
    const std::string why = PortProblem(port);
    if (!why.empty())
        throw EFailure("cannot open " + ShownInput(port) + ": " + why);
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
        // Param is joined in without quotes, so addr appears as a number, like baud. Parity is a
        // single character and has to be made into a string before it can be quoted.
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
    // Drives found before Ctrl+C are still printed above, but the status is a failure since the
    // range was not finished. As the status is already non-zero, ExitStatusOf adds no
    // "interrupted" line for this command.
    return CliInterrupted() ? ExitFailed : ExitOk;
}

// Fills both bounds, inclusive, with the whole register space as default: --from 100 alone gives
// 100..65535. Equal bounds mean one register.
void RegisterRange(const TCliArgs& args, int& from, int& to)
{
    from = args.GetInt("from", 0);
    to = args.GetInt("to", 65535);
    // Three tests are enough to bound both numbers: from is at least 0 and not above to, and to is
    // at most 65535, so neither can leave 0..65535.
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
    // Done before the line is opened, so a wrong range is a usage error even when no drive is
    // connected.
    RegisterRange(args, from, to);
    TKtModbus master;
    OpenLine(master);
    TCliProgress progress;
    if (!SaveParameterTemplateList(master, progress, addr, args.Positional()[0], from, to))
        throw EFailure("cancelled, no file written");
    return ExitOk;
}

int CmdDump(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("dump needs one output file");
    int from = 0, to = 0;
    RegisterRange(args, from, to);
    auto s = OpenDevice(args);
    // Collects a line for each value that could not be decoded. These do not stop the dump or
    // change its exit status; they are repeated on standard error after the file is done.
    std::vector<std::string> notRead;
    {
        // The inner block ends the progress object before the list of values not read goes to
        // standard error.
        TCliProgress progress;
        if (!SaveDumpToFile(s->Context, progress, args.Positional()[0], from, to, &notRead))
            throw EFailure("cancelled, no file written");
    }
    for (const std::string& line : notRead)
        std::cerr << line << "\n";
    return ExitOk;
}

// One body for both directions, as they take the same two files and fail the same way. The lambdas
// in the command table choose the direction.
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
    return ExitOk;
}

// Turns a comma-separated list into a set, so order and repeats do not matter: "7, 3,,7" gives 3
// and 7. Blank pieces are skipped, which also makes an empty text an empty set.
std::set<uint16_t> RegisterList(const std::string& text)
{
    std::set<uint16_t> regs;
    for (const std::string& piece : SplitString(text, ',')) {
        if (Trim(piece).empty())
            continue;
        int32_t r = 0;
        // The number is parsed into 32 bits and checked before it is narrowed. Without the check
        // 65536 would turn into register 0 and the wrong register would be picked.
        if (!TryStrToInt(Trim(piece), r) || r < 0 || r > 65535)
            throw EUsage(QuotedInput(piece) + " is not a register address");
        regs.insert(static_cast<uint16_t>(r));
    }
    return regs;
}

// Builds a slave and a drive model from the type's description, sets the faults asked for, then
// serves over the network or over a serial line or pseudo-terminal until Ctrl+C. Both ways start
// the transport before the drive and stop the drive before the transport.
int CmdSim(const TCliArgs& args)
{
    auto device = LoadType(args.Require("type"));
    ApplyLineOptions(args);
    const int addr = args.GetInt("addr", 1);
    // 247 is the highest address Modbus gives to a single slave, so the simulator is stricter than
    // the commands that talk to a drive. The check also makes the cast to 8 bits below lossless.
    if (addr < 1 || addr > 247)
        throw EUsage("--addr must be 1..247");
    TModbusSlave slave(static_cast<uint8_t>(addr));
    TSimDrive drive(slave, *device);
    const int registers = drive.LoadRegisters();
    // A reference into the slave, so the assignments below take effect on it directly. They are
    // made before anything is started, and so the very first request already meets them; the
    // defaults ask for no fault.
    TSlaveFaults& faults = slave.Faults();
    faults.BusyCount = args.GetInt("busy", 0);
    faults.SilentRegs = RegisterList(args.Get("silent-regs"));
    faults.CrcErrorEvery = args.GetInt("crc-error-every", 0);
    faults.Noise = args.Has("noise");
    faults.DelayMs = args.GetInt("delay", 0);
    if (args.Has("listen")) {
        // A gateway or a serial device server on the network instead of a line.
        TSlaveTcpServer server(slave);
        if (!server.Listen(args.Get("listen")))
            throw EFailure(server.ErrorText());
        server.Start();
        drive.Start();
        // The address to connect to goes to standard output by itself and the sentence for a
        // person to standard error, so a script can read one line and use it as it stands.
        std::cout << server.Url() << "\n";
        std::cerr << "Simulated " << device->Name << " at address " << addr << ", " << registers
                  << " registers on " << server.Url() << ". Ctrl+C stops it.\n";
        // Output to a pipe is buffered and the loop below does not end by itself, so without the
        // flush a script waiting for the address would get nothing until the simulator stopped.
        std::cout.flush();
        // The handler for Ctrl+C just raises a flag, which is looked at between short sleeps. That
        // lets the ordinary Stop calls below run instead of the process ending in the middle of a
        // reply.
        while (!CliInterrupted())
            KtSleep(100);
        drive.Stop();
        server.Stop();
        return 0;
    }
    TSlaveLine line(slave);
    // Takes the line settings from the shared variables, so ApplyLineOptions must have run by now.
    const TLineSettings settings { ComBaud, ComParity, ComStopBits };
    // A pseudo-terminal is the default and also wins when both options are given. --port selects a
    // real device only when --pty is absent.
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
    // Prints the link's name if one was asked for, as that is what the user wants to open, and
    // otherwise the path the line reports. The sentence on standard error shows the path in both
    // cases.
    std::cout << (args.Has("pty") ? args.Get("pty") : line.SlavePath()) << "\n";
    std::cerr << "Simulated " << device->Name << " at address " << addr << ", " << ComBaud << " " << ComParity
              << " " << ComStopBits << ", " << registers << " registers on " << line.SlavePath()
              << ". Ctrl+C stops it.\n";
    std::cout.flush();
    while (!CliInterrupted())
        KtSleep(100);
    drive.Stop();
    line.Stop();
    return ExitOk;
}

// Reads or writes one key of the settings file (or of another ini-format
// file such as a device list): prints the value, or stores VALUE.
int CmdSettings(const TCliArgs& args)
{
    const auto& pos = args.Positional();
    if (pos.size() != 2 && pos.size() != 3)
        throw EUsage("settings needs SECTION KEY [VALUE]");
    // These characters have a meaning in the file format: ']' closes a section header, '=' ends a
    // key and a line break ends the entry. A name holding one would be read back as something
    // else.
    if (!IsIniName(pos[0]) || !IsIniName(pos[1]))
        throw EUsage("settings: a section or key name may not hold ']', '=', CR or LF");
    TIniFile ini(args.Has("file") ? args.Get("file") : IniFileName());
    if (pos.size() == 2) {
        // Asked separately so that a key that is missing fails, while a key stored with an empty
        // value prints an empty line and succeeds.
        if (!ini.ValueExists(pos[0], pos[1]))
            throw EFailure(pos[0] + "/" + pos[1] + " is not set");
        std::cout << ini.ReadString(pos[0], pos[1], "") << "\n";
        return ExitOk;
    }
    ini.WriteString(pos[0], pos[1], pos[2]);
    try {
        ini.UpdateFile();
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return ExitOk;
}

// Shared by the commands that can print JSON. The empty second field is where other options name
// their value, so this one is a plain flag.
const TCliOption kJson { "json", "", "print JSON instead of text" };

// Builds the table that main uses for everything about a command: finding it, running it, printing
// its help and telling the parser which options it has. An entry holds the handler, the usage of
// its positional arguments, its options, a summary and, for some, further help text. A new option
// must be listed here as well as read in the handler.
TCommandMap Commands()
{
    // Common to dump and dump-template, whose handlers read both options through RegisterRange;
    // the defaults named in these texts have to agree with the ones there.
    const TCliOptions range = {
        { "from", "R", "the first register (default 0)" },
        { "to", "R", "the last register (default 65535)" },
    };
    const TCliOption addr { "addr", "A", "the drive's address on the line, 1..255", true };
    const TCliOption reg { "reg", "R", "the register, 0..65535", true };
    TCommandMap commands;
    commands["ports"] = { CmdPorts, "", { kJson }, "list the serial ports of this machine" };
    commands["read"] = { CmdRead, "", Options({ addr, reg }, LineOptionTable()), "read one holding register",
        "Prints the register's value in decimal." };
    commands["write"] = { CmdWrite, "",
        Options({ addr, reg, { "value", "V", "the value, -32768..65535", true } }, LineOptionTable()),
        "write one holding register" };
    commands["get"]
        = { CmdGet, "", Options(DeviceOptionTable(), { { "param", "NAME", "the parameter's name", true } }),
              "read a parameter by name and print its value text",
              "The parameters its coding reads (a scale selected by another parameter) are read\n"
              "first. Exit status 1 when the parameter could not be read (its value shows as ---)\n"
              "or its coding needs a parameter that could not be (named on standard error,\n"
              "nothing printed)." };
    commands["set"] = { CmdSet, "",
        Options(DeviceOptionTable(),
            { { "param", "NAME", "the parameter's name", true },
                { "value", "TEXT", "the value as the parameter shows it (12.5, a list entry's number)",
                    true } }),
        "convert a value text and write it to a parameter",
        "The parameters its coding reads are read first; when one cannot be, nothing is\n"
        "written and exit status 1 names it." };
    commands["types"] = { CmdTypes, "", { kJson }, "list the device types of the database" };
    commands["params"]
        = { CmdParams, "", { { "type", "TYPE", "the device type, as the database names it", true }, kJson },
              "list a device type's description" };
    commands["check"] = { CmdCheck, "FILE", {}, "parse a description file and report its errors",
        "Exit status 1 when the file has errors; each is printed." };
    commands["scan"] = { CmdScan, "",
        { { "port", "P", "the serial port (default: the settings file's)" },
            { "min-baud", "B", "the lowest baud rate tried" },
            { "max-baud", "B", "the highest baud rate tried" },
            { "min-addr", "A", "the first address probed, 1..255" },
            { "max-addr", "A", "the last address probed, 1..255, not below --min-addr" }, kJson },
        "search the line for drives",
        "Probes every address of the range at each baud rate of the range (defaults: the\n"
        "settings file's [SCAN] section) and stores the setting it found drives at.\n"
        "Exit status 1 when the port cannot be opened or Ctrl+C stopped the search." };
    // Options joins two lists at a time, so three sources need a nested call.
    commands["dump-template"]
        = { CmdDumpTemplate, "FILE", Options(Options({ addr }, LineOptionTable()), range),
              "write every answering register as a description template" };
    commands["dump"]
        = { CmdDump, "FILE", Options(DeviceOptionTable(), range), "write the full register dump as CSV",
              "A value whose coding needs a parameter that could not be read is written as\n"
              "\"not read: ...\" naming it, and listed on standard error." };
    // The lambda supplies the direction flag, because the table calls a handler with the parsed
    // arguments and nothing else.
    commands["pack"]
        = { [](const TCliArgs& a) { return CmdPack(a, true); }, "IN OUT", {}, "pack a description file" };
    commands["unpack"] = { [](const TCliArgs& a) { return CmdPack(a, false); }, "IN OUT", {},
        "unpack a packed description file" };
    commands["settings"] = { CmdSettings, "SECTION KEY [VALUE]",
        { { "file", "FILE", "another ini-format file (a device list) instead of the settings file" } },
        "print or change one key of the settings file" };
    commands["sim"] = { CmdSim, "",
        Options(
            {
                { "type", "TYPE", "the device type whose registers it serves", true },
                { "addr", "A", "its address, 1..247 (default 1)" },
            },
            Options(LineOptionTable(),
                {
                    { "pty", "LINK",
                        "a pseudo-terminal, with a link of this name to it (the default: a "
                        "pseudo-terminal, its name printed)" },
                    { "busy", "N", "answer the first N requests with SLAVE DEVICE BUSY" },
                    { "silent-regs", "LIST", "registers (comma-separated) it never answers for" },
                    { "crc-error-every", "N", "spoil the CRC of every Nth reply" },
                    { "noise", "", "put noise on the line between replies" },
                    { "delay", "MS", "answer MS milliseconds late" },
                    { "listen", "URL",
                        "serve on the network instead: tcp://HOST:PORT as a Modbus TCP server (several "
                        "clients at once), rtu+tcp://HOST:PORT as a serial device server (one client)" },
                })),
        "run a simulated drive",
        "Serves the type's registers on --port DEVICE (a serial port), on a pseudo-terminal,\n"
        "or with --listen on the network (e.g. --listen tcp://127.0.0.1:1502) until Ctrl+C,\n"
        "which ends it with exit status 0." };
    // Units with commands of their own add them here; the two that both
    // offer "export" (parameter files, recorder files) are merged by the
    // table's rule, whichever comes first.
    AddMotorCommands(commands);
    // The loop after these calls also names record and watch, which no entry above defines, so it
    // has to stay behind them.
    AddParamFileCommands(commands);
    AddScriptCommands(commands);
    AddScopeCommands(commands);
    AddDeviceFileCommands(commands);
    AddWatchCommands(commands);
    AddRegisterMapCommands(commands);
    AddMonitorCommands(commands);
    // Every other command that Ctrl+C ends fails (exit status 1); these run
    // until stopped, and Ctrl+C is how they end.
    for (const char* name : { "sim", "record", "watch" })
        commands.SetOnInterrupt(name, TOnInterrupt::Own);
    return commands;
}

void PrintHelp(const TCommandMap& commands)
{
    std::cout
        << "korvatune-cli " << GetVersionText() << "\n\n"
        << "Usage: korvatune-cli [--data DIR] [--settings FILE] [--log] [--single-reads] [--trace]\n"
        << "                     COMMAND [options]\n"
        << "(the global options may also follow the command)\n\n"
        << "  --data DIR  the data folder (devices.list and descriptions); default: the data\n"
        << "              folder beside the program, or, installed, the user's data folder\n"
        << "              ($XDG_DATA_HOME/korvatune) over the shipped share/korvatune/data\n"
        << "  --settings FILE  the settings file; default: korvatune.ini beside the program,\n"
        << "              or, installed, in $XDG_CONFIG_HOME/korvatune\n"
        << "  --log       keep a log file in the log folder beside the program, or, installed,\n"
        << "              in $XDG_STATE_HOME/korvatune/log\n"
        << "  --single-reads  one request per register (no reads of neighbouring registers together)\n"
        << "  --trace     print every frame exchanged with a drive on standard error:\n"
        << "              TX 01 03 10 00 00 01 80 CA / RX 01 03 02 00 2A 38 5B (12.4 ms)\n\n"
        << "[line options] in a command's usage are --port P, --baud B, --parity N|O|E|M|S and\n"
        << "--stop 1|1.5|2; each one not given comes from the settings file. P is a serial port\n"
        << "(COM3, /dev/ttyUSB0), tcp://HOST[:PORT] (Modbus TCP) or rtu+tcp://HOST:PORT (RTU over TCP).\n\n"
        << "Exit status: 0 done, 1 the job failed or was stopped (Ctrl+C), 2 a usage error.\n\n"
        << "Commands:\n";
    // Pads names to a column 14 wide: "scan" gets 10 spaces, "dump-template" gets 1. The test for
    // longer names is needed because the size is unsigned, and 14 minus 15 would wrap to a huge
    // count instead of going negative.
    for (const auto& c : commands)
        std::cout << "  " << c.first << std::string(c.first.size() < 14 ? 14 - c.first.size() : 1, ' ')
                  << c.second.Summary << "\n";
    std::cout << "\n'korvatune-cli COMMAND --help' shows a command's options.\n";
}

// --trace: each frame on standard error as it passes, with the verdict of
// anything that is not a plain reply.
class TTraceTap : public TFrameTap
{
public:
    // Builds the whole line first and writes it in one go. Requests show just their bytes; what
    // comes back also gets the reply time, and a verdict other than a plain reply is added at the
    // end.
    void OnFrame(const TFrameRecord& r) override
    {
        std::string line;
        if (r.Verdict == TFrameVerdict::Request) {
            line = "TX " + HexText(r.Bytes);
        } else {
            // A record without bytes is what remains when nothing was received, so it is spelled
            // out instead of leaving a gap after RX.
            line = "RX " + (r.Bytes.empty() ? std::string("(nothing)") : HexText(r.Bytes)) + " ("
                + FormatFixed(r.ReplyMs, 1) + " ms)";
            if (r.Verdict == TFrameVerdict::Exception)
                line += " exception " + IntToStr(r.Code) + ModbusExceptionText(r.Code);
            else if (r.Verdict != TFrameVerdict::Reply)
                line += " " + FrameVerdictName(r.Verdict);
        }
        std::cerr << line << "\n";
    }
};

// Takes the global options out of `args`, wherever they stand: an engineer
// adds --log to the end of a command line as often as to its start.
struct TGlobalOptions {
    bool StartLog = false;
    bool SingleReads = false;
    bool Trace = false;
    std::string DataFolder;
    std::string SettingsFile;
};

// Splits the words in two: global options go into the result, the rest stay in args in their
// order. Afterwards args[0] is the command even if options stood before it: "--log read --reg 5"
// leaves "read --reg 5". If an option is repeated, the last value counts.
TGlobalOptions TakeGlobalOptions(std::vector<std::string>& args)
{
    TGlobalOptions g;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepts both --data=DIR and --data DIR. In the second form it moves the loop's own index
        // forward, as i is captured by reference, so the value is not looked at again as a word of
        // its own. A last word with no value after it is a usage error.
        auto value = [&](const std::string& name) {
            const std::string prefix = "--" + name + "=";
            if (a.compare(0, prefix.size(), prefix) == 0)
                return a.substr(prefix.size());
            if (i + 1 >= args.size())
                throw EUsage("option --" + name + " needs a value");
            return args[++i];
        };
        // rfind with position 0 tests for a prefix without searching the rest. The '=' belongs to
        // the prefix, so an option that merely begins with the same letters is left for the
        // command.
        if (a == "--data" || a.rfind("--data=", 0) == 0)
            g.DataFolder = value("data");
        else if (a == "--settings" || a.rfind("--settings=", 0) == 0)
            g.SettingsFile = value("settings");
        else if (a == "--log")
            g.StartLog = true;
        else if (a == "--single-reads")
            g.SingleReads = true;
        else if (a == "--trace")
            g.Trace = true;
        else
            rest.push_back(a);
    }
    // Replaced after the loop and not during it, because a refers to an element of args while the
    // loop runs.
    args = std::move(rest);
    return g;
}

// A failed or stopped job exits 1, a usage error 2: the one place that
// says so. A command that ended on Ctrl+C fails even when it got to its end,
// unless Ctrl+C is how it ends (the simulated drive).
int ExitStatusOf(const TCommand& command, int status)
{
    // Applies to a command that reports success although the flag is up. One that already failed
    // keeps its own message and gets no second line.
    if (status == ExitOk && command.OnInterrupt == TOnInterrupt::Fails && CliInterrupted()) {
        std::cerr << "korvatune-cli: interrupted\n";
        return ExitFailed;
    }
    // Lets 0 and 2 through and turns any other number into 1, so a handler returning 3 still gives
    // the documented status.
    return status == ExitOk || status == ExitUsage ? status : int(ExitFailed);
}

void ReportError(const std::string& message)
{
    std::cerr << "korvatune-cli: " << SafeMessage(message) << "\n";
}

} // namespace

int main(int argc, char* argv[])
{
    SetMainThread();
    InstallInterruptHandlers();
    // Ctrl+C stops the master's retries too: an exchange in progress ends
    // at its time-out and no attempt follows.
    TExchangeBudget interruptible(0, &CliInterruptFlag());
    // Drops the program's own name, so index 0 is the first word the user typed.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const TCommandMap commands = Commands();
        const TGlobalOptions global = TakeGlobalOptions(args);
        // Has to come before LoadConfig further down, which should read the file named here. The
        // path is made absolute so that it no longer depends on the current folder.
        if (!global.SettingsFile.empty())
            SetIniFileName(fs::absolute(fs::u8path(global.SettingsFile)).u8string());
        // Both cases print the same help, but a call with no words at all is a usage error and
        // exits 2, while asking for help exits 0.
        if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            PrintHelp(commands);
            return args.empty() ? ExitUsage : ExitOk;
        }
        const std::string name = args[0];
        // Points into the table, so commands must stay alive until Run has returned; both live in
        // this try block.
        const TCommand* command = commands.Find(name);
        if (!command)
            throw EUsage("unknown command " + ShownInput(name) + " (see --help)");
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Looks for a help request before the options are parsed and the settings loaded. A
        // command's help can so be shown without its required options.
        for (const auto& a : rest) {
            if (a == "--help" || a == "-h") {
                std::cout << command->HelpText(name);
                return ExitOk;
            }
        }
        LoadConfig();
        // Applied after LoadConfig, so that the folder given on the command line has the last
        // word. The same goes for --single-reads below.
        if (!global.DataFolder.empty()) {
            if (!fs::is_directory(fs::u8path(global.DataFolder)))
                throw EUsage("--data: " + ShownInput(global.DataFolder) + " is not a folder");
            SetDataFolder(fs::absolute(fs::u8path(global.DataFolder)).u8string());
        }
        if (global.StartLog)
            StartLog(LogFolder(), GetVersionText());
        if (global.SingleReads)
            BlockReads = false;
        // Static because its address is handed out below and kept as the default tap; a static
        // object stays valid until the program ends, whatever still exchanges frames by then.
        static TTraceTap trace;
        if (global.Trace)
            SetDefaultFrameTap(&trace);
        // Messages the core would show in a box go to standard error.
        SetShowMessageHook(
            [](const std::string& text) { std::cerr << SafeMessage(TerminalText(text), true) << "\n"; });
        // Valued and Flags tell the parser which options take a value and which stand alone, so it
        // can tell an option's value from a positional argument.
        const TCliArgs parsed(rest, command->Valued(), command->Flags());
        return ExitStatusOf(*command, command->Run(parsed));
    } catch (const EUsage& e) {
        // Caught ahead of the general handler, since a mistake in the command line has its own
        // exit status, 2; other exceptions end as 1.
        ReportError(e.what());
        return ExitUsage;
    } catch (const std::exception& e) {
        ReportError(e.what());
        return ExitFailed;
    }
}
