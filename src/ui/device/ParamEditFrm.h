// The modal dialog in which the user enters a new value for one parameter.
// It never talks to the device: the caller writes the raw value it returns.
// The rules (which lists and boxes, how they compose and decompose the
// number, whether the text converts) live in TParamEditModel; this class
// binds one widget to each of the model's controls.
#pragma once

#include <QDialog>
#include <QPalette>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class EKtValueUnknown;
class TKtParam;
class TParamAccess;
class TParamEditModel;

class TParamEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TParamEditForm(QWidget* parent = nullptr);
    ~TParamEditForm() override;

    // Builds the rows for `param` and fills the number field with the text
    // of `raw`. A coefficient that cannot be evaluated throws out of here
    // (the caller reports it and does not show the dialog).
    void Edit(TParamAccess* access, TKtParam& param, int32_t raw);

    // The value to write after the dialog closed with OK.
    uint16_t RawValue() const { return FRawValue; }

    // Why a value of `param` cannot be converted and nothing is written: the
    // parameter its coding needs could not be read.
    static QString UnknownScaleMessage(const TKtParam& param, const EKtValueUnknown& e);

    // The check box or drop-down list of the model's control i, or null.
    QWidget* ControlWidget(size_t i) const;
    size_t ControlCount() const { return FControlWidgets.size(); }

    QLabel* ComAlertLabel = nullptr;
    QSplitter* Splitter1 = nullptr;
    QScrollArea* Scroll = nullptr;
    QWidget* HelpPanel = nullptr;
    QLabel* HelpLabel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QLabel* UnitsLabel = nullptr;
    QLabel* LimitsLabel = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    // Tells the user why OK did not close the dialog; tests catch it.
    virtual void ShowErrorMessage(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void ControlChange(size_t i);
    void ValueEditChange();
    void ButtonOkClick();
    // Puts the model's check marks and selections into the widgets.
    void ShowControls();
    void SetFieldLook(bool yellow, bool mismatch);
    void FitToRows();
    void retranslateUi();

    TParamAccess* FAccess = nullptr;
    TKtParam* FParam = nullptr;
    std::unique_ptr<TParamEditModel> FModel;
    uint16_t FRawValue = 0;
    // Set while one handler changes widgets, so the others do not answer.
    bool FUpdating = false;

    QWidget* FControlsBox = nullptr; // rebuilt by every Edit
    QVBoxLayout* FRowsLayout = nullptr;
    std::vector<QWidget*> FControlWidgets;
    QPalette FDefaultPalette;
};
