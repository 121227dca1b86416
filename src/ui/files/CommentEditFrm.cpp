/*
 * Lets the user edit one line of text: the caller fills the field through SetComment, runs the
 * dialog and reads the field back once it was accepted, while showing it centres it on the primary
 * screen and a language change renews its texts.
 */
#include "ui/files/CommentEditFrm.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

TCommentEditForm::TCommentEditForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("CommentEditForm"));
    Label1 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(MaxLength);
    Edit1->setMinimumWidth(360);
    ButtonOk = new QPushButton(this);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Edit1, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons, 2, 0);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    retranslateUi();
}

void TCommentEditForm::SetComment(const QString& text)
{
    // The limit is raised before setText because QLineEdit cuts a text longer than its maxLength.
    // A text of 300 characters sets the limit to 300, one of 100 characters leaves it at 250.
    Edit1->setMaxLength(std::max<int>(MaxLength, static_cast<int>(text.size())));
    Edit1->setText(text);
}

void TCommentEditForm::retranslateUi()
{
    setWindowTitle(tr("Edit comment"));
    Label1->setText(tr("Comment"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
}

void TCommentEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Edit1->setFocus();
}

void TCommentEditForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}
