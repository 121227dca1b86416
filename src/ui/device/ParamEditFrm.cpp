/*
 * Edits one parameter's value as text or through check boxes and lists, and keeps the two in step.
 * Edit must come first: it stores the parameter, creates the model, builds the controls and fills
 * the field. Typing then runs through ValueEditChange into the model and out to the controls,
 * while a control runs through ControlChange into the model and back as a composed number.
 * FUpdating stops either direction from setting off the other. OK converts the field's text into
 * FRawValue and closes the dialog only when that succeeds.
 */
#include "ui/device/ParamEditFrm.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "model/KtParam.h"
#include "model/ParamEditModel.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>

namespace
{

// Texts from a description file are shown as they are: no rich text, and a
// '&' in a check box caption is a character, not a mnemonic.
QLabel* PlainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString NoMnemonic(QString text)
{
    // A check box shows a doubled ampersand as one, so "R&D" is passed on as "R&&D" and appears as
    // "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Clears the updating flag however the handler is left.
class TUpdatingScope
{
public:
    explicit TUpdatingScope(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    // Clears the flag instead of restoring its earlier value, so scopes on one flag must not nest:
    // the inner one would end the outer one's protection. The handlers keep to this by returning
    // when the flag is already set.
    ~TUpdatingScope() { FFlag = false; }
    TUpdatingScope(const TUpdatingScope&) = delete;
    TUpdatingScope& operator=(const TUpdatingScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

TParamEditForm::TParamEditForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ParamEditForm"));
    // A title bar with the system menu and its close box, nothing else.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    ComAlertLabel = new QLabel(this);
    ComAlertLabel->setObjectName(QStringLiteral("ComAlertLabel"));
    // A label paints its Window colour only with this set; without it the red set below would not
    // show.
    ComAlertLabel->setAutoFillBackground(true);
    {
        QPalette pal = ComAlertLabel->palette();
        pal.setColor(QPalette::Window, Qt::red);
        pal.setColor(QPalette::WindowText, Qt::yellow);
        ComAlertLabel->setPalette(pal);
        QFont font = ComAlertLabel->font();
        font.setBold(true);
        font.setPointSize(20);
        ComAlertLabel->setFont(font);
    }
    ComAlertLabel->setWordWrap(true);
    ComAlertLabel->setAlignment(Qt::AlignCenter);
    ComAlertLabel->hide();

    // The rows: title, list controls, value with units, limits.
    auto* rows = new QWidget;
    FRowsLayout = new QVBoxLayout(rows);
    TitleLabel = PlainLabel(QString(), rows);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setWordWrap(true);
    {
        QFont font = TitleLabel->font();
        font.setBold(true);
        TitleLabel->setFont(font);
    }
    FRowsLayout->addWidget(TitleLabel);
    FControlsBox = new QWidget(rows);
    FRowsLayout->addWidget(FControlsBox);

    auto* valueRow = new QHBoxLayout;
    ValueEdit = new QLineEdit(rows);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    // Lets eventFilter see Enter before the line edit and the dialog's default button do.
    ValueEdit->installEventFilter(this);
    // Taken before any colouring, as the look SetFieldLook starts from each time.
    FDefaultPalette = ValueEdit->palette();
    UnitsLabel = PlainLabel(QString(), rows);
    UnitsLabel->setObjectName(QStringLiteral("UnitsLabel"));
    valueRow->addWidget(ValueEdit, 1);
    valueRow->addWidget(UnitsLabel);
    FRowsLayout->addLayout(valueRow);

    LimitsLabel = PlainLabel(QString(), rows);
    LimitsLabel->setObjectName(QStringLiteral("LimitsLabel"));
    LimitsLabel->hide();
    FRowsLayout->addWidget(LimitsLabel);
    FRowsLayout->addStretch(1);

    Scroll = new QScrollArea;
    Scroll->setObjectName(QStringLiteral("Scroll"));
    // The rows follow the viewport's width, so long titles wrap instead of running out to the
    // right. FitToRows counts on this when it asks for the height at that width.
    Scroll->setWidgetResizable(true);
    Scroll->setWidget(rows);

    HelpPanel = new QFrame;
    HelpPanel->setObjectName(QStringLiteral("HelpPanel"));
    HelpPanel->setAutoFillBackground(true);
    {
        QPalette pal = HelpPanel->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
        HelpPanel->setPalette(pal);
    }
    HelpLabel = PlainLabel(QString(), HelpPanel);
    HelpLabel->setObjectName(QStringLiteral("HelpLabel"));
    HelpLabel->setWordWrap(true);
    HelpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* helpLayout = new QVBoxLayout(HelpPanel);
    helpLayout->addWidget(HelpLabel);
    HelpPanel->hide();

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(Scroll);
    Splitter1->addWidget(HelpPanel);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Neither the rows nor the help can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);

    ButtonOk = new QPushButton(this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonOk->setEnabled(false); // nothing to convert yet
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComAlertLabel);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &TParamEditForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ValueEdit, &QLineEdit::textChanged, this, &TParamEditForm::ValueEditChange);

    resize(503, 169);
    retranslateUi();
}

// Defined here, where the full definition of TParamEditModel is included.
TParamEditForm::~TParamEditForm() = default;

void TParamEditForm::Edit(TParamAccess* access, TKtParam& param, int32_t raw)
{
    // Only pointers are kept, and ButtonOkClick uses them again, so both objects must outlive the
    // editing.
    FAccess = access;
    FParam = &param;
    FModel = std::make_unique<TParamEditModel>(param);
    // Keeps the low 16 bits: a raw value of -1 becomes 65535. The text below is made from the full
    // value passed in.
    FRawValue = static_cast<uint16_t>(raw);

    const std::string rem = param.GetRem();
    HelpLabel->setText(Utf8(rem));
    HelpPanel->setVisible(!rem.empty());
    ComAlertLabel->setVisible(param.ComAlert);
    BuildControls();
    UnitsLabel->setText(Utf8(param.GetUnits()));
    TitleLabel->setText(Utf8(param.Name + " : " + param.GetTitle()));
    retranslateUi(); // the limits line

    const QString text = Utf8(RawToText(access, param, raw));
    {
        // The change handler runs once below even when the text is the
        // same as before (a second Edit with the same value).
        const QSignalBlocker block(ValueEdit);
        ValueEdit->setText(text);
    }
    // Brings the new controls, the OK button and the field's colour into line with the text.
    // BuildControls must have run by now, since this ends by writing to its widgets.
    ValueEditChange();
}

void TParamEditForm::BuildControls()
{
    // Deleting the box deletes the check boxes and lists inside it and takes it out of the layout.
    // The pointers in FControlWidgets dangle from here, so they are cleared at once.
    delete FControlsBox;
    FControlWidgets.clear();
    FControlsBox = new QWidget;
    auto* layout = new QVBoxLayout(FControlsBox);
    layout->setContentsMargins(0, 0, 0, 0);

    // A single list stands for the whole value and needs no caption.
    const bool captions = FParam->Mode != "SLIST";
    const std::vector<TEditControl>& controls = FModel->Controls();
    // Each pass adds exactly one widget to FControlWidgets, captions left out, so index i means
    // the same control there and in the model. The lambdas capture i by value and rely on that.
    for (size_t i = 0; i < controls.size(); ++i) {
        const TEditControl& c = controls[i];
        if (c.Kind == TEditControlKind::CheckBox) {
            auto* box = new QCheckBox(NoMnemonic(Utf8(c.Caption)), FControlsBox);
            layout->addWidget(box);
            connect(box, &QCheckBox::toggled, this, [this, i] { ControlChange(i); });
            FControlWidgets.push_back(box);
            continue;
        }
        if (captions)
            layout->addWidget(PlainLabel(Utf8(c.Caption), FControlsBox));
        auto* list = new QComboBox(FControlsBox);
        list->setEditable(false);
        list->setMaxVisibleItems(16);
        for (const std::string& entry : c.Entries)
            list->addItem(Utf8(entry));
        // Nothing is selected until the value selects something.
        list->setCurrentIndex(-1);
        layout->addWidget(list);
        // Connected last because adding the first entry makes it current and the reset to -1
        // changes the index again; neither is a choice by the user.
        connect(list, &QComboBox::currentIndexChanged, this, [this, i] { ControlChange(i); });
        FControlWidgets.push_back(list);
    }
    FControlsBox->setVisible(!controls.empty());
    // Position 1 is right below the title, where the deleted box was. The layout also gives the
    // box its parent, and with it an owner.
    FRowsLayout->insertWidget(1, FControlsBox);
}

QWidget* TParamEditForm::ControlWidget(size_t i) const
{
    return i < FControlWidgets.size() ? FControlWidgets[i] : nullptr;
}

void TParamEditForm::ControlChange(size_t i)
{
    // ShowControls sets the widgets from code and their signals arrive here too. Without the flag
    // check they would write a composed number over what the user is typing.
    if (FUpdating || !FModel || i >= FControlWidgets.size())
        return;
    TEditControl& c = FModel->Control(i);
    // The casts hold because BuildControls chose the widget class by the same Kind. The state must
    // reach the model before Compose is called, or the number would lack this change.
    if (c.Kind == TEditControlKind::CheckBox)
        c.Checked = static_cast<QCheckBox*>(FControlWidgets[i])->isChecked();
    else
        c.Selected = static_cast<QComboBox*>(FControlWidgets[i])->currentIndex();
    {
        // setText emits textChanged before it returns. The flag makes ValueEditChange ignore it,
        // so the composed number is not fed back into the model and the controls.
        const TUpdatingScope updating(FUpdating);
        ValueEdit->setText(QString::number(static_cast<qlonglong>(FModel->Compose())));
    }
    // The composed number always converts and is exactly what the controls
    // show, so whatever the field said before (empty, invalid, a number the
    // lists could not compose) no longer holds.
    ButtonOk->setEnabled(true);
    SetFieldLook(false, false);
}

void TParamEditForm::ValueEditChange()
{
    if (FUpdating || !FModel)
        return;
    // Held to the end of the method, as both the corrected text and ShowControls would otherwise
    // call back into the handlers.
    const TUpdatingScope updating(FUpdating);
    const std::string typed = ToStd(ValueEdit->text());
    const TEditTextState state = FModel->TextChanged(typed);
    // The model may hand back a different text. The field is rewritten only then, because setText
    // clears the undo history and moves the cursor to the end; the saved position is put back, and
    // Qt limits it to the new length.
    if (state.Text != typed) {
        const int caret = ValueEdit->cursorPosition();
        ValueEdit->setText(Utf8(state.Text));
        ValueEdit->setCursorPosition(caret);
    }
    ButtonOk->setEnabled(state.Valid);
    SetFieldLook(state.Yellow, state.Mismatch);
    ShowControls();
}

// The caller must have FUpdating set, as ValueEditChange does; each widget changed here signals
// ControlChange. A Selected of -1 leaves a list with nothing chosen.
void TParamEditForm::ShowControls()
{
    const std::vector<TEditControl>& controls = FModel->Controls();
    for (size_t i = 0; i < controls.size() && i < FControlWidgets.size(); ++i) {
        if (controls[i].Kind == TEditControlKind::CheckBox)
            static_cast<QCheckBox*>(FControlWidgets[i])->setChecked(controls[i].Checked);
        else
            static_cast<QComboBox*>(FControlWidgets[i])->setCurrentIndex(controls[i].Selected);
    }
}

void TParamEditForm::SetFieldLook(bool yellow, bool mismatch)
{
    // Starting from the stored palette makes a call with false remove the yellow of an earlier
    // one. Italic and underline are likewise set both ways.
    QPalette pal = FDefaultPalette;
    if (yellow)
        pal.setColor(QPalette::Base, Qt::yellow);
    ValueEdit->setPalette(pal);
    QFont font = ValueEdit->font();
    font.setItalic(mismatch);
    font.setUnderline(mismatch);
    ValueEdit->setFont(font);
}

void TParamEditForm::ButtonOkClick()
{
    // Reached from the button and from Enter in the field. Before Edit there is no parameter to
    // convert for.
    if (!FParam || !ButtonOk->isEnabled())
        return;
    try {
        // If the conversion throws, the assignment does not happen and FRawValue keeps its earlier
        // value. Both handlers return before accept, so the dialog stays open with the text as
        // typed.
        FRawValue = TextToRawChecked(FAccess, *FParam, Trim(ToStd(ValueEdit->text())));
    } catch (const EKtValueUnknown& e) {
        LogCaught("TParamEditForm.ButtonOkClick", e);
        ShowErrorMessage(UnknownScaleMessage(*FParam, e));
        return;
    } catch (const std::exception& e) {
        // The text converts (OK is enabled only then), but the coefficients
        // may not, or the register cannot hold the value: say why and let
        // the user cancel or try another value.
        LogCaught("TParamEditForm.ButtonOkClick", e);
        ShowErrorMessage(Utf8(e.what()));
        return;
    }
    accept();
}

QString TParamEditForm::UnknownScaleMessage(const TKtParam& param, const EKtValueUnknown& e)
{
    // One call with three arguments replaces all the markers in a single pass, so a "%2" inside a
    // name or reason stays as it is. Chained calls would replace it.
    return tr("The value of %1 cannot be converted: %2 could not be read (%3). Nothing was written.")
        .arg(Utf8(param.Name), Utf8(e.Missing()), Utf8(e.Reason()));
}

void TParamEditForm::ShowErrorMessage(const QString& text)
{
    ShowFailure(this, nullptr, windowTitle(), text);
}

bool TParamEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ValueEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed either way: the dialog's default button must not
            // answer an Enter that OK refused.
            if (ButtonOk->isEnabled())
                ButtonOkClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TParamEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimized
    // window. Size, position and selection then stay as the user left them.
    if (event->spontaneous())
        return;
    FitToRows();
    ValueEdit->setFocus();
    ValueEdit->selectAll();
}

void TParamEditForm::FitToRows()
{
    QWidget* rows = Scroll->widget();
    QWidget* view = Scroll->viewport();
    // Wrapped labels make the height depend on the width, so the size hint alone would not tell
    // how much room the rows need.
    const int need
        = rows->hasHeightForWidth() ? rows->heightForWidth(view->width()) : rows->sizeHint().height();
    const QScreen* screen = this->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    if (need > view->height()) {
        // Adds what the viewport lacks and 10 to spare: height 169, viewport 80 and need 140 give
        // 239.
        int h = height() + need - view->height() + 10;
        if (!avail.isEmpty()) {
            const int frameExtra = frameGeometry().height() - height();
            // The frame counts against the screen: 1040 available and a frame of 31 allow 1009,
            // and rows beyond that scroll. The outer max keeps the window from shrinking.
            h = std::max(height(), std::min(h, avail.height() - frameExtra));
        }
        resize(width(), h);
    }
    if (!avail.isEmpty()) {
        const QRect frame = frameGeometry();
        // The offset of the available area is added because move takes desktop coordinates, and
        // that area need not start at 0. Centring uses the frame, title bar included, after the
        // resize above.
        move(avail.x() + (avail.width() - frame.width()) / 2,
            avail.y() + (avail.height() - frame.height()) / 2);
    }
}

void TParamEditForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

// Runs from the constructor, from Edit and on a language change. In the constructor there is no
// model yet, so the limits text is empty and its label stays hidden; Edit calls again once the
// model exists.
void TParamEditForm::retranslateUi()
{
    setWindowTitle(tr("Parameter edit"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
    ComAlertLabel->setText(tr("Changing this setting may cause in loss of communication with the device."));
    const std::string limits
        = FModel ? FModel->LimitsText(ToStd(tr("Min:")), ToStd(tr("Max:"))) : std::string();
    LimitsLabel->setText(Utf8(limits));
    LimitsLabel->setVisible(!limits.empty());
}
