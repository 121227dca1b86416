// The serial port on Windows, over the communications functions of the
// Win32 API. Also runs under Wine, which maps COM ports to Unix devices.
#include "comm/SerialPort.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::wstring Utf8ToWide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string WideToUtf8(const wchar_t* w, int len)
{
    if (len <= 0)
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, len, &s[0], n, nullptr, nullptr);
    return s;
}

// "COM3" -> "\\.\COM3": the device namespace is the only way to reach ports
// from COM10 on, and works for every other port as well.
std::wstring DevicePath(const std::string& portName)
{
    if (portName.rfind("\\\\.\\", 0) == 0 || portName.rfind("\\\\?\\", 0) == 0)
        return Utf8ToWide(portName);
    return L"\\\\.\\" + Utf8ToWide(portName);
}

BYTE ParityConstant(char parity)
{
    switch (parity) {
    case 'O':
        return ODDPARITY;
    case 'E':
        return EVENPARITY;
    case 'M':
        return MARKPARITY;
    case 'S':
        return SPACEPARITY;
    default:
        return NOPARITY;
    }
}

BYTE StopBitsConstant(TStopBits stopBits)
{
    switch (stopBits) {
    case TStopBits::OneAndHalf:
        return ONE5STOPBITS;
    case TStopBits::Two:
        return TWOSTOPBITS;
    default:
        return ONESTOPBIT;
    }
}

// Errors of a modem-line request that only say the device has no such lines
// (virtual ports, some adapters): not a fault of the port.
bool NoModemLines(DWORD err)
{
    return err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_PARAMETER
        || err == ERROR_CALL_NOT_IMPLEMENTED;
}

class TWin32SerialPort : public TSerialPort
{
public:
    ~TWin32SerialPort() override { Close(); }

    void Connect(const std::string& portName) override
    {
        Close();
        FHandle = CreateFileW(DevicePath(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE) {
            SetError(GetLastError());
            return;
        }
        // A handle that is no communications device (a file, a printer) is
        // refused, as on other systems a path that is no terminal.
        DCB dcb {};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(FHandle, &dcb)) {
            const DWORD err = GetLastError();
            CloseHandle(FHandle);
            FHandle = INVALID_HANDLE_VALUE;
            SetError(err ? err : ERROR_INVALID_HANDLE);
            return;
        }
        SetupComm(FHandle, 4096, 4096);
        FTimeouts = TTimeouts::Unknown;
        if (!UseTimeouts(TTimeouts::NoWait, 0)) {
            const DWORD err = FLastError;
            Close();
            SetError(err);
            return;
        }
        FLastError = 0;
    }

    bool Connected() const override { return FHandle != INVALID_HANDLE_VALUE; }
    int LastError() const override { return static_cast<int>(FLastError); }

    std::string LastErrorDesc() const override
    {
        if (FLastError == 0)
            return std::string();
        wchar_t* text = nullptr;
        const DWORD n = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, FLastError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string desc = n && text ? WideToUtf8(text, static_cast<int>(n)) : std::string();
        if (text)
            LocalFree(text);
        // System messages end in a line break; the log line carries its own.
        while (!desc.empty() && (desc.back() == '\r' || desc.back() == '\n' || desc.back() == ' '))
            desc.pop_back();
        if (desc.empty())
            desc = "System error " + std::to_string(FLastError);
        return desc;
    }

    void Config(
        int baud, int dataBits, char parity, TStopBits stopBits, bool softFlow, bool hardFlow) override
    {
        if (!Connected())
            return;
        DCB dcb {};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(FHandle, &dcb)) {
            SetError(GetLastError());
            return;
        }
        dcb.BaudRate = static_cast<DWORD>(baud > 0 ? baud : 0);
        dcb.ByteSize = static_cast<BYTE>(dataBits >= 5 && dataBits <= 8 ? dataBits : 8);
        dcb.Parity = ParityConstant(parity);
        dcb.fParity = dcb.Parity != NOPARITY;
        dcb.StopBits = StopBitsConstant(stopBits);
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = hardFlow;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fRtsControl = hardFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
        dcb.fOutX = softFlow;
        dcb.fInX = softFlow;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = 512;
        dcb.XoffLim = 512;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        // A framing or parity error must not stop the port until someone
        // clears it: a garbled byte only spoils its frame's CRC.
        dcb.fAbortOnError = FALSE;
        BOOL ok = SetCommState(FHandle, &dcb);
        if (!ok && dcb.StopBits == ONE5STOPBITS) {
            // Most UARTs know one and a half stop bits only with 5 data bits.
            // Two are sent instead: a receiver that expects 1.5 accepts the
            // longer stop time.
            dcb.StopBits = TWOSTOPBITS;
            ok = SetCommState(FHandle, &dcb);
        }
        if (!ok && dcb.Parity != NOPARITY) {
            // Wine on a pseudo-terminal (a virtual port): the terminal keeps
            // no parity-enable flag, and the C library below Wine calls a
            // parity request refused when it left the stored flags as they
            // were (even parity after none, odd after odd). Passing through
            // another parity first makes the request a change.
            DCB step = dcb;
            step.Parity = dcb.Parity == EVENPARITY ? ODDPARITY : NOPARITY;
            step.fParity = step.Parity != NOPARITY;
            if (SetCommState(FHandle, &step))
                ok = SetCommState(FHandle, &dcb);
        }
        if (!ok) {
            // A rate or format the driver refuses: the port is unusable
            // rather than silently running with other settings.
            const DWORD err = GetLastError();
            Close();
            SetError(err ? err : ERROR_INVALID_PARAMETER);
            return;
        }
        FLastError = 0;
    }

    void SetRTS(bool on) override { ModemLine(on ? SETRTS : CLRRTS); }
    void SetDTR(bool on) override { ModemLine(on ? SETDTR : CLRDTR); }

    void Purge() override
    {
        FAhead.clear();
        if (!Connected())
            return;
        if (!PurgeComm(FHandle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
            SetError(GetLastError());
        else
            FLastError = 0;
    }

    void SendBuffer(const uint8_t* data, size_t count) override
    {
        if (!Connected()) {
            SetError(ERROR_INVALID_HANDLE);
            return;
        }
        size_t done = 0;
        while (done < count) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 65536));
            if (!WriteFile(FHandle, data + done, chunk, &written, nullptr)) {
                SetError(GetLastError());
                return;
            }
            if (written == 0) {
                // The write time-out passed without the driver taking a byte.
                SetError(ERROR_TIMEOUT);
                return;
            }
            done += written;
        }
        FLastError = 0;
    }

    bool CanRead(int timeoutMs) override
    {
        if (!Connected()) {
            SetError(ERROR_INVALID_HANDLE);
            return false;
        }
        if (!FAhead.empty())
            return true;
        // The driver returns from this read as soon as one byte is there,
        // or empty-handed when the time-out passed: no polling.
        if (!UseTimeouts(timeoutMs > 0 ? TTimeouts::FirstByte : TTimeouts::NoWait, timeoutMs))
            return false;
        uint8_t buf[1024];
        const size_t n = ReadRaw(buf, sizeof buf);
        if (n == 0)
            return false;
        FAhead.assign(buf, buf + n);
        return true;
    }

    size_t RecvAvailable(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        if (capacity == 0 || !CanRead(timeoutMs))
            return 0;
        size_t n = std::min(capacity, FAhead.size());
        std::memcpy(buffer, FAhead.data(), n);
        FAhead.erase(FAhead.begin(), FAhead.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < capacity && UseTimeouts(TTimeouts::NoWait, 0))
            n += ReadRaw(buffer + n, capacity - n);
        return n;
    }

    void Close() override
    {
        FAhead.clear();
        if (Connected()) {
            CloseHandle(FHandle);
            FHandle = INVALID_HANDLE_VALUE;
        }
    }

private:
    enum class TTimeouts { Unknown, NoWait, FirstByte };

    void SetError(DWORD err) { FLastError = err; }

    // NoWait: a read returns at once with what is waiting. FirstByte: a read
    // waits up to `ms` for the first byte and returns with what is there then.
    // Writes give up after two seconds without progress.
    bool UseTimeouts(TTimeouts mode, int ms)
    {
        if (mode == FTimeouts && (mode == TTimeouts::NoWait || ms == FTimeoutMs))
            return true;
        COMMTIMEOUTS t {};
        t.ReadIntervalTimeout = MAXDWORD;
        if (mode == TTimeouts::FirstByte) {
            t.ReadTotalTimeoutMultiplier = MAXDWORD;
            t.ReadTotalTimeoutConstant = static_cast<DWORD>(ms);
        }
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 2000;
        if (!SetCommTimeouts(FHandle, &t)) {
            SetError(GetLastError());
            FTimeouts = TTimeouts::Unknown;
            return false;
        }
        FTimeouts = mode;
        FTimeoutMs = ms;
        return true;
    }

    size_t ReadRaw(uint8_t* buffer, size_t capacity)
    {
        DWORD got = 0;
        if (!ReadFile(
                FHandle, buffer, static_cast<DWORD>(std::min<size_t>(capacity, 65536)), &got, nullptr)) {
            SetError(GetLastError());
            return 0;
        }
        FLastError = 0;
        return got;
    }

    void ModemLine(DWORD function)
    {
        if (!Connected())
            return;
        if (!EscapeCommFunction(FHandle, function)) {
            const DWORD err = GetLastError();
            if (!NoModemLines(err))
                SetError(err);
        }
    }

    HANDLE FHandle = INVALID_HANDLE_VALUE;
    DWORD FLastError = 0;
    TTimeouts FTimeouts = TTimeouts::Unknown;
    int FTimeoutMs = 0;
    // Bytes a wait for the first byte has already taken from the driver.
    std::vector<uint8_t> FAhead;
};

} // namespace

std::unique_ptr<TSerialPort> CreatePlatformSerialPort()
{
    return std::make_unique<TWin32SerialPort>();
}
