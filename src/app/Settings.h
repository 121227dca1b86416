// The global settings and the settings file (found by app/KtFolders). Written
// only on the user-interface thread (by LoadConfig, and FactoryMode by the
// main window); read by everyone.
#pragma once

#include "app/KtFolders.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

extern std::string ComPort; // "COM1"
extern int ComBaud; // 9600
extern char ComParity; // 'N', 'O', 'E', 'M' or 'S'
extern std::string ComStopBits; // "1", "1.5" or "2"
extern std::string Language; // "en" or "ru"
// Read by background threads (hidden parameters, factory commands).
extern std::atomic<bool> FactoryMode;
extern std::atomic<bool> DebugMode;
// Pollers read neighbouring registers in one request ([CONFIG] BLOCKREADS,
// on unless set to 0); off gives one request per register.
extern std::atomic<bool> BlockReads;

// The parity entries as the settings dialog stores them. The odd and mark
// entries begin with Cyrillic capitals (U+041E, U+041C): stored files carry
// these exact bytes, so they must never be "corrected" to Latin letters.
extern const char* const ParityTexts[5]; // "None", "Оdd", "Even", "Мark", "Space"
extern const char ParityLetters[5]; // N O E M S
// The ten baud rates of the settings lists, in order.
extern const int BaudRates[10];

// Reads SERIAL and CONFIG into the globals and switches the language.
void LoadConfig();
// ComPort,ComBaud,ComParity,ComStopBits, e.g. COM3,19200,E,1.
std::string ComParamString();
// The parity letter for a stored parity text (exact comparison; others give N).
char ParityLetterFromText(const std::string& text);
std::string ParityTextFromLetter(char letter);

std::string ReadIniString(const std::string& section, const std::string& key, const std::string& def);
void WriteIniString(const std::string& section, const std::string& key, const std::string& value);
std::string ReadPortSetting();

// Serial ports of this machine, in the system's order, usable as the first
// field of the port parameter string.
std::vector<std::string> GetSerialPortNames();
bool IsWine();
// Four dot-separated numbers, then the platform words (" x64 Win64" and
// " Wine" under Wine on Windows).
std::string GetVersionText();

// The end-user agreement gate. `showAgreement` gets the agreement text and
// returns true for Accept; it is only called when the agreement has not been
// accepted yet. Returns false (without calling it) when license.txt is missing.
// An acceptance the settings file cannot keep is logged and described in
// `storeError`; it holds for this run, and the agreement is asked again at
// the next start.
bool AcceptAgreement(
    const std::function<bool(const std::string& text)>& showAgreement, std::string* storeError = nullptr);

// The translation switch: LoadConfig hands the language code to it. The
// windowed program installs a hook that loads the catalogue.
void SetLanguageHook(std::function<void(const std::string& code)> hook);
