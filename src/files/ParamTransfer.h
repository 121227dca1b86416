// Writing a parameter file's entries into a drive (with its pauses and
// conditions) and reading the drive's values back into the file. Both run
// on the caller's thread and talk to the user only through TProgress.
#pragma once

#include "app/Progress.h"

#include <cstdint>
#include <vector>

class TDeviceContext;
class TKtDevice;
class TKtModbus;
class TParamList;

enum class TDownloadEnd {
    Completed, // every entry was processed
    Cancelled, // Cancel (also during a pause or a wait)
    Aborted, // Abort after a refused write
    ConditionTerminated, // a condition's TERM action
    ConditionError, // a condition's parameter could not be read
};

struct TDownloadResult {
    TDownloadEnd End = TDownloadEnd::Completed;
    int Written = 0;
    int WriteErrors = 0; // refused writes that were ignored
    int Entry = -1; // the index of the entry being processed, or last processed
};

// Runs the entries in order: enabled parameter entries are written with
// master.WriteReg4x, delays wait (Cancel ends them), conditions are evaluated
// through the context. Logs "start" and, in every case, "done". A condition
// whose value or parameter text is no number throws EConvertError (after
// "done").
TDownloadResult DownloadParamList(const TParamList& entries, TDeviceContext& context, TKtModbus& master,
    uint8_t address, TProgress& progress);
// The same, keeping `result` current as it goes: when a condition throws,
// it still tells which entry that was and how many were written before it.
void DownloadParamList(const TParamList& entries, TDeviceContext& context, TKtModbus& master, uint8_t address,
    TProgress& progress, TDownloadResult& result);

struct TUploadResult {
    bool Cancelled = false;
    int Read = 0;
    int Failed = 0;
    std::vector<int> FailedEntries; // indexes of the entries not read, in order
};

// Reads every enabled parameter entry whose register the device type
// describes, and every failed-read entry of a backup (enabled or not); a
// successful read sets the parameter's and the entry's value and turns a
// failed-read entry into a normal enabled one, a failed read sets only the
// parameter's error state. Entries the user disabled stay as they are.
TUploadResult UploadParamList(
    TParamList& entries, const TKtDevice* device, TKtModbus& master, uint8_t address, TProgress& progress);

// The pause after each entry: the drive needs time between the writes of a
// download and the reads of an upload.
constexpr int DownloadEntryPauseMs = 10;
constexpr int UploadEntryPauseMs = 100;
