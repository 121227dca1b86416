// What the device window reads from a whole drive besides the full dump:
// the "Save all parameters" file (a parameter file with the current value of
// every described register, a drive backup) and the factory register scan
// that logs every register refused for a reason other than its absence.
// Both run on the caller's thread and talk to the user through TProgress.
#pragma once

#include "app/Progress.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class TDeviceContext;
class TKtDevice;
class TKtModbus;

// NAME_DD_MM_YYYY_hh_nn + ext (ext with its dot), no folder.
std::string DefaultFileName(const std::string& deviceName, const std::string& ext, const std::tm& local);
// The same at the current local time.
std::string DefaultFileName(const std::string& deviceName, const std::string& ext);

// The lines of the parameters file: "KTP", "DEVICE=NAME", "#DEVICE NAME
// TITLE", then one line per parameter in description order (hidden ones
// too): "1,0xHHHH,VALUE" for a register read, the failed-read entry line of
// the parameter file for one that was not. Every parameter's Valid,
// ErrorCode and (on success) Value take the outcome. Cancel stops at once:
// false, and `lines` must not be written.
bool ReadAllParameters(TDeviceContext& context, TProgress& progress, std::vector<std::string>& lines);
// ReadAllParameters, then the file saved atomically (an existing one is
// replaced). False when cancelled (nothing written); throws EFileError when
// the file cannot be written.
bool SaveAllParameters(TDeviceContext& context, TProgress& progress, const std::string& fileName);

struct TRegisterScanResult {
    bool Cancelled = false;
    int Reported = 0; // registers logged
    int Last = -1; // the last register read
};

// Reads registers fromReg..toReg of `address`; every one refused with a code
// other than 0 and 2 (illegal data address) is logged as "[e] Addr = 0xHHHH
// Value=v", v the last value read successfully in the scan. Cancel ends the
// walk; "Done" is logged in every case.
TRegisterScanResult RegisterScan(
    TKtModbus& master, uint8_t address, TProgress& progress, int fromReg = 0, int toReg = 65535);
