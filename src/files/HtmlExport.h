// The HTML description of a device type: every parameter through a
// user-editable template (param.tpl in the data folder) whose placeholders
// take the parameter's fields, with the groups as headings and the value
// lists as nested lists. It describes the type, not a drive's values.
#pragma once

#include "app/Progress.h"

#include <string>
#include <vector>

class TKtDevice;
class TKtParam;

// The template's lines; throws EFileError with the file's name when it is
// missing, unreadable or too large to be a template.
std::vector<std::string> LoadHtmlTemplate(const std::string& fileName);
constexpr long long MaxHtmlTemplateBytes = 16 * 1024 * 1024;

// "Y=(X*A)+B" unless A is exactly "1" and B exactly "0"; then empty.
std::string FormulaText(const std::string& a, const std::string& b);
// "1" for 0 decimals or fewer, else "0.", decimal - 1 zeros and "1".
std::string ResolutionText(int decimal);

// One template line with the placeholders {ADDR}, {PNAME}, {PTITLE},
// {UNITS}, {MIN}, {MAX}, {DECIMAL}, {DEFAULT}, {REM}, {A}, {B}, {FORM} and
// {RES} replaced in that order, in any letter case. A replacement text that
// holds a placeholder later in the list is replaced too.
std::string ExpandTemplateLine(const std::string& line, const TKtParam& param);

// The document, one text line per entry. Progress moves per parameter; Cancel
// stops the build and leaves the lines made so far (without the closing
// ones). Returns false when cancelled.
bool BuildHtml(const TKtDevice& device, const std::vector<std::string>& templateLines, TProgress& progress,
    std::vector<std::string>& output);
