/*
 * Keeps the settings as globals, filled from the settings file by LoadConfig, and offers
 * single-key access to the same file for callers that need one value. Parity is held as a letter
 * but stored as a text, and two parallel tables translate between them. The language hook has to
 * be set before LoadConfig runs, or the language code is stored without any hook being called. The
 * agreement gate keeps its answer in the same file.
 */
#include "app/Settings.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Platform.h"
#include "app/PortString.h"

std::string ComPort = "COM1";
int ComBaud = 9600;
char ComParity = 'N';
std::string ComStopBits = "1";
std::string Language = "en";
std::atomic<bool> FactoryMode { false };
std::atomic<bool> DebugMode { false };
std::atomic<bool> BlockReads { true };

// The odd and mark literals are split because a hex escape takes every hex digit that follows:
// unsplit, \x9E would swallow "dd" and \x9C the "a".
const char* const ParityTexts[5] = { "None",
    "\xD0\x9E"
    "dd",
    "Even",
    "\xD0\x9C"
    "ark",
    "Space" };
// Entry i belongs to ParityTexts[i]; both conversions rely on the shared order.
const char ParityLetters[5] = { 'N', 'O', 'E', 'M', 'S' };
const int BaudRates[10] = { 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 };

namespace
{

std::function<void(const std::string&)> gLanguageHook;

} // namespace

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def)
{
    TIniFile ini(IniFileName());
    return ini.ReadString(section, key, def);
}

void WriteIniString(const std::string& section, const std::string& key, const std::string& value)
{
    TIniFile ini(IniFileName());
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

std::string ReadPortSetting()
{
    return ReadIniString("SERIAL", "PORT", "COM1");
}

char ParityLetterFromText(const std::string& text)
{
    for (int i = 0; i < 5; ++i)
        if (text == ParityTexts[i])
            return ParityLetters[i];
    return 'N';
}

std::string ParityTextFromLetter(char letter)
{
    for (int i = 0; i < 5; ++i)
        if (letter == ParityLetters[i])
            return ParityTexts[i];
    return ParityTexts[0];
}

void SetLanguageHook(std::function<void(const std::string&)> hook)
{
    gLanguageHook = std::move(hook);
}

void LoadConfig()
{
    TIniFile ini(IniFileName());
    ComPort = ini.ReadString("SERIAL", "PORT", "COM1");
    ComBaud = ini.ReadInteger("SERIAL", "BAUD", 9600);
    ComParity = ParityLetterFromText(ini.ReadString("SERIAL", "PARITY", "None"));
    ComStopBits = ini.ReadString("SERIAL", "STOPBIT", "1");
    const std::string lang = ini.ReadString("CONFIG", "LANGUAGE", "ru");
    // An empty code skips the hook but is still stored in Language.
    if (!lang.empty() && gLanguageHook)
        gLanguageHook(lang);
    Language = lang;
    DebugMode = ini.ReadBool("CONFIG", "DEBUG", false);
    BlockReads = ini.ReadBool("CONFIG", "BLOCKREADS", true);
}

std::string ComParamString()
{
    // The values fill TLineParams by position, so they must follow its field order.
    return LineParamsText({ ComPort, ComBaud, ComParity, ComStopBits });
}

std::vector<std::string> GetSerialPortNames()
{
    std::vector<std::string> names = PlatformSerialPortNames();
#ifdef _WIN32
    // The registry may list other kinds of devices; only COM ports are usable.
    std::vector<std::string> com;
    for (auto& n : names)
        if (StartsWith(n, "COM"))
            com.push_back(n);
    return com;
#else
    return names;
#endif
}

bool IsWine()
{
    return PlatformIsWine();
}

std::string GetVersionText()
{
    return std::string(KT_VERSION_TEXT) + PlatformVersionWords();
}

bool AcceptAgreement(const std::function<bool(const std::string&)>& showAgreement, std::string* storeError)
{
    const std::string path = LicenseFolder() + "license.txt";
    std::string text;
    // Checked before the stored answer: without a readable license text even an earlier YES does
    // not count.
    if (!FileExists(path) || !ReadFileBytes(path, text))
        return false;
    if (ReadIniString("LICENSE", "ACCEPT", "") == "YES")
        return true;
    // A missing callback counts as a refusal.
    const bool accepted = showAgreement && showAgreement(text);
    if (accepted) {
        try {
            WriteIniString("LICENSE", "ACCEPT", "YES");
        } catch (const std::exception& e) {
            // Only the storing failed, so accepted stays true.
            LogCaught("AcceptAgreement", e);
            if (storeError)
                *storeError = e.what();
        }
    }
    return accepted;
}
