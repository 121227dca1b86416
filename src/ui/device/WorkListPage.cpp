/*
 * Shows a list of register addresses, kept as texts, as a table beside a tree of the device's
 * parameters. The caller owns the list, and the page and its model work on it by reference. The
 * methods that edit it change the vector first, then call SetupWorkGrid so the view follows, then
 * DoChange so the window hears of it. Nothing stores which parameter an entry stands for:
 * painting, copying, polling and help each ask the model's EntryParam, which looks the address up
 * in the current device. Reading the stored list also decides whether WriteStoredWorkList may
 * later replace that file.
 */
#include "ui/device/WorkListPage.h"

#include "app/IniFile.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "files/WorkList.h"
#include "model/KtParam.h"
#include "ui/app/GridSelection.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/ParamsPage.h"
#include "ui/dialogs/ParamSelectDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

// A const at namespace level is normally private to its source file. The extern declaration in the
// header included above is what makes this one visible elsewhere.
const QColor WorkEvenRowColor(230, 255, 255);

namespace
{

// The parameter table's column that shows the same field.
int ParamColumn(int column)
{
    // The entries must stand in the order of TWorkGridColumn. A column added to the enum but not
    // here would be filled with 0 and show whichever parameter column has that number.
    static const int map[WorkGridColumnCount]
        = { pgcId, pgcDescription, pgcValue, pgcUnits, pgcDefault, pgcNote };
    return column >= 0 && column < WorkGridColumnCount ? map[column] : -1;
}

// Gives the horizontal part only; data() and the delegate add the vertical centring. WorkCellPaint
// overrides it for values that contain a colon.
Qt::Alignment WorkColumnAlignment(int column)
{
    switch (column) {
    case wgcValue:
    case wgcDefault:
        return Qt::AlignRight;
    case wgcUnits:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// Only parameter leaves carry a pointer. The root and the group nodes give null, which is how
// WorkTreeDblClick tells them from a parameter.
const TKtParam* NodeParam(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<const TKtParam*>(item->data(0, Qt::UserRole).value<quintptr>());
}

} // namespace

// ---- model ---------------------------------------------------------------------------

TWorkGridModel::TWorkGridModel(std::vector<std::string>& entries, QObject* parent)
    : QAbstractTableModel(parent)
    , FEntries(entries)
{
}

// The entry is looked up again on every call and nothing is cached, so a changed list or device
// takes effect at once and no pointer into an earlier device is left behind in the model.
TKtParam* TWorkGridModel::EntryParam(int row) const
{
    if (!FDevice || !IsEntryRow(row))
        return nullptr;
    int32_t address = 0;
    if (!TryStrToInt(FEntries[static_cast<size_t>(row)], address))
        return nullptr;
    try {
        return FDevice->FindParamByAddress(address);
    } catch (const std::exception&) {
        // A description with a damaged address names no entry.
        return nullptr;
    }
}

QString TWorkGridModel::CellText(int row, int column) const
{
    if (!IsEntryRow(row) || column < 0 || column >= WorkGridColumnCount)
        return QString();
    // A parameter whose text cannot be made shows the exception's message in its cell. The
    // delegate does not take that path: WorkCellPaint puts the message in Error instead.
    if (const TKtParam* param = EntryParam(row)) {
        try {
            return ParamCellShownText(FAccess, *param, ParamColumn(column));
        } catch (const std::exception& e) {
            return Utf8(e.what());
        }
    }
    // Reached when the entry names no parameter of this device. An entry "999" shows "?" as its Id
    // and "Unknown parameter at 999" as its description, and the other columns stay empty.
    switch (column) {
    case wgcId:
        return QStringLiteral("?");
    case wgcDescription:
        return tr("Unknown parameter at") + QLatin1Char(' ') + Utf8(FEntries[static_cast<size_t>(row)]);
    default:
        return QString();
    }
}

// The list is edited from outside the model, and rowCount reads its size directly, so the views
// have to be told after each edit. A reset also makes them forget the current cell and the
// selection, which SetupWorkGrid allows for.
void TWorkGridModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void TWorkGridModel::RepaintRow(int row)
{
    // The trailing row passes this test too, as rowCount includes it. Any other row outside the
    // table is ignored.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, WorkGridColumnCount - 1), { Qt::DisplayRole });
}

int TWorkGridModel::rowCount(const QModelIndex& parent) const
{
    // An empty list still has one row, the trailing one. A valid parent has no rows, since the
    // table is flat.
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size()) + 1;
}

int TWorkGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : WorkGridColumnCount;
}

QVariant TWorkGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(WorkColumnAlignment(index.column()) | Qt::AlignVCenter);
    // Only the value column has a tip, and only on rows that name a parameter. Other cells fall
    // through to the empty variant.
    if (role == Qt::ToolTipRole && index.column() == wgcValue) {
        if (const TKtParam* param = EntryParam(index.row()))
            return ValueToolTip(FAccess, *param);
    }
    return QVariant();
}

QVariant TWorkGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles come from the parameter table, so a column reads the same on both pages.
    if (role == Qt::DisplayRole)
        return TParamGridModel::ColumnHeader(ParamColumn(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

Qt::ItemFlags TWorkGridModel::flags(const QModelIndex& index) const
{
    // The trailing row can be selected like the others. It has to be able to become the current
    // cell, since EditItem adds entries from there.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- painting ------------------------------------------------------------------------

TCellPaint WorkCellPaint(
    const TWorkGridModel& model, int row, int column, bool highlighted, const QPalette& palette)
{
    TCellPaint cell;
    // With the shift by one, row 0 gives 1 % 2 = 1 and the base colour, and row 1 gives 0 and the
    // tint. A highlighted cell has no tint.
    if (highlighted) {
        cell.Brush = palette.color(QPalette::Highlight);
        cell.Pen = palette.color(QPalette::HighlightedText);
    } else {
        // The header counts as row 0, so the first data row is odd.
        cell.Brush = (row + 1) % 2 == 0 ? WorkEvenRowColor : palette.color(QPalette::Base);
        cell.Pen = palette.color(QPalette::Text);
    }
    cell.Align = WorkColumnAlignment(column);
    const TKtParam* param = model.EntryParam(row);
    // Comes after the highlight on purpose of order: a value that is not current keeps this
    // background even while selected, and only its pen shows the highlight. Write-only parameters
    // are exempt, as they have no value to read back.
    if (param && column == wgcValue && !param->IsWriteOnly() && !param->IsCurrent())
        cell.Brush = InvalidValueColor;
    if (param) {
        try {
            cell.Text = ParamCellShownText(model.Access(), *param, ParamColumn(column));
        } catch (const std::exception& e) {
            // Returns with the brush already set, so the delegate can still fill the cell although
            // there is no text or mark to draw.
            cell.Error = Utf8(e.what());
            return cell;
        }
    } else {
        cell.Text = model.CellText(row, column);
    }
    // A text such as "2:Ramp" starts at the left, while a plain "50.0" stays right-aligned like
    // the other figures.
    if (column == wgcValue && cell.Text.contains(QLatin1Char(':')))
        cell.Align = Qt::AlignLeft;
    if (param && column == wgcId && !param->MotorData.empty())
        cell.Mark = TCellPaint::Motor;
    return cell;
}

void TWorkGridDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painting rules need the work list model itself. With any other model in between, such as
    // a proxy, the cell is drawn in the standard way.
    const auto* model = qobject_cast<const TWorkGridModel*>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Paired with the restore after the catch, so the font, pen and clip set here do not leak into
    // the next cell, even when an exception cuts the drawing short.
    painter->save();
    try {
        // The focused cell counts as highlighted even when it is not part of the selection.
        const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        const int column = index.column();
        const TCellPaint cell = WorkCellPaint(*model, index.row(), column, highlighted, option.palette);
        painter->fillRect(option.rect, cell.Brush);
        // A failed cell is left as plain background, and the message is logged each time the cell
        // is painted.
        if (!cell.Error.isEmpty()) {
            Log("TDeviceForm.WorkGridDrawCell", "Exception : " + ToStd(cell.Error));
        } else {
            // The layout is borrowed from the parameter table. The Id column uses that of its Id
            // cells, and all the others share the one for descriptions.
            const TCellGeometry g = ParamCellGeometry(option.rect, column == wgcId ? pgcId : pgcDescription);
            painter->setFont(option.font);
            painter->setPen(cell.Pen);
            if (cell.Mark == TCellPaint::Motor && !g.Mark.isEmpty()) {
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                // Without an image from SetMotorImage a drawn one takes its place.
                painter->drawImage(g.Mark, FMotorImage.isNull() ? DrawnMotorImage(32) : FMotorImage);
            }
            if (!cell.Text.isEmpty() && g.Text.width() > 0) {
                const QFontMetrics metrics(option.font);
                const Qt::Alignment align
                    = FitAlignment(cell.Align, metrics.horizontalAdvance(cell.Text), g.Text.width());
                // The text is shortened with an ellipsis to the width of its area, and the clip
                // keeps anything that still sticks out away from the neighbouring cells.
                painter->setClipRect(g.Text);
                painter->drawText(g.Text, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                    metrics.elidedText(cell.Text, Qt::ElideRight, g.Text.width()));
            }
        }
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.WorkGridDrawCell", e);
    }
    painter->restore();
}

// ---- page ----------------------------------------------------------------------------

TWorkListPage::TWorkListPage(std::vector<std::string>& workList, TParamAccess* access, QWidget* parent)
    : QWidget(parent)
    , FWorkList(workList)
{
    setObjectName(QStringLiteral("WorkListSheet"));
    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    WorkTree = new QTreeWidget(Splitter2);
    WorkTree->setObjectName(QStringLiteral("WorkTree"));
    WorkTree->setHeaderHidden(true);
    WorkTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WorkGrid = new QTableView(Splitter2);
    WorkGrid->setObjectName(QStringLiteral("WorkGrid"));
    // The model receives a reference to the caller's vector, not a copy. That vector must
    // therefore outlive both the page and the model.
    WorkGridModel = new TWorkGridModel(FWorkList, WorkGrid);
    WorkGridModel->SetAccess(access);
    WorkGridDelegate = new TWorkGridDelegate(WorkGrid);
    WorkGridDelegate->SetMotorImage(LoadMotorImage());
    WorkGrid->setModel(WorkGridModel);
    WorkGrid->setItemDelegate(WorkGridDelegate);
    WorkGrid->verticalHeader()->hide();
    WorkGrid->verticalHeader()->setDefaultSectionSize(WorkGrid->fontMetrics().height() + 6);
    WorkGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    WorkGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    WorkGrid->horizontalHeader()->setHighlightSections(false);
    WorkGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WorkGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    WorkGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WorkGrid->setWordWrap(false);
    WorkGrid->setShowGrid(true);
    WorkGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // One width for each column of TWorkGridColumn, in its order, until LoadLayout finds stored
    // ones.
    const int widths[WorkGridColumnCount] = { 110, 290, 190, 60, 80, 150 };
    for (int i = 0; i < WorkGridColumnCount; ++i)
        WorkGrid->setColumnWidth(i, widths[i]);
    Splitter2->addWidget(WorkTree);
    Splitter2->addWidget(WorkGrid);
    Splitter2->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);
}

// The model must know the new device before the table is reset, because the reset makes the view
// ask for its cells again. The entries themselves are kept and now resolve against the new device.
// OnChange is not raised, as the list has not changed.
void TWorkListPage::SetDevice(TKtDevice* device)
{
    FDevice = device;
    WorkGridModel->SetDevice(device);
    FillWorkTree();
    SetupWorkGrid();
}

void TWorkListPage::FillWorkTree()
{
    WorkTree->clear();
    if (!FDevice)
        return;
    auto* root = new QTreeWidgetItem(WorkTree, QStringList(Utf8(FDevice->GetTitle())));
    for (const auto& group : FDevice->Groups) {
        if (!IsShown(*group))
            continue;
        QTreeWidgetItem* node = nullptr;
        for (const auto& param : *group) {
            if (!IsShown(*param))
                continue;
            // The group node is made only when its first visible parameter turns up, so a group
            // with nothing to show leaves no empty node behind.
            if (!node)
                node = new QTreeWidgetItem(root, QStringList(Utf8(group->Name + " : " + group->GetTitle())));
            auto* leaf
                = new QTreeWidgetItem(node, QStringList(Utf8(param->Name + " : " + param->GetTitle())));
            // Points into the device without owning anything, so the tree must be refilled when
            // the device changes.
            leaf->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(param.get())));
        }
    }
    root->setExpanded(true);
}

void TWorkListPage::SetupWorkGrid()
{
    // Read before the reset, which clears it. Afterwards only its row and column numbers are used,
    // and the row is limited to the rows left. If row 5 was current and two of five entries went,
    // the table has 4 rows and min(5, 3) makes the trailing row current.
    const QModelIndex current = WorkGrid->currentIndex();
    WorkGridModel->Reset();
    if (current.isValid())
        WorkGrid->setCurrentIndex(
            WorkGridModel->index(std::min(current.row(), WorkGridModel->rowCount() - 1), current.column()));
}

void TWorkListPage::ScrollToLast()
{
    const int last = WorkGridModel->rowCount() - 1;
    WorkGrid->scrollToBottom();
    // Stays in the current column. Without a current cell the column is -1 and becomes 0.
    const int column = std::max(0, WorkGrid->currentIndex().column());
    WorkGrid->setCurrentIndex(WorkGridModel->index(last, column));
}

// The table has to be reset before ScrollToLast, which takes its target from the new row count. An
// empty set of entries still moves to the trailing row and raises OnChange.
void TWorkListPage::AppendEntries(const std::vector<std::string>& entries)
{
    FWorkList.insert(FWorkList.end(), entries.begin(), entries.end());
    SetupWorkGrid();
    ScrollToLast();
    DoChange();
}

bool TWorkListPage::WorkTreeDblClick()
{
    const TKtParam* param = NodeParam(WorkTree->currentItem());
    if (!param)
        return false;
    // The address goes in as decimal text, the same form a typed or loaded entry has for
    // EntryParam.
    AppendEntries({ IntToStr(param->AddrValue()) });
    return true;
}

void TWorkListPage::MainRange(int& top, int& bottom) const
{
    MainSelectedRange(*WorkGrid, top, bottom);
}

// Rows that name no parameter are skipped, among them the trailing one. The address is written
// from the parameter, not from the entry's text, so two rows may give "1,100\r1,205".
std::string TWorkListPage::CopyText() const
{
    std::string text;
    bool first = true;
    for (const QItemSelectionRange& range : WorkGrid->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const TKtParam* param = WorkGridModel->EntryParam(row)) {
                text += (first ? "" : "\r") + std::string("1,") + IntToStr(param->AddrValue());
                first = false;
            }
    return text;
}

bool TWorkListPage::DeleteSelected()
{
    int top = -1;
    int bottom = -1;
    MainRange(top, bottom);
    const int count = static_cast<int>(FWorkList.size());
    // Keeps the trailing row out of the erase. With 4 entries and rows 2 to 4 selected, bottom
    // becomes 3 and entries 2 and 3 go. With only row 4 selected, top is above bottom and nothing
    // is removed.
    bottom = std::min(bottom, count - 1);
    if (top < 0 || top > bottom)
        return false;
    FWorkList.erase(FWorkList.begin() + top, FWorkList.begin() + bottom + 1);
    WorkGrid->clearSelection();
    SetupWorkGrid();
    DoChange();
    return true;
}

void TWorkListPage::PasteText(const std::string& text)
{
    const int row = WorkGrid->currentIndex().row();
    // Without a current cell the row is -1 and the lines go to the end. On the trailing row the
    // index equals the list's size, which is the end as well.
    const int index = row < 0 ? static_cast<int>(FWorkList.size()) : row;
    try {
        PasteWorkListLines(FWorkList, index, text);
    } catch (...) {
        // The lines before the bad one are in.
        SetupWorkGrid();
        DoChange();
        throw;
    }
    SetupWorkGrid();
    DoChange();
}

bool TWorkListPage::LoadWorkListFile(const std::string& fileName)
{
    bool valid = false;
    try {
        // The leading :: picks the free function from files/WorkList. Without it the name would
        // mean this method.
        valid = ::LoadWorkListFile(fileName, FWorkList);
    } catch (...) {
        // The list may already differ when the read fails, so the table and the window are brought
        // up to date before the error goes on to the caller.
        SetupWorkGrid();
        DoChange();
        throw;
    }
    SetupWorkGrid();
    DoChange();
    return valid;
}

void TWorkListPage::SaveWorkListFile(const std::string& fileName) const
{
    ::SaveWorkListFile(fileName, FDevice ? FDevice->Name : std::string(), FWorkList);
}

void TWorkListPage::ReadStoredWorkList()
{
    if (!FDevice)
        return;
    const std::string fileName = StoredWorkListName(FDevice->Name);
    // Read into a list of its own, so a failed read leaves the entries on screen untouched.
    std::vector<std::string> stored;
    try {
        stored = ::ReadStoredWorkList(fileName);
    } catch (...) {
        // Each file name is noted only once, however often its read fails. WriteStoredWorkList
        // refuses to write any file noted here.
        if (std::find(FUnreadableStores.begin(), FUnreadableStores.end(), fileName)
            == FUnreadableStores.end())
            FUnreadableStores.push_back(fileName);
        throw;
    }
    // A successful read lifts the bar, and the file may be written again.
    FUnreadableStores.erase(
        std::remove(FUnreadableStores.begin(), FUnreadableStores.end(), fileName), FUnreadableStores.end());
    // The stored entries are added behind those already present, not put in their place, so a
    // second read would list them twice.
    FWorkList.insert(FWorkList.end(), stored.begin(), stored.end());
    SetupWorkGrid();
    DoChange();
}

void TWorkListPage::WriteStoredWorkList() const
{
    // A window without a type has no list of its own to keep.
    if (!FDevice)
        return;
    const std::string fileName = StoredWorkListName(FDevice->Name);
    // The check goes by file name, so a list that failed to read for one device does not stop
    // another device's list from being saved.
    if (std::find(FUnreadableStores.begin(), FUnreadableStores.end(), fileName) != FUnreadableStores.end()) {
        Log("TDeviceForm.SaveGrid", "stored work list not read, kept as it is: " + fileName);
        return;
    }
    ::WriteStoredWorkList(fileName, FWorkList);
}

void TWorkListPage::DoChange()
{
    // Calling an empty std::function throws, so a page that nobody listens to has to be caught
    // here.
    if (OnChange)
        OnChange();
}

// ---- the page as the window sees it ----------------------------------------------

std::vector<TKtParam*> TWorkListPage::PolledParams() const
{
    int first = 0;
    int visible = 0;
    VisibleTableRows(WorkGrid, first, visible);
    // Limits the range to real entries and leaves out the trailing row. With 3 entries and room
    // for 10 rows it is min(10, 2) = 2. A parameter that stands on two visible rows is listed
    // twice.
    const int last = std::min(first + visible, static_cast<int>(FWorkList.size()) - 1);
    std::vector<TKtParam*> list;
    for (int row = first; row <= last; ++row)
        if (TKtParam* param = WorkGridModel->EntryParam(row))
            list.push_back(param);
    return list;
}

void TWorkListPage::RefreshValues()
{
    // Rows are matched by their entry, not by their place in the refresh
    // list: entries that name no parameter are not in that list, and one
    // parameter may stand on several rows.
    int first = 0;
    int visible = 0;
    VisibleTableRows(WorkGrid, first, visible);
    // Remembers what this pass has already cleared. If rows 1 and 4 name the same parameter, row 1
    // resets Updated, and row 4 is still repainted because the parameter is found in this set.
    std::set<TKtParam*> updated;
    for (int row = first; row <= first + visible && row < static_cast<int>(FWorkList.size()); ++row) {
        TKtParam* param = WorkGridModel->EntryParam(row);
        if (param && (param->Updated || updated.count(param))) {
            param->Updated = false;
            updated.insert(param);
            WorkGridModel->RepaintRow(row);
        }
    }
}

// The trailing row and entries that name no parameter give null, the same as having no current
// cell.
TKtParam* TWorkListPage::CurrentParam() const
{
    const QModelIndex current = WorkGrid->currentIndex();
    return current.isValid() ? WorkGridModel->EntryParam(current.row()) : nullptr;
}

void TWorkListPage::EditItem()
{
    const QModelIndex current = WorkGrid->currentIndex();
    // On a row that holds an entry this does nothing; only the trailing row opens the dialog.
    if (current.isValid() && !WorkGridModel->IsEntryRow(current.row()))
        AddItems();
}

void TWorkListPage::AddItems()
{
    if (!FDevice)
        return;
    TParamSelectDialog dialog(this);
    dialog.Setup(*FDevice);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string selected = dialog.SelectedAddresses();
    // The dialog returns addresses separated by carriage returns, so "100\r205" becomes two
    // entries. An empty answer is handled apart so that no split of an empty text can add a blank
    // entry.
    AppendEntries(selected.empty() ? std::vector<std::string>() : SplitString(selected, '\r'));
}

void TWorkListPage::CopyItems()
{
    QApplication::clipboard()->setText(Utf8(CopyText()));
}

void TWorkListPage::CutItems()
{
    CopyItems();
    DeleteSelected();
}

// PasteText throws its error on to the caller. This is where it ends, in the log and in a message
// to the user.
void TWorkListPage::PasteItems()
{
    try {
        PasteText(ToStd(QApplication::clipboard()->text()));
    } catch (const std::exception& e) {
        // The lines before the bad one stay; the user learns which it was.
        LogCaught("TDeviceForm.PasteCommand", e);
        ShowFailure(window(), nullptr, window()->windowTitle(), Utf8(e.what()));
    }
}

void TWorkListPage::LoadLayout(TIniFile& ini)
{
    // A column without a stored width keeps the one it has.
    for (int i = 0; i < WorkGridColumnCount; ++i)
        WorkGrid->setColumnWidth(
            i, ini.ReadInteger("WGRID", "COLWIDTH" + std::to_string(i), WorkGrid->columnWidth(i)));
    const int client = window()->width();
    // The page is hidden at first, so its splitter's own sizes mean nothing
    // yet: the tree's texts decide.
    int tree = ini.ReadInteger(
        "WTREE", "WIDTH5", std::max(TParamsPage::ParTreeWidth, TreeWidthForItems(WorkTree)));
    // The tree must leave at least 20 pixels of the window's width, or it falls back to a quarter:
    // in a window 1000 wide, 980 is kept and 990 becomes 250.
    if (tree > client - 20)
        tree = client / 4;
    SetFirstPaneWidth(Splitter2, tree);
}

void TWorkListPage::SaveLayout(TIniFile& ini) const
{
    for (int i = 0; i < WorkGridColumnCount; ++i)
        ini.WriteInteger("WGRID", "COLWIDTH" + std::to_string(i), WorkGrid->columnWidth(i));
    ini.WriteInteger("WTREE", "WIDTH5", FirstPaneWidth(Splitter2));
}

TPageFileType TWorkListPage::FileType() const
{
    // The macro only marks the text for translation and returns it unchanged. Whoever shows it has
    // to translate it in the "TDeviceForm" context.
    return { QT_TRANSLATE_NOOP("TDeviceForm", "Work list file"), "*.ktw" };
}

QWidget* TWorkListPage::FocusWidget() const
{
    return WorkGrid;
}

// Both help methods follow the current cell and return an empty string where it names no
// parameter.
std::string TWorkListPage::HelpTopic() const
{
    const TKtParam* param = CurrentParam();
    return param ? param->Name : std::string();
}

std::string TWorkListPage::HelpText() const
{
    const TKtParam* param = CurrentParam();
    return param ? ParamHelpText(*param) : std::string();
}
