// The script host: the engine with the program's routines, the owner of every
// window a script creates, and the "Working" window with its Stop button that
// the device window shows while its script runs. At most one script runs in
// the whole program.
#pragma once

#include "script/ScriptApi.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class TDeviceForm;

class TScriptForm : public QDialog, public TScriptHost
{
    Q_OBJECT
public:
    explicit TScriptForm(QWidget* owner = nullptr);
    ~TScriptForm() override;

    // The running script's host; nullptr when no script runs.
    static TScriptForm* RunningScript;
    // The device window that started the running script, or nullptr.
    static QWidget* RunningOwner();

    // The context of the device window that started the script; not owned.
    TDeviceContext* DeviceContext = nullptr;
    std::unique_ptr<TDeviceScript> PSScript1;

    bool LoadFile(const std::string& fileName);
    bool Compile();
    bool Run();
    void Stop();

    // Runs handler (a routine value of the script) with sender and args; an
    // error in it ends the script where it waits (ThrowPending).
    void CallEvent(const KtScript::TValue& handler, KtScript::TScriptObject* sender,
        const std::string& className, std::vector<KtScript::TValue>& args);
    // Raises an error that an event handler left, inside the script.
    void ThrowPending();
    bool StopRequested() const;
    // The windows the script created, for the focus and for the end of the run.
    void AddWindow(QWidget* window);
    std::vector<QWidget*> Windows() const;
    // Gives the focus, in turn, to every window of the script that can take it.
    void FocusWindows();

    // TScriptHost
    void ShowMessage(const std::string& text) override;
    void ProcessEvents() override;
    KtScript::TScriptObject* CreateWindow() override;
    void RegisterClasses(
        KtScript::TScriptClassRegistry& classes, KtScript::TScriptTypeRegistry& types) override;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void EndModalWindows();

    std::vector<QPointer<QWidget>> FWindows;
    std::vector<std::unique_ptr<KtScript::TScriptObject>> FHostObjects; // CreateWindow's forms
    std::unique_ptr<KtScript::EScriptError> FPending;
};

// The device window's Alt+A: runs the type's script (DataFolder + Script +
// ".pp") with the window's polling deleted for the run and re-created after.
void ScriptActionExecute(TDeviceForm& form);
// A script started from form is running.
bool ScriptRunsFrom(const QWidget* form);
