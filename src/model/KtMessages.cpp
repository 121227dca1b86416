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

void Set(TShowMessageHook& slot, TShowMessageHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    slot = std::move(hook);
}

// A copy taken under the lock: the hook is then called outside it, since a
// modal box may run an event loop that shows another message.
TShowMessageHook Get(const TShowMessageHook& slot)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    return slot;
}

} // namespace

void SetShowMessageHook(TShowMessageHook hook)
{
    Set(Hook(), std::move(hook));
}

void ShowMessage(const std::string& text)
{
    if (const TShowMessageHook hook = Get(Hook()))
        hook(text);
    else
        Log("ShowMessage", text);
}

void SetFailureMessageHook(TShowMessageHook hook)
{
    Set(FailureHook(), std::move(hook));
}

void ShowFailureMessage(const std::string& text)
{
    if (const TShowMessageHook hook = Get(FailureHook()))
        hook(text);
    else
        ShowMessage(text);
}
