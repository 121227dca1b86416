// korvatune-cli import-map: a device's register table (CSV) becomes a device
// type that every other command can use. Nothing is written while the map
// has an error, so a half-converted type never reaches the database.
#include "cli/CliCommon.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/RegisterMap.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace
{

// Usage faults are thrown as EUsage before the map is opened, a refusal or a failed write as
// EFailure, and a map with errors returns 1 after its messages are printed.
int CmdImportMap(const TCliArgs& args)
{
    if (args.Positional().size() != 1)
        throw EUsage("import-map needs one register map file (CSV)");
    const std::string mapFile = args.Positional()[0];
    const std::string type = args.Require("type");
    const std::string bad = CheckTypeName(type);
    if (!bad.empty())
        throw EUsage("--type " + type + ": " + bad);
    // An --out that is present but empty is refused, as it would otherwise leave no path to write
    // to; only its complete absence selects the data folder.
    const bool intoData = !args.Has("out");
    if (!intoData && args.Get("out").empty())
        throw EUsage("--out needs a file name");
    const std::string out = intoData ? DataFolder() + type + ".param" : args.Get("out");
    // What must not exist yet depends on the target: the device type for the data folder, the
    // plain file for --out. With --out, an existing type of the same name is no obstacle.
    if (!args.Has("force")) {
        if (intoData && DeviceTypeExists(type))
            throw EFailure("the device type " + type + " exists already; --force replaces it");
        if (!intoData && FileExists(out))
            throw EFailure(out + " exists already; --force replaces it");
    }

    const TRegisterMap map = ReadRegisterMapFile(mapFile);
    const std::string prefix = fs::u8path(mapFile).filename().u8string() + ": ";
    for (const TRegMapMessage& m : map.Messages)
        std::cerr << prefix << m.ToString() << "\n";
    // The map may carry fewer messages than it counted: 120 errors and 5 warnings with 100
    // messages kept give 25 omitted. The result is unsigned, so Messages must never outnumber the
    // two counts together.
    const size_t omitted = map.Errors + map.Warnings - map.Messages.size();
    if (omitted > 0)
        std::cerr << prefix << "... and " << omitted << " more messages\n";
    // Warnings alone do not stop the import; they are counted again in the closing line.
    if (map.HasErrors()) {
        std::cerr << prefix << map.Errors << (map.Errors == 1 ? " error" : " errors")
                  << ", nothing written\n";
        return 1;
    }

    // Without --title the type's name serves as the title too.
    const std::string text = RegisterMapDescription(map, type, args.Get("title", type));
    try {
        if (intoData)
            InstallDeviceDescription(type, text);
        else
            SaveFileAtomic(out, text);
    } catch (const std::exception& e) {
        throw EFailure(e.what());
    }
    std::cout << type << ": " << map.Rows.size() << " parameters, " << map.Warnings
              << (map.Warnings == 1 ? " warning" : " warnings") << ", written to " << out << "\n"
              << "addresses: " << map.RuleText() << "\n";
    return 0;
}

} // namespace

// The first list names the options that take a value, the second the bare flags.
void AddRegisterMapCommands(TCommandMap& commands)
{
    commands["import-map"] = { CmdImportMap, { "type", "title", "out" }, { "force" },
        "import-map MAP.csv --type NAME [--title TEXT] [--out FILE.param] [--force]\n\n"
        "Reads a register table saved as CSV (',' ';' or tab separated, a header row naming\n"
        "the columns: address, name, title, units, scale, decimals, min, max, default,\n"
        "signed or type, access, group, list, bits) and writes it as a device description.\n"
        "Without --out the description becomes NAME.param in the data folder and the type is\n"
        "listed in devices.list, so that params, get, set, watch and record know it; an\n"
        "existing type is replaced only with --force. Errors name the line and the column,\n"
        "and nothing is written while there is one.",
        "import a register map (CSV) as a device type" };
}
