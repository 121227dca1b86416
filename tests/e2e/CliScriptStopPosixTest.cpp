// korvatune-cli script stops on Ctrl+C (SIGINT) and SIGTERM: in a loop
// that never waits and inside Delay, and the command fails.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct TStopped {
    bool Exited = false;
    int Status = -1;
    std::string Output;
};

// Starts the script, waits for its first line, sends sig and collects the
// rest. A script that ignores the signal is killed after a generous bound
// so that the test fails instead of hanging.
TStopped RunAndSignal(const std::string& script, int sig)
{
    TStopped r;
    int out[2];
    if (::pipe(out) != 0)
        return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(KT_CLI_PATH, KT_CLI_PATH, "script", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[512];
    ssize_t n = 0;
    while (r.Output.find("started\n") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0)
        r.Output.append(buf, static_cast<size_t>(n));
    ::kill(pid, sig);
    int st = 0;
    pid_t done = 0;
    for (int i = 0; i < 2000 && done == 0; ++i) {
        done = ::waitpid(pid, &st, WNOHANG);
        if (done == 0)
            ::usleep(10000);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        r.Output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    r.Exited = WIFEXITED(st);
    r.Status = r.Exited ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(CliScriptStop, SignalEndsTheScriptAndTheCommandFails)
{
    TTempDir dir;
    dir.Write("busy.pp",
        "var I: Integer;\nbegin\n  Logw('started');\n  while True do\n    I := I + 1;\n"
        "  Logw('never');\nend.\n");
    dir.Write("delay.pp", "begin\n  Logw('started');\n  repeat\n    Delay(60000);\n  until False;\nend.\n");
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
    };
    for (const auto& c : cases) {
        const TStopped r = RunAndSignal(dir.File(c.file), c.sig);
        EXPECT_TRUE(r.Exited) << c.file << " " << c.sig << " did not end by itself:\n" << r.Output;
        EXPECT_EQ(r.Status, 1) << c.file << " " << c.sig;
        EXPECT_EQ(r.Output, c.output) << c.file << " " << c.sig;
    }
}

} // namespace
