// Helpers of the model tests: a description parsed from text, captured log
// and message-box lines, and a parameter access with fixed values.
#pragma once

#include "LogCapture.h"
#include "app/KtFiles.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Collects log lines (without the tick and thread columns) and message boxes
// while it lives.
class TCapture
{
public:
    TCapture()
    {
        SetShowMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(FMutex);
            FBoxes.push_back(text);
        });
    }
    ~TCapture() { SetShowMessageHook(nullptr); }
    // "source TAB text" lines.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> r;
        for (const std::string& line : FLog.Lines()) {
            size_t p = line.find('\t');
            p = p == std::string::npos ? p : line.find('\t', p + 1);
            r.push_back(p == std::string::npos ? line : line.substr(p + 1));
        }
        return r;
    }
    std::vector<std::string> Boxes() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FBoxes;
    }
    // The texts logged under one source.
    std::vector<std::string> LogOf(const std::string& source) const
    {
        std::vector<std::string> r;
        for (const std::string& l : FLog.WithSource(source))
            r.push_back(l.substr(source.size() + 1));
        return r;
    }

private:
    TLogCapture FLog;
    mutable std::mutex FMutex;
    std::vector<std::string> FBoxes;
};

// Parses description text as one file named `fileName`.
inline std::unique_ptr<TKtDevice> ParseDescription(
    const std::string& text, std::string* error = nullptr, const std::string& fileName = "test")
{
    auto device = std::make_unique<TKtDevice>();
    TKtMemoryStream stream(text);
    TParamParser parser(fileName, stream, *device);
    parser.Parse();
    if (error)
        *error = parser.ErrorText();
    return device;
}

// Coefficient references read from a fixed table; names not in it fail.
class TFakeAccess : public TParamAccess
{
public:
    std::map<std::string, int32_t> Values;
    std::vector<std::string> Asked;
    bool ReadParamRaw(const std::string& name, int32_t& raw) override
    {
        Asked.push_back(name);
        const auto it = Values.find(name);
        if (it == Values.end())
            return false;
        raw = it->second;
        return true;
    }
};

// Points the program's folders at the data shipped beside the program for
// one test, and empties the device database afterwards.
class TShippedDataScope
{
public:
    TShippedDataScope() { SetAppFolder(KT_RUNTIME_DIR); }
    ~TShippedDataScope()
    {
        SetAppFolder("");
        DeviceSections().Clear();
    }
    static bool Present() { return FileExists(std::string(KT_RUNTIME_DIR) + "/data/devices.list"); }
};

// Sets the language for one test and restores it.
class TLanguageScope
{
public:
    explicit TLanguageScope(const std::string& code)
        : FSaved(Language)
    {
        Language = code;
    }
    ~TLanguageScope() { Language = FSaved; }

private:
    std::string FSaved;
};
