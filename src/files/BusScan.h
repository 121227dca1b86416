// The search for drives on the line: every baud rate, parity, stop-bit
// setting and address of the configured range, probing registers that the
// known device types are expected to have. The first line setting at which
// any drive answers is stored as the program's serial settings.
#pragma once

#include "app/Progress.h"

#include <string>
#include <vector>

class TKtModbus;
class TDeviceSectionList;

struct TFoundDevice {
    std::string Param; // the slave address in decimal
    std::string Title; // the same text
    std::string DeviceType; // empty when the type could not be recognised
    // The line setting it answered at.
    int Baud = 0;
    char Parity = 'N';
    std::string StopBits;
};

// The scan's pauses (after switching the line, before each probe read) and
// the port; an empty port means the settings file's SERIAL/PORT.
struct TScanOptions {
    int SettleMs = 300;
    int ProbeMs = 50;
    std::string Port;
};

struct TScanRange {
    int MinSpeed = 300;
    int MaxSpeed = 115200;
    int MinDevAdr = 1;
    int MaxDevAdr = 5;
};

// SCAN/MINSPEED, MAXSPEED, MINDEVADR, MAXDEVADR from the settings file.
TScanRange ReadScanRange();
// The baud rates of the range, highest first.
std::vector<int> ScanBaudRates(int minSpeed, int maxSpeed);
// "0", then the address of the first parameter of each type's first group,
// each once, database order.
std::vector<std::string> BuildProbeList(const TDeviceSectionList& database);

// The scan proper; returns the drives found (what was found before a cancel
// stays). Writes the settings file and calls LoadConfig when a drive is found.
std::vector<TFoundDevice> ScanDevices(TKtModbus& master, const TDeviceSectionList& database,
    TProgress& progress, int minSpeed, int maxSpeed, int firstAddr, int lastAddr,
    const TScanOptions& options = TScanOptions());
// Reads the range, scans, and in every case puts the master back on the
// configured line settings.
std::vector<TFoundDevice> StartScan(TKtModbus& master, const TDeviceSectionList& database,
    TProgress& progress, const TScanOptions& options = TScanOptions());
// The type whose every probe register answers at this address, or "".
std::string DetectDeviceType(
    TKtModbus& master, const TDeviceSectionList& database, TProgress& progress, uint8_t address);
