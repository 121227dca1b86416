#include "ui/main/DevRec.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

#include <memory>

void WriteDeviceList(const TDevRecList& devices, const std::string& fileName)
{
    TIniFile ini(fileName);
    // Nothing of an older list may survive: a longer old list would
    // otherwise leave its tail behind the new entries.
    for (const std::string& section : ini.Sections())
        ini.EraseSection(section);
    for (int i = 0; i < devices.Count(); ++i) {
        const TDevRec* rec = devices[i];
        const std::string section = IntToStr(i + 1);
        ini.WriteString(section, "TYPE", rec->DeviceType);
        ini.WriteString(section, "TITLE", rec->Title);
        ini.WriteString(section, "PARAM", rec->Param);
    }
    ini.UpdateFile();
    // An empty project still leaves a file the user can open again.
    if (!FileExists(fileName))
        SaveFileAtomic(fileName, "");
}

void ReadDeviceList(TDevRecList& devices, const std::string& fileName)
{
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
        devices.Add(std::move(rec));
    }
}
