#include "cli/CliCommon.h"

#include "app/KtStrUtils.h"
#include "app/PortString.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define KT_ISATTY _isatty
#define KT_STDERR_FD 2
#else
#include <unistd.h>
#define KT_ISATTY ::isatty
#define KT_STDERR_FD STDERR_FILENO
#endif

namespace
{

std::atomic<bool> gInterrupted { false };

extern "C" void OnInterrupt(int)
{
    gInterrupted = true;
}

} // namespace

bool CliInterrupted()
{
    return gInterrupted;
}

std::atomic<bool>& CliInterruptFlag()
{
    return gInterrupted;
}

void InstallInterruptHandlers()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

TCliProgress::TCliProgress()
    : FTerminal(KT_ISATTY(KT_STDERR_FD) != 0)
{
}

TCliProgress::~TCliProgress()
{
    if (FShown)
        std::fputs("\n", stderr);
}

void TCliProgress::SetText(const std::string& text)
{
    FText = text;
    for (char& c : FText)
        if (c == '\n' || c == '\r')
            c = ' ';
    Show();
}

void TCliProgress::SetPosition(double percent)
{
    FPercent = percent;
    Show();
}

bool TCliProgress::Cancelled() const
{
    return gInterrupted;
}

void TCliProgress::Show()
{
    if (!FTerminal || FText.empty())
        return;
    std::string line = FText;
    if (FPercent >= 0 && FPercent <= 100)
        line += "  " + IntToStr(RoundHalfEven(FPercent)) + "%";
    std::fprintf(stderr, "\r%-70s", line.c_str());
    std::fflush(stderr);
    FShown = true;
}

std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::set<std::string> kLineOptions = { "port", "baud", "parity", "stop" };
const std::set<std::string> kDeviceOptions = Join(kLineOptions, { "type", "addr" });

std::set<std::string> Join(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

void ApplyLineOptions(const TCliArgs& args)
{
    if (args.Has("port")) {
        ComPort = args.Get("port");
        try {
            ParsePortName(ComPort);
        } catch (const std::exception& e) {
            throw EUsage(std::string("--port: ") + e.what());
        }
    }
    if (args.Has("baud")) {
        ComBaud = args.GetInt("baud", ComBaud);
        if (ComBaud <= 0)
            throw EUsage("--baud must be a positive baud rate");
    }
    if (args.Has("parity")) {
        const std::string p = UpperCase(args.Get("parity"));
        if (p.size() != 1 || std::string("NOEMS").find(p[0]) == std::string::npos)
            throw EUsage("--parity must be one of N, O, E, M, S");
        ComParity = p[0];
    }
    if (args.Has("stop")) {
        const std::string s = args.Get("stop");
        if (s != "1" && s != "1.5" && s != "2")
            throw EUsage("--stop must be 1, 1.5 or 2");
        ComStopBits = s;
    }
}

uint8_t SlaveAddress(const TCliArgs& args)
{
    const int a = args.RequireInt("addr");
    if (!IsSlaveAddress(a))
        throw EUsage("--addr must be 1..255 (0 is the broadcast address)");
    return static_cast<uint8_t>(a);
}

uint16_t RegisterOption(const TCliArgs& args, const std::string& name)
{
    const int r = args.RequireInt(name);
    if (r < 0 || r > 65535)
        throw EUsage("--" + name + " must be 0..65535");
    return static_cast<uint16_t>(r);
}

void OpenLine(TKtModbus& master)
{
    master.SetComParam(ComParamString());
    if (!master.Active())
        throw EFailure("cannot open " + ComPort + " (" + ComParamString() + ")");
}

void LoadDatabase()
{
    try {
        LoadDevicesDatabase();
    } catch (const std::exception& e) {
        throw EFailure(std::string("device database: ") + e.what());
    }
}

std::unique_ptr<TKtDevice> LoadType(const std::string& type)
{
    LoadDatabase();
    if (!DeviceSections().FindDevice(type))
        throw EFailure("unknown device type " + type);
    std::unique_ptr<TKtDevice> device = LoadDevice(type);
    if (!device)
        throw EFailure("cannot load the description of " + type);
    device->ResetStates();
    return device;
}

std::unique_ptr<TDeviceSession> OpenDevice(const TCliArgs& args)
{
    auto s = std::make_unique<TDeviceSession>();
    s->Device = LoadType(args.Require("type"));
    ApplyLineOptions(args);
    s->Context.Modbus = &s->Master;
    s->Context.Address = SlaveAddress(args);
    s->Context.Device = s->Device.get();
    OpenLine(s->Master);
    return s;
}
