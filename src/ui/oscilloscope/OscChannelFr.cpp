/*
 * Shows one oscilloscope channel in a small panel and writes what the user edits straight into
 * that channel. The frame keeps plain pointers to the device and the channel and frees neither, so
 * both must stay alive while the panel uses them. Data flows from channel to fields in
 * UpdateControls and from fields to channel in the change handlers, with FUpdating telling the two
 * directions apart. Edits are reported through OnChange, while deleting the channel or choosing
 * its parameter is left to the owner's callbacks.
 */
#include "ui/oscilloscope/OscChannelFr.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "model/KtParam.h"
#include "scope/Oscilloscope.h"
#include "ui/app/QtText.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TOscChannelFrame::TOscChannelFrame(QWidget* owner)
    : QFrame(owner)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(1);
    ChannelButton = new QPushButton(this);
    ChannelButton->setObjectName(QStringLiteral("ChannelButton"));
    // The ignored width hint lets a long parameter title be cut at the button's edge instead of
    // widening the whole panel; the stretch factor below gives the button the rest of the row.
    ChannelButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    DeleteChButton = new QToolButton(this);
    DeleteChButton->setObjectName(QStringLiteral("DeleteChButton"));
    DeleteChButton->setText(QStringLiteral("X"));
    top->addWidget(ChannelButton, 1);
    top->addWidget(DeleteChButton);
    layout->addLayout(top);

    auto* fields = new QGridLayout;
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    ScaleEdit = new QDoubleSpinBox(this);
    ScaleEdit->setObjectName(QStringLiteral("ScaleEdit"));
    OffsetEdit = new QDoubleSpinBox(this);
    OffsetEdit->setObjectName(QStringLiteral("OffsetEdit"));
    for (QDoubleSpinBox* edit : { ScaleEdit, OffsetEdit }) {
        edit->setDecimals(2);
        edit->setSingleStep(0.01);
        edit->setRange(-1e12, 1e12);
        // Without keyboard tracking the value is reported when the typing is finished, so entering
        // 125 does not set the scale to 1 and 12 on the way.
        edit->setKeyboardTracking(false);
        // Room for the values a panel shows, not for the range's huge
        // bounds, which would push the panel's buttons out of sight.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-9999999.99")) + 30);
    }
    FitBtn = new QToolButton(this);
    FitBtn->setObjectName(QStringLiteral("FitBtn"));
    FitBtn->setText(QStringLiteral("[ ]"));
    ColorButton = new QToolButton(this);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    ColorButton->setAutoFillBackground(true);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(ScaleEdit, 0, 1);
    fields->addWidget(FitBtn, 0, 2);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(OffsetEdit, 1, 1);
    fields->addWidget(ColorButton, 1, 2);
    layout->addLayout(fields);

    // The callback is tested at the click, not here, so the owner can set it after the panel has
    // been built.
    connect(ChannelButton, &QPushButton::clicked, this, [this] {
        if (OnChannelButton)
            OnChannelButton(this);
    });
    connect(DeleteChButton, &QToolButton::clicked, this, [this] {
        if (OnDelete)
            OnDelete(this);
    });
    connect(ScaleEdit, &QDoubleSpinBox::valueChanged, this, [this](double) { ScaleEditChange(); });
    connect(OffsetEdit, &QDoubleSpinBox::valueChanged, this, [this](double) { OffsetEditChange(); });
    connect(FitBtn, &QToolButton::clicked, this, [this] { FitBtnClick(); });
    connect(ColorButton, &QToolButton::clicked, this, [this] { ColorButtonClick(); });
    retranslateUi();
}

void TOscChannelFrame::retranslateUi()
{
    DeleteChButton->setToolTip(tr("Delete channel"));
    Label1->setText(tr("Scale"));
    Label2->setText(tr("Offset"));
    ScaleEdit->setToolTip(tr("Y axis scale"));
    OffsetEdit->setToolTip(tr("Y axis offset"));
    FitBtn->setToolTip(tr("Fit view"));
    ColorButton->setToolTip(tr("Select color..."));
}

void TOscChannelFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QFrame::changeEvent(event);
}

// FParam points into the old device's description, so it is dropped before UpdateControls looks
// the address up again. While no channel is set, that call returns at once and FParam stays null.
void TOscChannelFrame::SetDevice(const TKtDevice* device)
{
    if (device == FDevice)
        return;
    Log("TOscChannelFrame.SetDevice", device ? device->Name : std::string());
    FDevice = device;
    FParam = nullptr;
    UpdateControls();
}

void TOscChannelFrame::SetTOscChannel(TOscChannel* channel)
{
    if (channel == FChannel)
        return;
    Log("TOscChannelFrame.SetTOscChannel", "Adr:" + (channel ? IntToStr(channel->Address) : std::string()));
    FChannel = channel;
    UpdateControls();
}

void TOscChannelFrame::UpdateControls()
{
    if (!FChannel)
        return;
    // setValue emits valueChanged before it returns. Without the flag an offset of 0.126, shown as
    // 0.13, would come back through OffsetEditChange and be stored as 0.13.
    FUpdating = true;
    ScaleEdit->setValue(FChannel->Scale);
    OffsetEdit->setValue(FChannel->Offset);
    FUpdating = false;
    ShowColor();
    UpdateButtonTitle();
}

// Needs a channel: there is no null test here, and both callers make one before they call.
void TOscChannelFrame::ShowColor()
{
    const uint32_t c = FChannel->Color;
    QPalette palette = ColorButton->palette();
    palette.setColor(QPalette::Button, QColor(OscRed(c), OscGreen(c), OscBlue(c)));
    ColorButton->setPalette(palette);
}

void TOscChannelFrame::UpdateButtonTitle()
{
    if (!FChannel)
        return;
    try {
        // Cleared before the lookup, so an exception from it cannot leave the former parameter in
        // place. The title starts as the one for a bare address and is replaced when the device
        // knows a parameter there; the channel also takes that parameter's signedness.
        FParam = nullptr;
        std::string title = OscChannelTitle(nullptr, FChannel->Address);
        if (FDevice) {
            FParam = FDevice->FindParamByAddress(FChannel->Address);
            if (FParam) {
                FChannel->Signed = FParam->Signed;
                title = OscChannelTitle(FParam, FChannel->Address);
            }
        }
        // The title is stored in the channel as well, where the plot's legend and the trigger's
        // channel list read it.
        FChannel->Title = title;
        ChannelButton->setText(Utf8(title));
    } catch (const std::exception& e) {
        LogCaught("TOscChannelFrame.UpdateButtonTitle", e);
    }
}

void TOscChannelFrame::ScaleEditChange()
{
    if (FUpdating || !FChannel)
        return;
    FChannel->SetScale(ScaleEdit->value());
    // The field is filled again from the channel, so it shows what SetScale stored and not what
    // was typed; the flag keeps this from running the handler a second time.
    FUpdating = true;
    ScaleEdit->setValue(FChannel->Scale);
    FUpdating = false;
    // Both arrows move by a tenth of the scale: at a scale of 50 one click changes scale or offset
    // by 5.
    ScaleEdit->setSingleStep(FChannel->Scale / 10);
    OffsetEdit->setSingleStep(FChannel->Scale / 10);
    if (OnChange)
        OnChange(this);
}

void TOscChannelFrame::OffsetEditChange()
{
    if (FUpdating || !FChannel)
        return;
    FChannel->Offset = OffsetEdit->value();
    if (OnChange)
        OnChange(this);
}

// Fits scale and offset to the extremes GetMinMax finds up to the time of the last sample. An
// empty channel returns early, because Count() - 1 would be no valid index; when no extremes are
// found the view values stay as they are.
void TOscChannelFrame::FitBtnClick()
{
    if (!FChannel || FChannel->Count() == 0)
        return;
    int32_t lo = 0;
    int32_t hi = 0;
    if (FChannel->GetMinMax(FChannel->Items(FChannel->Count() - 1).Time, lo, hi)) {
        double scale = 0;
        double offset = 0;
        OscFitValues(lo, hi, scale, offset);
        // The fields' change handlers set the channel, as typing would.
        ScaleEdit->setValue(scale);
        OffsetEdit->setValue(offset);
        // The fields show two decimals; the channel keeps the exact fit.
        FChannel->SetScale(scale);
        FChannel->Offset = offset;
    }
    if (OnChange)
        OnChange(this);
}

void TOscChannelFrame::ColorButtonClick()
{
    if (!FChannel)
        return;
    // The choice works on a copy, so cancelling leaves the channel's colour untouched. The colour
    // dialog reports a cancel as an invalid QColor.
    uint32_t color = FChannel->Color;
    bool ok = false;
    if (ChooseColor) {
        ok = ChooseColor(color);
    } else {
        const QColor chosen = QColorDialog::getColor(
            QColor(OscRed(color), OscGreen(color), OscBlue(color)), this, tr("Select color..."));
        ok = chosen.isValid();
        if (ok)
            color = OscRgb(chosen.red(), chosen.green(), chosen.blue());
    }
    if (!ok)
        return;
    FChannel->Color = color;
    ShowColor();
    if (OnChange)
        OnChange(this);
}
