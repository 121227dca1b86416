// The device window against a drive on a fake line: what the refresh thread
// polls, the hand-over to the table, the status panel, editing with write and
// read-back, copying rows, the group tree, pages and the layout keys.
#include "DeviceFormSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/ModbusCodes.h"
#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/StatusPanel.h"
#include "ui/main/MainUnit.h"

#ifndef _WIN32
#include "sim/ModbusSlave.h"
#include "sim/SimDrive.h"
#include "sim/SlaveLine.h"
#endif

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace
{

// Registers 100 to 139 back the rows P0 to P39, and SetUp loads register 100 + i with 1000 + i, so
// row 5 is register 105 holding 1005. The tests derive register numbers from row numbers this way.
// WoReg must stay equal to the literal ADDR=150 in DriveDescription, because nothing ties the two
// together.
constexpr int FirstReg = 100;
constexpr int RegCount = 40;
constexpr int WoReg = 150;

// A device window whose value editor answers from the test.
class TTestDeviceForm : public TDeviceForm
{
public:
    // Returned as the editor's result. False stands for Cancel: the window must then write
    // nothing, whatever AnswerValue holds.
    bool Answer = false;
    uint16_t AnswerValue = 0;
    // Counts scripted answers only. Calls passed on to the real editor return before the
    // increment.
    int Edits = 0;
    bool UseRealEditor = false;

protected:
    // Takes the place of the modal editor, which would block the test until somebody closed it.
    // raw is set even when the answer is false, so a test of Cancel also shows that the window
    // goes by the return value and not by raw.
    bool EditParamValue(TKtParam& param, uint16_t& raw) override
    {
        if (UseRealEditor)
            return TDeviceForm::EditParamValue(param, raw);
        ++Edits;
        raw = AnswerValue;
        return Answer;
    }
};

// Builds group G0 with 41 rows, P0 to P39 at indexes 0 to 39 and the write-only PWO at index 40,
// and a second group with one parameter at register 200. INFO names registers 100 and 101, so
// those two are also read for the information page and already have a value before the table polls
// them.
std::string DriveDescription()
{
    std::string text = "DEVICE=Test drive\nINFO=100, ,101\nGROUP=G0\nTITLE=Main\n";
    for (int i = 0; i < RegCount; ++i)
        text += "PARAM=P" + std::to_string(i) + "\nTITLE=Value " + std::to_string(i)
            + "\nADDR=" + std::to_string(FirstReg + i) + "\n";
    text += "PARAM=PWO\nTITLE=Command\nADDR=150\nCHANGE=WO\n";
    text += "GROUP=G1\nTITLE=Second\nPARAM=Q0\nTITLE=Other\nADDR=200\n";
    return text;
}

class DeviceFormTest : public ::testing::Test
{
protected:
    // Master is built from the factory that Drive hands out, so its requests end up on the fake
    // line, where the tests can inspect the frames.
    DeviceFormTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }

    // Prepares global state as well as members: the device database, the configuration, the
    // language and FactoryMode outlive a single test. The description files have to be on disk
    // before LoadDevicesDatabase runs.
    void SetUp() override
    {
        FactoryMode = false;
        const TTempDir& dir = FFolder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        std::filesystem::create_directories(dir.File("images"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=TD\nDEVICE=TT\nDEVICE=TB\nDEVICE=TC\n");
        // A rated current scaled by a size code kept in another group.
        dir.Write("data/TC.param",
            "DEVICE=Coded type\nGROUP=G0\nTITLE=Drive\n"
            "PARAM=I_RATED\nTITLE=Rated current\nADDR=2\nMODE=FLOAT\nDECIMAL=2\nA=@SEL,SIZE,0.1,0:3=0.01\n"
            "GROUP=G1\nTITLE=Identity\nPARAM=SIZE\nTITLE=Size code\nADDR=300\n");
        dir.Write("data/TD.param", DriveDescription());
        // The second parameter has an address that is not a number. It comes after a good one, so
        // a test can tell whether polling survives the bad row.
        dir.Write("data/TB.param",
            "DEVICE=Broken\nGROUP=G0\nTITLE=Main\nPARAM=OK\nTITLE=Fine\nADDR=100\n"
            "PARAM=BAD\nTITLE=Bad address\nADDR=abc\n");
        // Covers three kinds of hiding: G0 mixes a visible and a hidden parameter, G1 has nothing
        // but a hidden one, and G2 is hidden as a group although its parameter is not. Outside
        // factory mode this leaves one group with one row.
        dir.Write("data/TT.param",
            "DEVICE=Tree type\n"
            "GROUP=G0\nTITLE=Status\n"
            "PARAM=P_A\nTITLE=Alpha\nADDR=16\n"
            "PARAM=P_H\nTITLE=Hidden one\nADDR=20\nHIDDEN\n"
            "GROUP=G1\nTITLE=Service\n"
            "PARAM=Q_A\nTITLE=Quiet\nADDR=30\nHIDDEN\n"
            "GROUP=G2\nHIDDEN\nTITLE=Factory\n"
            "PARAM=R_A\nTITLE=Raw\nADDR=40\n");
        LoadDevicesDatabase();
        LoadConfig();
        // Set after LoadConfig so that the English texts compared below hold whatever language the
        // configuration leaves behind.
        Language = "en";
        for (int i = 0; i < RegCount; ++i)
            Drive.Slave().DefineRegister(
                static_cast<uint16_t>(FirstReg + i), static_cast<uint16_t>(1000 + i));
        Drive.Slave().DefineRegister(WoReg, 0, true);
        Drive.Slave().DefineRegister(200, 5);
        // The window caption and the information page repeat this string, so changing it means
        // changing the texts expected there.
        Master.SetComParam("COM1,115200,N,1");
    }

    // Undoes the global changes a test may have made: a message hook, the loaded device sections
    // and factory mode would otherwise carry over into the next test in the same process.
    void TearDown() override
    {
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
        FactoryMode = false;
    }

    // Returns once the information page's reads have finished or 20 seconds have passed. The
    // refresh thread is already running by then, so a test that counts frames has to call
    // FormDeactivate first or allow for its traffic.
    std::unique_ptr<TTestDeviceForm> Open(const std::string& type = "TD")
    {
        return OpenDeviceWindow<TTestDeviceForm>(Master, type);
    }

    // Registers of the read requests sent so far, in order.
    // Registers read, in order; a block read counts every register it covers.
    std::vector<int> ReadRegisters()
    {
        std::vector<int> regs;
        // A Modbus RTU read request is 8 bytes: address, function 3, start register and register
        // count with the high byte first, then the CRC. For example 01 03 00 64 00 02 gives start
        // 100 and count 2, so 100 and 101 are added. The parentheses around the start matter,
        // since + binds tighter than << and |.
        for (const TBytes& f : Drive.Line().Sent())
            if (f.size() == 8 && f[1] == 3)
                for (int r = 0; r < (f[4] << 8 | f[5]); ++r)
                    regs.push_back((f[2] << 8 | f[3]) + r);
        return regs;
    }
    // Counts request frames with function 6 (write single register) for this register. Retries are
    // frames of their own, so a write that is tried five times counts as 5.
    int WriteFrames(int reg)
    {
        int n = 0;
        for (const TBytes& f : Drive.Line().Sent())
            n += f.size() == 8 && f[1] == 6 && (f[2] << 8 | f[3]) == reg;
        return n;
    }
    // Lets the event loop and the refresh thread run until `done` holds (or
    // a generous limit passes, after which the assertions report).
    static void WaitUntil(const std::function<bool()>& done)
    {
        // Reaching the limit is not reported here. The caller has to assert the condition again
        // afterwards, or a timeout would go unnoticed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            // Results reach the window through the event loop, so sleeping alone could wait for
            // something that is not delivered until events are processed.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The window hands a write to the line and goes on; this waits until the
    // line has done it and its outcome reached the window.
    static void WaitForWrite(const TDeviceForm& form)
    {
        WaitUntil([&] { return !form.WritePending(); });
        QCoreApplication::processEvents();
    }
    // Returns a copy of the list, so a test can compare it while the window goes on replacing its
    // own. The pointers still refer to the parameters of the form's device and are valid no longer
    // than that device.
    static std::vector<TKtParam*> ListOf(const TDeviceForm& form) { return *form.UpdateList.Snapshot(); }
    // The device is the single root looked at and its children are the groups. A window without a
    // loaded device has no root and gives an empty list.
    static QStringList TreeGroups(const TDeviceForm& form)
    {
        QStringList texts;
        if (QTreeWidgetItem* root = form.ParTree->topLevelItem(0))
            for (int i = 0; i < root->childCount(); ++i)
                texts << root->child(i)->text(0);
        return texts;
    }

    // Declaration order matters here. Drive must exist before Master, which is constructed from
    // its factory, and destruction runs the other way, so the master goes before the line it uses
    // and the folder goes last. Windows are locals of the tests and are gone before any of these.
    TAppFolderScope FFolder;
    TFakeDrive Drive;
    TKtModbus Master;
};

TEST_F(DeviceFormTest, LoadingTheTypeFillsTreeTableInfoAndCaption)
{
    auto form = Open();
    WaitForWrite(*form); // the information page's reads
    EXPECT_EQ(form->windowTitle(), "Test drive [1]  (COM1,115200,N,1)");
    EXPECT_EQ(TreeGroups(*form), (QStringList { " G0 : Main", " G1 : Second" }));
    EXPECT_EQ(form->CurrentGroup, 0);
    // The 40 numbered values plus PWO: a write-only parameter still gets a row in the table.
    ASSERT_EQ(form->GridParams.size(), static_cast<size_t>(RegCount + 1));
    EXPECT_EQ(form->GridModel->rowCount(), RegCount + 1);
    EXPECT_EQ(form->DeviceInfoMemo->toPlainText(),
        "Device type : TD\nDevice name : Test drive\nDevice address : 1\n"
        "Connection parameters : COM1,115200,N,1\nValue 0 : 1000\nValue 1 : 1001");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->ParametersSheet);
    EXPECT_NE(form->UpdateThread, nullptr);
}

TEST_F(DeviceFormTest, RefreshListIsTheVisibleRowsPlusOneAndFollowsScrolling)
{
    auto form = Open();
    WaitForWrite(*form); // the information page's reads are not the table's
    QCoreApplication::processEvents();
    int first = -1;
    int visible = 0;
    TDeviceForm::VisibleRows(form->Grid, first, visible);
    ASSERT_EQ(first, 0);
    ASSERT_GT(visible, 2);
    // Leaves room for the extra row and for scrolling by one. The highest index used below is
    // visible + 1, at most 39, so the write-only row at index 40, which has no read to wait for,
    // stays out of the list.
    ASSERT_LT(visible + 1, RegCount);
    // The row after the fully visible ones is cut off by the viewport's edge.
    const int next = first + visible;
    EXPECT_GT(form->Grid->rowViewportPosition(next) + form->Grid->rowHeight(next),
        form->Grid->viewport()->height());
    // With 10 fully visible rows this is rows 0 to 10, that is 11 parameters. After scrolling by
    // one row the same count is expected from rows 1 to 11.
    std::vector<TKtParam*> expected(form->GridParams.begin(), form->GridParams.begin() + visible + 1);
    EXPECT_EQ(ListOf(*form), expected);

    form->Grid->verticalScrollBar()->setValue(1);
    QCoreApplication::processEvents();
    expected.assign(form->GridParams.begin() + 1, form->GridParams.begin() + visible + 2);
    ASSERT_EQ(ListOf(*form), expected);

    // The row that scrolled out is no longer read.
    Drive.Line().ClearSent();
    WaitUntil([&] { return ReadRegisters().size() >= expected.size() + 2; });
    std::vector<int> regs = ReadRegisters();
    ASSERT_GE(regs.size(), expected.size() + 2);
    // Sent frames are cleared while the thread may be anywhere in its pass, so the first reads can
    // start in the middle of the list. As many consecutive reads as the list has entries still
    // cover each entry once, and sorting removes the unknown starting point.
    regs.resize(expected.size());
    std::sort(regs.begin(), regs.end());
    std::vector<int> wanted;
    for (int i = 1; i <= visible + 1; ++i)
        wanted.push_back(FirstReg + i);
    EXPECT_EQ(regs, wanted);
}

TEST_F(DeviceFormTest, AGroupWithoutRowsPollsNothing)
{
    auto form = Open("TT");
    // Only G0 has a visible parameter outside factory mode.
    EXPECT_EQ(TreeGroups(*form), (QStringList { " G0 : Status" }));
    ASSERT_EQ(form->GridParams.size(), 1u);
    // Empties the table by hand, since a group without visible rows is not offered in the tree.
    // ResizeGrid then has to rebuild the refresh list from no rows at all.
    form->GridParams.clear();
    form->ResizeGrid();
    EXPECT_TRUE(ListOf(*form).empty());
}

TEST_F(DeviceFormTest, FactoryModeListsHiddenGroupsWithTheirMark)
{
    // Set before the window opens, because the tree and the rows are built while the type is
    // loaded.
    FactoryMode = true;
    auto form = Open("TT");
    EXPECT_EQ(TreeGroups(*form), (QStringList { " G0 : Status", " G1 : Service", "\u2726G2 : Factory" }));
    EXPECT_EQ(form->GridParams.size(), 2u); // the hidden parameter shows in factory mode

    // Selecting the root leaves the table showing the previous group.
    const std::vector<TKtParam*> before = form->GridParams;
    form->ParTree->setCurrentItem(form->ParTree->topLevelItem(0));
    EXPECT_EQ(form->GridParams, before);
    // Factory mode lists all three groups, so the child's position in the tree and the group's
    // index are both 2. With hidden groups left out the two could differ.
    form->ParTree->setCurrentItem(form->ParTree->topLevelItem(0)->child(2));
    ASSERT_EQ(form->GridParams.size(), 1u);
    EXPECT_EQ(form->GridParams[0]->Name, "R_A");
    EXPECT_EQ(form->CurrentGroup, 2);
}

TEST_F(DeviceFormTest, DeactivationStopsTrafficAndActivationStartsAtTheFirstEntry)
{
    auto form = Open();
    // Lets the thread get past the start of its list, so that a read of the first entry after
    // reactivation shows a restart rather than a thread that had not moved yet.
    WaitUntil([&] { return ReadRegisters().size() >= 3; });
    form->FormDeactivate();
    EXPECT_EQ(form->UpdateThread, nullptr);
    const size_t sent = Drive.Line().SentCount();
    // The thread is already gone at this point. The pause gives a stray request time to appear on
    // the line before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Drive.Line().SentCount(), sent);

    Drive.Line().ClearSent();
    form->FormActivate();
    ASSERT_NE(form->UpdateThread, nullptr);
    WaitUntil([&] { return !ReadRegisters().empty(); });
    ASSERT_FALSE(ReadRegisters().empty());
    // The line was cleared before activation, so the first recorded register belongs to the new
    // thread and has to be the first entry of the refresh list.
    EXPECT_EQ(ReadRegisters().front(), ListOf(*form).front()->AddrValue());
}

TEST_F(DeviceFormTest, TimerHandsChangesToTheTableAndAChangeFadesOverSixPaints)
{
    auto form = Open();
    // A tick during one of the waits below would repaint the row and use up a step of the fade
    // before the counting starts.
    form->UpdateTimer->stop(); // the test runs the ticks itself
    // Row 2: not on the information page, whose read would count as an earlier value.
    TKtParam* p0 = form->GridParams[2];
    WaitUntil([&] { return p0->Valid.Load(); });
    ASSERT_TRUE(p0->Valid);
    EXPECT_EQ(p0->ChangeMark, 0); // the first good read does not flash

    Drive.Slave().SetRegister(FirstReg + 2, 1234);
    WaitUntil([&] { return p0->Value == 1234; });
    ASSERT_EQ(p0->Value, 1234);
    form->FormDeactivate(); // no further reads while the fade is counted
    ASSERT_GT(p0->ChangeMark, 0);
    // Set by hand so that the first tick has a change to hand over. The last check of the test
    // shows that the mark was taken.
    p0->Updated = true;

    std::vector<int> marks;
    for (int tick = 0; tick < 7; ++tick) {
        form->UpdateTimerTimer();
        // repaint() draws at once, while update() would leave the drawing to the event loop and
        // could merge several requests. This keeps one paint to each tick.
        form->Grid->viewport()->repaint();
        marks.push_back(p0->ChangeMark);
    }
    // Each paint takes one step off the mark: six paints bring it to 0, and the seventh shows that
    // it stays there instead of going negative.
    EXPECT_EQ(marks, (std::vector<int> { 5, 4, 3, 2, 1, 0, 0 }));
    EXPECT_FALSE(p0->Updated);
}

TEST_F(DeviceFormTest, AValueWhoseScaleHasNoValueShowsAQuestionMarkThatNamesIt)
{
    Drive.Slave().DefineRegister(2, 950);
    Drive.Slave().DefineRegister(300, 2);
    // Register 300 holds the size code that selects the factor for I_RATED. With it silent, the
    // current's raw 950 arrives but cannot be scaled.
    Drive.Slave().Faults().SilentRegs = { 300 };
    auto form = Open("TC");
    TKtParam* current = form->Device->FindParamByName("I_RATED");
    TKtParam* size = form->Device->FindParamByName("SIZE");
    WaitUntil([&] { return current->Valid.Load(); });
    ASSERT_TRUE(current->Valid);
    // Stops the thread so that no further read changes either parameter. From here on the test
    // stores the results of the size itself.
    form->FormDeactivate();
    TLogCapture log;
    const QModelIndex cell = form->GridModel->index(0, pgcValue);
    auto tip = [&] { return form->GridModel->data(cell, Qt::ToolTipRole).toString(); };

    // Painting looks only at stored values: the silent size is not asked for.
    Drive.Line().ClearSent();
    form->Grid->viewport()->repaint();
    EXPECT_EQ(form->GridModel->data(cell).toString(), "?");
    EXPECT_TRUE(tip().startsWith("The value cannot be shown: SIZE could not be read ("))
        << tip().toStdString();
    const std::vector<int> read = ReadRegisters();
    EXPECT_EQ(std::count(read.begin(), read.end(), 300), 0);
    // Calls the cell painter directly to tell two outcomes apart: a value that cannot be scaled
    // gives "?" as its text, while Error, which would mean that drawing failed, stays empty, and
    // so does the log.
    const TCellPaint painted
        = ParamCellPaint(form->GridModel->Access(), current, pgcValue, 0, false, QPalette());
    EXPECT_EQ(painted.Text, "?");
    EXPECT_EQ(painted.Error, "");
    EXPECT_TRUE(log.TextsOf("TDeviceForm.GridDrawCell").empty());

    // The size's failed read is what the tip names.
    size->StoreRead(mbTimeout, 0, KtTickCount());
    EXPECT_EQ(tip(), "The value cannot be shown: SIZE could not be read (timeout).");
    // Once the size is known, the value is the drive's.
    size->StoreRead(0, 2, KtTickCount());
    // Size code 2 lies in the range 0:3, which selects the factor 0.01, so raw 950 becomes 9.5 and
    // DECIMAL=2 shows it as 9.50. The current itself was not read again; the new size alone
    // changes the text.
    EXPECT_EQ(form->GridModel->data(cell).toString(), "9.50");
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(form->GridModel->CellText(0, pgcValue), "9.50");
}

TEST_F(DeviceFormTest, StatusPanelShowsLineQualityAndClosedPort)
{
    // This window is not shown or activated yet, so it has no refresh thread, and the requests
    // counted below are exactly those the test makes.
    TDeviceForm form;
    form.DeviceContext.Modbus = &Master;
    form.StatusTimerTimer();
    EXPECT_EQ(form.StatusPanel->Text(), ""); // no request yet: the text stays
    EXPECT_EQ(form.StatusPanel->State(), TStatusPanel::TState::Active);

    Drive.Slave().Faults().SilentRegs = { 200 };
    uint16_t value = 0;
    // 35 good reads and 5 time-outs make 40 requests, and 5 / 40 gives the 12.5% expected below.
    // The failures come last so that they form an unbroken run.
    for (int i = 0; i < 35; ++i)
        ASSERT_EQ(Master.ReadReg4x(1, FirstReg, value), 0);
    for (int i = 0; i < 5; ++i)
        Master.ReadReg4x(1, 200, value);
    ASSERT_EQ(Master.RequestCount(), 40);
    form.StatusTimerTimer();
    // Time-outs in a row: the drive stopped answering, said before the counters.
    EXPECT_EQ(form.StatusPanel->Text(), "not answering  ERR:0.0% TO:12.5% RP:0.0% CRC:0.0% ");
    EXPECT_EQ(form.StatusPanel->State(), TStatusPanel::TState::Active);
    ASSERT_EQ(Master.ReadReg4x(1, FirstReg, value), 0);
    form.StatusTimerTimer();
    // One good answer ends the run of time-outs, so "not answering" disappears while the counters
    // stay: 5 of 41 requests is 12.195%, shown as 12.2%.
    EXPECT_EQ(form.StatusPanel->Text(), "ERR:0.0% TO:12.2% RP:0.0% CRC:0.0% ");

    TFakeLine dead;
    dead.SetConnectError(2);
    TKtModbus closed(dead.Factory());
    closed.Open();
    form.DeviceContext.Modbus = &closed;
    form.show();
    form.StatusTimerTimer();
    // Closed, with the reason the port could not be opened.
    EXPECT_EQ(form.StatusPanel->Text(), "PORT CLOSED: " + QString::fromStdString(closed.OpenProblem()));
    EXPECT_FALSE(closed.OpenProblem().empty());
    EXPECT_EQ(form.StatusPanel->State(), TStatusPanel::TState::Closed);
    const QImage image = form.StatusPanel->grab().toImage();
    // Samples a point close to the bottom right corner, so that the panel's background is measured
    // and not its text.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(255, 0, 0));
    // The window's master is fixed while its thread runs: hiding ends the
    // thread before this test's master goes.
    form.hide();
    EXPECT_EQ(form.UpdateThread, nullptr);
    // The second master is declared after the form and is therefore destroyed first. Clearing the
    // pointer keeps the form's destructor from seeing a master that no longer exists.
    form.DeviceContext.Modbus = nullptr;
}

TEST_F(DeviceFormTest, RefusedWriteIsTriedFiveTimesReportedAndReadBack)
{
    auto form = Open();
    // With the refresh thread stopped, the frames, log lines and stored errors below come from the
    // write and its read-back alone.
    form->FormDeactivate();
    TFailureBoxes failures;
    Drive.Slave().Faults().ExceptionRegs[FirstReg + 5] = 3;
    form->Grid->setCurrentIndex(form->GridModel->index(5, 3));
    form->Answer = true;
    form->AnswerValue = 77;
    Drive.Line().ClearSent();
    TLogCapture log;
    // trigger() does nothing on a disabled action, and the window queues the updates of its action
    // states, so these have to run first.
    QCoreApplication::processEvents();
    form->AEditParameter->trigger();
    WaitForWrite(*form);

    // Five attempts on the line, but a single message box for the user: the refusals are logged
    // one by one and reported once the last attempt has failed.
    EXPECT_EQ(WriteFrames(FirstReg + 5), 5);
    ASSERT_EQ(failures.Boxes().size(), 1u);
    EXPECT_EQ(failures.Boxes()[0].Text, "Write error\n" + QString::fromStdString(form->GridParams[5]->Name));
    EXPECT_EQ(failures.Boxes()[0].Parent, form.get());
    const std::vector<std::string> lines = log.TextsOf("TDeviceContext.WriteParam");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Write error, R=3"), 5);
    // The source name looked up here begins with a space. It is a different key from the name
    // without one, under which the editor's exceptions are logged, so the space has to stay.
    EXPECT_EQ(log.TextsOf(" TDeviceForm.OpenParamEditor"), std::vector<std::string> { "write [105] = 77" });
    EXPECT_EQ(
        log.TextsOf("TDeviceForm.ActionList1Execute"), std::vector<std::string> { "Execute AEditParameter" });
    // The read-back failed too: the row keeps its last value, shown as not
    // current, with the drive's answer in its tooltip.
    TKtParam* p = form->GridParams[5];
    EXPECT_FALSE(p->IsCurrent());
    EXPECT_EQ(p->ErrorCode, 3);
    EXPECT_TRUE(ShowsStaleValue(*p));
    EXPECT_TRUE(form->GridModel->data(form->GridModel->index(5, pgcValue), Qt::ToolTipRole)
                    .toString()
                    .contains("ILLEGAL DATA VALUE"));
    // Polling must be enabled again after a failed write, or the table would stay frozen on its
    // old values.
    EXPECT_TRUE(form->UpdateEnabled);
}

// A drive that never answers: the window's thread polls nothing, paints and
// switches pages from stored values, and hands the write to the line; the
// master counts any exchange made from the window's thread.
TEST_F(DeviceFormTest, ASilentDriveNeverHasTheWindowThreadInTheMaster)
{
    Drive.Slave().ChangeFaults([](TSlaveFaults& f) {
        for (int i = 0; i < RegCount; ++i)
            f.SilentRegs.insert(static_cast<uint16_t>(FirstReg + i));
        f.SilentRegs.insert(200);
    });
    // The counter belongs to the class and not to this master, so earlier tests may have raised
    // it. The test therefore compares it with its starting value instead of 0.
    const int64_t before = TKtModbus::WindowThreadExchanges();
    auto form = Open();
    WaitUntil([&] { return Drive.Line().SentCount() >= 2; });
    // Two rounds, so that every page is also entered again after having been left, not just opened
    // for the first time.
    for (int round = 0; round < 2; ++round)
        for (int page = 0; page < form->PageControl1->count(); ++page) {
            form->PageControl1->setCurrentIndex(page);
            form->repaint();
            QCoreApplication::processEvents();
        }
    form->PageControl1->setCurrentWidget(form->ParametersSheet);
    TFailureBoxes failures;
    form->Grid->setCurrentIndex(form->GridModel->index(3, 0));
    form->Answer = true;
    form->AnswerValue = 9;
    form->OpenParamEditor();
    EXPECT_EQ(form->Edits, 1);
    // Checked right after OpenParamEditor returns. Had the window carried out the exchange itself,
    // the write would be finished by now and nothing would be pending.
    EXPECT_TRUE(form->WritePending()); // the window went on at once
    form->Grid->viewport()->repaint();
    WaitForWrite(*form);
    EXPECT_EQ(failures.Texts(),
        QStringList { "Write error\n" + QString::fromStdString(form->GridParams[3]->Name) });
    EXPECT_EQ(TKtModbus::WindowThreadExchanges(), before);
}

TEST_F(DeviceFormTest, TheLastDeviceWindowKeepsPollingUnderAToolWindow)
{
    auto first = Open();
    auto second = Open();
    // Activation is forced, because two windows opened in a row do not settle which of them is the
    // active one.
    QApplication::setActiveWindow(first.get());
    QCoreApplication::processEvents();
    ASSERT_NE(first->UpdateThread, nullptr);
    // A tool window in front: the device window goes on reading.
    QMainWindow tool;
    tool.show();
    QApplication::setActiveWindow(&tool);
    QCoreApplication::processEvents();
    EXPECT_NE(first->UpdateThread, nullptr);
    // Forgets the reads made before the tool window came up, so that the wait below can be met
    // only by new traffic.
    Drive.Line().ClearSent();
    WaitUntil([&] { return ReadRegisters().size() >= 2; });
    EXPECT_GE(ReadRegisters().size(), 2u);
    // Another device window becomes active: only it polls.
    QApplication::setActiveWindow(second.get());
    QCoreApplication::processEvents();
    // Both windows share one master. Activating the second has to end the first one's thread,
    // which a tool window in front does not do.
    EXPECT_EQ(first->UpdateThread, nullptr);
    EXPECT_NE(second->UpdateThread, nullptr);
}

TEST_F(DeviceFormTest, AcceptedWriteStoresTheReadBackWithoutFlashing)
{
    auto form = Open();
    TKtParam* p = form->GridParams[2];
    WaitUntil([&] { return p->Valid.Load(); });
    form->FormDeactivate();
    // The repaint would take the row's Updated mark, which is checked below.
    form->UpdateTimer->stop();
    form->Grid->setCurrentIndex(form->GridModel->index(2, 0));
    form->Answer = true;
    form->AnswerValue = 4321;
    Drive.Line().ClearSent();
    form->OpenParamEditor();
    WaitForWrite(*form);
    EXPECT_EQ(WriteFrames(FirstReg + 2), 1);
    EXPECT_EQ(Drive.Slave().Register(FirstReg + 2), 4321);
    // Exactly one read of register 102 follows the single write. The refresh thread is stopped, so
    // this read can only be the read-back.
    EXPECT_EQ(ReadRegisters(), std::vector<int> { FirstReg + 2 });
    EXPECT_TRUE(p->Valid);
    EXPECT_EQ(p->Value, 4321);
    // The value went from 1002 to 4321, yet the row is not marked as changed, because the user
    // made the change. Updated is still set, so the table shows the new value.
    EXPECT_EQ(p->ChangeMark, 0);
    EXPECT_TRUE(p->Updated);

    // A write-only parameter is written but never read back; Cancel writes nothing.
    const int wo = RegCount; // PWO is the group's last row
    ASSERT_EQ(form->GridParams[wo]->Change, "WO");
    form->Grid->setCurrentIndex(form->GridModel->index(wo, 0));
    Drive.Line().ClearSent();
    form->OpenParamEditor();
    WaitForWrite(*form);
    EXPECT_EQ(WriteFrames(WoReg), 1);
    EXPECT_TRUE(ReadRegisters().empty());
    form->Answer = false;
    Drive.Line().ClearSent();
    form->OpenParamEditor();
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
    // The cancelled edit counts as well: the editor was opened three times, but only two of the
    // answers led to a write.
    EXPECT_EQ(form->Edits, 3);
}

TEST_F(DeviceFormTest, EnterOpensTheRealEditorAndItsValueIsWritten)
{
    auto form = Open();
    form->FormDeactivate();
    form->UseRealEditor = true;
    form->Grid->setCurrentIndex(form->GridModel->index(7, 0));
    form->Grid->setFocus();
    // Has to be set up before the key press, since the editor runs its own modal loop and keyClick
    // does not return until the dialog is closed. The ASSERT leaves only this function, which is
    // why Fired() is checked separately afterwards.
    TModalAnswer answer([](QWidget* w) {
        auto* editor = qobject_cast<TParamEditForm*>(w);
        ASSERT_NE(editor, nullptr);
        editor->ValueEdit->setText("12");
        editor->ButtonOk->click();
    });
    QTest::keyClick(form->Grid, Qt::Key_Return);
    WaitForWrite(*form);
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(Drive.Slave().Register(FirstReg + 7), 12);
    EXPECT_EQ(form->GridParams[7]->Value, 12);
}

TEST_F(DeviceFormTest, CtrlCCopiesSelectedRowsAsParameterFileLines)
{
    auto form = Open();
    form->FormDeactivate();
    // Rows 2 to 4 are selected over several columns and row 7 by a single cell. A row must be
    // copied once however many of its cells are selected.
    QItemSelection selection(form->GridModel->index(2, 0), form->GridModel->index(4, 3));
    selection.select(form->GridModel->index(7, 1), form->GridModel->index(7, 1));
    form->Grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    form->Grid->setFocus();
    QApplication::clipboard()->setText("before");
    // Ctrl+Shift+C must leave the clipboard alone; the shortcut is Ctrl+C without further
    // modifiers.
    QTest::keyClick(form->Grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    QTest::keyClick(form->Grid, Qt::Key_C, Qt::ControlModifier);
    // The second number is the register, so row 2 gives 102. Lines are separated by a bare
    // carriage return with none after the last, and row 7 follows row 4 without a gap.
    EXPECT_EQ(QApplication::clipboard()->text(), "1,102\r1,103\r1,104\r1,107");
    // Cut only copies here; the device's parameters stay.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(form->Grid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "1,102\r1,103\r1,104\r1,107");
    EXPECT_EQ(form->GridParams.size(), static_cast<size_t>(RegCount + 1));
}

TEST_F(DeviceFormTest, PagesAndTheActionsTheyEnable)
{
    auto form = Open();
    QCoreApplication::processEvents();
    // Four fixed pages and, at index 4, one page for a new parameter file. The close requests
    // below use these indexes.
    ASSERT_EQ(form->PageControl1->count(), 5);
    EXPECT_EQ(form->PageControl1->tabText(4), "*new file*");
    EXPECT_TRUE(form->AEditParameter->isEnabled());
    EXPECT_FALSE(form->ActionPaste->isEnabled());
    EXPECT_TRUE(form->AViewParamFile->isEnabled());
    EXPECT_FALSE(form->ActionFindPassword->isVisible());

    form->AViewParamFile->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->IsParamFilePage());
    EXPECT_TRUE(form->ActionPaste->isEnabled());
    EXPECT_TRUE(form->ActionCondition->isEnabled());
    // Leaving the table's page empties the refresh list, so the line is not kept busy with rows
    // nobody can see.
    EXPECT_TRUE(ListOf(*form).empty());

    // Close buttons of the fixed pages do nothing; a file page's closes it.
    emit form->PageControl1->tabCloseRequested(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->PageControl1->count(), 5);
    emit form->PageControl1->tabCloseRequested(4);
    QCoreApplication::processEvents(); // the queued close
    QCoreApplication::processEvents(); // the action states it queues
    EXPECT_EQ(form->PageControl1->count(), 4);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    // The file page just closed was the last one, so there is nothing left for this action to
    // show. Editing is off as well, because page 0 is now in front and not the table.
    EXPECT_FALSE(form->AViewParamFile->isEnabled());
    EXPECT_FALSE(form->AEditParameter->isEnabled());

    form->AViewWorkList->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->IsWorkListPage());
    EXPECT_TRUE(form->ActionAdd->isEnabled());
    form->AViewDevice->trigger();
    EXPECT_TRUE(form->IsParametersPage());
}

TEST_F(DeviceFormTest, LayoutKeysAreSavedAndRestored)
{
    {
        auto form = Open();
        form->Grid->setColumnWidth(2, 222);
        form->resize(700, 380);
        QCoreApplication::processEvents();
    }
    // The inner block has destroyed the window by now, which is what writes the layout. Reading
    // the file any earlier would miss the new sizes.
    TIniFile ini(IniFileName());
    EXPECT_EQ(ini.ReadInteger("GRID", "COLWIDTH2", 0), 222);
    EXPECT_EQ(ini.ReadInteger("WINDOW", "WIDTH", 0), 700);
    EXPECT_EQ(ini.ReadInteger("WINDOW", "HEIGHT", 0), 380);
    // These keys belong to tables and trees on pages the test did not open. Their layout is saved
    // along with the rest.
    EXPECT_TRUE(ini.ValueExists("WGRID", "COLWIDTH5"));
    EXPECT_TRUE(ini.ValueExists("PTREE", "WIDTH5"));
    EXPECT_TRUE(ini.ValueExists("WTREE", "WIDTH5"));

    auto again = Open();
    EXPECT_EQ(again->Grid->columnWidth(2), 222);
    EXPECT_EQ(again->width(), 700);
}

// A first start (no layout keys yet): the tree and every column of the
// table are in view at once, on a window that fits a 1366 x 768 screen,
// and no column is narrower than its header.
TEST_F(DeviceFormTest, DefaultSizesShowTheWholeTableOnALaptopScreen)
{
    auto form = Open();
    QCoreApplication::processEvents();
    EXPECT_LE(form->frameGeometry().width(), 1366);
    EXPECT_LE(form->frameGeometry().height(), 768 - 40); // less a task bar
    int columns = 0;
    const QFontMetrics metrics(form->Grid->horizontalHeader()->font());
    for (int i = 0; i < form->GridModel->columnCount(); ++i) {
        columns += form->Grid->columnWidth(i);
        const QString header = form->GridModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        // The 12 pixels leave room for the header cell's margins around the text. The header's own
        // font is measured, since it may differ from that of the cells.
        EXPECT_GE(form->Grid->columnWidth(i), metrics.horizontalAdvance(header) + 12) << header.toStdString();
    }
    EXPECT_GE(form->Grid->columnWidth(pgcValue), 180);
    EXPECT_GE(form->Grid->columnWidth(pgcDescription), 250);
    // The sum of the widths must fit the viewport, otherwise the table would need a horizontal
    // scroll bar on its first start.
    EXPECT_LE(columns, form->Grid->viewport()->width());
    EXPECT_GE(form->ParTree->width(), 150);

    TMainForm main(nullptr, Drive.Factory());
    EXPECT_GE(main.width(), 800);
    EXPECT_GE(main.height(), 540);
}

TEST_F(DeviceFormTest, AnUnknownTypeLeavesAnEmptyWindowThatPollsNothing)
{
    // Swallows the message about the unknown type, so that no box opens and waits for an answer.
    SetShowMessageHook([](const std::string&) {});
    auto form = Open("NOPE");
    EXPECT_EQ(form->Device, nullptr);
    EXPECT_EQ(form->ParTree->topLevelItemCount(), 0);
    EXPECT_EQ(form->GridModel->rowCount(), 0);
    EXPECT_TRUE(ListOf(*form).empty());
    form->OpenParamEditor(); // no row: nothing happens
    // The scripted editor was not even asked: without a current row OpenParamEditor ends before it
    // gets that far.
    EXPECT_EQ(form->Edits, 0);
}

TEST_F(DeviceFormTest, AParameterWithoutANumericAddressIsReportedNeverFatal)
{
    SetShowMessageHook([](const std::string&) {}); // the loader reports the address
    TLogCapture log;
    auto form = Open("TB");
    ASSERT_EQ(form->GridParams.size(), 2u);
    TKtParam* good = form->GridParams[0];
    // Waits for both results, since the good row may become valid before the thread has reached
    // the bad one and logged it.
    WaitUntil([&] { return good->Valid.Load() && !log.TextsOf("TUpdateGridThread.Execute").empty(); });
    EXPECT_TRUE(good->Valid); // polling goes on past the bad row
    EXPECT_FALSE(log.TextsOf("TUpdateGridThread.Execute").empty());
    form->FormDeactivate();
    form->Grid->viewport()->repaint();

    // Editing the row fails with a logged and shown message, copying it
    // with a logged one; nothing more.
    TFailureBoxes failures;
    form->Grid->setCurrentIndex(form->GridModel->index(1, 0));
    form->Answer = true;
    form->AnswerValue = 1;
    Drive.Line().ClearSent();
    form->AEditParameter->trigger();
    // The address is converted before anything is handed to the line, so a bad one costs no
    // request.
    EXPECT_EQ(Drive.Line().SentCount(), 0u);
    const std::vector<std::string> editor = log.TextsOf("TDeviceForm.OpenParamEditor");
    EXPECT_NE(
        std::find(editor.begin(), editor.end(), "Exception : \"abc\" is an invalid integer"), editor.end());
    EXPECT_EQ(failures.Texts(), QStringList { "\"abc\" is an invalid integer" });
    form->Grid->selectionModel()->select(form->GridModel->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->setText("before");
    form->ActionCopy->trigger();
    // The copy fails as a whole: the clipboard keeps its old text instead of receiving an empty or
    // partial one.
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    const std::vector<std::string> hook = log.TextsOf("Exception");
    // One entry, from the copy. The failed edit was logged under the editor's own name and does
    // not turn up here a second time.
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_NE(hook[0].find("EConvertError"), std::string::npos);
    EXPECT_TRUE(form->UpdateEnabled);
}

TEST_F(DeviceFormTest, MainWindowOpensAWindowPerCallOnItsMaster)
{
    TMainForm main(nullptr, Drive.Factory());
    main.OpenDeviceForm("TD", "1");
    main.OpenDeviceForm("TD", "1");
    // The windows are found as children of the main window, so Qt deletes any that are still open
    // together with it.
    const QList<TDeviceForm*> forms = main.findChildren<TDeviceForm*>();
    ASSERT_EQ(forms.size(), 2);
    for (TDeviceForm* form : forms) {
        EXPECT_EQ(form->DeviceContext.Modbus, main.Modbus.get());
        EXPECT_EQ(form->DeviceContext.Address, 1);
        EXPECT_EQ(form->DeviceTypeName, "TD");
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    }
    // Separate device objects keep the stored values and change marks of one window out of the
    // other, even with the same type and address.
    EXPECT_NE(forms[0]->Device.get(), forms[1]->Device.get()); // each has its own description
}

#ifndef _WIN32
// The whole way, as an engineer sees it: the project's drive opened from the
// main window, the shipped description, the simulated drive on a
// pseudo-terminal, the real serial layer and the window's own thread.
TEST_F(DeviceFormTest, OpenedFromTheProjectItPollsTheSimulatedDriveOverAPseudoTerminal)
{
    namespace fs = std::filesystem;
    fs::copy(std::string(KT_RUNTIME_DIR) + "/data", FFolder.Dir().File("data"),
        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The database was already loaded from the fixture's small files. It has to be read again now
    // that the shipped data has replaced them.
    LoadDevicesDatabase();
    // This copy of the description is for the simulator and for the expected title. The window
    // loads its own, so the two share no parameter values.
    std::unique_ptr<TKtDevice> description = LoadDevice("KVF-T4");
    ASSERT_NE(description, nullptr);
    TModbusSlave slave(1);
    TSimDrive sim(slave, *description);
    ASSERT_GT(sim.LoadRegisters(), 100);
    TSlaveLine line(slave);
    ASSERT_TRUE(line.CreatePty()) << line.ErrorText();
    line.MatchSettings({ 115200, 'N', "1" });
    line.Start();
    sim.Start();
    // The port's path is known only once the pseudo-terminal exists, so both files are written
    // here and LoadConfig is called again to take them in.
    FFolder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPORT=" + line.SlavePath() + "\r\nBAUD=115200\r\n");
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=KVF-T4\r\nTITLE=Simulated\r\nPARAM=1\r\n");
    LoadConfig();
    {
        TMainForm main;
        main.show();
        main.ListView1->setCurrentRow(0);
        // Run directly instead of waiting for the event loop, so that the selection has been taken
        // into account before the open action is triggered.
        main.AsyncCheckDeviceSelected();
        main.AOpenDevice->trigger();
        const QList<TDeviceForm*> forms = main.findChildren<TDeviceForm*>();
        ASSERT_EQ(forms.size(), 1);
        TDeviceForm* form = forms.first();
        // Called by hand because a test run may have no window system that would activate the
        // window; without it the refresh thread might not start.
        form->FormActivate();
        EXPECT_EQ(form->windowTitle().toStdString(),
            description->GetTitle() + " [1]  (" + line.SlavePath() + ",115200,N,1)");

        const std::vector<TKtParam*> polled = *form->UpdateList.Snapshot();
        ASSERT_GT(polled.size(), 3u);
        WaitUntil([&] {
            // Write-only parameters are in the refresh list but are not read, so waiting for them
            // to become valid would run into the time limit.
            for (TKtParam* p : polled)
                if (p->Change != "WO" && !p->Valid)
                    return false;
            return true;
        });
        for (TKtParam* p : polled) {
            if (p->Change == "WO")
                continue;
            EXPECT_TRUE(p->Valid) << p->Name;
            EXPECT_EQ(p->ErrorCode, 0) << p->Name;
        }
        form->StatusTimerTimer();
        EXPECT_EQ(form->StatusPanel->State(), TStatusPanel::TState::Active);
        // The text starts with the counters. A drive that had stopped answering would put its own
        // words in front of them.
        EXPECT_EQ(form->StatusPanel->Text().left(4), "ERR:");
    }
    // The main window was destroyed at the end of the block above, and its threads with it. The
    // simulator and the line stop after that, so no request is left waiting for an answer.
    sim.Stop();
    line.Stop();
}
#endif

// Works on devices built in memory, so it needs neither the fixture's files nor a line.
TEST(DeviceFormMotorTest, MotorSetUpNeedsAllFiveTagsOfOneMotor)
{
    struct TCase {
        std::vector<std::string> Tags;
        bool Enabled;
    };
    // A full set is P, U, I, F and S with the same suffix. The fourth case has five tags, but S1
    // belongs to another motor than the four plain ones, so counting tags would not be enough.
    const TCase cases[] = {
        { { "P", "U", "I", "F", "S" }, true },
        { { "P1", "U1", "I1", "F1", "S1" }, true },
        { { "P", "U", "I", "F" }, false },
        { { "P", "U", "I", "F", "S1" }, false },
        { {}, false },
    };
    for (const TCase& c : cases) {
        TKtDevice device;
        TKtGroup* group = device.Groups.Add();
        int addr = 1;
        for (const std::string& tag : c.Tags) {
            TKtParam* p = group->Add();
            p->Name = "M" + tag;
            p->Addr = std::to_string(addr++);
            p->MotorData = tag;
        }
        EXPECT_EQ(TDeviceForm::HasMotorParams(device), c.Enabled) << c.Tags.size();
    }
}

} // namespace
