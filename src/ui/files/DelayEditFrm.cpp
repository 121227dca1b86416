/*
 * Asks for a pause in seconds: the caller sets and reads the spin box directly, the two buttons
 * accept or reject the dialog, and a language change writes the texts again without touching the
 * number.
 */
#include "ui/files/DelayEditFrm.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// With CustomizeWindowHint the window gets just the decorations named here, so it has a title but
// no close button; it is left through the two buttons or the keyboard.
TDelayEditForm::TDelayEditForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DelayEditForm"));
    Label1 = new QLabel(this);
    DelayEdit = new QDoubleSpinBox(this);
    // Seconds are written with '.' whatever the user's locale.
    DelayEdit->setLocale(QLocale::c());
    // One decimal matches how the parameter file view stores a pause, in tenths of a second: 2.5
    // here becomes 25 there. The upper end of 100 gives 1000, which fits the entry's 16-bit value.
    DelayEdit->setDecimals(1);
    DelayEdit->setSingleStep(0.1);
    DelayEdit->setRange(0, 100);
    DelayEdit->setValue(1);
    Label2 = new QLabel(this);
    ButtonOk = new QPushButton(this);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(DelayEdit);
    row->addWidget(Label2);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    retranslateUi();
}

void TDelayEditForm::retranslateUi()
{
    setWindowTitle(tr("Delay"));
    Label1->setText(tr("Delay"));
    Label2->setText(tr("sek."));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
}

void TDelayEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    DelayEdit->setFocus();
}

void TDelayEditForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}
