// What the script host needs of the window that runs a script (the device
// window): the drive the script talks to, the window's polling, which must
// not compete with the script's transfers, and the window that owns the host.
#pragma once

class QWidget;
class TDeviceContext;

class TScriptOwner
{
public:
    virtual ~TScriptOwner() = default;
    virtual TDeviceContext& ScriptContext() = 0;
    // The refresh thread goes for the run and comes back after it.
    virtual void StopPolling() = 0;
    virtual void ResumePolling() = 0;
    // The window itself: the host's owner, and the window a running script
    // defers to (ScriptRunsFrom).
    virtual QWidget* ScriptWindow() = 0;
};
