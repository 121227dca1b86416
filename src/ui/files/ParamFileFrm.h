// The parameter file view: the device type's parameters as a tree, the file
// comment, and a grid of the file's entries that shows each stored value
// beside the drive's current one. The file, its entries, the exports and the
// transfers are the core's (files/ParamList, files/ParamTransfer); this
// class shows them and turns the user's clicks into their operations.
#pragma once

#include "files/Condition.h"
#include "files/ParamList.h"
#include "ui/files/FileFrame.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDeviceContext;
class TParamFileFrame;

// The grid's rows: one per entry and a last, empty one.
class TParamFileModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TRole { KindRole = Qt::UserRole + 1, MotorRole, StaleRole };
    enum TKind { ParamRow, UnknownRow, CommentRow, DelayRow, ConditionRow, EmptyRow };

    explicit TParamFileModel(TParamFileFrame* frame);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();
    void RepaintRow(int row);
    TKind Kind(int row) const;

private:
    QString CellText(int row, int column) const;
    TParamFileFrame* FFrame;
};

// Draws the cells: merged special rows, the motor square, silver lines.
class TParamFileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TParamFileDelegate(TParamFileFrame* frame);
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width paint() needs for the whole text (mark and padding included).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int RightPad = 14; // columns 2 and 4 end this far from the edge

private:
    TParamFileFrame* FFrame;
};

class TParamFileFrame : public TFileFrame
{
    Q_OBJECT
public:
    static constexpr int ColumnCount = 7;

    TParamFileFrame(QWidget* owner, TDeviceContext* context);
    ~TParamFileFrame() override;

    // ---- the file ----
    TParamFile File;
    TParamList& Entries = File.Entries;
    std::string SelectedParamName;
    TDeviceContext* Context() const { return FContext; }
    TKtDevice* Device() const;

    void SetDevice(TKtDevice* device);
    void LoadFromFile(const std::string& name) override;
    void SaveToFile(const std::string& name) override;
    void ParseLines(int index, const std::string& text);
    std::string EntryToText(int index) const { return File.EntryToText(index); }
    void ExportCSV(const std::string& fileName);
    void ExportHTML(const std::string& fileName);
    // The memo as lines (an empty memo has none).
    std::vector<std::string> MemoLines() const;

    // ---- the grid ----
    int SelectedIndex() const;
    // Rebuilds the rows after the entries changed: `delta` rows were
    // inserted (> 0) or removed (< 0) at `at` (-1: appended or in place).
    // The current cell and the selection stay on their entries.
    void UpdateGrid(int at = -1, int delta = 0);
    void SelectRow(int row);
    // The parameter an entry row shows (none for special and unknown rows).
    TKtParam* RowParam(int row) const;

    // ---- operations the device window calls ----
    void EditItem() override;
    void AddItems() override;
    void CopyItems() override;
    void CutItems() override;
    void PasteItems() override;
    void DeleteItems() override;
    void RefreshValues() override;
    // Every entry's parameter, shown or not.
    std::vector<TKtParam*> PolledParams() const override;
    bool EditsList() const override { return true; }
    unsigned Commands() const override
    {
        return PageEdit | PageEditList | PageSave | PageExportCsv | PageTransfer;
    }
    TPageFileType FileType() const override;
    // The file's own name, or one made of the device's name and the date.
    std::string SaveName(const std::string& deviceName) const override;
    void ExportCsvTo(const std::string& fileName) override { ExportCSV(fileName); }
    QWidget* FocusWidget() const override;
    // The memo or an entry differs from the file as last loaded or saved
    // (for a new file: from the empty one).
    bool Modified() const override;
    void DownloadToDevice(TKtModbus& master, uint8_t address) override;
    void UploadFromDevice(TKtModbus& master, uint8_t address) override;
    // "entry 3: P0.01 [100] <- 5", as a failure names the entry it is about.
    QString EntryText(int index) const;
    void EditSpecial();
    void AddComment();
    bool AddDelay();
    bool AddCondition();
    // What a double click on the grid does (the device window routes it).
    void GridDblClick(int row, int column);
    // Binds the tool bar's buttons to the window's actions.
    void SetToolActions(QAction* download, QAction* upload, QAction* save, QAction* close);

    // ---- controls ----
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* PLTree = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QPlainTextEdit* PLMemo = nullptr;
    QTableView* PLGrid = nullptr;
    TParamFileModel* GridModel = nullptr;
    QPixmap MotorImage;

    // The value editor on `param`; true with the new raw value on OK.
    virtual bool EditParamValue(TKtParam& param, uint16_t stored, uint16_t& raw);
    void PLTreeDblClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    void FillTree();
    void LoadLayout();
    void SaveLayout();
    void GridSelectionChange();
    void retranslateUi();
    // The grid's main selection range (the one holding the current cell):
    // its top and bottom rows; -1 when nothing is selected.
    void MainRange(int& top, int& bottom) const;
    // The index before which inserted lines go: the main range's top row,
    // -1 (append) when nothing is selected.
    int InsertIndex() const;
    void ShowLoadNotes(const TParamFileLoadNotes& notes);
    // The memo and every entry as the file would hold them.
    std::string ContentText() const;
    // The value an inserted entry of `param` takes: the last good read, or
    // one made now. False (the user was told) when the drive did not answer.
    bool ValueForInsert(const TKtParam& param, int32_t& value);
    void SetMemoLines(const std::vector<std::string>& lines);

    TDeviceContext* FContext;
    std::string FSavedContent;
};
