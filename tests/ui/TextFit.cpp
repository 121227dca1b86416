/*
 * Walks the visible widgets below a window and compares, for each kind it knows, the room its text
 * needs with the room it gets. FindCutTexts starts the walk, Walk hands each widget to one
 * TFinder, and the finder's checks add what does not fit to a shared list that DescribeCutTexts
 * turns into lines. Sizes come from font metrics, the widget's own style or the item delegate, so
 * results depend on the platform's style and fonts. The window must be shown and laid out first,
 * because hidden widgets are passed over.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace
{

// What a mnemonic text shows: "&&" is one '&', a single '&' marks the key.
QString Shown(const QString& text)
{
    // "Save && E&xit" gives "Save & Exit": at each '&' the index moves on and the next character
    // is copied, whatever it is. A '&' at the very end has nothing after it and is kept.
    QString s;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        s += text[i];
    }
    return s;
}

int LinesWidth(const QFontMetrics& fm, const QString& text)
{
    // The widest line decides, not the sum. An empty text splits into one empty line and gives 0.
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

class TFinder
{
public:
    std::vector<TCutText> Cuts;

    void Check(QWidget* w)
    {
        // None of these classes derives from another, so at most one branch fits a widget.
        // Subclasses such as QTreeWidget or QCheckBox are caught through their base class; widgets
        // of other kinds are passed over, though Walk still visits their children.
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(label);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            CheckGroupBox(box);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            CheckButton(button);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            CheckTabBar(tabs);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            CheckHeader(header);
        else if (auto* tree = qobject_cast<QTreeView*>(w))
            CheckTree(tree);
        else if (auto* table = qobject_cast<QTableView*>(w))
            CheckTable(table);
    }

private:
    void Add(const QWidget* w, const QString& text, int needed, int given)
    {
        // The two numbers are widths except in CheckLabel, which also reports heights through the
        // same fields.
        Cuts.push_back({ WidgetPath(w), text, needed, given });
    }

    void CheckLabel(QLabel* label)
    {
        QString text = label->text();
        if (text.isEmpty())
            return;
        // AutoText lets the label guess the format from the text, so the same Qt guess is made
        // here. Otherwise the tags of a rich text would be measured as if they were shown.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        // contentsRect leaves out the frame; the label's own margin is taken off on all four sides
        // as well.
        const QRect room = label->contentsRect().adjusted(
            label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->wordWrap()) {
            // A wrapped text is cut when its lines need more height than
            // the label has.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                Add(label, text, needed, label->height());
            return;
        }
        // A plain label treats '&' as a mnemonic only when it has a buddy; without one the
        // character is drawn and has to be measured.
        if (rich)
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        else if (label->buddy())
            text = Shown(text);
        const QFontMetrics fm(label->font());
        // An indent of -1, the default, means that Qt chooses it; it counts as 0 here rather than
        // making the text a pixel narrower.
        const int needed = LinesWidth(fm, text) + std::max(0, label->indent());
        if (needed > room.width())
            Add(label, text, needed, room.width());
        const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
        const int height = fm.height() * lines;
        if (height > room.height() + 1)
            Add(label, text + QStringLiteral(" (height)"), height, room.height());
    }

    void CheckGroupBox(QGroupBox* box)
    {
        if (box->title().isEmpty())
            return;
        // The style alone knows where it puts the title, beside a check box or inside the frame,
        // so the option is filled from the box's properties and the style is asked for the label's
        // rectangle.
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = box->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (box->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        const QRect label
            = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // right() is the last pixel inside, hence the + 1 for a width. In a box 100 wide, whose
        // last pixel is 99, a title ending at pixel 104 is reported as needing 105 and getting
        // 100.
        if (label.left() < 0 || label.right() > box->rect().right())
            Add(box, Shown(box->title()), label.right() + 1, box->width());
    }

    void CheckButton(QAbstractButton* button)
    {
        const QString text = Shown(button->text());
        if (text.isEmpty())
            return;
        const QFontMetrics fm(button->font());
        const int textWidth = LinesWidth(fm, text);
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            // An icon-only button draws no text, so nothing can be cut. Without an icon it goes on
            // to the size check.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            // The size hint of a tool button already counts icon, text, arrow and padding for its
            // style, so it is compared with the whole width instead of an inner rectangle.
            if (tool->width() < tool->sizeHint().width())
                Add(tool, text, tool->sizeHint().width(), tool->width());
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        // The contents rectangle depends on the kind of button: for check boxes and radio buttons
        // it leaves out the indicator. A button of another class is measured as a push button.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        int needed = textWidth;
        if (qobject_cast<QCheckBox*>(button)) {
            contents = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<QRadioButton*>(button)) {
            contents = QStyle::SE_RadioButtonContents;
        } else if (auto* push = qobject_cast<QPushButton*>(button)) {
            // A style may reserve a frame around buttons that can become the default, which makes
            // the contents rectangle smaller.
            if (push->autoDefault() || push->isDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->menu()) {
                opt.features |= QStyleOptionButton::HasMenu;
                // The menu arrow and the icon share the contents rectangle with the text, so their
                // widths are added to the need. A 16 pixel icon adds 16 + 4 = 20.
                needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
            }
            if (!opt.icon.isNull())
                needed += opt.iconSize.width() + 4;
        }
        const QRect room = button->style()->subElementRect(contents, &opt, button);
        if (needed > room.width())
            Add(button, text, needed, room.width());
    }

    void CheckTabBar(QTabBar* tabs)
    {
        const QFontMetrics fm(tabs->font());
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QString text = Shown(tabs->tabText(i));
            // The style's horizontal space is the padding of both sides together, so it is added
            // once.
            int needed = fm.horizontalAdvance(text) + space;
            if (!tabs->tabIcon(i).isNull())
                needed += tabs->iconSize().width() + 4;
            // Widgets set on either side of a tab, such as a close button, take room from its
            // title.
            for (QTabBar::ButtonPosition side : { QTabBar::LeftSide, QTabBar::RightSide })
                if (QWidget* b = tabs->tabButton(i, side))
                    needed += b->sizeHint().width() + 4;
            const QRect r = tabs->tabRect(i);
            // A tab pushed behind the scroll buttons is hidden, not only cut.
            const int given = std::min(r.right(), tabs->width() - 1) - std::max(r.left(), 0) + 1;
            if (needed > given)
                Add(tabs, text, needed, given);
        }
    }

    void CheckHeader(QHeaderView* header)
    {
        QAbstractItemModel* model = header->model();
        // Only column headers are checked; the row header of a table is a QHeaderView too and ends
        // here.
        if (!model || header->orientation() != Qt::Horizontal)
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Logical indexes are used throughout, for the model and the section sizes alike, so
        // columns the user has moved still match their texts.
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical))
                continue;
            const QString text = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QFont font = header->font();
            // A model can give a column its own font, for example a bold one; measuring with the
            // header's font would then give too small a width.
            const QVariant f = model->headerData(logical, Qt::Horizontal, Qt::FontRole);
            if (f.canConvert<QFont>())
                font = f.value<QFont>();
            int needed = LinesWidth(QFontMetrics(font), text) + 2 * margin;
            // The sort arrow stands beside the text of one section only and needs its own width
            // plus one more margin.
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
                needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
            const int given = header->sectionSize(logical);
            if (needed > given)
                Add(header, QStringLiteral("column %1 \"%2\"").arg(logical).arg(text), needed, given);
        }
    }

    // Builds the option that the delegates need for a size hint. The style's small icon size is
    // used when the view has none set, since the view's icon size is invalid until then.
    static QStyleOptionViewItem ItemOption(const QAbstractItemView* view)
    {
        QStyleOptionViewItem opt;
        opt.initFrom(view->viewport());
        opt.font = view->font();
        const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
        opt.showDecorationSelected = true;
        return opt;
    }

    // Each cell of a table against its column's width (the texts a column
    // is meant to show whole, names and list values, come out cut first).
    void CheckTable(QTableView* table)
    {
        QAbstractItemModel* model = table->model();
        if (!model)
            return;
        const QStyleOptionViewItem opt = ItemOption(table);
        // The cap keeps the time bounded for long tables; rows from 2000 on are not looked at.
        const int rows = std::min(model->rowCount(table->rootIndex()), 2000);
        for (int column = 0; column < model->columnCount(table->rootIndex()); ++column) {
            if (table->isColumnHidden(column))
                continue;
            const int given = table->columnWidth(column);
            for (int row = 0; row < rows; ++row) {
                // A cell that spans several columns has more room than its own column's width, so
                // the comparison would report it wrongly.
                if (table->isRowHidden(row) || table->columnSpan(row, column) > 1)
                    continue;
                const QModelIndex index = model->index(row, column, table->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                // The delegate that draws the cell is asked, so its margins and decorations count
                // as well as the text.
                const int needed = table->itemDelegateForIndex(index)->sizeHint(opt, index).width();
                if (needed > given)
                    Add(table, QStringLiteral("row %1 column %2 \"%3\"").arg(row).arg(column).arg(text),
                        needed, given);
            }
        }
    }

    // The first column of a tree: each shown item against the room its
    // column (and the view's visible width) leaves it.
    void CheckTree(QTreeView* tree)
    {
        QAbstractItemModel* model = tree->model();
        if (!model || tree->isColumnHidden(0))
            return;
        const QStyleOptionViewItem opt = ItemOption(tree);
        const int viewWidth = tree->viewport()->width();
        QModelIndex index = model->index(0, 0, tree->rootIndex());
        // indexBelow steps through the rows as shown, entering only expanded branches, and gives
        // an invalid index after the last one. An empty model gives an invalid first index, so the
        // loop does not start. The limit of 5000 also counts items without text.
        for (int n = 0; index.isValid() && n < 5000; ++n, index = tree->indexBelow(index)) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QRect r = tree->visualRect(index);
            // visualRect is in viewport coordinates, the column already
            // scrolled; only what reaches the viewport's right edge shows.
            const int given = std::min(r.right() + 1, viewWidth) - r.left();
            const int needed = tree->itemDelegateForIndex(index)->sizeHint(opt, index).width();
            if (needed > given)
                Add(tree, text, needed, given);
        }
    }
};

void Walk(QWidget* w, TFinder& finder)
{
    // A hidden widget ends the walk of its whole branch, so pages of a tab or stack that are not
    // current are not checked; a caller has to bring each page to the front first.
    if (!w->isVisible())
        return;
    finder.Check(w);
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
            Walk(cw, finder);
}

} // namespace

QString WidgetPath(const QWidget* widget)
{
    QStringList parts;
    // Climbs from the widget to its window and stops there, even when the window has a parent. The
    // widget itself and the window always get a part, named or not: an unnamed label in "Group" of
    // "Dialog" gives "Dialog/Group/QLabel".
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            name = QString::fromLatin1(w->metaObject()->className());
        // Scroll areas and stacks add viewports and pages nobody names.
        if (parts.isEmpty() || w->isWindow() || !w->objectName().isEmpty())
            parts.prepend(name);
    }
    return parts.join(QLatin1Char('/'));
}

std::vector<TCutText> FindCutTexts(QWidget* window)
{
    // One finder serves the whole walk, so the entries come out parent before child, in the order
    // of the children lists.
    TFinder finder;
    Walk(window, finder);
    return finder.Cuts;
}

QString DescribeCutTexts(const std::vector<TCutText>& cuts)
{
    QStringList lines;
    for (const TCutText& c : cuts)
        lines << QStringLiteral("%1: \"%2\" needs %3 px, gets %4")
                     .arg(c.Widget, c.Text)
                     .arg(c.Needed)
                     .arg(c.Given);
    return lines.join(QLatin1Char('\n'));
}
