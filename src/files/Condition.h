// Conditions of parameter files: six blank-separated parts (parameter name,
// comparison, value, action when it holds, action when not, message), their
// readable form, and their evaluation against the drive.
#pragma once

#include "app/Progress.h"

#include <array>
#include <cstdint>
#include <string>

class TDeviceContext;

// The six parts; the sixth is the rest of the text (blanks included).
// Missing parts are empty; two blanks in a row give an empty part.
std::array<std::string, 6> SplitCondition(const std::string& text);

struct TConditionKeyword {
    const char* Keyword;
    const char* EditorText;
    const char* Readable;
};
// In the order of the editor's lists.
extern const TConditionKeyword ConditionFunctions[6]; // EQ NEQ GT GE LT LE
extern const TConditionKeyword ConditionActions[3]; // CONT WAIT TERM
// Index of a keyword in the table, -1 when it is not there.
int ConditionFunctionIndex(const std::string& keyword);
int ConditionActionIndex(const std::string& keyword);
// Whether comparison `keyword` holds for x against y; an unknown one never does.
bool ConditionHolds(const std::string& keyword, double x, double y);

// The words of the readable form, translated by whoever shows it.
struct TConditionWords {
    std::string If = "IF";
    std::string Then = "then";
    std::string Else = "else";
    std::string Continue = "Continue";
    std::string Wait = "Wait";
    std::string Terminate = "Terminate";
    std::string Message = "Message";
};

// IF [P0.01]>=50.00 then Continue else Wait  (with a trailing blank)
std::string ConditionToText(const std::string& text, const TConditionWords& words = TConditionWords());
// Part 6 trimmed; empty when the text has fewer than six parts.
std::string ConditionMessage(const std::string& text);

// Results of ExecuteCondition.
constexpr int32_t ConditionUnknownParam = 0;
constexpr int32_t ConditionContinue = 1;
constexpr int32_t ConditionTerminate = 2;
constexpr int32_t ConditionReadError = -1;
constexpr int32_t ConditionCancelled = -2; // the user ended a wait
// Reads in total that may fail before an evaluation gives up.
constexpr int ConditionReadLimit = 10;
// While a WAIT holds, the value read goes to the log at most this often.
constexpr int ConditionWaitLogMs = 1000;

// Reads the parameter through the context until an action other than WAIT
// applies. A comparison value or parameter text that is no number throws
// EConvertError. The progress's Cancel ends a wait that would never end.
int32_t ExecuteCondition(TDeviceContext& context, const std::string& text, TProgress& progress);
