/*
 * Runs long operations on the user-interface thread behind a progress window. RunProgressJob
 * creates the window, registers it through TWindowJob and calls the job, which reports through
 * SetPosition; a percentage within range also lets events run, so Cancel and close requests get
 * handled in the middle of the job. Cancelling only sets a flag that the job has to poll. Windows
 * waiting to close are collected in a list shared by the jobs, and the last registration to end
 * posts their closing.
 */
#include "ui/app/ProgressFormUnit.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("ProgressForm");
    setFixedSize(409, 170);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    // Room for the two lines the operations write.
    Label1->setMinimumHeight(2 * Label1->fontMetrics().lineSpacing() + 4);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TProgressForm::Button1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);

    retranslateUi();
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TProgressForm::~TProgressForm()
{
    // Virtual calls made by the base destructors no longer reach this class's hideEvent, so an
    // owner that is still disabled gets its input back here.
    if (FOwnerDisabled)
        if (QWidget* owner = parentWidget())
            owner->setEnabled(true);
}

void TProgressForm::retranslateUi()
{
    setWindowTitle(tr("Progress"));
    Button1->setText(tr("Cancel"));
}

void TProgressForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TProgressForm::SetText(const std::string& text)
{
    // The operations break their two lines with a carriage return.
    QString shown = Utf8(text);
    // The pair has to go first: replacing the single carriage return first would turn "\r\n" into
    // two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Label1->setText(shown);
}

void TProgressForm::SetPosition(double percent)
{
    // The test is negated because every comparison with NaN is false. A range of 0 to 0 is Qt's
    // busy display. This branch returns before the repaint and the event processing below.
    if (!(percent >= 0 && percent <= 100)) { // NaN counts as outside
        ProgressBar1->setRange(0, 0);
        return;
    }
    // Coming back from the busy display, the range must be restored before a value can show.
    if (ProgressBar1->maximum() != 100)
        ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(static_cast<int>(RoundHalfEven(percent)));
    repaint();
    ProcessEvents();
}

void TProgressForm::ProcessEvents()
{
    // Any pending handler may run in here, Cancel and close requests included, so a caller must
    // expect state to change across this call.
    QCoreApplication::processEvents();
}

TRetryAnswer TProgressForm::AskAbortRetryIgnore(const std::string& caption, const std::string& text)
{
    QString shown = Utf8(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A hidden progress window cannot carry the box, so its owner takes over as the parent.
    QMessageBox box(QMessageBox::Critical, Utf8(caption), shown,
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, isVisible() ? this : parentWidget());
    // Enter retries, while Escape counts as Abort.
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Abort);
    FitTitle(box);
    const int answer = box.exec();
    if (answer == QMessageBox::Retry)
        return TRetryAnswer::Retry;
    if (answer == QMessageBox::Ignore)
        return TRetryAnswer::Ignore;
    return TRetryAnswer::Abort;
}

bool TProgressForm::Ask(const std::string& question)
{
    // Starts without standard buttons, because the two added below carry this window's own
    // translations.
    QMessageBox box(QMessageBox::Question, windowTitle(), Utf8(question), QMessageBox::NoButton,
        isVisible() ? this : parentWidget());
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    FitTitle(box);
    box.exec();
    // Custom buttons have no standard code to compare with, so the clicked button itself decides.
    // Escape counts as No.
    return box.clickedButton() == yes;
}

void TProgressForm::Button1Click()
{
    // The window stays open; the operation learns of the request when it next asks Cancelled().
    FCancelled = true;
}

void TProgressForm::reject()
{
    Button1Click();
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // No close box: the operation that owns the window ends it.
    event->ignore();
}

void TProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Going on would clear a cancel request made earlier.
    if (event->spontaneous())
        return;
    FCancelled = false;
    if (DebugMode) {
        // Top right corner: on a screen 1920 pixels wide the 409 pixel window starts at 1510.
        if (QScreen* screen = QApplication::primaryScreen())
            move(screen->geometry().width() - 1 - width(), 0);
    }
    QWidget* owner = parentWidget();
    // An owner that is already disabled is left alone and not marked, so a nested progress window
    // does not re-enable it while the outer one still runs.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        FOwnerDisabled = true;
        // Disabling a window disables its child windows too; this one must
        // stay usable for its Cancel button.
        setEnabled(true);
    }
}

void TProgressForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    if (FOwnerDisabled) {
        // Cleared here so that the destructor does not enable the owner a second time.
        FOwnerDisabled = false;
        if (QWidget* owner = parentWidget())
            owner->setEnabled(true);
    }
}

// ---- jobs behind the progress window ------------------------------------------------

namespace
{

struct TRunningJob {
    // Serves only for comparison and is not dereferenced; null for a job without an owner.
    const QWidget* Window;
    TProgressForm* Progress;
};

// Touched by the user-interface thread only.
std::vector<TRunningJob>& RunningJobs()
{
    static std::vector<TRunningJob> jobs;
    return jobs;
}

std::vector<QPointer<QWidget>>& ClosingWhenDone()
{
    // A QPointer turns null when its widget is destroyed, so a window deleted while it waits is
    // skipped.
    static std::vector<QPointer<QWidget>> targets;
    return targets;
}

void PostClose(const QPointer<QWidget>& target)
{
    if (target)
        QMetaObject::invokeMethod(
            target.data(),
            [target] {
                // Tested again because the window may have gone between the posting and this call.
                if (target)
                    target->close();
            },
            Qt::QueuedConnection);
}

} // namespace

TWindowJob::TWindowJob(QWidget* owner, TProgressForm& progress)
    : FProgress(&progress)
{
    // A child widget is reduced to its top-level window, the key that Running and Cancel compare
    // with.
    RunningJobs().push_back({ owner ? owner->window() : nullptr, &progress });
}

TWindowJob::~TWindowJob()
{
    auto& jobs = RunningJobs();
    // Matched by progress form and not by window, since nested jobs may share one window.
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                   [this](const TRunningJob& job) { return job.Progress == FProgress; }),
        jobs.end());
    // With nested jobs only the last one to end releases the waiting windows.
    if (!jobs.empty())
        return;
    std::vector<QPointer<QWidget>> targets;
    // The swap empties the shared list, so later requests start a new one.
    targets.swap(ClosingWhenDone());
    for (const QPointer<QWidget>& target : targets)
        PostClose(target);
}

bool TWindowJob::Running(const QWidget* window)
{
    const auto& jobs = RunningJobs();
    return std::any_of(jobs.begin(), jobs.end(),
        [window](const TRunningJob& job) { return !window || job.Window == window; });
}

void TWindowJob::Cancel(const QWidget* window)
{
    // A job registered without an owner is reached only by a call without a window.
    for (const TRunningJob& job : RunningJobs())
        if (!window || job.Window == window)
            job.Progress->SetCancelled(true);
}

void TWindowJob::CloseWhenDone(QWidget* target)
{
    if (!Running()) {
        PostClose(target);
        return;
    }
    auto& targets = ClosingWhenDone();
    // A window asked to close several times is listed once.
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
        targets.emplace_back(target);
}

bool RunProgressJob(QWidget* owner, const char* source, const std::function<bool(TProgressForm&)>& job)
{
    bool done = false;
    TProgressForm progress(owner ? owner->window() : nullptr);
    progress.SetText("");
    // A value outside 0 to 100 starts the bar in its busy display until the job reports a
    // percentage.
    progress.SetPosition(-1);
    progress.SetCancelled(false);
    // Declared after the form and so destroyed before it: the registration never points to a form
    // that is gone.
    TWindowJob running(owner, progress);
    progress.show();
    try {
        done = job(progress);
    } catch (const std::exception& e) {
        // Hiding first gives the owner its input back before the failure box opens over it.
        progress.hide();
        LogCaught(source, e);
        QWidget* window = owner ? owner->window() : nullptr;
        ShowFailure(
            window, nullptr, window ? window->windowTitle() : QStringLiteral("Korvatune"), Utf8(e.what()));
        done = false;
    }
    return done;
}
