// A master whose waits (the settle time before a request, the quiet wait
// after a failure) return at once, so tests against the fake drive run at
// the speed of the code; it counts the waits it was asked for.
#pragma once

#include "comm/KtModbus.h"

class TQuickModbus : public TKtModbus
{
public:
    using TKtModbus::TKtModbus;
    int Waits = 0;

protected:
    void Wait(int) override { ++Waits; }
};
