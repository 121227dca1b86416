// The device window's work list page and file commands against a drive on a
// fake line: the table's painter, the tree, adding, deleting, pasting, the
// work list files and the stored list, Save all parameters and the HTML
// export window.
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "ui/app/QtText.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/HtmlExportFrm.h"
#include "ui/device/WorkListPage.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/oscilloscope/OscillFrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Stands in for the user at the device window: the three questions are overridden, so a file
// command or a deletion runs to its end without a modal dialog. A test sets OpenName, SaveName or
// Confirm before it triggers the action and reads afterwards what was asked. An empty name acts as
// a cancelled dialog. LastFilter is shared by the open and save questions, so it has to be checked
// before the next command overwrites it.
class TFileDeviceForm : public TDeviceForm
{
public:
    QString OpenName;
    QString SaveName;
    QString Proposed; // what the last save dialog proposed
    QString LastFilter;
    bool Confirm = true;
    int Questions = 0;

protected:
    QString AskOpenFileName(const QString& filter) override
    {
        LastFilter = filter;
        return OpenName;
    }
    QString AskSaveFileName(const QString& proposed, const QString& filter) override
    {
        Proposed = proposed;
        LastFilter = filter;
        return SaveName;
    }
    bool ConfirmDelete() override
    {
        ++Questions;
        return Confirm;
    }
};

// Replaces just the file question of the export window; the saving behind ButtonOk is the
// program's own code and writes to the path in SaveName.
class THtmlFormForTest : public THtmlExportForm
{
public:
    QString SaveName;

protected:
    QString AskSaveFileName() override { return SaveName; }
};

// Each test gets its own folder, fake drive and Modbus master. Member order matters: Master is
// built from Drive.Factory(), so Drive must be declared before it, and it is then also destroyed
// after it. Windows that Open returns are locals of the test body, so they are gone before
// TearDown runs and before Master, which they point to, is destroyed.
class WorkListPageTest : public ::testing::Test
{
protected:
    WorkListPageTest()
        : Master(Drive.Factory())
    {
    }

    void SetUp() override
    {
        // Both are globals that outlive a test. FactoryMode decides whether hidden parameters are
        // listed in the tree, and the expected texts below are the English ones.
        FactoryMode = false;
        Language = "en";
        const TTempDir& dir = Folder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=T-W x\n");
        // Addresses 100 to 104 in two groups. MODE is a list value, CUR carries the motor mark,
        // SECRET is hidden inside a visible group, and H is hidden and alone in G1, which leaves
        // that group with nothing to show. Changing an entry here shifts the expected rows, tree
        // counts and backup lines of many tests.
        dir.Write("data/T-W x.param",
            "DEVICE=Work drive\n"
            "GROUP=G0\nTITLE=Main\n"
            "PARAM=SPEED\nTITLE=Speed\nADDR=100\nUNITS=Hz\nDEFAULT=5\nREM=Ref\n"
            "PARAM=MODE\nTITLE=Mode\nADDR=101\nMODE=SLIST\nLIST=Mode\nSUBITEM=0:Off\n"
            "SUBITEM=1:On\nDEFAULT=1\n"
            "PARAM=CUR\nTITLE=Current\nADDR=102\nMOTORDATA=I\n"
            "PARAM=SECRET\nTITLE=Secret\nADDR=103\nHIDDEN\n"
            "GROUP=G1\nTITLE=Empty\nPARAM=H\nTITLE=h\nADDR=104\nHIDDEN\n");
        // The two description files must be on disk before this call, and the device type that
        // Open selects is looked up among what it loads.
        LoadDevicesDatabase();
        LoadConfig();
        // Register r holds r - 99, so 100 reads as 1 and 104 as 5. The values expected in the
        // backup file come from this.
        for (int r = 100; r <= 104; ++r)
            Drive.Slave().DefineRegister(static_cast<uint16_t>(r), static_cast<uint16_t>(r - 99));
        Master.SetComParam("COM1,115200,N,1");
        // Plain messages are collected here, apart from the warning boxes that Failures records.
        // Tests check that Messages stays empty to prove that an error was reported through a box
        // with a title and a parent.
        SetShowMessageHook([this](const std::string& text) { Messages.push_back(text); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be removed before the fixture is destroyed.
        // The device sections are global as well and are emptied so that the next SetUp loads into
        // a clean database.
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
    }

    // Returns a shown window with the device type chosen and the work list page in front, which is
    // the page the file and edit actions then apply to. The line and the address are set before
    // the type. The caller owns the window; resetting the pointer closes it, which is how tests
    // reach the writing of the stored list.
    std::unique_ptr<TFileDeviceForm> Open()
    {
        auto form = std::make_unique<TFileDeviceForm>();
        form->DeviceContext.Modbus = &Master;
        form->SetAddress(1);
        form->show();
        form->SetDeviceType("T-W x");
        form->PageControl1->setCurrentWidget(form->WorkListSheet);
        QCoreApplication::processEvents();
        return form;
    }
    // Looks through all levels for a node with exactly this text. Null means that there is no such
    // node, which tests use to prove that a hidden parameter is not listed.
    static QTreeWidgetItem* Node(TDeviceForm& form, const QString& text)
    {
        const QList<QTreeWidgetItem*> found
            = form.WorkTree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Emitting the signal does not move the current item as a real double click would, so it is
    // set first.
    static void DoubleClickNode(TDeviceForm& form, QTreeWidgetItem* item)
    {
        form.WorkTree->setCurrentItem(item);
        emit form.WorkTree->itemDoubleClicked(item, 0);
    }
    static QString Cell(TDeviceForm& form, int row, int column)
    {
        return form.WorkGridModel->CellText(row, column);
    }

    TAppFolderScope Folder;
    TFakeDrive Drive;
    TKtModbus Master;
    std::vector<std::string> Messages;
    TFailureBoxes Failures;
};

TEST_F(WorkListPageTest, PainterColoursAndPlaceholders)
{
    auto form = Open();
    // Grid rows count from 0: row 0 is SPEED, 1 an address the type lacks, 2 CUR, 3 MODE and 4
    // SECRET; row 5 is the trailing row after the last entry. Assigning WorkList alone does not
    // rebuild the grid, hence the call of SetupWorkGrid after it.
    form->WorkList = { "100", "999", "102", "101", "103" };
    form->WorkListSheet->SetupWorkGrid();
    TKtParam* speed = form->Device->FindParamByName("SPEED");
    speed->Valid = false;
    // A recognisable value: painting the unread cells must leave it at 1000, which is checked
    // after the Id and Value cells have been painted.
    speed->ChangeMark = 1000;
    const QPalette palette = form->WorkGrid->palette();
    const TWorkGridModel& model = *form->WorkGridModel;

    // First data row: the window colour, grey value while unread, and no
    // change flash consumed.
    TCellPaint cell = WorkCellPaint(model, 0, wgcId, false, palette);
    EXPECT_EQ(cell.Brush, palette.color(QPalette::Base));
    EXPECT_EQ(cell.Text, "SPEED");
    EXPECT_EQ(WorkCellPaint(model, 0, wgcValue, false, palette).Brush, InvalidValueColor);
    EXPECT_EQ(speed->ChangeMark, 1000);
    speed->Valid = true;
    EXPECT_EQ(WorkCellPaint(model, 0, wgcValue, false, palette).Brush, palette.color(QPalette::Base));

    // Second row: cyan, and the placeholders of an address the type lacks.
    cell = WorkCellPaint(model, 1, wgcDescription, false, palette);
    EXPECT_EQ(cell.Brush, QColor(230, 255, 255));
    EXPECT_EQ(cell.Text, "Unknown parameter at 999");
    EXPECT_EQ(WorkCellPaint(model, 1, wgcId, false, palette).Text, "?");
    for (int c : { wgcValue, wgcUnits, wgcDefault, wgcNote })
        EXPECT_EQ(WorkCellPaint(model, 1, c, false, palette).Text, "") << c;
    EXPECT_EQ(WorkCellPaint(model, 1, wgcValue, false, palette).Brush, QColor(230, 255, 255));

    // The motor mark only, never the hidden mark.
    EXPECT_EQ(WorkCellPaint(model, 2, wgcId, false, palette).Mark, TCellPaint::Motor);
    EXPECT_EQ(WorkCellPaint(model, 4, wgcId, false, palette).Mark, TCellPaint::None);
    // A list value reads from the left; units centred, default right.
    TKtParam* mode = form->Device->FindParamByName("MODE");
    mode->Valid = true;
    mode->Value = 1;
    cell = WorkCellPaint(model, 3, wgcValue, false, palette);
    EXPECT_TRUE(cell.Text.contains(':')) << cell.Text.toStdString();
    EXPECT_EQ(cell.Align, Qt::AlignLeft);
    EXPECT_EQ(WorkCellPaint(model, 0, wgcUnits, false, palette).Align, Qt::AlignHCenter);
    EXPECT_EQ(WorkCellPaint(model, 0, wgcDefault, false, palette).Align, Qt::AlignRight);
    // The trailing row is empty.
    for (int c = 0; c < WorkGridColumnCount; ++c)
        EXPECT_EQ(WorkCellPaint(model, 5, c, false, palette).Text, "") << c;
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Id");
    EXPECT_EQ(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Note");

    // What reaches the screen: the margin of an even row's cell is cyan.
    form->WorkGrid->clearSelection();
    form->WorkGrid->setCurrentIndex(QModelIndex());
    // The viewport is grabbed, not the whole table, because visualRect gives viewport coordinates;
    // with the header included the pixels would be looked up in the wrong place. One pixel in from
    // the left edge lies in the margin, where no text is drawn.
    const QImage image = form->WorkGrid->viewport()->grab().toImage();
    const QRect even = form->WorkGrid->visualRect(form->WorkGridModel->index(1, wgcNote));
    EXPECT_EQ(QColor(image.pixel(even.left() + 1, even.center().y())), QColor(230, 255, 255));
    const QRect odd = form->WorkGrid->visualRect(form->WorkGridModel->index(2, wgcNote));
    EXPECT_EQ(QColor(image.pixel(odd.left() + 1, odd.center().y())), palette.color(QPalette::Base));
}

TEST_F(WorkListPageTest, AParameterWithABadAddressLeavesTheOtherEntriesKnown)
{
    auto form = Open();
    form->DeleteThread(); // the description is changed under it below
    // The middle character is the letter O, so the address is no number. Entry 101 then finds no
    // parameter and shows "?", while 102, which stands after MODE in the description, must still
    // be found: one bad address may not end the search.
    form->Device->FindParamByName("MODE")->Addr = "1O1";
    form->WorkList = { "100", "101", "102" };
    form->WorkListSheet->SetupWorkGrid();
    EXPECT_EQ(Cell(*form, 0, wgcId), "SPEED");
    EXPECT_EQ(Cell(*form, 1, wgcId), "?");
    EXPECT_EQ(Cell(*form, 2, wgcId), "CUR");
}

TEST_F(WorkListPageTest, TimerRepaintsTheRowsOfEachUpdatedEntry)
{
    auto form = Open();
    form->DeleteThread(); // only the test marks parameters now
    // Address 100 is listed twice, at rows 1 and 3, behind an unknown entry. Taking a position in
    // the refresh list for a grid row would therefore repaint the wrong line.
    form->WorkList = { "999", "100", "101", "100" };
    form->WorkListSheet->SetupWorkGrid();
    // Clears what polling may have marked before the thread was deleted, so SPEED is the one
    // parameter flagged when the timer handler runs.
    form->Device->ResetStates();
    TKtParam* speed = form->Device->FindParamByName("SPEED");
    speed->Updated = true;
    QSignalSpy repainted(form->WorkGridModel, &QAbstractItemModel::dataChanged);
    // Called directly instead of waiting for the timer, so exactly one tick is examined. The first
    // argument of dataChanged is the top left index, whose row is collected below.
    form->UpdateTimerTimer();
    std::vector<int> rows;
    for (const QList<QVariant>& args : repainted)
        rows.push_back(args.at(0).toModelIndex().row());
    // Both rows of the entry, though the unknown entry before them is not
    // in the refresh list.
    EXPECT_EQ(rows, (std::vector<int> { 1, 3 }));
    // The flag is cleared by the tick; left set, the same rows would be repainted on every later
    // one.
    EXPECT_FALSE(speed->Updated);
}

TEST_F(WorkListPageTest, TreeAddsParametersNeverGroups)
{
    auto form = Open();
    ASSERT_EQ(form->WorkTree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = form->WorkTree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Work drive");
    EXPECT_TRUE(root->isExpanded());
    // The group whose only parameter is hidden has no node.
    ASSERT_EQ(root->childCount(), 1);
    // SPEED, MODE and CUR; SECRET is left out while FactoryMode is off.
    EXPECT_EQ(root->child(0)->childCount(), 3);
    EXPECT_EQ(Node(*form, "SECRET : Secret"), nullptr);

    DoubleClickNode(*form, Node(*form, "G0 : Main"));
    EXPECT_TRUE(form->WorkList.empty());
    DoubleClickNode(*form, Node(*form, "MODE : Mode"));
    DoubleClickNode(*form, Node(*form, "MODE : Mode"));
    // Adding the same parameter twice is allowed and gives two entries. The grid then has 2 + 1
    // rows, and the current row moves on to the trailing one, index 2.
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "101", "101" }));
    EXPECT_EQ(form->WorkGridModel->rowCount(), 3);
    EXPECT_EQ(form->WorkGrid->currentIndex().row(), 2);
    // Polled once the page shows them.
    EXPECT_EQ(form->UpdateList.Snapshot()->size(), 2u);

    FactoryMode = true;
    // The mode is looked at while the tree is being filled, so changing the global alone would not
    // bring the hidden node in.
    form->WorkListSheet->FillWorkTree();
    EXPECT_NE(Node(*form, "SECRET : Secret"), nullptr);
    FactoryMode = false;
}

TEST_F(WorkListPageTest, DoubleClickOnTheTrailingRowOfAnEmptyListOpensTheSelection)
{
    auto form = Open();
    EXPECT_EQ(form->WorkGridModel->rowCount(), 1);
    form->WorkGrid->setCurrentIndex(form->WorkGridModel->index(0, 0));
    // Must exist before the signal is emitted: the double click runs the selection dialog modally
    // and returns only after the dialog has been closed from this action.
    TModalAnswer answer([](QWidget* w) {
        auto* dialog = qobject_cast<TParamSelectDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        for (QTreeWidgetItem* item :
            dialog->TreeView1->findItems("CUR", Qt::MatchStartsWith | Qt::MatchRecursive))
            item->setSelected(true);
        for (QTreeWidgetItem* item :
            dialog->TreeView1->findItems("SPEED", Qt::MatchStartsWith | Qt::MatchRecursive))
            item->setSelected(true);
        dialog->accept();
    });
    emit form->WorkGrid->doubleClicked(form->WorkGridModel->index(0, 0));
    EXPECT_TRUE(answer.Fired());
    // CUR was selected before SPEED, yet 100 comes first: the order of selecting does not decide
    // the order of the entries.
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "100", "102" }));
    EXPECT_EQ(form->WorkGrid->currentIndex().row(), 2);
}

TEST_F(WorkListPageTest, PasteGoesBeforeTheCurrentRowAndStopsAtABadLine)
{
    auto form = Open();
    form->WorkList = { "100", "101", "102" };
    form->WorkListSheet->SetupWorkGrid();
    form->WorkGrid->setCurrentIndex(form->WorkGridModel->index(2, 0));
    // Lines are separated by a bare carriage return, and the address is the field after the comma.
    // Pasting at row 2 turns 100, 101, 102 into 100, 101, 100, 0x0065, 102. The hexadecimal text
    // is kept as it was typed and still resolves to 101, which is MODE.
    QApplication::clipboard()->setText("1,100\r1,0x0065");
    form->ActionPaste->trigger();
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "100", "101", "100", "0x0065", "102" }));
    EXPECT_EQ(Cell(*form, 3, wgcId), "MODE");

    // The first line is good and is inserted at row 0 before the second one fails, so the list
    // grows from 5 to 6 entries. Without a comma the address field is empty, which is why the
    // message quotes an empty string.
    QApplication::clipboard()->setText("1,104\rno comma");
    form->WorkGrid->setCurrentIndex(form->WorkGridModel->index(0, 0));
    form->ActionPaste->trigger();
    EXPECT_EQ(form->WorkList.front(), "104");
    EXPECT_EQ(form->WorkList.size(), 6u);
    EXPECT_EQ(Failures.Texts(), QStringList { "\"\" is an invalid integer" });
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WorkListPageTest, CopySkipsUnknownEntriesAndDeleteIgnoresTheTrailingRow)
{
    auto form = Open();
    form->WorkList = { "100", "999", "101", "102" };
    form->WorkListSheet->SetupWorkGrid();
    QItemSelectionModel* sel = form->WorkGrid->selectionModel();
    // A block of 3 rows by 2 columns. Each row is copied once however many of its cells are
    // selected, and 999 is dropped because the type has no such parameter.
    sel->select(QItemSelection(form->WorkGridModel->index(0, 0), form->WorkGridModel->index(2, 1)),
        QItemSelectionModel::ClearAndSelect);
    form->ActionCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "1,100\r1,101");

    // Rows 2 to the trailing row: only the two real entries go, after the
    // question; refused, nothing goes.
    sel->select(QItemSelection(form->WorkGridModel->index(2, 0), form->WorkGridModel->index(4, 0)),
        QItemSelectionModel::ClearAndSelect);
    // Moves the current cell to the trailing row without touching the selection. What is deleted
    // must follow from the selected rows, not from the current cell.
    form->WorkGrid->selectionModel()->setCurrentIndex(
        form->WorkGridModel->index(4, 0), QItemSelectionModel::NoUpdate);
    form->Confirm = false;
    form->ActionDelete->trigger();
    EXPECT_EQ(form->WorkList.size(), 4u);
    form->Confirm = true;
    form->ActionDelete->trigger();
    // The question was asked both times, for the refused deletion and for the confirmed one.
    EXPECT_EQ(form->Questions, 2);
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "100", "999" }));
    EXPECT_EQ(form->WorkGridModel->rowCount(), 3);
}

TEST_F(WorkListPageTest, OpenFileByExtensionInAnyCase)
{
    auto form = Open();
    // Starts on another page, so that the switch to the work list after opening is something the
    // test can see.
    form->PageControl1->setCurrentWidget(form->ParametersSheet);
    // The device named in the file differs from the open one, and the list is taken all the same.
    // 0x0064 is 100, so it shows as SPEED, while 0x0200 is beyond the described addresses.
    Folder.Dir().Write("Saved List.KTW", "DEVICE=ANOTHER TYPE\r\n0x0064\r\n0x0200\r\n");
    form->OpenName = Utf8(Folder.Dir().File("Saved List.KTW"));
    form->ActionOpenFile->trigger();
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "0x0064", "0x0200" }));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->WorkListSheet);
    EXPECT_EQ(
        form->PageControl1->tabText(form->PageControl1->indexOf(form->WorkListSheet)), "Saved List.KTW");
    EXPECT_EQ(Cell(*form, 0, wgcId), "SPEED");
    EXPECT_EQ(Cell(*form, 1, wgcDescription), "Unknown parameter at 0x0200");
    EXPECT_TRUE(form->LastFilter.startsWith("Supported files (*.ktw *.ktp *.ktr)"))
        << form->LastFilter.toStdString();

    // A file that is no work list leaves the list as it was.
    Folder.Dir().Write("bad.ktw", "KTP\r\n0x0064\r\n");
    form->OpenName = Utf8(Folder.Dir().File("bad.ktw"));
    form->ActionOpenFile->trigger();
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "0x0064", "0x0200" }));
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Open file");
    EXPECT_EQ(Failures.Boxes()[0].Parent, form.get());
    EXPECT_EQ(ToStd(Failures.Texts()[0]), "Invalid file " + Folder.Dir().File("bad.ktw"));

    // Other extensions are ignored without a word; a .ktp opens a page.
    const int pages = form->PageControl1->count();
    // The content would pass as a work list; the extension alone decides that the file is ignored.
    Folder.Dir().Write("x.txt", "DEVICE=X\r\n1\r\n");
    form->OpenName = Utf8(Folder.Dir().File("x.txt"));
    form->ActionOpenFile->trigger();
    EXPECT_EQ(form->PageControl1->count(), pages);
    Folder.Dir().Write("set.Ktp", "KTP\r\nDEVICE=T-W x\r\n1,100,5,\r\n");
    form->OpenName = Utf8(Folder.Dir().File("set.Ktp"));
    form->ActionOpenFile->trigger();
    EXPECT_EQ(form->PageControl1->count(), pages + 1);
    // Still the one box from bad.ktw: neither the ignored file nor the parameter file added
    // another.
    EXPECT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WorkListPageTest, StoredListIsReadOnOpeningAndWrittenOnClosing)
{
    // The file is named after the device type without its hyphen and space: "T-W x" gives TWx.
    const std::string stored = Folder.Dir().File("data/TWx.wls");
    // Must be written before Open, which reads it. The empty PARAM1 is skipped, so a count of 3
    // yields two entries.
    Folder.Dir().Write(
        "data/TWx.wls", "[WORKLIST]\r\nWLCOUNT=3\r\nPARAM0=100\r\nPARAM1=\r\nPARAM2=0x0066\r\n");
    auto form = Open();
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "100", "0x0066" }));
    EXPECT_EQ(form->WorkGridModel->rowCount(), 3);
    form->WorkList.push_back("7");
    // Destroying the window writes the list back. The entries are numbered afresh without the gap,
    // the texts stay as typed, and 7 is kept although the type has no such address.
    form.reset();
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(stored, bytes));
    EXPECT_EQ(bytes, "[WORKLIST]\r\nWLCOUNT=3\r\nPARAM0=100\r\nPARAM1=0x0066\r\nPARAM2=7\r\n");
}

TEST_F(WorkListPageTest, AStoredListThatCouldNotBeReadIsNeverWrittenOver)
{
    // Beyond what a stored list may be: it is not read, and closing the
    // window must not replace it with an empty one.
    const std::string huge = "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=100\r\n" + std::string(4200000, ';');
    Folder.Dir().Write("data/TWx.wls", huge);
    auto form = Open();
    EXPECT_TRUE(form->WorkList.empty());
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Work list");
    EXPECT_EQ(Failures.Boxes()[0].Parent, form.get());
    EXPECT_TRUE(Failures.Texts()[0].startsWith("The stored work list could not be read"))
        << ToStd(Failures.Texts()[0]);
    form.reset();
    EXPECT_EQ(Folder.Dir().Read("data/TWx.wls").size(), huge.size());
}

TEST_F(WorkListPageTest, AWrongWorkListFileKeepsTheListAndTheStoredOne)
{
    Folder.Dir().Write("data/TWx.wls", "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=100\r\n");
    auto form = Open();
    ASSERT_EQ(form->WorkList, (std::vector<std::string> { "100" }));
    // Begins like a proper work list and is refused for its size. The list in memory must survive,
    // because closing the window writes that list over the stored one.
    Folder.Dir().Write("huge.ktw", "DEVICE=X\r\n" + std::string(4200000, '1'));
    form->OpenFile(Folder.Dir().File("huge.ktw"));
    EXPECT_EQ(form->WorkList, (std::vector<std::string> { "100" }));
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Open file");
    form.reset();
    EXPECT_EQ(Folder.Dir().Read("data/TWx.wls"), "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=100\r\n");
}

TEST_F(WorkListPageTest, SaveFileOnTheWorkListPage)
{
    auto form = Open();
    form->WorkList = { "100", "0x0065" };
    form->SaveName = Utf8(Folder.Dir().File("w.ktw"));
    form->ActionSaveFile->trigger();
    EXPECT_EQ(form->Proposed, "T-W x.ktw");
    EXPECT_TRUE(form->LastFilter.startsWith("Work list file (*.ktw)")) << form->LastFilter.toStdString();
    // A work list file gets each address as four hexadecimal digits, so 100 becomes 0x0064. The
    // stored list differs here: it keeps the entries as typed.
    EXPECT_EQ(Folder.Dir().Read("w.ktw"), "DEVICE=T-W x\r\n0x0064\r\n0x0065\r\n");

    // A folder that is not there: the user is told, nothing is written.
    form->SaveName = Utf8(Folder.Dir().File("none/w.ktw"));
    form->ActionSaveFile->trigger();
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Save file");
    EXPECT_EQ(Failures.Boxes()[0].Parent, form.get());
    EXPECT_TRUE(Failures.Texts()[0].contains("none")) << ToStd(Failures.Texts()[0]);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WorkListPageTest, SaveFileOnAParameterFilePageProposesTheDatedName)
{
    auto form = Open();
    form->AViewParamFile->trigger();
    // Even a cancelled save asks for the name, so Proposed holds the suggestion before anything is
    // saved.
    form->ActionSaveFile->trigger(); // cancelled: SaveName is empty
    const QRegularExpression dated(QStringLiteral("^T-W x_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d\\.ktp$"));
    EXPECT_TRUE(dated.match(form->Proposed).hasMatch()) << form->Proposed.toStdString();
    form->SaveName = Utf8(Folder.Dir().File("p.ktp"));
    form->ActionSaveFile->trigger();
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->currentIndex()), "p.ktp");
    // 19 characters are the two header lines: 5 for KTP and 14 for DEVICE=T-W x, line ends
    // included. The lines after them are not compared.
    EXPECT_EQ(Folder.Dir().Read("p.ktp").substr(0, 19), "KTP\r\nDEVICE=T-W x\r\n");
}

TEST_F(WorkListPageTest, TheOscilloscopePageTakesItsCommandsAndItsPollListThroughThePage)
{
    auto form = Open();
    form->PageControl1->setCurrentWidget(form->WorkListSheet);
    form->WorkList = { "100" };
    form->WorkListSheet->SetupWorkGrid();
    TOscilloscopeFrame& osc = *form->Oscilloscope;
    osc.Osc.Channels.Clear();
    osc.Osc.AddAddressChannel(101, 0);
    osc.Osc.AddAddressChannel(102, 0);
    osc.RebuildPanels();
    // The poll list is built while the work list page is in front, so the refresh list must still
    // hold that page's single entry, 100. The channels take over only when their page is shown.
    osc.BuildPollList();
    // Another page shows: its list stays the refresh list.
    ASSERT_EQ(form->UpdateList.Count(), 1);
    EXPECT_EQ(form->UpdateList.Items(0)->AddrValue(), 100);

    form->AViewOscill->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->UpdateList.Count(), 2);
    EXPECT_EQ(form->UpdateList.Items(0)->AddrValue(), 101);
    EXPECT_EQ(form->UpdateList.Items(1)->AddrValue(), 102);
    EXPECT_TRUE(form->ActionSaveFile->isEnabled());
    EXPECT_TRUE(form->ActionExportCSV->isEnabled());
    EXPECT_FALSE(form->ADownload->isEnabled());
    EXPECT_FALSE(form->ActionDelete->isEnabled());

    // A channel added while the page shows reaches the refresh list.
    osc.Osc.AddAddressChannel(100, 0);
    // Adding a channel does not by itself change what is polled; this call passes the new set on,
    // and as the page is in front now, the refresh list grows from 2 to 3.
    osc.BuildPollList();
    EXPECT_EQ(form->UpdateList.Count(), 3);

    osc.Osc.Channels[0]->AddSample(0, 5);
    osc.Osc.Channels[0]->AddSample(10, 6);
    form->SaveName = Utf8(Folder.Dir().File("r.ktr"));
    form->ActionSaveFile->trigger();
    EXPECT_TRUE(form->LastFilter.startsWith("Recorder file (*.ktr)")) << form->LastFilter.toStdString();
    EXPECT_TRUE(form->Proposed.endsWith(".ktr")) << form->Proposed.toStdString();
    EXPECT_EQ(Folder.Dir().Read("r.ktr").substr(0, 5), "OSC\r\n");
    // The oscilloscope's tab keeps its title after a save.
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->currentIndex()),
        form->PageControl1->tabText(form->PageControl1->indexOf(form->OscilloscopeSheet)));

    form->SaveName = Utf8(Folder.Dir().File("r.csv"));
    form->ActionExportCSV->trigger();
    EXPECT_TRUE(form->LastFilter.startsWith("CSV file (*.csv)")) << form->LastFilter.toStdString();
    EXPECT_TRUE(std::filesystem::exists(Folder.Dir().File("r.csv")));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(WorkListPageTest, SaveAllParametersWritesTheBackupAndPollingGoesOn)
{
    auto form = Open();
    // Reading register 102 answers with Modbus exception 4. Its line in the backup starts with 0
    // and carries the error, and the registers after it are still read. Good lines start with 1
    // and end with the value, for example 1,0x0068,5 for register 104. Hidden parameters are saved
    // too.
    Drive.Slave().Faults().ExceptionRegs[102] = 4;
    form->SaveName = Utf8(Folder.Dir().File("all.ktp"));
    form->ActionSaveAllPar->trigger();
    EXPECT_EQ(Folder.Dir().Read("all.ktp"),
        "KTP\r\nDEVICE=T-W x\r\n#DEVICE T-W x Work drive\r\n1,0x0064,1\r\n"
        "1,0x0065,2\r\n0,0x0066,0,!Error:4\r\n1,0x0067,4\r\n1,0x0068,5\r\n");
    EXPECT_TRUE(form->UpdateEnabled);
    EXPECT_TRUE(Failures.Boxes().empty());

    // The dated name of this command, not the name any save had last.
    form->AViewWorkList->trigger();
    form->SaveName = Utf8(Folder.Dir().File("job3.ktw"));
    form->ActionSaveFile->trigger();
    // The folder does not exist, so this backup fails. Polling has to be enabled again on this
    // path as well, not just after a successful save.
    form->SaveName = Utf8(Folder.Dir().File("none/all.ktp"));
    form->ActionSaveAllPar->trigger();
    const QRegularExpression dated(QStringLiteral("^T-W x_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d\\.ktp$"));
    EXPECT_TRUE(dated.match(form->Proposed).hasMatch()) << form->Proposed.toStdString();
    EXPECT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_TRUE(form->UpdateEnabled);
}

TEST_F(WorkListPageTest, HtmlExportWithoutItsTemplateShowsOnlyAMessage)
{
    auto form = Open();
    bool exportShown = false;
    QTimer watch;
    watch.setInterval(5);
    // No template was written to the data folder, so the export window must not open. Should it
    // open, this closes it, and the test fails on exportShown instead of hanging in the modal
    // loop.
    QObject::connect(&watch, &QTimer::timeout, [&exportShown] {
        if (auto* w = qobject_cast<THtmlExportForm*>(QApplication::activeModalWidget())) {
            exportShown = true;
            w->close();
        }
    });
    watch.start();
    form->ASaveHtml->trigger();
    EXPECT_FALSE(exportShown);
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Save parameters as HTML file");
    EXPECT_TRUE(Failures.Texts()[0].contains("param.tpl")) << ToStd(Failures.Texts()[0]);
}

TEST_F(WorkListPageTest, HtmlExportShowsTheDocument)
{
    // The template has to be in place before the command is triggered.
    Folder.Dir().Write("data/param.tpl", "<p>{PNAME}={res}</p>\r\n");
    auto form = Open();
    QString memo;
    QString shown;
    // The texts are copied out while the window is open, since the checks run after the command
    // has returned. The click on Cancel ends the modal loop and lets trigger() return.
    TModalAnswer answer([&](QWidget* w) {
        auto* export_ = qobject_cast<THtmlExportForm*>(w);
        ASSERT_NE(export_, nullptr);
        memo = export_->Memo1->toPlainText();
        shown = export_->IpHtmlPanel1->toPlainText();
        export_->ButtonCancel->click();
    });
    form->ASaveHtml->trigger();
    ASSERT_TRUE(answer.Fired());
    EXPECT_TRUE(memo.startsWith("<html>\n\n<h2>")) << memo.toStdString();
    // SECRET is exported although it is hidden. Its register holds 4, so the 1 that {res} gives
    // here is not the register's value.
    EXPECT_TRUE(memo.contains("<p>SECRET=1</p>")) << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("</html>")) << memo.toStdString();
    EXPECT_TRUE(shown.contains("SPEED=1")) << shown.toStdString();
}

TEST_F(WorkListPageTest, ExportWindowSavesTheTextAsEdited)
{
    THtmlFormForTest form;
    EXPECT_EQ(form.windowTitle(), "HtmlExportForm");
    EXPECT_EQ(form.size(), QSize(671, 355));
    EXPECT_TRUE(form.ButtonOk->isDefault());
    form.SetHtml({ "<html>", "<p>one</p>", "</html>" });
    // Replaces what SetHtml put in, so the file can match only if saving takes the text from the
    // editor and not the lines first passed in.
    form.Memo1->setPlainText("<html>\n<p>edited</p>\n</html>");
    form.SaveName = Utf8(Folder.Dir().File("out.html"));
    // An existing file, to show that saving replaces the old content. The editor's line feeds
    // become carriage return and line feed pairs, and the last line is ended too.
    Folder.Dir().Write("out.html", "old");
    form.ButtonOk->click();
    EXPECT_EQ(Folder.Dir().Read("out.html"), "<html>\r\n<p>edited</p>\r\n</html>\r\n");

    form.SaveName = Utf8(Folder.Dir().File("none/out.html"));
    form.ButtonOk->click();
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Parent, &form);
    // The failed save to another path leaves the file written earlier untouched.
    EXPECT_EQ(Folder.Dir().Read("out.html"), "<html>\r\n<p>edited</p>\r\n</html>\r\n");
}

} // namespace
