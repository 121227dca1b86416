/*
 * Drives the main window through its actions, keys and dialogs and checks the project list, the
 * files written and the signals sent. Each test works in its own application folder: settings and
 * the autosaved project are written there before Create(), because the window reads them as it
 * starts. A modal dialog blocks the call that opens it, so its answer is set up beforehand. After
 * a change of row the actions are updated by a queued check, which Select() runs at once.
 */
#include "MainTestSupport.h"
#include "UiTestSupport.h"

#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "comm/KtModbus.h"
#include "sim/ModbusSlave.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/Translation.h"
#include "ui/dialogs/DeviceAddressDlg.h"
#include "ui/dialogs/DeviceTypeDlg.h"
#include "ui/main/AboutBox.h"
#include "ui/main/MainUnit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#ifndef _WIN32
#include "sim/SlaveLine.h"
#endif

#include <memory>

namespace
{

// The main window with its file dialogs answered by the test.
class TTestMainForm : public TMainForm
{
public:
    // No port factory is passed, so the master opens the port named in the settings; the scan test
    // depends on this to reach its pseudo terminal.
    TTestMainForm()
        : TMainForm(nullptr)
    {
    }
    QString OpenName;
    QString SaveName;

protected:
    // Answers with the preset name at once, so no file dialog opens and the test is not blocked.
    QString AskOpenFileName(const QString&) override { return OpenName; }
    QString AskSaveFileName(const QString&, const QString&) override { return SaveName; }
};

class MainFormTest : public TTestDatabase
{
protected:
    // Files the window is to start with must be in the folder before this call.
    std::unique_ptr<TTestMainForm> Create()
    {
        auto form = std::make_unique<TTestMainForm>();
        form->show();
        return form;
    }
    // Reads the list as shown, so the "Search" item at the end is included and the size is one
    // more than the number of drives.
    static QStringList Captions(const TMainForm& form)
    {
        QStringList captions;
        for (int i = 0; i < form.ListView1->count(); ++i)
            captions << form.ListView1->item(i)->text();
        return captions;
    }
    static void Select(TMainForm& form, int row)
    {
        form.ListView1->setCurrentRow(row);
        // Changing the row alone leaves the enabled state of the actions to a queued check.
        // Calling it here lets a test trigger an action or look at its state straight away.
        form.AsyncCheckDeviceSelected();
    }
    std::string File(const std::string& name) const { return FFolder.Dir().File(name); }
};

TEST_F(MainFormTest, NewProjectShowsOnlySearchAndAddAppendsAddressOne)
{
    auto form = Create();
    EXPECT_EQ(form->windowTitle(), "Korvatune");
    EXPECT_EQ(Captions(*form), (QStringList { "Search" }));
    EXPECT_FALSE(form->AOpenDevice->isEnabled());
    form->AAddDevice->trigger();
    // A caption is the title, a space and the address in brackets. A new entry has no title yet,
    // so its caption begins with the space.
    EXPECT_EQ(Captions(*form), (QStringList { " [1]", "Search" }));
    ASSERT_EQ(form->Devices.Count(), 1);
    EXPECT_EQ(form->Devices[0]->ImageIndex, 0);
    EXPECT_EQ(form->ImageList.size(), 2u); // the entry's picture and the scan's
    Select(*form, 0);
    EXPECT_TRUE(form->AOpenDevice->isEnabled());
    EXPECT_TRUE(form->ADeleteDevice->isEnabled());
    Select(*form, 1); // "Search" carries no entry
    EXPECT_FALSE(form->AChangeDeviceType->isEnabled());
}

TEST_F(MainFormTest, ActionsCarryTheirCaptionsAndShortcuts)
{
    auto form = Create();
    // An empty key sequence in the table is a requirement as well: that action must have no
    // shortcut.
    struct {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
    } cases[] = {
        { form->ANewDeviceList, "New project", {} },
        { form->AOpenFile, "Open devices list ...", QKeySequence(Qt::CTRL | Qt::Key_O) },
        { form->ASaveFile, "Save devices list ...", QKeySequence(Qt::CTRL | Qt::Key_S) },
        { form->AClose, "Exit", QKeySequence(Qt::CTRL | Qt::Key_F4) },
        { form->AAddDevice, "Add device ...", QKeySequence(Qt::CTRL | Qt::Key_A) },
        { form->ASearchDevices, "Search devices ...", {} },
        { form->ADeleteDevice, "Delete device ...", {} },
        { form->AProgrammSettings, "Programm settings ...", {} },
        { form->ASaveDeviceDump, "Save device dump ...", {} },
        { form->ActionHelp, "Help", QKeySequence(Qt::Key_F1) },
        { form->ActionAbout, "About program", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->text(), c.caption);
        EXPECT_EQ(c.action->shortcut(), c.shortcut) << c.caption;
    }
    QStringList popup;
    // Separators have no text of their own, so they are written as "-" to have the grouping of the
    // menu compared along with its order.
    for (QAction* a : form->DevicePopupMenu->actions())
        popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(popup,
        (QStringList { "Open device ...", "-", "Change device type ...", "Change device address ...", "-",
            "Delete device ..." }));
}

TEST_F(MainFormTest, DeviceListFileRoundTripAndAutosave)
{
    auto form = Create();
    // The entry in the middle has no type and no title. It has to survive the round trip, since an
    // empty PARAM, not an empty TYPE or TITLE, is what ends the reading.
    const struct {
        const char* type;
        const char* title;
        const char* param;
    } entries[] = { { "TT1", "Pump", "3" }, { "", "", "1" }, { "TT2", "Fan 2", "12" } };
    for (const auto& e : entries) {
        auto rec = std::make_unique<TDevRec>();
        rec->DeviceType = e.type;
        rec->Title = e.title;
        rec->Param = e.param;
        form->Devices.Add(std::move(rec));
    }
    // An older, longer list in the file leaves nothing behind.
    FFolder.Dir().Write("p.dvl", "[1]\r\nPARAM=9\r\n[4]\r\nTYPE=old\r\nPARAM=4\r\n");
    form->SaveName = QString::fromStdString(File("p.dvl"));
    form->ASaveFile->trigger();
    // The whole text is compared, so the old section 4 has to be gone; left in the file, it would
    // come back as soon as a list of three entries was saved before it.
    EXPECT_EQ(FFolder.Dir().Read("p.dvl"),
        "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=3\r\n"
        "[2]\r\nTYPE=\r\nTITLE=\r\nPARAM=1\r\n"
        "[3]\r\nTYPE=TT2\r\nTITLE=Fan 2\r\nPARAM=12\r\n");

    // Empties the list first, so the entries seen after opening can only have come from the file.
    form->ANewDeviceList->trigger();
    EXPECT_EQ(Captions(*form), (QStringList { "Search" }));
    form->OpenName = form->SaveName;
    form->AOpenFile->trigger();
    EXPECT_EQ(Captions(*form), (QStringList { "Pump [3]", " [1]", "Fan 2 [12]", "Search" }));
    EXPECT_EQ(form->Devices[2]->DeviceType, "TT2");

    // Closing writes the autosave file; the next window starts with it.
    EXPECT_FALSE(FileExists(TMainForm::AutosaveFileName()));
    form->close();
    form.reset();
    // The autosave has the same format and content as a file saved by hand, which is why the next
    // window can start from it as from any project.
    EXPECT_EQ(FFolder.Dir().Read("korvatune.dsk"), FFolder.Dir().Read("p.dvl"));
    auto again = Create();
    EXPECT_EQ(Captions(*again), (QStringList { "Pump [3]", " [1]", "Fan 2 [12]", "Search" }));
}

TEST_F(MainFormTest, ReadingStopsAtTheFirstSectionWithoutParam)
{
    // Two ways for section 2 to end the list: here its PARAM is empty, in the second file the key
    // is missing. In both, section 3 is complete and still must not be read.
    FFolder.Dir().Write("gap.dvl",
        "[1]\r\nTYPE=TT1\r\nTITLE=One\r\nPARAM=1\r\n"
        "[2]\r\nTYPE=TT1\r\nTITLE=Two\r\nPARAM=\r\n"
        "[3]\r\nTYPE=TT1\r\nTITLE=Three\r\nPARAM=3\r\n");
    FFolder.Dir().Write("nokey.dvl", "[1]\r\nPARAM=5\r\n[2]\r\nTITLE=x\r\n[3]\r\nPARAM=3\r\n");
    auto form = Create();
    form->OpenName = QString::fromStdString(File("gap.dvl"));
    form->AOpenFile->trigger();
    EXPECT_EQ(Captions(*form), (QStringList { "One [1]", "Search" }));
    form->OpenName = QString::fromStdString(File("nokey.dvl"));
    form->AOpenFile->trigger();
    // Opening a file replaces the list: "One [1]" from the file before is gone. This entry has
    // neither TYPE nor TITLE, and PARAM alone is enough to keep it.
    EXPECT_EQ(Captions(*form), (QStringList { " [5]", "Search" }));
    // A file that does not exist gives an empty project.
    form->OpenName = QString::fromStdString(File("missing.dvl"));
    form->AOpenFile->trigger();
    EXPECT_EQ(Captions(*form), (QStringList { "Search" }));
}

TEST_F(MainFormTest, ChangeAddressChangesOnlyTheEntry)
{
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=3\r\n");
    auto form = Create();
    // Taken before the change and compared after it: the new address belongs to the project entry,
    // and nothing may be sent to the drive.
    const int32_t requests = form->Modbus->RequestCount();
    Select(*form, 0);
    // Set up before the action is triggered, because the trigger does not return until the dialog
    // is closed.
    TModalAnswer answer([](QWidget* w) {
        auto* d = qobject_cast<TChangeDeviceAddressDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Address(), 3);
        d->AddressEdit->setValue(7);
        d->ButtonOk->click();
    });
    form->AChangeDeviceAddress->trigger();
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(Captions(*form), (QStringList { "Pump [7]", "Search" }));
    EXPECT_EQ(form->Modbus->RequestCount(), requests);
    EXPECT_TRUE(form->IsDeviceSelected()); // the selection survives the rebuild
}

TEST_F(MainFormTest, AddressThatIsNotANumberIsLoggedAndNothingOpens)
{
    // An address that is not a number is loaded and shown as it stands; it fails when an action
    // needs its value. A number out of range is treated differently, see the next test.
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=x1\r\n");
    auto form = Create();
    QSignalSpy opened(form.get(), &TMainForm::DeviceOpenRequested);
    TLogCapture log;
    Select(*form, 0);
    form->AOpenDevice->trigger();
    form->AChangeDeviceAddress->trigger();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(Captions(*form), (QStringList { "Pump [x1]", "Search" }));
    int exceptions = 0;
    for (const std::string& text : log.TextsOf("Exception"))
        exceptions += text.find("\"x1\" is an invalid integer") != std::string::npos;
    // One exception for each of the two actions. Counting just the lines with this message keeps
    // other logged exceptions out of the result.
    EXPECT_EQ(exceptions, 2);
}

// 256 is address 0 in a byte: the broadcast every drive obeys. Such an
// entry is left out of the project, and the user is told.
TEST_F(MainFormTest, AnAddressOutsideOneTo255IsLeftOutWithAMessage)
{
    FFolder.Dir().Write("korvatune.dsk",
        "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=256\r\n"
        "[2]\r\nTYPE=TT1\r\nTITLE=Fan\r\nPARAM=2\r\n");
    std::string told;
    // Ready before Create(), because the message appears while the window is starting and would
    // otherwise wait for an answer that does not come.
    TModalAnswer box([&told](QWidget* w) {
        if (auto* m = qobject_cast<QMessageBox*>(w))
            told = m->text().toStdString();
        w->close();
    });
    auto form = Create();
    EXPECT_TRUE(box.Fired());
    EXPECT_NE(told.find("\"256\" is not a drive address (1..255)"), std::string::npos) << told;
    // Leaving out one entry does not end the reading: the valid one after it is still in the list.
    EXPECT_EQ(Captions(*form), (QStringList { "Fan [2]", "Search" }));
}

TEST_F(MainFormTest, OpeningAnUntypedDriveAsksForTheTypeFirst)
{
    FFolder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPORT=/dev/kt-none\r\nBAUD=19200\r\n");
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=\r\nTITLE=\r\nPARAM=4\r\n");
    auto form = Create();
    QSignalSpy opened(form.get(), &TMainForm::DeviceOpenRequested);
    Select(*form, 0);
    {
        // Each answer lives in a block of its own, so the one for cancelling is gone before the
        // one that chooses a type is set up.
        TModalAnswer cancel([](QWidget* w) {
            ASSERT_NE(qobject_cast<TDeviceTypeDialog*>(w), nullptr);
            static_cast<QDialog*>(w)->reject();
        });
        form->AOpenDevice->trigger();
        EXPECT_TRUE(cancel.Fired());
    }
    // Without a type there is nothing to open, so a cancelled dialog must not send the signal.
    EXPECT_EQ(opened.count(), 0);
    // The configured line settings reached the master all the same.
    EXPECT_EQ(form->Modbus->ComParam(), "/dev/kt-none,19200,N,1");
    {
        TModalAnswer choose([](QWidget* w) {
            auto* d = qobject_cast<TDeviceTypeDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->SelectType("TT2");
            d->ButtonOk->click();
        });
        // Return on the list does the same as the open action, so both ways in are covered.
        QTest::keyClick(form->ListView1, Qt::Key_Return);
        EXPECT_TRUE(choose.Fired());
    }
    ASSERT_EQ(opened.count(), 1);
    // The signal carries the chosen type and the address from PARAM.
    EXPECT_EQ(opened.at(0).at(0).toString(), "TT2");
    EXPECT_EQ(opened.at(0).at(1).toInt(), 4);
    // The entry had no title and now shows the name of the chosen type in its place.
    EXPECT_EQ(Captions(*form), (QStringList { "Test type two [4]", "Search" }));
}

TEST_F(MainFormTest, DeleteAsksWithTheEntryInTheText)
{
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=3\r\n[2]\r\nPARAM=5\r\n");
    auto form = Create();
    // Cancel comes first, while there is still something to keep: two drives and "Search" make 3
    // rows, and after OK 2 are left. The row is selected anew in each round.
    for (const bool ok : { false, true }) {
        Select(*form, 0);
        QString text;
        QString title;
        TModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        form->ADeleteDevice->trigger();
        EXPECT_EQ(title, "Delete device from project");
        EXPECT_EQ(text, "Are your sure to delete device\n[3] TT1\nPump");
        EXPECT_EQ(Captions(*form).size(), ok ? 2 : 3);
    }
    EXPECT_EQ(Captions(*form), (QStringList { " [5]", "Search" }));
}

void TypeWithAllModifiers(QWidget* target, const char* letters)
{
    // Qt's codes for the letter keys equal the upper-case ASCII codes, so the cast is right for
    // capitals; lower-case letters would give other keys.
    for (const char* p = letters; *p; ++p)
        QTest::keyClick(
            target, static_cast<Qt::Key>(*p), Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
}

TEST_F(MainFormTest, WoldrixSwitchesFactoryModeAndAWrongLetterRestarts)
{
    auto form = Create();
    const QColor normal = form->ListView1->palette().color(QPalette::Base);
    // The wrong W is not taken as the start of a new sequence.
    TypeWithAllModifiers(form->ListView1, "WOW");
    // W and O move the position from 1 to 3, then the second W is wrong and sets it back to 1. Had
    // it counted as a new start, the position would be 2 and the letters below would complete the
    // word.
    EXPECT_EQ(TMainForm::FactoryKeyPosition(), 1);
    TypeWithAllModifiers(form->ListView1, "OLDRIX");
    EXPECT_FALSE(FactoryMode.load());
    // Keys with other modifiers leave the position where it is.
    TypeWithAllModifiers(form->ListView1, "WOLD");
    // Four right letters from position 1 give 5, the place of the R.
    EXPECT_EQ(TMainForm::FactoryKeyPosition(), 5);
    QTest::keyClick(form->ListView1, Qt::Key_Q);
    QTest::keyClick(form->ListView1, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(TMainForm::FactoryKeyPosition(), 5);
    TypeWithAllModifiers(form->ListView1, "RI");
    EXPECT_EQ(form->ListView1->palette().color(QPalette::Base), normal);
    QString message;
    // Prepared before the last letter, since the X opens a modal message and the key press returns
    // only when that is closed.
    TModalAnswer answer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        message = box->text();
        box->accept();
    });
    TypeWithAllModifiers(form->ListView1, "X");
    EXPECT_TRUE(FactoryMode.load());
    EXPECT_EQ(message, "Factroy mode");
    // The position is back at the start, so the whole word is needed for the next switch.
    EXPECT_EQ(TMainForm::FactoryKeyPosition(), 1);
    EXPECT_EQ(form->ListView1->palette().color(QPalette::Base), QColor(240, 240, 255));
}

TEST_F(MainFormTest, StatusBarShowsThePortState)
{
    auto form = Create();
    // The master starts on its own settings; the window shows the state at once.
    const QString text = form->StatusBar1->currentMessage();
    // Whether the port opens depends on the machine the test runs on, so both outcomes are
    // accepted, each with its own text.
    if (form->Modbus->Active())
        EXPECT_EQ(text, QString::fromStdString(form->Modbus->ComParam()));
    else // with the reason the port could not be opened
        EXPECT_TRUE(text.startsWith("Port closed")) << text.toStdString();
}

TEST_F(MainFormTest, RightClickOpensTheDriveOrTheListMenu)
{
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=3\r\n");
    auto form = Create();
    struct {
        int row;
        bool driveMenu;
    } cases[] = { { 0, true }, { 1, false } };
    for (const auto& c : cases) {
        const QRect r = form->ListView1->visualItemRect(form->ListView1->item(c.row));
        // The simulated click selects the row but brings no context menu request, so the signal is
        // emitted by hand on the next line.
        QTest::mouseClick(form->ListView1->viewport(), Qt::RightButton, Qt::NoModifier, r.center());
        emit form->ListView1->customContextMenuRequested(r.center());
        EXPECT_EQ(form->ListView1->currentRow(), c.row);
        QCoreApplication::processEvents(); // the queued check of the selection
        EXPECT_EQ(form->DevicePopupMenu->isVisible(), c.driveMenu) << c.row;
        EXPECT_EQ(form->ListPopupMenu->isVisible(), !c.driveMenu) << c.row;
        EXPECT_EQ(form->AOpenDevice->isEnabled(), c.driveMenu);
        // Both menus are hidden again so that one left open by this case is not taken for the
        // result of the next.
        form->DevicePopupMenu->hide();
        form->ListPopupMenu->hide();
    }
}

// A window of the program that will not close yet (a device window with
// unsaved work, say).
class TStubbornWindow : public QWidget
{
public:
    // Owned by the main window and yet a window of its own, which is what makes the main window
    // ask it before closing.
    explicit TStubbornWindow(QWidget* owner)
        : QWidget(owner, Qt::Window)
    {
    }
    bool Refuse = true;

protected:
    // A close event that is not accepted leaves the window open; this is how the refusal reaches
    // the one who asked.
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!Refuse); }
};

TEST_F(MainFormTest, ClosingAsksTheOwnedWindowsAndSavesTheProjectFirst)
{
    auto form = Create();
    QSignalSpy closed(form.get(), &TMainForm::Closed);
    auto* stubborn = new TStubbornWindow(form.get());
    stubborn->show();
    form->AAddDevice->trigger();
    form->AClose->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(stubborn->isVisible());
    EXPECT_EQ(closed.count(), 0);
    // The project is already saved although the closing was refused: the file is written before
    // the owned windows are asked, so a refusal cannot cost the list.
    EXPECT_EQ(FFolder.Dir().Read("korvatune.dsk"), "[1]\r\nTYPE=\r\nTITLE=\r\nPARAM=1\r\n");
    stubborn->Refuse = false;
    form->AClose->trigger();
    EXPECT_FALSE(stubborn->isVisible());
    EXPECT_FALSE(form->isVisible());
    // One signal for two attempts: the refused one must not report the window as closed.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainFormTest, DeviceDumpAsksFileThenAddressAndCancelLeavesNoFile)
{
    // No such port: every read fails at once, so the walk is quick.
    FFolder.Dir().Write("korvatune.ini", "[SERIAL]\r\nPORT=/dev/kt-none\r\n");
    LoadConfig();
    auto form = Create();
    TLogCapture log;
    form->SaveName = QString::fromStdString(File("d.dump"));
    {
        TModalAnswer cancel([](QWidget* w) {
            ASSERT_NE(qobject_cast<TDeviceAddressDialog*>(w), nullptr);
            static_cast<QDialog*>(w)->reject();
        });
        form->ASaveDeviceDump->trigger();
        EXPECT_TRUE(cancel.Fired());
    }
    // Cancelling the address dialog ends the action before the dump starts, so nothing was logged
    // for it.
    EXPECT_TRUE(log.TextsOf("TMainForm.SaveParameterTemplateList").empty());
    // Cancel pressed on the progress window as soon as it shows.
    QTimer pressCancel;
    // The trigger below does not return while the dump runs, so the button has to be pressed from
    // a timer. The progress window is looked up on each tick because it may not exist or be
    // visible yet.
    QObject::connect(&pressCancel, &QTimer::timeout, [&] {
        if (auto* progress = form->findChild<TProgressForm*>())
            if (progress->isVisible())
                progress->Button1->click();
    });
    pressCancel.start(1);
    {
        TModalAnswer address([](QWidget* w) {
            auto* d = qobject_cast<TDeviceAddressDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->AddressEdit->setValue(3);
            d->ButtonOk->click();
        });
        form->ASaveDeviceDump->trigger();
    }
    // One entry, from the second attempt: the address, then the line settings. The settings file
    // gives just the port, so 9600,N,1 are the defaults.
    EXPECT_EQ(log.TextsOf("TMainForm.SaveParameterTemplateList"),
        (std::vector<std::string> { "3@/dev/kt-none,9600,N,1" }));
    EXPECT_FALSE(FileExists(File("d.dump")));
    // The main window takes input again after a cancelled dump.
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(MainFormTest, AboutBoxShowsTheVersionAndTheConfiguredWebPage)
{
    FFolder.Dir().Write("korvatune.ini", "[CONFIG]\r\nWEBPAGE=https://drives.example/kt\r\n");
    auto form = Create();
    QString title, page, version, link;
    TModalAnswer answer([&](QWidget* w) {
        auto* about = qobject_cast<TAboutForm*>(w);
        ASSERT_NE(about, nullptr);
        // The texts are copied while the box is open; after the trigger returns it may no longer
        // exist.
        title = about->windowTitle();
        page = about->PageControl1->tabText(about->PageControl1->currentIndex());
        version = about->VersionLabel->text();
        link = about->WebLink->text();
        about->CloseButton->click();
    });
    form->ActionAbout->trigger();
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(title, "Korvatune");
    EXPECT_EQ(page, "Version");
    EXPECT_EQ(version.toStdString(), GetVersionText());
    EXPECT_TRUE(link.contains("https://drives.example/kt")) << link.toStdString();
}

#ifdef KT_LANG_BUILD_DIR
TEST_F(MainFormTest, RussianRetranslatesMenusActionsAndTheSearchItem)
{
    InstallRussianCatalogue();
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Pump\r\nPARAM=3\r\n");
    auto form = Create();
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(form->DeviceMenu->title(), "Устройство");
    EXPECT_EQ(form->ASearchDevices->text(), "Поиск устройств ...");
    // "Pump" is the user's own title and stays as it is; the "Search" item belongs to the program
    // and is translated.
    EXPECT_EQ(Captions(*form), (QStringList { "Pump [3]", "Поиск" }));
    // The scan's and the dump's texts come from the core in English.
    const std::string scanText = "Search Device : 5  19200O1\nFound12 devices";
    // Each line of the text is matched on its own: the words are translated, while the address,
    // the line settings and the count are carried over.
    EXPECT_EQ(ProgressTextForDisplay(scanText), "Поиск устройства : 5  19200O1\nНайдено устройств: 12");
    EXPECT_EQ(ProgressTextForDisplay("Read parameter at 0x0A0F"), "Чтение параметра 0x0A0F");
    SwitchLanguage("en");
    EXPECT_EQ(Captions(*form), (QStringList { "Pump [3]", "Search" }));
    // In English the text comes back unchanged, down to the missing space in "Found12".
    EXPECT_EQ(ProgressTextForDisplay(scanText).toStdString(), scanText);
}
#endif

#ifndef _WIN32
TEST_F(MainFormTest, ScanFindsTheDriveAndReplacesTheProject)
{
    TModbusSlave slave(2);
    slave.DefineRegister(0, 1);
    TSlaveLine line(slave);
    ASSERT_TRUE(line.CreatePty()) << line.ErrorText();
    // The line works at 19200 baud with odd parity, while the settings file starts from 9600. The
    // scan has to find the right combination itself.
    line.MatchSettings({ 19200, 'O', "1" });
    line.Start();
    // One speed and two addresses keep the scan short, yet it still has to pass address 1, where
    // no drive answers, to get to 2.
    FFolder.Dir().Write("korvatune.ini",
        "[SERIAL]\r\nPORT=" + line.SlavePath()
            + "\r\nBAUD=9600\r\n"
              "[SCAN]\r\nMINSPEED=19200\r\nMAXSPEED=19200\r\nMINDEVADR=1\r\nMAXDEVADR=2\r\n");
    FFolder.Dir().Write("korvatune.dsk", "[1]\r\nTYPE=TT1\r\nTITLE=Old\r\nPARAM=9\r\n");
    LoadConfig();
    auto form = Create();
    // The simulated drive needs no time to settle, so both waits are set to zero to save time.
    form->ScanOptions.SettleMs = 0;
    form->ScanOptions.ProbeMs = 0;
    EXPECT_EQ(Captions(*form), (QStringList { "Old [9]", "Search" }));
    // Opening the "Search" item starts the scan.
    Select(*form, 1);
    QTest::keyClick(form->ListView1, Qt::Key_Return);
    // The old entry is gone, and the drive found gets its address as the title. Its type stays
    // empty, as the next check shows.
    EXPECT_EQ(Captions(*form), (QStringList { "2 [2]", "Search" }));
    ASSERT_EQ(form->Devices.Count(), 1);
    EXPECT_EQ(form->Devices[0]->DeviceType, "");
    TIniFile ini(IniFileName());
    EXPECT_EQ(ini.ReadString("SERIAL", "BAUD", ""), "19200");
    // The literal is in two parts because d is a hexadecimal digit: written together, the escape
    // \x9E would run on into "dd" and name a different character.
    EXPECT_EQ(ini.ReadString("SERIAL", "PARITY", ""),
        "\xD0\x9E"
        "dd");
    // The settings found are not only saved but also left set on the master, so the drive can be
    // reached without further steps.
    EXPECT_EQ(form->Modbus->ComParam(), line.SlavePath() + ",19200,O,1");
    EXPECT_TRUE(form->isEnabled()); // the progress window gave the input back
    // Stopped before the locals are destroyed; the slave is declared before the line that uses it,
    // so it also outlives it.
    line.Stop();
}
#endif

} // namespace
