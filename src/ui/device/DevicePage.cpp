/*
 * Measures what part of a table is in view, reads and sets the division of a splitter, and builds
 * a parameter's help text.
 */
#include "ui/device/DevicePage.h"

#include "model/KtParam.h"

#include <QSplitter>
#include <QTableView>

#include <algorithm>

void VisibleTableRows(const QTableView* table, int& first, int& count)
{
    first = 0;
    count = 0;
    const int rows = table->model() ? table->model()->rowCount() : 0;
    if (rows <= 0)
        return;
    // rowAt gives -1 when no row lies at the top edge; counting then starts from row 0.
    first = std::max(0, table->rowAt(0));
    const int height = table->viewport()->height();
    for (int r = first; r < rows; ++r) {
        if (table->rowViewportPosition(r) + table->rowHeight(r) > height)
            break;
        ++count;
    }
}

int FirstPaneWidth(const QSplitter* splitter)
{
    const QList<int> sizes = splitter->sizes();
    return sizes.isEmpty() ? 0 : sizes.first();
}

void SetFirstPaneWidth(QSplitter* splitter, int width)
{
    // Width 200 in a splitter 100 wide gives total 201 and sizes 200 and 1, so the second pane
    // keeps a share.
    const int total = std::max(splitter->width(), width + 1);
    splitter->setSizes({ width, std::max(1, total - width) });
}

std::string ParamHelpText(const TKtParam& param)
{
    std::string text = param.Name + " : " + param.GetTitle();
    const std::string rem = param.GetRem();
    if (!rem.empty())
        text += "\n" + rem;
    return text;
}
