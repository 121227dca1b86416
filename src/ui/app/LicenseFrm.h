// The end-user agreement window and the gate that shows it once.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TLicenseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLicenseForm(QWidget* parent = nullptr);

    void SetAgreementText(const std::string& text);

    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* AcceptButton = nullptr; // modal result OK
    QPushButton* DeclineButton = nullptr; // modal result Cancel, also Escape

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};

// Shows the agreement modally; true for Accept.
bool ShowLicenseForm(const std::string& text, QWidget* parent = nullptr);

// The agreement gate of the windowed program: AcceptAgreement with this window.
bool AcceptAgreementWindow(QWidget* parent = nullptr);
