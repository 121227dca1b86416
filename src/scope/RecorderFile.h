// Recorder files (".ktr"): the whole oscilloscope view as text, one item a
// line: the time axis, the cursors, each channel with its register, colour,
// sign and vertical scale, and every sample. And the recording's CSV export:
// one row per distinct sample time with each channel's latest value.
#pragma once

#include "scope/Oscilloscope.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
//
// The table is handed to `sink` a piece at a time as its rows are made, so
// the memory it takes does not grow with the rows. When `cancel` turns true
// the table stops between rows and the result is false.
bool WriteRecorderCsv(const TOscChList& channels, const TKtDevice* device, TParamAccess* access,
    const std::function<void(std::string_view)>& sink, const std::atomic<bool>* cancel = nullptr);
std::string RecorderCsvText(const TOscChList& channels, const TKtDevice* device, TParamAccess* access);
// Writes the table into the file as it is made; the file replaces the old
// one only when the table is complete. False when `cancel` stopped it (the
// old file stays); EFileError for a file that cannot be written (a full
// disk is named) or for memory running out.
bool ExportRecorderCsv(const std::string& path, const TOscChList& channels, const TKtDevice* device,
    TParamAccess* access, const std::atomic<bool>* cancel = nullptr);

// A recorder file written while the recording runs, so that a recording
// cut short (a hard kill, a lost session, a power cut) keeps what was
// flushed. Each channel's samples are followed in the file by room for more
// (one line of blanks, which readers skip as a line of an unknown key);
// a flush writes the new samples into that room and the file is a complete
// recorder file after every flush. A channel that outgrows its room makes
// the whole file be written again with twice the room (atomically), so the
// writing costs stay proportional to the samples.
class TRecorderFileWriter
{
public:
    // Writes the file at once, so that a path that cannot be written fails
    // before the recording starts (EFileError).
    TRecorderFileWriter(const std::string& path, const TOscilloscope& osc);
    ~TRecorderFileWriter();
    TRecorderFileWriter(const TRecorderFileWriter&) = delete;
    TRecorderFileWriter& operator=(const TRecorderFileWriter&) = delete;

    // Writes the samples added since the last flush; the whole file again
    // when samples were dropped or channels changed. EFileError when the
    // file cannot be written.
    void Flush();
    // Writes the final file as SaveRecorderFile does, without the room.
    void Finish();
    // How often the whole file was written (the first time included).
    int Layouts() const { return FLayouts; }

private:
    struct TPlace {
        size_t Written = 0; // samples in the file
        uint64_t CountPos = 0; // where RCOUNT's digits start
        uint64_t RoomPos = 0; // where the room starts
        uint64_t RoomSize = 0; // its bytes, the closing CR LF included
    };
    void Layout();
    void WriteAt(uint64_t pos, const std::string& bytes);
    std::string FPath;
    const TOscilloscope& FOsc;
    std::vector<TPlace> FPlaces;
    std::unique_ptr<std::fstream> FFile;
    int FLayouts = 0;
};
