/*
 * Reads and writes the parameters of one drive over a shared Modbus master and keeps the parameter
 * objects in step with what the line said. A name is looked up in Device, its register is used on
 * the line, and the outcome is stored in the parameter, where the next ReadParamRaw may find it
 * fresh. The calls by name turn exceptions into a log entry and false, while WriteParam lets them
 * through to its caller.
 */
#include "comm/DeviceContext.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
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
        ShowFailureMessage(text);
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
        // At tick 10000, with ParamFreshMs at 3000, a value read at 7001 is served from the
        // parameter and one read at 7000 is read again.
        if (p->IsCurrent() && p->LastReadTick > KtTickCount() - ParamFreshMs) {
            raw = p->Value;
            return true;
        }
        if (p->IsWriteOnly() || !Modbus->Active())
            return false;
        bool ok = false;
        int32_t error = 0;
        uint16_t value = 0;
        Modbus->ReadReg4x(Address, reg, ok, error, value);
        p->StoreRead(ok ? 0 : error, value, KtTickCount());
        if (!ok)
            return false;
        raw = value;
        return true;
    } catch (const std::exception& e) {
        ReportException("TDeviceContext.ReadParamRaw", e.what());
        return false;
    }
}

int32_t TDeviceContext::WriteParam(TKtParam& param, uint16_t word, bool readBack)
{
    if (!Modbus)
        return mbTimeout;
    const uint16_t reg = param.RegAddr();
    const bool reads = readBack && !param.IsWriteOnly();
    // Not named again, but it has to live until the return: it spans the write and the read back,
    // while the inner budget spans the write attempts alone.
    TExchangeBudget whole(WriteBudgetMs);
    int32_t result = mbTimeout;
    {
        // The read back keeps the time of one attempt for itself.
        TExchangeBudget write(reads ? WriteBudgetMs - Modbus->AttemptCost() : 0);
        for (int attempt = 0; attempt < WriteAttempts; ++attempt) {
            // The first attempt goes out without asking; a repeat needs a budget that is not
            // exhausted for the cost of one more.
            if (attempt > 0 && TExchangeBudget::Exhausted(Modbus->AttemptCost()))
                break;
            result = Modbus->WriteReg4x(Address, reg, word);
            if (result == 0 || result == mbCancelled)
                break;
            Log("TDeviceContext.WriteParam", "Write error, R=" + IntToStr(result));
        }
        // A cancel that surfaced as some other error is reported as a cancel, which also skips the
        // read back below.
        if (result != 0 && TExchangeBudget::Cancelled())
            result = mbCancelled;
    }
    if (reads && result != mbCancelled) {
        // Whatever the write's outcome, the table shows what the drive holds now.
        bool ok = false;
        int32_t error = 0;
        uint16_t value = 0;
        Modbus->ReadReg4x(Address, reg, ok, error, value);
        param.StoreRead(ok ? 0 : error, value, KtTickCount(), TKtParam::TMark::Quiet);
    } else if (result == 0) {
        // Without a read back the written word stands in for the drive's value; a failed or
        // cancelled write leaves the parameter as it was.
        param.StoreWritten(word);
    }
    return result;
}

bool TDeviceContext::SetParam(const std::string& name, int32_t raw)
{
    if (!Modbus)
        return false;
    try {
        TKtParam* p = FindParam(name);
        if (!p)
            return false;
        if (!Modbus->Active())
            return false;
        // The mask lets negative values through as two's complement: -1 goes out as 0xFFFF.
        return WriteParam(*p, static_cast<uint16_t>(raw & 0xFFFF), false) == 0;
    } catch (const std::exception& e) {
        ReportException("TDeviceContext.SetParam", e.what());
        return false;
    }
}
