// korvatune-cli's save-all, html and list against the simulated drive on a
// pseudo-terminal: a backup that download writes back, the HTML description
// over a template and the type listing.
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{

using TRun = TCliRun;

// u8path takes the name as UTF-8.
bool Exists(const std::string& path)
{
    return std::filesystem::exists(std::filesystem::u8path(path));
}

class CliDeviceFilesTest : public ::testing::Test
{
protected:
    // Appends the type, the address and the line options after the command's own arguments.
    // Passing another address, such as 9, gives a command that reaches the line but finds no drive
    // there.
    std::vector<std::string> OnLine(std::vector<std::string> args, const std::string& addr = "1")
    {
        for (const std::string& a :
            { std::string("--type"), std::string("TD1"), std::string("--addr"), addr })
            args.push_back(a);
        for (const std::string& a : Sim.LineArgs())
            args.push_back(a);
        return args;
    }

    // Slave is a reference into Sim, so Sim has to be declared first.
    TSimOnPty Sim { 1, { 115200, 'N', "1" } };
    TModbusSlave& Slave = Sim.Slave;
    TTempDir Dir;
};

TEST_F(CliDeviceFilesTest, SaveAllWritesABackupThatDownloadRestores)
{
    const TRun r = RunCli(OnLine({ "save-all", Dir.File("backup.ktp") }));
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("PASSWORD [103]: "), std::string::npos) << r.Out;
    // Six parameters in all: the failed one is register 103, which appears in the file as 0x0067
    // with a leading 0 for disabled. Its error 2 is the Modbus exception for an illegal data
    // address.
    EXPECT_NE(r.Out.find("5 read, 1 failed, saved "), std::string::npos) << r.Out;
    // The write-only register cannot be read: a disabled entry with its error.
    EXPECT_EQ(Dir.Read("backup.ktp"),
        "KTP\r\nDEVICE=TD1\r\n#DEVICE TD1 Test drive 1\r\n1,0x1000,0\r\n1,0x1001,1\r\n"
        "1,0x0064,100\r\n1,0x0065,1\r\n1,0x0066,65531\r\n0,0x0067,0,!Error:2\r\n");

    // Two registers are moved away from the saved values; otherwise the checks after the download
    // would pass even if it wrote nothing.
    Slave.SetRegister(100, 5);
    Slave.SetRegister(102, 9);
    std::vector<uint16_t> written;
    // Set only now, so the list holds the registers the download writes.
    Slave.OnWrite = [&](uint16_t reg, uint16_t) { written.push_back(reg); };
    const TRun restore = RunCli(OnLine({ "download", Dir.File("backup.ktp") }));
    EXPECT_EQ(restore.Status, 0) << restore.Out;
    EXPECT_EQ(Slave.Register(100), 100);
    EXPECT_EQ(Slave.Register(102), 65531);
    // The disabled entry carries the value 0. Writing it back would replace the password with 0,
    // so download must leave register 103 alone.
    EXPECT_EQ(std::count(written.begin(), written.end(), 103), 0);
}

// The earlier content must survive: a failed backup may not truncate or replace a good one.
TEST_F(CliDeviceFilesTest, SaveAllWithoutADriveWritesNothing)
{
    Dir.Write("backup.ktp", "old");
    const TRun r = RunCli(OnLine({ "save-all", Dir.File("backup.ktp") }, "9"));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("korvatune-cli: no register answered, no file written"), std::string::npos) << r.Out;
    EXPECT_EQ(Dir.Read("backup.ktp"), "old");
}

TEST_F(CliDeviceFilesTest, SaveAllIntoAFolderThatIsNotThere)
{
    const TRun r = RunCli(OnLine({ "save-all", Dir.File("none/backup.ktp") }));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("korvatune-cli: "), std::string::npos) << r.Out;
    // The missing folder is an error and is not created on the way.
    EXPECT_FALSE(Exists(Dir.File("none")));
}

// The template is one line, repeated for each parameter with its name, address and resolution
// filled in. The headings, the list of a parameter's choices and the surrounding html tags come
// from the command itself.
TEST_F(CliDeviceFilesTest, HtmlOverATemplate)
{
    Dir.Write("t.tpl", "<p>{pname} {ADDR} {res}</p>");
    const TRun r = RunCli({ "html", Dir.File("d.html"), "--type", "TD1", "--template", Dir.File("t.tpl") });
    EXPECT_EQ(r.Status, 0) << r.Out;
    const std::string html = Dir.Read("d.html");
    EXPECT_EQ(html.substr(0, 8), "<html>\r\n");
    EXPECT_NE(html.find("<h2>\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 G1 : Settings</h2>\r\n"),
        std::string::npos);
    // PASSWORD is the last parameter, so this also checks how the page is closed after it.
    EXPECT_NE(html.find("<p>PASSWORD 0x0067 1</p>\r\n<br>\r\n</html>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>ACC_TIME 0x0064 0.1</p>\r\n<p>CTRL_MODE 0x0065 "
                        "1</p>\r\n<ul>\r\n<li>Mode</li>\r\n<ul>\r\n<li>0 : 0 : V/f</li>"),
        std::string::npos)
        << html;
    // Nine characters are the closing tag's seven plus the line end.
    EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
}

// Without --template the command looks for param.tpl. The message must name that file, and no
// empty page may be left behind.
TEST_F(CliDeviceFilesTest, HtmlWithoutItsTemplateFailsAndWritesNothing)
{
    // The test data folder has no param.tpl.
    const TRun r = RunCli({ "html", Dir.File("d.html"), "--type", "TD1" });
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("param.tpl"), std::string::npos) << r.Out;
    EXPECT_FALSE(Exists(Dir.File("d.html")));
}

TEST_F(CliDeviceFilesTest, ListWritesTheTypeListing)
{
    const TRun r = RunCli({ "list", Dir.File("TD1.lst"), "--type", "TD1" });
    EXPECT_EQ(r.Status, 0) << r.Out;
    // The first 51 characters are the group line (9), the whole OUT_FREQ line (37) and the first 5
    // of the next, enough to check the order, the tabs and the line ends.
    EXPECT_EQ(Dir.Read("TD1.lst").substr(0, 51), "GroupG0\r\np\tFLOAT  OUT_FREQ  Output frequency\r\np\tBIT");
}

// Status 0 is for help, 2 for a command line that is incomplete or has too many files, and 1 for a
// well-formed one that fails, here on an unknown type.
TEST_F(CliDeviceFilesTest, UsageAndHelp)
{
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        const char* Text;
    };
    const TCase cases[] = {
        { { "save-all", "--help" }, 0, "save-all OUT.ktp --type TYPE --addr A" },
        { { "html", "--help" }, 0, "html OUT.html --type TYPE [--template FILE]" },
        { { "list", "--help" }, 0, "list OUT.lst --type TYPE" },
        { { "save-all", "--type", "TD1", "--addr", "1" }, 2, "save-all needs one output file" },
        { { "html", "a", "b", "--type", "TD1" }, 2, "html needs one output file" },
        { { "list", "x.lst" }, 2, "--type" },
        { { "list", "x.lst", "--type", "NOPE" }, 1, "unknown device type NOPE" },
    };
    for (const TCase& c : cases) {
        const TRun r = RunCli(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0] << ": " << r.Out;
        EXPECT_NE(r.Out.find(c.Text), std::string::npos) << r.Out;
    }
}

} // namespace
