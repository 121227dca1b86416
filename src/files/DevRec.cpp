#include "files/DevRec.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "comm/KtModbus.h"

#include <memory>

void WriteDeviceList(const TDevRecList& devices, const std::string& fileName)
{
    // Built from scratch rather than edited in place: text before the first
    // section or keys of a longer old list must not survive in the new file.
    std::vector<std::string> lines;
    for (int i = 0; i < devices.Count(); ++i) {
        const TDevRec* rec = devices[i];
        lines.push_back("[" + IntToStr(i + 1) + "]");
        lines.push_back("TYPE=" + rec->DeviceType);
        lines.push_back("TITLE=" + rec->Title);
        lines.push_back("PARAM=" + rec->Param);
    }
    SaveFileAtomic(fileName, JoinLinesCrLf(lines));
}

int DeviceAddressOf(const std::string& param)
{
    int32_t address = 0;
    if (!TryStrToInt(Trim(param), address) || !IsSlaveAddress(address))
        return -1;
    return address;
}

std::vector<std::string> ReadDeviceList(TDevRecList& devices, const std::string& fileName)
{
    std::vector<std::string> refused;
    const TIniFile ini(fileName);
    for (int n = 1;; ++n) {
        const std::string section = IntToStr(n);
        const std::string param = ini.ReadString(section, "PARAM", "");
        if (param.empty())
            break;
        auto rec = std::make_unique<TDevRec>();
        rec->DeviceType = ini.ReadString(section, "TYPE", "");
        rec->Title = ini.ReadString(section, "TITLE", "");
        rec->Param = param;
        // A number outside 1..255 could reach the broadcast address (256
        // is 0 in a byte); text that is no number at all fails when the
        // drive is opened, sending nothing.
        int32_t number = 0;
        if (TryStrToInt(Trim(param), number) && !IsSlaveAddress(number)) {
            refused.push_back(
                "[" + section + "] " + rec->Title + ": \"" + param + "\" is not a drive address (1..255)");
            continue;
        }
        devices.Add(std::move(rec));
    }
    return refused;
}
