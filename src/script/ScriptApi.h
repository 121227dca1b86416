// A device script: the engine with the routines the program registers for
// scripts (parameter access by name through a TDeviceContext, waiting,
// logging, messages, windows), and the host's operations LoadFile, Compile,
// Run and Stop with their log lines. The windowed host (TScriptForm) and
// korvatune-cli both drive it; what needs a user interface goes through
// TScriptHost.
#pragma once

#include "script/ScriptEngine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDeviceContext;

// What the script routines need from a user interface. The defaults suit a
// host without windows.
class TScriptHost
{
public:
    virtual ~TScriptHost() = default;
    // Shows the text and returns when the user closed the message box.
    virtual void ShowMessage(const std::string& text) { (void)text; }
    // Lets the user interface process what is pending, once.
    virtual void ProcessEvents() { }
    // A new script window (owned by the host, not shown), or nullptr when
    // there are no windows.
    virtual KtScript::TScriptObject* CreateWindow() { return nullptr; }
    // Declares the routines that need the host's user interface (those that
    // ask the user); a host without windows has none.
    virtual void RegisterFunctions(KtScript::TScriptFunctionRegistry& functions) { (void)functions; }
    // Declares the window classes (TForm, TButton, ...) for scripts, with
    // the types and constants they use.
    virtual void RegisterClasses(
        KtScript::TScriptClassRegistry& classes, KtScript::TScriptTypeRegistry& types)
    {
        (void)classes;
        (void)types;
    }
};

class TDeviceScript
{
public:
    explicit TDeviceScript(TScriptHost* host = nullptr);
    ~TDeviceScript();
    TDeviceScript(const TDeviceScript&) = delete;
    TDeviceScript& operator=(const TDeviceScript&) = delete;

    // The context of the device window that started the script; not owned.
    // Without one the parameter routines return false.
    TDeviceContext* DeviceContext = nullptr;
    // Receives each ShowMessage and Logw text, in order (the cli prints them).
    std::function<void(const std::string&)> Output;

    bool LoadFile(const std::string& fileName);
    void LoadText(const std::string& text) { FText = text; }
    bool Compile();
    // True when the script ran to its end; false on a run-time error or a stop.
    bool Run();
    // Ends a running script at its next statement.
    void Stop();
    // True when the last Run ended by a stop request.
    bool Stopped() const { return FStopped; }
    bool Running() const { return FEngine.Running(); }

    // The compiler's messages of the last Compile, in order.
    const std::vector<KtScript::TScriptMessage>& Messages() const { return FMessages; }
    // The engine's text of the last run-time error ("" when none).
    const std::string& RunError() const { return FRunError; }
    // The structured error of the last failed run.
    const KtScript::EScriptError* LastError() const { return FFailed ? &FEngine.LastError() : nullptr; }
    KtScript::TScriptEngine& Engine() { return FEngine; }

private:
    TScriptHost* FHost;
    TScriptHost FNoHost;
    KtScript::TScriptEngine FEngine;
    std::string FText;
    std::vector<KtScript::TScriptMessage> FMessages;
    std::string FRunError;
    bool FFailed = false;
    bool FStopped = false;

    void RegisterApi();
};

// The classes only the program's windows give scripts (forms, controls,
// menus, fonts, streams): a script that names one needs korvatune, not
// korvatune-cli.
bool IsWindowClassName(const std::string& name);

// Exit codes of RunScriptFile.
enum : int {
    ScriptOk = 0,
    ScriptLoadFailed = 2,
    ScriptCompileFailed = 3,
    ScriptRunFailed = 4,
    ScriptStopped = 5
};

// Loads, compiles and runs a script file for korvatune-cli. ShowMessage and
// Logw texts go to output; compiler messages (with line and column) and the
// "Run script error " line go to errors. A script that uses the window
// classes gets one line naming the first line that uses one instead of an
// error for every use. context may be null. When stop
// becomes true (Ctrl+C), the script ends at its next statement or inside
// Delay, and "Script stopped" goes to errors.
int RunScriptFile(const std::string& fileName, TDeviceContext* context,
    const std::function<void(const std::string&)>& output,
    const std::function<void(const std::string&)>& errors, std::atomic<bool>* stop = nullptr);
