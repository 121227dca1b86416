// What differs between Windows and the other systems, behind one header.
#pragma once

#include <string>
#include <vector>

// The full path of the running program file.
std::string PlatformProgramFile();
// Serial port names as the system lists them.
std::vector<std::string> PlatformSerialPortNames();
// True when running under Wine (Windows only).
bool PlatformIsWine();
// The platform words of the version text, each with its leading blank.
std::string PlatformVersionWords();
