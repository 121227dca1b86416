#include "ui/script/ScriptCustomFrm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

TScriptCustomForm::TScriptCustomForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    layout->addWidget(FClient, 1);
    resize(320, 240);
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
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, FMenuBar);
    }
    return FMenuBar;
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
    QPointer<TScriptCustomForm> self(this);
    QEventLoop loop;
    FLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (isVisible())
        loop.exec();
    if (!self)
        return mrCancel;
    FLoop = nullptr;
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
    if (event->spontaneous())
        return;
    if (FLoop)
        FLoop->quit();
    if (OnHidden)
        OnHidden();
}
