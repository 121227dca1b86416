// The project: the drives on the line as the main window shows them, and
// the device list files (".dvl", also the autosave file) that keep it.
#pragma once

#include "model/KtParam.h"

#include <string>
#include <vector>

class TDevRec
{
public:
    std::string Title; // shown under the icon
    std::string Param; // the slave address as decimal text
    std::string DeviceType; // a type of the device database; empty until chosen
    int32_t ImageIndex = -1; // the picture's index in the icon list, set by RefreshList
};

// Owns its entries; duplicates (one address twice) are allowed.
using TDevRecList = TKtOwnedList<TDevRec>;

// Writes the file anew with sections "1", "2", ... holding TYPE, TITLE and
// PARAM of each entry in list order; nothing of an older file survives. The
// old file stays intact until the new one is complete. Throws EFileError.
void WriteDeviceList(const TDevRecList& devices, const std::string& fileName);

// Appends the entries of a device list file, starting at section "1" and
// stopping at the first section without a PARAM (sections after a gap are
// ignored). A missing file adds nothing. An entry whose PARAM is a number
// outside a drive's addresses (1..255) is left out, so no window ever opens
// on the broadcast address; the returned texts name each one.
std::vector<std::string> ReadDeviceList(TDevRecList& devices, const std::string& fileName);

// `Param` as a drive's address, or -1 when it is not one (not a number, or
// outside 1..255).
int DeviceAddressOf(const std::string& param);
