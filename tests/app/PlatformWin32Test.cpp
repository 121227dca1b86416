// What the program learns from Windows: its folders, the serial ports in the
// registry and whether it runs under Wine. scripts/test-windows.sh runs these
// under Wine with KT_EXPECT_WINE=1 and KT_TEST_COM_PORT naming a mapped port.
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace
{

// An unset variable and one set to nothing both give "", so callers need only one test. The null
// check matters because a std::string cannot be built from a null pointer.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool Contains(const std::vector<std::string>& list, const std::string& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The length test comes first because the unsigned subtraction would wrap for a short s: "abc"
    // against " Wine" would be 3 - 5.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(PlatformWin32, FoldersAreBesideTheProgramFileWithBackslashes)
{
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring exe(buf, n);
    // The + 1 keeps the trailing backslash, as AppFolder() does: C:\kt\test.exe becomes C:\kt\.
    const std::wstring dir = exe.substr(0, exe.find_last_of(L'\\') + 1);
    const std::string app = AppFolder();
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(std::wstring(app.begin(), app.end()), dir); // the build folder's path is ASCII
    EXPECT_EQ(app.find('/'), std::string::npos) << app;
    EXPECT_EQ(DataFolder(), app + "data\\");
    EXPECT_EQ(LicenseFolder(), app + "license\\");
    EXPECT_EQ(ImagesFolder(), app + "images\\");
    EXPECT_EQ(IniFileName(), app + "korvatune.ini");
}

TEST(PlatformWin32, VersionTextNamesThePlatform)
{
    const std::string v = GetVersionText();
    EXPECT_TRUE(std::regex_match(v, std::regex(R"(\d+\.\d+\.\d+\.\d+ x64 Win64( Wine)?)"))) << v;
    // The pattern above accepts the text with or without " Wine"; this line ties the suffix to
    // what IsWine() reports.
    EXPECT_EQ(EndsWith(v, " Wine"), IsWine()) << v;
    // With the variable unset, or neither 1 nor 0, no branch runs and only the agreement between
    // the text and IsWine() is checked.
    const std::string expect = Env("KT_EXPECT_WINE");
    if (expect == "1") {
        EXPECT_TRUE(IsWine());
        EXPECT_TRUE(EndsWith(v, " x64 Win64 Wine")) << v;
    } else if (expect == "0") {
        EXPECT_FALSE(IsWine());
        EXPECT_TRUE(EndsWith(v, " x64 Win64")) << v;
    }
}

// Adds values under HARDWARE\DEVICEMAP\SERIALCOMM for one test and removes
// them again. Needs the rights of an administrator (Wine's user has them).
class TSerialCommValues
{
public:
    TSerialCommValues()
    {
        // KEY_SET_VALUE is enough both to set values and to delete them. A refused open leaves
        // FKey null, and the test asks Usable() before adding anything.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_SET_VALUE, &FKey)
            != ERROR_SUCCESS)
            FKey = nullptr;
    }
    ~TSerialCommValues()
    {
        if (!FKey)
            return;
        // Names whose write failed are in the list too; deleting a value that does not exist only
        // returns an error, which is ignored here.
        for (const auto& name : FNames)
            RegDeleteValueW(FKey, name.c_str());
        RegCloseKey(FKey);
    }
    bool Usable() const { return FKey != nullptr; }
    bool AddString(const std::wstring& name, const std::wstring& data)
    {
        // The name is noted before the write, so the destructor removes the value even when a
        // later ASSERT leaves the test early.
        FNames.push_back(name);
        // The registry wants the size in bytes with the terminating null included: "COM201" is 7
        // wide characters, so 14 bytes.
        return RegSetValueExW(FKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)))
            == ERROR_SUCCESS;
    }
    bool AddNumber(const std::wstring& name, DWORD value)
    {
        FNames.push_back(name);
        return RegSetValueExW(
                   FKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)
            == ERROR_SUCCESS;
    }

private:
    HKEY FKey = nullptr;
    std::vector<std::wstring> FNames;
};

TEST(PlatformWin32, SerialPortNamesAreTheComNamesInTheRegistry)
{
    TSerialCommValues values;
    if (!values.Usable())
        GTEST_SKIP() << "HARDWARE\\DEVICEMAP\\SERIALCOMM is not writable here";
    // Taken before anything is added, because the machine may have ports of its own.
    const std::vector<std::string> before = GetSerialPortNames();
    ASSERT_TRUE(values.AddString(L"\\Device\\KtTest0", L"COM201"));
    ASSERT_TRUE(values.AddString(L"\\Device\\KtTest1", L"com202")); // exact case only
    ASSERT_TRUE(values.AddString(L"\\Device\\KtTest2", L"LPT9"));
    // A number instead of a string: the value must be passed over by its type.
    ASSERT_TRUE(values.AddNumber(L"\\Device\\KtTest3", 203));
    ASSERT_TRUE(values.AddString(L"\\Device\\KtTest4", L"COM204"));
    const std::vector<std::string> names = GetSerialPortNames();
    // Of the five added values only COM201 and COM204 count; com202, LPT9 and the number must not
    // appear.
    EXPECT_EQ(names.size(), before.size() + 2);
    EXPECT_TRUE(Contains(names, "COM201"));
    EXPECT_TRUE(Contains(names, "COM204"));
    for (const auto& n : names)
        EXPECT_EQ(n.compare(0, 3, "COM"), 0) << n;
}

TEST(PlatformWin32, TheMappedPortIsListed)
{
    const std::string port = Env("KT_TEST_COM_PORT");
    if (port.empty())
        GTEST_SKIP() << "set KT_TEST_COM_PORT to a COM port this machine has (scripts/test-windows.sh does)";
    EXPECT_TRUE(Contains(GetSerialPortNames(), port));
}

} // namespace
