// korvatune-cli's motor commands: the motor catalogue as the catalogue
// window filters it, and a drive's motor data as the motor parameter dialog
// shows and writes it.
#include "cli/CliCommon.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "motor/MotorList.h"
#include "motor/MotorParams.h"

#include <iostream>
#include <map>

namespace
{

// An absent option and an explicit 0 both return 0, so the filter cannot tell them apart. Negative
// numbers and text that is no number are usage errors.
double NumberOption(const TCliArgs& args, const std::string& name)
{
    if (!args.Has(name))
        return 0;
    double v = 0;
    const std::string text = args.Get(name);
    if (!TryStrToFloat(text, v) || v < 0)
        throw EUsage("--" + name + ": " + QuotedInput(text) + " is not a number of 0 or more");
    return v;
}

// Bad catalogue lines are shown as warnings while the catalogue loads.
void LoadCatalogue()
{
    const std::string fileName = FindDataFile("motors.csv");
    if (!FileExists(fileName))
        throw EFailure("no motor catalogue " + fileName);
    // The sink splits each log line at its tabs and passes on the fourth field when the third is
    // InitMotorList; lines with fewer than four fields are dropped.
    SetLogLineSink([](const std::string& line) {
        const std::vector<std::string> f = SplitString(line, '\t');
        if (f.size() >= 4 && f[2] == "InitMotorList")
            std::cerr << "korvatune-cli: motors.csv: " << f[3] << "\n";
    });
    // The sink has to come off on both ways out. Left in place after a failed load, it would go on
    // receiving the log lines of whatever runs next.
    try {
        InitMotorList();
    } catch (...) {
        SetLogLineSink(nullptr);
        throw;
    }
    SetLogLineSink(nullptr);
}

int CmdMotors(const TCliArgs& args)
{
    // The numbers are checked before the catalogue loads, so a mistyped option is reported without
    // catalogue warnings in front of it.
    const double u = NumberOption(args, "u");
    const double i = NumberOption(args, "i");
    const double p = NumberOption(args, "p");
    LoadCatalogue();
    TMotorList view(false);
    FilterMotorList(MotorList(), view, u, i, p, args.Get("search"));
    if (args.Has("json")) {
        std::string out = "[";
        for (int k = 0; k < view.Count(); ++k) {
            // Every piece num makes begins with a comma, so it can only follow another member;
            // that is why name opens each object.
            const TMotorListRecord& m = *view[k];
            auto num
                = [](const char* key, double v) { return std::string(",\"") + key + "\":" + FloatToStr(v); };
            out += (k ? "," : "") + std::string("{\"name\":") + JsonString(m.Name) + num("power", m.Power)
                + ",\"polePairs\":" + IntToStr(m.PolePairs) + num("syncSpeed", m.SyncSpeed)
                + num("factSpeed", m.FactSpeed) + num("i220", m.I220) + num("i380", m.I380)
                + num("i660", m.I660) + num("efficiency", m.Efficiency) + num("cosPhi", m.CosPhi)
                + num("msMn", m.MsMn) + num("mmaxMn", m.MmaxMn) + num("isIn", m.IsIn)
                + num("inertia", m.Inertia) + num("torque", m.Torque) + num("frequency", m.Frequency) + "}";
        }
        std::cout << out << "]\n";
        return ExitOk;
    }
    // The catalogue window's 14 columns, formatted as it shows them.
    for (int k = 0; k < view.Count(); ++k) {
        const TMotorListRecord& m = *view[k];
        std::cout << m.Name;
        // Name, these eleven numbers and the two adaptive texts make the 14 columns. Pole pairs
        // and frequency are in the JSON output only.
        for (double v : { m.Power, m.SyncSpeed, m.FactSpeed, m.I220, m.I380, m.I660, m.Efficiency, m.CosPhi,
                 m.MsMn, m.MmaxMn, m.IsIn })
            std::cout << "\t" << MotorNumberText(v);
        std::cout << "\t" << MotorAdaptiveText(m.Inertia) << "\t" << MotorAdaptiveText(m.Torque) << "\n";
    }
    return ExitOk;
}

// Takes the tag without the motor's number. A tag without a unit, such as PP or CF, gives an empty
// string and never null, so a caller may look at its first character straight away.
const char* UnitsOf(const std::string& tag)
{
    static const std::map<std::string, const char*> units
        = { { "P", "kW" }, { "U", "V" }, { "I", "A" }, { "F", "Hz" }, { "S", "rpm" } };
    const auto it = units.find(tag);
    return it == units.end() ? "" : it->second;
}

// One output line. Value counts only while Ok is true; otherwise the output shows null or "---" in
// its place.
struct TMotorRow {
    std::string Tag; // without the motor's number
    std::string Name;
    std::string Value;
    bool Ok = false;
};

// Works in stages so that a mistake is found before it can do harm: the command line first, then
// the device and its motor, then the conversion of every value, and only then the reads and
// writes. A parameter that fails does not stop those after it; it makes the exit status 1.
int CmdMotor(const TCliArgs& args)
{
    // -1 means that no motor was asked for; the first one the device has takes its place once the
    // device is known.
    int motor = -1;
    if (args.Has("motor")) {
        motor = args.GetInt("motor", 0);
        // Only the general range can be checked here. Whether this device has the motor is tested
        // after it is opened.
        if (motor < 0 || motor >= MotorCount)
            throw EUsage("--motor must be 0..4");
    }
    // FIELD=VALUE pairs, checked before the line is opened.
    std::map<std::string, std::string> sets;
    for (const std::string& s : args.GetAll("set")) {
        // Without "=", eq is npos and the substr below takes the whole text as the field, which
        // the eq test then refuses. For "p = 1.5" the field becomes "P" and the value " 1.5", its
        // blank kept.
        const size_t eq = s.find('=');
        const std::string field = UpperCase(Trim(s.substr(0, eq)));
        bool known = false;
        // The accepted names come from the same list the output loop walks, so a name taken here
        // is one that loop looks for.
        for (const char* tag : MotorTagOrder)
            known = known || field == tag;
        if (eq == std::string::npos || !known)
            throw EUsage("--set takes FIELD=VALUE with FIELD one of P, U, I, F, S, PP, CF: " + s);
        // The map would hold just one value per field, so a second one is refused rather than
        // lost. Names are compared in upper case: p=1 and P=2 count as the same field.
        if (sets.count(field))
            throw EUsage("--set " + field + " is given twice");
        sets[field] = s.substr(eq + 1);
    }

    auto session = OpenDevice(args);
    TDeviceContext& context = session->Context;
    const TKtDevice& device = *session->Device;
    const std::vector<int> motors = DeviceMotors(device);
    if (motors.empty())
        throw EFailure(device.Name + " has no motor data parameters");
    if (motor < 0)
        motor = motors.front();
    if (!HasMotor(device, motor))
        throw EFailure(device.Name + " has no motor " + IntToStr(motor));

    // Every value converts before anything is written.
    for (const auto& s : sets) {
        const std::string tag = MotorTag(s.first, motor);
        // The converted number is not kept; the call is made for the exception it throws.
        // WriteMotorParam later gets the text again.
        try {
            MotorTextToRaw(context, MotorParam(device, tag), s.second);
        } catch (const std::exception& e) {
            throw EFailure(s.first + ": " + e.what());
        }
    }

    bool failed = false;
    std::vector<TMotorRow> rows;
    // Rows and writes follow MotorTagOrder, not the order of the --set options.
    for (const char* tag : MotorTagOrder) {
        const std::string full = MotorTag(tag, motor);
        // A field this device has no parameter for gets no row and does not count as a failure.
        if (!device.FindParamByMotorData(full))
            continue;
        TMotorRow row;
        row.Tag = tag;
        row.Name = MotorParam(device, full).Name;
        // A field with a --set value is written, every other one is just read.
        const auto set = sets.find(tag);
        if (set == sets.end()) {
            row.Ok = LoadMotorParam(context, full, row.Value, "korvatune-cli.motor");
            if (!row.Ok)
                std::cerr << "korvatune-cli: read error " << row.Name << "\n";
        } else {
            const TMotorWriteResult r = WriteMotorParam(
                context, full, set->second, row.Value, "korvatune-cli.motor", "korvatune-cli.motor");
            // Only Written makes the row good. When the value could not be read back, the row is
            // marked failed even though the write itself may have gone through.
            row.Ok = r == TMotorWriteResult::Written;
            if (r == TMotorWriteResult::WriteFailed)
                std::cerr << "korvatune-cli: write error " << session->Master.ErrorCode() << " "
                          << ModbusErrorName(session->Master.ErrorCode()) << " " << row.Name << "\n";
            else if (r == TMotorWriteResult::ReadFailed)
                std::cerr << "korvatune-cli: read error " << row.Name << "\n";
        }
        // Sticks once set, so a later success cannot hide an earlier failure.
        failed = failed || !row.Ok;
        rows.push_back(row);
    }

    if (args.Has("json")) {
        std::string out
            = "{\"type\":" + JsonString(device.Name) + ",\"motor\":" + IntToStr(motor) + ",\"rows\":[";
        for (size_t k = 0; k < rows.size(); ++k)
            out += std::string(k ? "," : "") + "{\"field\":" + JsonString(rows[k].Tag)
                + ",\"name\":" + JsonString(rows[k].Name)
                + ",\"value\":" + (rows[k].Ok ? JsonString(rows[k].Value) : std::string("null"))
                + ",\"units\":" + JsonString(UnitsOf(rows[k].Tag)) + "}";
        std::cout << out << "]}\n";
    } else {
        for (const TMotorRow& row : rows) {
            std::cout << row.Tag << "\t" << row.Name << "\t" << (row.Ok ? row.Value : "---");
            // The unit's first character is tested so that fields without a unit end right after
            // the value, with no trailing blank.
            if (row.Ok && *UnitsOf(row.Tag))
                std::cout << " " << UnitsOf(row.Tag);
            std::cout << "\n";
        }
    }
    // The rows are printed in either case; status 1 tells a script that at least one of them has
    // no value.
    return failed ? ExitFailed : ExitOk;
}

} // namespace

void AddMotorCommands(TCommandMap& commands)
{
    // The catalogue is read from a data file, so this command takes no device or line options.
    commands["motors"] = { CmdMotors, "",
        {
            { "u", "VOLTS",
                "with --i: only motors whose current at VOLTS is above AMPS/12 and at most AMPS" },
            { "i", "AMPS", "(VOLTS in 200..280, 350..430 or 600..750; else none)" },
            { "p", "KW", "only motors with KW/12 < power <= KW" },
            { "search", "TEXT", "only motors whose type contains TEXT (any case)" },
            { "json", "", "print JSON instead of text" },
        },
        "list the motor catalogue, filtered",
        "Lists the motor catalogue (motors.csv in the data folder), one motor per line:\n"
        "type, power, sync. speed, fact. speed, current at 220/380/660 V, efficiency %,\n"
        "cos phi, Ms/Mn, Mmax/Mn, Is/In, moment of inertia J, torque (tab-separated)." };
    commands["motor"] = { CmdMotor, "",
        Options(DeviceOptionTable(),
            {
                { "motor", "N", "the motor, 0..4 (default: the first the type has)" },
                { "set", "FIELD=VALUE",
                    "write VALUE into the field's parameter (P, U, I, F, S, PP, CF) and read it back", false,
                    true },
                { "json", "", "print JSON instead of text" },
            }),
        "show or write a drive's motor data",
        "Reads a drive's motor data (the parameters tagged P, S, F, I, U, CF, PP) for\n"
        "motor N and prints one line per parameter: field, parameter name, value text.\n"
        "Every --set value is checked first: one that does not convert writes nothing.\n"
        "Exit status 1 when a parameter could not be read or written." };
}
