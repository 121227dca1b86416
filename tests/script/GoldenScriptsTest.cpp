// Walks tests/scripts/*.pp. Each script says what it must do in comments:
//   // expect: TEXT                   one line of output (ShowMessage, Logw), in order
//   // expect error: L:C: TEXT        compiling fails with this error; one line
//                                     per error, all of them, in order
//   // expect runtime error: L:C: TEXT  the run ends with this error
//   // expect hint: L:C: TEXT         the compiler gives this hint
// Scripts that talk to a drive describe it:
//   // device: FILE                   a description file beside the script
//   // register: REG = VALUE          a register of the fake drive
//   // silent: REG                    a register the drive never answers
//   // expect register: REG = VALUE   the register's value after the run
//   // expect log: SOURCE: TEXT       a log line of that source; all lines of
//                                     each source named, in order
#include "FakeDrive.h"
#include "LogCapture.h"

#include "QuickModbus.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/DataFiles.h"
#include "model/ParamParser.h"
#include "script/ScriptApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{

namespace fs = std::filesystem;

// File names are appended straight to this, so the trailing slash has to stay.
const std::string ScriptDir = std::string(KT_TEST_DATA_DIR) + "/scripts/";

// An empty field is itself an expectation: a script with no directives must compile, run to its
// end and print nothing.
struct TExpectations {
    std::vector<std::string> Output;
    std::vector<std::string> Errors; // "L:C: text"
    // A run ends with one error at most, so a second directive of this kind replaces the first.
    std::string Runtime; // "L:C: text"
    std::vector<std::string> Hints;
    std::string DeviceFile;
    std::vector<std::pair<uint16_t, uint16_t>> Registers;
    std::vector<uint16_t> Silent;
    std::vector<std::pair<uint16_t, uint16_t>> After;
    std::vector<std::string> LogSources;
    std::vector<std::string> Log; // "source\ttext"
};

// Matches only a comment that fills its line. The colon is part of the head, so "expect" does not
// match "// expect error: ..." and the order of tests in ReadExpectations does not matter. "  //
// expect: 15 10" with tag "expect" gives "15 10".
bool Directive(const std::string& line, const std::string& tag, std::string& rest)
{
    const std::string t = Trim(line);
    const std::string head = "// " + tag + ":";
    if (t.compare(0, head.size(), head) != 0)
        return false;
    rest = t.substr(head.size());
    // Only one space is dropped; further leading spaces belong to the expected text. Trailing ones
    // are already gone with the Trim.
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    return true;
}

// Turns "REG = VALUE" into a pair; spaces around either number are trimmed and the casts keep the
// low 16 bits.
std::pair<uint16_t, uint16_t> RegValue(const std::string& s)
{
    const size_t eq = s.find('=');
    return { static_cast<uint16_t>(StrToInt(Trim(s.substr(0, eq)))),
        static_cast<uint16_t>(StrToInt(Trim(s.substr(eq + 1)))) };
}

// Lines that match no tag, the script's own code among them, are passed over.
TExpectations ReadExpectations(const std::string& text)
{
    TExpectations e;
    for (const std::string& line : SplitLines(text)) {
        std::string r;
        if (Directive(line, "expect", r))
            e.Output.push_back(r);
        else if (Directive(line, "expect error", r))
            e.Errors.push_back(r);
        else if (Directive(line, "expect runtime error", r))
            e.Runtime = r;
        else if (Directive(line, "expect hint", r))
            e.Hints.push_back(r);
        else if (Directive(line, "device", r))
            e.DeviceFile = r;
        else if (Directive(line, "register", r))
            e.Registers.push_back(RegValue(r));
        else if (Directive(line, "silent", r))
            e.Silent.push_back(static_cast<uint16_t>(StrToInt(r)));
        else if (Directive(line, "expect register", r))
            e.After.push_back(RegValue(r));
        else if (Directive(line, "expect log", r)) {
            // Split at the first ": ", so the text may hold further colons. "TScriptForm.Run:
            // start" becomes "TScriptForm.Run\tstart", the form in which TLogCapture::WithSource
            // returns a line.
            const size_t colon = r.find(": ");
            const std::string source = r.substr(0, colon);
            // Each source is listed once, in order of first mention, or its captured lines would
            // be gathered twice.
            if (std::find(e.LogSources.begin(), e.LogSources.end(), source) == e.LogSources.end())
                e.LogSources.push_back(source);
            e.Log.push_back(source + "\t" + (colon == std::string::npos ? "" : r.substr(colon + 2)));
        }
    }
    return e;
}

std::string At(const KtScript::TScriptPos& p, const std::string& text)
{
    return std::to_string(p.Line) + ":" + std::to_string(p.Col) + ": " + text;
}

std::vector<std::string> ScriptFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ScriptDir))
        if (entry.path().extension() == ".pp")
            names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order; sorting keeps the test order the
    // same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

class GoldenScript : public ::testing::TestWithParam<std::string>
{
};

TEST_P(GoldenScript, BehavesAsItsCommentsSay)
{
    std::string text;
    ASSERT_TRUE(ReadFileBytes(ScriptDir + GetParam(), text));
    const TExpectations ex = ReadExpectations(text);

    // Locals are destroyed in reverse, so the script goes before the context it points to, and the
    // context before the device and master whose addresses it holds.
    TFakeDrive drive(1);
    TQuickModbus master(drive.Factory());
    std::unique_ptr<TKtDevice> device;
    TDeviceContext context;
    TDeviceScript script;
    if (!ex.DeviceFile.empty()) {
        std::string desc;
        ASSERT_TRUE(ReadFileBytes(ScriptDir + ex.DeviceFile, desc));
        device = std::make_unique<TKtDevice>();
        TKtMemoryStream stream(desc);
        TParamParser parser(ex.DeviceFile, stream, *device);
        parser.Parse();
        for (const auto& r : ex.Registers)
            drive.Slave().DefineRegister(r.first, r.second);
        for (uint16_t r : ex.Silent)
            drive.Slave().Faults().SilentRegs.insert(r);
        master.SetComParam("COM3,115200,N,1");
        context.Modbus = &master;
        context.Address = 1;
        context.Device = device.get();
        script.DeviceContext = &context;
    }
    // Starts after the device set-up but before LoadText and Compile, so a script can expect log
    // lines of its own compilation.
    TLogCapture log;
    std::vector<std::string> output;
    script.Output = [&output](const std::string& s) { output.push_back(s); };
    script.LoadText(text);
    const bool compiled = script.Compile();
    std::vector<std::string> errors;
    std::vector<std::string> hints;
    for (const auto& m : script.Messages()) {
        if (m.Kind == KtScript::TScriptMessage::Error)
            errors.push_back(At(m.Pos, m.Text));
        if (m.Kind == KtScript::TScriptMessage::Hint)
            hints.push_back(At(m.Pos, m.Text));
    }
    // A script that expects errors ends here: its output, hint, register and log directives are
    // not looked at. The error list must match in full, so an extra error fails too.
    if (!ex.Errors.empty()) {
        EXPECT_FALSE(compiled);
        EXPECT_EQ(errors, ex.Errors);
        return;
    }
    ASSERT_TRUE(compiled) << (errors.empty() ? std::string() : errors[0]);
    // Hints are only searched for; one that the script does not mention is no failure.
    for (const std::string& h : ex.Hints)
        EXPECT_NE(std::find(hints.begin(), hints.end(), h), hints.end()) << "missing hint " << h;
    const bool ran = script.Run();
    if (!ex.Runtime.empty()) {
        EXPECT_FALSE(ran);
        // Stops the test here on null, since the next line dereferences the pointer.
        ASSERT_NE(script.LastError(), nullptr);
        EXPECT_EQ(At(script.LastError()->Pos, script.LastError()->what()), ex.Runtime);
    } else {
        EXPECT_TRUE(ran) << script.RunError();
    }
    // Checked after a runtime error as well: the lines printed before the failure must still be
    // there.
    EXPECT_EQ(output, ex.Output);
    for (const auto& r : ex.After)
        EXPECT_EQ(drive.Slave().Register(r.first), r.second) << "register " << r.first;
    // Lines are gathered source by source, in the order of LogSources, so a script must keep the
    // directives of one source together. Directives for A, B, A would be compared with lines
    // ordered A, A, B.
    std::vector<std::string> logged;
    for (const std::string& source : ex.LogSources)
        for (const std::string& line : log.WithSource(source))
            logged.push_back(line);
    EXPECT_EQ(logged, ex.Log);
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScript, ::testing::ValuesIn(ScriptFiles()),
    [](const ::testing::TestParamInfo<std::string>& p) {
        // Cuts off ".pp". gtest takes only letters, digits and underscores in a name, so
        // "my-script.pp" becomes "my_script". Names must stay unique: "a-b.pp" and "a_b.pp"
        // together would clash.
        std::string n = p.param.substr(0, p.param.size() - 3);
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

} // namespace
