/*
 * Keeps a script's window and runs it modally with a local event loop. ShowModal publishes the
 * loop in FLoop, and a non-null FLoop marks the window as modal. Setting a result or closing the
 * window hides it, and hideEvent then quits the loop; EndModal and the destructor quit it
 * directly. The result is stored before the hide, so ShowModal finds it once the loop returns.
 */
#include "ui/script/ScriptCustomFrm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

TScriptCustomForm::TScriptCustomForm(QWidget* owner)
    : QWidget(owner,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Form"));
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    resize(320, 240);
    Arrange();
}

TScriptCustomForm::~TScriptCustomForm()
{
    if (FLoop)
        FLoop->quit();
}

QMenuBar* TScriptCustomForm::MenuBar()
{
    if (!FMenuBar) {
        FMenuBar = new QMenuBar(this);
        // A child added to a window already on screen stays hidden until it is shown explicitly.
        FMenuBar->show();
        Arrange();
    }
    return FMenuBar;
}

void TScriptCustomForm::Arrange()
{
    // By hand, not by a layout: a hidden window's layout waits for the show,
    // and scripts read their controls' places before that.
    const int bar = FMenuBar ? FMenuBar->sizeHint().height() : 0;
    if (FMenuBar)
        FMenuBar->setGeometry(0, 0, width(), bar);
    FClient->setGeometry(0, bar, width(), std::max(0, height() - bar));
}

void TScriptCustomForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TScriptCustomForm::SetModalResult(int value)
{
    FModalResult = value;
    if (value != mrNone && FLoop)
        hide(); // ends the loop
}

int TScriptCustomForm::ShowModal()
{
    if (FLoop)
        return mrCancel; // already shown modally: the inner call cannot win
    FModalResult = mrNone;
    // Code run by the loop may delete the window; the guard then turns null and no member is
    // touched afterwards.
    QPointer<TScriptCustomForm> self(this);
    QEventLoop loop;
    FLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // OnShown runs inside show() and may already have set a result. The hide's quit() came before
    // exec() and would be lost, so entering the loop would wait on a hidden window.
    if (isVisible())
        loop.exec();
    if (!self)
        return mrCancel;
    FLoop = nullptr;
    // Needed after EndModal, which leaves the window visible.
    hide();
    setWindowModality(Qt::NonModal);
    return FModalResult == mrNone ? mrCancel : FModalResult;
}

void TScriptCustomForm::EndModal()
{
    if (FLoop)
        FLoop->quit();
}

void TScriptCustomForm::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape reach the form's Default and Cancel buttons.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (enter || escape)
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->property(enter ? "ktDefault" : "ktCancel").toBool()) {
                b->click();
                return;
            }
    QWidget::keyPressEvent(event);
}

void TScriptCustomForm::closeEvent(QCloseEvent* event)
{
    // Hidden, never freed: the script still holds the window.
    if (OnCloseQuery && !OnCloseQuery()) {
        event->ignore();
        return;
    }
    FModalResult = mrCancel;
    event->accept();
}

void TScriptCustomForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimized window is spontaneous and must not centre it again or repeat OnShown.
    if (event->spontaneous())
        return;
    if (Position == 4 || Position == 5) { // poScreenCenter, poDesktopCenter
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    if (OnShown)
        OnShown();
}

void TScriptCustomForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimizing must not end a modal run.
    if (event->spontaneous())
        return;
    if (FLoop)
        FLoop->quit();
    if (OnHidden)
        OnHidden();
}
