// Runs a TModbusSlave on a serial device or on a pseudo-terminal that this
// object creates: a thread reads the line, feeds the slave and writes its
// replies. On a pseudo-terminal the line settings the other program chose
// can be read back, so a slave configured for other settings hears only
// garbage, as on a cable.
#pragma once

#include "comm/SerialPort.h"
#include "sim/ModbusSlave.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

struct TLineSettings {
    int Baud = 9600;
    char Parity = 'N';
    std::string StopBits = "1";
};

class TSlaveLine
{
public:
    explicit TSlaveLine(TModbusSlave& slave);
    ~TSlaveLine();
    TSlaveLine(const TSlaveLine&) = delete;
    TSlaveLine& operator=(const TSlaveLine&) = delete;

    // Creates a pseudo-terminal; its device path is SlavePath(). When `link`
    // is given, a symbolic link with that name points at it (replacing an
    // old link). Returns false with ErrorText() set on failure.
    bool CreatePty(const std::string& link = std::string());
    // Opens a serial device and configures it with `settings`.
    bool OpenDevice(const std::string& device, const TLineSettings& settings);

    // Only frames sent with these settings are understood. Off by default.
    void MatchSettings(const TLineSettings& settings);
    void Start();
    void Stop();
    // Closes the line's master side at once: the other program sees the
    // device vanish.
    void Hangup();

    const std::string& SlavePath() const { return FSlavePath; }
    const std::string& ErrorText() const { return FError; }
    int Garbled() const { return FGarbled.load(); }

private:
    void Run();
    bool IsOpen() const; // the line's device is open
    bool SettingsMatch() const;

    TModbusSlave& FSlave;
    int FFd = -1; // the side we read and write
    int FKeepFd = -1; // the pty's slave side, kept open so the line never hangs up idle
    std::unique_ptr<TSerialPort> FPort; // Windows: the COM port (no pseudo-terminals there)
    bool FIsPty = false;
    std::string FSlavePath;
    std::string FLink;
    std::string FError;
    bool FMatch = false;
    TLineSettings FExpect;
    std::atomic<bool> FStop { false };
    std::atomic<int> FGarbled { 0 };
    std::thread FThread;
};
