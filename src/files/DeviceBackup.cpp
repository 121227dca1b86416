/*
 * Saves a drive's parameters as a text file and walks a range of registers for a log of read
 * errors. SaveAllParameters has ReadAllParameters collect the lines in memory and writes them only
 * once the reading was not cancelled. RegisterScan works without a device description and reports
 * through the log and its result.
 */
#include "files/DeviceBackup.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "files/ParamList.h"
#include "model/KtParam.h"

#include <algorithm>

namespace
{

std::string TwoDigits(int v)
{
    return (v < 10 ? "0" : "") + IntToStr(v);
}

} // namespace

std::string DefaultFileName(const std::string& deviceName, const std::string& ext, const std::tm& t)
{
    // tm counts months from 0 and years from 1900: tm_mon 2 gives "03" and tm_year 124 gives
    // "2024". Names made within the same minute are equal.
    return deviceName + "_" + TwoDigits(t.tm_mday) + "_" + TwoDigits(t.tm_mon + 1) + "_"
        + IntToStr(t.tm_year + 1900) + "_" + TwoDigits(t.tm_hour) + "_" + TwoDigits(t.tm_min) + ext;
}

std::string DefaultFileName(const std::string& deviceName, const std::string& ext)
{
    const std::time_t now = std::time(nullptr);
    // The two platform calls take their arguments in opposite order; both fill this local
    // structure.
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return DefaultFileName(deviceName, ext, local);
}

// Lines are appended as the reads proceed, so after a cancel (false) the caller holds an
// incomplete list and must not save it.
bool ReadAllParameters(TDeviceContext& context, TProgress& progress, std::vector<std::string>& lines)
{
    TKtDevice* device = context.Device;
    if (!device)
        throw EFileError("No device description: nothing to save");
    lines.push_back("KTP");
    lines.push_back("DEVICE=" + device->Name);
    lines.push_back("#DEVICE " + device->Name + " " + device->GetTitle());
    progress.SetText("");
    progress.SetPosition(-1);
    const int groups = device->Groups.Count();
    for (int gi = 0; gi < groups; ++gi) {
        const TKtGroup& g = *device->Groups[gi];
        // Counts the groups already finished: four groups show 0, 25, 50 and 75.
        progress.SetPosition(gi * 100.0 / groups);
        progress.SetText("Read parameters  " + g.Name + " : " + g.GetTitle());
        progress.ProcessEvents();
        for (const auto& param : g) {
            if (progress.Cancelled())
                return false;
            TKtParam& p = *param;
            uint16_t reg = 0;
            try {
                reg = p.RegAddr();
            } catch (const std::exception& e) {
                // No register to read, and no line the file could reopen.
                Log("TDeviceForm.SaveAllParameters", p.Name + " : Exception : " + e.what());
                continue;
            }
            bool ok = false;
            int32_t error = 0;
            uint16_t value = 0;
            // Without a master no request is sent, and each parameter that has a register is
            // recorded as failed with error -1.
            if (context.Modbus)
                context.Modbus->ReadReg4x(context.Address, reg, ok, error, value);
            else
                error = -1;
            // The result also goes into the parameter itself, failed reads included, so a backup
            // refreshes the values held in memory.
            p.StoreRead(ok ? 0 : error, value, KtTickCount());
            if (ok) {
                // Register 16 with value 5000 becomes "1,0x0010,5000".
                lines.push_back("1,0x" + IntToHex(reg, 4) + "," + IntToStr(value));
            } else {
                lines.push_back(FailedReadEntryLine(reg, error));
            }
        }
    }
    return true;
}

bool SaveAllParameters(TDeviceContext& context, TProgress& progress, const std::string& fileName)
{
    std::vector<std::string> lines;
    // Returning before the write leaves an existing file of that name untouched after a cancel.
    if (!ReadAllParameters(context, progress, lines))
        return false;
    SaveFileAtomic(fileName, JoinLinesCrLf(lines));
    return true;
}

TRegisterScanResult RegisterScan(
    TKtModbus& master, uint8_t address, TProgress& progress, int fromReg, int toReg)
{
    // The limits make the cast to uint16_t below exact: -5 becomes 0 and 70000 becomes 65535. A
    // start above the end reads nothing.
    fromReg = std::clamp(fromReg, 0, 65535);
    toReg = std::clamp(toReg, 0, 65535);
    TRegisterScanResult r;
    progress.SetText("");
    progress.SetPosition(-1);
    int32_t lastValue = 0;
    // The counter must be wider than 16 bits: a uint16_t would wrap from 65535 to 0 and the loop
    // would never end.
    for (int a = fromReg; a <= toReg; ++a) {
        progress.SetText(IntToStr(a));
        progress.SetPosition(a * 100.0 / 65535);
        progress.ProcessEvents();
        // The walk takes hours on a line without the drive: it must stop
        // when asked.
        if (progress.Cancelled()) {
            r.Cancelled = true;
            break;
        }
        bool ok = false;
        int32_t error = 0;
        uint16_t value = 0;
        master.ReadReg4x(address, static_cast<uint16_t>(a), ok, error, value);
        // Set for failed reads too, so after a cancel it names the last register asked for.
        r.Last = a;
        if (ok)
            lastValue = value;
        // Error 2 is neither logged nor counted. The value logged with other errors is that of the
        // last successful read, or 0 before the first.
        if (error != 0 && error != 2) {
            Log("",
                "[" + IntToStr(error) + "] Addr = 0x" + IntToHex(static_cast<uint16_t>(a), 4)
                    + "    Value=" + IntToStr(lastValue));
            ++r.Reported;
        }
    }
    Log("", "Done");
    return r;
}
