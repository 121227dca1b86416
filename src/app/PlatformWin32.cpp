/*
 * Answers the platform questions through the Win32 API: the program's path, the COM ports in the
 * registry and whether Wine is running. Names arrive as UTF-16 and pass through WideToUtf8, so
 * callers get UTF-8.
 */
#include "app/Platform.h"

#include <windows.h>

namespace
{

std::string WideToUtf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    // The first call only measures: with an explicit length, n counts the bytes without a
    // terminator, which is exactly the size s needs.
    const int n
        = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

} // namespace

std::string PlatformProgramFile()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
        if (n == 0)
            return "korvatune.exe";
        // A full buffer means the path was cut, so it doubles and asks again: 260, 520, 1040
        // characters.
        if (n < buf.size()) {
            buf.resize(n);
            return WideToUtf8(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::vector<std::string> PlatformSerialPortNames()
{
    // The string data of every value under HARDWARE\DEVICEMAP\SERIALCOMM,
    // in the order the registry enumerates them; only "COM..." names.
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLen = 256;
        BYTE data[512];
        // Two bytes stay back for the terminator written below: registry data need not end in one,
        // and after 510 bytes it lands in data[510] and data[511].
        DWORD dataLen = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, valueName, &nameLen, nullptr, &type, data, &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataLen] = 0;
        data[dataLen + 1] = 0;
        const std::string port = WideToUtf8(reinterpret_cast<const wchar_t*>(data));
        if (port.compare(0, 3, "COM") == 0)
            names.push_back(port);
    }
    RegCloseKey(key);
    return names;
}

bool PlatformIsWine()
{
    HMODULE ntdll = LoadLibraryW(L"ntdll.dll");
    if (!ntdll)
        return false;
    // Wine's ntdll exports this function and Windows' own does not.
    const bool wine = GetProcAddress(ntdll, "wine_get_version") != nullptr;
    FreeLibrary(ntdll);
    return wine;
}

std::string PlatformVersionWords()
{
    std::string words = " x64 Win64";
    if (PlatformIsWine())
        words += " Wine";
    return words;
}
