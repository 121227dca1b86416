/*
 * Builds a condition out of input fields and turns it back into fields, with the stored text as
 * the exchange format. The caller gives the device context and the text before the dialog is
 * shown; the first showEvent fills the action lists and then applies the text through
 * SetCondition. Edits of the fields run UpdateDisplay, which composes the text with GetCondition
 * and shows its readable form. The positions in the three lists double as indexes into the tables
 * of condition keywords, so the order of the list items is part of the format.
 */
#include "ui/files/FunctionEditDlg.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/dialogs/ParamSelectDlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <cfloat>

// The signals are connected before the lists are filled. This is harmless because UpdateDisplay
// does nothing until SetDevice has supplied a context.
TFunctionEditDialog::TFunctionEditDialog(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FunctionEditDialog"));
    DisplayPanel = new QLabel(this);
    QFont bold = DisplayPanel->font();
    bold.setBold(true);
    DisplayPanel->setFont(bold);
    DisplayPanel->setWordWrap(true);
    DisplayPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DisplayPanel->setMinimumHeight(48);
    ParameterLabel = new QLabel(this);
    ParameterEdit = new QLineEdit(this);
    ParameterEdit->setReadOnly(true);
    ParameterEdit->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("..."), this);
    FunctionLabel = new QLabel(this);
    FunctionCombo = new QComboBox(this);
    ValueLabel = new QLabel(this);
    ValueEdit = new QDoubleSpinBox(this);
    // The value is part of the stored text: '.' whatever the locale, and no
    // limit of its own (the drive's parameter has them).
    ValueEdit->setLocale(QLocale::c());
    ValueEdit->setRange(-1e15, 1e15);
    ValueEdit->setDecimals(0);
    LabelTrue = new QLabel(this);
    TrueCombo = new QComboBox(this);
    LabelFalse = new QLabel(this);
    FalseCombo = new QComboBox(this);
    Label1 = new QLabel(this);
    EditMessage = new QLineEdit(this);
    ButtonOk = new QPushButton(this);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(DisplayPanel, 0, 0, 1, 3);
    grid->addWidget(ParameterLabel, 1, 0);
    grid->addWidget(ParameterEdit, 1, 1);
    grid->addWidget(Button1, 1, 2);
    grid->addWidget(FunctionLabel, 2, 0);
    grid->addWidget(FunctionCombo, 2, 1, 1, 2);
    grid->addWidget(ValueLabel, 3, 0);
    grid->addWidget(ValueEdit, 3, 1, 1, 2);
    grid->addWidget(LabelTrue, 4, 0);
    grid->addWidget(TrueCombo, 4, 1, 1, 2);
    grid->addWidget(LabelFalse, 5, 0);
    grid->addWidget(FalseCombo, 5, 1, 1, 2);
    grid->addWidget(Label1, 6, 0);
    grid->addWidget(EditMessage, 6, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 7, 0, 1, 3);
    ParameterEdit->setMinimumWidth(280);

    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TFunctionEditDialog::ChooseParameter);
    connect(ParameterEdit, &QLineEdit::textChanged, this, [this] { UpdateDisplay(); });
    connect(FunctionCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateDisplay(); });
    connect(ValueEdit, &QDoubleSpinBox::textChanged, this, [this] { UpdateDisplay(); });
    connect(TrueCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateDisplay(); });
    connect(FalseCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateDisplay(); });
    connect(EditMessage, &QLineEdit::textChanged, this, [this] { UpdateDisplay(); });
    // Only the user's own choice moves the other list (activated is not
    // raised for changes made by the program).
    connect(TrueCombo, &QComboBox::activated, this, [this] { AdjustPair(TrueCombo, FalseCombo); });
    connect(FalseCombo, &QComboBox::activated, this, [this] { AdjustPair(FalseCombo, TrueCombo); });
    retranslateUi();
    FillActions();
}

// The local tr hides the member function and names the translation context itself, so this static
// method finds the dialog's translations without an instance. The parameter file grid calls it
// that way to paint condition rows.
TConditionWords TFunctionEditDialog::Words()
{
    TConditionWords w;
    auto tr
        = [](const char* text) { return ToStd(QCoreApplication::translate("TFunctionEditDialog", text)); };
    w.If = tr("IF");
    w.Then = tr("then");
    w.Else = tr("else");
    w.Continue = tr("Continue");
    w.Wait = tr("Wait");
    w.Terminate = tr("Terminate");
    w.Message = tr("Message");
    return w;
}

void TFunctionEditDialog::retranslateUi()
{
    setWindowTitle(tr("Condition"));
    ParameterLabel->setText(tr("Parameter"));
    FunctionLabel->setText(tr("Function"));
    ValueLabel->setText(tr("Value"));
    LabelTrue->setText(tr("True condition"));
    LabelFalse->setText(tr("False condition"));
    Label1->setText(tr("Display message"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
    // The choice is kept by position while the items are replaced. On the first call the list is
    // empty and currentIndex is -1, which becomes 0, the equality.
    const int f = std::max(0, FunctionCombo->currentIndex());
    const QSignalBlocker block(FunctionCombo);
    FunctionCombo->clear();
    // GetCondition uses the position in this list as an index into ConditionFunctions, so items
    // must be added in that table's order.
    FunctionCombo->addItem(tr("Equal (=)"));
    FunctionCombo->addItem(tr("Not equal (<>)"));
    FunctionCombo->addItem(tr("Greater (>)"));
    FunctionCombo->addItem(tr("Greater or equal (>=)"));
    FunctionCombo->addItem(tr("Less (<)"));
    FunctionCombo->addItem(tr("Less or equal (<=)"));
    FunctionCombo->setCurrentIndex(f);
}

// Refills both lists in the order of ConditionActions and puts both on the first item. The user's
// choice is lost here, so a caller that wants to keep it has to restore it afterwards, as
// changeEvent does. The signals are blocked, and the display is renewed once at the end.
void TFunctionEditDialog::FillActions()
{
    for (QComboBox* combo : { TrueCombo, FalseCombo }) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(tr("CONTINUE"));
        combo->addItem(tr("WAIT"));
        combo->addItem(tr("TERMINATE"));
        combo->setCurrentIndex(0);
    }
    UpdateDisplay();
}

void TFunctionEditDialog::ShowParam(const TKtParam& param)
{
    // GetCondition cuts the name out of this text again by looking for the first ':' and the blank
    // before it, so the two must change together.
    ParameterEdit->setText(Utf8(param.Name + " : " + param.GetTitle()));
    // The number of decimals follows the parameter, held within 0 to 15: -1 would become 0 and 20
    // would become 15.
    ValueEdit->setDecimals(std::max(0, std::min(param.Decimal, 15)));
}

// Offers the first parameter of the first group as a starting choice. The same context given again
// changes nothing, so a parameter already chosen survives the call.
void TFunctionEditDialog::SetDevice(TDeviceContext* context)
{
    if (context == FContext)
        return;
    FContext = context;
    const TKtDevice* device = context ? context->Device : nullptr;
    if (device && device->Groups.Count() > 0 && device->Groups[0]->Count() > 0)
        ShowParam(*device->Groups[0]->Items(0));
    UpdateDisplay();
}

// Spreads the parts of a condition text over the fields: name, function, value, action when true,
// action when false, message. A part that is not recognised does not fail: an unknown function
// becomes the first one, and an unknown parameter or action leaves its field as it was.
void TFunctionEditDialog::SetCondition(const std::string& text)
{
    Log("TFunctionEditDialog.SetCondition", text);
    const auto parts = SplitCondition(text);
    // The parameter comes before the value because ShowParam sets the decimals, and the spin box
    // rounds to them: with 0 decimals 12.34 would be kept as 12.
    if (FContext && FContext->Device)
        if (const TKtParam* p = FContext->Device->FindParamByName(parts[0]))
            ShowParam(*p);
    FunctionCombo->setCurrentIndex(std::max(0, ConditionFunctionIndex(parts[1])));
    double v = 0;
    // A hand-written value that is no number leaves the field as it was.
    if (TryStrToFloat(parts[2], v))
        ValueEdit->setValue(v);
    // Setting the lists from code does not raise activated, so AdjustPair stays out of it and a
    // stored pair is shown as it was written, even if both actions are equal.
    if (const int t = ConditionActionIndex(parts[3]); t >= 0)
        TrueCombo->setCurrentIndex(t);
    if (const int f = ConditionActionIndex(parts[4]); f >= 0)
        FalseCombo->setCurrentIndex(f);
    EditMessage->setText(Utf8(parts[5]));
    UpdateDisplay();
}

// Joins the fields with blanks in the order in which SetCondition takes them apart. A list without
// a current item counts as its first item, which keeps the table indexes from going negative.
std::string TFunctionEditDialog::GetCondition() const
{
    const std::string shown = ToStd(ParameterEdit->text());
    const size_t colon = shown.find(':');
    // "P0.01 : Speed" names P0.01: the blank before the ':' goes too.
    const std::string name
        = colon == std::string::npos || colon == 0 ? std::string() : shown.substr(0, colon - 1);
    const int f = std::max(0, FunctionCombo->currentIndex());
    const int t = std::max(0, TrueCombo->currentIndex());
    const int e = std::max(0, FalseCombo->currentIndex());
    return name + " " + ConditionFunctions[f].Keyword + " " + ToStd(ValueEdit->text()) + " "
        + ConditionActions[t].Keyword + " " + ConditionActions[e].Keyword + " " + ToStd(EditMessage->text());
}

void TFunctionEditDialog::UpdateDisplay()
{
    // Both action lists must be complete, since GetCondition reads a position from each of them.
    if (FContext && TrueCombo->count() == 3 && FalseCombo->count() == 3)
        DisplayPanel->setText(Utf8(ConditionToText(GetCondition(), Words())));
}

// Runs for the user's choices only. With WAIT chosen on both sides the other list goes to
// CONTINUE, with CONTINUE on both it goes to WAIT; the change made here raises no activated, so
// the lists do not answer each other.
void TFunctionEditDialog::AdjustPair(QComboBox* changed, QComboBox* other)
{
    const int c = changed->currentIndex();
    if (c != other->currentIndex())
        return;
    // CONTINUE with CONTINUE waits otherwise; two WAITs or two TERMINATEs continue.
    other->setCurrentIndex(c == 0 ? 1 : 0);
}

void TFunctionEditDialog::ChooseParameter()
{
    if (!FContext || !FContext->Device)
        return;
    TParamSelectDialog dialog(this);
    dialog.Setup(*FContext->Device);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // One parameter only: several addresses do not make one number.
        const int32_t address = StrToInt(dialog.SelectedAddresses());
        if (const TKtParam* p = FContext->Device->FindParamByAddress(address))
            ShowParam(*p);
    } catch (const std::exception& e) {
        LogCaught("TFunctionEditDialog.ChooseParameter", e);
        ShowFailure(this, nullptr, windowTitle(), Utf8(e.what()));
    }
}

void TFunctionEditDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Log("TFunctionEditDialog.FormShow", "");
    // Only the first activation fills the lists: coming back from the
    // parameter choice must not undo what the user set.
    if (FShown)
        return;
    FShown = true;
    Log("TFunctionEditDialog.FormActivate", "");
    // FillActions resets both lists, so it has to run before SetCondition puts the stored actions
    // into them.
    FillActions();
    if (!ConditionText.empty())
        SetCondition(ConditionText);
}

// The parameter field is read-only, so the space bar is free to open the choice. Returning true
// ends the key's handling here.
bool TFunctionEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ParameterEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ChooseParameter();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFunctionEditDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The positions are taken before FillActions sets both lists back to 0.
        const int t = TrueCombo->currentIndex();
        const int f = FalseCombo->currentIndex();
        FillActions();
        TrueCombo->setCurrentIndex(t);
        FalseCombo->setCurrentIndex(f);
    }
}
