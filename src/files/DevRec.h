// The project: the drives on the line as the main window shows them, and
// the device list files (".dvl", also the autosave file) that keep it.
#pragma once

#include "model/KtParam.h"

#include <string>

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

// Replaces the file's whole contents with sections "1", "2", ... holding
// TYPE, TITLE and PARAM of each entry in list order. The old file stays
// intact until the new one is complete. Throws EFileError.
void WriteDeviceList(const TDevRecList& devices, const std::string& fileName);

// Appends the entries of a device list file, starting at section "1" and
// stopping at the first section without a PARAM (sections after a gap are
// ignored). A missing file adds nothing.
void ReadDeviceList(TDevRecList& devices, const std::string& fileName);
