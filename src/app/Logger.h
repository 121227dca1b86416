// The program's log: one file per run in the "log" folder beside the program
// file, the ten newest kept. Every line is ticks TAB thread TAB text, where
// thread is "Main" for the user-interface thread and otherwise eight
// upper-case hexadecimal digits. Callable from any thread.
#pragma once

#include <exception>
#include <functional>
#include <string>

// Full path of this run's log file; empty until StartLog.
std::string LogFileName();

// source + TAB + text; by convention source is "TClass.Method".
void Log(const std::string& source, const std::string& text);
// The line of an exception caught and handled where it happened:
// source + TAB + "Exception : " + what().
void LogCaught(const std::string& source, const std::exception& e);
// Stamps one line and appends it to the file (and hands it to the log window).
void LogLine(const std::string& text);

// Creates this run's file in `folder` (header: its own name and
// `versionText`) and rotates the folder. Called once during start-up, with
// LogFolder() and GetVersionText() of the settings.
void StartLog(const std::string& folder, const std::string& versionText);
// Keeps the ten newest files of the folder StartLog was given.
void RotateLogFiles();

// The thread that first loaded this module is the user-interface thread;
// a program that starts its windows elsewhere says so here.
void SetMainThread();
bool IsMainThread();
// The text of the thread column for the calling thread.
std::string LogThreadText();

// The log window's hand-over: called with every stamped line, from whatever
// thread logged it. The window queues the line to its own thread; this call
// must not block on the user-interface thread. Pass nullptr to detach.
using TLogLineSink = std::function<void(const std::string& line)>;
void SetLogLineSink(TLogLineSink sink);

// The exception hook's line: source "Exception", text
// message + " " + class name + ": " + message.
void LogException(const std::string& className, const std::string& message);
