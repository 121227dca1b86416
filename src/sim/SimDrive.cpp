#include "sim/SimDrive.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"

#include <cmath>

namespace
{

// Parameter names the shipped descriptions use for the registers a running
// drive changes by itself; the first that a description has is animated.
const char* const kFreqOut[] = { "OUT_FREQ", "FREQ_OUT", "OUTPUT_FREQ", nullptr };
const char* const kFreqRef[] = { "FREQ_REF", "REF_FREQ", "SERIAL_FREQ_REF", nullptr };
const char* const kCurrent[] = { "OUT_CURRENT", "CURRENT_OUT", "OUTPUT_CURRENT", nullptr };
const char* const kDcBus[] = { "DC_VOLTAGE", "DC_BUS", "DC_BUS_VOLTAGE", nullptr };
const char* const kCommand[] = { "CONTROL_WORD", "CMD_WORD", "COMMAND_WORD", nullptr };
const char* const kStatus[] = { "STATUS_WORD", "STAT_WORD", nullptr };
const char* const kRampUp[] = { "ACC_TIME", "ACC_TIME1", "ACCEL_TIME", nullptr };

// The register a parameter describes; false for a missing parameter or an
// address that is not a register number.
bool RegisterOf(const TKtParam* p, uint16_t& reg)
{
    if (!p)
        return false;
    try {
        reg = p->RegAddr();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Registers keep a description's own coding; the value coding without a
// line: coefficient references read the simulated registers themselves.
class TSlaveAccess : public TParamAccess
{
public:
    TSlaveAccess(const TKtDevice& device, TModbusSlave& slave)
        : FDevice(device)
        , FSlave(slave)
    {
    }
    bool ReadParamRaw(const std::string& name, int32_t& raw) override
    {
        uint16_t reg = 0;
        if (!RegisterOf(FDevice.FindParamByName(name), reg))
            return false;
        raw = FSlave.Register(reg);
        return true;
    }

private:
    const TKtDevice& FDevice;
    TModbusSlave& FSlave;
};

} // namespace

TSimDrive::TSimDrive(TModbusSlave& slave, const TKtDevice& device)
    : FSlave(slave)
    , FDevice(device)
{
}

TSimDrive::~TSimDrive()
{
    Stop();
}

const TKtParam* TSimDrive::Find(const char* const* names) const
{
    for (; *names; ++names)
        if (const TKtParam* p = FDevice.FindParamByName(*names))
            return p;
    return nullptr;
}

int TSimDrive::LoadRegisters()
{
    TSlaveAccess access(FDevice, FSlave);
    int count = 0;
    // Two passes: defaults that scale by another parameter need it defined.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& group : FDevice.Groups) {
            for (const auto& p : *group) {
                uint16_t reg = 0;
                if (!RegisterOf(p.get(), reg))
                    continue;
                uint16_t raw = 0;
                if (!Trim(p->Default).empty()) {
                    try {
                        raw = TextToRaw(&access, *p, p->Default);
                    } catch (const std::exception& e) {
                        if (pass == 1)
                            Log("TSimDrive.LoadRegisters",
                                p->Name + " DEFAULT " + p->Default + " : " + e.what());
                    }
                }
                if (pass == 0) {
                    if (!FSlave.HasRegister(reg))
                        ++count;
                    FSlave.DefineRegister(reg, raw, p->IsWriteOnly());
                } else {
                    FSlave.SetRegister(reg, raw);
                }
            }
        }
    }
    FFreqOut = Find(kFreqOut);
    FFreqRef = Find(kFreqRef);
    FCurrent = Find(kCurrent);
    FDcBus = Find(kDcBus);
    FCommand = Find(kCommand);
    FStatus = Find(kStatus);
    FRampUp = Find(kRampUp);
    // The bus idles at the description's default (a 220 V drive near 310 V,
    // a 690 V drive near 975 V); without one, at a 400 V drive's level.
    if (!Raw(FDcBus, FDcIdle) || FDcIdle <= 0)
        FDcIdle = 540.0;
    return count;
}

bool TSimDrive::Raw(const TKtParam* p, double& value) const
{
    uint16_t reg = 0;
    if (!RegisterOf(p, reg))
        return false;
    TModbusSlave& slave = const_cast<TModbusSlave&>(FSlave);
    TSlaveAccess access(FDevice, slave);
    try {
        value = StrToFloat(RawToText(&access, *p, slave.Register(reg)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TSimDrive::Put(const TKtParam* p, double value)
{
    uint16_t reg = 0;
    if (!RegisterOf(p, reg))
        return;
    TSlaveAccess access(FDevice, FSlave);
    try {
        FSlave.SetRegister(reg, TextToRaw(&access, *p, FormatFixed(value, p->Decimal)));
    } catch (const std::exception&) {
        // a register the description cannot code is left alone
    }
}

void TSimDrive::Tick(int dtMs)
{
    // Run when the command word has its lowest bit set (or there is none).
    double command = 1;
    if (FCommand)
        Raw(FCommand, command);
    const bool run = (static_cast<int64_t>(command) & 1) != 0;
    double ref = 50;
    if (FFreqRef)
        Raw(FFreqRef, ref);
    double rampSeconds = 10;
    if (FRampUp && Raw(FRampUp, rampSeconds) && rampSeconds <= 0.1)
        rampSeconds = 0.1;
    const double target = run ? ref : 0;
    const double step = 50.0 * dtMs / 1000.0 / rampSeconds; // Hz per tick at the ramp rate
    if (std::fabs(target - FFrequency) <= step)
        FFrequency = target;
    else
        FFrequency += target > FFrequency ? step : -step;
    std::normal_distribution<double> noise(0.0, 1.0);
    Put(FFreqOut, FFrequency);
    const double load = FFrequency > 0.05 ? 2.0 + 0.08 * FFrequency : 0.0;
    Put(FCurrent, std::max(0.0, load + (load > 0 ? 0.05 * noise(FRng) : 0.0)));
    Put(FDcBus, FDcIdle * (1.0 + 0.004 * noise(FRng)) - 0.1 * load);
    uint16_t statusReg = 0;
    if (RegisterOf(FStatus, statusReg)) {
        const uint16_t status = FSlave.Register(statusReg);
        // Bit 1 is "running" in the shipped status words.
        FSlave.SetRegister(statusReg, static_cast<uint16_t>(run ? (status | 0x0002) : (status & ~0x0002)));
    }
}

void TSimDrive::Start()
{
    if (FThread.joinable())
        return;
    FStop = false;
    FThread = std::thread([this] {
        int64_t last = KtTickCount();
        while (!FStop) {
            KtSleep(100);
            const int64_t now = KtTickCount();
            Tick(static_cast<int>(now - last));
            last = now;
        }
    });
}

void TSimDrive::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}
