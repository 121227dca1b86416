#include "ui/device/StatusPanel.h"

#include <QPainter>

#include <algorithm>

TStatusPanel::TStatusPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    // 183 pixels as designed, wider when the font needs it for the figures.
    const int needed
        = fontMetrics().horizontalAdvance(QStringLiteral("ERR:00.0% TO:00.0% RP:00.0% CRC:00.0% ")) + 4;
    setFixedWidth(std::max(183, needed));
}

void TStatusPanel::SetText(const QString& text)
{
    FText = text;
}

void TStatusPanel::SetState(TState state)
{
    FState = state;
}

QSize TStatusPanel::sizeHint() const
{
    return QSize(width(), fontMetrics().height() + 4);
}

void TStatusPanel::paintEvent(QPaintEvent*)
{
    if (FState == TState::NoMaster)
        return;
    QPainter painter(this);
    const bool active = FState == TState::Active;
    painter.fillRect(rect(), active ? palette().color(QPalette::Window) : QColor(255, 0, 0));
    painter.setPen(active ? palette().color(QPalette::WindowText) : QColor(255, 255, 0));
    // The text starts one pixel right of and two below the panel's corner.
    painter.drawText(rect().adjusted(1, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FText);
}
