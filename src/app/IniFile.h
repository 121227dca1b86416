// An ini-style settings file: [SECTION] headers and KEY=VALUE lines.
// Sections and keys are compared exactly (case-sensitively). One object is one
// burst of reads and writes: it reads the file when created and writes it
// back (atomically) on UpdateFile or, when something changed, on destruction.
// Lines it does not understand are kept as they are.
#pragma once

#include <string>
#include <vector>

// A section or key name the file can hold as itself: no ']', '=', carriage
// return or line feed, which would end the name early or start a line of
// someone's choosing.
bool IsIniName(const std::string& name);

class TIniFile
{
public:
    explicit TIniFile(std::string fileName);
    ~TIniFile(); // saves pending changes; errors are logged, never thrown
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Text that is not an integer gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // Empty or absent gives the default; "1" and "true" (any case) are true,
    // everything else false.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // keys in order
    std::vector<std::string> Sections() const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    // Writes pending changes now; throws EFileError when that fails, and
    // without writing when the file exists but could not be read.
    void UpdateFile();
    bool Modified() const { return FModified; }

private:
    struct TLine {
        std::string Text; // raw text for comments and unknown lines
        std::string Key; // for key lines
        std::string Value;
        bool IsKey = false;
    };
    struct TSection {
        std::string Name; // empty for lines before the first header
        std::vector<TLine> Lines;
    };
    const TSection* FindSection(const std::string& name) const;
    TSection* FindSection(const std::string& name);
    const TLine* FindKey(const std::string& section, const std::string& key) const;
    std::string Serialize() const;

    std::string FFileName;
    std::vector<TSection> FSections;
    bool FModified = false;
    bool FReadFailed = false; // the file exists but could not be read
};
