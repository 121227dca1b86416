// The motor parameter dialog: the rated data of one of the drive's motors
// (power, speed, pole pairs, frequency, current, voltage, cos phi), read
// from the parameters its description tags for that motor, filled from the
// motor catalogue if wanted, and written back to the drive. What could not
// be read or written is said in one failure box per load or write.
#pragma once

#include <QAbstractSpinBox>
#include <QDialog>

#include <array>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDeviceContext;

// A number field whose text may also be empty (nothing read yet, a failed
// read): a typed number is kept as typed, the arrows step it, and a number
// outside the limits is brought back to the nearer one when editing ends.
class TMotorSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TMotorSpinEdit(QWidget* parent = nullptr);

    void SetLimits(double minimum, double maximum, int decimals, double step);
    // The number of decimals the field shows (its parameter's format).
    void SetDecimals(int decimals) { FDecimals = decimals; }
    double Minimum() const { return FMin; }
    double Maximum() const { return FMax; }
    int Decimals() const { return FDecimals; }
    // The text field inside (the dialog follows its changes).
    QLineEdit* Editor() const { return lineEdit(); }
    QString Text() const;
    void SetText(const QString& text);
    // The value within the limits, with the field's decimals.
    void SetValue(double v);

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    void Clamp();

    double FMin = 0;
    double FMax = 100;
    int FDecimals = 2;
    double FStep = 1;
};

class TMotorParamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMotorParamForm(QWidget* parent = nullptr);

    // Fills the "Motor" list with the motors the context's device has
    // parameters for and selects the first; the context is not owned.
    void SetContext(TDeviceContext* context);
    // Shows motor n's rows and reads them; nothing happens when motor n is
    // loaded already.
    void LoadMotor(int motor);
    int LoadedMotor() const { return FLoadedMotor; }

    void ButtonWriteClick();
    void ButtonSelectClick();

    // The rows, by the tags P, U, I, F, S, PP, CF.
    enum TRowId { rPower, rVoltage, rCurrent, rFrequency, rSpeed, rPolePairs, rCosPhi, RowCount };
    struct TRow {
        const char* Tag = "";
        QLabel* Caption = nullptr;
        QLabel* ParamName = nullptr;
        TMotorSpinEdit* Edit = nullptr;
        QLabel* Units = nullptr;
    };
    const TRow& Row(TRowId id) const { return FRows[id]; }
    bool RowVisible(TRowId id) const;

    QLabel* MotorLabel = nullptr;
    QComboBox* MotorCombo = nullptr;
    QPushButton* ButtonWrite = nullptr;
    QPushButton* ButtonSelect = nullptr;
    QPushButton* ButtonClose = nullptr;

    static const QColor EmptyColor; // light red, FF D0 D0

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    TRow& RowOfTag(const std::string& tag);
    bool LoadParam(TRow& row, int motor);
    // Writes one row; an empty text when it went well, else what went wrong.
    QString WriteParam(TRow& row, int motor);
    void FieldChange(TRow& row);
    void UpdateWriteButton();
    void SetFieldColor(TRow& row, bool empty);

    TDeviceContext* FContext = nullptr;
    std::array<TRow, RowCount> FRows;
    int FLoadedMotor = -1;
};
