// The window scripts create (CreateWindow, TForm.CreateNew): closing it hides
// it and gives a modal run the result Cancel; the script's controls go into
// its client area below an optional menu bar.
#pragma once

#include <QWidget>

#include <functional>

class QEventLoop;
class QMenuBar;

// The modal results of scripts.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

class TScriptCustomForm : public QWidget
{
    Q_OBJECT
public:
    // owner: the script host (which frees it) or nullptr.
    explicit TScriptCustomForm(QWidget* owner = nullptr);
    ~TScriptCustomForm() override;

    QWidget* Client() const { return FClient; }
    QMenuBar* MenuBar(); // made on first use
    // Places the menu bar and the client area for the window's size.
    void Arrange();
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone ends a modal run and hides the window.
    void SetModalResult(int value);
    // Shows the window modally and returns its modal result; mrCancel when it
    // was freed or the script was told to stop meanwhile.
    int ShowModal();
    bool IsModal() const { return FLoop != nullptr; }
    // Ends a modal run (a stop request or an error of the script).
    void EndModal();
    // Centres it on the screen when shown (poScreenCenter, the default).
    int Position = 4;
    bool KeyPreview = true;
    // Asks the script's OnClose; false when it answered caNone.
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnShown, OnHidden;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* FClient = nullptr;
    QMenuBar* FMenuBar = nullptr;
    QEventLoop* FLoop = nullptr;
    int FModalResult = mrNone;
};
