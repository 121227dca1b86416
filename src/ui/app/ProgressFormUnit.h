// The shared progress window of long operations: a label, a bar and Cancel.
// While it shows, its owner window takes no input.
#pragma once

#include "app/Progress.h"

#include <QDialog>

#include <functional>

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

// Long jobs run on the user-interface thread behind a progress window and
// let events run while they work, so a window must never go away under one:
// each job is registered against its top-level window while it runs, and a
// close request cancels it and waits for it to unwind instead.
class TWindowJob
{
public:
    TWindowJob(QWidget* owner, TProgressForm& progress);
    ~TWindowJob();
    TWindowJob(const TWindowJob&) = delete;
    TWindowJob& operator=(const TWindowJob&) = delete;

    // A job runs for `window` (any window when null).
    static bool Running(const QWidget* window = nullptr);
    // Asks the jobs of `window` (all when null) to stop.
    static void Cancel(const QWidget* window = nullptr);
    // Closes `target` once no job runs any more (at once when none runs),
    // from the event loop, after the jobs have unwound.
    static void CloseWhenDone(QWidget* target);

private:
    TProgressForm* FProgress;
};

// Runs `job` behind a progress window owned by `owner`'s window and
// registered as its running job. A failure is logged under `source` and
// shown. The job's result; false after a failure.
bool RunProgressJob(QWidget* owner, const char* source, const std::function<bool(TProgressForm&)>& job);
