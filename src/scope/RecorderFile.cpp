#include "scope/RecorderFile.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "model/KtParam.h"

#include <algorithm>
#include <string_view>

namespace
{

void AddLine(std::string& out, std::string_view line)
{
    out.append(line);
    out.append("\r\n");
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
                const int32_t t = StrToInt(time);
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
                osc.Cursor1 = StrToInt(value);
            } else if (key == "CURSOR2") {
                osc.Cursor2 = StrToInt(value);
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

// A channel's first sample at each of its distinct times from `from` on,
// in ascending time: what the row-by-row search over all channels picks.
std::vector<TOscChannelRec> DistinctTimes(const TOscChannel& ch, int64_t from)
{
    std::vector<TOscChannelRec> list;
    const std::vector<TOscChannelRec>& s = ch.Samples();
    if (ch.Sorted()) {
        for (size_t i = static_cast<size_t>(ch.FirstAfter(from - 1)); i < s.size(); ++i)
            if (list.empty() || list.back().Time != s[i].Time)
                list.push_back(s[i]);
        return list;
    }
    for (const TOscChannelRec& r : s)
        if (r.Time >= from)
            list.push_back(r);
    std::stable_sort(list.begin(), list.end(),
        [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Time < b.Time; });
    list.erase(std::unique(list.begin(), list.end(),
                   [](const TOscChannelRec& a, const TOscChannelRec& b) { return a.Time == b.Time; }),
        list.end());
    return list;
}

} // namespace

std::string RecorderCsvText(const TOscChList& channels, const TKtDevice* device, TParamAccess* access)
{
    const size_t n = static_cast<size_t>(channels.Count());
    std::vector<TKtParam*> params(n, nullptr);
    std::string out = "Time";
    for (size_t c = 0; c < n; ++c) {
        const TOscChannel& ch = *channels.Items(static_cast<int>(c));
        if (device)
            params[c] = device->FindParamByAddress(ch.Address);
        out += "|" + OscChannelTitle(params[c], ch.Address);
    }
    out += "\r\n";
    if (!channels.HasSamples())
        return out;

    const int64_t first = channels.FirstTime();
    std::vector<std::vector<TOscChannelRec>> lists(n);
    std::vector<size_t> pos(n, 0);
    for (size_t c = 0; c < n; ++c)
        lists[c] = DistinctTimes(*channels.Items(static_cast<int>(c)), first);
    std::vector<std::string> cells(n);
    for (;;) {
        bool found = false;
        int64_t t = 0;
        for (size_t c = 0; c < n; ++c)
            if (pos[c] < lists[c].size() && (!found || lists[c][pos[c]].Time < t)) {
                t = lists[c][pos[c]].Time;
                found = true;
            }
        if (!found)
            break;
        out += IntToStr(t - first);
        for (size_t c = 0; c < n; ++c) {
            if (pos[c] < lists[c].size() && lists[c][pos[c]].Time == t) {
                const int32_t v = lists[c][pos[c]++].Value;
                cells[c] = params[c] ? RawToText(access, *params[c], v & 0xFFFF) : IntToStr(v);
            }
            out += "|";
            out += cells[c];
        }
        out += "\r\n";
    }
    return out;
}

void ExportRecorderCsv(
    const std::string& path, const TOscChList& channels, const TKtDevice* device, TParamAccess* access)
{
    SaveFileAtomic(path, RecorderCsvText(channels, device, access));
}
