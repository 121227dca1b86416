// Closing a device window, or the main window, while a long job runs behind
// the progress window: the job is cancelled, unwinds, and the window closes
// afterwards; and the questions about parameter files changed and not saved.
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/WorkListPage.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/main/MainUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace
{

class TJobDeviceForm : public TDeviceForm
{
public:
    using TDeviceForm::TDeviceForm;
    int CancelQuestions = 0;
    bool CancelAnswer = true;
    QStringList Unsaved; // the files asked about, in order
    std::vector<TUnsavedAnswer> UnsavedAnswers; // empty: Discard
    QString SaveName;
    QStringList Helps;
    QStringList WorkListFailures; // why the work list could not be stored
    bool CloseWithoutWorkList = false;

protected:
    bool ConfirmCloseWithoutWorkList(const QString& why) override
    {
        WorkListFailures << why;
        return CloseWithoutWorkList;
    }
    void ShowHelp(const QString& text) override { Helps << text; }
    bool ConfirmCancelJob() override
    {
        ++CancelQuestions;
        return CancelAnswer;
    }
    TUnsavedAnswer AskUnsavedChanges(const QString& name) override
    {
        Unsaved << name;
        if (UnsavedAnswers.empty())
            return TUnsavedAnswer::Discard;
        const TUnsavedAnswer answer = UnsavedAnswers.front();
        UnsavedAnswers.erase(UnsavedAnswers.begin());
        return answer;
    }
    QString AskSaveFileName(const QString&, const QString&) override { return SaveName; }
};

class TJobMainForm : public TMainForm
{
public:
    using TMainForm::TMainForm;
    int CancelQuestions = 0;

protected:
    bool ConfirmCancelJobs() override
    {
        ++CancelQuestions;
        return true;
    }
};

// Answers every message box that shows while it lives with its OK or Yes
// button and closes any other modal window (counted).
class TBoxAnswerer
{
public:
    std::function<void()> OnAnswered;
    int Boxes = 0;
    int OtherWindows = 0;

    TBoxAnswerer()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                QAbstractButton* button = box->button(QMessageBox::Ok);
                if (!button)
                    button = box->button(QMessageBox::Yes);
                ++Boxes;
                if (button)
                    button->click();
                else
                    box->reject();
                if (OnAnswered)
                    OnAnswered();
            } else {
                ++OtherWindows;
                w->close();
            }
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

class DeviceFormCloseTest : public ::testing::Test
{
public:
    DeviceFormCloseTest()
        : Master(Drive.Factory())
    {
    }
    void SetUp() override
    {
        FactoryMode = false;
        Language = "en";
        const TTempDir& dir = Folder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=JOB\n");
        dir.Write("data/JOB.param",
            "DEVICE=Job drive\n"
            "GROUP=G0\nTITLE=Main\n"
            "PARAM=SPEED\nTITLE=Speed\nADDR=100\nUNITS=Hz\n"
            "PARAM=MODE\nTITLE=Mode\nADDR=101\n"
            "GROUP=G1\nTITLE=More\n"
            "PARAM=CUR\nTITLE=Current\nADDR=102\n");
        dir.Write("data/param.tpl", "<p>{PNAME}</p>\r\n");
        LoadDevicesDatabase();
        LoadConfig();
        for (int r = 100; r <= 102; ++r)
            Drive.Slave().DefineRegister(static_cast<uint16_t>(r), static_cast<uint16_t>(r));
        Master.SetComParam("COM1,115200,N,1");
        SetShowMessageHook([this](const std::string& text) { Messages.push_back(text); });
    }
    void TearDown() override
    {
        FactoryMode = false;
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
    }

    // A window as the main window opens one: freed when it closes.
    TJobDeviceForm* Open(QWidget* owner = nullptr)
    {
        auto* form = new TJobDeviceForm(owner);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->DeviceContext.Modbus = &Master;
        form->SetAddress(1);
        form->show();
        form->SetDeviceType("JOB");
        QCoreApplication::processEvents();
        return form;
    }
    static TParamFileFrame* FilePage(TDeviceForm& form, const std::string& lines)
    {
        form.AViewParamFile->trigger();
        QCoreApplication::processEvents(); // the action states follow the page
        auto* view = qobject_cast<TParamFileFrame*>(form.ActiveParamFile());
        if (view && !lines.empty()) {
            // As a paste would: the entries, then the window's refresh list
            // and the page's caption.
            QApplication::clipboard()->setText(Utf8(lines));
            form.ActionPaste->trigger();
        }
        return view;
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TAppFolderScope Folder;
    TFakeDrive Drive;
    TKtModbus Master;
    std::vector<std::string> Messages;
    TFailureBoxes Failures; // a job that fails while the window closes says so
};

struct TJobCase {
    const char* Name;
    // Starts the job and returns when it has ended; `close` asks for the
    // close while the job runs.
    std::function<void(
        DeviceFormCloseTest&, TJobDeviceForm&, TBoxAnswerer&, const std::function<void()>& close)>
        Run;
};

// Each long job of the window, with the close asked for in its middle.
std::vector<TJobCase> JobCases()
{
    // A close from the event loop: the job's first look at the events.
    auto soon = [](const std::function<void()>& close) { QTimer::singleShot(0, close); };
    // After the job's question was answered: shortly after it started.
    auto afterQuestion = [](TBoxAnswerer& boxes, const std::function<void()>& close) {
        boxes.OnAnswered = [&boxes, close] {
            QTimer::singleShot(30, close);
            boxes.OnAnswered = nullptr; // last: this lambda goes with it
        };
    };
    return {
        { "download with a pause",
            [afterQuestion](DeviceFormCloseTest&, TJobDeviceForm& form, TBoxAnswerer& boxes,
                const std::function<void()>& close) {
                // Ten seconds of pause before the write.
                DeviceFormCloseTest::FilePage(form, "1,-2,100,\n1,100,77,");
                afterQuestion(boxes, close);
                form.ADownload->trigger();
            } },
        { "upload",
            [afterQuestion](DeviceFormCloseTest&, TJobDeviceForm& form, TBoxAnswerer& boxes,
                const std::function<void()>& close) {
                std::string lines;
                for (int i = 0; i < 50; ++i)
                    lines += "1,100,0,\n";
                DeviceFormCloseTest::FilePage(form, lines);
                afterQuestion(boxes, close);
                form.AUpload->trigger();
            } },
        { "save all parameters",
            [soon](DeviceFormCloseTest& t, TJobDeviceForm& form, TBoxAnswerer&,
                const std::function<void()>& close) {
                soon(close);
                EXPECT_FALSE(form.SaveAllParameters(t.Folder.Dir().File("all.ktp")));
            } },
        { "full dump",
            [soon](DeviceFormCloseTest& t, TJobDeviceForm& form, TBoxAnswerer&,
                const std::function<void()>& close) {
                soon(close);
                EXPECT_FALSE(form.SaveDumpToFile(t.Folder.Dir().File("dump.csv")));
            } },
        { "HTML build",
            [soon](DeviceFormCloseTest&, TJobDeviceForm& form, TBoxAnswerer&,
                const std::function<void()>& close) {
                soon(close);
                form.ShowHtmlExport();
            } },
        { "register scan",
            [soon](DeviceFormCloseTest&, TJobDeviceForm& form, TBoxAnswerer&,
                const std::function<void()>& close) {
                FactoryMode = true;
                soon(close);
                form.RegisterScan();
                FactoryMode = false;
            } },
    };
}

TEST_F(DeviceFormCloseTest, ClosingTheWindowDuringAJobCancelsItAndClosesAfterwards)
{
    for (const TJobCase& c : JobCases()) {
        QPointer<TJobDeviceForm> form = Open();
        bool stayedDuringJob = false;
        bool jobWasRunning = false;
        int cancelQuestions = 0;
        TBoxAnswerer boxes;
        c.Run(*this, *form, boxes, [&] {
            jobWasRunning = form && form->JobRunning();
            if (form)
                form->close();
            stayedDuringJob = form && form->isVisible();
            cancelQuestions = form ? form->CancelQuestions : -1;
        });
        EXPECT_TRUE(jobWasRunning) << c.Name;
        EXPECT_TRUE(stayedDuringJob) << c.Name;
        EXPECT_EQ(cancelQuestions, 1) << c.Name;
        EXPECT_FALSE(TWindowJob::Running()) << c.Name;
        EXPECT_EQ(boxes.OtherWindows, 0) << c.Name; // no HTML shown after a cancel
        Settle();
        EXPECT_TRUE(form.isNull()) << c.Name;
        delete form.data();
    }
    EXPECT_EQ(Drive.Slave().Register(100), 100); // the download never wrote
}

TEST_F(DeviceFormCloseTest, ClosingTheMainWindowDuringAJobWaitsForItToUnwind)
{
    for (const TJobCase& c : JobCases()) {
        TJobMainForm main(nullptr, Drive.Factory());
        main.show();
        QPointer<TJobDeviceForm> form = Open(&main);
        bool stayedDuringJob = false;
        TBoxAnswerer boxes;
        c.Run(*this, *form, boxes, [&] {
            main.close();
            stayedDuringJob = main.isVisible() && form && form->isVisible();
        });
        EXPECT_TRUE(stayedDuringJob) << c.Name;
        EXPECT_EQ(main.CancelQuestions, 1) << c.Name;
        Settle();
        EXPECT_FALSE(main.isVisible()) << c.Name;
        EXPECT_TRUE(form.isNull()) << c.Name;
        delete form.data();
    }
}

TEST_F(DeviceFormCloseTest, RefusingToCancelKeepsTheJobAndTheWindow)
{
    QPointer<TJobDeviceForm> form = Open();
    form->CancelAnswer = false;
    QTimer::singleShot(0, [&] { form->close(); });
    EXPECT_TRUE(form->SaveAllParameters(Folder.Dir().File("all.ktp")));
    EXPECT_TRUE(std::filesystem::exists(Folder.Dir().File("all.ktp")));
    Settle();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CancelQuestions, 1);
    delete form.data();
}

// ---- files changed and not saved -------------------------------------------------------

TEST_F(DeviceFormCloseTest, AChangedFileShowsItsMarkAndClosingItAsks)
{
    QPointer<TJobDeviceForm> form = Open();
    Folder.Dir().Write("set.ktp", "KTP\r\nDEVICE=JOB\r\n1,100,5,\r\n");
    form->OpenFile(Folder.Dir().File("set.ktp"));
    Settle();
    auto* view = qobject_cast<TParamFileFrame*>(form->ActiveParamFile());
    ASSERT_NE(view, nullptr);
    const int page = form->PageControl1->currentIndex();
    EXPECT_EQ(form->PageControl1->tabText(page), "set.ktp");
    EXPECT_FALSE(view->Modified());

    QApplication::clipboard()->setText("1,101,6,");
    form->ActionPaste->trigger();
    EXPECT_EQ(form->PageControl1->tabText(page), "set.ktp*");

    // Cancel keeps the page; Save writes the file and closes it.
    form->UnsavedAnswers = { TJobDeviceForm::TUnsavedAnswer::Cancel };
    form->ActionCloseFile->trigger();
    Settle();
    EXPECT_EQ(form->Unsaved, QStringList { "set.ktp" });
    ASSERT_EQ(form->PageControl1->widget(page), view->parentWidget());

    form->UnsavedAnswers = { TJobDeviceForm::TUnsavedAnswer::Save };
    form->SaveName = Utf8(Folder.Dir().File("set.ktp"));
    form->ActionCloseFile->trigger();
    Settle();
    EXPECT_EQ(form->Unsaved.size(), 2);
    EXPECT_EQ(Folder.Dir().Read("set.ktp"), "KTP\r\nDEVICE=JOB\r\n1,100,5,\r\n1,101,6,\r\n");
    EXPECT_EQ(form->PageControl1->count(), page); // the page went
    delete form.data();
}

TEST_F(DeviceFormCloseTest, AMemoEditOrAValueEditCountsAsAChange)
{
    QPointer<TJobDeviceForm> form = Open();
    TParamFileFrame* view = FilePage(*form, "");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->Modified()); // a new, empty file
    view->PLMemo->setPlainText("note");
    EXPECT_TRUE(view->Modified());
    view->PLMemo->clear();
    EXPECT_FALSE(view->Modified());
    delete form.data();
}

TEST_F(DeviceFormCloseTest, ClosingTheWindowAsksForEveryChangedPageAndCancelKeepsIt)
{
    QPointer<TJobDeviceForm> form = Open();
    FilePage(*form, "1,100,1,");
    form->ActionNewParamFile->trigger();
    QCoreApplication::processEvents();
    QApplication::clipboard()->setText("1,-1,,c");
    form->ActionPaste->trigger();
    form->ActionNewParamFile->trigger(); // unchanged: no question
    // Two changed pages; the first answer is Discard, the second Cancel.
    form->UnsavedAnswers
        = { TJobDeviceForm::TUnsavedAnswer::Discard, TJobDeviceForm::TUnsavedAnswer::Cancel };
    form->close();
    Settle();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Unsaved.size(), 2);

    form->close(); // both Discard now
    Settle();
    EXPECT_TRUE(form.isNull());
    delete form.data();
}

// The work list is kept for the next window of the type when this one
// closes: when that fails the user hears why and may keep the window to
// save the list elsewhere.
TEST_F(DeviceFormCloseTest, AWorkListThatCannotBeStoredAsksBeforeTheWindowCloses)
{
    QPointer<TJobDeviceForm> form = Open();
    form->WorkList = { "100", "101" };
    // Where the list is stored stands a folder now: the store fails.
    std::filesystem::create_directories(Folder.Dir().File("data/JOB.wls/x"));
    form->close();
    Settle();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageControl1->currentWidget(), static_cast<QWidget*>(form->WorkListSheet));
    ASSERT_EQ(form->WorkListFailures.size(), 1);
    EXPECT_TRUE(form->WorkListFailures[0].contains("JOB.wls")) << ToStd(form->WorkListFailures[0]);

    // Saved elsewhere, the user closes anyway.
    form->CloseWithoutWorkList = true;
    form->close();
    Settle();
    EXPECT_TRUE(form.isNull());

    // Where the store works, nothing is asked and the list is there.
    std::filesystem::remove_all(Folder.Dir().File("data/JOB.wls"));
    QPointer<TJobDeviceForm> again = Open();
    again->WorkList = { "102" };
    again->close();
    Settle();
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(Folder.Dir().Read("data/JOB.wls"), "[WORKLIST]\r\nWLCOUNT=1\r\nPARAM0=102\r\n");
}

TEST_F(DeviceFormCloseTest, TheMainWindowAsksForEveryWindowBeforeAnyCloses)
{
    TJobMainForm main(nullptr, Drive.Factory());
    main.show();
    QPointer<TJobDeviceForm> first = Open(&main);
    QPointer<TJobDeviceForm> second = Open(&main);
    FilePage(*first, "1,100,1,");
    FilePage(*second, "1,101,1,");
    second->UnsavedAnswers = { TJobDeviceForm::TUnsavedAnswer::Cancel };
    main.close();
    Settle();
    // The second window's Cancel keeps every window, the first one too.
    EXPECT_TRUE(main.isVisible());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->Unsaved.size(), 1);

    main.close();
    Settle();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

// ---- help --------------------------------------------------------------------------

TEST_F(DeviceFormCloseTest, HelpShowsTheParameterDescriptionAndLeavesPollingAlone)
{
    QPointer<TJobDeviceForm> form = Open();
    form->PageControl1->setCurrentWidget(form->ParametersSheet);
    form->Grid->setCurrentIndex(form->GridModel->index(0, 0));
    form->ActionHelp->trigger();
    ASSERT_EQ(form->Helps.size(), 1);
    EXPECT_TRUE(form->Helps[0].startsWith("SPEED : Speed")) << form->Helps[0].toStdString();

    // On a file page the device values keep coming.
    FilePage(*form, "1,100,1,\n1,101,1,");
    ASSERT_EQ(form->UpdateList.Snapshot()->size(), 2u);
    form->ActionHelp->trigger();
    EXPECT_EQ(form->UpdateList.Snapshot()->size(), 2u);
    EXPECT_EQ(form->Helps.size(), 1);
    delete form.data();
}

// ---- the tabs --------------------------------------------------------------------------

TEST_F(DeviceFormCloseTest, OnlyFilePagesShowACloseButton)
{
    QPointer<TJobDeviceForm> form = Open();
    QTabBar* tabs = form->PageControl1->tabBar();
    for (int i = 0; i < 4; ++i)
        for (QTabBar::ButtonPosition side : { QTabBar::LeftSide, QTabBar::RightSide })
            EXPECT_EQ(tabs->tabButton(i, side), nullptr) << i;
    const int file = form->PageControl1->count() - 1;
    EXPECT_TRUE(tabs->tabButton(file, QTabBar::RightSide) || tabs->tabButton(file, QTabBar::LeftSide));
    delete form.data();
}

} // namespace
