/*
 * Shows and edits a parameter file: a tree of the device's parameters, a memo for free comments,
 * and a grid with the file's values next to the device's. The grid model holds no rows of its own
 * but reads the frame's Entries, so a change in their number must be followed by UpdateGrid. Tree
 * double clicks, pasting and the small editors insert text lines through ParseLines, while
 * AddItems fills Entries itself. DoChange announces changes, and Modified compares the content
 * with the snapshot taken at construction, load or save. Transfers run over the same entries in a
 * progress job.
 */
#include "ui/files/ParamFileFrm.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/ModbusCodes.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "files/DeviceBackup.h"
#include "files/ParamTransfer.h"
#include "ui/app/GridSelection.h"
#include "ui/app/KtApplication.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"
#include "ui/device/ParamColumnTexts.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/files/CommentEditFrm.h"
#include "ui/files/DelayEditFrm.h"
#include "ui/files/FunctionEditDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{

// Indexed by grid column: Id, Description, Value, Units, Device value, Default, Comment. The bare
// column numbers in the model, the delegate and the editing methods follow the same order.
const int DesignColumnWidths[TParamFileFrame::ColumnCount] = { 90, 200, 90, 50, 100, 70, 160 };
constexpr int DesignTreeWidth = 200;
constexpr int DesignMemoHeight = 60;
const QColor FileEvenRowColor(240, 245, 255);
const QColor LineColor(0xC0, 0xC0, 0xC0);

// The nodes of the device and of the groups carry no data, so their empty variant reads as 0 and
// the result is null for them, as it is for no node. The pointer is not owned and holds as long as
// the device the tree was filled from.
TKtParam* ParamOfNode(const QTreeWidgetItem* node)
{
    if (!node)
        return nullptr;
    return reinterpret_cast<TKtParam*>(node->data(0, Qt::UserRole).value<quintptr>());
}

// A value text of the model; a coefficient that cannot be evaluated shows
// its message rather than failing the paint, one that waits for a parameter
// without a value is unknown.
template <class F> QString SafeText(F f)
{
    try {
        return Utf8(f());
    } catch (const EKtValueUnknown&) {
        return UnknownValueText;
    } catch (const std::exception& e) {
        return Utf8(e.what());
    }
}

} // namespace

// ---- model ------------------------------------------------------------------------

TParamFileModel::TParamFileModel(TParamFileFrame* frame)
    : QAbstractTableModel(frame)
    , FFrame(frame)
{
}

// One row more than there are entries: the last, empty row is where the user adds entries at the
// end. A table has no child rows, hence 0 for a valid parent.
int TParamFileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FFrame->Entries.Count() + 1;
}

int TParamFileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TParamFileFrame::ColumnCount;
}

// The special entries are recognised before a parameter is looked up, so what remains without a
// parameter is an unknown address. The range check also covers rows the view still asks for after
// entries were removed but before UpdateGrid has run.
TParamFileModel::TKind TParamFileModel::Kind(int row) const
{
    if (row < 0 || row >= FFrame->Entries.Count())
        return EmptyRow;
    const TParamListItem& e = *FFrame->Entries[row];
    if (e.IsComment())
        return CommentRow;
    if (e.IsDelay())
        return DelayRow;
    if (e.IsCondition())
        return ConditionRow;
    return FFrame->RowParam(row) ? ParamRow : UnknownRow;
}

// Comment, pause and condition rows put their whole text into column 0, because UpdateGrid spans
// that cell over the row. Every other column is empty for them.
QString TParamFileModel::CellText(int row, int column) const
{
    const TKind kind = Kind(row);
    if (kind == EmptyRow)
        return QString();
    const TParamListItem& e = *FFrame->Entries[row];
    switch (kind) {
    case CommentRow:
        return column == 0 ? Utf8(e.Comment) : QString();
    // Pauses are stored in tenths of a second, so a value of 15 is shown as 1.5.
    case DelayRow:
        return column == 0 ? TParamFileFrame::tr("Pause") + QLatin1Char(' ')
                + Utf8(FloatToStr(e.Value / 10.0)) + QLatin1Char(' ') + TParamFileFrame::tr("sek.")
                           : QString();
    case ConditionRow:
        return column == 0 ? Utf8(ConditionToText(e.Comment, TFunctionEditDialog::Words())) : QString();
    case UnknownRow:
        if (column == 0)
            return QStringLiteral("?");
        if (column == 1)
            return TParamFileFrame::tr("Unknown parameter at") + QLatin1Char(' ') + Utf8(e.Address);
        return column == 6 ? Utf8(e.Comment) : QString();
    default:
        break;
    }
    TKtParam* p = FFrame->RowParam(row);
    // Painting codes with the stored values only: it never reads the drive.
    TDeviceContext* context = FFrame->Context();
    TCachedParamAccess stored(context ? context->Device : nullptr);
    TParamAccess* ctx = &stored;
    switch (column) {
    case 0:
        return Utf8(p->Name);
    case 1:
        return Utf8(p->GetTitle());
    case 2:
        // Column 2 formats the value held in the file entry, column 4 the one held in the device's
        // parameter; both use the same parameter description.
        return SafeText([&] { return ::ValueText(ctx, *p, e.Value, false); });
    case 3:
        return Utf8(p->GetUnits());
    case 4:
        // The error code is shown only while the value is not valid; otherwise the column shows
        // the last value the parameter holds.
        if (!p->Valid && p->ErrorCode != 0)
            return Utf8(ModbusErrorCellText(p->ErrorCode));
        return SafeText([&] { return ::ValueText(ctx, *p, p->Value, true); });
    case 5:
        return Utf8(p->Default);
    case 6:
        return Utf8(e.Comment);
    default:
        return QString();
    }
}

QVariant TParamFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, column);
    case KindRole:
        return static_cast<int>(Kind(row));
    case MotorRole: {
        const TKtParam* p = FFrame->RowParam(row);
        return p && !p->MotorData.empty();
    }
    case StaleRole: {
        // The state of a value concerns the device column of parameter rows alone; for every other
        // cell the pointer stays null and the role yields false.
        const TKtParam* p = Kind(row) == ParamRow && column == 4 ? FFrame->RowParam(row) : nullptr;
        return p && ShowsStaleValue(*p);
    }
    case Qt::ToolTipRole: {
        const TKtParam* p = Kind(row) == ParamRow && column == 4 ? FFrame->RowParam(row) : nullptr;
        return p ? ValueStateToolTip(*p) : QString();
    }
    case Qt::FontRole: {
        QFont font = FFrame->PLGrid ? FFrame->PLGrid->font() : QFont();
        const TKind kind = Kind(row);
        if (kind == CommentRow) {
            font.setBold(true);
            font.setItalic(true);
        } else if (kind == DelayRow || kind == ConditionRow) {
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setBold(true);
        } else if (kind == ParamRow && column == 2) {
            // A file value that differs from the device's is bold. Both sides are compared as raw
            // numbers, so the formatting of the texts plays no part.
            const TKtParam* p = FFrame->RowParam(row);
            font.setBold(FFrame->Entries[row]->Value != p->Value);
        } else if (kind == ParamRow && column == 4) {
            font.setItalic(true);
        }
        return font;
    }
    case Qt::TextAlignmentRole: {
        const TKind kind = Kind(row);
        if (kind == CommentRow || kind == DelayRow || kind == ConditionRow)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        // A device value whose text contains ':' is aligned left like a text; the others are
        // aligned right as numbers. The file value in column 2 is aligned right in either case.
        if (column == 2 || (column == 4 && !CellText(row, column).contains(QLatin1Char(':'))))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (column == 3 || column == 5)
            return QVariant(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return QVariant();
    }
}

QVariant TParamFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return TParamFileFrame::tr("Id");
    case 1:
        return TParamFileFrame::tr("Description");
    case 2:
        return TParamFileFrame::tr("Value");
    case 3:
        return TParamFileFrame::tr("Units");
    case 4:
        return TParamFileFrame::tr("Device value");
    case 5:
        return TParamFileFrame::tr("Default");
    case 6:
        return TParamFileFrame::tr("Comment");
    default:
        return QVariant();
    }
}

// A reset makes the view forget its selection and current cell. UpdateGrid saves and restores
// both, so changes in the number of entries should go through it and not call this directly.
void TParamFileModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// Announces changed contents of one row and leaves selection and scrolling alone. It suits edits
// that keep the number of rows and the kind of the row.
void TParamFileModel::RepaintRow(int row)
{
    emit dataChanged(index(row, 0), index(row, TParamFileFrame::ColumnCount - 1));
}

// ---- delegate ---------------------------------------------------------------------

TParamFileDelegate::TParamFileDelegate(TParamFileFrame* frame)
    : QStyledItemDelegate(frame)
    , FFrame(frame)
{
}

// Paints the cell completely, from background to border, without the base class. The special kinds
// get no image square and no right pad, since they are one text running across the grid.
void TParamFileDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const auto kind = static_cast<TParamFileModel::TKind>(index.data(TParamFileModel::KindRole).toInt());
    const bool special = kind == TParamFileModel::CommentRow || kind == TParamFileModel::DelayRow
        || kind == TParamFileModel::ConditionRow;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // The background has an order of precedence: selection, then a stale device value, then the
    // stripe. With the header counted as row 0, model row 0 stays plain and model row 1 is tinted.
    QColor back = pal.color(QPalette::Base);
    if (selected)
        back = pal.color(QPalette::Highlight);
    else if (index.data(TParamFileModel::StaleRole).toBool())
        back = InvalidValueColor; // the device value is not the drive's current one
    else if ((row + 1) % 2 == 0) // the grid's row numbers count the header as 0
        back = FileEvenRowColor;
    painter->save();
    // A special row is one cell spanning every column (the view's span).
    const QRect cell = option.rect;
    painter->fillRect(cell, back);
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    QRect textRect = cell.adjusted(2, 0, -2, 0);
    // The square as wide as the row is high stays reserved even without a motor image, so the
    // names in column 0 line up.
    if (column == 0 && kind != TParamFileModel::EmptyRow && !special) {
        const QRect square(cell.left(), cell.top(), cell.height(), cell.height());
        if (index.data(TParamFileModel::MotorRole).toBool() && !FFrame->MotorImage.isNull())
            painter->drawPixmap(square, FFrame->MotorImage);
        textRect.setLeft(square.right() + 2);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    if (!special && (column == 2 || column == 4) && (align & Qt::AlignRight))
        textRect.setRight(cell.right() - RightPad);
    const QFontMetrics fm(painter->font());
    // A text too wide for its cell is aligned left before it is cut, so that its beginning stays
    // readable and the dots stand at its end.
    if (fm.horizontalAdvance(text) > textRect.width())
        align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    painter->drawText(
        textRect, align | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, textRect.width()));
    // The view's own grid is switched off, so the right and bottom lines are drawn here for each
    // cell.
    painter->setPen(LineColor);
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

// The width must follow paint(): a change to the margins, the square or the pad there has to be
// repeated here, or fitted columns would cut their texts.
QSize TParamFileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int column = index.column();
    const auto kind = static_cast<TParamFileModel::TKind>(index.data(TParamFileModel::KindRole).toInt());
    const bool special = kind == TParamFileModel::CommentRow || kind == TParamFileModel::DelayRow
        || kind == TParamFileModel::ConditionRow;
    const QVariant font = index.data(Qt::FontRole);
    const QFontMetrics fm(font.canConvert<QFont>() ? font.value<QFont>() : option.font);
    // paint()'s geometry: 2 pixels each side, the square before the Id, the
    // pad right of the right-aligned values.
    int width = fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4;
    // The square is as wide as the row is high, plus one pixel: a row of 24 pixels adds 25 to the
    // text's width and margins.
    if (column == 0 && kind != TParamFileModel::EmptyRow && !special)
        width += (FFrame->PLGrid ? FFrame->PLGrid->rowHeight(index.row()) : size.height()) + 1;
    const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // The pad replaces the 2 pixels already counted for the right margin, hence the subtraction.
    if (!special && (column == 2 || column == 4) && (align & Qt::AlignRight))
        width += RightPad - 2;
    size.setWidth(width);
    return size;
}

// ---- view -------------------------------------------------------------------------

TParamFileFrame::TParamFileFrame(QWidget* owner, TDeviceContext* context)
    : TFileFrame(owner)
    , FContext(context)
{
    setObjectName(QStringLiteral("ParamFileFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(Splitter1);
    PLTree = new QTreeWidget(Splitter1);
    PLTree->setObjectName(QStringLiteral("PLTree"));
    PLTree->setHeaderHidden(true);
    PLTree->setRootIsDecorated(true);
    PLTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* right = new QWidget(Splitter1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ToolBar1 = new QToolBar(right);
    rightLayout->addWidget(ToolBar1);
    Splitter2 = new QSplitter(Qt::Vertical, right);
    rightLayout->addWidget(Splitter2);
    PLMemo = new QPlainTextEdit(Splitter2);
    PLMemo->setObjectName(QStringLiteral("PLMemo"));
    PLMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    PLGrid = new QTableView(Splitter2);
    PLGrid->setObjectName(QStringLiteral("PLGrid"));
    GridModel = new TParamFileModel(this);
    PLGrid->setModel(GridModel);
    PLGrid->setItemDelegate(new TParamFileDelegate(this));
    PLGrid->setShowGrid(false);
    PLGrid->verticalHeader()->hide();
    PLGrid->verticalHeader()->setDefaultSectionSize(PLGrid->fontMetrics().height() + 6);
    PLGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    PLGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    PLGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PLGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PLGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    PLGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    Splitter2->setStretchFactor(1, 1);
    Splitter1->setStretchFactor(1, 1);
    // The handler can throw while it parses the inserted line, so it runs inside Guarded rather
    // than directly in the slot.
    connect(PLTree, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { PLTreeDblClick(); }); });
    connect(PLMemo, &QPlainTextEdit::textChanged, this, [this] { DoChange(); });
    connect(PLGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { GridSelectionChange(); });

    const std::string motor = (std::filesystem::u8path(ImagesFolder()) / "motor.png").u8string();
    MotorImage.load(Utf8(motor));

    retranslateUi();
    // Gives the grid its first rows and spans even without a device; SetDevice below fills the
    // tree and updates the grid once more.
    UpdateGrid();
    SelectedParamName.clear();
    SetDevice(FContext ? FContext->Device : nullptr);
    // After the tree and the device are known: their texts set the widths.
    LoadLayout();
    // The starting content is the first snapshot, so a new view does not count as modified.
    FSavedContent = ContentText();
}

// The layout is saved first, because the widths are read from the widgets that are deleted below.
// An exception is caught and logged, since one leaving a destructor would end the program.
TParamFileFrame::~TParamFileFrame()
{
    try {
        SaveLayout();
    } catch (const std::exception& e) {
        LogCaught("TParamFileFrame.Destroy", e);
    }
    // The grid asks the model (and so the entries) while it goes: it goes
    // while they still exist.
    delete Splitter1;
    Splitter1 = nullptr;
    PLTree = nullptr;
    PLMemo = nullptr;
    PLGrid = nullptr;
    ToolBar1 = nullptr;
    Splitter2 = nullptr;
}

void TParamFileFrame::retranslateUi()
{
    PLMemo->setPlaceholderText(tr("Write comments there"));
    PLMemo->setToolTip(tr("Write comments there"));
    // The model translates the column titles whenever it is asked, so the header needs no new
    // texts, only the signal to ask again.
    GridModel->headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TParamFileFrame::changeEvent(QEvent* event)
{
    TFileFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The titles were copied into the tree items when they were made, so the tree is built
        // anew; the grid asks for its texts while painting and only needs a repaint.
        FillTree();
        PLGrid->viewport()->update();
    }
}

TKtDevice* TParamFileFrame::Device() const
{
    return FContext ? FContext->Device : nullptr;
}

// Looks the parameter up afresh on each call, so the result follows a change of device. It is null
// for the empty last row and for entries that name no known parameter, and callers have to check
// it.
TKtParam* TParamFileFrame::RowParam(int row) const
{
    if (row < 0 || row >= Entries.Count())
        return nullptr;
    return EntryParam(*Entries[row], Device());
}

// An action given as null is left out. The expanding spacer takes the free width and so pushes the
// close action to the far end of the bar.
void TParamFileFrame::SetToolActions(QAction* download, QAction* upload, QAction* save, QAction* close)
{
    ToolBar1->clear();
    for (QAction* a : { download, upload, save })
        if (a)
            ToolBar1->addAction(a);
    if (close) {
        auto* spacer = new QWidget(ToolBar1);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        ToolBar1->addWidget(spacer);
        ToolBar1->addAction(close);
    }
}

// ---- layout -----------------------------------------------------------------------

void TParamFileFrame::LoadLayout()
{
    TIniFile ini(IniFileName());
    // The designed widths widened to the headers and the device's texts are
    // the defaults; the settings file's widths still win.
    for (int i = 0; i < ColumnCount; ++i)
        PLGrid->setColumnWidth(i, DesignColumnWidths[i]);
    FitParamFileColumns(
        PLGrid, Device(), PLGrid->verticalHeader()->defaultSectionSize(), TParamFileDelegate::RightPad);
    // The width the column has by now is the default for a missing key: a column designed at 200
    // and widened to 240 stays at 240, unless the settings hold another width for it.
    for (int i = 0; i < ColumnCount; ++i)
        PLGrid->setColumnWidth(
            i, ini.ReadInteger("PLGRID", "COLWIDTH" + IntToStr(i), PLGrid->columnWidth(i)));
    const int tree = ini.ReadInteger("PLTREE", "WIDTH", std::max(DesignTreeWidth, TreeWidthForItems(PLTree)));
    const int memo = ini.ReadInteger("PLMEMO", "HEIGHT", DesignMemoHeight);
    Splitter1->setSizes({ tree, 600 });
    Splitter2->setSizes({ memo, 300 });
}

void TParamFileFrame::SaveLayout()
{
    TIniFile ini(IniFileName());
    for (int i = 0; i < ColumnCount; ++i)
        ini.WriteInteger("PLGRID", "COLWIDTH" + IntToStr(i), PLGrid->columnWidth(i));
    // A pane the splitter has not laid out yet keeps the width it was given.
    const QList<int> across = Splitter1->sizes();
    const QList<int> down = Splitter2->sizes();
    if (!across.isEmpty() && across[0] > 0)
        ini.WriteInteger("PLTREE", "WIDTH", across[0]);
    if (!down.isEmpty() && down[0] > 0)
        ini.WriteInteger("PLMEMO", "HEIGHT", down[0]);
    ini.UpdateFile();
}

// ---- the tree ---------------------------------------------------------------------

void TParamFileFrame::SetDevice(TKtDevice* device)
{
    // The context's device is replaced before the tree and the grid are renewed, because both
    // reach the device through the context. Without a context the frame has no device, whatever is
    // passed in.
    if (FContext)
        FContext->Device = device;
    FillTree();
    UpdateGrid();
    // A page made before its type was known is widened to the type's texts.
    FitParamFileColumns(
        PLGrid, device, PLGrid->verticalHeader()->defaultSectionSize(), TParamFileDelegate::RightPad);
    const QList<int> sizes = Splitter1->sizes();
    const int tree = TreeWidthForItems(PLTree);
    // The tree pane only grows here, and the right pane pays for it: sizes of 200 and 600 with a
    // needed width of 260 become 260 and 540. The right pane keeps at least 1 pixel.
    if (sizes.size() == 2 && sizes[0] < tree)
        Splitter1->setSizes({ tree, std::max(1, sizes[0] + sizes[1] - tree) });
}

void TParamFileFrame::FillTree()
{
    // The old leaves hold raw pointers into the device they were made from, so they go first, even
    // when there is no new device to show.
    PLTree->clear();
    const TKtDevice* device = Device();
    if (!device)
        return;
    auto* root = new QTreeWidgetItem(PLTree, QStringList(Utf8(device->GetTitle())));
    for (const auto& group : device->Groups) {
        if (!IsShown(*group))
            continue;
        std::vector<TKtParam*> shown;
        for (const auto& param : *group)
            if (IsShown(*param))
                shown.push_back(param.get());
        // A group without a shown parameter gets no node.
        if (shown.empty())
            continue;
        auto* node = new QTreeWidgetItem(root, QStringList(Utf8(group->Name + " : " + group->GetTitle())));
        for (TKtParam* p : shown) {
            auto* leaf = new QTreeWidgetItem(node, QStringList(Utf8(p->Name + " : " + p->GetTitle())));
            leaf->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(p)));
        }
    }
    root->setExpanded(true);
}

// A double click on the device or a group node ends here, since those carry no parameter. For a
// parameter, the entry is written as a line of text and takes the same way as pasted lines.
void TParamFileFrame::PLTreeDblClick()
{
    const TKtParam* p = ParamOfNode(PLTree->currentItem());
    if (!p)
        return;
    int32_t value = 0;
    if (!ValueForInsert(*p, value))
        return;
    // Above the selected entry: the selection moves down with its entry,
    // so the next double click inserts above it again and parameters come
    // in click order.
    ParseLines(InsertIndex(), "1," + p->Addr + "," + IntToStr(value) + ",");
    DoChange();
}

// Prefers the value already known and reads the drive only when there is none. On false the user
// has been told why, `value` is untouched, and the caller must insert nothing.
bool TParamFileFrame::ValueForInsert(const TKtParam& param, int32_t& value)
{
    // A write-only parameter is never read: its last known value goes in.
    if (param.Valid || param.IsWriteOnly()) {
        value = param.Value;
        return true;
    }
    int32_t raw = 0;
    if (FContext && FContext->ReadParamRaw(param.Name, raw)) {
        value = raw;
        return true;
    }
    ShowFailure(window(), "TParamFileFrame.ValueForInsert", window()->windowTitle(),
        tr("The value of %1 could not be read from the device: nothing was added.").arg(Utf8(param.Name)));
    return false;
}

// ---- the file ---------------------------------------------------------------------

std::vector<std::string> TParamFileFrame::MemoLines() const
{
    const std::string text = ToStd(PLMemo->toPlainText());
    if (text.empty())
        return {};
    std::vector<std::string> lines = SplitString(text, '\n');
    // A final line break does not make a line of its own: "a" followed by a break gives one line.
    // A further empty line before it is kept.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Joins without a break at the end, as the counterpart of MemoLines. Replacing the text raises
// textChanged, and the constructor's connection turns that into DoChange.
void TParamFileFrame::SetMemoLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    PLMemo->setPlainText(Utf8(text));
}

// Inserts lines of text before `index` and brings memo and grid up to date with what was read. If
// a line fails, the entries before it stay, so the same update runs on the way out and the caller
// gets the exception afterwards.
void TParamFileFrame::ParseLines(int index, const std::string& text)
{
    // While the user types, the memo widget holds the current comments and File.Memo is out of
    // date, so it is refreshed first; the methods that save and export do the same.
    File.Memo = MemoLines();
    const size_t memo = File.Memo.size();
    const int before = Entries.Count();
    // Lines go before `index`; past the end they are appended.
    const int at = index >= 0 && index < before ? index : -1;
    try {
        File.ParseLines(index, text, Device());
    } catch (...) {
        // The widget is rewritten only when the number of memo lines changed, because setPlainText
        // discards its cursor position and undo history.
        if (File.Memo.size() != memo)
            SetMemoLines(File.Memo);
        UpdateGrid(at, Entries.Count() - before);
        throw;
    }
    if (File.Memo.size() != memo)
        SetMemoLines(File.Memo);
    UpdateGrid(at, Entries.Count() - before);
}

// The two notes are independent and may both appear. On a failed load they are shown as well, with
// what the loader had filled in before it threw.
void TParamFileFrame::ShowLoadNotes(const TParamFileLoadNotes& notes)
{
    if (notes.InvalidHeader)
        AskUser(
            this, QMessageBox::Information, windowTitle(), tr("Invalid parameters file"), QMessageBox::Ok);
    if (notes.DifferentDevice) {
        QString text = tr("This file for different device") + QLatin1Char(' ') + Utf8(notes.FileDevice)
            + QLatin1Char('\n')
            + tr("The parameters may not match, make sure that downloading this file will not damage the "
                 "device.");
        AskUser(this, QMessageBox::Warning, tr("This file for different device"), text, QMessageBox::Ok);
    }
}

// Empties memo and entries before reading, so nothing of the previous file mixes with the new one.
// The name is set up front and remains set when the load fails.
void TParamFileFrame::LoadFromFile(const std::string& name)
{
    PLMemo->clear();
    SetFileName(name);
    Entries.Clear();
    File.Memo.clear();
    TParamFileLoadNotes notes;
    try {
        File.LoadFromFile(name, Device(), notes);
    } catch (...) {
        // What was read before the damage stays visible.
        ShowLoadNotes(notes);
        SetMemoLines(File.Memo);
        UpdateGrid();
        // What could be read becomes the snapshot too, so a damaged file does not count as
        // modified right after loading.
        FSavedContent = ContentText();
        throw;
    }
    ShowLoadNotes(notes);
    SetMemoLines(File.Memo);
    UpdateGrid();
    FSavedContent = ContentText();
}

void TParamFileFrame::SaveToFile(const std::string& name)
{
    File.Memo = MemoLines();
    const TKtDevice* device = Device();
    File.SaveToFile(name, device ? device->Name : std::string());
    // Only a file that was written becomes the view's file.
    SetFileName(name);
    // Reached only when the file was written: after an exception the old snapshot stays and
    // Modified goes on reporting the unsaved changes. It is renewed before DoChange, so a listener
    // that asks Modified gets the new state.
    FSavedContent = ContentText();
    DoChange();
}

// A text form of memo and entries made for comparison. Anything that should count as an unsaved
// change must appear in it.
std::string TParamFileFrame::ContentText() const
{
    std::string text;
    for (const std::string& line : MemoLines())
        text += "#" + line + "\n";
    for (int i = 0; i < Entries.Count(); ++i)
        text += EntryToText(i) + "\n";
    return text;
}

TPageFileType TParamFileFrame::FileType() const
{
    // The text is only marked for translation here, in the context of TDeviceForm; whoever shows
    // it has to translate it with that context.
    return { QT_TRANSLATE_NOOP("TDeviceForm", "Parameters file"), "*.ktp" };
}

std::string TParamFileFrame::SaveName(const std::string& deviceName) const
{
    if (FileName().empty())
        return DefaultFileName(deviceName, ".ktp");
    // The folder is dropped and only the file's own name is offered. u8path is needed because the
    // names are kept as UTF-8.
    return std::filesystem::u8path(FileName()).filename().u8string();
}

QWidget* TParamFileFrame::FocusWidget() const
{
    return const_cast<TParamFileFrame*>(this);
}

// Compares contents instead of keeping a flag, so an edit that is taken back leaves the file
// unmodified. Each call builds the whole text again.
bool TParamFileFrame::Modified() const
{
    return ContentText() != FSavedContent;
}

void TParamFileFrame::ExportCSV(const std::string& fileName)
{
    File.Memo = MemoLines();
    SaveFileAtomic(fileName, ParamFileCsv(File, Device(), FContext));
}

void TParamFileFrame::ExportHTML(const std::string& fileName)
{
    File.Memo = MemoLines();
    SaveFileAtomic(fileName, ParamFileHtml(File, Device(), FContext));
}

// ---- the grid ---------------------------------------------------------------------

int TParamFileFrame::SelectedIndex() const
{
    // Without a current cell the row is -1 and the result is 0, the same as for the first row; a
    // caller that must tell them apart checks currentIndex first, as EditItem does.
    return std::max(0, PLGrid->currentIndex().row());
}

// Rebuilds rows and spans after the entries changed and carries selection and current cell over.
// `at` is the first row inserted or removed and `delta` the number of rows, negative for a
// removal; an `at` below 0 or a `delta` of 0 leaves the row numbers as they are.
void TParamFileFrame::UpdateGrid(int at, int delta)
{
    // Where a row of the old grid is now: rows after an insertion move
    // down, rows after a removal move up, a removed row's place goes to the
    // row that followed the gap.
    auto moved = [at, delta](int row, bool bottom) {
        if (at < 0 || delta == 0 || row < at)
            return row;
        if (delta > 0)
            return row + delta;
        // With rows 2 to 4 removed (at 2, delta -3), a range's top inside the gap goes to 2 and
        // its bottom to 1. A range of 1 to 3 becomes 1 to 1, one of 3 to 6 becomes 2 to 3, and one
        // of 2 to 4 becomes 2 to 1, which marks it as gone.
        if (row < at - delta)
            return bottom ? at - 1 : at;
        return row + delta;
    };
    // Plain numbers: the selection's own indexes do not outlive the reset.
    const QModelIndex currentIndex = PLGrid->currentIndex();
    const int currentRow = currentIndex.isValid() ? currentIndex.row() : -1;
    const int currentColumn = currentIndex.column();
    struct TRange {
        int Top, Bottom, Left, Right;
    };
    std::vector<TRange> selection;
    for (const QItemSelectionRange& range : PLGrid->selectionModel()->selection())
        selection.push_back({ range.top(), range.bottom(), range.left(), range.right() });
    GridModel->Reset();
    // Spans belong to row numbers and not to entries, so all are dropped and set again for the
    // special entries at their present rows.
    PLGrid->clearSpans();
    for (int i = 0; i < Entries.Count(); ++i)
        if (Entries[i]->IsSpecial())
            PLGrid->setSpan(i, 0, 1, ColumnCount);
    // This is the empty row after the entries, so there is a valid row to fall back to even when
    // the list is empty.
    const int last = GridModel->rowCount() - 1;
    QItemSelection kept;
    for (const TRange& range : selection) {
        const int top = std::min(moved(range.Top, false), last);
        const int bottom = std::min(moved(range.Bottom, true), last);
        // A top below the bottom's row number was checked by value, not by kind: a range that lay
        // wholly in the removed rows has its top past its bottom and is left out.
        if (top >= 0 && top <= bottom)
            kept.select(GridModel->index(top, range.Left), GridModel->index(bottom, range.Right));
    }
    // NoUpdate moves the current cell without selecting it. The reset had cleared it, so setting
    // it raises currentChanged, and GridSelectionChange works out the parameter name for the row's
    // new content.
    if (currentRow >= 0)
        PLGrid->selectionModel()->setCurrentIndex(
            GridModel->index(std::min(moved(currentRow, false), last), currentColumn),
            QItemSelectionModel::NoUpdate);
    if (!kept.isEmpty())
        PLGrid->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
    PLGrid->viewport()->update();
}

// Keeps SelectedParamName in step with the current cell and switches between selecting cells and
// whole rows. The name is cleared first, so it stays empty on the last row and on rows without a
// parameter.
void TParamFileFrame::GridSelectionChange()
{
    const int row = PLGrid->currentIndex().row();
    SelectedParamName.clear();
    if (row < 0 || row >= Entries.Count() || Entries[row]->Address.empty())
        return;
    if (const TKtParam* p = RowParam(row)) {
        SelectedParamName = p->Name;
        PLGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    } else {
        // Comment, pause, condition and unknown rows are taken whole.
        PLGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

// Does not move the grid's current cell or selection: it sets the parameter name and the selection
// behaviour as if `row` were current, and repaints that row. A row out of range just clears the
// name.
void TParamFileFrame::SelectRow(int row)
{
    SelectedParamName.clear();
    if (row >= 0 && row < Entries.Count() && !Entries[row]->Address.empty()) {
        if (const TKtParam* p = RowParam(row)) {
            SelectedParamName = p->Name;
            PLGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
        } else {
            PLGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        }
    }
    if (row >= 0 && row < GridModel->rowCount())
        GridModel->RepaintRow(row);
}

void TParamFileFrame::MainRange(int& top, int& bottom) const
{
    MainSelectedRange(*PLGrid, top, bottom);
}

// New entries go above the first row of the main selected range. If MainRange leaves the starting
// -1, ParseLines and AddItems take it as appending at the end, as they do with the empty last row.
int TParamFileFrame::InsertIndex() const
{
    int top = -1;
    int bottom = -1;
    MainRange(top, bottom);
    return top;
}

// ---- editing ----------------------------------------------------------------------

bool TParamFileFrame::EditParamValue(TKtParam& param, uint16_t stored, uint16_t& raw)
{
    // The editor starts from `stored`, the value in the file, and not from the device's value.
    // `raw` is written only when the dialog was accepted.
    TParamEditForm editor(this);
    editor.Edit(FContext, param, stored);
    if (editor.exec() != QDialog::Accepted)
        return false;
    raw = editor.RawValue();
    return true;
}

void TParamFileFrame::EditItem()
{
    // Nothing current, nothing to edit.
    if (!PLGrid->currentIndex().isValid())
        return;
    const int i = SelectedIndex();
    // The empty last row has nothing to edit, so editing it means adding entries.
    if (i >= Entries.Count()) {
        AddItems();
        return;
    }
    const int column = PLGrid->currentIndex().column();
    TParamListItem& e = *Entries[i];
    if (column == 6 || e.IsSpecial()) {
        EditSpecial();
        return;
    }
    TKtParam* p = RowParam(i);
    // The first three columns open the value editor. On the remaining columns up to 5, and for an
    // unknown parameter, nothing happens.
    if (column >= 0 && column <= 2 && p) {
        uint16_t raw = 0;
        if (EditParamValue(*p, e.Value, raw)) {
            e.Value = raw;
            GridModel->RepaintRow(i);
            DoChange();
        }
    }
}

// Picks the editor by the kind of entry. The last branch also serves parameter and unknown
// entries, whose comment is edited from column 6.
void TParamFileFrame::EditSpecial()
{
    const int i = SelectedIndex();
    if (i >= Entries.Count())
        return;
    TParamListItem& e = *Entries[i];
    if (e.IsCondition()) {
        TFunctionEditDialog editor(this);
        editor.SetDevice(FContext);
        editor.SetConditionText(e.Comment);
        if (editor.exec() == QDialog::Accepted)
            e.Comment = editor.GetCondition();
    } else if (e.IsDelay()) {
        TDelayEditForm editor(this);
        // The entry holds tenths and the editor shows seconds: 25 is shown as 2.5 and goes back as
        // 25. The product is rounded because a decimal fraction has no exact binary form.
        editor.DelayEdit->setValue(e.Value / 10.0);
        if (editor.exec() == QDialog::Accepted)
            e.Value = static_cast<uint16_t>(RoundHalfEven(editor.DelayEdit->value() * 10));
    } else {
        TCommentEditForm editor(this);
        editor.SetComment(Utf8(e.Comment));
        if (editor.exec() == QDialog::Accepted)
            e.Comment = ToStd(editor.Edit1->text());
    }
    GridModel->RepaintRow(i);
    DoChange();
}

void TParamFileFrame::AddItems()
{
    const TKtDevice* device = Device();
    if (!device)
        return;
    TParamSelectDialog dialog(this);
    dialog.Setup(*device);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string addresses = dialog.SelectedAddresses();
    if (addresses.empty())
        return;
    // Every value is in hand before anything goes in: one that cannot be
    // read leaves the file as it was.
    std::vector<std::pair<int32_t, int32_t>> added;
    for (const std::string& a : SplitString(addresses, '\r')) {
        const int32_t address = StrToInt(a);
        int32_t value = 0;
        // An address the device does not know is still added, with the value 0.
        if (const TKtParam* p = device->FindParamByAddress(address))
            if (!ValueForInsert(*p, value))
                return;
        added.emplace_back(address, value);
    }
    // The place is taken after the dialog and the reads are done, and -1 stands for appending.
    const int at = InsertIndex() < Entries.Count() ? InsertIndex() : -1;
    int index = at;
    for (const auto& [address, value] : added) {
        TParamListItem* e = Entries.Add(index, IntToStr(address));
        e->Value = static_cast<uint16_t>(value);
        // Moving on after each entry keeps the chosen order: three addresses inserted at 2 land in
        // rows 2, 3 and 4, and the old row 2 becomes row 5. When appending, the index must stay at
        // -1.
        if (index >= 0)
            ++index;
    }
    UpdateGrid(at, static_cast<int>(added.size()));
    DoChange();
}

void TParamFileFrame::CopyItems()
{
    std::string text;
    bool first = true;
    for (const QItemSelectionRange& range : PLGrid->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // Entries are joined by a carriage return with none at the end, so one entry is copied
            // as a bare line.
            text += (first ? "" : "\r") + EntryToText(row);
            first = false;
        }
    }
    QApplication::clipboard()->setText(Utf8(text));
}

void TParamFileFrame::CutItems()
{
    // The copy has to come first, because it reads the rows that are then deleted.
    CopyItems();
    DeleteItems();
}

void TParamFileFrame::PasteItems()
{
    try {
        ParseLines(InsertIndex(), ToStd(QApplication::clipboard()->text()));
    } catch (const std::exception& e) {
        // The lines before the bad one stay; the user learns which field it was.
        LogCaught("TParamFileFrame.PasteItems", e);
        ShowFailure(window(), nullptr, window()->windowTitle(), Utf8(e.what()));
    }
    // Raised after a failure too, since lines before the bad one may already have gone in.
    DoChange();
}

void TParamFileFrame::DeleteItems()
{
    int top = -1;
    int bottom = -1;
    MainRange(top, bottom);
    int removed = 0;
    // Deletes at `top` each time, because the following entries move up into the gap. The check
    // inside stops at the end of the list: rows 3 to 5 with five entries remove two, and the empty
    // row 5 stays.
    if (top >= 0)
        for (int n = top; n <= bottom; ++n)
            if (top < Entries.Count()) {
                Entries.Delete(top);
                ++removed;
            }
    UpdateGrid(top, -removed);
    DoChange();
}

void TParamFileFrame::AddComment()
{
    // The row is taken before the insertion, since UpdateGrid moves the selection down with its
    // entry. Afterwards this number points to the new comment.
    const int index = InsertIndex();
    TCommentEditForm editor(this);
    if (editor.exec() == QDialog::Accepted)
        ParseLines(index, "1,-1,," + ToStd(editor.Edit1->text()));
    SelectRow(index);
    DoChange();
}

bool TParamFileFrame::AddDelay()
{
    const int index = InsertIndex();
    TDelayEditForm editor(this);
    bool added = false;
    if (editor.exec() == QDialog::Accepted) {
        // The address -2 marks a pause and the value is in tenths of a second, so 1.5 seconds are
        // written as "1,-2,15". Comments use -1 and conditions -3 in the same place.
        ParseLines(index, "1,-2," + IntToStr(RoundHalfEven(editor.DelayEdit->value() * 10)));
        added = true;
    }
    SelectRow(index);
    DoChange();
    return added;
}

bool TParamFileFrame::AddCondition()
{
    // Taken before the dialog, so that SelectRow refers to the inserted condition and not to the
    // entry it pushed down.
    const int index = InsertIndex();
    TFunctionEditDialog editor(this);
    editor.SetDevice(FContext);
    bool added = false;
    if (editor.exec() == QDialog::Accepted) {
        ParseLines(index, "1,-3,," + editor.GetCondition());
        SelectRow(index);
        added = true;
    }
    DoChange();
    return added;
}

// Device value and default, columns 4 and 5, do not react. Column 3 is passed on, but EditItem
// ignores it for a parameter row.
void TParamFileFrame::GridDblClick(int row, int column)
{
    if (row >= Entries.Count())
        AddItems();
    else if (column >= 0 && column <= 3)
        EditItem();
    else if (column == 6)
        EditSpecial();
}

// One element per entry with a known parameter, in file order. A parameter listed twice appears
// twice; the pointers belong to the device.
std::vector<TKtParam*> TParamFileFrame::PolledParams() const
{
    std::vector<TKtParam*> list;
    for (int i = 0; i < Entries.Count(); ++i)
        if (TKtParam* param = RowParam(i))
            list.push_back(param);
    return list;
}

// Repaints just the rows whose parameter was read since the last call, and clears the mark so that
// the next call starts afresh.
void TParamFileFrame::RefreshValues()
{
    std::set<TKtParam*> shown;
    for (int i = 0; i < Entries.Count(); ++i) {
        TKtParam* p = RowParam(i);
        if (p && p->Updated) {
            GridModel->RepaintRow(i);
            shown.insert(p);
        }
    }
    // Cleared after the walk: an entry that names a parameter twice repaints both rows.
    for (TKtParam* p : shown)
        p->Updated = false;
}

// ---- transfers --------------------------------------------------------------------

namespace
{

// The progress window as the transfers see it: their texts come from the
// core in English and are shown in the program's language.
class TTransferProgress : public TProgress
{
public:
    explicit TTransferProgress(TProgressForm& form)
        : FForm(form)
    {
    }
    void SetText(const std::string& text) override { FForm.SetText(ToStd(Display(text))); }
    void SetPosition(double percent) override { FForm.SetPosition(percent); }
    bool Cancelled() const override { return FForm.Cancelled(); }
    void ProcessEvents() override { FForm.ProcessEvents(); }
    bool Ask(const std::string& question) override { return FForm.Ask(question); }
    TRetryAnswer AskAbortRetryIgnore(const std::string& caption, const std::string& text) override
    {
        return FForm.AskAbortRetryIgnore(ToStd(TParamFileFrame::tr(caption.c_str())), ToStd(Display(text)));
    }

    // Replaces a known phrase at the beginning of the text and keeps the rest: "Pause 5" becomes
    // the translated word followed by " 5". A text that begins with none of the phrases is shown
    // unchanged.
    static QString Display(const std::string& text)
    {
        QString t = Utf8(text);
        for (const char* phrase : { "Download to device", "Upload from device", "Write error", "Pause" }) {
            const QString p = QLatin1String(phrase);
            if (t.startsWith(p))
                return TParamFileFrame::tr(phrase) + t.mid(p.size());
        }
        return t;
    }

private:
    TProgressForm& FForm;
};

// Returns true when there is nothing to transfer, after telling the user; the caller then simply
// returns.
bool ListEmpty(QWidget* owner, const TParamList& entries)
{
    if (entries.Count() > 0)
        return false;
    QMessageBox box(QMessageBox::Information, TParamFileFrame::tr("Parameter list empty."),
        TParamFileFrame::tr("Parameter list empty. Nothing to do."), QMessageBox::Cancel, owner);
    FitTitle(box);
    box.exec();
    return true;
}

bool Confirm(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    FitTitle(box);
    return box.exec() == QMessageBox::Ok;
}

} // namespace

// Names an entry in messages, counting from 1: index 2 with parameter P0.01, address 257 and value
// 50 gives "entry 3: P0.01 [257] <- 50". An unknown parameter leaves only the address, and an
// index out of range gives an empty text.
QString TParamFileFrame::EntryText(int index) const
{
    if (index < 0 || index >= Entries.Count())
        return QString();
    const TParamListItem& e = *Entries[index];
    QString what;
    if (e.IsCondition()) {
        what = tr("condition") + QStringLiteral(" \"") + Utf8(e.Comment) + QLatin1Char('"');
    } else if (e.IsDelay()) {
        what = tr("pause");
    } else {
        const TKtParam* p = EntryParam(e, Device());
        what = (p ? Utf8(p->Name) + QLatin1Char(' ') : QString()) + QLatin1Char('[') + Utf8(e.Address)
            + QStringLiteral("] <- ") + QString::number(e.Value);
    }
    return tr("entry %1: %2").arg(index + 1).arg(what);
}

// Writes the entries to the drive after a confirmation and reports only what went wrong. FContext
// must be set, as the transfer works with the context itself and not just its device.
void TParamFileFrame::DownloadToDevice(TKtModbus& master, uint8_t address)
{
    if (ListEmpty(this, Entries))
        return;
    if (!Confirm(this, tr("Download parameters to device"), tr("Download parameters to device ?")))
        return;
    TDownloadResult result;
    QString error;
    const bool done = RunProgressJob(this, "TParamFileFrame.DownloadToDevice", [&](TProgressForm& progress) {
        TTransferProgress shown(progress);
        shown.SetText("Download to device");
        // The result stays current when a condition throws, so the user
        // learns where the download stopped and what it wrote before.
        try {
            DownloadParamList(Entries, *FContext, master, address, shown, result);
        } catch (const std::exception& e) {
            LogCaught("TParamFileFrame.DownloadToDevice", e);
            // The exception ends here and is kept as text, so the job returns normally and the
            // report below can combine it with the counts in `result`.
            error = Utf8(e.what());
        }
        return true;
    });
    UpdateGrid();
    if (!done)
        return;
    // A download the drive stopped is said where the user looks, with the
    // entry it stopped at and how far it came; Cancel and a condition's end
    // are the user's own choices.
    const bool stopped = !error.isEmpty() || result.End == TDownloadEnd::Aborted
        || result.End == TDownloadEnd::ConditionError;
    // A download that ran to its end is still reported when writes were refused: with 12 written
    // and 2 refused the text begins with "The download ended." and gives both numbers.
    if (!stopped && result.WriteErrors == 0)
        return;
    QString text = stopped ? tr("The download stopped at %1.").arg(EntryText(result.Entry))
                           : tr("The download ended.");
    if (!error.isEmpty())
        text += QLatin1Char('\n') + error;
    text += QLatin1Char('\n')
        + tr("Parameters written: %1, writes refused: %2.").arg(result.Written).arg(result.WriteErrors);
    ShowFailure(window(), "TParamFileFrame.DownloadToDevice", tr("Download parameters to device"), text);
}

// Reads the values of the listed parameters from the drive into the entries; the list itself
// decides what is read, so an empty one ends at once.
void TParamFileFrame::UploadFromDevice(TKtModbus& master, uint8_t address)
{
    if (ListEmpty(this, Entries))
        return;
    if (!Confirm(this, tr("Upload parameters from device"), tr("Upload parameters from device ?")))
        return;
    TUploadResult result;
    const bool done = RunProgressJob(this, "TParamFileFrame.UploadFromDevice", [&](TProgressForm& progress) {
        TTransferProgress shown(progress);
        result = UploadParamList(Entries, Device(), master, address, shown);
        return true;
    });
    // Runs before the result is looked at, so values read before a cancelled or failed transfer
    // are shown as well.
    UpdateGrid();
    DoChange(); // the values read are changes to save
    if (!done || result.Failed == 0)
        return;
    // The entries not read, up to a screenful: a dead line fails them all.
    constexpr size_t Listed = 10;
    QString text = tr("Parameters read: %1, not read: %2.").arg(result.Read).arg(result.Failed);
    for (size_t i = 0; i < result.FailedEntries.size() && i < Listed; ++i)
        text += QLatin1Char('\n') + EntryText(result.FailedEntries[i]);
    // The dots appear only when entries were left out: ten failures are listed in full, twelve
    // give ten lines and the dots.
    if (result.FailedEntries.size() > Listed)
        text += QStringLiteral("\n…");
    ShowFailure(window(), "TParamFileFrame.UploadFromDevice", tr("Upload parameters from device"), text);
}
