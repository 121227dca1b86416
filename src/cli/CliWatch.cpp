// korvatune-cli watch: the parameter table from a terminal. Polls the
// parameters as the device window's refresh thread does (neighbouring
// registers in one request unless --single-reads) and prints their value
// texts each round.
#include "cli/CliCommon.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "comm/BlockRead.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#define KT_ISATTY _isatty
#define KT_FILENO _fileno
#else
#include <unistd.h>
#define KT_ISATTY isatty
#define KT_FILENO fileno
#endif

namespace
{

// The parameters to watch: --params by name, --group by name, else every
// parameter the parameter table would show.
std::vector<TKtParam*> WatchedParams(const TKtDevice& device, const TCliArgs& args)
{
    // Named parameters keep the order given, and a name given twice is listed twice. Blank pieces
    // are skipped, so "A,,B" gives two parameters and "," gives none, which CmdWatch then reports
    // as nothing to watch.
    std::vector<TKtParam*> out;
    if (args.Has("params")) {
        for (const std::string& raw : SplitString(args.Get("params"), ',')) {
            const std::string name = Trim(raw);
            if (name.empty())
                continue;
            TKtParam* p = device.FindParamByName(name);
            if (!p)
                throw EUsage("no parameter " + name + " in " + device.Name);
            out.push_back(p);
        }
        return out;
    }
    // Starts out true without --group, so the error below can only arise when a group was asked
    // for and no name matched.
    bool found = !args.Has("group");
    for (const auto& group : device.Groups) {
        // A group asked for by name is taken even if the table hides it, but its hidden parameters
        // are still left out below.
        if (args.Has("group")) {
            if (group->Name != args.Get("group"))
                continue;
            found = true;
        } else if (!IsShown(*group)) {
            continue;
        }
        for (const auto& p : *group)
            if (IsShown(*p))
                out.push_back(p.get());
    }
    if (!found)
        throw EUsage("no group " + args.Get("group") + " in " + device.Name);
    return out;
}

// The value text made from what this round read; `known` false when there
// is no value to show.
std::string CellText(const TKtDevice& device, const TKtParam& p, bool& known)
{
    // Stays false on every path but the one where ValueText returns, so error and placeholder
    // texts are never marked as values.
    known = false;
    if (p.IsWriteOnly())
        return "---";
    // Not current with an error code means the read failed; without one there is simply nothing to
    // show yet.
    if (!p.IsCurrent())
        return p.ErrorCode.Load() != 0 ? "Error : " + ModbusErrorName(p.ErrorCode) : "---";
    // The parameters a coding depends on come from the device's stored values, which is why
    // CmdWatch polls them in the same round.
    TCachedParamAccess stored(&device);
    try {
        std::string text = ValueText(&stored, p, p.Value, true);
        known = true;
        return text;
    } catch (const EKtValueUnknown& e) {
        return NotReadText(e);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Returns 0 once at least one watched parameter was current in a completed round, else 1. Ctrl+C
// is a normal end and does not change that.
int CmdWatch(const TCliArgs& args)
{
    if (args.Has("group") && args.Has("params"))
        throw EUsage("--group and --params exclude each other");
    const int count = args.GetInt("count", 0);
    if (count < 0)
        throw EUsage("--count must be 0 (until Ctrl+C) or more");
    auto s = OpenDevice(args);
    const std::vector<TKtParam*> params = WatchedParams(*s->Device, args);
    if (params.empty())
        throw EFailure("nothing to watch");
    const bool json = args.Has("json");
    const bool terminal = !json && KT_ISATTY(KT_FILENO(stdout));
    // What the values' coding reads is polled with them, not shown.
    std::vector<TKtParam*> polled = params;
    // Only `polled` grows here; `params` stays as chosen and decides what is printed and what
    // counts as a good read.
    for (TKtParam* d : CodingDependencyParams(*s->Device, params))
        polled.push_back(d);
    const std::vector<TReadBlock> plan = GroupReadBlocks(polled, BlockReads.load());
    TBlockReader reader;
    // The name column is as wide as the longest name, at least 4, plus two spaces. With a longest
    // name of 10, a name of 6 gets 10 + 2 - 6 = 6 spaces; the subtraction cannot go below 2.
    size_t nameWidth = 4;
    for (const TKtParam* p : params)
        nameWidth = std::max(nameWidth, p->Name.size());
    const int64_t start = KtTickCount();
    int anyGood = 0;
    size_t printedLines = 0;
    for (int round = 1; (count == 0 || round <= count) && !CliInterrupted(); ++round) {
        for (const TReadBlock& block : plan) {
            // Checked before each request, so Ctrl+C waits for no more than the read under way and
            // its pause.
            if (CliInterrupted())
                break;
            reader.Read(s->Master, s->Context.Address, block);
            KtSleep(10); // the refresh thread's pause between requests
        }
        // A round cut short is dropped whole, since part of its values would still be those of the
        // round before.
        if (CliInterrupted())
            break;
        // Taken after the reads, so the time printed is when the round was complete, not when it
        // began.
        const int64_t t = KtTickCount() - start;
        std::ostringstream out;
        if (json) {
            out << "{\"round\":" << round << ",\"t_ms\":" << t << ",\"values\":[";
            for (size_t i = 0; i < params.size(); ++i) {
                const TKtParam& p = *params[i];
                bool known = false;
                const std::string text = CellText(*s->Device, p, known);
                out << (i ? "," : "") << "{\"name\":" << JsonString(p.Name)
                    << ",\"addr\":" << JsonString(p.Addr) << ",\"ok\":" << (known ? "true" : "false");
                // "raw" depends on the read alone: a value that was read but whose coding lacks
                // another parameter has "ok" false and still carries "raw".
                if (p.IsCurrent())
                    out << ",\"raw\":" << p.Value.Load();
                out << ",\"text\":" << JsonString(text) << "}";
            }
            out << "]}\n";
        } else {
            // Five parameters and the heading make 6 lines, so the cursor goes up 6. Each line
            // ends with an erase to its end, or a shorter text would leave the tail of the longer
            // one it replaces.
            if (terminal && printedLines > 0)
                out << "\x1b[" << printedLines << "A"; // back over the previous round
            out << "round " << round << "  " << FormatFixed(static_cast<double>(t) / 1000.0, 1) << " s"
                << (terminal ? "\x1b[K" : "") << "\n";
            for (const TKtParam* p : params) {
                bool known = false;
                out << p->Name << std::string(nameWidth + 2 - p->Name.size(), ' ')
                    << CellText(*s->Device, *p, known) << (terminal ? "\x1b[K" : "") << "\n";
            }
            printedLines = params.size() + 1;
        }
        for (const TKtParam* p : params)
            anyGood += p->IsCurrent() ? 1 : 0;
        // The round goes out in one piece and is flushed, so a program reading a pipe gets it at
        // once.
        std::cout << out.str() << std::flush;
    }
    if (anyGood == 0) {
        std::cerr << "korvatune-cli: no parameter could be read\n";
        return 1;
    }
    return 0;
}

} // namespace

// "json" stands in the list of flags because it takes no value; the others add to the shared
// device options.
void AddWatchCommands(TCommandMap& commands)
{
    commands["watch"] = { CmdWatch, Join(kDeviceOptions, { "group", "params", "count" }), { "json" },
        "watch --type TYPE --addr A [line options] [--group G | --params N1,N2,...]\n"
        "    [--count N] [--json]\n\n"
        "Polls the parameters as the parameter table does and prints their value texts each\n"
        "round: the parameters named, or a group's, or every parameter the table shows.\n"
        "On a terminal the table is refreshed in place; with --json each round is one JSON\n"
        "object: {\"round\", \"t_ms\", \"values\": [{\"name\", \"addr\", \"ok\", \"raw\", \"text\"}]}\n"
        "(\"ok\" false when the text is no value: a failed read, or a coding that needs a\n"
        "parameter that could not be read, which the text names as \"not read: ...\").\n"
        "Without --count it runs until Ctrl+C. Neighbouring registers are read in one\n"
        "request unless --single-reads is given. Exit status 1 when nothing could be read.",
        "poll parameters and print their values each round" };
}
