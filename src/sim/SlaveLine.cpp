// What the slave line does the same way on every platform.
#include "sim/SlaveLine.h"

void TSlaveLine::Start()
{
    if (FThread.joinable() || !IsOpen())
        return;
    FStop = false;
    FThread = std::thread([this] { Run(); });
}

void TSlaveLine::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void TSlaveLine::MatchSettings(const TLineSettings& settings)
{
    FMatch = true;
    FExpect = settings;
    FSlave.SetLineBaud(settings.Baud);
}
