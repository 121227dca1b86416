/*
 * Builds two small dialogs around one spin box that holds a device address. The base constructor
 * creates the widgets without texts; each derived constructor then calls its own retranslateUi,
 * which sets the title and leaves the shared label and buttons to retranslateCommon. A language
 * change runs the same path again through changeEvent. The address has no copy outside the spin
 * box.
 */
#include "ui/dialogs/DeviceAddressDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TAddressDialogBase::TAddressDialogBase(QWidget* parent, bool okIsDefault)
    : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label1 = new QLabel(this);
    AddressEdit = new QSpinBox(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    // QSpinBox clamps to this range, so SetAddress(0) shows 1 and SetAddress(300) shows 255.
    AddressEdit->setRange(1, 255);
    AddressEdit->setValue(1);
    Label1->setBuddy(AddressEdit);

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ButtonCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ButtonOk->setDefault(okIsDefault);
    ButtonOk->setAutoDefault(okIsDefault);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(AddressEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Keeps the dialog at its size hint: the user cannot resize it, and it adapts when translated
    // texts change length.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AddressEdit->setMinimumWidth(120);
}

int TAddressDialogBase::Address() const
{
    return AddressEdit->value();
}

void TAddressDialogBase::SetAddress(int address)
{
    AddressEdit->setValue(address);
}

void TAddressDialogBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TAddressDialogBase::retranslateCommon()
{
    // The context is spelled out so that both dialogs share one set of translations; tr() would
    // look under the base class instead.
    Label1->setText(QCoreApplication::translate("TDeviceAddressDialog", "Device address"));
    ButtonOk->setText(QCoreApplication::translate("TDeviceAddressDialog", "Ok"));
    ButtonCancel->setText(QCoreApplication::translate("TDeviceAddressDialog", "Cancel"));
}

TDeviceAddressDialog::TDeviceAddressDialog(QWidget* parent)
    : TAddressDialogBase(parent, true)
{
    setObjectName(QStringLiteral("DeviceAddressDialog"));
    // Called here because retranslateUi is still pure virtual while the base constructor runs.
    retranslateUi();
}

void TDeviceAddressDialog::retranslateUi()
{
    setWindowTitle(tr("Device address"));
    retranslateCommon();
}

TChangeDeviceAddressDialog::TChangeDeviceAddressDialog(int initial, QWidget* parent)
    : TAddressDialogBase(parent, false)
{
    setObjectName(QStringLiteral("ChangeDeviceAddressDialog"));
    // An initial 0 becomes 1 through the spin box range, which also keeps NewAddress within
    // uint8_t.
    SetAddress(initial);
    retranslateUi();
}

void TChangeDeviceAddressDialog::retranslateUi()
{
    setWindowTitle(tr("Change device address"));
    retranslateCommon();
}
