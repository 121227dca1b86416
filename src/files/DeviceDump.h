// Dumps of a drive's register space: the description template of every
// register that answers, and the full CSV dump annotated with a description.
// Both write their file only when the walk was not cancelled.
#pragma once

#include "app/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

class TKtModbus;
class TKtDevice;
class TDeviceContext;

// Registers 0..65535 (or a sub-range) of `address` as a description template
// (.dump). The master is first put on the configured line settings and
// reopened. Returns false when cancelled (no file written); throws
// EFileError when the file cannot be written.
bool SaveParameterTemplateList(TKtModbus& master, TProgress& progress, uint8_t address,
    const std::string& fileName, int fromReg = 0, int toReg = 65535);

// The full dump CSV of the context's drive (master, address, description).
// The parameters the value texts' coding reads are read from the drive
// first; a value text whose coding still cannot be made says so (NotReadText)
// and its line "NAME: not read: ..." is added to `notRead` when given.
// Returns false when cancelled (no file written); throws EFileError.
bool SaveDumpToFile(TDeviceContext& context, TProgress& progress, const std::string& fileName,
    int fromReg = 0, int toReg = 65535, std::vector<std::string>* notRead = nullptr);
