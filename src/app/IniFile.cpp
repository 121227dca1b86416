/*
 * Keeps the whole file in memory as an ordered list of sections, each an ordered list of lines, so
 * that saving gives back comments and unknown lines in place. The constructor parses the text, the
 * Read methods search the lists, and the Write and Delete methods change them and set FModified.
 * UpdateFile turns the lists back into text and saves it, but only when FModified is set. A key
 * line whose raw Text is empty has been added or changed, and is rebuilt from its key and value.
 */
#include "app/IniFile.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"

#include <filesystem>

bool IsIniName(const std::string& name)
{
    return name.find_first_of("]=\r\n") == std::string::npos;
}

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
    std::string text;
    // Section 0 holds the lines before the first header. It is there from the start, so
    // FSections.back() is valid below and searches by name can begin at 1.
    FSections.push_back(TSection {});
    if (!ReadTextFile(FFileName, text)) {
        // Missing: empty, and the first write creates it. Present but
        // unreadable (locked, a folder, no permission): empty for reading,
        // but never written over, or every section in it would be lost.
        std::error_code ec;
        FReadFailed = std::filesystem::exists(std::filesystem::u8path(FFileName), ec);
        if (FReadFailed)
            Log("TIniFile", "Cannot read " + FFileName + ": it will not be written");
        return;
    }
    for (const std::string& raw : SplitLines(text)) {
        const std::string t = Trim(raw);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            FSections.push_back(TSection { t.substr(1, t.size() - 2), {} });
            continue;
        }
        TLine line;
        line.Text = raw;
        // The first '=' splits the line: "A = b=c" gives key "A" and value "b=c". A line starting
        // with '=' has no key and is kept as plain text.
        const size_t eq = t.find('=');
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos && eq > 0) {
            line.IsKey = true;
            line.Key = Trim(t.substr(0, eq));
            line.Value = Trim(t.substr(eq + 1));
        }
        FSections.back().Lines.push_back(std::move(line));
    }
}

TIniFile::~TIniFile()
{
    if (!FModified)
        return;
    // An exception leaving a destructor would end the program.
    try {
        UpdateFile();
    } catch (const std::exception& e) {
        LogCaught("TIniFile.UpdateFile", e);
    }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const
{
    // Headers are never empty names, so the leading unnamed block is skipped.
    for (size_t i = 1; i < FSections.size(); ++i)
        if (FSections[i].Name == name)
            return &FSections[i];
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name)
{
    return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

// When a key or section stands twice, the first one wins.
const TIniFile::TLine* TIniFile::FindKey(const std::string& section, const std::string& key) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const TLine& l : s->Lines)
        if (l.IsKey && l.Key == key)
            return &l;
    return nullptr;
}

std::string TIniFile::ReadString(
    const std::string& section, const std::string& key, const std::string& def) const
{
    const TLine* l = FindKey(section, key);
    return l ? l->Value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    const TLine* l = FindKey(section, key);
    return l ? StrToIntDef(l->Value, def) : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    const TLine* l = FindKey(section, key);
    if (!l || l->Value.empty())
        return def;
    return l->Value == "1" || LowerCase(l->Value) == "true";
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (l.IsKey)
                keys.push_back(l.Key);
    return keys;
}

std::vector<std::string> TIniFile::Sections() const
{
    std::vector<std::string> names;
    for (size_t i = 1; i < FSections.size(); ++i)
        names.push_back(FSections[i].Name);
    return names;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line end inside a value would split it into lines the reader sees
    // differently; such bytes are dropped.
    std::string v;
    for (char c : value)
        if (c != '\r' && c != '\n')
            v.push_back(c);
    // Trimmed as the constructor does when parsing, so the value reads the same now and after a
    // reload.
    v = Trim(v);
    TSection* s = FindSection(section);
    if (!s) {
        FSections.push_back(TSection { section, {} });
        // Taken after push_back, which may move the sections in memory.
        s = &FSections.back();
    }
    for (TLine& l : s->Lines) {
        if (l.IsKey && l.Key == key) {
            // Writing the value already held leaves FModified alone, so it causes no save and the
            // line keeps its spacing.
            if (l.Value != v) {
                l.Value = v;
                // Makes Serialize rebuild the line: "A = 1" set to 2 is saved as "A=2".
                l.Text.clear();
                FModified = true;
            }
            return;
        }
    }
    TLine line;
    line.IsKey = true;
    line.Key = key;
    line.Value = v;
    // Keep blank lines that separate sections after the new key.
    size_t pos = s->Lines.size();
    // With the lines "A=1", "", "" pos goes from 3 to 1, so the new key lands right below "A=1"
    // and both blank lines follow it.
    while (pos > 0 && !s->Lines[pos - 1].IsKey && Trim(s->Lines[pos - 1].Text).empty())
        --pos;
    s->Lines.insert(s->Lines.begin() + static_cast<long>(pos), std::move(line));
    FModified = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// Removes the first match only; a second line with the same key then becomes the one that is read.
void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
        if (it->IsKey && it->Key == key) {
            s->Lines.erase(it);
            FModified = true;
            return;
        }
    }
}

void TIniFile::EraseSection(const std::string& section)
{
    // Starts at 1 so that the unnamed leading block is never erased, even for an empty name.
    for (size_t i = 1; i < FSections.size(); ++i) {
        if (FSections[i].Name == section) {
            FSections.erase(FSections.begin() + static_cast<long>(i));
            FModified = true;
            return;
        }
    }
}

std::string TIniFile::Serialize() const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TSection& s = FSections[i];
        if (i > 0)
            out.push_back("[" + s.Name + "]");
        // IsKey is tested as well because a blank line also has empty Text and must stay blank.
        for (const TLine& l : s.Lines)
            out.push_back(l.IsKey && l.Text.empty() ? l.Key + "=" + l.Value : l.Text);
    }
    // Every line is saved with CR LF, whatever line ends the file had before.
    return JoinLinesCrLf(out);
}

void TIniFile::UpdateFile()
{
    if (!FModified)
        return;
    // FModified stays set here, so the destructor tries again and logs this error.
    if (FReadFailed)
        throw EFileError("Cannot write " + FFileName + ": the file exists but could not be read");
    SaveFileAtomic(FFileName, Serialize());
    // Reached only when the save succeeded; after a failed one the changes stay pending for
    // another call or the destructor.
    FModified = false;
}
