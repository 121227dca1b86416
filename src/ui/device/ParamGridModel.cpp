/*
 * Computes the parameter table's cell texts and tooltips and serves them to Qt views.
 * ParamCellText does the work and lets errors out, ParamCellShownText turns an unknown value into
 * "?", and CellText turns remaining standard exceptions into their message, so data() can pass a
 * string on. The grid delegate calls ParamCellShownText itself and handles the other errors its
 * own way. The model holds borrowed parameter pointers, which SetParams replaces as a whole.
 */
#include "ui/device/ParamGridModel.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/ModbusCodes.h"
#include "model/KtParam.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

std::string ParamCellText(TParamAccess* access, const TKtParam& param, int column)
{
    switch (column) {
    case pgcId:
        return param.Name;
    case pgcAddr:
        // Negative addresses show their 32-bit pattern, never 64 bits of F.
        return "0x" + IntToHex(static_cast<uint32_t>(param.AddrValue()), 4);
    case pgcDescription:
        return param.GetTitle();
    case pgcValue:
        // A failed read shows the bare code here; the long exception name
        // would not fit a value cell.
        if (!param.Valid && param.ErrorCode != 0)
            return ModbusErrorCellText(param.ErrorCode);
        // Also reached when Valid is set but the latest read failed: the last good value stays in
        // the cell and the grey brush marks it as old.
        return ValueText(access, param, param.Value, true);
    case pgcUnits:
        return param.GetUnits();
    case pgcDefault:
        return param.Default;
    case pgcRW:
        return param.Change;
    case pgcNote:
        return param.GetRem();
    default:
        return std::string();
    }
}

const QString UnknownValueText = QStringLiteral("?");

QString ParamCellShownText(TParamAccess* access, const TKtParam& param, int column)
{
    try {
        return QString::fromStdString(ParamCellText(access, param, column));
    } catch (const EKtValueUnknown&) {
        return UnknownValueText;
    }
}

// ParamCellPaint makes the same test for its grey brush. Change both together, or the tooltip and
// the colour will disagree.
bool ShowsStaleValue(const TKtParam& param)
{
    return !param.IsWriteOnly() && !param.IsCurrent();
}

QString ValueStateToolTip(const TKtParam& param)
{
    if (!ShowsStaleValue(param))
        return QString();
    // One copy serves both the test and the name, so the two cannot differ if the field changes in
    // between.
    const int32_t code = param.ErrorCode;
    const QString failure = code != 0
        ? QCoreApplication::translate("TParamGridModel", "The latest read failed: %1.")
              .arg(QString::fromStdString(ModbusErrorName(code)))
        : QCoreApplication::translate("TParamGridModel", "Not read yet.");
    // With no good read there is no value whose age could be told.
    if (!param.Valid)
        return failure;
    // Held at zero in case LastReadTick is ahead of the clock. A read at tick 5000 seen at 7340 is
    // shown as 2.3 s.
    const int64_t ageMs = std::max<int64_t>(0, KtTickCount() - param.LastReadTick);
    return failure + QLatin1Char(' ')
        + QCoreApplication::translate("TParamGridModel", "The value shown was read %1 s ago.")
              .arg(static_cast<double>(ageMs) / 1000.0, 0, 'f', 1);
}

// Joins two independent reasons: the coding lacks another parameter, and the value itself is not
// current. Either may be absent.
QString ValueToolTip(TParamAccess* access, const TKtParam& param)
{
    QString tip;
    try {
        // Run only for the exception it may throw; the text is dropped. An invalid parameter with
        // an error code returns its code before any coding, so it gets just the state part.
        ParamCellText(access, param, pgcValue);
    } catch (const EKtValueUnknown& e) {
        tip = QCoreApplication::translate(
            "TParamGridModel", "The value cannot be shown: %1 could not be read (%2).")
                  .arg(QString::fromStdString(e.Missing()), QString::fromStdString(e.Reason()));
    } catch (const std::exception&) {
        // Another coding error: the cell itself shows its message.
    }
    const QString state = ValueStateToolTip(param);
    // With at most one part filled, that part is returned alone, so no stray line break appears.
    if (tip.isEmpty() || state.isEmpty())
        return tip.isEmpty() ? state : tip;
    return tip + QLatin1Char('\n') + state;
}

Qt::Alignment ParamColumnAlignment(int column)
{
    switch (column) {
    case pgcValue:
        return Qt::AlignRight;
    case pgcUnits:
    case pgcRW:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

TParamGridModel::TParamGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TParamGridModel::SetParams(std::vector<TKtParam*> params)
{
    // The swap must sit between the two reset calls: views then drop the indexes and selection
    // that belonged to the old rows.
    beginResetModel();
    FParams = std::move(params);
    endResetModel();
}

// The null for a bad row is relied on by CellText, data() and the delegate, which test for it
// instead of checking the range again.
TKtParam* TParamGridModel::Param(int row) const
{
    if (row < 0 || row >= Count())
        return nullptr;
    return FParams[static_cast<size_t>(row)];
}

// Covers the whole row, and ignores a row that is no longer in the table. The repaint that follows
// also moves a flashing value one step on in the delegate.
void TParamGridModel::RepaintRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    emit dataChanged(index(row, 0), index(row, ParamGridColumnCount - 1), { Qt::DisplayRole });
}

QString TParamGridModel::CellText(int row, int column) const
{
    const TKtParam* param = Param(row);
    if (!param || column < 0 || column >= ParamGridColumnCount)
        return QString();
    try {
        return ParamCellShownText(FAccess, *param, column);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
}

int TParamGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : Count();
}

int TParamGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ParamGridColumnCount;
}

QVariant TParamGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !Param(index.row()))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // This role replaces the view's default alignment, so vertical centring has to be added
        // here. The delegate's rules for wide and list texts are not part of it.
        return QVariant::fromValue(ParamColumnAlignment(index.column()) | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (index.column() == pgcValue)
            return ValueToolTip(FAccess, *Param(index.row()));
        return QVariant();
    default:
        return QVariant();
    }
}

// The texts are translated at each call, so after a language change the headers only need to be
// asked for again.
QString TParamGridModel::ColumnHeader(int column)
{
    switch (column) {
    case pgcId:
        return tr("Id");
    case pgcAddr:
        return tr("Addr");
    case pgcDescription:
        return tr("Description");
    case pgcValue:
        return tr("Value");
    case pgcUnits:
        return tr("Units");
    case pgcDefault:
        return tr("Default");
    case pgcRW:
        return tr("RW");
    case pgcNote:
        return tr("Note");
    default:
        return QString();
    }
}

QVariant TParamGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers keep Qt's default, the row number counted from 1.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return ColumnHeader(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return QVariant();
    }
}

Qt::ItemFlags TParamGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the editable flag a view opens no editor in a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
