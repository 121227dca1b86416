// The plain message box of the core: the windowed program installs a hook
// that shows a modal box; without one the text only goes to the log. The core
// never waits for an answer here. What failed goes through ShowFailureMessage,
// which the windowed program shows as it shows every failure.
#pragma once

#include <functional>
#include <string>

using TShowMessageHook = std::function<void(const std::string& text)>;

// Pass nullptr to return to logging.
void SetShowMessageHook(TShowMessageHook hook);
// Shows `text` to the user (or logs it with the source "ShowMessage").
void ShowMessage(const std::string& text);

// Tells the user that something failed (a description file that cannot be
// read, a script's run-time error): through the failure hook when one is
// installed, else as ShowMessage does. The caller logs it.
void SetFailureMessageHook(TShowMessageHook hook);
void ShowFailureMessage(const std::string& text);
