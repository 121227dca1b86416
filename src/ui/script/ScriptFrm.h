// The script host: the engine with the program's routines, the owner of every
// window a script creates, and the "Working" window with its Stop button that
// the device window shows while its script runs. At most one script runs in
// the whole program.
#pragma once

#include "script/ScriptApi.h"
#include "ui/script/ScriptOwner.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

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

    // Runs handler (a routine value of the script) with sender and args. An
    // error in it is raised at the script statement whose host routine fired
    // the event (B.Click), or at the wait (Delay, ShowModal) during which
    // the event came from the user.
    void CallEvent(const KtScript::TValue& handler, KtScript::TScriptObject* sender,
        const std::string& className, std::vector<KtScript::TValue>& args);
    // An event handler's error is waiting to be raised in the script.
    bool ErrorPending();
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
    // MessageBox, MessageDlg, InputQuery, InputBox (ScriptDialogs.cpp).
    void RegisterFunctions(KtScript::TScriptFunctionRegistry& functions) override;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslateUi();
    void EndModalWindows();

    // Runs a dialog that asks the user modally; -1 when a stop request (or
    // an event handler's error) came before or while it was shown.
    int Ask(QDialog& dialog);
    // A message box with buttons (a QMessageBox::StandardButton, or 0 for
    // "All") and the answer of each; cancelResult for Escape, the close box
    // and a stop.
    int AskButtons(const QString& caption, const QString& text, QMessageBox::Icon icon,
        const std::vector<std::pair<int, int>>& buttons, int defaultIndex, int cancelResult);

    QPointer<QDialog> FAsking; // the dialog asking the user now
    std::vector<QPointer<QWidget>> FWindows;
    std::vector<std::unique_ptr<KtScript::TScriptObject>> FHostObjects; // CreateWindow's forms
};

// The device window's Alt+A: runs the type's script (DataFolder + Script +
// ".pp") with the window's polling deleted for the run and re-created after.
// What keeps the script from running is shown: a type without a script or a
// missing file in a message, compiler errors in a window of their own.
void ScriptActionExecute(TScriptOwner& owner);
// The compiler's messages of a script that did not compile, with their lines
// and columns, in a window whose text the user can select and copy.
void ShowCompileMessages(
    QWidget* parent, const std::string& fileName, const std::vector<KtScript::TScriptMessage>& messages);
// A script started from form is running.
bool ScriptRunsFrom(const QWidget* form);
