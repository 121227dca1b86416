// The simulated drive: a TModbusSlave whose registers are the parameters of
// a device description, each starting at its DEFAULT, with a few status
// registers brought to life (output frequency ramping to the reference after
// a run command, current and DC-bus voltage with a little noise).
#pragma once

#include "model/KtParam.h"
#include "sim/ModbusSlave.h"

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>

class TSimDrive
{
public:
    // The description stays owned by the caller and must outlive the drive.
    TSimDrive(TModbusSlave& slave, const TKtDevice& device);
    ~TSimDrive();
    TSimDrive(const TSimDrive&) = delete;
    TSimDrive& operator=(const TSimDrive&) = delete;

    // Defines every described register; returns the number of registers.
    int LoadRegisters();
    // One step of the drive's life, `dtMs` after the previous one.
    void Tick(int dtMs);
    // Ticks every 100 ms on a thread of its own until Stop.
    void Start();
    void Stop();

private:
    const TKtParam* Find(const char* const* names) const;
    bool Raw(const TKtParam* p, double& value) const;
    void Put(const TKtParam* p, double value);

    TModbusSlave& FSlave;
    const TKtDevice& FDevice;
    const TKtParam* FFreqOut = nullptr;
    const TKtParam* FFreqRef = nullptr;
    const TKtParam* FCurrent = nullptr;
    const TKtParam* FDcBus = nullptr;
    const TKtParam* FCommand = nullptr;
    const TKtParam* FStatus = nullptr;
    const TKtParam* FRampUp = nullptr;
    double FFrequency = 0;
    double FDcIdle = 540.0;
    std::mt19937 FRng { 12345 };
    std::atomic<bool> FStop { false };
    std::thread FThread;
};
