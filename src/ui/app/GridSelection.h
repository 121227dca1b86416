// The rows a grid command works on when several ranges are selected: the
// range that holds the current cell, else the range selected last, else the
// current row alone; -1 and -1 when nothing is selected or current.
#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>

inline void MainSelectedRange(const QAbstractItemView& view, int& top, int& bottom)
{
    top = bottom = -1;
    const QItemSelection selection = view.selectionModel()->selection();
    const QModelIndex current = view.currentIndex();
    for (const QItemSelectionRange& range : selection) {
        if (current.isValid() && range.contains(current)) {
            top = range.top();
            bottom = range.bottom();
            return;
        }
    }
    if (!selection.isEmpty()) {
        top = selection.last().top();
        bottom = selection.last().bottom();
    } else if (current.isValid()) {
        top = bottom = current.row();
    }
}
