// The device window's "Work list" page: every group and parameter of the
// drive as a tree, and the user's own list of registers as a table that the
// refresh thread polls like the parameter table. The list itself (texts of
// register addresses) belongs to the window; this page shows and edits it,
// and reads and writes its files through files/WorkList.
#pragma once

#include "ui/device/DevicePage.h"
#include "ui/device/ParamGridDelegate.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QSplitter;
class QTableView;
class QTreeWidget;
class TKtDevice;
class TKtParam;
class TParamAccess;

// Work list table columns.
enum TWorkGridColumn {
    wgcId = 0,
    wgcDescription,
    wgcValue,
    wgcUnits,
    wgcDefault,
    wgcNote,
    WorkGridColumnCount
};

// Even data rows of the work list table.
extern const QColor WorkEvenRowColor;

// One row per entry and a last, empty row that stands for "add".
class TWorkGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TWorkGridModel(std::vector<std::string>& entries, QObject* parent);

    void SetDevice(TKtDevice* device) { FDevice = device; }
    void SetAccess(TParamAccess* access) { FAccess = access; }
    TParamAccess* Access() const { return FAccess; }
    // The parameter entry `row` names; none for the trailing row, texts that
    // are no integer and registers the type lacks.
    TKtParam* EntryParam(int row) const;
    bool IsEntryRow(int row) const { return row >= 0 && row < static_cast<int>(FEntries.size()); }
    QString CellText(int row, int column) const;
    void Reset();
    void RepaintRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<std::string>& FEntries;
    TKtDevice* FDevice = nullptr;
    TParamAccess* FAccess = nullptr;
};

// What one cell of the work list shows: the parameter table's rules with a
// cyan tint on even rows, grey for a value that could not be read, never
// the change flash (no ChangeMark is consumed) and only the motor mark.
TCellPaint WorkCellPaint(
    const TWorkGridModel& model, int row, int column, bool highlighted, const QPalette& palette);

class TWorkGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TWorkGridDelegate(QObject* parent = nullptr)
        : QStyledItemDelegate(parent)
    {
    }
    void SetMotorImage(const QImage& image) { FMotorImage = image; }
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QImage FMotorImage;
};

class TWorkListPage : public QWidget, public TDevicePage
{
    Q_OBJECT
public:
    TWorkListPage(std::vector<std::string>& workList, TParamAccess* access, QWidget* parent = nullptr);

    void SetDevice(TKtDevice* device);
    TKtDevice* Device() const { return FDevice; }
    std::vector<std::string>& WorkList() { return FWorkList; }

    void FillWorkTree();
    // The table follows the list (entries + 1 rows).
    void SetupWorkGrid();
    // Makes the trailing row visible and current.
    void ScrollToLast();
    // A parameter node adds its address; true when it did.
    bool WorkTreeDblClick();
    void AppendEntries(const std::vector<std::string>& entries);

    // The main selection's rows (the range holding the current cell); -1
    // when nothing is selected.
    void MainRange(int& top, int& bottom) const;
    // Entry lines ("1," and the address) of every selected row that names a
    // parameter, joined by carriage returns.
    std::string CopyText() const;
    // Removes the entries of the main selection's rows (the trailing row has
    // none); true when something went.
    bool DeleteSelected();
    // Inserts entry lines before the current row; the lines before a bad
    // one stay and the error is thrown on.
    void PasteText(const std::string& text);

    // .ktw files; false for a file without its DEVICE= line. Throws on
    // unreadable or unwritable files.
    bool LoadWorkListFile(const std::string& fileName);
    void SaveWorkListFile(const std::string& fileName) const;
    // The type's stored list: read once the type is known, written when the
    // window goes. A stored list that could not be read is never written
    // over (the user may still repair it).
    void ReadStoredWorkList();
    void WriteStoredWorkList() const;

    // ---- the page as the window sees it ----
    // The parameters of the visible rows and the one partly shown below.
    std::vector<TKtParam*> PolledParams() const override;
    void RefreshValues() override;
    TKtParam* CurrentParam() const override;
    // On the trailing row: adds entries.
    void EditItem() override;
    // Asks for parameters and appends them.
    void AddItems() override;
    void CopyItems() override;
    void CutItems() override;
    // A bad line is reported; the lines before it stay.
    void PasteItems() override;
    void DeleteItems() override { DeleteSelected(); }
    bool EditsList() const override { return true; }
    unsigned Commands() const override { return PageEdit | PageEditList | PageSave; }
    TPageFileType FileType() const override;
    std::string SaveName(const std::string& deviceName) const override { return deviceName + ".ktw"; }
    void SaveTo(const std::string& fileName) override { SaveWorkListFile(fileName); }
    QWidget* FocusWidget() const override;
    void LoadLayout(TIniFile& ini) override;
    void SaveLayout(TIniFile& ini) const override;
    std::string HelpTopic() const override;
    std::string HelpText() const override;

    QSplitter* Splitter2 = nullptr;
    QTreeWidget* WorkTree = nullptr;
    QTableView* WorkGrid = nullptr;
    TWorkGridModel* WorkGridModel = nullptr;
    TWorkGridDelegate* WorkGridDelegate = nullptr;

    // Raised after every change of the list (the window rebuilds its
    // refresh list).
    std::function<void()> OnChange;

private:
    void DoChange();

    std::vector<std::string>& FWorkList;
    TKtDevice* FDevice = nullptr;
    // The stored lists that failed to read.
    std::vector<std::string> FUnreadableStores;
};
