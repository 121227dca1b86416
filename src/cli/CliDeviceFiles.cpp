// A drive's whole description and values into files from the terminal: the
// "Save all parameters" backup, the HTML description over the template and
// the plain listing of a device type.
#include "cli/CliCommon.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "files/DeviceBackup.h"
#include "files/HtmlExport.h"

#include <iostream>

namespace
{

// Returns the single positional argument. None or more than one is a usage error such as "save-all
// needs one output file"; options do not count.
std::string OutputArgument(const TCliArgs& args, const char* command, const char* what)
{
    if (args.Positional().size() != 1)
        throw EUsage(std::string(command) + " needs one " + what);
    return args.Positional()[0];
}

// Takes the output name before opening the drive, so a missing one is reported without touching
// the line. The values are read into memory first and the file is written last, so a cancelled
// read leaves no file.
int CmdSaveAll(const TCliArgs& args)
{
    const std::string out = OutputArgument(args, "save-all", "output file");
    auto s = OpenDevice(args);
    std::vector<std::string> lines;
    {
        // The inner scope destroys the progress object before the failures are printed. Its
        // destructor ends the progress line, which would otherwise run into the first message.
        TCliProgress progress;
        if (!ReadAllParameters(s->Context, progress, lines))
            throw EFailure("cancelled, no file written");
    }
    int read = 0;
    int failed = 0;
    for (const auto& g : s->Device->Groups)
        for (const auto& p : *g) {
            // Single failures are counted and listed but do not fail the command: with 200
            // parameters and 3 errors it prints "197 read, 3 failed" and returns ExitOk.
            if (p->Valid) {
                ++read;
            } else {
                ++failed;
                std::cerr << p->Name << " [" << p->Addr << "]: " << ModbusErrorName(p->ErrorCode) << "\n";
            }
        }
    // A backup of nothing but errors is no backup: most likely the drive is
    // not on the line at all.
    if (read == 0 && failed > 0)
        throw EFailure("no register answered, no file written");
    // The last look at the flag before the write, for a signal that came after reading had
    // finished.
    StopIfInterrupted("no file written");
    try {
        SaveFileAtomic(out, JoinLinesCrLf(lines));
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    std::cout << read << " read, " << failed << " failed, saved " << out << "\n";
    return ExitOk;
}

// Works from the type's description alone, so it needs no address or line options. The whole page
// is built in memory before the file is written.
int CmdHtml(const TCliArgs& args)
{
    const std::string out = OutputArgument(args, "html", "output file");
    std::unique_ptr<TKtDevice> device = LoadType(args.Require("type"));
    const std::string templateFile = args.Get("template", FindDataFile("param.tpl"));
    std::vector<std::string> output;
    try {
        const std::vector<std::string> lines = LoadHtmlTemplate(templateFile);
        TCliProgress progress;
        if (!BuildHtml(*device, lines, progress, output))
            throw EFailure("cancelled, no file written");
        StopIfInterrupted("no file written");
        SaveFileAtomic(out, JoinLinesCrLf(output));
    } catch (const EFailure&) {
        // EFailure is itself a std::exception, so it needs this earlier handler to pass through
        // unchanged. Other errors, such as a template that does not load, are turned into EFailure
        // below.
        throw;
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return ExitOk;
}

int CmdList(const TCliArgs& args)
{
    const std::string out = OutputArgument(args, "list", "output file");
    std::unique_ptr<TKtDevice> device = LoadType(args.Require("type"));
    // Checked before the call because SaveDescription writes the file itself, leaving no later
    // point at which to stop.
    StopIfInterrupted("no file written");
    try {
        device->SaveDescription(out);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    return ExitOk;
}

} // namespace

void AddDeviceFileCommands(TCommandMap& commands)
{
    // The initialiser builds a TCommand, which the slot's assignment passes to Add. The table
    // gives the usage "save-all OUT.ktp --type TYPE --addr A [line options]".
    commands["save-all"]
        = { CmdSaveAll, "OUT.ktp", DeviceOptionTable(), "save every parameter of a drive to a parameter file",
              "Reads every parameter the type describes (hidden and write-only ones too)\n"
              "and saves them as a parameter file, a backup of the drive that download\n"
              "writes back. A register that does not answer is kept as a disabled entry\n"
              "with its error, listed on standard error, and never written to a drive.\n"
              "Ctrl+C stops it without writing. Exit status 1 when no register answered\n"
              "(nothing is written then) or the file cannot be written." };
    // The trailing true makes --type required. The template entry leaves it out and stays
    // optional, so the usage reads "html OUT.html --type TYPE [--template FILE]".
    commands["html"] = { CmdHtml, "OUT.html",
        { { "type", "TYPE", "the device type, as the database names it", true },
            { "template", "FILE", "the template (default: param.tpl of the data folder)" } },
        "write the HTML description of a device type",
        "Writes the HTML description of every parameter of the type: the template\n"
        "(default: param.tpl of the data folder) repeated per parameter with its\n"
        "placeholders {ADDR} {PNAME} {PTITLE} {UNITS} {MIN} {MAX} {DECIMAL} {DEFAULT}\n"
        "{REM} {A} {B} {FORM} {RES} (any letter case) filled in, the groups as\n"
        "headings and the value lists as lists. Nothing is read from a drive." };
    commands["list"]
        = { CmdList, "OUT.lst", { { "type", "TYPE", "the device type, as the database names it", true } },
              "write the listing of a device type",
              "Writes the plain listing of the type's groups, parameters and value lists." };
}
