/*
 * Measures texts with the fonts and style of the view that will show them and turns the results
 * into pixel widths. FitColumnsToTexts calls ColumnWidthForTexts twice for a column, once for the
 * header and once for the contents, because only the contents are held to a maximum.
 * TreeWidthForItems does the same kind of measuring for a tree, walking its items with a stack.
 */
#include "ui/app/TextWidths.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

namespace
{

int LongestLine(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// What an item view adds around a cell's text: the focus frame margin on
// both sides (the delegate's rule) and the grid line.
int CellMargins(const QAbstractItemView* view)
{
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
}

} // namespace

int ColumnWidthForTexts(const QAbstractItemView* view, const QString& header, const QStringList& contents)
{
    int width = 0;
    if (!header.isEmpty()) {
        const QHeaderView* h = nullptr;
        if (auto* table = qobject_cast<const QTableView*>(view))
            h = table->horizontalHeader();
        else if (auto* tree = qobject_cast<const QTreeView*>(view))
            h = tree->header();
        // The header can have its own font and style, so it is measured with those; a view that is
        // neither a table nor a tree stands in for its missing header.
        const QWidget* owner = h ? static_cast<const QWidget*>(h) : view;
        const int margin = owner->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, owner);
        width = LongestLine(owner->fontMetrics(), header) + 2 * margin + 2;
    }
    const QFontMetrics fm = view->fontMetrics();
    for (const QString& text : contents)
        width = std::max(width, LongestLine(fm, text) + CellMargins(view));
    return width;
}

void FitColumnsToTexts(QTableView* view, const std::vector<TColumnTexts>& columns)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString header = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const TColumnTexts none;
        const TColumnTexts& column
            = c < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(c)] : none;
        const int header_width = ColumnWidthForTexts(view, header);
        // With Minimum 30, a header of 80 and contents of 500 under a ContentMaximum of 200, the
        // column becomes 200; a header of 250 would make it 250.
        const int content_width = column.Texts.isEmpty()
            ? 0
            : std::min(
                column.ContentMaximum, ColumnWidthForTexts(view, QString(), column.Texts) + column.Extra);
        view->setColumnWidth(c, std::max({ column.Minimum, header_width, content_width }));
    }
}

int TreeWidthForItems(const QTreeWidget* tree)
{
    const QFontMetrics fm = tree->fontMetrics();
    const int icon = tree->iconSize().isValid()
        ? tree->iconSize().width()
        : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    int width = 0;
    std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
    // Top items start at depth 1 when the root is decorated, because their branch marks take one
    // indentation too.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        stack.emplace_back(tree->topLevelItem(i), tree->rootIsDecorated() ? 1 : 0);
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        // At depth 2 with an indentation of 20, a text of 100 pixels needs 140 plus the cell
        // margins, and an icon adds its width and 4 more.
        int w = depth * tree->indentation() + LongestLine(fm, item->text(0)) + CellMargins(tree);
        if (!item->icon(0).isNull())
            w += icon + 4;
        width = std::max(width, w);
        // The first level below the top shows at once (the trees open their
        // root); deeper levels count once they are expanded.
        if (item->isExpanded() || !item->parent())
            for (int i = 0; i < item->childCount(); ++i)
                stack.emplace_back(item->child(i), depth + 1);
    }
    return width + 2 * tree->frameWidth()
        + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
}
