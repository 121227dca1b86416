/*
 * Builds a dialog with a read-only text and two buttons and hands it to the agreement gate as the
 * callback that asks the user. The buttons end the dialog as accepted or rejected, and
 * ShowLicenseForm turns that result into a bool. Captions are set in one method so that a language
 * change can refill them while the window is open.
 */
#include "ui/app/LicenseFrm.h"

#include "app/Settings.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TLicenseForm::TLicenseForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("LicenseForm");
    setMinimumSize(384, 321);
    resize(560, 440);
    setSizeGripEnabled(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    Panel1 = new QWidget(this);
    AcceptButton = new QPushButton(Panel1);
    AcceptButton->setObjectName("AcceptButton");
    DeclineButton = new QPushButton(Panel1);
    DeclineButton->setObjectName("DeclineButton");
    connect(AcceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(DeclineButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addStretch();
    panelLayout->addWidget(AcceptButton);
    panelLayout->addWidget(DeclineButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel1);

    retranslateUi();
    // Subtracting the centre of the form's own rectangle turns the screen's centre into a top-left
    // corner: on a 1920 by 1080 screen at the origin the 560 by 440 window goes to 680, 320.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TLicenseForm::retranslateUi()
{
    setWindowTitle(tr("Licensing Agreement"));
    AcceptButton->setText(tr("Accept"));
    DeclineButton->setText(tr("Decline"));
}

void TLicenseForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TLicenseForm::SetAgreementText(const std::string& text)
{
    Memo1->setPlainText(Utf8(text));
}

bool ShowLicenseForm(const std::string& text, QWidget* parent)
{
    TLicenseForm form(parent);
    form.SetAgreementText(text);
    return form.exec() == QDialog::Accepted;
}

bool AcceptAgreementWindow(QWidget* parent)
{
    std::string storeError;
    // The callback takes the parent along, so the agreement opens over the same window as a later
    // failure box.
    const bool accepted = AcceptAgreement(
        [parent](const std::string& text) { return ShowLicenseForm(text, parent); }, &storeError);
    // An accepted agreement that could not be stored still counts for this run: the user is told,
    // and the result stays true.
    if (accepted && !storeError.empty())
        ShowFailure(parent, nullptr, QStringLiteral("Korvatune"),
            TLicenseForm::tr("The agreement could not be stored in the settings file:\n%1\n"
                             "It will be asked again at the next start.")
                .arg(Utf8(storeError)));
    return accepted;
}
