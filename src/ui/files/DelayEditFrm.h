// The editor of a parameter file's pause: seconds with one decimal.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class TDelayEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDelayEditForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QDoubleSpinBox* DelayEdit = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};
