// The condition editor: a parameter, a comparison with a value, what to do
// when it holds and when not, and a message; it shows the condition in its
// readable form while the user edits it.
#pragma once

#include "files/Condition.h"

#include <QDialog>

#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDeviceContext;
class TKtParam;

class TFunctionEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFunctionEditDialog(QWidget* owner = nullptr);

    void SetDevice(TDeviceContext* context);
    void SetConditionText(const std::string& text) { ConditionText = text; }
    void SetCondition(const std::string& text);
    std::string GetCondition() const;
    // The parameter choice (the "..." button and the space bar).
    void ChooseParameter();

    // The readable form's words in the user's language.
    static TConditionWords Words();

    std::string ConditionText;

    QLabel* DisplayPanel = nullptr;
    QLabel* ParameterLabel = nullptr;
    QLineEdit* ParameterEdit = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* FunctionLabel = nullptr;
    QComboBox* FunctionCombo = nullptr;
    QLabel* ValueLabel = nullptr;
    QDoubleSpinBox* ValueEdit = nullptr;
    QLabel* LabelTrue = nullptr;
    QComboBox* TrueCombo = nullptr;
    QLabel* LabelFalse = nullptr;
    QComboBox* FalseCombo = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditMessage = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslateUi();
    void ShowParam(const TKtParam& param);
    void FillActions();
    // The two actions must differ: `changed` keeps its choice, `other` moves.
    void AdjustPair(QComboBox* changed, QComboBox* other);
    void UpdateDisplay();

    TDeviceContext* FContext = nullptr;
    bool FShown = false;
};
