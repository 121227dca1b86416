// Which thread owns the windows. The core never runs a window, yet it must
// know that thread: nothing there may wait on a line (the master counts and
// logs an exchange made from it, and the tests fail on any).
#pragma once

#include <cstdint>
#include <thread>

// Called once by the windowed program (and the window tests) at start.
void SetWindowThread(std::thread::id id);
// False when no window thread was named (the command line, core tests).
bool OnWindowThread();
