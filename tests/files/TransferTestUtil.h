// A drive on a fake line with the parameter file test type, its context and
// a master whose retry pauses cost nothing.
#pragma once

#include "ParamFileTestUtil.h"

#include "FakeDrive.h"
#include "FakeProgress.h"

#include "QuickModbus.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"

class TTransferFixture
{
public:
    TTransferFixture()
        : Drive(7)
        , Master(Drive.Factory())
        , Device(ParamFileTestDevice())
    {
        Master.SetComParam("COM3,115200,N,1");
        Drive.Slave().DefineRegister(4096, 0);
        Drive.Slave().DefineRegister(100, 0);
        Drive.Slave().DefineRegister(101, 0);
        Context.Modbus = &Master;
        Context.Address = 7;
        Context.Device = Device.get();
    }
    uint16_t Reg(uint16_t r) { return Drive.Slave().Register(r); }
    // Write frames (function 6) sent so far.
    size_t Writes()
    {
        size_t n = 0;
        for (const TBytes& f : Drive.Line().Sent())
            n += f.size() > 1 && f[1] == 6;
        return n;
    }

    TFakeDrive Drive;
    TQuickModbus Master;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    TFakeProgress Progress;
};
