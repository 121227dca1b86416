// What the description fuzz targets run on one input, shared with the test
// that replays the inputs they once crashed on. Every input must end in a
// result or an exception derived from std::exception; anything else (a crash,
// a sanitizer report, a hang) is a fault.
#pragma once

#include "app/KtStrUtils.h"
#include "model/DataFiles.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ModelFuzz
{

// A data folder with files to include: a plain one, a packed one and one
// that includes itself.
inline void PrepareDataFolder(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "inc.param") << "GROUP=Inc\nPARAM=I1\nADDR=7\nA=[I1]\nMODE=INT\n";
    std::ofstream(dir / "loop.param") << "GROUP=L\nPARAM=L1\nADDR=1\nINCLUDE=loop\n";
    std::ofstream(dir / "packed.jam", std::ios::binary)
        << PackData("GROUP=P\nPARAM=P1\nADDR=2\nMODE=BIT\nBIT=1:a\n");
}

// Coefficient references: names starting with 'X' cannot be read, the others
// read as their length.
class TFuzzAccess : public TParamAccess
{
public:
    bool ReadParamRaw(const std::string& name, int32_t& raw) override
    {
        if (!name.empty() && name[0] == 'X')
            return false;
        raw = static_cast<int32_t>(name.size() & 0xFFFF);
        return true;
    }
};

// Runs the value coding over the parameters of a parsed description.
inline void ExerciseDevice(const TKtDevice& device)
{
    TFuzzAccess access;
    static const int32_t raws[] = { 0, 1, 5, 0x7FFF, 0x8000, 0xFFFF };
    int budget = 64; // parameters examined per input
    for (const auto& g : device.Groups) {
        (void)g->GetTitle();
        for (const auto& p : *g) {
            if (--budget < 0)
                return;
            for (int32_t raw : raws) {
                try {
                    (void)ValueText(&access, *p, raw, (raw & 1) != 0);
                } catch (const std::exception&) {
                }
            }
            try {
                (void)TextToRaw(&access, *p, p->Default.empty() ? std::string("1") : p->Default);
            } catch (const std::exception&) {
            }
            try {
                (void)device.FindParamByAddress(p->AddrValue());
            } catch (const std::exception&) {
            }
        }
    }
    (void)device.DescriptionText();
}

inline void ParseInput(const uint8_t* data, size_t size)
{
    TKtDevice device;
    TKtMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        TParamParser parser("fuzz", stream, device);
        parser.Parse();
    } catch (const std::exception&) {
        return; // conversion failures and failed includes discard the description
    }
    ExerciseDevice(device);
}

// The first byte chooses how the rest is taken: as the bytes of a file, or as
// an unscrambled payload (blocks of length and zlib data) that is scrambled
// and given the signature here, so that mutations reach the block reader.
inline void UnpackInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    if ((data[0] & 1) == 0) {
        file = rest;
    } else {
        file.assign(reinterpret_cast<const char*>(PackedSignature), PackedSignatureSize);
        for (size_t k = 0; k < rest.size(); ++k)
            file += static_cast<char>(static_cast<uint8_t>(rest[k]) ^ ScrambleTableA[(1 + k) % 511]
                ^ ScrambleTableB[(1 + k) % 338]);
    }
    if (!IsPackedData(file))
        return;
    std::string text;
    try {
        text = UnpackData(file, "fuzz");
    } catch (const EPackedFileError&) {
        return;
    }
    // what unpacks must pack and unpack to the same text
    if (UnpackData(PackData(text), "fuzz") != text)
        __builtin_trap();
    if ((data[0] & 2) != 0)
        ParseInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace ModelFuzz
