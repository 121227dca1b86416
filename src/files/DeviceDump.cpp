/*
 * Both functions here walk a range of registers one at a time over Modbus, gather text lines in
 * memory and write the file in one go after the last register. The first needs only a master and
 * turns each answering register into a blank description entry. The second works from a context:
 * it first reads the parameters that value scaling depends on, then stores each value it reads in
 * the matching parameter, so that the value texts are made from stored values.
 */
#include "files/DeviceDump.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/KtParam.h"

#include <algorithm>
#include <vector>

namespace
{

// Keeps both ends within 0..65535, so the later casts to uint16_t lose nothing: -5..70000 becomes
// 0..65535. The ends are not swapped, so a range with fromReg above toReg visits no register.
void ClampRange(int& fromReg, int& toReg)
{
    fromReg = std::max(0, std::min(fromReg, 65535));
    toReg = std::max(0, std::min(toReg, 65535));
}

} // namespace

bool SaveParameterTemplateList(TKtModbus& master, TProgress& progress, uint8_t address,
    const std::string& fileName, int fromReg, int toReg)
{
    ClampRange(fromReg, toReg);
    master.SetComParam(ComParamString());
    master.Open();
    Log("TMainForm.SaveParameterTemplateList", IntToStr(address) + "@" + master.ComParam());
    std::vector<std::string> lines { "DEVICE=", "" };
    progress.SetText("");
    progress.SetPosition(-1);
    progress.ProcessEvents();
    // The high byte of the address is the group and the low byte the parameter, so F3.07 is 3 *
    // 256 + 7 = 775, or 0x0307. The heading lines of all 256 groups are written, even for groups
    // with no register in the range.
    for (int h = 0; h <= 255; ++h) {
        const std::string group = "F" + IntToStr(h);
        lines.push_back("GROUP=" + group);
        lines.push_back("TITLE=Group " + group);
        lines.push_back("");
        for (int l = 0; l <= 255; ++l) {
            const int r = h * 256 + l;
            if (r < fromReg || r > toReg)
                continue;
            uint16_t v = 0;
            // Any non-zero result leaves the register out, whatever the reason for the failure.
            if (master.ReadReg4x(address, static_cast<uint16_t>(r), v) == 0) {
                const std::string name = group + "." + (l < 10 ? "0" : "") + IntToStr(l);
                lines.push_back("PARAM=" + name);
                lines.push_back("TITLE=Pameter " + name);
                lines.push_back("ADDR=0x" + IntToHex(static_cast<uint16_t>(r), 4));
                // A register read yields only a raw number, so the descriptive keys stay blank and
                // the number goes under VALUE.
                for (const char* key : { "MODE=", "DECIMAL=", "MIN=", "MAX=", "A=", "B=", "UNITS=", "REM=" })
                    lines.push_back(key);
                lines.push_back("VALUE=" + IntToStr(v));
                lines.push_back("");
            }
            if (r % 16 == 0) {
                // The percentage is taken over the whole address space, not the requested range: a
                // walk of 0..4095 ends near 6.
                progress.SetPosition(r * 100.0 / 65535);
                progress.SetText("Read parameter at 0x" + IntToHex(static_cast<uint16_t>(r), 4));
                progress.ProcessEvents();
            }
            if (progress.Cancelled())
                return false;
        }
    }
    SaveFileAtomic(fileName, JoinLinesCrLf(lines));
    return true;
}

bool SaveDumpToFile(TDeviceContext& context, TProgress& progress, const std::string& fileName, int fromReg,
    int toReg, std::vector<std::string>* notRead)
{
    ClampRange(fromReg, toReg);
    TKtDevice* device = context.Device;
    std::vector<std::string> lines;
    lines.push_back("DEVICE;" + (device ? device->Name : std::string()));
    lines.push_back("Addr;Addr hex;Value;Value hex;Param. name;Param. title;Param. value;Param. default");
    progress.SetText("");
    progress.SetPosition(-1);
    if (device && context.Modbus) {
        // A value's scale may be chosen by a register outside the range, or
        // by one the walk reaches after it.
        std::vector<TKtParam*> dumped;
        for (const auto& g : device->Groups)
            for (const auto& p : *g) {
                int32_t a = 0;
                // A parameter whose address does not convert is passed over here, as it cannot
                // belong to a register in the range.
                if (p->TryAddrValue(a) && a >= fromReg && a <= toReg)
                    dumped.push_back(p.get());
            }
        ReadCodingDependencies(context, *device, dumped);
    }
    TCachedParamAccess stored(device);
    for (int a = fromReg; a <= toReg; ++a) {
        if (a % 16 == 0) {
            progress.SetText("Read parameters  0x" + IntToHex(static_cast<uint16_t>(a), 4));
            progress.ProcessEvents();
        }
        if (progress.Cancelled())
            return false;
        // With no master the loop still runs and can be cancelled, but the file then holds just
        // its two heading lines.
        if (!context.Modbus)
            continue;
        uint16_t v = 0;
        if (context.Modbus->ReadReg4x(context.Address, static_cast<uint16_t>(a), v) != 0)
            continue;
        // Register 16 holding 256 gives "16; 0x0010;256;0x0100". A register without a description
        // keeps just these four columns.
        std::string line = IntToStr(a) + "; 0x" + IntToHex(static_cast<uint16_t>(a), 4) + ";" + IntToStr(v)
            + ";0x" + IntToHex(v, 4);
        TKtParam* p = nullptr;
        if (device)
            p = device->FindParamByAddress(a);
        if (p) {
            // The value is stored before its text is made, so this text and those of later
            // parameters can draw on it.
            p->StoreRead(0, v, KtTickCount());
            Log("TDeviceForm.SaveDumpToFile", IntToStr(a) + " Min=" + p->Min + " Max=" + p->Max);
            std::string value;
            // A value text that cannot be made puts its message in the value column, so one bad
            // coefficient does not end a long dump. Only an unknown value is also reported through
            // `notRead`.
            try {
                value = RawToText(&stored, *p, v);
            } catch (const EKtValueUnknown& e) {
                value = NotReadText(e);
                if (notRead)
                    notRead->push_back(p->Name + ": " + value);
            } catch (const std::exception& e) {
                value = e.what();
            }
            line += ";" + p->Name + ";\"" + p->GetTitle() + "\";\"" + value + "\";\"" + p->Default + "\"";
        }
        lines.push_back(line);
    }
    SaveFileAtomic(fileName, JoinLinesCrLf(lines));
    return true;
}
