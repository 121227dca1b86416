/*
 * Sorts command line arguments into options and positionals, and makes text fit for output. The
 * constructor does all the parsing against the two sets of known names; the getters then only look
 * up what it stored, and a bad or missing option raises EUsage. Text typed by the user goes into
 * those messages through ShownInput or QuotedInput, which shorten it and escape control
 * characters. SafeMessage applies the same treatment to the quoted parts of a finished message,
 * and JsonString does the separate escaping that JSON needs.
 */
#include "cli/CliArgs.h"

#include "app/KtStrUtils.h"

#include <cstdio>

TCliArgs::TCliArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
    const std::set<std::string>& flags)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A bare -- and arguments with a single dash fail this test and become positionals.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2);
            std::string value;
            bool inlineValue = false;
            // The first = splits, so --set=a=b gives the name "set" and the value "a=b".
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            if (valued.count(name)) {
                if (!inlineValue) {
                    if (i + 1 >= args.size())
                        throw EUsage("option --" + ShownInput(name) + " needs a value");
                    // The next argument is taken whatever it looks like, even when it starts with
                    // --.
                    value = args[++i];
                }
                // A repeated option overwrites here, so Get returns the last value, while GetAll
                // returns each one in order.
                FValues[name] = value;
                FAllValues[name].push_back(value);
            } else if (flags.count(name)) {
                if (inlineValue)
                    throw EUsage("option --" + ShownInput(name) + " takes no value");
                FFlags.insert(name);
            } else {
                throw EUsage("unknown option --" + ShownInput(name));
            }
        } else {
            FPositional.push_back(a);
        }
    }
}

bool TCliArgs::Has(const std::string& option) const
{
    return FValues.count(option) || FFlags.count(option);
}

std::string TCliArgs::Get(const std::string& option, const std::string& def) const
{
    const auto it = FValues.find(option);
    return it == FValues.end() ? def : it->second;
}

int TCliArgs::GetInt(const std::string& option, int def) const
{
    const auto it = FValues.find(option);
    if (it == FValues.end())
        return def;
    int32_t v = 0;
    if (!TryStrToInt(it->second, v))
        throw EUsage("--" + option + ": " + QuotedInput(it->second) + " is an invalid integer");
    return v;
}

int TCliArgs::RequireInt(const std::string& option) const
{
    if (!FValues.count(option))
        throw EUsage("option --" + option + " is required");
    // The 0 is never used as a default, since the option is known to be present.
    return GetInt(option, 0);
}

std::string TCliArgs::Require(const std::string& option) const
{
    const auto it = FValues.find(option);
    if (it == FValues.end())
        throw EUsage("option --" + option + " is required");
    return it->second;
}

std::vector<std::string> TCliArgs::GetAll(const std::string& option) const
{
    const auto it = FAllValues.find(option);
    return it == FAllValues.end() ? std::vector<std::string>() : it->second;
}

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters and pass
    // through unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace
{

const size_t kShownChars = 80;

void AppendEscaped(std::string& out, unsigned char c)
{
    switch (c) {
    case '\r':
        out += "\\r";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    }
    }
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Characters, not bytes: a cut never splits a UTF-8 sequence.
bool StartsCharacter(unsigned char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character.
    return (c & 0xC0) != 0x80;
}

} // namespace

std::string ShownInput(const std::string& input)
{
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        // Only a first byte is counted, so the cut falls before character 81; exactly 80 pass
        // without dots. An escape counts as the one character it replaces, so the result can be
        // longer than 80.
        if (StartsCharacter(c) && ++chars > kShownChars)
            return out + "...";
        if (IsControl(c))
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string QuotedInput(const std::string& input)
{
    return "\"" + ShownInput(input) + "\"";
}

std::string SafeMessage(const std::string& message, bool keepLineBreaks)
{
    std::string out;
    size_t i = 0;
    while (i < message.size()) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == '"') {
            // A quoted part is shortened on its own, and its line breaks are escaped even with
            // keepLineBreaks. A quote without a partner is copied like any other character.
            const size_t close = message.find('"', i + 1);
            if (close != std::string::npos) {
                out += QuotedInput(message.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        // A carriage return is escaped even when line breaks are kept.
        if (IsControl(c) && !(keepLineBreaks && (c == '\n' || c == '\t')))
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
        ++i;
    }
    return out;
}
