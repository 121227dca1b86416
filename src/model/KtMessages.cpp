#include "model/KtMessages.h"

#include "app/Logger.h"

#include <mutex>

namespace
{

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

TShowMessageHook& Hook()
{
    static TShowMessageHook hook;
    return hook;
}

TShowMessageHook& FailureHook()
{
    static TShowMessageHook hook;
    return hook;
}

} // namespace

void SetShowMessageHook(TShowMessageHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

void ShowMessage(const std::string& text)
{
    TShowMessageHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    // Called outside the lock: a modal box may run an event loop that shows
    // another message.
    if (hook)
        hook(text);
    else
        Log("ShowMessage", text);
}

void SetFailureMessageHook(TShowMessageHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    FailureHook() = std::move(hook);
}

void ShowFailureMessage(const std::string& text)
{
    TShowMessageHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = FailureHook();
    }
    if (hook)
        hook(text);
    else
        ShowMessage(text);
}
