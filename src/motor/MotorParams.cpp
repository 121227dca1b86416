/*
 * Finds the device parameter behind a motor tag and moves its value between text and drive through
 * the device context. Writing converts the text, sends the raw value and then goes through the
 * reading function, so the text handed back follows the same path as a plain load. A tag without a
 * parameter or a text that doesn't convert throws, while a failed read or write is logged and
 * returned as a result.
 */
#include "motor/MotorParams.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "model/KtParam.h"

const char* const MotorTagOrder[MotorTagCount] = { "P", "S", "F", "I", "U", "CF", "PP" };

std::string MotorTag(const std::string& tag, int motor)
{
    return motor == 0 ? tag : tag + IntToStr(motor);
}

bool HasMotor(const TKtDevice& device, int motor)
{
    // One tag is enough, so a motor that counts as present may still lack others, and MotorParam
    // throws for those.
    for (const char* tag : MotorTagOrder)
        if (device.FindParamByMotorData(MotorTag(tag, motor)))
            return true;
    return false;
}

std::vector<int> DeviceMotors(const TKtDevice& device)
{
    std::vector<int> motors;
    // Every number is tried, so a gap does no harm: parameters for motors 0 and 2 give {0, 2}.
    for (int n = 0; n < MotorCount; ++n)
        if (HasMotor(device, n))
            motors.push_back(n);
    return motors;
}

TKtParam& MotorParam(const TKtDevice& device, const std::string& fullTag)
{
    TKtParam* p = device.FindParamByMotorData(fullTag);
    if (!p)
        throw EMotorParamError("Parameter for " + fullTag + " not found");
    return *p;
}

bool LoadMotorParam(
    TDeviceContext& context, const std::string& fullTag, std::string& text, const std::string& logSource)
{
    // A context without a device reports the same error as an unknown tag, so callers have one
    // exception type to handle.
    if (!context.Device)
        throw EMotorParamError("Parameter for " + fullTag + " not found");
    TKtParam& p = MotorParam(*context.Device, fullTag);
    int32_t raw = 0;
    // Cleared before the read so that a failure can't leave an earlier value behind; the throws
    // above leave the text as it was.
    text.clear();
    if (!context.ReadParamRaw(p.Name, raw)) {
        Log(logSource, "Read error " + p.Name);
        return false;
    }
    try {
        text = context.RawToText(p, raw);
        return true;
    } catch (const std::exception& e) {
        // A coefficient that cannot be had (another parameter unreadable).
        LogCaught(logSource, e);
        return false;
    }
}

uint16_t MotorTextToRaw(TDeviceContext& context, const TKtParam& param, const std::string& text)
{
    return TextToRawChecked(&context, param, text);
}

TMotorWriteResult WriteMotorParam(TDeviceContext& context, const std::string& fullTag,
    const std::string& text, std::string& readBack, const std::string& writeSource,
    const std::string& loadSource)
{
    if (!context.Device)
        throw EMotorParamError("Parameter for " + fullTag + " not found");
    TKtParam& p = MotorParam(*context.Device, fullTag);
    // Converted before anything is cleared or sent, so a bad text leaves both readBack and the
    // drive untouched.
    const uint16_t raw = MotorTextToRaw(context, p, text);
    readBack.clear();
    if (!context.SetParam(p.Name, raw)) {
        Log(writeSource, "Read error " + p.Name);
        return TMotorWriteResult::WriteFailed;
    }
    // The write leaves the written value in the cache; the drive may have
    // taken another one (a limit of its own), so ask the drive itself.
    p.LastReadTick = KtTickCount() - ParamFreshMs;
    // ReadFailed still means the drive accepted the write. If 50 was sent and the drive kept 40,
    // readBack shows 40.
    return LoadMotorParam(context, fullTag, readBack, loadSource) ? TMotorWriteResult::Written
                                                                  : TMotorWriteResult::ReadFailed;
}
