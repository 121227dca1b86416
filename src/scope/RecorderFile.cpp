#include "scope/RecorderFile.h"

#include "app/AtomicFileWriter.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "model/KtParam.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace
{

void AddLine(std::string& out, std::string_view line)
{
    out.append(line);
    out.append("\r\n");
}

// Only a triggered recording has the line, so that files without a trigger
// stay byte for byte what they always were; readers that do not know the
// key skip it like every unknown key.
void AddTriggerLine(std::string& out, const TOscilloscope& osc)
{
    if (osc.TriggerTime >= 0)
        AddLine(out, "TRIGGER=" + IntToStr(osc.TriggerTime));
}

bool ToBool(const std::string& s)
{
    int32_t v = 0;
    if (TryStrToInt(s, v))
        return v != 0;
    const std::string word = LowerCase(s);
    if (word == "true")
        return true;
    if (word == "false")
        return false;
    throw EConvertError("\"" + s + "\" is not a valid boolean value");
}

// One file line at a time, CR, LF or CR LF ended, without copying the text.
class TLineReader
{
public:
    explicit TLineReader(const std::string& text)
        : FText(text)
    {
    }
    bool Next(std::string_view& line)
    {
        if (FPos >= FText.size())
            return false;
        const size_t end = FText.find_first_of("\r\n", FPos);
        if (end == std::string::npos) {
            line = std::string_view(FText).substr(FPos);
            FPos = FText.size();
            return true;
        }
        line = std::string_view(FText).substr(FPos, end - FPos);
        FPos = end + 1;
        if (FText[end] == '\r' && FPos < FText.size() && FText[FPos] == '\n')
            ++FPos;
        return true;
    }

private:
    const std::string& FText;
    size_t FPos = 0;
};

} // namespace

std::string RecorderText(const TOscilloscope& osc)
{
    std::string out;
    size_t samples = 0;
    for (const auto& ch : osc.Channels)
        samples += static_cast<size_t>(ch->Count());
    out.reserve(128 + 128 * static_cast<size_t>(osc.Channels.Count()) + 20 * samples);
    AddLine(out, "OSC");
    AddLine(out, "SCALEX=" + FloatToStr(osc.ScaleX));
    AddLine(out, "OFFSETX=" + FloatToStr(osc.OffsetX));
    AddLine(out, "CURSOR1=" + IntToStr(osc.Cursor1));
    AddLine(out, "CURSOR2=" + IntToStr(osc.Cursor2));
    AddTriggerLine(out, osc);
    AddLine(out, "COUNT=" + IntToStr(osc.Channels.Count()));
    for (const auto& ch : osc.Channels) {
        AddLine(out, "ADDR=0x" + IntToHex(static_cast<uint32_t>(ch->Address) & 0xFFFFu, 4));
        AddLine(out, "COLOR=0x" + IntToHex(ch->Color, 8));
        AddLine(out, ch->Signed ? "SIGNED=-1" : "SIGNED=0");
        AddLine(out, "SCALEY=" + FloatToStr(ch->Scale));
        AddLine(out, "OFFSETY=" + FloatToStr(ch->Offset));
        AddLine(out, "RCOUNT=" + IntToStr(ch->Count()));
        for (const TOscChannelRec& r : ch->Samples()) {
            out.append("REC=");
            out.append(IntToStr(r.Time));
            out.push_back(':');
            out.append(IntToStr(r.Value));
            out.append("\r\n");
        }
    }
    return out;
}

void SaveRecorderFile(const std::string& path, const TOscilloscope& osc)
{
    SaveFileAtomic(path, RecorderText(osc));
}

TRecorderLoad LoadRecorderText(const std::string& text, TOscilloscope& osc)
{
    TRecorderLoad result;
    osc.Channels.Clear();
    osc.TriggerTime = -1;
    TLineReader reader(text);
    std::string_view line;
    result.TagValid = reader.Next(line) && Trim(std::string(line)) == "OSC";
    bool hasScaleX = false;
    bool hasOffsetX = false;
    double scaleX = 0;
    double offsetX = 0;
    TOscChannel* current = nullptr;
    try {
        while (reader.Next(line)) {
            const size_t eq = line.find('=');
            const std::string_view key = line.substr(0, eq);
            const std::string value
                = eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
            if (key == "REC") {
                if (!current)
                    continue;
                const size_t colon = value.find(':');
                const std::string time = value.substr(0, colon);
                const std::string v = colon == std::string::npos ? std::string() : value.substr(colon + 1);
                // Times are written as the 64-bit milliseconds they are:
                // a recording past 24.8 days must load as it was saved.
                const int64_t t = StrToInt64(time);
                current->AddSample(StrToInt(v), t);
            } else if (key == "SCALEX") {
                scaleX = StrToFloat(value);
                hasScaleX = true;
            } else if (key == "OFFSETX") {
                offsetX = StrToFloat(value);
                hasOffsetX = true;
            } else if (key == "ADDR") {
                const int32_t address = StrToInt(value);
                current = osc.Channels.AddChannel();
                current->Address = address;
                osc.UpdateChannelInfo(*current);
            } else if (key == "CURSOR1") {
                osc.Cursor1 = StrToInt64(value);
            } else if (key == "CURSOR2") {
                osc.Cursor2 = StrToInt64(value);
            } else if (key == "TRIGGER") {
                osc.TriggerTime = StrToInt64(value);
            } else if (!current) {
                continue; // channel keys before the first channel
            } else if (key == "SIGNED") {
                current->Signed = ToBool(value);
            } else if (key == "COLOR") {
                current->Color = static_cast<uint32_t>(StrToInt(value));
            } else if (key == "SCALEY") {
                current->SetScale(StrToFloat(value));
            } else if (key == "OFFSETY") {
                current->Offset = StrToFloat(value);
            }
        }
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    if (hasScaleX)
        osc.SetScaleX(scaleX);
    osc.OffsetX = hasOffsetX ? offsetX : 0;
    return result;
}

TRecorderLoad LoadRecorderFile(const std::string& path, TOscilloscope& osc)
{
    std::string text;
    if (!ReadTextFile(path, text))
        throw EFileError("Unable to open file \"" + path + "\"");
    return LoadRecorderText(text, osc);
}

// ---- CSV export ---------------------------------------------------------------

namespace
{

// The samples one CSV column walks through, in ascending time. A channel
// filled by a recording is walked in place; only a channel whose times go
// down somewhere (a recorder file may hold that) is copied and sorted.
struct TCsvColumn {
    const TOscChannelRec* Begin = nullptr;
    const TOscChannelRec* End = nullptr;
    std::vector<TOscChannelRec> Sorted;
    TKtParam* Param = nullptr;
    std::string Cell;
};

// The table starts at `from`, the earliest first sample of the channels: a
// channel whose samples are out of order may hold earlier ones further on,
// which the row-by-row search never reaches.
void PrepareColumn(const TOscChannel& ch, int64_t from, TCsvColumn& col)
{
    const std::vector<TOscChannelRec>& s = ch.Samples();
    if (ch.Sorted()) {
        col.Begin = s.data() + ch.FirstAfter(from - 1);
        col.End = s.data() + s.size();
        return;
    }
    // The first sample of each time in the file's order, as SamplesAt finds it.
    for (const TOscChannelRec& r : s)
        if (r.Time >= from)
            col.Sorted.push_back(r);
    std::stable_sort(col.Sorted.begin(), col.Sorted.end(),
        [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Time < b.Time; });
    col.Begin = col.Sorted.data();
    col.End = col.Sorted.data() + col.Sorted.size();
}

} // namespace

bool WriteRecorderCsv(const TOscChList& channels, const TKtDevice* device, TParamAccess* access,
    const std::function<void(std::string_view)>& sink, const std::atomic<bool>* cancel)
{
    // Rows are handed on in pieces of about this size: few calls, little memory.
    constexpr size_t pieceSize = 256 * 1024;
    const size_t n = static_cast<size_t>(channels.Count());
    std::vector<TCsvColumn> cols(n);
    std::string out = "Time";
    for (size_t c = 0; c < n; ++c) {
        const TOscChannel& ch = *channels.Items(static_cast<int>(c));
        if (device)
            cols[c].Param = device->FindParamByAddress(ch.Address);
        out += "|" + OscChannelTitle(cols[c].Param, ch.Address);
    }
    out += "\r\n";
    if (channels.HasSamples()) {
        const int64_t first = channels.FirstTime();
        for (size_t c = 0; c < n; ++c)
            PrepareColumn(*channels.Items(static_cast<int>(c)), first, cols[c]);
        for (;;) {
            bool found = false;
            int64_t t = 0;
            for (const TCsvColumn& col : cols)
                if (col.Begin != col.End && (!found || col.Begin->Time < t)) {
                    t = col.Begin->Time;
                    found = true;
                }
            if (!found)
                break;
            out += IntToStr(t - first);
            for (TCsvColumn& col : cols) {
                if (col.Begin != col.End && col.Begin->Time == t) {
                    const int32_t v = col.Begin->Value;
                    col.Cell = col.Param ? RawToText(access, *col.Param, v & 0xFFFF) : IntToStr(v);
                    while (col.Begin != col.End && col.Begin->Time == t)
                        ++col.Begin;
                }
                out += "|";
                out += col.Cell;
            }
            out += "\r\n";
            if (out.size() >= pieceSize) {
                if (cancel && cancel->load())
                    return false;
                sink(out);
                out.clear();
            }
        }
    }
    if (cancel && cancel->load())
        return false;
    sink(out);
    return true;
}

std::string RecorderCsvText(const TOscChList& channels, const TKtDevice* device, TParamAccess* access)
{
    std::string text;
    WriteRecorderCsv(channels, device, access, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

bool ExportRecorderCsv(const std::string& path, const TOscChList& channels, const TKtDevice* device,
    TParamAccess* access, const std::atomic<bool>* cancel)
{
    try {
        TAtomicFileWriter file(path);
        if (!WriteRecorderCsv(
                channels, device, access, [&file](std::string_view piece) { file.Write(piece); }, cancel))
            return false;
        file.Commit();
        return true;
    } catch (const std::bad_alloc&) {
        throw EFileError("Not enough memory to export \"" + path + "\": nothing was written");
    }
}

// ---- the recorder file written while recording ------------------------------------

namespace
{

void AppendRecs(std::string& out, const TOscChannel& ch, size_t from, size_t to)
{
    const std::vector<TOscChannelRec>& s = ch.Samples();
    for (size_t i = from; i < to; ++i) {
        out.append("REC=");
        out.append(IntToStr(s[i].Time));
        out.push_back(':');
        out.append(IntToStr(s[i].Value));
        out.append("\r\n");
    }
}

// A sample count of fixed width, so that it can be rewritten in place.
std::string CountDigits(size_t n)
{
    std::string digits = IntToStr(static_cast<int64_t>(n));
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

std::string ErrnoText()
{
    const int err = errno;
    return err ? std::string(": ") + std::strerror(err) : std::string();
}

} // namespace

TRecorderFileWriter::TRecorderFileWriter(const std::string& path, const TOscilloscope& osc)
    : FPath(path)
    , FOsc(osc)
{
    Layout();
}

TRecorderFileWriter::~TRecorderFileWriter() = default;

void TRecorderFileWriter::Layout()
{
    // The room is sized by what the channel already holds: a rewrite
    // doubles it, so the whole file is written O(log n) times.
    constexpr size_t minRoom = 4096;
    FFile.reset(); // closed before it is replaced (Windows will not rename over an open file)
    const size_t n = static_cast<size_t>(FOsc.Channels.Count());
    FPlaces.assign(n, TPlace());
    std::string out;
    AddLine(out, "OSC");
    AddLine(out, "SCALEX=" + FloatToStr(FOsc.ScaleX));
    AddLine(out, "OFFSETX=" + FloatToStr(FOsc.OffsetX));
    AddLine(out, "CURSOR1=" + IntToStr(FOsc.Cursor1));
    AddLine(out, "CURSOR2=" + IntToStr(FOsc.Cursor2));
    AddTriggerLine(out, FOsc);
    AddLine(out, "COUNT=" + IntToStr(FOsc.Channels.Count()));
    for (size_t c = 0; c < n; ++c) {
        const TOscChannel& ch = *FOsc.Channels.Items(static_cast<int>(c));
        TPlace& place = FPlaces[c];
        AddLine(out, "ADDR=0x" + IntToHex(static_cast<uint32_t>(ch.Address) & 0xFFFFu, 4));
        AddLine(out, "COLOR=0x" + IntToHex(ch.Color, 8));
        AddLine(out, ch.Signed ? "SIGNED=-1" : "SIGNED=0");
        AddLine(out, "SCALEY=" + FloatToStr(ch.Scale));
        AddLine(out, "OFFSETY=" + FloatToStr(ch.Offset));
        place.Written = static_cast<size_t>(ch.Count());
        out.append("RCOUNT=");
        place.CountPos = out.size();
        AddLine(out, CountDigits(place.Written));
        const size_t recStart = out.size();
        AppendRecs(out, ch, 0, place.Written);
        place.RoomPos = out.size();
        place.RoomSize = std::max(minRoom, 2 * (out.size() - recStart));
        out.append(static_cast<size_t>(place.RoomSize - 2), ' ');
        out.append("\r\n");
    }
    SaveFileAtomic(FPath, out);
    ++FLayouts;
    errno = 0;
    auto file = std::make_unique<std::fstream>(
        std::filesystem::u8path(FPath), std::ios::in | std::ios::out | std::ios::binary);
    if (!*file)
        throw EFileError("Unable to write file \"" + FPath + "\"" + ErrnoText());
    FFile = std::move(file);
}

void TRecorderFileWriter::WriteAt(uint64_t pos, const std::string& bytes)
{
    errno = 0;
    FFile->seekp(static_cast<std::streamoff>(pos));
    FFile->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*FFile)
        throw EFileError("Unable to write file \"" + FPath + "\"" + ErrnoText());
}

void TRecorderFileWriter::Flush()
{
    if (!FFile || FPlaces.size() != static_cast<size_t>(FOsc.Channels.Count())) {
        Layout();
        return;
    }
    std::string recs;
    for (size_t c = 0; c < FPlaces.size(); ++c) {
        const TOscChannel& ch = *FOsc.Channels.Items(static_cast<int>(c));
        TPlace& place = FPlaces[c];
        const size_t count = static_cast<size_t>(ch.Count());
        if (count < place.Written) {
            Layout(); // samples were dropped (the part before a trigger)
            return;
        }
        if (count == place.Written)
            continue;
        recs.clear();
        AppendRecs(recs, ch, place.Written, count);
        // At least the closing CR LF of the room stays, so that what follows
        // it still starts a line of its own.
        if (recs.size() + 2 > place.RoomSize) {
            Layout();
            return;
        }
        // The samples first and the count after them: a file cut between
        // the two holds all its samples (readers go by the REC lines).
        WriteAt(place.RoomPos, recs);
        place.RoomPos += recs.size();
        place.RoomSize -= recs.size();
        place.Written = count;
        WriteAt(place.CountPos, CountDigits(count));
    }
    errno = 0;
    FFile->flush();
    if (!*FFile)
        throw EFileError("Unable to write file \"" + FPath + "\"" + ErrnoText());
}

void TRecorderFileWriter::Finish()
{
    FFile.reset();
    SaveRecorderFile(FPath, FOsc);
}
