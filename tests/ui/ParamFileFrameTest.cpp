// The parameter file view: what its grid draws, its selection rules, the
// condition editor, and the view inside the device window (keys, tree
// insertion, added conditions, download and upload against a fake drive,
// opening a file of another type).
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "QuickModbus.h"
#include "TempDir.h"

#include "app/KtClock.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"
#include "ui/app/QtText.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/files/CommentEditFrm.h"
#include "ui/files/DelayEditFrm.h"
#include "ui/files/FunctionEditDlg.h"
#include "ui/files/ParamFileFrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Three parameters at addresses 100 to 102, which the tests below refer to by address. P0.01 is
// the scaled one: with A=0.01 and two decimals a stored 1500 reads 15.00 Hz. P0.02 and P0.03 have
// no scale or decimals, so their stored numbers appear as they are. The view tests parse this text
// straight from memory; the window tests write it to data/PF.param and load it from there.
const char* const Description
    = "DEVICE=PF drive\n"
      "GROUP=G0\nTITLE=Main\n"
      "PARAM=P0.01\nTITLE=Speed\nADDR=100\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nUNITS=Hz\n"
      "DEFAULT=0\n"
      "PARAM=P0.02\nTITLE=Acc time\nADDR=101\nDEFAULT=10\nMOTORDATA=P\n"
      "PARAM=P0.03\nTITLE=Mode\nADDR=102\n";

// The name is set after parsing, because the description's own DEVICE line says "PF drive" while
// the save test expects the header "DEVICE=PF".
std::unique_ptr<TKtDevice> ParseDevice()
{
    TKtMemoryStream stream(Description);
    auto device = std::make_unique<TKtDevice>();
    TParamParser(std::string("pf"), stream, *device).Parse();
    device->Name = "PF";
    return device;
}

// Clicks a message box's button (or a dialog's OK) when it opens.
void Press(QWidget* w, QMessageBox::StandardButton button)
{
    // A widget that is not a message box is left as it is. The caller must name a button the box
    // really has, since button() returns null for one it lacks.
    if (auto* box = qobject_cast<QMessageBox*>(w))
        box->button(button)->click();
}

// Holds a view on its own, without the device window. The context gets a device but no Modbus
// master here, so the device column can show only the values and error codes that the constructor
// puts into the parameters.
class ParamFileViewTest : public ::testing::Test
{
protected:
    ParamFileViewTest()
        : Device(ParseDevice())
    {
        Language = "en";
        Context.Device = Device.get();
        View = std::make_unique<TParamFileFrame>(nullptr, &Context);
        View->resize(900, 400);
        View->show();
        // Each line is enabled flag, address, value, comment. Negative addresses are special rows:
        // -1 a comment, -2 a pause in tenths of a second, -3 a condition kept in the comment
        // field. The rows are then 0 P0.01, 1 comment, 2 pause, 3 condition, 4 an address no
        // parameter has, 5 P0.02, 6 P0.03, and 7 the empty row after the entries. The tests
        // address rows by these numbers, so a new line belongs at the end.
        View->ParseLines(-1,
            "1,100,1500,fast\n1,-1,,A comment line that is long enough to run across columns\n"
            "1,-2,25,\n1,-3,,P0.01 GE 50.00 CONT WAIT \n1,555,3,lost\n1,101,7,\n1,102,4,");
        // The three parameters cover three states of the device column: equal to the stored value,
        // different from it, and not valid with an error code.
        TKtParam& speed = *Device->FindParamByName("P0.01");
        speed.Value = 1500; // the same as stored
        speed.Valid = true;
        TKtParam& acc = *Device->FindParamByName("P0.02");
        acc.Value = 9; // differs from the stored 7
        acc.Valid = true;
        TKtParam& mode = *Device->FindParamByName("P0.03");
        mode.Valid = false;
        mode.ErrorCode = 4;
        QCoreApplication::processEvents();
    }
    QString Cell(int row, int column) const { return View->GridModel->index(row, column).data().toString(); }
    QFont Font(int row, int column) const
    {
        return View->GridModel->index(row, column).data(Qt::FontRole).value<QFont>();
    }

    // Members are destroyed from the last to the first, so the view goes before the context it
    // points to, and the context before the device.
    TAppFolderScope Folder;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    std::unique_ptr<TParamFileFrame> View;
};

// Columns run from name, title, stored value, units, device value and default to comment. Row 0
// shows the scaling, 1500 * 0.01 = "15.00", in both value columns. The condition text ends in a
// space because its message is empty, and the comparison is exact.
TEST_F(ParamFileViewTest, CellTextsOfEveryKindOfRow)
{
    EXPECT_EQ(View->GridModel->rowCount(), 8); // seven entries and the empty row
    EXPECT_EQ(Cell(0, 0), "P0.01");
    EXPECT_EQ(Cell(0, 1), "Speed");
    EXPECT_EQ(Cell(0, 2), "15.00");
    EXPECT_EQ(Cell(0, 3), "Hz");
    EXPECT_EQ(Cell(0, 4), "15.00");
    EXPECT_EQ(Cell(0, 5), "0");
    EXPECT_EQ(Cell(0, 6), "fast");
    EXPECT_EQ(Cell(1, 0), "A comment line that is long enough to run across columns");
    EXPECT_EQ(Cell(2, 0), "Pause 2.5 sek.");
    EXPECT_EQ(Cell(3, 0), "IF [P0.01]>=50.00 then Continue else Wait ");
    EXPECT_EQ(Cell(4, 0), "?");
    EXPECT_EQ(Cell(4, 1), "Unknown parameter at 555");
    EXPECT_EQ(Cell(4, 2), "");
    EXPECT_EQ(Cell(4, 6), "lost");
    EXPECT_EQ(Cell(6, 4), "Error :4");
    EXPECT_EQ(Cell(7, 0), "");
    // Only comment, pause and condition rows are merged over all columns. The row with the unknown
    // address 555 stays an ordinary one, since its title and comment cells still have something to
    // say.
    for (int row : { 1, 2, 3 })
        EXPECT_EQ(View->PLGrid->columnSpan(row, 0), TParamFileFrame::ColumnCount) << row;
    for (int row : { 0, 4, 5 })
        EXPECT_EQ(View->PLGrid->columnSpan(row, 0), 1) << row;
}

TEST_F(ParamFileViewTest, FontsMarkSpecialRowsChangedValuesAndTheDeviceColumn)
{
    EXPECT_TRUE(Font(1, 0).bold() && Font(1, 0).italic());
    for (int row : { 2, 3 }) {
        EXPECT_TRUE(Font(row, 0).bold());
        // The family is compared with the system's fixed font rather than a named one, so the
        // check holds on a machine with other fonts installed.
        EXPECT_EQ(Font(row, 0).family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) << row;
    }
    EXPECT_FALSE(Font(0, 2).bold()); // stored equals the device's
    EXPECT_TRUE(Font(5, 2).bold()); // 7 stored, 9 in the device
    EXPECT_TRUE(Font(0, 4).italic());
    EXPECT_FALSE(Font(0, 3).italic());
    // The role returns vertical flags as well, so the mask leaves just the horizontal part to
    // compare.
    EXPECT_EQ(View->GridModel->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        Qt::AlignRight);
    EXPECT_EQ(View->GridModel->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        Qt::AlignHCenter);
    // A device value with a ':' (an error text) is left-aligned.
    EXPECT_EQ(View->GridModel->index(6, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        Qt::AlignLeft);
}

TEST_F(ParamFileViewTest, PaintedSpecialRowRunsAcrossColumnsWithoutTheirLines)
{
    // A selected or current cell would be painted in highlight colours, and the pixel checks below
    // compare with the plain row and line colours.
    View->PLGrid->clearSelection();
    View->PLGrid->setCurrentIndex(QModelIndex());
    const QImage image = View->PLGrid->viewport()->grab().toImage();
    const QRect paramRow = View->PLGrid->visualRect(View->GridModel->index(0, 0));
    // The index lies in column 1, inside the merged area; only the top and bottom of this
    // rectangle are used.
    const QRect commentRow = View->PLGrid->visualRect(View->GridModel->index(1, 1));
    // The last pixel of a column is its position plus its width minus 1, and that is where a cell
    // line is drawn.
    const int column1Right = View->PLGrid->columnViewportPosition(1) + View->PLGrid->columnWidth(1) - 1;
    const int column0Right = View->PLGrid->columnWidth(0) - 1;
    const QColor silver(0xC0, 0xC0, 0xC0);
    // The parameter row has its cell lines; the merged comment row has none
    // between its columns.
    EXPECT_EQ(image.pixelColor(column0Right, paramRow.top() + 1), silver);
    EXPECT_EQ(image.pixelColor(column0Right, commentRow.top() + 1), QColor(240, 245, 255));
    // The comment's text reaches into column 1.
    bool inked = false;
    const QColor back(240, 245, 255); // row number 2 is even
    // Looks for the first pixel that is not background within column 1. The margins at top and
    // bottom keep the row's own lines out of the search, so a hit can come only from the text that
    // started in column 0.
    for (int x = View->PLGrid->columnViewportPosition(1); x < column1Right && !inked; ++x)
        for (int y = commentRow.top() + 2; y < commentRow.bottom() - 1 && !inked; ++y)
            inked = image.pixelColor(x, y) != back;
    EXPECT_TRUE(inked);
    EXPECT_EQ(image.pixelColor(column1Right - 3, commentRow.top() + 1), back);
    // Bottom line of every row.
    EXPECT_EQ(image.pixelColor(5, paramRow.bottom()), silver);
}

// The selection behaviour follows the current row: single cells on a parameter row, the whole row
// on a comment or an unknown address. The selected name is empty for both of the latter, as
// neither leads to a parameter.
TEST_F(ParamFileViewTest, SelectionRulesForParameterAndSpecialRows)
{
    View->PLGrid->setCurrentIndex(View->GridModel->index(5, 1));
    EXPECT_EQ(View->SelectedParamName, "P0.02");
    EXPECT_EQ(View->PLGrid->selectionBehavior(), QAbstractItemView::SelectItems);
    for (int row : { 1, 4 }) {
        View->PLGrid->setCurrentIndex(View->GridModel->index(row, 0));
        EXPECT_EQ(View->SelectedParamName, "") << row;
        EXPECT_EQ(View->PLGrid->selectionBehavior(), QAbstractItemView::SelectRows) << row;
    }
}

TEST_F(ParamFileViewTest, ExportsAndSaveWriteTheMemoAndEntries)
{
    View->PLMemo->setPlainText("Line 3 <b>\nsecond");
    const std::string file = Folder.Dir().File("saved file.ktp");
    View->SaveToFile(file);
    EXPECT_EQ(View->FileName(), file);
    const std::string text = Folder.Dir().Read("saved file.ktp");
    // The first 46 characters take in the header, both memo lines with their # prefix, and the
    // start of the first entry. The cut falls inside the raw value 1500, which shows that the file
    // stores the unscaled number and not 15.00.
    EXPECT_EQ(text.substr(0, 46), "KTP\r\nDEVICE=PF\r\n#Line 3 <b>\r\n#second\r\n1,100,15");
    View->ExportHTML(Folder.Dir().File("x.html"));
    // Each memo line becomes a paragraph of its own with the markup characters escaped, and an
    // empty paragraph follows the last one.
    EXPECT_NE(Folder.Dir().Read("x.html").find("<p>Line 3 &lt;b&gt;</p>\r\n<p>second</p>\r\n<p></p>"),
        std::string::npos);

    // A second view reads the file back, so a change to the writer alone or to the reader alone
    // shows up here. Seven entries return: the grid's empty last row is not an entry and is not
    // saved.
    TParamFileFrame again(nullptr, &Context);
    again.LoadFromFile(file);
    EXPECT_EQ(again.PLMemo->toPlainText(), "Line 3 <b>\nsecond");
    EXPECT_EQ(again.Entries.Count(), 7);
}

TEST_F(ParamFileViewTest, EditSpecialStoresTenthsOfTheDelay)
{
    View->PLGrid->setCurrentIndex(View->GridModel->index(2, 0));
    // The answer has to be set up before EditSpecial, because the modal dialog holds that call
    // until it is closed. The editor works in seconds and the entry in tenths: 25 opens as 2.5,
    // and 0.3 must come back as 3.
    TModalAnswer answer([](QWidget* w) {
        auto* editor = qobject_cast<TDelayEditForm*>(w);
        ASSERT_NE(editor, nullptr);
        EXPECT_DOUBLE_EQ(editor->DelayEdit->value(), 2.5);
        editor->DelayEdit->setValue(0.3); // 0.3 * 10 is a hair above 3
        editor->ButtonOk->click();
    });
    View->EditSpecial();
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(View->Entries[2]->Value, 3);
}

#ifdef KT_LANG_BUILD_DIR
// Needs the built translation catalogue, so it is compiled only when the build supplies its
// folder. The grid must change its texts on a language switch without the lines being parsed
// again.
TEST_F(ParamFileViewTest, RussianTextsInTheGridAndTheEditor)
{
    InstallRussianCatalogue();
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(Cell(2, 0).toStdString(), "Пауза 2.5 сек.");
    EXPECT_EQ(Cell(3, 0).toStdString(), "ЕСЛИ [P0.01]>=50.00 то Продолжить иначе Ждать ");
    EXPECT_EQ(View->GridModel->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
        "Значение в устройстве");
    TFunctionEditDialog editor;
    EXPECT_EQ(editor.windowTitle().toStdString(), "Условие");
    EXPECT_EQ(editor.TrueCombo->itemText(1).toStdString(), "ЖДАТЬ");
    // The language is global state, so it is put back for the tests that follow; the next line
    // also checks that the grid follows the way back.
    SwitchLanguage("en");
    EXPECT_EQ(Cell(2, 0), "Pause 2.5 sek.");
}
#endif

// ---- the condition editor --------------------------------------------------------------

class FunctionEditTest : public ::testing::Test
{
protected:
    FunctionEditTest()
        : Device(ParseDevice())
    {
        Language = "en";
        Context.Device = Device.get();
        Dialog.SetDevice(&Context);
        Dialog.show();
        QCoreApplication::processEvents();
    }
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user.
    // Emitting it by hand makes this count as a user's choice; a test that calls setCurrentIndex
    // directly plays the program's part.
    void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    TFunctionEditDialog Dialog;
};

TEST_F(FunctionEditTest, StartsOnTheFirstParameterWithEverythingListed)
{
    EXPECT_EQ(Dialog.windowTitle(), "Condition");
    EXPECT_EQ(Dialog.ParameterEdit->text(), "P0.01 : Speed");
    EXPECT_EQ(Dialog.ValueEdit->decimals(), 2);
    ASSERT_EQ(Dialog.FunctionCombo->count(), 6);
    EXPECT_EQ(Dialog.FunctionCombo->itemText(5), "Less or equal (<=)");
    EXPECT_EQ(Dialog.TrueCombo->itemText(2), "TERMINATE");
    // The opening state has Continue on both sides, a pair the dialog separates only once the user
    // picks an action. The value has two decimals because P0.01 does, and the trailing space is
    // the place of the empty message.
    EXPECT_EQ(Dialog.GetCondition(), "P0.01 EQ 0.00 CONT CONT ");
    EXPECT_EQ(Dialog.DisplayPanel->text(), "IF [P0.01]=0.00 then Continue else Continue ");
}

TEST_F(FunctionEditTest, ActionPairsAreKeptApart)
{
    // The indexes are 0 Continue, 1 Wait, 2 Terminate. When the chosen action equals the other
    // side's, the other side moves: to Wait if Continue was chosen, else to Continue. So choosing
    // Terminate against Terminate gives 2 and 0, while Terminate against Wait is left at 2 and 1.
    struct {
        bool ChangeTrue;
        int Chosen;
        int OtherBefore;
        int OtherAfter;
    } cases[] = {
        { true, 0, 0, 1 },
        { true, 1, 1, 0 },
        { true, 2, 2, 0 },
        { true, 2, 1, 1 },
        { false, 0, 0, 1 },
        { false, 1, 1, 0 },
        { false, 2, 2, 0 },
        { false, 0, 2, 2 },
    };
    for (const auto& c : cases) {
        QComboBox* changed = c.ChangeTrue ? Dialog.TrueCombo : Dialog.FalseCombo;
        QComboBox* other = c.ChangeTrue ? Dialog.FalseCombo : Dialog.TrueCombo;
        // Set without activated, so that preparing the other list does not itself trigger the
        // adjustment under test.
        other->setCurrentIndex(c.OtherBefore);
        Choose(changed, c.Chosen);
        EXPECT_EQ(other->currentIndex(), c.OtherAfter) << c.ChangeTrue << c.Chosen << c.OtherBefore;
    }
    // The program's own changes adjust nothing.
    Dialog.FalseCombo->setCurrentIndex(2);
    Dialog.TrueCombo->setCurrentIndex(2);
    EXPECT_EQ(Dialog.FalseCombo->currentIndex(), 2);
}

TEST_F(FunctionEditTest, ReadablePanelFollowsEveryChange)
{
    // A condition is parameter, comparison, value, true action and false action, and whatever
    // follows is the message, spaces included. GetCondition must give the same text back.
    Dialog.SetCondition("P0.02 GE 5 CONT WAIT Wait for it");
    EXPECT_EQ(Dialog.ParameterEdit->text(), "P0.02 : Acc time");
    EXPECT_EQ(Dialog.DisplayPanel->text(), "IF [P0.02]>=5 then Continue else Wait  Message(Wait for it)");
    EXPECT_EQ(Dialog.GetCondition(), "P0.02 GE 5 CONT WAIT Wait for it");
    Dialog.EditMessage->clear();
    EXPECT_EQ(Dialog.DisplayPanel->text(), "IF [P0.02]>=5 then Continue else Wait ");
    Dialog.FunctionCombo->setCurrentIndex(5);
    Dialog.ValueEdit->setValue(7);
    EXPECT_EQ(Dialog.DisplayPanel->text(), "IF [P0.02]<=7 then Continue else Wait ");
    EXPECT_EQ(Dialog.GetCondition(), "P0.02 LE 7 CONT WAIT ");
    // Keywords it does not know leave the lists as they are.
    Dialog.SetCondition("NOPE XX 1 GO STOP");
    // The comparison list stood at 5 before this call and is expected at its first item after it;
    // the action lists keep 0 and 1.
    EXPECT_EQ(Dialog.FunctionCombo->currentIndex(), 0);
    EXPECT_EQ(Dialog.TrueCombo->currentIndex(), 0);
    EXPECT_EQ(Dialog.FalseCombo->currentIndex(), 1);
}

TEST_F(FunctionEditTest, EditingAStoredConditionStartsFromIt)
{
    TFunctionEditDialog editor;
    editor.SetDevice(&Context);
    // The text is handed over before the dialog is shown, and the fields are read only after
    // show() and a round of events. The result must be the stored condition and not the defaults
    // on the first parameter.
    editor.SetConditionText("P0.03 NEQ 2 TERM CONT ");
    editor.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.ParameterEdit->text(), "P0.03 : Mode");
    EXPECT_EQ(editor.FunctionCombo->currentIndex(), 1);
    EXPECT_EQ(editor.TrueCombo->currentIndex(), 2);
    EXPECT_EQ(editor.FalseCombo->currentIndex(), 0);
    EXPECT_EQ(editor.GetCondition(), "P0.03 NEQ 2 TERM CONT ");
}

// ---- inside the device window ---------------------------------------------------------

class ParamFileWindowTest : public ::testing::Test
{
protected:
    ParamFileWindowTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
        Language = "en";
        const TTempDir& dir = Folder.Dir();
        // The files must be in place before LoadDevicesDatabase, and the PF entry must be loaded
        // before SetDeviceType asks for it by name.
        std::filesystem::create_directories(dir.File("data"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=PF\n");
        dir.Write("data/PF.param", Description);
        LoadDevicesDatabase();
        LoadConfig();
        // Each register starts with its own address as value, so a register that nothing wrote to
        // is easy to tell: 101 still holds 101.
        for (int r = 100; r <= 102; ++r)
            Drive.Slave().DefineRegister(static_cast<uint16_t>(r), static_cast<uint16_t>(r));
        Master.SetComParam("COM1,115200,N,1");
        Form = std::make_unique<TDeviceForm>();
        // The master is attached before the address and the device type are set, so the window has
        // its connection by the time it knows a drive to talk to.
        Form->DeviceContext.Modbus = &Master;
        Form->SetAddress(1);
        Form->show();
        Form->SetDeviceType("PF");
        Form->AViewParamFile->trigger();
        QCoreApplication::processEvents();
        // The cast gives null if the active page is not a parameter file.
        View = qobject_cast<TParamFileFrame*>(Form->ActiveParamFile());
    }
    // The window goes first, before the message hook is cleared and the device sections are
    // emptied. Both live outside the fixture and would otherwise carry over into the next test.
    // View points to a page of that window and must not be used after the reset.
    ~ParamFileWindowTest() override
    {
        Form.reset();
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
    }
    // Puts all entries on one line, joined by "|", so that one comparison checks order, number and
    // contents. An empty value of a special row comes out as 0: "1,-1,,end" reads back as
    // "1,-1,0,end".
    std::string Entries() const
    {
        std::string r;
        for (int i = 0; i < View->Entries.Count(); ++i)
            r += (i ? "|" : "") + View->EntryToText(i);
        return r;
    }
    // Sends the key with Ctrl to the grid, so paste and cut take the same way as they do for the
    // user.
    void Key(int key)
    {
        QTest::keyClick(View->PLGrid, static_cast<Qt::Key>(key), Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

    TAppFolderScope Folder;
    TFakeDrive Drive;
    TKtModbus Master;
    std::unique_ptr<TDeviceForm> Form;
    TParamFileFrame* View = nullptr;
};

TEST_F(ParamFileWindowTest, PasteAndCutThroughTheWindowsKeys)
{
    ASSERT_NE(View, nullptr);
    View->ParseLines(-1, "1,100,0,X\n1,101,0,Y\n1,102,0,Z");
    // X selected: A goes before X, the empty line moves on, B after X.
    View->PLGrid->setCurrentIndex(View->GridModel->index(0, 0));
    QApplication::clipboard()->setText("1,0x64,5,A\r\n\r\n1,101,6,B");
    Key(Qt::Key_V);
    EXPECT_EQ(Entries(), "1,100,5,A|1,100,0,X|1,101,6,B|1,101,0,Y|1,102,0,Z");
    // The refresh list follows the entries.
    EXPECT_EQ(Form->UpdateList.Snapshot()->size(), 5u);

    // Two ranges copied, only the main one (with the current cell) cut.
    auto* sel = View->PLGrid->selectionModel();
    sel->clearSelection();
    sel->select(View->GridModel->index(0, 0), QItemSelectionModel::Select);
    // Select without Clear adds row 3 to the selection and makes it current, leaving row 0 as a
    // separate range.
    sel->setCurrentIndex(View->GridModel->index(3, 0), QItemSelectionModel::Select);
    Key(Qt::Key_X);
    EXPECT_EQ(ToStd(QApplication::clipboard()->text()), "1,100,5,A\r1,101,0,Y");
    EXPECT_EQ(Entries(), "1,100,5,A|1,100,0,X|1,101,6,B|1,102,0,Z");

    // A bad line keeps the lines before it and says why.
    TFailureBoxes failures;
    // Row 4 is the empty row after four entries, so the pasted lines are appended. The first is
    // kept, the second stops the paste at "abc", and the third is never reached.
    View->PLGrid->setCurrentIndex(View->GridModel->index(4, 0));
    QApplication::clipboard()->setText("1,102,1,ok\n1,abc,1,bad\n1,102,2,never");
    Key(Qt::Key_V);
    EXPECT_EQ(Entries(), "1,100,5,A|1,100,0,X|1,101,6,B|1,102,0,Z|1,102,1,ok");
    ASSERT_EQ(failures.Texts(), QStringList { "\"abc\" is an invalid integer" });
    EXPECT_EQ(failures.Boxes()[0].Parent, Form.get());
}

TEST_F(ParamFileWindowTest, TreeDoubleClicksInsertInClickOrderAboveTheSelectedEntry)
{
    Form->DeleteThread(); // the values below are set by hand, not by polling
    View->ParseLines(-1, "1,-1,,end");
    View->PLGrid->setCurrentIndex(View->GridModel->index(0, 0));
    QTreeWidgetItem* group = View->PLTree->topLevelItem(0)->child(0);
    ASSERT_EQ(group->childCount(), 3);
    // Registers and parameters get the same numbers, so the expected entries do not depend on
    // which of the two a value comes from.
    Drive.Slave().SetRegister(100, 0);
    Drive.Slave().SetRegister(102, 33);
    Form->Device->FindParamByName("P0.01")->Value = 0;
    Form->Device->FindParamByName("P0.03")->Value = 33;
    // P0.03 is clicked first and P0.01 second. Each goes directly above the "end" comment, which
    // stays selected, so the entries keep the order of the clicks and not that of the tree.
    for (int i : { 2, 0 }) {
        View->PLTree->setCurrentItem(group->child(i));
        View->PLTreeDblClick();
    }
    EXPECT_EQ(Entries(), "1,102,33,|1,100,0,|1,-1,0,end");
}

TEST_F(ParamFileWindowTest, AddConditionThroughTheWindowsAction)
{
    View->ParseLines(-1, "1,100,1,X");
    View->PLGrid->setCurrentIndex(View->GridModel->index(0, 0));
    TModalAnswer answer([](QWidget* w) {
        auto* editor = qobject_cast<TFunctionEditDialog*>(w);
        ASSERT_NE(editor, nullptr);
        editor->FunctionCombo->setCurrentIndex(3);
        editor->ValueEdit->setValue(12.5);
        editor->FalseCombo->setCurrentIndex(1);
        editor->EditMessage->setText("Ramp");
        editor->ButtonOk->click();
    });
    Form->ActionCondition->trigger();
    EXPECT_TRUE(answer.Fired());
    // Comparison index 3 is GE and false action 1 is WAIT. The parameter was not touched, so it is
    // P0.01, whose two decimals turn 12.5 into 12.50. The new entry stands above the selected one.
    EXPECT_EQ(Entries(), "1,-3,0,P0.01 GE 12.50 CONT WAIT Ramp|1,100,1,X");
}

TEST_F(ParamFileWindowTest, DownloadAndUploadWithTheWindowsMasterAndAddress)
{
    // The flag 0 disables the entry for 101, and the comment line has no register at all. Only 100
    // and 102 may be written.
    View->ParseLines(-1, "1,100,77,\n1,-1,,note\n0,101,55,\n1,102,66,");
    TModalAnswer confirm([](QWidget* w) { Press(w, QMessageBox::Ok); });
    Form->ADownload->trigger();
    EXPECT_TRUE(confirm.Fired());
    EXPECT_EQ(Drive.Slave().Register(100), 77);
    EXPECT_EQ(Drive.Slave().Register(101), 101); // disabled
    EXPECT_EQ(Drive.Slave().Register(102), 66);

    Drive.Slave().SetRegister(100, 5);
    Drive.Slave().SetRegister(101, 6);
    TModalAnswer again([](QWidget* w) { Press(w, QMessageBox::Ok); });
    Form->AUpload->trigger();
    EXPECT_TRUE(again.Fired());
    // The upload skips the disabled entry too: it keeps 55 although register 101 now holds 6.
    // Entry 102 reads back the 66 that the download wrote.
    EXPECT_EQ(Entries(), "1,100,5,|1,-1,0,note|0,101,55,|1,102,66,");

    // Cancel at the question does nothing.
    Drive.Slave().SetRegister(100, 1);
    TModalAnswer no([](QWidget* w) { Press(w, QMessageBox::Cancel); });
    Form->ADownload->trigger();
    EXPECT_TRUE(no.Fired());
    // The entry for 100 holds 5 by now, so a download in spite of Cancel would have replaced the
    // 1.
    EXPECT_EQ(Drive.Slave().Register(100), 1);
}

TEST_F(ParamFileWindowTest, AnUploadThatCouldNotReadEveryEntrySaysHowManyAndWhich)
{
    View->ParseLines(-1, "1,100,7,\n1,-1,,note\n1,102,8,");
    Drive.Slave().DefineRegister(102, 0, true); // reads of it are refused
    TModalAnswer confirm([](QWidget* w) { Press(w, QMessageBox::Ok); });
    TFailureBoxes failures;
    Form->AUpload->trigger();
    EXPECT_TRUE(confirm.Fired());
    ASSERT_EQ(failures.Boxes().size(), 1u);
    EXPECT_EQ(failures.Boxes()[0].Title, "Upload parameters from device");
    // The entry number counts every line from 1, the comment included, while the two totals count
    // parameters only. The entry that could not be read is listed with its stored value 8.
    EXPECT_EQ(failures.Boxes()[0].Text, "Parameters read: 1, not read: 1.\nentry 3: P0.03 [102] <- 8");
    EXPECT_EQ(failures.Boxes()[0].Parent, Form.get());
}

// A download that stops names the entry it stopped at and what it wrote
// before: the drive refused a write and the user chose Abort, a
// condition's parameter could not be read, or its value is no number.
TEST_F(ParamFileWindowTest, AStoppedDownloadNamesItsEntryAndTheWritesBeforeIt)
{
    struct {
        const char* Lines;
        const char* Text;
    } const cases[] = {
        { "1,100,7,\n1,102,8,\n1,101,9,",
            "The download stopped at entry 2: P0.03 [102] <- 8.\nParameters written: 1, writes refused: 0." },
        { "1,100,7,\n1,-3,,P0.03 EQ 1 CONT WAIT \n1,101,9,",
            "The download stopped at entry 2: condition \"P0.03 EQ 1 CONT WAIT\".\n"
            "Parameters written: 1, writes refused: 0." },
        { "1,100,7,\n1,-3,,P0.02 EQ one CONT WAIT \n1,101,9,",
            "The download stopped at entry 2: condition \"P0.02 EQ one CONT WAIT\".\n"
            "\"one\" is an invalid float\nParameters written: 1, writes refused: 0." },
    };
    // Register 102 answers with an exception in all three cases. It stops the first at the write
    // of P0.03 and the second at the read its condition needs. The third never touches 102: P0.02
    // can be read, but "one" cannot be turned into a number.
    Drive.Slave().Faults().ExceptionRegs[102] = 4;
    for (const auto& c : cases) {
        View->Entries.Clear();
        View->ParseLines(-1, c.Lines);
        TModalAnswer confirm([](QWidget* w) { Press(w, QMessageBox::Ok); });
        // The write error's own question (Abort, Retry, Ignore) is answered Abort.
        QTimer abort;
        abort.setInterval(5);
        QObject::connect(&abort, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->icon() == QMessageBox::Critical)
                Press(box, QMessageBox::Abort);
        });
        abort.start();
        TFailureBoxes failures;
        Form->ADownload->trigger();
        EXPECT_TRUE(confirm.Fired());
        EXPECT_EQ(Drive.Slave().Register(100), 7);
        EXPECT_EQ(Drive.Slave().Register(101), 101) << c.Lines; // never reached
        EXPECT_EQ(failures.Texts(), QStringList { QString::fromUtf8(c.Text) })
            << ToStd(failures.Texts().join("|"));
        // Puts the start value back, so that the 7 found in the next case proves a new write.
        Drive.Slave().SetRegister(100, 100);
    }
}

TEST_F(ParamFileWindowTest, FileOfAnotherTypeOpensWholeOnItsOwnPageAfterTheWarning)
{
    // The type OTHER is not in the device list, and no PF parameter has the address 999. Both
    // entries and the memo must still arrive.
    Folder.Dir().Write("other set.ktp", "KTP\r\nDEVICE=OTHER\r\n#memo\r\n1,100,1,\r\n1,999,2,\r\n");
    QString caption;
    TModalAnswer warning([&](QWidget* w) {
        caption = w->windowTitle();
        Press(w, QMessageBox::Ok);
    });
    const int pages = Form->PageControl1->count();
    Form->OpenFile(Folder.Dir().File("other set.ktp"));
    EXPECT_EQ(caption, "This file for different device");
    ASSERT_EQ(Form->PageControl1->count(), pages + 1);
    EXPECT_EQ(Form->PageControl1->tabText(pages), "other set.ktp");
    auto* view = qobject_cast<TParamFileFrame*>(Form->ActiveParamFile());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Entries.Count(), 2);
    EXPECT_EQ(view->PLMemo->toPlainText(), "memo");

    Form->ActionCloseFile->trigger();
    // Two rounds of events let work that the close action posts, and anything that work posts in
    // turn, run before the pages are counted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->PageControl1->count(), pages);
}

} // namespace

// ---- inserting and editing keep the user's place and the drive's values ---------------

class ParamFileEditTest : public ParamFileWindowTest
{
protected:
    // Matches the beginning of the text, so the name alone is enough, and searches below the top
    // level, because the parameters hang under their group. Returns null when nothing matches.
    QTreeWidgetItem* Node(const char* name) const
    {
        const QList<QTreeWidgetItem*> found
            = View->PLTree->findItems(QString::fromLatin1(name), Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Emits the tree's signal instead of calling the view's handler, so the connection between the
    // two is tested as well. A failed ASSERT leaves only this helper and not the calling test, so
    // the test goes on.
    void DoubleClick(const char* name)
    {
        QTreeWidgetItem* node = Node(name);
        ASSERT_NE(node, nullptr) << name;
        View->PLTree->setCurrentItem(node);
        emit View->PLTree->itemDoubleClicked(node, 0);
    }
    void Select(int row)
    {
        View->PLGrid->selectionModel()->setCurrentIndex(
            View->GridModel->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(ParamFileEditTest, AParameterNeverReadIsReadBeforeItGoesIn)
{
    TFailureBoxes failures;
    Form->DeleteThread(); // the values below are set by hand, not by polling
    Drive.Slave().SetRegister(101, 1000);
    TKtParam& acc = *Form->Device->FindParamByName("P0.02");
    // Not valid means the 0 in the parameter is no reading. The entry must get the 1000 from the
    // register.
    acc.Valid = false;
    acc.Value = 0;
    DoubleClick("P0.02");
    EXPECT_EQ(Entries(), "1,101,1000,");
    EXPECT_TRUE(failures.Boxes().empty());

    // A drive that does not answer: nothing goes in, the user is told.
    Drive.Slave().Faults().ExceptionRegs[102] = 2;
    Form->Device->FindParamByName("P0.03")->Valid = false;
    DoubleClick("P0.03");
    EXPECT_EQ(Entries(), "1,101,1000,");
    ASSERT_EQ(failures.Boxes().size(), 1u);
    EXPECT_TRUE(failures.Texts()[0].contains("P0.03")) << ToStd(failures.Texts()[0]);
}

TEST_F(ParamFileEditTest, AddGoesBeforeTheSelectedEntryWithTheValueRead)
{
    View->ParseLines(-1, "1,100,0,X\n1,102,0,Y\n1,102,0,Z");
    Select(1);
    Form->DeleteThread(); // the values below are set by hand, not by polling
    Drive.Slave().SetRegister(101, 1000);
    Form->Device->FindParamByName("P0.02")->Valid = false;
    TModalAnswer answer([](QWidget* w) {
        auto* dialog = qobject_cast<TParamSelectDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        const QList<QTreeWidgetItem*> found
            = dialog->TreeView1->findItems("P0.02", Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        dialog->TreeView1->setCurrentItem(found.first());
        found.first()->setSelected(true);
        dialog->ButtonOk->click();
    });
    Form->ActionAdd->trigger();
    ASSERT_TRUE(answer.Fired());
    // The dialog's parameter lands at row 1, where Y was, with the value read from the drive. Y
    // moves down to row 2 and the selection moves with it.
    EXPECT_EQ(Entries(), "1,100,0,X|1,101,1000,|1,102,0,Y|1,102,0,Z");
    // The selection stayed on Y.
    EXPECT_EQ(View->PLGrid->currentIndex().row(), 2);
}

TEST_F(ParamFileEditTest, CommentsAddedInARowGoBeforeTheSelectedEntryInTheirOrder)
{
    View->ParseLines(-1, "1,100,0,X\n1,101,0,Y\n1,102,0,Z");
    Select(1);
    for (const char* text : { "c1", "c2" }) {
        TModalAnswer answer([text](QWidget* w) {
            auto* editor = qobject_cast<TCommentEditForm*>(w);
            ASSERT_NE(editor, nullptr);
            editor->Edit1->setText(QString::fromLatin1(text));
            editor->ButtonOk->click();
        });
        Form->ActionAddComment->trigger();
        ASSERT_TRUE(answer.Fired());
    }
    // The first comment takes row 1 and pushes Y to row 2; the second goes directly above Y again
    // and pushes it to row 3. If the selection stayed on a row number instead of on Y, the two
    // comments would end up in reverse order.
    EXPECT_EQ(Entries(), "1,100,0,X|1,-1,0,c1|1,-1,0,c2|1,101,0,Y|1,102,0,Z");
    // Y is still the selected, current entry.
    EXPECT_EQ(View->PLGrid->currentIndex().row(), 3);
    const QModelIndexList selected = View->PLGrid->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 3);
}

TEST_F(ParamFileEditTest, DeletingKeepsTheCurrentRowOnTheEntryAfterTheGap)
{
    View->ParseLines(-1, "1,100,0,X\n1,101,0,Y\n1,102,0,Z");
    Select(1);
    View->DeleteItems();
    EXPECT_EQ(Entries(), "1,100,0,X|1,102,0,Z");
    // Z moves up from row 2 to row 1, so the current row keeps its number and now stands on the
    // entry that followed the deleted one.
    EXPECT_EQ(View->PLGrid->currentIndex().row(), 1);
}

TEST_F(ParamFileEditTest, EnterAndEditWithNothingCurrentOpenNoEditor)
{
    View->ParseLines(-1, "1,100,0,X\n1,101,0,Y");
    // clear() drops the current index as well as the selection; clearSelection() would leave the
    // current cell in place, and there would be something to edit.
    View->PLGrid->selectionModel()->clear();
    ASSERT_FALSE(View->PLGrid->currentIndex().isValid());
    // Closes a dialog that opens against expectation, so a failure is reported and the test does
    // not hang. The short wait below gives a late dialog time to appear.
    TModalAnswer answer([](QWidget* w) { w->close(); });
    Form->AEditParameter->trigger();
    QTest::qWait(30);
    EXPECT_FALSE(answer.Fired());
}

TEST_F(ParamFileEditTest, OpeningALongCommentInItsEditorKeepsItWhole)
{
    const std::string longText(300, 'a');
    View->ParseLines(-1, "1,-1,," + longText);
    Select(0);
    TModalAnswer answer([](QWidget* w) {
        auto* editor = qobject_cast<TCommentEditForm*>(w);
        ASSERT_NE(editor, nullptr);
        // OK is pressed without any typing, so all 300 characters must come back from the editor
        // unchanged.
        editor->ButtonOk->click();
    });
    View->EditSpecial();
    ASSERT_TRUE(answer.Fired());
    EXPECT_EQ(View->Entries[0]->Comment, longText);

    // What is typed is still limited.
    TCommentEditForm editor;
    EXPECT_EQ(editor.Edit1->maxLength(), TCommentEditForm::MaxLength);
}

TEST_F(ParamFileEditTest, ATreeDoubleClickThatFailsStaysInsideTheWindow)
{
    Form->DeleteThread(); // the description is changed under it below
    TKtParam& mode = *Form->Device->FindParamByName("P0.03");
    mode.Addr = "zz"; // a damaged description
    // Marked valid so that the test does not depend on a first read of the parameter; the failure
    // comes from the address "zz", which is no number. The error must not leave the signal
    // handler, and no entry may be left behind.
    mode.Valid = true;
    EXPECT_NO_THROW(DoubleClick("P0.03"));
    EXPECT_EQ(Entries(), "");
}

namespace
{

// A file page paints from the stored values: a value whose scale waits for
// a parameter without a value is unknown, and painting sends nothing.
TEST(ParamFileCoding, AValueWhoseScaleWaitsForAParameterIsUnknownAndPaintingReadsNothing)
{
    TAppFolderScope folder;
    Language = "en";
    TKtMemoryStream stream(
        "DEVICE=S\nGROUP=G0\nTITLE=Main\n"
        "PARAM=RATED\nTITLE=Rated\nADDR=2\nMODE=FLOAT\nDECIMAL=2\nA=@SEL,SIZE,0.1,0:3=0.01\n"
        "PARAM=SIZE\nTITLE=Size\nADDR=300\n");
    TKtDevice device;
    TParamParser(std::string("s"), stream, device).Parse();
    TFakeDrive drive(1);
    // Both registers can be read, so a request sent while painting would succeed and be counted,
    // not fail unnoticed.
    drive.Slave().DefineRegister(300, 2);
    drive.Slave().DefineRegister(2, 950);
    TQuickModbus master(drive.Factory());
    master.SetComParam("COM1,115200,N,1");
    TDeviceContext context;
    context.Modbus = &master;
    context.Address = 1;
    context.Device = &device;
    TParamFileFrame view(nullptr, &context);
    view.resize(900, 300);
    view.show();
    view.ParseLines(-1, "1,2,950,");
    // Forgets whatever was sent up to here, so the count below belongs to the painting and to
    // reading the cell.
    drive.Line().ClearSent();
    view.PLGrid->viewport()->repaint();
    EXPECT_EQ(view.GridModel->index(0, 2).data().toString(), "?");
    EXPECT_EQ(drive.Line().SentCount(), 0u);
    // Once the selector has a value the entry is coded with it.
    device.FindParamByName("SIZE")->StoreRead(0, 2, KtTickCount());
    // With SIZE at 2, inside the range 0:3, the scale is 0.01 and 950 reads 9.50. The other scale,
    // 0.1, would give 95.00, which is why a guess shown earlier would mislead.
    EXPECT_EQ(view.GridModel->index(0, 2).data().toString(), "9.50");
    // The device is a local object of this test; clearing the pointer keeps the view and the
    // context from reaching it while they are torn down.
    context.Device = nullptr;
}

} // namespace
