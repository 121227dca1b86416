/*
 * Splits a condition's text into parts, renders it as a readable sentence, or carries it out
 * against the drive. All three uses start from FoundParts, and the comparison and action words are
 * looked up in two tables whose row numbers the switches below rely on. ExecuteCondition repeats
 * read, compare and choose until an action ends the loop, the user cancels or too many reads fail.
 */
#include "files/Condition.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"

#include <vector>

// The row numbers are the case numbers in ConditionHolds: moving a row changes which comparison
// its keyword performs.
const TConditionKeyword ConditionFunctions[6] = {
    { "EQ", "Equal (=)", "=" },
    { "NEQ", "Not equal (<>)", "<>" },
    { "GT", "Greater (>)", ">" },
    { "GE", "Greater or equal (>=)", ">=" },
    { "LT", "Less (<)", "<" },
    { "LE", "Less or equal (<=)", "<=" },
};

// ConditionToText switches on these row numbers, while ExecuteCondition compares with the literal
// keywords, so a changed keyword must be changed there as well.
const TConditionKeyword ConditionActions[3] = {
    { "CONT", "CONTINUE", "Continue" },
    { "WAIT", "WAIT", "Wait" },
    { "TERM", "TERMINATE", "Terminate" },
};

namespace
{

// The parts as found: at most six, the last one the rest of the text.
std::vector<std::string> FoundParts(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Five cuts at most, so a message keeps its blanks: "P0.01 GE 50.00 CONT WAIT Check the motor"
    // ends with the part "Check the motor". An empty text still gives one empty part.
    while (parts.size() < 5) {
        const size_t blank = text.find(' ', start);
        if (blank == std::string::npos)
            break;
        parts.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::array<std::string, 6> SplitCondition(const std::string& text)
{
    std::array<std::string, 6> r;
    const std::vector<std::string> found = FoundParts(text);
    // FoundParts returns one to six parts, so the index stays inside the array and the slots left
    // over remain empty.
    for (size_t i = 0; i < found.size(); ++i)
        r[i] = found[i];
    return r;
}

int ConditionFunctionIndex(const std::string& keyword)
{
    for (int i = 0; i < 6; ++i)
        if (keyword == ConditionFunctions[i].Keyword)
            return i;
    return -1;
}

int ConditionActionIndex(const std::string& keyword)
{
    for (int i = 0; i < 3; ++i)
        if (keyword == ConditionActions[i].Keyword)
            return i;
    return -1;
}

// The comparison is exact, without a tolerance. An unknown keyword yields false, which makes
// ExecuteCondition take the "else" action.
bool ConditionHolds(const std::string& keyword, double x, double y)
{
    switch (ConditionFunctionIndex(keyword)) {
    case 0:
        return x == y;
    case 1:
        return x != y;
    case 2:
        return x > y;
    case 3:
        return x >= y;
    case 4:
        return x < y;
    case 5:
        return x <= y;
    default:
        return false;
    }
}

std::string ConditionToText(const std::string& text, const TConditionWords& words)
{
    const auto parts = SplitCondition(text);
    auto action = [&words](const std::string& keyword) -> std::string {
        switch (ConditionActionIndex(keyword)) {
        case 0:
            return words.Continue + " ";
        case 1:
            return words.Wait + " ";
        case 2:
            return words.Terminate + " ";
        default:
            return std::string();
        }
    };
    const int f = ConditionFunctionIndex(parts[1]);
    // Each known action brings its own trailing blank, so an unknown one leaves just "then else".
    // An unknown comparison puts nothing between the bracket and the value.
    std::string r = words.If + " [" + parts[0] + "]" + (f >= 0 ? ConditionFunctions[f].Readable : "")
        + parts[2] + " " + words.Then + " " + action(parts[3]) + words.Else + " " + action(parts[4]);
    if (!parts[5].empty())
        r += " " + words.Message + "(" + parts[5] + ")";
    return r;
}

std::string ConditionMessage(const std::string& text)
{
    const std::vector<std::string> parts = FoundParts(text);
    return parts.size() < 6 ? std::string() : Trim(parts[5]);
}

int32_t ExecuteCondition(TDeviceContext& context, const std::string& text, TProgress& progress)
{
    const auto parts = SplitCondition(text);
    TKtParam* p = context.Device ? context.Device->FindParamByName(parts[0]) : nullptr;
    if (!p)
        return ConditionUnknownParam;
    // Never reset by a good read, so failures add up over a long wait. With a limit of 10 the
    // eleventh failure gives up, after at least 1.1 seconds of pauses.
    int failures = 0;
    // A WAIT reads as fast as the line answers: its value goes to the log
    // once a second at most, the wait itself once.
    int64_t lastValueLog = 0;
    bool valueLogged = false;
    bool waitLogged = false;
    for (;;) {
        progress.ProcessEvents();
        // A WAIT whose comparison never holds while the reads succeed would
        // otherwise hold the line for ever.
        if (progress.Cancelled())
            return ConditionCancelled;
        // Polling may have left a fresh value; the condition wants the drive's.
        p->LastReadTick = 0;
        int32_t raw = 0;
        if (context.ReadParamRaw(parts[0], raw)) {
            const int64_t now = KtTickCount();
            // The flag lets the first value through whatever the clock says. Reads at 0, 300 and
            // 1000 ms after it log the first and the last.
            if (!valueLogged || now - lastValueLog >= ConditionWaitLogMs) {
                Log(p->Name, IntToStr(raw));
                lastValueLog = now;
                valueLogged = true;
            }
            p->Value = raw;
            // The comparison uses the displayed value, not the raw one: if raw 5000 is shown as
            // "50.00", GE 50.00 holds.
            const double x = StrToFloat(context.RawToText(*p, raw));
            const double y = StrToFloat(parts[2]);
            // Only CONT and TERM leave the loop; any other word, or an empty part, leads to
            // another read.
            const std::string& act = ConditionHolds(parts[1], x, y) ? parts[3] : parts[4];
            if (act == "CONT")
                return ConditionContinue;
            if (act == "TERM")
                return ConditionTerminate;
            if (!waitLogged) {
                Log("ExecuteCondition", "wait [" + text + "]");
                waitLogged = true;
            }
        } else {
            ++failures;
            KtSleep(100);
            if (failures > ConditionReadLimit) {
                Log("ExecuteCondition", "GetParam(" + parts[0] + ") error cout exceed limit");
                return ConditionReadError;
            }
        }
    }
}
