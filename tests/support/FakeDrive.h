// A drive on a fake line: the slave engine of the simulated drive answering
// the master's frames through TFakeLine, with its fault injection (busy,
// silent registers, exceptions, wrong slave, bad CRC, noise, stalls).
#pragma once

#include "FakeSerialPort.h"
#include "sim/ModbusSlave.h"

#include <memory>

class TFakeDrive
{
public:
    explicit TFakeDrive(uint8_t address = 1);
    TModbusSlave& Slave() { return FSlave; }
    TFakeLine& Line() { return FLine; }
    TSerialPortFactory Factory() { return FLine.Factory(); }

private:
    TModbusSlave FSlave;
    TFakeLine FLine;
};
