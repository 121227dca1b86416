// The device database: devices.list in the data folder groups device type
// names into sections, and every type's description is loaded from NAME.param
// (or NAME.jam) in the data folder. Where the user's data folder is not the
// shipped one, the user's devices.list adds to the shipped list and the
// user's descriptions take precedence over shipped ones of the same name. Device windows load their own
// copies through LoadDevice; the database's copies serve listings, icons and the scan.
#pragma once

#include "model/KtParam.h"

#include <memory>
#include <string>

class TDeviceSection : public TKtOwnedList<TKtDevice>
{
public:
    std::string Name;
    std::string Icon; // the section's ICON line; kept, not shown
};

class TDeviceSectionList : public TKtOwnedList<TDeviceSection>
{
public:
    // The first type of that name, sections in order; null when none.
    TKtDevice* FindDevice(const std::string& typeName) const;
};

// The program's one database, empty until LoadDevicesDatabase.
TDeviceSectionList& DeviceSections();

// (Re)loads the database from devices.list; throws EFOpenError when the
// shipped file cannot be opened (the database is then empty).
void LoadDevicesDatabase();

// The description path of a type: NAME.param, else NAME.jam, in the user's
// data folder, else in the shipped one.
std::string DescriptionFileName(const std::string& typeName);

// Loads one type's description again into the database, after it was
// written: the type's entry is replaced where it is listed, or appended to
// the section named `section` (added at the end when there is none). Null,
// and the database unchanged, when the description does not load.
TKtDevice* ReloadDeviceType(const std::string& typeName, const std::string& section);

// Loads a description, drops its empty groups and names it; null when it
// could not be loaded (already logged and shown).
std::unique_ptr<TKtDevice> LoadDevice(const std::string& typeName);
// Loads and checks one description; null when it could not be loaded.
std::unique_ptr<TKtDevice> LoadParamFile(const std::string& typeName);
// Reports (logs and shows) every parameter whose address is not an integer.
// Returns the number of such parameters.
int CheckDeviceParameters(const std::string& path, const TKtDevice& device);
// The picture of a type in the images folder (unknown.png when there is none).
std::string DeviceIconFile(const std::string& typeName);

// Enumeration in the order the type dialog and the scan walk the database.
int DeviceSectionCount();
TDeviceSection* DeviceSection(int index);
int DeviceTypeCount(int section);
TKtDevice* DeviceType(int section, int index);
