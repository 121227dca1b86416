/*
 * Builds an HTML description by running every template line through placeholder replacement once
 * per parameter and adding the parameter's value lists after it. The caller loads the template
 * first and passes its lines to BuildHtml, which appends to the caller's output and writes no file
 * itself. Placeholder texts come from the description alone, apart from the formula and
 * resolution, which are worked out from the coefficients and the decimal count.
 */
#include "files/HtmlExport.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "model/KtParam.h"

#include <filesystem>

std::vector<std::string> LoadHtmlTemplate(const std::string& fileName)
{
    // With the error_code form a missing file does not throw here; it falls through to
    // ReadTextFile, whose failure is reported as EFileError like the others.
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(fileName), ec);
    // The size is tested before reading, so an oversized file is not loaded into memory. A file of
    // exactly 16777216 bytes is still accepted.
    if (!ec && size > static_cast<uintmax_t>(MaxHtmlTemplateBytes))
        throw EFileError("\"" + fileName + "\" is too large for a template");
    std::string bytes;
    if (!ReadTextFile(fileName, bytes))
        throw EFileError("Unable to open file \"" + fileName + "\"");
    return SplitLines(bytes);
}

std::string FormulaText(const std::string& a, const std::string& b)
{
    // The comparison is on text, not on numbers: "1.0" and "0" still give "Y=(X*1.0)+0".
    if (a == "1" && b == "0")
        return std::string();
    return "Y=(X*" + a + ")+" + b;
}

std::string ResolutionText(int decimal)
{
    // This also keeps decimal - 1 from going negative below, where the cast to size_t would ask
    // for an enormous string. Three decimals give "0.", "00" and "1", so "0.001".
    if (decimal <= 0)
        return "1";
    return "0." + std::string(static_cast<size_t>(decimal - 1), '0') + "1";
}

namespace
{

// Every occurrence of `key` (upper case ASCII) in `line`, in any letter case,
// replaced in one pass, so that a line of many placeholders stays linear and
// a replacement is never searched again for the same key.
std::string ReplaceAllNoCase(const std::string& line, const std::string& key, const std::string& by)
{
    // The search runs on the upper-case copy but the pieces are cut from the original, so
    // UpperCase must keep every byte position. With "5" for {MIN}, "{min}..{Min}" becomes "5..5"
    // and the text between keeps its case.
    const std::string upper = UpperCase(line);
    size_t at = upper.find(key);
    if (at == std::string::npos)
        return line;
    std::string out;
    out.reserve(line.size());
    size_t from = 0;
    while (at != std::string::npos) {
        out.append(line, from, at - from);
        out += by;
        // Continues behind the placeholder in the source line, never inside the text just
        // inserted.
        from = at + key.size();
        at = upper.find(key, from);
    }
    out.append(line, from, std::string::npos);
    return out;
}

std::string AddrText(const TKtParam& p)
{
    try {
        // Only the low 16 bits are shown, so the result has four digits: 0x10005 appears as
        // 0x0005.
        return "0x" + IntToHex(static_cast<uint32_t>(p.AddrValue()) & 0xFFFF, 4);
    } catch (const std::exception&) {
        // A damaged address is shown as written rather than losing the page.
        return p.Addr;
    }
}

} // namespace

std::string ExpandTemplateLine(const std::string& line, const TKtParam& p)
{
    // The braces are part of each key, so {A} cannot match the start of {ADDR}. The table is built
    // anew on each call, that is, once per template line and parameter.
    const std::pair<const char*, std::string> keys[] = {
        { "{ADDR}", AddrText(p) },
        { "{PNAME}", p.Name },
        { "{PTITLE}", p.GetTitle() },
        { "{UNITS}", p.GetUnits() },
        { "{MIN}", p.Min },
        { "{MAX}", p.Max },
        { "{DECIMAL}", IntToStr(p.Decimal) },
        { "{DEFAULT}", p.Default },
        { "{REM}", p.GetRem() },
        { "{A}", p.A },
        { "{B}", p.B },
        { "{FORM}", FormulaText(p.A, p.B) },
        { "{RES}", ResolutionText(p.Decimal) },
    };
    std::string s = line;
    for (const auto& [key, by] : keys)
        s = ReplaceAllNoCase(s, key, by);
    return s;
}

bool BuildHtml(const TKtDevice& device, const std::vector<std::string>& templateLines, TProgress& progress,
    std::vector<std::string>& output)
{
    progress.SetText("");
    progress.SetPosition(-1);
    progress.ProcessEvents();
    output.push_back("<html>");
    output.push_back("");
    const int groups = device.Groups.Count();
    for (int gi = 0; gi < groups; ++gi) {
        const TKtGroup& g = *device.Groups[gi];
        Log("Group", g.Name);
        const std::string heading = g.Name + " : " + g.GetTitle();
        output.push_back("<h2>\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 " + heading + "</h2>");
        output.push_back("<p>\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0 " + heading + "</p>");
        output.push_back("<br>");
        for (const auto& param : g) {
            const TKtParam& p = *param;
            Log("Param", p.Name);
            for (const std::string& t : templateLines)
                output.push_back(ExpandTemplateLine(t, p));
            if (p.ItemCount() > 0) {
                output.push_back("<ul>");
                for (int i = 0; i < p.ItemCount(); ++i) {
                    const TKtParamItem& item = *p.Item(i);
                    // A zero value is left off and only the text is listed, while a value of 3
                    // gives "3 : text". Sub-items below show their value even when it is zero.
                    output.push_back(item.Value != 0
                            ? "<li>" + IntToStr(item.Value) + " : " + item.GetText() + "</li>"
                            : "<li>" + item.GetText() + "</li>");
                    if (item.SubItemCount() > 0) {
                        output.push_back("<ul>");
                        for (int k = 0; k < item.SubItemCount(); ++k) {
                            const TKtParamSubItem& sub = *item.SubItem(k);
                            output.push_back("<li>" + IntToStr(sub.Value) + " : " + sub.GetText() + "</li>");
                        }
                        output.push_back("</ul>");
                    }
                }
                output.push_back("</ul>");
            }
            // The position depends on the group index alone: with four groups, every parameter of
            // the third shows 50. The division is reached only when there is at least one group.
            progress.SetPosition(gi * 100.0 / groups);
            progress.SetText("Read parameters \r" + heading);
            progress.ProcessEvents();
            // Cancel is looked at after a parameter's template lines and lists are complete, so
            // the output never stops in the middle of a parameter.
            if (progress.Cancelled())
                return false;
        }
        output.push_back("<br>");
    }
    output.push_back("</html>");
    return true;
}
