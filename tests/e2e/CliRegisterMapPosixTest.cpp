// korvatune-cli import-map: a register map becomes a device type that the
// other commands use against the simulated drive built from it; a map with
// errors leaves the data folder as it was.
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace
{

// A data folder of its own: a copy of the test database.
class TDataCopy
{
public:
    // import-map adds to the data folder, so it works on a copy and the shared test database stays
    // as it is. The copy sits in a subfolder, which keeps the maps a test writes next to it out of
    // Snapshot().
    TDataCopy()
    {
        fs::create_directories(fs::u8path(Dir.File("data")));
        for (const auto& e : fs::directory_iterator(fs::u8path(kE2eData)))
            fs::copy_file(e.path(), fs::u8path(Dir.File("data")) / e.path().filename());
    }
    std::string Folder() const { return Dir.File("data"); }
    std::string File(const std::string& name) const { return Dir.File("data/" + name); }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        // Comparing two of these maps finds added, removed and changed files alike, and the sorted
        // keys make the order of the directory listing irrelevant.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(fs::u8path(Folder()))) {
            std::string bytes;
            ReadFileBytes(e.path().u8string(), bytes);
            files[e.path().filename().u8string()] = bytes;
        }
        return files;
    }
    TTempDir Dir;
};

TCliRun RunCli(const std::string& data, const std::vector<std::string>& args)
{
    TCliRunOptions options;
    options.DataFolder = data;
    // The leading :: is needed: without it the lookup would stop at this function, whose
    // parameters are in another order.
    return ::RunCli(args, options);
}

// Mixes the spellings an import has to cope with: a remark before the header, semicolons with
// decimal commas, a scale as 0,1 or as 1/100, a bit list with = and ; (quoted, since ; also
// separates the columns) and a value list with : and |. Empty cells leave unit, scale or type to
// their defaults.
const char* const kPumpMap = "# Pump controller PC-7, holding registers\r\n"
                             "Register;Name;Description;Unit;Scale;Type;Access;Group;List;Bits;Default\r\n"
                             "40001;Flow;Flow rate;l/s;0,1;uint16;R;Actual;;;12,3\r\n"
                             "40002;Head;Pressure head;m;1/100;int16;R;Actual;;;-1,25\r\n"
                             "40003;State;Pump state;;;;R;Actual;;\"0=Ready;1=Run;3=Alarm\";3\r\n"
                             "40011;Mode;Control mode;;;;RW;Settings;\"0:Off|1:Manual|2:Auto\";;Auto\r\n"
                             "40012;Max speed;Speed limit;rpm;;;RW;Settings;;;2900\r\n";

TEST(CliRegisterMap, ImportedTypeServesTheMapsTexts)
{
    TDataCopy data;
    data.Dir.Write("pump.csv", kPumpMap);
    const TCliRun imported = RunCli(
        data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "PC-7", "--title", "Pump PC-7" });
    // The rest of the test uses the imported type, so there is no point in going on without it.
    ASSERT_EQ(imported.Status, 0) << imported.Out;
    EXPECT_NE(imported.Out.find("PC-7: 5 parameters, 0 warnings, written to " + data.File("PC-7.param")),
        std::string::npos)
        << imported.Out;
    EXPECT_NE(imported.Out.find("addresses: Modicon references"), std::string::npos) << imported.Out;

    const TCliRun checked = RunCli(data.Folder(), { "check", data.File("PC-7.param") });
    EXPECT_EQ(checked.Status, 0) << checked.Out;
    EXPECT_EQ(checked.Out, "PC-7.param: 2 groups, 5 parameters, no errors\n");
    const TCliRun types = RunCli(data.Folder(), { "types" });
    EXPECT_NE(types.Out.find("Imported register maps\tPC-7\tPump PC-7\n"), std::string::npos) << types.Out;

    // The simulated drive is built from the imported type in the copied folder, so the Default
    // column becomes its starting registers, and the texts below pass through the map twice: once
    // to raw values and once back.
    TSimOnPty sim(4, { 9600, 'N', "1" }, "PC-7", data.Folder());
    const std::vector<std::string> line = Words("--type PC-7 " + sim.LineOptions() + " --addr 4");
    // Flow's 12,3 at scale 0,1 is raw 123 and reads as 12.3. Head's -1,25 at 1/100 is raw -125, so
    // the sign has to survive the 16-bit register. State 3 has bits 0 and 1 set, hence Ready+Run
    // and not Alarm, which is bit 3. Mode's default is given by name, and the space in "Max speed"
    // becomes an underscore.
    const struct {
        const char* param;
        const char* text;
    } cases[] = {
        { "Flow", "12.3\n" },
        { "Head", "-1.25\n" },
        { "State", "3 : Ready+Run\n" },
        { "Mode", "2 : Auto\n" },
        { "Max_speed", "2900\n" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = { "get", "--param", c.param };
        args.insert(args.end(), line.begin(), line.end());
        const TCliRun got = RunCli(data.Folder(), args);
        EXPECT_EQ(got.Status, 0) << c.param << ": " << got.Out;
        EXPECT_EQ(got.Out, c.text) << c.param;
    }
    // The Modicon reference 40011 is register 10.
    std::vector<std::string> read = { "read", "--reg", "10" };
    // A raw read needs no type, so this checks the address without help from the map: 40001 is
    // register 0, 40011 is register 10, and Mode holds 2 for Auto.
    const std::vector<std::string> lineOnly = Words(sim.LineOptions() + " --addr 4");
    read.insert(read.end(), lineOnly.begin(), lineOnly.end());
    EXPECT_EQ(RunCli(data.Folder(), read).Out, "2\n");

    // A second import of the type needs --force.
    const auto before = data.Snapshot();
    const TCliRun again
        = RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "PC-7" });
    EXPECT_EQ(again.Status, 1);
    EXPECT_EQ(again.Out, "korvatune-cli: the device type PC-7 exists already; --force replaces it\n");
    EXPECT_EQ(data.Snapshot(), before);
    const TCliRun forced
        = RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "PC-7", "--force" });
    EXPECT_EQ(forced.Status, 0) << forced.Out;
    std::string list;
    ASSERT_TRUE(ReadFileBytes(data.File("devices.list"), list));
    // The first and the last match being at the same place means that the forced import replaced
    // the entry instead of adding another.
    EXPECT_EQ(list.find("DEVICE=PC-7"), list.rfind("DEVICE=PC-7")) << "listed once";
    // A shipped type too.
    EXPECT_EQ(RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "TD1" }).Status, 1);
}

TEST(CliRegisterMap, OutWritesOnlyTheFile)
{
    TDataCopy data;
    data.Dir.Write("pump.csv", kPumpMap);
    const auto before = data.Snapshot();
    const std::string out = data.Dir.File("pump.param");
    // With --out the parameter file goes to the given path, and the type is not entered in the
    // data folder's device list.
    const TCliRun r
        = RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "PC7", "--out", out });
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_TRUE(FileExists(out));
    EXPECT_EQ(data.Snapshot(), before);
    // The type is still unknown to the data folder, so this refusal is about the output file that
    // already exists.
    EXPECT_EQ(
        RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "PC7", "--out", out })
            .Status,
        1);
}

// Every bad map: exit 1 with the errors by line, and the data folder exactly
// as it was.
TEST(CliRegisterMap, BadMapsWriteNothing)
{
    TDataCopy data;
    std::string rows = "address,name,units\n";
    for (int i = 0; i < 70000; ++i)
        rows += IntToStr(i) + ",R" + IntToStr(i) + ",V\n";
    // The binary case gives its length because the text contains zero bytes, at which a plain C
    // string would end; the 11 bytes include the literal's own final zero. The literal is split
    // after \x7f since the E that follows would otherwise be read as another hex digit.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        { "binary",
            std::string("\x7f"
                        "ELF\x02\x01\x01\0\0\0",
                11),
            "map.csv: line 1: this is not a text file" },
        { "header only", "address;name;units\r\n", "map.csv: line 1: the map has a header but no registers" },
        { "duplicate address", "address,name\n1,A\n1,B\n",
            "map.csv: line 3, column \"address\": register 1 (1) is also on line 2" },
        { "70,000 rows", rows, "map.csv: line 65538: the map has more than 65536 registers" },
    };
    // One snapshot serves all the cases: a map that left something behind would also show up in
    // the runs after it.
    const auto before = data.Snapshot();
    for (const auto& c : cases) {
        data.Dir.Write("map.csv", c.bytes);
        const TCliRun r = RunCli(data.Folder(), { "import-map", data.Dir.File("map.csv"), "--type", "BAD" });
        EXPECT_EQ(r.Status, 1) << c.what;
        EXPECT_NE(r.Out.find(c.message), std::string::npos) << c.what << ": " << r.Out;
        EXPECT_NE(r.Out.find("nothing written"), std::string::npos) << c.what;
        EXPECT_EQ(data.Snapshot(), before) << c.what;
    }
    // 100 MB, sparse: refused by its size.
    data.Dir.Write("map.csv", "address,name\n1,A\n");
    // The file begins as a valid map with one register, and growing it to 100 MB fills the rest
    // with zeros. The message about the size shows that the limit is applied ahead of any
    // complaint about the contents.
    fs::resize_file(fs::u8path(data.Dir.File("map.csv")), 100u * 1024 * 1024);
    const TCliRun big = RunCli(data.Folder(), { "import-map", data.Dir.File("map.csv"), "--type", "BAD" });
    EXPECT_EQ(big.Status, 1);
    EXPECT_NE(big.Out.find("map.csv: the file is larger than 16 MB"), std::string::npos) << big.Out;
    EXPECT_EQ(data.Snapshot(), before);
}

TEST(CliRegisterMap, Usage)
{
    TDataCopy data;
    data.Dir.Write("pump.csv", kPumpMap);
    const TCliRun help = RunCli(data.Folder(), { "import-map", "--help" });
    EXPECT_EQ(help.Status, 0);
    // rfind with position 0 can match at the very start alone, so this is a test for how the text
    // begins; the rest of the help may change freely.
    EXPECT_EQ(help.Out.rfind("Usage: korvatune-cli import-map MAP.csv --type NAME", 0), 0u) << help.Out;
    EXPECT_EQ(RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv") }).Status, 2);
    EXPECT_EQ(RunCli(data.Folder(), { "import-map", "--type", "X" }).Status, 2);
    // The type name becomes a file name in the data folder, as PC-7 became PC-7.param, so one with
    // a path in it is refused as a usage error before anything is imported.
    const TCliRun badName
        = RunCli(data.Folder(), { "import-map", data.Dir.File("pump.csv"), "--type", "../x" });
    EXPECT_EQ(badName.Status, 2);
    EXPECT_EQ(badName.Out.rfind("korvatune-cli: --type ../x: ", 0), 0u) << badName.Out;
    // A map file that does not exist is a failure of the run, status 1, since the command line
    // itself is well formed.
    EXPECT_EQ(RunCli(data.Folder(), { "import-map", data.Dir.File("missing.csv"), "--type", "X" }).Status, 1);
}

} // namespace
