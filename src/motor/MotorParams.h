// A drive's motor data: the parameters its description tags with motor-data
// tags ("P", "U", "I", "F", "S", "PP", "CF", with "1".."4" appended for the
// motors after the first), read and written through a device access context.
// The motor parameter dialog and korvatune-cli both work through these.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TDeviceContext;
class TKtDevice;
class TKtParam;

constexpr int MotorCount = 5; // motors 0..4
constexpr int MotorTagCount = 7;
// The tags in the order a motor is loaded and written.
extern const char* const MotorTagOrder[MotorTagCount]; // P S F I U CF PP

// A motor-data tag the device has no parameter for:
// "Parameter for " + tag + " not found".
class EMotorParamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The tag of motor n: "P" for motor 0, "P1" for motor 1, ...
std::string MotorTag(const std::string& tag, int motor);
// True when the description has a parameter for any tag of motor n.
bool HasMotor(const TKtDevice& device, int motor);
// The motors the description has parameters for, in ascending order.
std::vector<int> DeviceMotors(const TKtDevice& device);
// Throws EMotorParamError when there is none.
TKtParam& MotorParam(const TKtDevice& device, const std::string& fullTag);

// Reads the parameter of the tag and gives its value text. On failure the
// text is empty and "Read error " + the parameter's name (or, for a value
// the coding cannot show, the exception) is logged under `logSource`.
// Throws EMotorParamError for a tag without a parameter.
bool LoadMotorParam(
    TDeviceContext& context, const std::string& fullTag, std::string& text, const std::string& logSource);

// The raw value for a typed text, refusing what the register cannot hold
// (the value coding alone would wrap it to 16 bits): throws EConvertError
// for text that is no number, ERangeError for a number beyond the register.
uint16_t MotorTextToRaw(TDeviceContext& context, const TKtParam& param, const std::string& text);

enum class TMotorWriteResult {
    Written, // written, and the read-back gave ReadBack
    ReadFailed, // written, but the read-back failed (already logged)
    WriteFailed, // the drive did not take the value (logged)
};

// Converts the text (a conversion error throws and nothing is written),
// writes it by the parameter's name and reads it back from the drive.
// A failed write logs "Read error " + the parameter's name under
// `writeSource`; a failed read-back is logged as LoadMotorParam does under
// `loadSource`.
TMotorWriteResult WriteMotorParam(TDeviceContext& context, const std::string& fullTag,
    const std::string& text, std::string& readBack, const std::string& writeSource,
    const std::string& loadSource);
