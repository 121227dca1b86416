// Command-line arguments of korvatune-cli: positional words and --options,
// each option either a flag or taking one value.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class EUsage : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TCliArgs
{
public:
    // `valued` lists the options that take a value; every other --word is a flag.
    TCliArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
        const std::set<std::string>& flags);

    const std::vector<std::string>& Positional() const { return FPositional; }
    bool Has(const std::string& option) const;
    std::string Get(const std::string& option, const std::string& def = std::string()) const;
    // The option's value as an integer ("0x"/"$" hex allowed); throws EUsage.
    int GetInt(const std::string& option, int def) const;
    int RequireInt(const std::string& option) const;
    std::string Require(const std::string& option) const;
    // Every value of an option that may be given more than once, in order
    // (Get gives the last).
    std::vector<std::string> GetAll(const std::string& option) const;

private:
    std::vector<std::string> FPositional;
    std::map<std::string, std::string> FValues;
    std::map<std::string, std::vector<std::string>> FAllValues;
    std::set<std::string> FFlags;
};

// Text for JSON string values.
std::string JsonString(const std::string& s);

// An input as an error message shows it: at most 80 characters (a longer one
// is cut and ends in "..."), control bytes written as \r, \n, \t or \xNN,
// so a pasted file or a terminal escape never reaches the terminal raw.
std::string ShownInput(const std::string& input);
// The same, in double quotes.
std::string QuotedInput(const std::string& input);
// A whole message made safe for the terminal: control bytes escaped (line
// breaks kept when asked) and every quoted text in it cut to 80 characters,
// whichever part of the program made the message.
std::string SafeMessage(const std::string& message, bool keepLineBreaks = false);
