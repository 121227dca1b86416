// Register maps: the register table of a device's manual, saved from a
// spreadsheet as CSV (or tab-separated text), turned into a description in
// the description language so that any Modbus device can be polled, edited
// and recorded like a shipped drive type.
//
// The reader finds columns by their header names, so maps from different
// makers read without a column setup; the writer emits only keywords whose
// effect on the value coding is fixed (MODE before DECIMAL and A), so the
// parser reads back exactly the coding shown in the preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a map may hold. A device has at most 65536 holding registers, so a
// longer map is an error, and the limits keep a wrong file (a log, a
// database dump) from filling the memory before it is refused.
constexpr size_t MaxRegisterMapBytes = 16 * 1024 * 1024;
constexpr size_t MaxRegisterMapLineBytes = 64 * 1024;
constexpr size_t MaxRegisterMapColumns = 1000;
constexpr size_t MaxRegisterMapRows = 65536;
// Messages beyond this many are counted, not kept.
constexpr size_t MaxRegisterMapMessages = 200;

enum class TRegMapField {
    Address,
    Name,
    Title,
    Units,
    Scale,
    Decimals,
    Min,
    Max,
    Default,
    Signed,
    Access,
    Group,
    List,
    Bits,
    Unknown
};

// How the address column is read: register numbers as written (decimal or
// 0x hexadecimal), or Modicon reference numbers where 40001 (or 4x0001,
// 400001) is register 0.
enum class TAddressRule { Registers, Modicon };

struct TRegMapMessage {
    int Line = 0; // line of the map file, 1-based; 0 for the file as a whole
    std::string Column; // the column's header as written; empty when none
    std::string Text;
    bool Error = true;
    // "line 7, column "Scale": the scale is 0" (warnings say "warning:").
    std::string ToString() const;
};

struct TRegMapColumn {
    std::string Header; // as written in the map
    TRegMapField Field = TRegMapField::Unknown;
};

struct TRegMapRow {
    int Line = 0;
    std::string Name; // safe and unique
    std::string Title;
    std::string Units;
    std::string Group;
    uint16_t Register = 0;
    std::string AddressText; // as written
    std::string Mode; // INT, FLOAT, SLIST or BIT
    int Decimals = 0;
    std::string A = "1";
    bool Signed = false;
    std::string Min, Max, Default;
    std::string Change; // empty (read and write), RO or WO
    // SLIST: raw value and name; BIT: mask and name.
    std::vector<std::pair<int32_t, std::string>> List;
    std::vector<std::pair<int32_t, std::string>> Bits;

    // A short account of the coding for the preview: "FLOAT A=0.1 DECIMAL=1
    // SIGNED", "SLIST 0=Off 1=On", "BIT 0x0001=Ready".
    std::string CodingText() const;
};

struct TRegisterMap {
    std::string Source; // file name for the description's comment
    char Separator = ',';
    TAddressRule Rule = TAddressRule::Registers;
    int HeaderLine = 0;
    std::vector<TRegMapColumn> Columns;
    std::vector<TRegMapRow> Rows;
    std::vector<TRegMapMessage> Messages; // in line order, at most MaxRegisterMapMessages
    size_t Errors = 0; // all of them, kept or not
    size_t Warnings = 0;

    bool HasErrors() const { return Errors > 0; }
    // "comma", "semicolon", "tab".
    std::string SeparatorName() const;
    std::string RuleText() const;
};

// The field a header names ("Register", "Addr" and "reg" all name the address).
TRegMapField RegMapFieldOfHeader(const std::string& header);
std::string RegMapFieldName(TRegMapField field);

// Reads a map from its bytes. Never throws on bad input: every problem is a
// message with its line and column.
TRegisterMap ReadRegisterMap(const std::string& bytes, const std::string& source = std::string());
// Reads a map file; a file that cannot be read or is larger than
// MaxRegisterMapBytes gives a map with that error (and is not read whole).
TRegisterMap ReadRegisterMapFile(const std::string& path);

// The description text (CR LF lines) of a map without errors.
std::string RegisterMapDescription(
    const TRegisterMap& map, const std::string& typeName, const std::string& title);

// Empty when `name` may name a device type (a file base name of letters,
// digits, '-', '_' and '.'); otherwise why not.
std::string CheckTypeName(const std::string& name);
// A description of that name exists in the data folder, or devices.list
// names it.
bool DeviceTypeExists(const std::string& name);
// The section of devices.list that imported types are listed in.
extern const char* const ImportedTypesSection;
// Saves NAME.param in the data folder and lists the type in devices.list
// (in ImportedTypesSection) when it is not listed yet. Throws EFileError.
void InstallDeviceDescription(const std::string& typeName, const std::string& text);
