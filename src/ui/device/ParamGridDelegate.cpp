/*
 * Paints the parameter table cell by cell. paint() guards PaintCell, which takes colours, text and
 * mark from ParamCellPaint and the rectangles from ParamCellGeometry, then draws background, mark
 * and text in that order. ParamCellPaint is more than a query: for the Value column it takes a
 * step off the parameter's ChangeMark, so an extra call shortens the flash. sizeHint uses the same
 * geometry, which keeps measured widths equal to what is painted.
 */
#include "ui/device/ParamGridDelegate.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/KtParam.h"
#include "ui/device/ParamGridModel.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

#include <algorithm>
#include <exception>

const QColor ChangeFlashColor(255, 160, 205);
const QColor EvenRowColor(255, 255, 230);
const QColor InvalidValueColor(128, 128, 128);
const QString HiddenMark = QString::fromUtf8("\xE2\x9C\xA6"); // U+2726

// Blends each channel on its own. White at level 3 becomes red 255, green 207.5 and blue 230; the
// green lies exactly on a half and goes to the even 208.
QColor FadeColor(QColor base, int level)
{
    level = std::clamp(level, 0, ChangeFadeLevels);
    const QColor rgb = base.toRgb();
    auto channel = [level](int from, int to) {
        const double v = from + (to - from) * static_cast<double>(level) / ChangeFadeLevels;
        // Both ends lie in 0..255, so the blend does too; the explicit int64_t gives clamp one
        // type for the rounded value and both bounds.
        return static_cast<int>(std::clamp<int64_t>(RoundHalfEven(v), 0, 255));
    };
    // The result is opaque: the alpha of the base colour is not carried over.
    return QColor(channel(rgb.red(), ChangeFlashColor.red()), channel(rgb.green(), ChangeFlashColor.green()),
        channel(rgb.blue(), ChangeFlashColor.blue()));
}

// The brush is settled before the text is computed, so a value coding that throws still leaves a
// background to paint. Within the brush the order counts too: the grey replaces the row colour
// first and the flash is then blended over whichever colour is there.
TCellPaint ParamCellPaint(TParamAccess* access, TKtParam* param, int column, int dataIndex, bool highlighted,
    const QPalette& palette)
{
    TCellPaint cell;
    if (highlighted) {
        cell.Brush = palette.color(QPalette::Highlight);
        cell.Pen = palette.color(QPalette::HighlightedText);
    } else {
        // Row numbers count the header as row 0, so the first data row is odd.
        const bool evenRow = (dataIndex + 1) % 2 == 0;
        cell.Brush = evenRow ? EvenRowColor : palette.color(QPalette::Base);
        cell.Pen = palette.color(QPalette::Text);
    }
    // Set before the null test, so a row without a parameter still returns complete colours and
    // alignment, only with no text or mark.
    cell.Align = ParamColumnAlignment(column);
    if (!param)
        return cell;

    if (column == pgcValue) {
        // A write-only register is never read, so it has no read to fail;
        // any other value whose latest read failed is not the drive's now.
        if (!param->IsWriteOnly() && !param->IsCurrent())
            cell.Brush = InvalidValueColor;
        // Read once: the level drawn and the value expected by the exchange below must come from
        // the same reading. A mark of 6 is drawn at level 6 and stored as 5, and a mark of 1 is
        // drawn at level 1 and stored as 0, which ends the flash. A mark of 9 is drawn at 6 and
        // also stored as 5.
        const int mark = param->ChangeMark;
        if (mark > 0) {
            const int level = std::min(mark, ChangeFadeLevels);
            cell.Brush = FadeColor(cell.Brush, level);
            cell.FadeLevel = level;
            // A change the refresh thread marked meanwhile keeps its full flash.
            param->ChangeMark.CompareExchange(mark, std::max(level - 1, 0));
        }
    }

    // An unknown value does not throw here, since ParamCellShownText already made it "?". Other
    // failures return early, before the alignment and mark rules.
    try {
        cell.Text = ParamCellShownText(access, *param, column);
    } catch (const std::exception& e) {
        cell.Error = QString::fromStdString(e.what());
        return cell;
    }
    // List texts ("3 : Run") and error texts read from their start.
    if (column == pgcValue && cell.Text.contains(QLatin1Char(':')))
        cell.Align = Qt::AlignLeft;
    // The motor picture wins when a hidden parameter also has motor data.
    if (column == pgcId) {
        if (!param->MotorData.empty())
            cell.Mark = TCellPaint::Motor;
        else if (param->Hidden)
            cell.Mark = TCellPaint::Star;
    }
    return cell;
}

// Equality counts as too wide: a 50 pixel text in a 50 pixel area goes left.
Qt::Alignment FitAlignment(Qt::Alignment align, int textWidth, int areaWidth)
{
    return textWidth >= areaWidth ? Qt::Alignment(Qt::AlignLeft) : align;
}

// An Id cell 100 wide and 20 high at the origin gets a mark at x 2, 16 wide, and text from x 19,
// 79 wide. In a very narrow column the text width can fall to zero or below, which PaintCell tests
// before drawing.
TCellGeometry ParamCellGeometry(const QRect& cell, int column)
{
    TCellGeometry g;
    g.Text = cell.adjusted(2, 0, -2, 0);
    if (column == pgcId) {
        // Without the lower bound a row under 4 pixels high would give a negative width. At zero
        // the mark is empty and PaintCell skips it.
        const int markWidth = std::max(cell.height() - 4, 0);
        g.Mark = QRect(g.Text.left(), cell.top(), markWidth, cell.height());
        g.Text.setLeft(g.Mark.left() + markWidth + 1);
    }
    return g;
}

QImage DrawnMotorImage(int size)
{
    size = std::max(size, 8);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area around the motor must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are placed on a 32 by 32 grid; a size of 16 draws them all at half scale.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    // Feet, body with cooling fins, fan cover, shaft and terminal box: an
    // induction motor seen from the side.
    p.setBrush(QColor(0x3b, 0x41, 0x48));
    p.drawRoundedRect(QRectF(6, 25, 18, 4), 1, 1);
    QLinearGradient body(0, 9, 0, 27);
    body.setColorAt(0, QColor(0x7f, 0xa7, 0xd6));
    body.setColorAt(1, QColor(0x24, 0x4f, 0x86));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5, 9, 20, 18), 3, 3);
    p.setBrush(QColor(0x1b, 0x3a, 0x63));
    // Gives four fins, at y 12, 15, 18 and 21.
    for (int y = 12; y <= 23; y += 3)
        p.drawRect(QRectF(8, y, 14, 1));
    p.setBrush(QColor(0x2f, 0x36, 0x3d));
    p.drawRoundedRect(QRectF(1.5, 11, 4.5, 14), 1.5, 1.5);
    p.setBrush(QColor(0xc9, 0xcf, 0xd5));
    p.drawRect(QRectF(25, 16.5, 6, 3));
    p.setBrush(QColor(0x2f, 0x36, 0x3d));
    p.drawRoundedRect(QRectF(11, 5, 8, 5), 1, 1);
    return image;
}

QImage LoadMotorImage()
{
    const QString path = QString::fromStdString(ImagesFolder() + "motor.png");
    QImage image;
    if (QFileInfo::exists(path) && image.load(path, "PNG") && !image.isNull())
        return image;
    return DrawnMotorImage(32);
}

TParamGridDelegate::TParamGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TParamGridDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Qt cannot carry an exception out of a paint event; a failing cell is
    // logged and the rest of the table is still painted.
    painter->save();
    try {
        PaintCell(painter, option, index);
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.GridDrawCell", e);
    } catch (...) {
        Log("TDeviceForm.GridDrawCell", "Exception : unknown exception");
    }
    // Reached on every path, because both handlers above swallow the exception. It undoes the
    // font, pen, render hint and clip that PaintCell leaves set.
    painter->restore();
}

QSize TParamGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The row height decides the width of the Id mark, so it is taken from the view when the
    // parent is a QTableView; otherwise the base hint's height stands in.
    const auto* view = qobject_cast<const QTableView*>(parent());
    const int rowHeight = view ? view->rowHeight(index.row()) : size.height();
    // Asking the model for the text leaves ChangeMark alone, so measuring a column does not use up
    // flash steps.
    const QString text = index.data(Qt::DisplayRole).toString();
    // The inverse of ParamCellGeometry: the text area's margins and mark.
    const TCellGeometry g = ParamCellGeometry(QRect(0, 0, 1000, rowHeight), index.column());
    // The trial width of 1000 cancels out. For an Id cell 20 high the text area is 979 wide,
    // leaving 21 for margins, mark and gap; in other columns it leaves 4.
    const int around = 1000 - g.Text.width();
    size.setWidth(std::max(size.width(), QFontMetrics(option.font).horizontalAdvance(text) + around));
    return size;
}

void TParamGridDelegate::PaintCell(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An index from a proxy model fails this cast as well, since its model() is the proxy.
    const auto* model = qobject_cast<const TParamGridModel*>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    const int column = index.column();
    const TCellPaint cell = ParamCellPaint(
        model->Access(), model->Param(index.row()), column, index.row(), highlighted, option.palette);

    // Filled before the error test, so a failing cell keeps its colour instead of showing old
    // pixels.
    painter->fillRect(option.rect, cell.Brush);
    if (!cell.Error.isEmpty()) {
        Log("TDeviceForm.GridDrawCell", "Exception : " + cell.Error.toStdString());
        return;
    }

    const TCellGeometry g = ParamCellGeometry(option.rect, column);
    painter->setFont(option.font);
    painter->setPen(cell.Pen);
    if (cell.Mark == TCellPaint::Motor && !g.Mark.isEmpty()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is scaled to fill the mark rectangle, whatever its own size.
        painter->drawImage(g.Mark, FMotorImage.isNull() ? DrawnMotorImage(32) : FMotorImage);
    } else if (cell.Mark == TCellPaint::Star && !g.Mark.isEmpty()) {
        painter->save();
        // Keeps a glyph wider than the mark area from running into the text.
        painter->setClipRect(g.Mark);
        painter->drawText(g.Mark, Qt::AlignCenter | Qt::TextSingleLine, HiddenMark);
        painter->restore();
    }

    if (cell.Text.isEmpty() || g.Text.width() <= 0)
        return;
    const QFontMetrics metrics(option.font);
    // Measures the full text, not the elided one: a shortened text fits its area and would keep
    // its right alignment.
    const Qt::Alignment align
        = FitAlignment(cell.Align, metrics.horizontalAdvance(cell.Text), g.Text.width());
    const QString shown = metrics.elidedText(cell.Text, Qt::ElideRight, g.Text.width());
    painter->setClipRect(g.Text);
    painter->drawText(g.Text, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}
