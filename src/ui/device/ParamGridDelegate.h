// Paints every data cell of the parameter table: colours by row parity and
// selection, the grey of a value that could not be read, the pink flash of a
// changed value that fades over six repaints, the mark area of the Id column
// and the alignment rules of the value texts.
//
// The rules are plain functions so that they can be checked without
// painting; paint() only draws what ParamCellPaint decided.
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

class TKtParam;
class TParamAccess;

// A changed value's brush is blended towards this colour.
extern const QColor ChangeFlashColor;
// The number of repaints a change stays visible (its strongest level).
constexpr int ChangeFadeLevels = 6;
// The brush of data rows with an even row number (the header being row 0).
extern const QColor EvenRowColor;
// The Value brush of a readable parameter whose last read failed.
extern const QColor InvalidValueColor;
// Drawn in the mark area of a hidden parameter (shown in factory mode only).
extern const QString HiddenMark;

// `base` moved towards the flash colour by level sixths, each channel rounded
// half to even. Level 0 is `base` itself; levels above the top count as the top.
QColor FadeColor(QColor base, int level);

// What one data cell shows.
struct TCellPaint {
    enum TMark { None, Motor, Star };
    QColor Brush;
    QColor Pen;
    QString Text;
    // The column's alignment, with list and error values turned left. A text
    // at least as wide as its area is drawn left whatever this says.
    Qt::Alignment Align = Qt::AlignLeft;
    TMark Mark = None;
    // Flash level blended into the brush; 0 when there was none.
    int FadeLevel = 0;
    // The message of a failure while the text was computed. The brush is
    // still valid; the text and the mark are not drawn.
    QString Error;
};

// The paint of data row `dataIndex` (0 is the first row below the header),
// column `column`, for `param` (null on a row without a parameter).
// `highlighted` is a selected or focused cell. For the Value column this
// consumes one step of the parameter's ChangeMark, as a real repaint does.
TCellPaint ParamCellPaint(TParamAccess* access, TKtParam* param, int column, int dataIndex, bool highlighted,
    const QPalette& palette);

// Left when the text is not narrower than its area, else `align`.
Qt::Alignment FitAlignment(Qt::Alignment align, int textWidth, int areaWidth);

// The cell less 2 pixels on each side; in the Id column a mark area as high
// as the cell and 4 pixels narrower than high sits at its left and the text
// starts one pixel right of it.
struct TCellGeometry {
    QRect Mark; // empty outside the Id column
    QRect Text;
};
TCellGeometry ParamCellGeometry(const QRect& cell, int column);

// The motor picture of the Id column: images/motor.png, or a small drawn one
// when the file is missing or unreadable.
QImage LoadMotorImage();
QImage DrawnMotorImage(int size);

class TParamGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TParamGridDelegate(QObject* parent = nullptr);

    void SetMotorImage(const QImage& image) { FMotorImage = image; }
    const QImage& MotorImage() const { return FMotorImage; }

    // The cell is looked up in a TParamGridModel; other models get the plain
    // colours without parameter rules.
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width the cell paints its text in whole (the Id column's mark
    // included), so views and layout checks measure what is drawn.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QImage FMotorImage;
};
