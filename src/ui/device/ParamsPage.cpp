/*
 * Shows a device's parameter groups as a tree and the visible parameters of the chosen group as
 * table rows. SetDevice drops the old rows and refills the tree. That selects the first group with
 * something to show and passes through ShowGroup, which gathers GridParams, to ResizeGrid, which
 * hands them to the model and raises OnChange. The tree nodes and GridParams hold plain pointers
 * into the device, so OnRowsChanging must be raised before the rows are replaced. Polling,
 * repainting, copying and help all find their parameter by using the table row as an index into
 * GridParams.
 */
#include "ui/device/ParamsPage.h"

#include "app/IniFile.h"
#include "model/KtParam.h"
#include "ui/app/KtApplication.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// A group node carries its group's address as an integer under Qt::UserRole. The root node carries
// nothing there, which reads back as 0 and so gives a null group.
const TKtGroup* GroupOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<const TKtGroup*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// A group that is not shown counts as 0 even if some of its parameters would be shown, so
// FillParTree needs only this one test to leave out both hidden and empty groups.
int VisibleParamCount(const TKtGroup& group)
{
    if (!IsShown(group))
        return 0;
    int n = 0;
    for (const auto& param : group)
        if (IsShown(*param))
            ++n;
    return n;
}

} // namespace

TParamsPage::TParamsPage(TParamAccess* access, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ParametersSheet"));
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    ParTree = new QTreeWidget(Splitter1);
    ParTree->setObjectName(QStringLiteral("ParTree"));
    ParTree->setHeaderHidden(true);
    ParTree->setColumnCount(1);
    ParTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParTree->setRootIsDecorated(true);
    Grid = new QTableView(Splitter1);
    Grid->setObjectName(QStringLiteral("Grid"));
    GridModel = new TParamGridModel(Grid);
    GridModel->SetAccess(access);
    GridDelegate = new TParamGridDelegate(Grid);
    GridDelegate->SetMotorImage(LoadMotorImage());
    Grid->setModel(GridModel);
    Grid->setItemDelegate(GridDelegate);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->setShowGrid(true);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Widths until the settings file has some of its own.
    // Id, Addr, Description, Value (with its list text), Units, Default, RW, Note.
    const int widths[] = { 110, 60, 290, 190, 60, 80, 40, 150 };
    // The loop runs over the model's columns, so the array above must have a width for each of
    // them, in the model's order.
    for (int i = 0; i < GridModel->columnCount(); ++i)
        Grid->setColumnWidth(i, widths[i]);
    Splitter1->addWidget(ParTree);
    Splitter1->addWidget(Grid);
    Splitter1->setStretchFactor(1, 1);
    SetFirstPaneWidth(Splitter1, ParTreeWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    connect(
        ParTree, &QTreeWidget::itemSelectionChanged, this, [this] { Guarded([this] { ParTreeChange(); }); });
}

TParamsPage::~TParamsPage()
{
    // Nothing reaches this page's members while its children go, and the
    // model paints no rows of a description that may be gone.
    ParTree->disconnect(this);
    GridModel->SetParams({});
}

void TParamsPage::SetDevice(TKtDevice* device)
{
    // Whoever polls must let go of the old rows first, because they point into the device that is
    // being replaced.
    if (OnRowsChanging)
        OnRowsChanging();
    FDevice = device;
    GridParams.clear();
    GridModel->SetParams({});
    if (!device)
        CurrentGroup = -1;
    FillParTree();
    // Needed for a device without any group to show, where FillParTree never reaches ShowGroup. In
    // the other case the table is simply set again and OnChange is raised a second time.
    ResizeGrid();
}

void TParamsPage::FillParTree()
{
    // clear() and setCurrentItem() would otherwise report selection changes in mid-build. The
    // blocker lasts until the method returns, which is why ParTreeChange is called directly at the
    // end.
    const QSignalBlocker block(ParTree);
    ParTree->clear();
    if (!FDevice)
        return;
    auto* root = new QTreeWidgetItem(ParTree, QStringList(Utf8(FDevice->GetTitle())));
    bool selected = false;
    for (const auto& group : FDevice->Groups) {
        if (VisibleParamCount(*group) == 0)
            continue;
        // A hidden group gets this far only when IsShown lets it through, and the mark sets it
        // apart. Others get a space: name "A" and title "Motor" read " A : Motor".
        const std::string mark = group->Hidden ? "\u2726" : " ";
        auto* node
            = new QTreeWidgetItem(root, QStringList(Utf8(mark + group->Name + " : " + group->GetTitle())));
        // The node does not own the group. The pointer holds only as long as the device does, so
        // the tree has to be refilled whenever the device changes.
        node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(group.get())));
        node->setToolTip(0, node->text(0));
        if (!selected) {
            ParTree->setCurrentItem(node);
            selected = true;
        }
    }
    root->setExpanded(true);
    // The signals were held back while the tree was half built.
    if (selected)
        ParTreeChange();
}

void TParamsPage::ParTreeChange()
{
    ShowGroup();
}

// Takes the selected node, or the current one when nothing is selected. The root names no group,
// so choosing it leaves the table as it was.
void TParamsPage::ShowGroup()
{
    const QList<QTreeWidgetItem*> selection = ParTree->selectedItems();
    QTreeWidgetItem* node = selection.isEmpty() ? ParTree->currentItem() : selection.first();
    const TKtGroup* group = GroupOf(node);
    if (!node || node->childCount() != 0 || !group || !FDevice)
        return;
    // The node's pointer is only compared here. The match gives the index that CurrentGroup keeps,
    // and through it a group that may be modified.
    for (int i = 0; i < FDevice->Groups.Count(); ++i)
        if (FDevice->Groups.Items(i) == group)
            CurrentGroup = i;
    TKtGroup* shown = FDevice->Groups.Items(CurrentGroup);
    shown->ResetStates();
    // The new rows are gathered aside, so GridParams stays whole until OnRowsChanging has been
    // raised and the swap itself is short.
    std::vector<TKtParam*> params;
    for (const auto& param : *shown)
        if (IsShown(*param))
            params.push_back(param.get());
    // The thread must not see the old rows while the table changes.
    if (OnRowsChanging)
        OnRowsChanging();
    GridParams = std::move(params);
    ResizeGrid();
}

void TParamsPage::ResizeGrid()
{
    if (!FDevice) {
        GridModel->SetParams({});
    } else {
        Grid->scrollToTop();
        GridModel->SetParams(GridParams);
        // Makes CurrentParam and the help texts follow the new group at once instead of waiting
        // for a click.
        if (!GridParams.empty())
            Grid->setCurrentIndex(GridModel->index(0, 0));
    }
    if (OnChange)
        OnChange();
}

std::vector<TKtParam*> TParamsPage::PolledParams() const
{
    // The visible rows and the one partly shown below them.
    int first = 0;
    int visible = 0;
    VisibleTableRows(Grid, first, visible);
    // The last row is included. With first 5, visible 10 and 12 parameters it is min(15, 11) = 11,
    // so rows 5 to 11 are polled. Without parameters it is -1 and the list stays empty.
    const int last = std::min(first + visible, static_cast<int>(GridParams.size()) - 1);
    std::vector<TKtParam*> list;
    for (int i = first; i <= last; ++i)
        list.push_back(GridParams[static_cast<size_t>(i)]);
    return list;
}

void TParamsPage::RefreshValues()
{
    int first = 0;
    int visible = 0;
    VisibleTableRows(Grid, first, visible);
    // Goes one row further than PolledParams: with first 0 and visible 10 it looks at rows 0 to
    // 11, if there are that many.
    const int last = std::min(first + visible + 1, static_cast<int>(GridParams.size()) - 1);
    for (int i = first; i <= last; ++i) {
        TKtParam* param = GridParams[static_cast<size_t>(i)];
        // A row whose ChangeMark is still above zero is painted again even though no new value
        // came in.
        if (param->Updated || param->ChangeMark > 0) {
            // Cleared before the repaint is requested, so that an update arriving afterwards is
            // not wiped out.
            param->Updated = false;
            GridModel->RepaintRow(i);
        }
    }
}

TKtParam* TParamsPage::CurrentParam() const
{
    const QModelIndex current = Grid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || row >= static_cast<int>(GridParams.size()))
        return nullptr;
    return GridParams[static_cast<size_t>(row)];
}

// Writes one line per selected row, a "1," and the address, with carriage returns between them:
// addresses 100 and 101 give "1,100\r1,101". Lines follow the order of the selection ranges.
// Without a selection the clipboard receives an empty text.
void TParamsPage::CopyItems()
{
    std::string text;
    bool first = true;
    for (const QItemSelectionRange& range : Grid->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < static_cast<int>(GridParams.size())) {
                text += (first ? "1," : "\r1,")
                    + std::to_string(GridParams[static_cast<size_t>(row)]->AddrValue());
                first = false;
            }
    QApplication::clipboard()->setText(Utf8(text));
}

void TParamsPage::LoadLayout(TIniFile& ini)
{
    // The present width is the default, so a column without a stored value stays as it is.
    for (int i = 0; i < GridModel->columnCount(); ++i)
        Grid->setColumnWidth(
            i, ini.ReadInteger("GRID", "COLWIDTH" + std::to_string(i), Grid->columnWidth(i)));
    const int client = window()->width();
    // Without a stored width the group names decide, in whichever language.
    int tree = ini.ReadInteger("PTREE", "WIDTH5", std::max(ParTreeWidth, TreeWidthForItems(ParTree)));
    // Keeps the table from being squeezed out when the window is smaller than the stored width
    // expects. In a window 800 wide, 780 is kept and 790 becomes 200.
    if (tree > client - 20)
        tree = client / 4;
    SetFirstPaneWidth(Splitter1, tree);
}

void TParamsPage::SaveLayout(TIniFile& ini) const
{
    for (int i = 0; i < GridModel->columnCount(); ++i)
        ini.WriteInteger("GRID", "COLWIDTH" + std::to_string(i), Grid->columnWidth(i));
    ini.WriteInteger("PTREE", "WIDTH5", FirstPaneWidth(Splitter1));
}

QWidget* TParamsPage::FocusWidget() const
{
    return Grid;
}

// The topic is the name of the parameter in the current row. Without a current row both help
// methods return an empty string.
std::string TParamsPage::HelpTopic() const
{
    const TKtParam* param = CurrentParam();
    return param ? param->Name : std::string();
}

std::string TParamsPage::HelpText() const
{
    const TKtParam* param = CurrentParam();
    return param ? ParamHelpText(*param) : std::string();
}
