// korvatune-cli monitor end to end: the program listens on one side of a
// pseudo-terminal pair while the test plays a known conversation of other
// masters and drives into the other side.
#include "FakeSerialPort.h"
#include "comm/AduCodec.h"
#include "comm/FrameTap.h"

#include "CliRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

TBytes Cat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A pseudo-terminal pair: the program opens the slave side by its name, the
// test writes into the master side.
class CliMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[128] = {};
        ASSERT_EQ(::openpty(&Master, &Slave, name, nullptr, nullptr), 0);
        // The program must not inherit the test's side: it would keep the
        // line open after the test closed it.
        ::fcntl(Master, F_SETFD, FD_CLOEXEC);
        ::fcntl(Slave, F_SETFD, FD_CLOEXEC);
        Port = name;
    }
    void TearDown() override
    {
        if (Writer.joinable())
            Writer.join();
        if (Master >= 0)
            ::close(Master);
        ::close(Slave);
    }

    // Once the program has set the line up (raw mode: before that the
    // terminal's line discipline would mangle the bytes), writes each
    // chunk with a pause after it; then, with `hangUp`, closes its side.
    void Play(std::vector<TBytes> chunks, int pauseMs, bool hangUp = false)
    {
        Writer = std::thread([this, chunks = std::move(chunks), pauseMs, hangUp] {
            for (int i = 0; i < 1000; ++i) {
                termios tio {};
                if (::tcgetattr(Master, &tio) == 0 && !(tio.c_lflag & ICANON))
                    break;
                KtSleep(10);
            }
            for (const TBytes& c : chunks) {
                if (::write(Master, c.data(), c.size()) != static_cast<ssize_t>(c.size()))
                    break;
                KtSleep(pauseMs);
            }
            if (hangUp) {
                ::close(Master);
                Master = -1;
            }
        });
    }

    int Master = -1;
    int Slave = -1;
    std::string Port;
    std::thread Writer;
};

struct TLine {
    std::string Fields; // the JSON object without its times
    double ReplyMs = -1; // -1: none given
};

// The JSON lines of the output, their times taken out (they are the
// machine's), reply_ms kept aside.
std::vector<TLine> JsonLines(const std::string& out)
{
    static const std::regex times("\"t_ms\":[0-9.]+,\"gap_ms\":[0-9.]+,");
    static const std::regex reply(",\"reply_ms\":([0-9.]+)");
    std::vector<TLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '{')
            continue;
        EXPECT_TRUE(std::regex_search(line, times)) << line;
        TLine l;
        std::smatch m;
        if (std::regex_search(line, m, reply))
            l.ReplyMs = std::stod(m[1]);
        l.Fields = std::regex_replace(std::regex_replace(line, times, ""), reply, "");
        lines.push_back(l);
    }
    return lines;
}

TEST_F(CliMonitor, DecodesAKnownConversationUntilCtrlC)
{
    const TBytes read = WithCrc({ 1, 3, 0x10, 0x00, 0, 2 });
    const TBytes values = WithCrc({ 1, 3, 4, 0, 42, 0, 43 });
    const TBytes write = WithCrc({ 1, 6, 0x20, 0x01, 0, 42 });
    const TBytes refused = WithCrc({ 2, 3, 0x00, 0x10, 0, 1 });
    const TBytes exception = WithCrc({ 2, 0x83, 2 });
    const TBytes write16 = WithCrc({ 3, 16, 0, 1, 0, 2, 4, 0, 10, 1, 2 });
    const TBytes garbled = { 3, 16, 0, 1, 0, 2, 0x11, 0x22 };
    const TBytes written16 = WithCrc({ 3, 16, 0, 1, 0, 2 });
    const TBytes unknown = WithCrc({ 9, 0x41, 1, 2, 3 });
    const TBytes last = WithCrc({ 7, 3, 0, 1, 0, 1 });
    Play({ read, values, write, write, Cat(refused, exception), write16, Cat(garbled, written16), { 0xFF },
             unknown, last },
        30);
    TCliSignal ctrlC;
    ctrlC.AfterOutput = "\"hex\":\"" + HexText(last) + "\"";
    const TCliRun r = RunCliUntilSignalled({ "monitor", "--port", Port, "--baud", "19200", "--json" }, ctrlC);
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("listening on " + Port + " at 19200 baud"), std::string::npos) << r.Out;

    auto hex = [](const TBytes& b) { return "{\"hex\":\"" + HexText(b) + "\""; };
    struct TExpect {
        std::string Fields;
        bool Reply; // paired with its request: reply_ms given
    };
    const std::vector<TExpect> expected = {
        { hex(read) + ",\"slave\":1,\"fc\":3,\"kind\":\"request\",\"crc_ok\":true,\"addr\":4096,\"count\":2}",
            false },
        { hex(values) + ",\"slave\":1,\"fc\":3,\"kind\":\"reply\",\"crc_ok\":true,\"values\":[42,43]}",
            true },
        { hex(write)
                + ",\"slave\":1,\"fc\":6,\"kind\":\"request\",\"crc_ok\":true,\"addr\":8193,\"value\":42}",
            false },
        { hex(write) + ",\"slave\":1,\"fc\":6,\"kind\":\"reply\",\"crc_ok\":true,\"addr\":8193,\"value\":42}",
            true },
        { hex(refused)
                + ",\"slave\":2,\"fc\":3,\"kind\":\"request\",\"crc_ok\":true,\"addr\":16,\"count\":1}",
            false },
        { hex(exception) + ",\"slave\":2,\"fc\":131,\"kind\":\"exception\",\"crc_ok\":true,\"exception\":2}",
            true },
        { hex(write16)
                + ",\"slave\":3,\"fc\":16,\"kind\":\"request\",\"crc_ok\":true,\"addr\":1,\"count\":2,"
                  "\"values\":[10,"
                  "258]}",
            false },
        { hex(garbled) + ",\"slave\":3,\"fc\":16,\"kind\":\"garbled\",\"crc_ok\":false}", false },
        { hex(written16)
                + ",\"slave\":3,\"fc\":16,\"kind\":\"reply\",\"crc_ok\":true,\"addr\":1,\"count\":2}",
            true },
        { "{\"hex\":\"FF\",\"slave\":255,\"fc\":null,\"kind\":\"garbled\",\"crc_ok\":false}", false },
        { hex(unknown) + ",\"slave\":9,\"fc\":65,\"kind\":\"request\",\"crc_ok\":true}", false },
        { hex(last) + ",\"slave\":7,\"fc\":3,\"kind\":\"request\",\"crc_ok\":true,\"addr\":1,\"count\":1}",
            false },
    };
    const std::vector<TLine> lines = JsonLines(r.Out);
    ASSERT_EQ(lines.size(), expected.size()) << r.Out;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].Fields, expected[i].Fields);
        EXPECT_EQ(lines[i].ReplyMs >= 0, expected[i].Reply);
    }
    // Replies written a pause after their requests are timed from them;
    // those glued to their requests come at once.
    EXPECT_GE(lines[1].ReplyMs, 20);
    EXPECT_GE(lines[8].ReplyMs, 20);
    EXPECT_LT(lines[5].ReplyMs, 20);
}

TEST_F(CliMonitor, TextLinesAndTheEndOfTheDuration)
{
    const TBytes read = WithCrc({ 1, 3, 0x10, 0x00, 0, 2 });
    Play({ read, { 0x01, 0x83, 0x02, 0xC0, 0xF1 } }, 30);
    const TCliRun r = RunCli({ "monitor", "--port", Port, "--duration", "1.5" });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(
        r.Out.find("request    read 2 registers from 0x1000  [" + HexText(read) + "]"), std::string::npos)
        << r.Out;
    EXPECT_TRUE(std::regex_search(r.Out,
        std::regex(
            R"(exception  exception 2 ILLEGAL DATA ADDRESS \([0-9]+\.[0-9] ms\)  \[01 83 02 C0 F1\])")))
        << r.Out;
}

// An adapter pulled out (here: the other side of the pseudo-terminal
// closed) ends the monitor with a failure, after what it heard.
TEST_F(CliMonitor, ALineThatGoesAwayFailsAfterPrintingWhatCame)
{
    const TBytes read = WithCrc({ 1, 3, 0x10, 0x00, 0, 2 });
    Play({ read }, 200, true);
    TCliRunOptions options;
    options.LimitMs = 20000;
    const TCliRun r = RunCli({ "monitor", "--port", Port, "--json" }, options);
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("\"hex\":\"" + HexText(read) + "\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("korvatune-cli: the line went away"), std::string::npos) << r.Out;
}

TEST_F(CliMonitor, BadCommandLinesAreUsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        { "monitor" },
        { "monitor", "--port", Port, "--duration", "0" },
        { "monitor", "--port", Port, "--duration", "soon" },
        { "monitor", "--port", Port, "--baud", "fast" },
        { "monitor", "--port", "tcp://127.0.0.1:1502" },
        { "monitor", "--port", Port, "extra" },
        { "monitor", "--port", Port, "--addr", "1" },
    };
    for (const auto& args : cases) {
        const TCliRun r = RunCli(args);
        EXPECT_EQ(r.Status, 2) << args.back() << ": " << r.Out;
        EXPECT_NE(r.Out.find("korvatune-cli: "), std::string::npos) << r.Out;
    }
    const TCliRun missing = RunCli({ "monitor", "--port", "/dev/no-such-adapter", "--duration", "1" });
    EXPECT_EQ(missing.Status, 1) << missing.Out;
    EXPECT_NE(missing.Out.find("no such port"), std::string::npos) << missing.Out;
}

} // namespace
