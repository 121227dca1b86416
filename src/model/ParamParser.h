// The description file language: keyword lines that declare a device type's
// titles, lists, groups, parameters and value lists. One parser reads one
// file into a TKtDevice; INCLUDE lines run a nested parser on another file
// of the data folder that fills the same device.
#pragma once

#include "model/DataFiles.h"
#include "model/KtParam.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// A failure inside an included file that has already been logged and shown;
// it discards the whole description being loaded.
class EParamLoadAborted : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Included files nest at most this deep (a guard beside the check for a file
// that includes itself, for paths that name one file in different ways).
constexpr int MaxIncludeDepth = 32;
// The most digits after the point a DECIMAL line may ask for.
constexpr int32_t MaxDecimals = 15;

class TParamParser
{
public:
    // `fileName` is the base name used in messages; stream and device are not owned.
    TParamParser(const std::string& fileName, TKtMemoryStream& stream, TKtDevice& device);
    ~TParamParser();
    TParamParser(const TParamParser&) = delete;
    TParamParser& operator=(const TParamParser&) = delete;

    // The path of the file this parser reads, so that an INCLUDE of that same
    // file is recognised. Optional.
    void SetSourcePath(const std::string& path);

    // Reads the whole stream and applies every line. Keyword errors are
    // reported (logged and shown) and end this parser's work; conversion
    // failures and files that cannot be opened throw.
    void Parse();
    void Include(const std::string& name);

    bool Stopped() const { return FStopped; }
    int32_t LineNumber() const { return FLineNumber; }
    // The log text of the error that stopped this parser; empty when none did.
    const std::string& ErrorText() const { return FErrorText; }

private:
    struct TShared;
    TParamParser(const std::string& fileName, TKtMemoryStream& stream, TKtDevice& device,
        std::shared_ptr<TShared> shared);

    bool ReadRawLine(std::string& line);
    std::string NextLine();
    void ApplyLine(const std::string& line);
    void Error(const std::string& message);
    TKtGroup* SelectGroup(const std::string& name);
    void SelectParam(const std::string& name);
    TKtParam& NeedParam();
    TKtParamItem& NeedItem();
    void AddSubItem(const std::string& value);
    void AddMaskItem(const std::string& value);
    void SortAllSubItems();

    std::string FFileName;
    TKtMemoryStream& FStream;
    TKtDevice& FDevice;
    std::shared_ptr<TShared> FShared;
    TKtGroup* FGroup = nullptr;
    TKtParam* FParam = nullptr;
    TKtParamItem* FItem = nullptr;
    TKtParamSubItem* FSubItem = nullptr;
    int32_t FLineNumber = 0;
    bool FStopped = false;
    bool FEndOfData = false;
    uint8_t FBuffer[1024] = {};
    size_t FBufPos = 0;
    size_t FBufLen = 0;
    std::string FErrorText;
};
