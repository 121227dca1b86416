// The slave address pickers: "Device address" for a new operation and
// "Change device address" for a project entry. Both offer 1 to 255.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QSpinBox;

class TAddressDialogBase : public QDialog
{
    Q_OBJECT
public:
    // The spin field's value, 1..255.
    int Address() const;
    void SetAddress(int address);

    QLabel* Label1 = nullptr;
    QSpinBox* AddressEdit = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    TAddressDialogBase(QWidget* parent, bool okIsDefault);
    void changeEvent(QEvent* event) override;
    virtual void retranslateUi() = 0;
    void retranslateCommon();
};

class TDeviceAddressDialog : public TAddressDialogBase
{
    Q_OBJECT
public:
    explicit TDeviceAddressDialog(QWidget* parent = nullptr);

protected:
    void retranslateUi() override;
};

class TChangeDeviceAddressDialog : public TAddressDialogBase
{
    Q_OBJECT
public:
    // Shows `initial` (0..255; the field cannot go below 1).
    explicit TChangeDeviceAddressDialog(int initial = 1, QWidget* parent = nullptr);
    uint8_t NewAddress() const { return static_cast<uint8_t>(Address()); }

protected:
    void retranslateUi() override;
};
