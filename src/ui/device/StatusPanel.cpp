#include "ui/device/StatusPanel.h"

#include <QPainter>

TStatusPanel::TStatusPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    setFixedWidth(183);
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
    return QSize(183, fontMetrics().height() + 4);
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
