#include "comm/DeviceContext.h"

#include "app/KtClock.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtMessages.h"

TDeviceContext::TDeviceContext()
{
    Log("TDeviceContext.Create", "");
}

TDeviceContext::~TDeviceContext()
{
    Log("TDeviceContext.Destroy", "");
}

TKtParam* TDeviceContext::FindParam(const std::string& name) const
{
    return Device ? Device->FindParamByName(name) : nullptr;
}

void TDeviceContext::ReportException(const std::string& source, const std::string& message)
{
    const std::string text = "Script run time error " + message;
    Log(source, text);
    if (DebugMode)
        ShowMessage(text);
}

bool TDeviceContext::ReadParamRaw(const std::string& name, int32_t& raw)
{
    if (!Modbus)
        return false;
    try {
        TKtParam* p = FindParam(name);
        if (!p)
            return false;
        const uint16_t reg = p->RegAddr();
        if (p->Valid && p->LastReadTick > KtTickCount() - ParamFreshMs) {
            raw = p->Value;
            return true;
        }
        if (p->Change == "WO" || !Modbus->Active())
            return false;
        bool ok = false;
        int32_t error = 0;
        uint16_t value = 0;
        Modbus->ReadReg4x(Address, reg, ok, error, value);
        p->Valid = ok;
        p->ErrorCode = error;
        p->LastReadTick = KtTickCount();
        p->Updated = true;
        if (!ok)
            return false;
        p->Value = value;
        raw = value;
        return true;
    } catch (const std::exception& e) {
        ReportException("TDeviceContext.ReadParamRaw", e.what());
        return false;
    }
}

bool TDeviceContext::SetParam(const std::string& name, int32_t raw)
{
    if (!Modbus)
        return false;
    try {
        TKtParam* p = FindParam(name);
        if (!p)
            return false;
        const uint16_t reg = p->RegAddr();
        if (!Modbus->Active())
            return false;
        const auto word = static_cast<uint16_t>(raw & 0xFFFF);
        for (int attempt = 0; attempt < SetParamAttempts; ++attempt) {
            if (Modbus->WriteReg4x(Address, reg, word) == 0) {
                p->Value = word;
                p->Valid = true;
                p->Updated = true;
                return true;
            }
        }
        return false;
    } catch (const std::exception& e) {
        ReportException("TDeviceContext.SetParam", e.what());
        return false;
    }
}
