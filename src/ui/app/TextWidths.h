// Default widths that come from the texts a view shows (its header in the
// language in use and the longest content it is expected to hold), so a
// longer translation or a long parameter name is never cut on first open.
// Widths the user set and the settings file keeps still win over these.
#pragma once

#include <QStringList>

#include <vector>

class QAbstractItemView;
class QTableView;
class QTreeWidget;

// The width a column of `view` needs to show `header` in the header and each
// of `contents` in a cell, with the style's margins.
int ColumnWidthForTexts(
    const QAbstractItemView* view, const QString& header, const QStringList& contents = {});

// What one column is expected to show: its longest texts, pixels the cell
// paints before the text (a mark, an icon), and the width it never goes
// below (the designed one).
struct TColumnTexts {
    QStringList Texts;
    int Extra = 0;
    int Minimum = 30;
    // Content never widens a column past this (a joined bit-field text
    // would push the columns after it out of sight); the header still fits.
    int ContentMaximum = 100000;
};

// Sets every column of `view` to fit its header (from the model) and
// `columns[column]`; columns past the list fit their header alone.
void FitColumnsToTexts(QTableView* view, const std::vector<TColumnTexts>& columns);

// The width a one-column tree needs to show each item whole (indentation,
// branch marks and icons included) of its top two levels and of every
// expanded one, plus its frame and a vertical scroll bar.
int TreeWidthForItems(const QTreeWidget* tree);
