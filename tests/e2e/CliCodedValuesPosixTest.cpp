// korvatune-cli against a simulated drive whose rated current is scaled by
// its size code (DRIVE_SIZE): the commands read the size first and show the
// drive's value; when the size register does not answer, the value is named
// as not read and never shown or written with the default scale.
#include "app/KtFiles.h"

#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace
{

const std::string kCodedData = std::string(KT_TEST_DATA_DIR) + "/e2e/coded-data";
// 16 in decimal, which is how the dump range and the parameter files below write it.
constexpr uint16_t SizeReg = 0x10;
constexpr uint16_t CurrentReg = 2;

// The simulated drive and the commands use the same data folder, so both work from one description
// of TC1.
class CliCodedValues : public ::testing::Test
{
protected:
    CliCodedValues()
        : Sim(1, { 19200, 'E', "1" }, "TC1", kCodedData)
    {
    }
    // korvatune-cli with the test type's options, standard error apart.
    TCliRun Run(const std::string& line)
    {
        // With standard error kept apart, a test can require that Out holds nothing but the value,
        // or nothing at all.
        TCliRunOptions options;
        options.DataFolder = kCodedData;
        options.MergeErr = false;
        return RunCliLine(line + " --type TC1 --addr 1 " + Sim.LineOptions(), options);
    }
    void SilenceSize()
    {
        // Only this register stays silent, so a read of it times out while the others still
        // answer. That separates a missing size from a missing drive.
        Sim.Slave.ChangeFaults([](TSlaveFaults& f) { f.SilentRegs = { SizeReg }; });
    }

    TSimOnPty Sim;
    TTempDir Dir;
};

// The three commands build on each other: raw 950 reads as 9.50, setting 9.6 stores 960, and watch
// then reports that 960 as 9.60.
TEST_F(CliCodedValues, AHealthyDriveGivesTheValueItsSizeSelects)
{
    const TCliRun get = Run("get --param DRIVE_I_RATED");
    EXPECT_EQ(get.Status, 0) << get.Err;
    EXPECT_EQ(get.Out, "9.50\n");
    const TCliRun set = Run("set --param DRIVE_I_RATED --value 9.6");
    EXPECT_EQ(set.Status, 0) << set.Err;
    EXPECT_EQ(Sim.Slave.Register(CurrentReg), 960);
    const TCliRun watch = Run("watch --group G0 --count 1 --json");
    EXPECT_EQ(watch.Status, 0) << watch.Err;
    EXPECT_NE(watch.Out.find(
                  "\"name\":\"DRIVE_I_RATED\",\"addr\":\"0x0002\",\"ok\":true,\"raw\":960,\"text\":\"9.60\""),
        std::string::npos)
        << watch.Out;
}

// Out must be empty, not merely free of a wrong number, since a script reading standard output
// would take whatever is there as the value.
TEST_F(CliCodedValues, GetOfAValueWhoseSizeIsSilentNamesTheSizeAndPrintsNoNumber)
{
    SilenceSize();
    const TCliRun r = Run("get --param DRIVE_I_RATED");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "korvatune-cli: DRIVE_I_RATED: not read: DRIVE_SIZE could not be read (timeout)\n");
    // a value that needs nothing else still reads
    const TCliRun plain = Run("get --param ACC_TIME");
    EXPECT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(plain.Out, "10.0\n");
}

TEST_F(CliCodedValues, SetOfAValueWhoseSizeIsSilentWritesNothing)
{
    SilenceSize();
    const TCliRun r = Run("set --param DRIVE_I_RATED --value 9.5");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(
        r.Err, "korvatune-cli: DRIVE_I_RATED: DRIVE_SIZE could not be read (timeout), nothing written\n");
    // The register as the drive holds it: its raw read needs no scale.
    TCliRunOptions options;
    options.DataFolder = kCodedData;
    // Calls RunCliLine directly because Run would add --type, and this read should go by register
    // number alone. 950 is the value the drive started with, so the refused set left it untouched.
    const TCliRun back = RunCliLine("read --addr 1 --reg 2 " + Sim.LineOptions(), options);
    EXPECT_EQ(back.Status, 0) << back.Out;
    EXPECT_EQ(back.Out, "950\n");
}

TEST_F(CliCodedValues, WatchDumpAndCompareNameTheSilentSize)
{
    SilenceSize();
    const TCliRun watch = Run("watch --group G0 --count 1");
    // A partly read group still counts as success for watch, whereas get of the one unreadable
    // value ends with status 1.
    EXPECT_EQ(watch.Status, 0) << watch.Err; // ACC_TIME was read
    EXPECT_NE(watch.Out.find("DRIVE_I_RATED  not read: DRIVE_SIZE could not be read (timeout)\n"),
        std::string::npos)
        << watch.Out;

    // The range 0 to 16 takes in both the current and its size register.
    const TCliRun dump = Run("dump " + Dir.File("d.csv") + " --from 0 --to 16");
    EXPECT_EQ(dump.Status, 0) << dump.Err;
    EXPECT_NE(
        dump.Err.find("DRIVE_I_RATED: not read: DRIVE_SIZE could not be read (timeout)\n"), std::string::npos)
        << dump.Err;
    const std::string csv = Dir.Read("d.csv");
    // The raw columns stay filled, 950 being 0x03B6, because the register itself did answer. Only
    // the scaled text is replaced by the reason.
    EXPECT_NE(csv.find("2; 0x0002;950;0x03B6;DRIVE_I_RATED;\"Drive rated output current\";\"not read: "
                       "DRIVE_SIZE could not be read (timeout)\""),
        std::string::npos)
        << csv;

    // The file has no entry for register 16, so its own 900 cannot be scaled either, and the
    // reason given for the file side is the drive's timeout. Register 3 matches the drive, which
    // leaves one difference out of two.
    Dir.Write("set.ktp", "KTP\r\nDEVICE=TC1\r\n1,2,900,\r\n1,3,100,\r\n");
    const TCliRun compare = Run("compare " + Dir.File("set.ktp"));
    EXPECT_EQ(compare.Status, 0) << compare.Err;
    EXPECT_EQ(compare.Out,
        "DRIVE_I_RATED\tfile not read: DRIVE_SIZE could not be read (timeout)\tdrive not read: DRIVE_SIZE "
        "could not be read (timeout)\n1 of 2 parameters differ\n");

    // 95.00 is raw 950 shown ten times too large, the figure that would appear if the value were
    // scaled without its size.
    for (const TCliRun* r : { &watch, &dump, &compare })
        EXPECT_EQ(r->Out.find("95.00"), std::string::npos) << r->Out;
}

// No drive: the file's own size code scales its current.
TEST_F(CliCodedValues, ExportCodesWithTheFilesOwnSize)
{
    // The size code is listed after the current it scales, so the export cannot depend on the
    // order of entries. part.ktp leaves the size out to get the unread case.
    Dir.Write("all.ktp", "KTP\r\nDEVICE=TC1\r\n1,2,950,\r\n1,16,2,\r\n");
    Dir.Write("part.ktp", "KTP\r\nDEVICE=TC1\r\n1,2,950,\r\n");
    TCliRunOptions options;
    options.DataFolder = kCodedData;
    options.MergeErr = false;
    const TCliRun all
        = RunCliLine("export " + Dir.File("all.ktp") + " --csv " + Dir.File("all.csv"), options);
    EXPECT_EQ(all.Status, 0) << all.Err;
    EXPECT_EQ(all.Err, "");
    EXPECT_NE(
        Dir.Read("all.csv").find("1|2|DRIVE_I_RATED|Drive rated output current|9.50|A|"), std::string::npos);
    const TCliRun part
        = RunCliLine("export " + Dir.File("part.ktp") + " --csv " + Dir.File("part.csv"), options);
    // The export still succeeds: the row is kept with the reason in place of the value, and the
    // same reason goes to standard error.
    EXPECT_EQ(part.Status, 0) << part.Err;
    EXPECT_EQ(part.Err, "DRIVE_I_RATED: not read: DRIVE_SIZE could not be read (not in the file)\n");
    EXPECT_NE(Dir.Read("part.csv")
                  .find("1|2|DRIVE_I_RATED|Drive rated output current|not read: DRIVE_SIZE could not be read "
                        "(not in the file)|A|"),
        std::string::npos);
}

} // namespace
