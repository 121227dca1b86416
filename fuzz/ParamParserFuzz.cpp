// libFuzzer target: description text into the parser, then the value coding
// over what it declared.
#include "ModelFuzz.h"

#include "app/Settings.h"
#include "model/KtMessages.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto dir = std::filesystem::temp_directory_path() / "kt-fuzz-data";
    ModelFuzz::PrepareDataFolder(dir);
    SetDataFolder(dir.string());
    SetShowMessageHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzz::ParseInput(data, size);
    return 0;
}
