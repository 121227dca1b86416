/*
 * Finds drives by trying line settings one after another and reading a few registers at each
 * address. StartScan takes the range from the settings file and hands it to ScanDevices, which
 * builds the probe registers from the device database once and then walks rates, parities, stop
 * bits and addresses. An address that answers goes on to DetectDeviceType while the line still has
 * the setting it answered at. The first setting with an answer is stored and reloaded before
 * StartScan sets the master's line parameters again, so that order must stay.
 */
#include "files/BusScan.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/PortString.h"
#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"

#include <algorithm>

namespace
{

// The order here is the order of trial: for each rate, N is tried with all three stop-bit settings
// before O is tried at all.
const char kParities[] = { 'N', 'O', 'E', 'M', 'S' };
const char* const kStopBits[] = { "1", "1.5", "2" };

// The walk cannot be stopped from inside f; a callback that has its answer must return early for
// the remaining types, as DetectDeviceType does.
template <class F> void ForEachType(const TDeviceSectionList& database, F f)
{
    for (const auto& section : database)
        for (const auto& device : *section)
            f(*device);
}

} // namespace

// The numbers are passed on as read, with these defaults for missing keys; ScanDevices limits the
// addresses.
TScanRange ReadScanRange()
{
    TIniFile ini(IniFileName());
    TScanRange r;
    r.MinSpeed = ini.ReadInteger("SCAN", "MINSPEED", 300);
    r.MaxSpeed = ini.ReadInteger("SCAN", "MAXSPEED", 115200);
    r.MinDevAdr = ini.ReadInteger("SCAN", "MINDEVADR", 1);
    r.MaxDevAdr = ini.ReadInteger("SCAN", "MAXDEVADR", 5);
    return r;
}

std::vector<int> ScanBaudRates(int minSpeed, int maxSpeed)
{
    std::vector<int> rates;
    // Nothing sorts the result: its order comes from walking the table backwards. Both bounds are
    // inclusive, and a minimum above the maximum gives an empty list, with which a serial scan
    // tries nothing.
    for (int i = 9; i >= 0; --i)
        if (BaudRates[i] >= minSpeed && BaudRates[i] <= maxSpeed)
            rates.push_back(BaudRates[i]);
    return rates;
}

std::vector<std::string> BuildProbeList(const TDeviceSectionList& database)
{
    std::vector<std::string> probes { "0" };
    ForEachType(database, [&](const TKtDevice& device) {
        if (device.Groups.Count() == 0 || device.Groups[0]->Count() == 0)
            return;
        int32_t addr = 0;
        if (!TryStrToInt(Trim(device.Groups[0]->Items(0)->Addr), addr))
            return; // a type with a broken first address cannot be probed
        // Comparing the number turned back into text, not the database's own spelling, makes " 7"
        // and "7" one probe. A first address of 0 adds nothing, since "0" is already in the list.
        const std::string text = IntToStr(addr);
        if (std::find(probes.begin(), probes.end(), text) != probes.end())
            return;
        probes.push_back(text);
        Log("TMainForm.ScanDevices", "Add address " + IntToHex(static_cast<uint16_t>(addr), 4));
    });
    return probes;
}

// The first matching type in database order wins, so of two types whose probe registers all
// answer, the later one is never reported.
std::string DetectDeviceType(
    TKtModbus& master, const TDeviceSectionList& database, TProgress& progress, uint8_t address)
{
    std::string found;
    ForEachType(database, [&](const TKtDevice& device) {
        if (!found.empty())
            return;
        Log(device.Name, device.ProbeList);
        const std::vector<std::string> entries = SplitString(device.ProbeList, ',');
        // A type without a probe list starts as false and can never match; otherwise it would fit
        // any drive.
        bool all = !device.ProbeList.empty();
        for (const std::string& entry : entries) {
            int32_t reg = 0;
            uint16_t v = 0;
            // The tests run left to right, so a bad entry fails the type without a request being
            // sent. The range check must precede the cast, which would turn 65536 into register 0.
            if (!TryStrToInt(Trim(entry), reg) || reg < 0 || reg > 65535
                || master.ReadReg4x(address, static_cast<uint16_t>(reg), v) != 0) {
                Log("check", entry + " fail");
                all = false;
                break;
            }
            Log("check", entry + " ok");
            progress.ProcessEvents();
        }
        if (all)
            found = device.Name;
    });
    return found;
}

std::vector<TFoundDevice> ScanDevices(TKtModbus& master, const TDeviceSectionList& database,
    TProgress& progress, int minSpeed, int maxSpeed, int firstAddr, int lastAddr, const TScanOptions& options)
{
    std::vector<TFoundDevice> found;
    const std::vector<std::string> probes = BuildProbeList(database);
    progress.SetText("");
    progress.SetPosition(-1);
    // Drives answer at 1..255; 0 is the broadcast address, which no drive
    // answers and every drive obeys.
    firstAddr = std::max(firstAddr, 1);
    // Together with the lower limit this keeps the cast to uint8_t below exact: 256 would become
    // 0, the broadcast address. A range of 250 to 300 is searched as 250 to 255.
    lastAddr = std::min(lastAddr, 255);
    const std::string port = options.Port.empty() ? ReadPortSetting() : options.Port;
    // A network port has no line settings to try: one pass over the
    // addresses (unit identifiers) with the stored ones.
    const bool network = IsNetworkPort(port);
    const std::vector<int> bauds = network ? std::vector<int> { ComBaud } : ScanBaudRates(minSpeed, maxSpeed);
    const std::vector<char> parities = network
        ? std::vector<char> { ComParity }
        : std::vector<char>(std::begin(kParities), std::end(kParities));
    const std::vector<std::string> stops = network
        ? std::vector<std::string> { ComStopBits }
        : std::vector<std::string>(std::begin(kStopBits), std::end(kStopBits));
    // Addresses are the innermost loop, so one line setting is tried on the whole range before the
    // next. Five parities and three stop-bit settings make 15 passes per rate; with addresses 1 to
    // 5 and the default 300 ms settling time, that is 75 pauses, or 22.5 seconds, before any probe
    // is counted.
    for (int baud : bauds) {
        for (char parity : parities) {
            for (const std::string& stop : stops) {
                for (int addr = firstAddr; addr <= lastAddr; ++addr) {
                    // A cancel leaves from here, ahead of the block that stores the line setting;
                    // the drives found so far are still returned.
                    if (progress.Cancelled())
                        return found;
                    std::string label = network ? "Search Device : " + IntToStr(addr)
                                                : "Search Device : " + IntToStr(addr) + "  " + IntToStr(baud)
                            + std::string(1, parity) + stop;
                    if (!found.empty())
                        label += "\nFound" + IntToStr(static_cast<int64_t>(found.size())) + " devices";
                    progress.SetText(label);
                    master.SetComParam(LineParamsText({ port, baud, parity, stop }));
                    KtSleep(options.SettleMs);
                    progress.ProcessEvents();
                    bool answered = false;
                    // One successful read is enough to count the address as a drive, and the
                    // remaining probes are skipped. Result 0 means success.
                    for (const std::string& probe : probes) {
                        KtSleep(options.ProbeMs);
                        uint16_t v = 0;
                        if (master.ReadReg4x(
                                static_cast<uint8_t>(addr), static_cast<uint16_t>(StrToInt(probe)), v)
                            == 0) {
                            answered = true;
                            break;
                        }
                    }
                    if (answered) {
                        Log("TMainForm.ScanDevices", "Found device " + IntToStr(addr));
                        TFoundDevice d;
                        d.Param = d.Title = IntToStr(addr);
                        // An empty type does not drop the drive; it is listed with its address and
                        // line setting all the same.
                        d.DeviceType
                            = DetectDeviceType(master, database, progress, static_cast<uint8_t>(addr));
                        d.Baud = baud;
                        d.Parity = parity;
                        d.StopBits = stop;
                        found.push_back(d);
                    }
                    progress.ProcessEvents();
                }
                // Checked only after the last address, so all drives sharing this setting are
                // collected. If addresses 2 and 4 answer, both are returned and no further setting
                // is tried.
                if (!found.empty()) {
                    // The drives found are the scan's result even when their
                    // line setting cannot be stored.
                    try {
                        TIniFile ini(IniFileName());
                        ini.WriteString("SERIAL", "PORT", port);
                        ini.WriteString("SERIAL", "BAUD", IntToStr(baud));
                        ini.WriteString("SERIAL", "PARITY", ParityTextFromLetter(parity));
                        ini.WriteString("SERIAL", "STOPBIT", stop);
                        ini.UpdateFile();
                    } catch (const std::exception& e) {
                        LogCaught("TMainForm.ScanDevices", e);
                    }
                    // Must follow the write so that the load sees what was just stored. It also
                    // runs when the write failed.
                    LoadConfig();
                    return found;
                }
            }
        }
    }
    return found;
}

std::vector<TFoundDevice> StartScan(
    TKtModbus& master, const TDeviceSectionList& database, TProgress& progress, const TScanOptions& options)
{
    std::vector<TFoundDevice> found;
    try {
        const TScanRange r = ReadScanRange();
        found = ScanDevices(
            master, database, progress, r.MinSpeed, r.MaxSpeed, r.MinDevAdr, r.MaxDevAdr, options);
    } catch (...) {
        // An exception would skip the call after the try block, so the line is restored here too
        // before the error goes on. In both places ComParamString is called only after the scan,
        // when any reload has already happened.
        master.SetComParam(ComParamString());
        throw;
    }
    master.SetComParam(ComParamString());
    return found;
}
