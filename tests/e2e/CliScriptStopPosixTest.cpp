// korvatune-cli script stops on Ctrl+C (SIGINT), SIGTERM and SIGHUP: in a
// loop that never waits and inside Delay (its last statement too), and the
// command fails.
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace
{

// Starts the script, waits for its first line, sends sig and collects the
// rest. A script that ignores the signal is killed after a generous bound
// so that the test fails instead of hanging.
TCliRun RunAndSignal(const std::string& script, int sig)
{
    TCliSignal signal;
    signal.Signal = sig;
    signal.AfterOutput = "started\n";
    TCliRunOptions options;
    options.LimitMs = 20000;
    return RunCliUntilSignalled({ "script", script }, signal, options);
}

TEST(CliScriptStop, SignalEndsTheScriptAndTheCommandFails)
{
    TTempDir dir;
    dir.Write("busy.pp",
        "var I: Integer;\nbegin\n  Logw('started');\n  while True do\n    I := I + 1;\n"
        "  Logw('never');\nend.\n");
    dir.Write("delay.pp", "begin\n  Logw('started');\n  repeat\n    Delay(60000);\n  until False;\nend.\n");
    // Nothing follows the Delay that could notice the stop.
    dir.Write("last-delay.pp", "begin\n  Logw('started');\n  Delay(60000);\nend.\n");
    dir.Write("except.pp",
        "begin\n  Logw('started');\n  try\n    while True do ;\n  except\n"
        "    Logw('caught');\n  end;\n  Logw('after');\nend.\n");
    struct {
        const char* file;
        int sig;
        const char* output;
    } cases[] = {
        { "busy.pp", SIGINT, "started\nScript stopped\n" },
        { "busy.pp", SIGTERM, "started\nScript stopped\n" },
        { "delay.pp", SIGINT, "started\nScript stopped\n" },
        { "delay.pp", SIGTERM, "started\nScript stopped\n" },
        { "except.pp", SIGINT, "started\nScript stopped\n" },
        { "last-delay.pp", SIGINT, "started\nScript stopped\n" },
        { "last-delay.pp", SIGHUP, "started\nScript stopped\n" },
    };
    for (const auto& c : cases) {
        const TCliRun r = RunAndSignal(dir.File(c.file), c.sig);
        EXPECT_TRUE(r.Exited) << c.file << " " << c.sig << " did not end by itself:\n" << r.Out;
        EXPECT_EQ(r.Status, 1) << c.file << " " << c.sig;
        EXPECT_EQ(r.Out, c.output) << c.file << " " << c.sig;
    }
}

} // namespace
