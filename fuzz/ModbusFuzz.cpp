// libFuzzer target: the master's receive path, with the input as the slave.
#include "ModbusFuzz.h"

#include "app/Logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModbusFuzz::RunInput(data, size);
    return 0;
}
