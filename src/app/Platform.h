// What differs between Windows and the other systems, behind one header.
#pragma once

#include <cstddef>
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

// Memory for arrays of many megabytes that are read all over (a long
// recording's samples): where the system can, backed by large pages, so
// that reading across them does not miss the address cache at every few
// kilobytes. Sizes below a few megabytes come from the ordinary heap.
// Throws std::bad_alloc like operator new. FreeLargeBlock takes the size
// the block was asked with.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;
