// libFuzzer target: the packed description reader.
#include "ModelFuzz.h"

#include "model/KtMessages.h"

// Passes each input to ModelFuzz::UnpackInput, after a one-time setup that replaces the message
// hook with an empty one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetShowMessageHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelFuzz::UnpackInput(data, size);
    return 0;
}
