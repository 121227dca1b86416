// korvatune-cli's motor commands: the catalogue from a data folder, and a
// drive's motor data read and written against the simulated drive on a
// pseudo-terminal.
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

// Standard output and standard error apart, on the motor test data.
TCliRun RunMotorCli(const std::string& args, const std::string& data = kE2eMotorData)
{
    TCliRunOptions options;
    options.DataFolder = data;
    // Standard error stays out of r.Out here, so both streams can be compared exactly; merged, the
    // catalogue warning would sit in the middle of the table text.
    options.MergeErr = false;
    return RunCliLine(args, options);
}

TEST(CliMotors, CatalogueFilteredAsTheCatalogueWindowDoes)
{
    // Columns after the name are power in kW, synchronous and actual speed, current at 220, 380
    // and 660 V, efficiency, cos phi, three ratios, inertia and torque, in the order of the JSON
    // keys further down.
    const std::string ka71
        = "KA71A4\t0.55\t1500.00\t1390.00\t2.60\t1.50\t0.87\t71.00\t0.73\t2.00\t2.20\t4.50\t0.00130\t3.78\n";
    const std::string ka100 = "KA100L4\t4.00\t1500.00\t1440.00\t14.60\t8.50\t4.90\t84.00\t0.84\t2.00\t2."
                              "20\t6.00\t0.0110\t26.50\n";
    const std::string kb160 = "KB160M4\t15.00\t1500.00\t1460.00\t52.00\t30.00\t17.30\t90.00\t0.86\t2.00\t2."
                              "30\t7.00\t0.100\t98.00\n";
    // Just the name and the power survive from this row. Its zero currents keep it out of the runs
    // that give a voltage, while 2.20 kW lets it through the power filter.
    const std::string broken = "BROKEN\t2.20\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0."
                               "00000000\t0.00000000\n";
    // The filter has a floor as well as a ceiling. With --u 230 --i 50 the 220 V current counts:
    // KA100L4 with 14.60 A stays, KB160M4 with 52.00 A is too big and KA71A4 with 2.60 A too
    // small. With --u 380 --i 10 the next column counts, and 1.50 A and 8.50 A both pass.
    struct {
        std::string args;
        std::string out;
    } cases[] = {
        { "motors", ka71 + ka100 + kb160 + broken },
        { "motors --p 12 --i 5", ka100 + broken }, // U 0: power only
        { "motors --u 380 --i 10", ka71 + ka100 },
        { "motors --u 230 --i 50", ka100 },
        { "motors --u 690 --i 20", ka100 + kb160 },
        { "motors --search ka", ka71 + ka100 },
        { "motors --u 380 --i 10 --search kb", "" },
    };
    // The warning is expected on every run, even the one that lists nothing, because it comes from
    // reading the catalogue and not from the rows shown. It does not change the exit status.
    for (const auto& c : cases) {
        const TCliRun r = RunMotorCli(c.args);
        EXPECT_EQ(r.Status, 0) << c.args << r.Err;
        EXPECT_EQ(r.Out, c.out) << c.args;
        // The broken line is a warning; its motor is listed with what was read.
        EXPECT_EQ(r.Err, "korvatune-cli: motors.csv: \"two\" is an invalid integer (line 5)\n") << c.args;
    }
    // The search matches inside the name, here 160 in KB160M4, and "ka" above finds KA71A4, so
    // case does not matter. JSON adds pole pairs and frequency, which the table leaves out, and
    // drops trailing zeros.
    const TCliRun json = RunMotorCli("motors --search 160 --json");
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Out,
        "[{\"name\":\"KB160M4\",\"power\":15,\"polePairs\":2,\"syncSpeed\":1500,\"factSpeed\":1460,"
        "\"i220\":52,\"i380\":30,\"i660\":17.3,\"efficiency\":90,\"cosPhi\":0.86,\"msMn\":2,"
        "\"mmaxMn\":2.3,\"isIn\":7,\"inertia\":0.1,\"torque\":98,\"frequency\":50}]\n");

    // This folder serves as the one without a motors.csv. A missing catalogue is a failure of the
    // run, status 1; an option value that cannot be used is a usage error, status 2.
    const std::string noCatalogue = kE2eData;
    const TCliRun missing = RunMotorCli("motors", noCatalogue);
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "korvatune-cli: no motor catalogue " + noCatalogue + "/motors.csv\n");
    EXPECT_EQ(RunMotorCli("motors --p lots").Status, 2);
    EXPECT_EQ(RunMotorCli("motors --u -1").Status, 2);
    EXPECT_EQ(RunMotorCli("motors --help").Status, 0);
}

// The simulated drive of TM1, its power factor register refusing access
// when asked to.
class TMotorSim : public TSimOnPty
{
public:
    // Slave address 4 has to agree with the --addr 4 in Options(), or the simulated drive would
    // not answer the commands.
    explicit TMotorSim(bool refuseCosPhi = false)
        : TSimOnPty(4, { 38400, 'E', "1" }, "TM1", kE2eMotorData)
    {
        // Register 206 is MOT_CF. It answers with Modbus exception 4, for reads and writes alike,
        // while its neighbours keep working.
        if (refuseCosPhi)
            Slave.ChangeFaults([](TSlaveFaults& f) { f.ExceptionRegs[206] = 4; });
    }
    std::string Options() const { return "--type TM1 " + LineOptions() + " --addr 4"; }
};

TEST(CliMotor, ShowsAndWritesTheMotorDataOfTheDrive)
{
    // One drive serves the whole test, so what one run writes is the starting point of the next;
    // the steps cannot be reordered freely.
    TMotorSim sim;
    const std::string motor0 = "P\tMOT_P\t4.00 kW\n"
                               "S\tMOT_S\t1440 rpm\n"
                               "F\tMOT_F\t50.00 Hz\n"
                               "I\tMOT_I\t8.60 A\n"
                               "U\tMOT_U\t400 V\n"
                               "CF\tMOT_CF\t0.82\n"
                               "PP\tMOT_PP\t2\n";
    TCliRun r = RunMotorCli("motor " + sim.Options());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, motor0);
    // Motor 1 has power and voltage only.
    r = RunMotorCli("motor " + sim.Options() + " --motor 1 --json");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
        "{\"type\":\"TM1\",\"motor\":1,\"rows\":["
        "{\"field\":\"P\",\"name\":\"MOT2_P\",\"value\":\"1.50\",\"units\":\"kW\"},"
        "{\"field\":\"U\",\"name\":\"MOT2_U\",\"value\":\"230\",\"units\":\"V\"}]}\n");

    // Field names are taken in either case, and --set may be repeated for different fields. The
    // run ends by printing the whole table, untouched rows included.
    r = RunMotorCli("motor " + sim.Options() + " --set P=5.5 --set cf=0.86 --set PP=1");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
        "P\tMOT_P\t5.50 kW\nS\tMOT_S\t1440 rpm\nF\tMOT_F\t50.00 Hz\nI\tMOT_I\t8.60 A\n"
        "U\tMOT_U\t400 V\nCF\tMOT_CF\t0.86\nPP\tMOT_PP\t1\n");
    // Registers hold the value without its decimal point: 5.5 kW with two decimals is 550, 0.86 is
    // 86, and the pole pairs have no decimals.
    EXPECT_EQ(sim.Slave.Register(200), 550);
    EXPECT_EQ(sim.Slave.Register(206), 86);
    EXPECT_EQ(sim.Slave.Register(205), 1);

    // One value the register cannot hold: nothing at all is written.
    r = RunMotorCli("motor " + sim.Options() + " --set P=7.5 --set U=70000");
    // P=7.5 would be fine alone, yet register 200 still holds 550 afterwards: values are checked
    // together before the first write.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "korvatune-cli: U: \"70000\" is out of range for MOT_U (0 .. 65535)\n");
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(sim.Slave.Register(200), 550);
    r = RunMotorCli("motor " + sim.Options() + " --set F=fast");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "korvatune-cli: F: \"fast\" is an invalid float\n");

    // Status 2 is for what is wrong on any drive, status 1 for what this type lacks. Motor 2 lies
    // within 0..4 but TM1 does not have it; motor 5 is outside the range. A field given twice is
    // refused instead of letting the last one win.
    struct {
        std::string args;
        int status;
        std::string err;
    } failures[] = {
        { " --motor 2", 1, "korvatune-cli: TM1 has no motor 2\n" },
        { " --motor 5", 2, "korvatune-cli: --motor must be 0..4\n" },
        { " --set X=1", 2,
            "korvatune-cli: --set takes FIELD=VALUE with FIELD one of P, U, I, F, S, PP, CF: X=1\n" },
        { " --set P", 2,
            "korvatune-cli: --set takes FIELD=VALUE with FIELD one of P, U, I, F, S, PP, CF: P\n" },
        { " --set P=1 --set P=2", 2, "korvatune-cli: --set P is given twice\n" },
        { " --motor 1 --set I=3", 1, "korvatune-cli: I: Parameter for I1 not found\n" },
    };
    for (const auto& f : failures) {
        r = RunMotorCli("motor " + sim.Options() + f.args);
        EXPECT_EQ(r.Status, f.status) << f.args;
        EXPECT_EQ(r.Err, f.err) << f.args;
    }
    EXPECT_EQ(RunMotorCli("motor --type TM1 --addr 4 --port /dev/kt-none").Status, 1);
}

TEST(CliMotor, ARefusingRegisterShowsNoValueAndFails)
{
    TMotorSim sim(true);
    TCliRun r = RunMotorCli("motor " + sim.Options());
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("CF\tMOT_CF\t---\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("PP\tMOT_PP\t2\n"), std::string::npos) << r.Out; // the rest still read
    EXPECT_EQ(r.Err, "korvatune-cli: read error MOT_CF\n");

    // Unlike a bad value, a refusal by the drive does not hold back the other fields: S reaches
    // register 204 although CF fails, and the run still ends with status 1.
    r = RunMotorCli("motor " + sim.Options() + " --set CF=0.9 --set S=1450");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "korvatune-cli: write error 4 SLAVE DEVICE FAILURE MOT_CF\n");
    EXPECT_NE(r.Out.find("S\tMOT_S\t1450 rpm\n"), std::string::npos) << r.Out;
    EXPECT_EQ(sim.Slave.Register(204), 1450);
}

} // namespace
