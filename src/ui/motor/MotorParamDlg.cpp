/*
 * Edits the data of one motor of a drive: reads the values from the device into fields, lets the
 * user type them or take them from the motor catalogue, and writes them back on request.
 * SetContext lists the motors; showing the window or picking another motor runs LoadMotor, which
 * hides the rows the device has no parameter for. A text change, by hand or by code, goes through
 * FieldChange, which colours the field and updates the write button. TMotorSpinEdit works on plain
 * text and applies its limits when an edit ends. Device failures are gathered over a load or a
 * write and shown in one message.
 */
#include "ui/motor/MotorParamDlg.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "model/KtParam.h"
#include "motor/MotorParams.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/motor/MotorListFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- TMotorSpinEdit ------------------------------------------------------------

namespace
{

// Takes a comma as the decimal mark, so "1,5" and "1.5" are the same number; there is no thousands
// separator.
bool ParseNumber(const QString& text, double& v)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return TryStrToFloat(ToStd(t), v);
}

} // namespace

TMotorSpinEdit::TMotorSpinEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    // Limits are applied when the edit ends, not at each key: on the way to 50 in a field with
    // minimum 10, the user must be able to pass through 5.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Clamp(); });
}

// Only stores the limits; a text already in the field is neither clamped nor reformatted until
// SetValue or Clamp runs.
void TMotorSpinEdit::SetLimits(double minimum, double maximum, int decimals, double step)
{
    FMin = minimum;
    FMax = maximum;
    FDecimals = decimals;
    FStep = step;
}

QString TMotorSpinEdit::Text() const
{
    return lineEdit()->text();
}

// Puts the text in as it is, without limits or decimals, so a value read from the drive appears
// exactly as it was delivered. Use SetValue for a number that must respect the limits.
void TMotorSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

// Clamps first and formats after: with limits 0.1 to 100000, a value of 0.05 is shown as 0.1.
void TMotorSpinEdit::SetValue(double v)
{
    v = std::min(std::max(v, FMin), FMax);
    SetText(Utf8(FormatFixed(v, FDecimals)));
}

// An empty field is acceptable, since it stands for "no value", and so is a number outside the
// limits, which Clamp handles later. Text that is not yet a number but has only number characters,
// such as a lone "-", is Intermediate so that typing can go on; another character, as in "12x", is
// Invalid and the key is refused.
QValidator::State TMotorSpinEdit::validate(QString& input, int&) const
{
    double v = 0;
    if (input.trimmed().isEmpty() || ParseNumber(input, v))
        return QValidator::Acceptable;
    for (const QChar c : input)
        if (!c.isDigit() && !QStringLiteral(".,-+eE ").contains(c))
            return QValidator::Invalid;
    return QValidator::Intermediate;
}

// An empty or unreadable field counts as the minimum, and the step is added to that: with minimum
// 1 and step 1, one step up gives 2, and one step down gives 0, which SetValue brings back to 1.
void TMotorSpinEdit::stepBy(int steps)
{
    double v = FMin;
    if (!ParseNumber(Text(), v))
        v = FMin;
    SetValue(v + steps * FStep);
}

// Both arrows stay enabled at the limits too; SetValue keeps the result in range.
QAbstractSpinBox::StepEnabled TMotorSpinEdit::stepEnabled() const
{
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

// Leaves an empty or unreadable text alone. A number in range keeps its own spelling except that a
// comma becomes a point, so merely leaving a field does not reformat what the drive delivered:
// "1,5" becomes "1.5", while "1.50" stays.
void TMotorSpinEdit::Clamp()
{
    double v = 0;
    if (!ParseNumber(Text(), v))
        return;
    if (v < FMin || v > FMax)
        SetValue(v);
    else if (Text().contains(QLatin1Char(',')))
        SetText(Text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

// ---- TMotorParamForm -------------------------------------------------------------

const QColor TMotorParamForm::EmptyColor(0xFF, 0xD0, 0xD0);

TMotorParamForm::TMotorParamForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MotorParamForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    MotorLabel = new QLabel(this);
    MotorCombo = new QComboBox(this);
    MotorCombo->setObjectName(QStringLiteral("MotorCombo"));
    MotorLabel->setBuddy(MotorCombo);
    connect(MotorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Before the window is visible a change of index reads nothing; showEvent does the first
        // load.
        if (index >= 0 && isVisible())
            LoadMotor(MotorCombo->itemData(index).toInt());
    });

    // Order of the rows on the dialog, with each field's limits.
    struct {
        TRowId Id;
        const char* Tag;
        const char* Name;
        double Min, Max;
        int Decimals;
        double Step;
    } const fields[] = {
        { rPower, "P", "PowerEdit", 0.1, 100000, 2, 0.1 },
        { rSpeed, "S", "SpeedEdit", 1, 1000000, 0, 1 },
        { rPolePairs, "PP", "PolePairsEdit", 1, 1000, 0, 1 },
        { rFrequency, "F", "FrequencyEdit", 1, 10000, 1, 0.1 },
        { rCurrent, "I", "CurrentEdit", 0.01, 100000, 2, 0.1 },
        { rVoltage, "U", "VoltageEdit", 10, 100000, 0, 1 },
        { rCosPhi, "CF", "CosPhiEdit", 0, 1, 2, 0.01 },
    };
    auto* grid = new QGridLayout;
    int line = 0;
    for (const auto& f : fields) {
        // FRows is indexed by row id, while `line` follows the order of this table, so rows can be
        // moved on the dialog without touching the ids.
        TRow& row = FRows[f.Id];
        row.Tag = f.Tag;
        row.Caption = new QLabel(this);
        row.ParamName = new QLabel(this);
        row.Edit = new TMotorSpinEdit(this);
        row.Edit->setObjectName(QString::fromLatin1(f.Name));
        row.Edit->SetLimits(f.Min, f.Max, f.Decimals, f.Step);
        row.Edit->setMinimumWidth(120);
        row.Units = new QLabel(this);
        row.Caption->setBuddy(row.Edit);
        grid->addWidget(row.Caption, line, 0);
        grid->addWidget(row.ParamName, line, 1);
        grid->addWidget(row.Edit, line, 2);
        grid->addWidget(row.Units, line, 3);
        ++line;
        // The handler keeps a reference to the element of FRows, so the rows must not move in
        // memory while the form lives. It listens to the editor's textChanged, which also fires
        // when code sets the text.
        connect(row.Edit->Editor(), &QLineEdit::textChanged, this, [this, &row] { FieldChange(row); });
    }
    grid->setColumnStretch(1, 1);

    ButtonWrite = new QPushButton(this);
    ButtonWrite->setObjectName(QStringLiteral("ButtonWrite"));
    ButtonSelect = new QPushButton(this);
    ButtonSelect->setObjectName(QStringLiteral("ButtonSelect"));
    ButtonClose = new QPushButton(this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // Without this, Enter in a field could press one of the buttons, the write button included,
    // instead of just ending the edit.
    for (QPushButton* b : { ButtonWrite, ButtonSelect, ButtonClose })
        b->setAutoDefault(false);
    connect(ButtonWrite, &QPushButton::clicked, this, [this] { ButtonWriteClick(); });
    connect(ButtonSelect, &QPushButton::clicked, this, [this] { ButtonSelectClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* motorRow = new QHBoxLayout;
    motorRow->addWidget(MotorLabel);
    motorRow->addWidget(MotorCombo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonSelect);
    buttons->addWidget(ButtonWrite);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(motorRow);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    retranslateUi();
    // Comes after the buttons are created, because the text change runs FieldChange, which needs
    // ButtonWrite.
    FRows[rPolePairs].Edit->SetText(QStringLiteral("1"));
    // Empty fields have sent no change signal yet, so their colour and the write button's state
    // are set here.
    for (TRow& row : FRows)
        FieldChange(row);
}

void TMotorParamForm::retranslateUi()
{
    setWindowTitle(tr("Motor parameters"));
    MotorLabel->setText(tr("Motor"));
    FRows[rPower].Caption->setText(tr("Power"));
    FRows[rVoltage].Caption->setText(tr("Voltage"));
    FRows[rCurrent].Caption->setText(tr("Current"));
    FRows[rFrequency].Caption->setText(tr("Freqiency"));
    FRows[rSpeed].Caption->setText(tr("Speed"));
    FRows[rPolePairs].Caption->setText(tr("Pole pairs"));
    FRows[rCosPhi].Caption->setText(tr("Cos φ"));
    FRows[rPower].Units->setText(tr("kW"));
    FRows[rVoltage].Units->setText(tr("V"));
    FRows[rCurrent].Units->setText(tr("A"));
    FRows[rFrequency].Units->setText(tr("Hz"));
    FRows[rSpeed].Units->setText(tr("rpm"));
    ButtonWrite->setText(tr("Write to device"));
    ButtonSelect->setText(tr("Select motor"));
    ButtonClose->setText(tr("Close"));
}

void TMotorParamForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

// Asks for the hidden flag rather than isVisible, which would be false for every row while the
// window itself is not shown.
bool TMotorParamForm::RowVisible(TRowId id) const
{
    return !FRows[id].Edit->isHidden();
}

// Takes the bare tag, such as "P", without a motor number. An unknown tag throws, so each tag in
// MotorTagOrder needs a row in the constructor's table.
TMotorParamForm::TRow& TMotorParamForm::RowOfTag(const std::string& tag)
{
    for (TRow& row : FRows)
        if (tag == row.Tag)
            return row;
    throw EMotorParamError("Parameter for " + tag + " not found");
}

void TMotorParamForm::SetContext(TDeviceContext* context)
{
    FContext = context;
    // No motor counts as loaded for the new context, so the next LoadMotor reads even if the motor
    // number is the same as before.
    FLoadedMotor = -1;
    // Filling the combo box changes its index; with signals blocked this starts no device reads.
    const QSignalBlocker block(MotorCombo);
    MotorCombo->clear();
    if (context && context->Device)
        for (int n : DeviceMotors(*context->Device))
            MotorCombo->addItem(QStringLiteral("M%1").arg(n), n);
    if (MotorCombo->count() > 0)
        MotorCombo->setCurrentIndex(0);
}

void TMotorParamForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the window is up, so that the read error's message box has it
    // as its parent.
    QTimer::singleShot(0, this, [this] {
        // A window shown again with the same motor keeps its texts, since LoadMotor returns at
        // once for the motor already loaded.
        if (MotorCombo->currentIndex() >= 0)
            LoadMotor(MotorCombo->currentData().toInt());
    });
}

void TMotorParamForm::LoadMotor(int motor)
{
    if (motor == FLoadedMotor || !FContext || !FContext->Device)
        return;
    try {
        // Set before the reads, so a motor whose reads failed also counts as loaded; picking
        // another motor or calling SetContext makes it read again.
        FLoadedMotor = motor;
        const TKtDevice& device = *FContext->Device;
        for (TRow& row : FRows) {
            // A row is shown only if the device has a parameter for its tag and this motor. This
            // must be settled before the reads below and before UpdateWriteButton, as both pass
            // over hidden rows.
            const bool shown = device.FindParamByMotorData(MotorTag(row.Tag, motor)) != nullptr;
            for (QWidget* w : { static_cast<QWidget*>(row.Caption), static_cast<QWidget*>(row.ParamName),
                     static_cast<QWidget*>(row.Edit), static_cast<QWidget*>(row.Units) })
                w->setHidden(!shown);
        }
        QStringList unread;
        for (const char* tag : MotorTagOrder) {
            TRow& row = RowOfTag(tag);
            if (row.Edit->isHidden())
                continue;
            const TKtParam& param = MotorParam(device, MotorTag(tag, motor));
            // A value from the catalogue goes in as the drive shows this
            // parameter: "50.0" for a parameter with integer coding is no
            // value the drive can take.
            row.Edit->SetDecimals(param.Scaled ? std::clamp(param.Decimal, 0, 15) : 0);
            if (!LoadParam(row, motor))
                unread << Utf8(param.Name);
            row.ParamName->setText(Utf8(param.Name));
        }
        // Hiding or showing a row sends no text change, so the button is brought up to date here;
        // an empty field that has just been hidden must no longer hold it disabled.
        UpdateWriteButton();
        // The reads were logged one by one; the user is told once per load.
        if (!unread.isEmpty())
            ShowFailure(this, nullptr, windowTitle(),
                tr("Device read error") + QLatin1Char('\n') + unread.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        ShowFailure(this, nullptr, windowTitle(), Utf8(e.what()));
        LogCaught("TMotorParamForm.LoadMotor", e);
    }
}

bool TMotorParamForm::LoadParam(TRow& row, int motor)
{
    std::string text;
    const bool ok = LoadMotorParam(*FContext, MotorTag(row.Tag, motor), text, "TMotorParamForm.LoadParam");
    row.Edit->SetText(Utf8(text));
    // The colour comes after the text: SetText may run FieldChange, which colours by emptiness
    // alone and would paint over the mark of a failed read.
    SetFieldColor(row, !ok);
    return ok;
}

void TMotorParamForm::ButtonWriteClick()
{
    if (!FContext || !FContext->Device || MotorCombo->currentIndex() < 0)
        return;
    const int motor = MotorCombo->currentData().toInt();
    QStringList failures;
    for (const char* tag : MotorTagOrder) {
        TRow& row = RowOfTag(tag);
        // Fields the device lacks and blank ones are passed over. A failure in one row does not
        // stop the others; it adds a line such as "Power: Write error".
        if (row.Edit->isHidden() || Trim(ToStd(row.Edit->Text())).empty())
            continue;
        const QString failure = WriteParam(row, motor);
        if (!failure.isEmpty())
            failures << row.Caption->text() + QStringLiteral(": ") + failure;
    }
    UpdateWriteButton();
    // Each failure was logged where it happened; the user gets them together.
    if (!failures.isEmpty())
        ShowFailure(this, nullptr, windowTitle(), failures.join(QLatin1Char('\n')));
}

QString TMotorParamForm::WriteParam(TRow& row, int motor)
{
    std::string back;
    try {
        switch (WriteMotorParam(*FContext, MotorTag(row.Tag, motor), Trim(ToStd(row.Edit->Text())), back,
            "TMotorParamForm.WriteParam", "TMotorParamForm.LoadParam")) {
        case TMotorWriteResult::Written:
            // The text handed back by the write replaces the typed one, so the field shows the
            // drive's form of the value.
            row.Edit->SetText(Utf8(back));
            SetFieldColor(row, false);
            return QString();
        case TMotorWriteResult::ReadFailed:
            // After a device failure the field is emptied rather than left with a value the drive
            // may not hold; being empty, it also disables the write button until it is filled
            // again.
            row.Edit->SetText(QString());
            SetFieldColor(row, true);
            return tr("Device read error");
        case TMotorWriteResult::WriteFailed:
            row.Edit->SetText(QString());
            SetFieldColor(row, true);
            return tr("Write error");
        }
    } catch (const std::exception& e) {
        // The value does not fit the drive's coding: nothing is written
        // for this row, and the field keeps the text to be corrected.
        LogCaught("TMotorParamForm.WriteParam", e);
        // The text stays, so the write button is not disabled by this row; the red lasts until the
        // next change of the text, when FieldChange colours the field anew.
        SetFieldColor(row, true);
        return Utf8(e.what());
    }
    return QString();
}

// Fills the fields from the catalogue motor but writes nothing to the device; that takes a press
// of the write button. Cancelling the catalogue leaves the fields as they were.
void TMotorParamForm::ButtonSelectClick()
{
    if (!FContext || !FContext->Device)
        return;
    TSelectedMotor m;
    if (!SelectMotor(FContext->Device->VRange, 0, 0, m, this))
        return;
    // SetValue applies each field's limits and the decimals LoadMotor set, so a catalogue number
    // can be clamped or rounded. Hidden rows are filled as well, but ButtonWriteClick skips them.
    FRows[rVoltage].Edit->SetValue(m.U);
    FRows[rCurrent].Edit->SetValue(m.I);
    FRows[rPower].Edit->SetValue(m.Power);
    FRows[rSpeed].Edit->SetValue(m.Speed);
    FRows[rFrequency].Edit->SetValue(m.Frequency);
    FRows[rPolePairs].Edit->SetValue(m.PolePairs);
    FRows[rCosPhi].Edit->SetValue(m.CosPhi);
}

// Red here means only "empty", so typing into a field also clears the red left by a failed read or
// write.
void TMotorParamForm::FieldChange(TRow& row)
{
    SetFieldColor(row, row.Edit->Text().trimmed().isEmpty());
    UpdateWriteButton();
}

// One shown empty field is enough to disable writing. Colour plays no part: a red field with text
// in it does not hold the button back.
void TMotorParamForm::UpdateWriteButton()
{
    bool anyEmpty = false;
    for (const TRow& row : FRows)
        anyEmpty = anyEmpty || (!row.Edit->isHidden() && row.Edit->Text().trimmed().isEmpty());
    ButtonWrite->setEnabled(!anyEmpty);
}

void TMotorParamForm::SetFieldColor(TRow& row, bool red)
{
    QPalette palette = row.Edit->palette();
    // The normal colour comes from the application's palette, not the field's own, which may still
    // hold the red from an earlier call.
    palette.setColor(
        QPalette::Base, red ? EmptyColor : QApplication::palette(row.Edit).color(QPalette::Base));
    row.Edit->setPalette(palette);
    row.Edit->Editor()->setPalette(palette);
}
