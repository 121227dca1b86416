// The shared progress window of long operations: a label, a bar and Cancel.
// While it shows, its owner window takes no input.
#pragma once

#include "app/Progress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog, public TProgress
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner = nullptr);
    // Gives the owner its input back even when freed without being hidden.
    ~TProgressForm() override;

    void SetText(const std::string& text) override;
    // Outside 0..100 the bar turns indeterminate; inside it shows the
    // rounded percentage. Repaints and lets pending events run.
    void SetPosition(double percent) override;
    bool Cancelled() const override { return FCancelled; }
    void SetCancelled(bool value) { FCancelled = value; }
    void ProcessEvents() override;
    bool Ask(const std::string& question) override;
    TRetryAnswer AskAbortRetryIgnore(const std::string& caption, const std::string& text) override;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

public slots:
    void Button1Click();
    // Escape means Cancel, never closing the window under the operation.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    bool FCancelled = false;
    bool FOwnerDisabled = false;
};
