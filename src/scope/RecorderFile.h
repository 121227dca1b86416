// Recorder files (".ktr"): the whole oscilloscope view as text, one item a
// line: the time axis, the cursors, each channel with its register, colour,
// sign and vertical scale, and every sample. And the recording's CSV export:
// one row per distinct sample time with each channel's latest value.
#pragma once

#include "scope/Oscilloscope.h"

#include <string>

class TKtDevice;
class TParamAccess;

// The file's text, CR LF line ends.
std::string RecorderText(const TOscilloscope& osc);
// Saves it through the atomic save; throws EFileError.
void SaveRecorderFile(const std::string& path, const TOscilloscope& osc);

struct TRecorderLoad {
    // The first line is "OSC" (a file without it is still read).
    bool TagValid = true;
    // The message of the conversion that stopped the reading, empty when
    // the whole file was read.
    std::string Error;
};

// Replaces the channels and samples by those of the text. A line that does
// not convert stops the reading; what was read up to it stays. The time
// axis takes the file's values at the end: an offset the file lacks becomes
// 0, a scale it lacks (or one not above 0) leaves the scale as it was.
TRecorderLoad LoadRecorderText(const std::string& text, TOscilloscope& osc);
// The same from a file; an unreadable file throws EFileError and changes
// nothing.
TRecorderLoad LoadRecorderFile(const std::string& path, TOscilloscope& osc);

// The CSV table: "Time" and a column per channel, then a row per distinct
// sample time from the earliest first sample on, the time counted from it;
// a channel without a sample at a row's time repeats its previous cell.
// `device` names the columns and turns values into text (through `access`
// for coefficients that read other parameters); without it the columns are
// named by address and the values are written as they are.
std::string RecorderCsvText(const TOscChList& channels, const TKtDevice* device, TParamAccess* access);
void ExportRecorderCsv(
    const std::string& path, const TOscChList& channels, const TKtDevice* device, TParamAccess* access);
