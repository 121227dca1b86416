/*
 * Builds the in-memory catalogue of device types from the list files and loads single descriptions
 * on request. Control runs from LoadDevicesDatabase through ReadDevicesList to LoadDevice and then
 * LoadParamFile, which finds the path, parses the file and checks the addresses; ReloadDeviceType
 * enters the same chain at LoadDevice. The catalogue is one function-local static shared with the
 * accessors at the end, and nothing here locks it. A load or reload frees the devices it replaces,
 * so pointers handed out earlier must not be kept across either call.
 */
#include "model/KtDeviceFactory.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/DataFiles.h"
#include "model/DataStream.h"
#include "model/KtMessages.h"
#include "model/ParamParser.h"

#include <filesystem>

TKtDevice* TDeviceSectionList::FindDevice(const std::string& typeName) const
{
    for (const auto& s : *this)
        for (const auto& d : *s)
            if (d->Name == typeName)
                return d.get();
    return nullptr;
}

TDeviceSectionList& DeviceSections()
{
    static TDeviceSectionList sections;
    return sections;
}

std::string DescriptionFileName(const std::string& typeName)
{
    // The user's description of a type, packed or not, takes precedence
    // over the shipped one.
    const std::string user = DataFolder();
    const std::string shipped = ShippedDataFolder();
    for (const std::string& folder : { user, shipped }) {
        for (const char* ext : { ".param", ".jam" })
            if (FileExists(folder + typeName + ext))
                return folder + typeName + ext;
        // Equal folders need one pass; a second would probe the same two names again.
        if (user == shipped)
            break;
    }
    // Reached when no probe found a file. Callers get a path in every case and must not take it as
    // proof that the file exists.
    return shipped + typeName + ".jam";
}

namespace
{

// Reads one devices.list into the database. The user's own list (`merge`)
// adds to the shipped one: its sections join the shipped sections of the same
// name, and a type the database already has is not loaded twice.
void ReadDevicesList(TDeviceSectionList& sections, const std::string& fileName, bool merge)
{
    TDataStream list(fileName);
    TDeviceSection* section = nullptr;
    while (!list.Eof()) {
        const std::string line = Trim(list.ReadLine());
        if (line.empty() || line[0] == '#')
            continue;
        Log(line, "");
        const size_t eq = line.find('=');
        // Only the key is upper-cased; the value keeps its case and any space after '='.
        // "device=Abc" gives DEVICE and "Abc", while "DEVICE =Abc" keeps the space in its key and
        // ends as an invalid line.
        const std::string key = UpperCase(eq == std::string::npos ? line : line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (key == "SECTION") {
            section = nullptr;
            if (merge)
                for (const auto& s : sections)
                    if (s->Name == value)
                        section = s.get();
            if (!section) {
                auto s = std::make_unique<TDeviceSection>();
                s->Name = value;
                section = sections.Add(std::move(s));
            }
        } else if (key == "DEVICE") {
            // DEVICE lines before the first SECTION have no owner and are dropped. The lookup
            // covers all sections, so on merge a type already listed under another section is
            // skipped too.
            if (!section || (merge && sections.FindDevice(value)))
                continue;
            // A description that throws costs only its own entry; reading goes on with the next
            // line.
            try {
                std::unique_ptr<TKtDevice> device = LoadDevice(value);
                if (!device)
                    continue;
                TKtDevice* d = section->Add(std::move(device));
                Log("LoadDevicesDatabase", "File " + value + " added");
                Log("LoadDevicesDatabase", "Device " + d->Name + " added");
                Log("LoadDevicesDatabase", "Parameters count = " + IntToStr(d->ParamCount()));
            } catch (const std::exception& e) {
                Log("LoadDevicesDatabase", std::string("Exception: ") + e.what());
            }
        } else if (key == "ICON") {
            if (section)
                section->Icon = value;
        } else {
            Log("LoadDevicesDatabase", "Invalid line " + line + " in devices file");
        }
    }
}

} // namespace

void LoadDevicesDatabase()
{
    TDeviceSectionList& sections = DeviceSections();
    // ReadDevicesList only appends, so the old content has to go first; every device pointer from
    // an earlier load dies here.
    sections.Clear();
    ReadDevicesList(sections, ShippedDataFolder() + "devices.list", false);
    const std::string user = DataFolder() + "devices.list";
    // With a single data folder both names mean the same file, and merging would read it a second
    // time.
    if (DataFolder() != ShippedDataFolder() && FileExists(user))
        ReadDevicesList(sections, user, true);
}

TKtDevice* ReloadDeviceType(const std::string& typeName, const std::string& section)
{
    // Loaded before the database is touched, so a failure leaves the old entry in place.
    std::unique_ptr<TKtDevice> device = LoadDevice(typeName);
    if (!device)
        return nullptr;
    TDeviceSectionList& sections = DeviceSections();
    for (const auto& s : sections)
        for (int i = 0; i < s->Count(); ++i)
            if (s->Items(i)->Name == typeName) {
                // Delete frees the old device and Insert puts the new one at the same index, which
                // keeps the enumeration order. If it was the last entry, i now equals Count and
                // Insert appends.
                s->Delete(i);
                return s->Insert(i, std::move(device));
            }
    TDeviceSection* target = nullptr;
    for (const auto& s : sections)
        if (s->Name == section)
            target = s.get();
    if (!target) {
        auto s = std::make_unique<TDeviceSection>();
        s->Name = section;
        target = sections.Add(std::move(s));
    }
    return target->Add(std::move(device));
}

std::unique_ptr<TKtDevice> LoadDevice(const std::string& typeName)
{
    std::unique_ptr<TKtDevice> device = LoadParamFile(typeName);
    if (!device)
        return nullptr;
    // Runs backwards because Delete shifts later groups down: going forwards, the second of two
    // adjacent empty groups would be stepped over.
    for (int i = device->Groups.Count() - 1; i >= 0; --i)
        if (device->Groups[i]->Count() == 0)
            device->Groups.Delete(i);
    // Set again after parsing, so that FindDevice matches the listed type name whatever the parser
    // left in Name.
    device->Name = typeName;
    return device;
}

std::unique_ptr<TKtDevice> LoadParamFile(const std::string& typeName)
{
    auto device = std::make_unique<TKtDevice>();
    device->Name = typeName;
    const std::string path = DescriptionFileName(typeName);
    Log("LoadParamFile ", path);
    try {
        TDataFileStream stream(path);
        // The parser gets the file name without folder and extension ("X1" for "X1.param") and
        // fills the device in place.
        TParamParser parser(std::filesystem::u8path(path).stem().u8string(), stream, *device);
        parser.SetSourcePath(path);
        parser.Parse();
        // The count is ignored: bad addresses are reported, but the device is still returned.
        CheckDeviceParameters(path, *device);
        return device;
    } catch (const EParamLoadAborted& e) {
        // The include that failed has shown its message already.
        LogCaught("LoadParamFile", e);
    } catch (const std::exception& e) {
        const std::string text = std::string("Exception : ") + e.what();
        Log("LoadParamFile", text);
        ShowFailureMessage(text);
    }
    return nullptr;
}

int CheckDeviceParameters(const std::string& path, const TKtDevice& device)
{
    int bad = 0;
    for (const auto& g : device.Groups)
        for (const auto& p : *g) {
            int32_t v = 0;
            // The same trim and conversion as TKtParam::TryAddrValue, so what is reported here is
            // what address lookups skip.
            if (TryStrToInt(Trim(p->Addr), v))
                continue;
            ++bad;
            const std::string text
                = "Invalid address in parameter " + p->Name + " (" + p->Addr + ") in file " + path;
            Log("CheckDeviceParameters", text);
            ShowFailureMessage(text);
        }
    return bad;
}

std::string DeviceIconFile(const std::string& typeName)
{
    std::string icon = "def";
    if (const TKtDevice* d = DeviceSections().FindDevice(typeName))
        icon = d->Icon;
    const std::string folder = ImagesFolder();
    for (const char* ext : { ".png", ".jpg", ".jpeg" }) {
        const std::string path = folder + icon + ext;
        if (FileExists(path))
            return path;
    }
    return folder + "unknown.png";
}

int DeviceSectionCount()
{
    return DeviceSections().Count();
}

TDeviceSection* DeviceSection(int index)
{
    // An index outside the list throws std::out_of_range from Items, as in the two functions
    // below.
    return DeviceSections().Items(index);
}

int DeviceTypeCount(int section)
{
    return DeviceSections().Items(section)->Count();
}

TKtDevice* DeviceType(int section, int index)
{
    return DeviceSections().Items(section)->Items(index);
}
