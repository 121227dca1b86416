// The device window's parameter table as a Qt model: one row per parameter of
// the shown group, eight columns. Nothing is stored: every cell text is
// computed from the parameter when it is asked for, so the table always shows
// the values the refresh thread last wrote.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <vector>

class TKtParam;
class TParamAccess;

// Column order of the table.
enum TParamGridColumn {
    pgcId = 0,
    pgcAddr,
    pgcDescription,
    pgcValue,
    pgcUnits,
    pgcDefault,
    pgcRW,
    pgcNote,
    ParamGridColumnCount
};

// The text of one cell of a parameter's row, as the table shows and copies
// it. Coefficient references of the value coding are read through `access`
// (may be null). Throws what the value coding or the address conversion
// throws; callers decide whether to log or show the message.
std::string ParamCellText(TParamAccess* access, const TKtParam& param, int column);

// What the tables show for a value whose coding needs a parameter that has
// no value: it is unknown, and no number may stand for it.
extern const QString UnknownValueText; // "?"

// ParamCellText as the tables show it: a value whose coding cannot be
// completed is UnknownValueText. Throws what else fails.
QString ParamCellShownText(TParamAccess* access, const TKtParam& param, int column);

// True for a value the views paint as not current (grey): a read register
// that was never read, or whose latest read failed.
bool ShowsStaleValue(const TKtParam& param);
// The value cell's tooltip: empty for a current value; otherwise why the
// value is not current and how old the last good read is.
QString ValueStateToolTip(const TKtParam& param);
// The value cell's tooltip in a table whose values are coded through
// `access`: which parameter a value that cannot be shown waits for and why,
// then ValueStateToolTip.
QString ValueToolTip(TParamAccess* access, const TKtParam& param);

// The column's own alignment (before the rules for wide and list texts).
Qt::Alignment ParamColumnAlignment(int column);

class TParamGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TParamGridModel(QObject* parent = nullptr);

    // The parameters become the rows in this order; they must outlive their
    // place in the table.
    void SetParams(std::vector<TKtParam*> params);
    // Null when row is out of range.
    TKtParam* Param(int row) const;
    int Count() const { return static_cast<int>(FParams.size()); }

    // The access coefficient references are read through; may be null.
    // Painting must never wait for the line: give one to stored values.
    void SetAccess(TParamAccess* access) { FAccess = access; }
    TParamAccess* Access() const { return FAccess; }

    // Tells the views that the row's cells must be painted again.
    void RepaintRow(int row);

    // Cell text of a row and column; a value that cannot be coded for want
    // of another parameter is "?", another error of the value coding comes
    // back as its message. Empty for cells without a parameter.
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString ColumnHeader(int column);

private:
    std::vector<TKtParam*> FParams;
    TParamAccess* FAccess = nullptr;
};
