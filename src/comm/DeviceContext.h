// One device window's way to its drive: the shared master, the slave address
// and the window's own copy of the device type description. Parameters are
// read and written by name; the value coding is called here because its
// coefficient references read other parameters of the same drive.
#pragma once

#include "model/KtParam.h"

#include <cstdint>
#include <string>

class TKtModbus;
class TKtLine;

// A cached value younger than this is not read again.
constexpr int64_t ParamFreshMs = 3000;
// How long a write with its read back may take, whatever the baud rate: a
// drive that does not answer fails within it.
constexpr int WriteBudgetMs = 3000;
// A write refused or garbled is tried again, at most this often in all.
constexpr int WriteAttempts = 5;

class TDeviceContext : public TParamAccess
{
public:
    TDeviceContext();
    ~TDeviceContext() override;
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;

    TKtModbus* Modbus = nullptr; // not owned; null means no line
    TKtLine* Line = nullptr; // not owned: the owner of Modbus's port, when there is one
    uint8_t Address = 0;
    TKtDevice* Device = nullptr; // not owned

    // The raw value (0..65535) from the 3 s cache or from the drive; false
    // without traffic for a write-only parameter that is not fresh or an
    // inactive master. Never throws.
    bool ReadParamRaw(const std::string& name, int32_t& raw) override;
    // Why ReadParamRaw has no value for `name`: the last read's failure.
    std::string MissingReason(const std::string& name) override
    {
        return ParamMissingReason(FindParam(name));
    }
    // Writes the low 16 bits of raw (within WriteBudgetMs). Never throws.
    bool SetParam(const std::string& name, int32_t raw);
    // Writes a word to the parameter's register, trying again within
    // WriteBudgetMs (and any tighter budget of the caller); with readBack
    // the register is then read (whatever the write's outcome, unless
    // write-only) and stored without a change flash, else a good write is
    // stored as the value. Returns the write's error code; throws only for
    // an address that is no register.
    int32_t WriteParam(TKtParam& param, uint16_t word, bool readBack);

    double CoefValue(const TKtParam& param, const std::string& text)
    {
        return ::CoefValue(this, param, text);
    }
    std::string RawToText(const TKtParam& param, int32_t raw) { return ::RawToText(this, param, raw); }
    uint16_t TextToRaw(const TKtParam& param, const std::string& text)
    {
        return ::TextToRaw(this, param, text);
    }
    std::string ListText(const TKtParam& param, int32_t raw) { return ::ListText(param, raw); }
    std::string ValueText(const TKtParam& param, int32_t raw, bool showErrors)
    {
        return ::ValueText(this, param, raw, showErrors);
    }

private:
    TKtParam* FindParam(const std::string& name) const;
    void ReportException(const std::string& source, const std::string& message);
};
