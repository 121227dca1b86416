// The plain message box of the core: the windowed program installs a hook
// that shows a modal box; without one the text only goes to the log. The core
// never waits for an answer here.
#pragma once

#include <functional>
#include <string>

using TShowMessageHook = std::function<void(const std::string& text)>;

// Pass nullptr to return to logging.
void SetShowMessageHook(TShowMessageHook hook);
// Shows `text` to the user (or logs it with the source "ShowMessage").
void ShowMessage(const std::string& text);
