/*
 * Builds the panel of number fields and buttons, and passes edits and clicks on to the
 * TOscilloscopeFrame set with SetOscilloscope. The view holds the real scale and offset; the
 * fields are a display copy that UpdateValues refreshes. A user's edit travels the other way, from
 * a field's valueChanged through ScaleEditChange or OffsetEditChange to the view. FUpdating tells
 * the two directions apart, so a refresh is not mistaken for an edit. Until a view is set, the
 * buttons and fields change nothing outside the panel.
 */
#include "ui/oscilloscope/XAxisFrm.h"

#include "ui/oscilloscope/OscillFrm.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

TXAxisFrame::TXAxisFrame(QWidget* owner)
    : QFrame(owner)
{
    setObjectName(QStringLiteral("XAxisFrame"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    TitleLabel = new QLabel(this);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    TitleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(TitleLabel);

    auto* fields = new QGridLayout;
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    auto makeField = [this](const char* name) {
        auto* edit = new QDoubleSpinBox(this);
        edit->setObjectName(QString::fromLatin1(name));
        // The field rounds to two decimals, so a scale of 0.126 shows as 0.13.
        edit->setDecimals(2);
        edit->setSingleStep(1);
        // Qt's default range is 0 to 99.99 and setValue clamps to it, so a negative offset or a
        // larger scale would show wrongly without this.
        edit->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        // Typing 250 reports one change, on Enter or when the focus leaves, instead of moving the
        // plot to 2, 25 and 250 in turn.
        edit->setKeyboardTracking(false);
        // Room for the values a panel shows, not for the range's huge
        // bounds, which would push the panel's buttons out of sight.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-9999999.99")) + 30);
        return edit;
    };
    ScaleEdit = makeField("ScaleEdit");
    OffsetEdit = makeField("OffsetEdit");
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(ScaleEdit, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(OffsetEdit, 1, 1);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    // Buttons stand from left to right in the order of the calls below.
    auto makeButton = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        buttons->addWidget(b);
        return b;
    };
    FitXButton = makeButton("FitXButton", QStringLiteral("[ ]"));
    ZoomInButton = makeButton("ZoomInButton", QStringLiteral("+"));
    ZoomOutButton = makeButton("ZoomOutButton", QStringLiteral("-"));
    ScrollBeginButton = makeButton("ScrollBeginButton", QStringLiteral("|<"));
    ScrollLeftButton = makeButton("ScrollLeftButton", QStringLiteral("<"));
    ScrollRightButton = makeButton("ScrollRightButton", QStringLiteral(">"));
    ScrollEndButton = makeButton("ScrollEndButton", QStringLiteral(">|"));
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(ScaleEdit, &QDoubleSpinBox::valueChanged, this, [this](double) { ScaleEditChange(); });
    connect(OffsetEdit, &QDoubleSpinBox::valueChanged, this, [this](double) { OffsetEditChange(); });
    connect(FitXButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->FitX();
    });
    connect(ZoomInButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ZoomIn();
    });
    connect(ZoomOutButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ZoomOut();
    });
    connect(ScrollBeginButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ScrollToBegin();
    });
    connect(ScrollLeftButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ScrollLeft();
    });
    connect(ScrollRightButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ScrollRight();
    });
    connect(ScrollEndButton, &QToolButton::clicked, this, [this] {
        if (FView)
            FView->ScrollToEnd();
    });
    // Has to come after the widgets are made, since it dereferences the labels, fields and
    // buttons.
    retranslateUi();
}

void TXAxisFrame::retranslateUi()
{
    TitleLabel->setText(tr("X Axis"));
    Label1->setText(tr("Scale"));
    Label2->setText(tr("Offset"));
    ScaleEdit->setToolTip(tr("X axis scale"));
    OffsetEdit->setToolTip(tr("X axis offset"));
    FitXButton->setToolTip(tr("Fit X"));
    ZoomInButton->setToolTip(tr("Zoom in"));
    ZoomOutButton->setToolTip(tr("Zoom out"));
    ScrollBeginButton->setToolTip(tr("Scroll to begin"));
    ScrollLeftButton->setToolTip(tr("Scroll left"));
    ScrollRightButton->setToolTip(tr("Scroll right"));
    ScrollEndButton->setToolTip(tr("Scroll to end"));
}

void TXAxisFrame::changeEvent(QEvent* event)
{
    // Qt sends this when a translator is installed or removed, so an open panel changes language
    // at once.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QFrame::changeEvent(event);
}

// Keeps a plain pointer without owning the view. With nullptr the fields keep their last numbers,
// as UpdateValues returns early.
void TXAxisFrame::SetOscilloscope(TOscilloscopeFrame* view)
{
    FView = view;
    UpdateValues();
}

void TXAxisFrame::UpdateValues()
{
    if (!FView)
        return;
    // setValue emits valueChanged before it returns. Without the flag, showing 0.126 would call
    // SetScaleX with the rounded 0.13 and overwrite the view's own value.
    FUpdating = true;
    ScaleEdit->setValue(FView->Osc.ScaleX);
    OffsetEdit->setValue(FView->Osc.OffsetX);
    FUpdating = false;
}

void TXAxisFrame::ScaleEditChange()
{
    if (FView && !FUpdating)
        FView->SetScaleX(ScaleEdit->value());
}

void TXAxisFrame::OffsetEditChange()
{
    if (FView && !FUpdating)
        FView->SetOffsetX(OffsetEdit->value());
}
