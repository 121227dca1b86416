// Where the program's files are: the one rule for the shipped data, the
// user's data, the settings and the logs. Nothing else builds these paths.
//
// Two layouts. Portable: the program's own folder holds "data" (the build
// tree, an unpacked Windows folder): everything sits beside the program file,
// and what the user changes is written there too. Installed: the program file
// is in a "bin" folder with "../share/korvatune/data" beside it (any prefix,
// so an extracted package works as well as /usr): the shipped files are read
// from share/korvatune and never written, and what the user keeps goes into
// the per-user folders ($XDG_CONFIG_HOME/korvatune for the settings and
// device lists, $XDG_DATA_HOME/korvatune for the user's data folder,
// $XDG_STATE_HOME/korvatune/log for the logs). A user's description, script
// or catalogue of a shipped file's name takes precedence over the shipped
// one; nothing is copied, so a newer package's files are seen at once.
#pragma once

#include <string>

// The native path separator; every folder below ends with it.
#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

enum class TFolderLayout { Portable, Installed };

// The per-user base folders as the environment names them (empty when not
// set): the installed layout's folders are found from these.
struct TUserBaseFolders {
    std::string Home;
    std::string ConfigHome; // XDG_CONFIG_HOME
    std::string DataHome; // XDG_DATA_HOME
    std::string StateHome; // XDG_STATE_HOME
};

// Every folder ends with the path separator.
struct TFolderSet {
    TFolderLayout Layout = TFolderLayout::Portable;
    std::string Program; // the program file's folder
    std::string Shipped; // holds data/, images/, license/, lang/ as shipped
    std::string ShippedData; // the shipped data folder
    std::string UserData; // the data folder the user's files are written to
    std::string Settings; // the settings file and the autosaved device list
    std::string Log;
};

// The rule itself, from the program folder and the environment's base
// folders; it only looks at the file system (which folders exist).
TFolderSet ResolveFolders(const std::string& programFolder, const TUserBaseFolders& base);
// The base folders of this process's environment (none on Windows, where the
// program always runs portable).
TUserBaseFolders EnvironmentBaseFolders();

TFolderLayout FolderLayout();
// The program file's folder.
std::string AppFolder();
// The user's data folder: work lists, imported types, the user's own
// descriptions and scripts. Files are written here.
std::string DataFolder();
// The shipped data folder (the same as DataFolder in the portable layout).
std::string ShippedDataFolder();
// A data file to read: the user's file of that name when there is one, else
// the shipped one (whose path is also the answer when neither exists).
std::string FindDataFile(const std::string& name);
std::string LicenseFolder();
std::string ImagesFolder();
std::string LangFolder();
std::string LogFolder();
// The folder of the settings file and the autosaved device list.
std::string SettingsFolder();
// The settings file, "korvatune.ini" in SettingsFolder. The windowed program
// and korvatune-cli share it.
std::string IniFileName();

// Points the program folder at another place (the rule then applies to it).
// For tests; pass "" to return to the program file's folder.
void SetAppFolder(const std::string& folder);
// One data folder for everything, shipped and the user's (korvatune-cli
// --data); "" restores the layout's.
void SetDataFolder(const std::string& folder);
// Overrides only the settings file (korvatune-cli --settings); "" restores it.
void SetIniFileName(const std::string& fileName);
