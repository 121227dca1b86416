/*
 * Runs the window of one device: a tab widget with four fixed pages and a varying number of file
 * pages, the actions and menus over them, and the traffic with the drive. Editing commands go to
 * whatever page ActivePage returns. SetUpdateRange collects the parameters that page wants polled
 * into UpdateList for the refresh thread, and a timer has the page redraw its values. Single reads
 * and writes go through AskLine and come back by another timer. Before the device description is
 * freed, the thread must be deleted and the line requests finished, because both work with
 * pointers into it.
 */
#include "ui/device/DeviceFrm.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "comm/LineQuality.h"
#include "files/WorkList.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "ui/app/KtApplication.h"
#include "ui/app/LineStateText.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"
#include "ui/device/DeviceRetitle.h"
#include "ui/device/ParamColumnTexts.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/ParamsPage.h"
#include "ui/device/StatusPanel.h"
#include "ui/device/WorkListPage.h"
#include "ui/files/FileFrame.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/motor/MotorParamDlg.h"
#include "ui/oscilloscope/OscillFrm.h"
#include "ui/script/ScriptFrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{

// Page indexes of the fixed pages; parameter file pages follow them.
constexpr int DevicePageIndex = 0;
constexpr int ParametersPageIndex = 1;
constexpr int WorkListPageIndex = 2;
// CreateControls adds the tabs in this same order. The value also marks the border to the file
// pages: loops over them start at 3 + 1 = 4, and a test for index <= 3 also catches the -1 that
// indexOf gives for a page that is gone.
constexpr int OscilloscopePageIndex = 3;

} // namespace

// ---- construction ---------------------------------------------------------------

TDeviceForm::TDeviceForm(QWidget* owner)
    : QMainWindow(owner, Qt::Window)
    , ParamsSheet(new TParamsPage(&StoredValues))
    , CurrentGroup(ParamsSheet->CurrentGroup)
    , GridParams(ParamsSheet->GridParams)
{
    setObjectName(QStringLiteral("DeviceForm"));
    resize(DesignWidth, DesignHeight);
    CreateControls();
    CreateActions();
    CreateMenus();
    // The texts come last, because this call sets them on the tabs, actions and menus that the
    // three calls above have made.
    retranslateUi();

    DeviceContext.Modbus = nullptr;
    DeviceContext.Device = nullptr;
    StoredValues.Device = nullptr;
    // Device is still empty, so InitGrid returns at once here. The column widths, the stored
    // layout and the stored work list are taken up when SetDeviceType has loaded a description and
    // calls it again.
    InitGrid();
    ResizeGrid();
    UpdateEnabled = false;

    PageControl1->setCurrentWidget(ParametersSheet);
    PageChanged();

    // What the create handler adds: every window starts with an empty
    // parameter file page.
    AddParamFilePage("");
    // AddParamFilePage brings its new tab to the front, so the Parameters page has to be selected
    // again.
    PageControl1->setCurrentWidget(ParametersSheet);
}

TDeviceForm::~TDeviceForm()
{
    Log("TDeviceForm.Destroy", "");
    UpdateTimer->stop();
    StatusTimer->stop();
    // The thread and the line requests use the context, the device and the line, so both must have
    // ended before any of these is let go below.
    DeleteThread();
    FinishLineRequests();
    // CreateThread may have put the window's own line into the context. The pointer is cleared
    // only in that case; a line that came from elsewhere is left as it is.
    if (OwnLine && DeviceContext.Line == OwnLine.get())
        DeviceContext.Line = nullptr;
    OwnLine.reset();
    // The pages are asked for their layout and the work list here, so this has to come before
    // PageControl1 is deleted.
    SaveGrid();
    // The views go before the description they show and the context they
    // talk through.
    GridModel->SetParams({});
    // Deleting the pages can still raise events and signals. The filters and connections come off
    // first, so that none of them reaches this window while its members are being cleared.
    for (QTableView* table : { Grid, WorkGrid }) {
        table->removeEventFilter(this);
        table->viewport()->removeEventFilter(this);
        table->verticalScrollBar()->disconnect(this);
    }
    // File pages carry the same hooks as the fixed grids, set in AddParamFilePage, and an OnChange
    // callback that would call back into this window.
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        if (auto* view
            = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
            view->PLGrid->removeEventFilter(this);
            view->PLGrid->disconnect(this);
            view->PLGrid->verticalScrollBar()->disconnect(this);
            view->OnChange = nullptr;
        }
    WorkListSheet->OnChange = nullptr;
    // Taking pages away can change the current tab, and currentChanged would then run PageChanged
    // in the middle of the teardown.
    PageControl1->disconnect(this);
    // With Grid null, eventFilter passes events straight to the base class. PageControl1 is set to
    // null below for a like reason: ActivePage and the page tests check it and then answer that
    // there is no page.
    Grid = nullptr;
    WorkGrid = nullptr;
    // GridParams is the Parameters page's own list: empty it while the page lives.
    UpdateList.Clear();
    GridParams.clear();
    delete PageControl1;
    PageControl1 = nullptr;
    ParTree = nullptr;
    DeviceContext.Device = nullptr;
    StoredValues.Device = nullptr;
    Device.reset();
    Log("TDeviceForm.Destroy", "done");
}

void TDeviceForm::CreateControls()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabsClosable(true);
    PageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    setCentralWidget(PageControl1);

    // The pages are made without a parent. addTab hands them to PageControl1, so deleting that one
    // widget in the destructor takes them along.
    DeviceSheet = new QWidget;
    DeviceSheet->setObjectName(QStringLiteral("DeviceSheet"));
    DeviceInfoMemo = new QPlainTextEdit(DeviceSheet);
    DeviceInfoMemo->setObjectName(QStringLiteral("DeviceInfoMemo"));
    DeviceInfoMemo->setReadOnly(true);
    DeviceInfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* deviceLayout = new QVBoxLayout(DeviceSheet);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    deviceLayout->addWidget(DeviceInfoMemo);

    // The page is made before the members that refer to its rows.
    ParamsSheet->OnRowsChanging = [this] { UpdateList.Clear(); };
    // The two callbacks belong together: OnRowsChanging empties the poll list and OnChange fills
    // it again from the page in front.
    ParamsSheet->OnChange = [this] { SetUpdateRange(); };
    ParametersSheet = ParamsSheet;
    Splitter1 = ParamsSheet->Splitter1;
    ParTree = ParamsSheet->ParTree;
    Grid = ParamsSheet->Grid;
    GridModel = ParamsSheet->GridModel;
    GridDelegate = ParamsSheet->GridDelegate;
    // The table itself gets the key and focus events and its viewport the resize events, so the
    // filter goes on both; eventFilter tells them apart by the watched object.
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);

    WorkListSheet = new TWorkListPage(WorkList, &StoredValues);
    Splitter2 = WorkListSheet->Splitter2;
    WorkTree = WorkListSheet->WorkTree;
    WorkGrid = WorkListSheet->WorkGrid;
    WorkGridModel = WorkListSheet->WorkGridModel;
    WorkGrid->installEventFilter(this);
    WorkGrid->viewport()->installEventFilter(this);
    SetFirstPaneWidth(Splitter2, TParamsPage::ParTreeWidth);
    WorkListSheet->OnChange = [this] { SetUpdateRange(); };

    OscilloscopeSheet = new QWidget;
    OscilloscopeSheet->setObjectName(QStringLiteral("OscilloscopeSheet"));
    Oscilloscope = new TOscilloscopeFrame(OscilloscopeSheet, DeviceContext);
    Oscilloscope->OnPolledChange = [this] { SetUpdateRange(); };
    auto* oscLayout = new QVBoxLayout(OscilloscopeSheet);
    oscLayout->setContentsMargins(0, 0, 0, 0);
    oscLayout->addWidget(Oscilloscope);

    QStyle* style = this->style();
    PageControl1->addTab(DeviceSheet, QString());
    PageControl1->addTab(ParametersSheet, style->standardIcon(QStyle::SP_FileDialogDetailedView), QString());
    PageControl1->addTab(WorkListSheet, style->standardIcon(QStyle::SP_FileDialogListView), QString());
    PageControl1->addTab(OscilloscopeSheet, style->standardIcon(QStyle::SP_MediaPlay), QString());
    // The fixed pages cannot be closed: only the file pages show a close button.
    QTabBar* tabs = PageControl1->tabBar();
    // The style decides on which side the close button sits, so both sides are tried. setTabButton
    // only hides the button it replaces, which is why the button is deleted here as well.
    for (int i = DevicePageIndex; i <= OscilloscopePageIndex; ++i)
        for (QTabBar::ButtonPosition side : { QTabBar::LeftSide, QTabBar::RightSide })
            if (QWidget* button = tabs->tabButton(i, side)) {
                tabs->setTabButton(i, side, nullptr);
                delete button;
            }

    StatusPanel = new TStatusPanel(this);
    statusBar()->addWidget(StatusPanel);
    statusBar()->setSizeGripEnabled(true);

    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    // The 100 ms run from the end of one refresh to the start of the next, because the handler
    // stops the timer while it works. A slow refresh therefore cannot pile up behind itself.
    UpdateTimer->setInterval(100);
    StatusTimer = new QTimer(this);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    StatusTimer->setInterval(500);

    connect(UpdateTimer, &QTimer::timeout, this, [this] {
        // Off while the handler runs, on again whatever happened.
        UpdateTimer->stop();
        Guarded([this] { UpdateTimerTimer(); });
        UpdateTimer->start();
    });
    connect(StatusTimer, &QTimer::timeout, this, [this] { Guarded([this] { StatusTimerTimer(); }); });
    connect(
        PageControl1, &QTabWidget::currentChanged, this, [this](int) { Guarded([this] { PageChanged(); }); });
    connect(PageControl1, &QTabWidget::tabCloseRequested, this, &TDeviceForm::TabCloseRequested);
    connect(Grid, &QTableView::doubleClicked, this,
        [this](const QModelIndex&) { Guarded([this] { OpenParamEditor(); }); });
    // The trailing row adds entries, any other opens the value editor.
    connect(WorkGrid, &QTableView::doubleClicked, this,
        [this](const QModelIndex&) { Guarded([this] { OpenParamEditor(); }); });
    connect(WorkTree, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem*, int) { Guarded([this] { WorkListSheet->WorkTreeDblClick(); }); });
    // Scrolling brings other rows into view, so the page is asked again which parameters it wants
    // polled.
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { SetUpdateRange(); });
    connect(
        WorkGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { SetUpdateRange(); });
    connect(Grid, &QWidget::customContextMenuRequested, this, &TDeviceForm::GridContextMenu);
    connect(WorkGrid, &QWidget::customContextMenuRequested, this, &TDeviceForm::GridContextMenu);
    // CreateMenus makes PagesPopupMenu only after this connection, so the member is read when the
    // menu is asked for and not now.
    connect(PageControl1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (PagesPopupMenu)
            PagesPopupMenu->popup(PageControl1->mapToGlobal(pos));
    });

    UpdateTimer->start();
    StatusTimer->start();
}

// Runs the handler of an action on this window. The log line is written first, so the log shows
// what the user started even when the handler fails. CreateActions connects the actions that have
// a handler through here.
void TDeviceForm::Execute(QAction* action, void (TDeviceForm::*handler)())
{
    Log("TDeviceForm.ActionList1Execute", "Execute " + ToStd(action->objectName()));
    Guarded([this, handler] { (this->*handler)(); });
}

void TDeviceForm::CreateActions()
{
    // Makes an action, gives it a shortcut if there is one and files it in ActionList1. With a
    // null handler the trigger only writes the log line; the work of such an action is connected
    // further down, and since Qt calls slots in the order of connection, the log line still comes
    // first.
    auto make = [this](const char* name, const QKeySequence& key, void (TDeviceForm::*handler)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, action, handler] {
            if (handler)
                Execute(action, handler);
            else
                Log("TDeviceForm.ActionList1Execute", "Execute " + ToStd(action->objectName()));
        });
        // Adding the action to the window makes its shortcut work even when no menu holds it, as
        // with ActionStartStop and F9.
        addAction(action);
        ActionList1.push_back(action);
        return action;
    };
    // List order decides which of two actions sharing a key gets it.
    AEditParameter = make("AEditParameter", {}, &TDeviceForm::OpenParamEditor);
    ActionOpenFile
        = make("ActionOpenFile", QKeySequence(Qt::CTRL | Qt::Key_O), &TDeviceForm::ActionOpenFileExecute);
    ActionCopy = make("ActionCopy", QKeySequence(Qt::CTRL | Qt::Key_C), &TDeviceForm::CopyCommand);
    ActionPaste = make("ActionPaste", QKeySequence(Qt::CTRL | Qt::Key_V), &TDeviceForm::PasteCommand);
    ActionCut = make("ActionCut", QKeySequence(Qt::CTRL | Qt::Key_X), &TDeviceForm::CutCommand);
    ActionDelete = make("ActionDelete", QKeySequence(Qt::Key_Delete), &TDeviceForm::DeleteCommand);
    ActionAdd = make("ActionAdd", QKeySequence(Qt::CTRL | Qt::Key_A), &TDeviceForm::AddCommand);
    ActionSaveFile
        = make("ActionSaveFile", QKeySequence(Qt::CTRL | Qt::Key_S), &TDeviceForm::ActionSaveFileExecute);
    ActionSaveAllPar = make("ActionSaveAllPar", {}, &TDeviceForm::ActionSaveAllParExecute);
    ActionClose = make("ActionClose", {}, nullptr);
    ActionNewParamFile = make("ActionNewParamFile", {}, nullptr);
    ASaveHtml = make("ASaveHtml", {}, &TDeviceForm::ShowHtmlExport);
    AViewDevice = make("AViewDevice", QKeySequence(Qt::Key_F5), nullptr);
    AViewWorkList = make("AViewWorkList", QKeySequence(Qt::Key_F6), nullptr);
    AViewOscill = make("AViewOscill", QKeySequence(Qt::Key_F7), nullptr);
    AViewParamFile = make("AViewParamFile", QKeySequence(Qt::Key_F8), nullptr);
    ADownload = make("ADownload", {}, nullptr);
    AUpload = make("AUpload", {}, nullptr);
    ActionCloseFile = make("ActionCloseFile", {}, nullptr);
    ActionStartStop = make("ActionStartStop", QKeySequence(Qt::Key_F9), &TDeviceForm::ActionStartStopExecute);
    ActionFitView
        = make("ActionFitView", QKeySequence(Qt::CTRL | Qt::Key_F), &TDeviceForm::ActionFitViewExecute);
    ActionExportCSV = make("ActionExportCSV", {}, &TDeviceForm::ActionExportCSVExecute);
    ActionListParameters = make("ActionListParameters", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
        &TDeviceForm::ActionListParametersExecute);
    ActionHelp = make("ActionHelp", QKeySequence(Qt::Key_F1), &TDeviceForm::ActionHelpExecute);
    // F7, F8 and F6 belong to the view actions above, which are always
    // enabled; these three are reached through their menus.
    ActionAddComment = make("ActionAddComment", {}, nullptr);
    ActionAddDelay = make("ActionAddDelay", {}, nullptr);
    ActionExportHTML = make("ActionExportHTML", {}, &TDeviceForm::ActionExportHTMLExecute);
    ScriptAction = make("ScriptAction", QKeySequence(Qt::ALT | Qt::Key_A), &TDeviceForm::ScriptActionExecute);
    ActionSetMotorParam = make("ActionSetMotorParam", {}, &TDeviceForm::ActionSetMotorParamExecute);
    ActionCondition = make("ActionCondition", {}, nullptr);
    ActionFindPassword = make("ActionFindPassword", {}, &TDeviceForm::RegisterScan);

    // Made without the helper, so it is neither in ActionList1 nor added to the window; it is
    // reached through the Tools menu.
    ASaveFullDump = new QAction(this);
    ASaveFullDump->setObjectName(QStringLiteral("ASaveFullDump"));
    connect(ASaveFullDump, &QAction::triggered, this,
        [this] { Execute(ASaveFullDump, &TDeviceForm::ASaveFullDumpExecute); });

    // Window-level commands that need no other part of the program.
    connect(ActionClose, &QAction::triggered, this, [this] { close(); });
    connect(
        ActionNewParamFile, &QAction::triggered, this, [this] { Guarded([this] { AddParamFilePage(""); }); });
    connect(
        AViewDevice, &QAction::triggered, this, [this] { PageControl1->setCurrentWidget(ParametersSheet); });
    connect(
        AViewWorkList, &QAction::triggered, this, [this] { PageControl1->setCurrentWidget(WorkListSheet); });
    connect(AViewOscill, &QAction::triggered, this,
        [this] { PageControl1->setCurrentWidget(OscilloscopeSheet); });
    connect(AViewParamFile, &QAction::triggered, this, [this] {
        // This goes to the first file page in tab order, not to the one used last, and does
        // nothing when there is none.
        if (QWidget* page = ParamFilePage(0))
            PageControl1->setCurrentWidget(page);
    });
    connect(ActionCloseFile, &QAction::triggered, this, [this] {
        if (IsParamFilePage()) {
            // The page is noted now, so a change of tab before the queued call cannot close a
            // different one. The call is queued because the file view shows this action too:
            // ClosePage deletes that view, and the trigger must have unwound by then.
            QWidget* page = PageControl1->currentWidget();
            QMetaObject::invokeMethod(
                this, [this, page] { Guarded([this, page] { ClosePage(page); }); }, Qt::QueuedConnection);
        }
    });
    // Shared frame for the commands that need a parameter file in front. ActiveParamFile gives
    // null on the fixed pages and the cast keeps null as null, so the command then does nothing.
    auto paramFile = [this](auto call) {
        Guarded([this, call] {
            if (auto* view = qobject_cast<TParamFileFrame*>(ActiveParamFile()))
                call(view);
        });
    };
    connect(ActionAddComment, &QAction::triggered, this, [this, paramFile] {
        paramFile([this](TParamFileFrame* view) {
            view->AddComment();
            // A new line shifts the rows that follow it, so the poll list is built anew from what
            // the page shows now.
            SetUpdateRange();
        });
    });
    connect(ActionAddDelay, &QAction::triggered, this, [this, paramFile] {
        paramFile([this](TParamFileFrame* view) {
            view->AddDelay();
            SetUpdateRange();
        });
    });
    connect(ActionCondition, &QAction::triggered, this, [this, paramFile] {
        paramFile([this](TParamFileFrame* view) {
            if (view->AddCondition())
                SetUpdateRange();
        });
    });
    connect(ADownload, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (TFileFrame* view = ActiveParamFile(); view && DeviceContext.Modbus)
                view->DownloadToDevice(*DeviceContext.Modbus, DeviceContext.Address);
        });
    });
    connect(AUpload, &QAction::triggered, this, [this] {
        Guarded([this] {
            TFileFrame* view = ActiveParamFile();
            if (!view || !DeviceContext.Modbus)
                return;
            // Polling pauses while the file is filled from the device. The catch block turns it on
            // again before it passes the exception on to Guarded, so a failed upload does not
            // leave the other values standing still.
            StopUpdate();
            try {
                view->UploadFromDevice(*DeviceContext.Modbus, DeviceContext.Address);
            } catch (...) {
                StartUpdate();
                throw;
            }
            StartUpdate();
        });
    });
}

// The menus are made without titles. retranslateUi finds them later as direct children of the menu
// bar and picks the title by object name, so a menu whose object name is changed here stays
// untitled until the name is changed there too.
void TDeviceForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QString());
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(ActionNewParamFile);
    file->addSeparator();
    file->addAction(ActionOpenFile);
    file->addAction(ActionSaveFile);
    file->addAction(ActionCloseFile);
    file->addSeparator();
    file->addAction(ActionSaveAllPar);
    file->addAction(ActionExportCSV);
    file->addAction(ActionExportHTML);
    file->addSeparator();
    file->addAction(ActionClose);

    QMenu* edit = bar->addMenu(QString());
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->addAction(AEditParameter);
    edit->addSeparator();
    edit->addAction(ActionAdd);
    edit->addAction(ActionAddComment);
    edit->addAction(ActionAddDelay);
    edit->addAction(ActionCondition);
    edit->addAction(ActionDelete);
    edit->addSeparator();
    edit->addAction(ActionCopy);
    edit->addAction(ActionPaste);
    edit->addAction(ActionCut);

    QMenu* params = bar->addMenu(QString());
    params->setObjectName(QStringLiteral("ParametersMenu"));
    params->addAction(ADownload);
    params->addAction(AUpload);

    QMenu* view = bar->addMenu(QString());
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addAction(AViewDevice);
    view->addAction(AViewWorkList);
    view->addAction(AViewOscill);
    view->addAction(AViewParamFile);

    QMenu* tools = bar->addMenu(QString());
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    tools->addAction(ActionSetMotorParam);
    tools->addSeparator();
    tools->addAction(ASaveFullDump);
    tools->addAction(ASaveHtml);
    tools->addAction(ActionFindPassword);

    QMenu* help = bar->addMenu(QString());
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(ActionHelp);

    // The popup menus hold the same action objects as the menu bar, so what DoUpdateActions
    // enables or disables changes in all places at once.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(AEditParameter);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionAdd);
    PopupMenu1->addAction(ActionAddComment);
    PopupMenu1->addAction(ActionAddDelay);
    PopupMenu1->addAction(ActionCondition);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionCopy);
    PopupMenu1->addAction(ActionPaste);
    PopupMenu1->addAction(ActionCut);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionDelete);

    PagesPopupMenu = new QMenu(this);
    PagesPopupMenu->setObjectName(QStringLiteral("PagesPopupMenu"));
    PagesPopupMenu->addAction(ActionOpenFile);
    PagesPopupMenu->addAction(ActionSaveFile);
    PagesPopupMenu->addAction(ActionCloseFile);
}

// Sets the texts in the current language. The constructor calls it once and changeEvent again
// after a switch of language, so it must work both with and without a device and with any number
// of file pages.
void TDeviceForm::retranslateUi()
{
    // Once a device is loaded, its title, address and line stand in the window title, put there by
    // UpdateCaption; the plain word must not replace them.
    if (windowTitle().isEmpty() || !Device)
        setWindowTitle(tr("Device"));
    PageControl1->setTabText(DevicePageIndex, tr("Device info"));
    PageControl1->setTabText(ParametersPageIndex, tr("Parameters"));
    PageControl1->setTabText(WorkListPageIndex, tr("Work list"));
    PageControl1->setTabText(OscilloscopePageIndex, tr("Oscilloscope"));

    AEditParameter->setText(tr("Edit parameter ..."));
    ActionOpenFile->setText(tr("Open file ..."));
    ActionCopy->setText(tr("Copy"));
    ActionPaste->setText(tr("Paste"));
    ActionCut->setText(tr("Cut"));
    ActionDelete->setText(tr("Delete ..."));
    ActionAdd->setText(tr("Add ..."));
    ActionSaveFile->setText(tr("Save file ..."));
    ActionSaveAllPar->setText(tr("Save all parameters to file ..."));
    ActionClose->setText(tr("Close window"));
    ActionNewParamFile->setText(tr("New parameters file..."));
    ASaveHtml->setText(tr("Save parameters as HTML file ..."));
    AViewDevice->setText(tr("Device parameters"));
    AViewWorkList->setText(tr("Work list"));
    AViewOscill->setText(tr("Oscilloscope"));
    AViewParamFile->setText(tr("View parameters file"));
    ADownload->setText(tr("Download to device ..."));
    AUpload->setText(tr("Upload from device ..."));
    ActionCloseFile->setText(tr("Close file ..."));
    ActionStartStop->setText(tr("Start/Stop"));
    ActionFitView->setText(QStringLiteral("ActionFitView"));
    ActionExportCSV->setText(tr("Export CSV file ..."));
    ActionListParameters->setText(tr("List Parameters"));
    ActionHelp->setText(tr("Help"));
    ActionAddComment->setText(tr("Add comment line..."));
    ActionAddDelay->setText(tr("Add delay..."));
    ActionExportHTML->setText(tr("Export to HML file..."));
    ScriptAction->setText(QStringLiteral("ScriptAction"));
    ActionSetMotorParam->setText(tr("Set motor parameters..."));
    ActionCondition->setText(tr("Add condition..."));
    ActionFindPassword->setText(QStringLiteral("ActionFindPassword"));
    ASaveFullDump->setText(tr("Save full device dump..."));

    const QList<QMenu*> menus = menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMenu* menu : menus) {
        const QString name = menu->objectName();
        if (name == QLatin1String("FileMenu"))
            menu->setTitle(tr("File"));
        else if (name == QLatin1String("EditMenu"))
            menu->setTitle(tr("Edit"));
        else if (name == QLatin1String("ParametersMenu"))
            menu->setTitle(tr("Parameters"));
        else if (name == QLatin1String("ViewMenu"))
            menu->setTitle(tr("View"));
        else if (name == QLatin1String("ToolsMenu"))
            menu->setTitle(tr("Tools"));
        else if (name == QLatin1String("HelpMenu"))
            menu->setTitle(tr("Help"));
    }
    // The caption of a page without a file name is itself a translated text, so the file tabs are
    // captioned again as well.
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        UpdatePageCaption(PageControl1->widget(i));
    // The captions in the information page are translated too. Without a device there are no lines
    // to rebuild.
    if (Device)
        UpdateDeviceInfo();
}

// ---- device -----------------------------------------------------------------------

void TDeviceForm::SetAddress(uint8_t address)
{
    // The address is stored first, because the page rebuilt by the next call prints it.
    DeviceContext.Address = address;
    UpdateDeviceInfo();
}

// Swaps the device description in a fixed order: the thread and the line requests end, the pages
// let go of the old description, it is freed, the new one is loaded and handed round, and polling
// starts again. The name already in use returns at once, without touching the pages.
void TDeviceForm::SetDeviceType(const std::string& name)
{
    if (name == DeviceTypeName)
        return;
    // Nothing may point into the old description when it goes, not even a
    // read the thread has in hand.
    const bool hadThread = UpdateThread != nullptr;
    DeleteThread();
    FinishLineRequests();
    // With the thread gone this only lowers the flag, which stays down until StartUpdate at the
    // end, or in the catch block, raises it again.
    StopUpdate();
    UpdateList.Clear();
    ParamsSheet->SetDevice(nullptr);
    Oscilloscope->SetDevice(nullptr);
    WorkListSheet->SetDevice(nullptr);
    DeviceContext.Device = nullptr;
    StoredValues.Device = nullptr;
    // Nor the file pages' trees.
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        if (auto* view
            = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly))
            view->SetDevice(nullptr);
    // The old description is freed only now, after the pages, the context and StoredValues have
    // been given null.
    Device.reset();
    Log("TDeviceForm.SetDeviceType(" + name + ")", "");
    DeviceTypeName = name;
    auto progress = std::make_unique<TProgressForm>(this);
    try {
        progress->SetText("");
        progress->SetPosition(-1);
        progress->show();
        // Lets the progress window appear before the load keeps this thread busy. Handlers that
        // run during this call find Device empty and the pages detached, which they must be able
        // to stand.
        QCoreApplication::processEvents();

        Device = LoadDevice(name);
        DeviceContext.Device = Device.get();
        StoredValues.Device = Device.get();
        // The file pages' trees and rows follow the new type.
        for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
            if (auto* view
                = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly))
                view->SetDevice(Device.get());
        WorkListSheet->SetDevice(Device.get());
        if (Device) {
            Device->ResetStates();
            ParamsSheet->SetDevice(Device.get());
            // This has to follow the assignment to Device, because InitGrid returns early without
            // one and takes its default widths from the texts of the new type.
            InitGrid();
            ResizeGrid();
            Oscilloscope->SetDevice(Device.get());
            UpdateDeviceInfo();
            ActionSetMotorParam->setEnabled(HasMotorParams(*Device));
            UpdateCaption();
        } else {
            ParamsSheet->SetDevice(nullptr);
        }
    } catch (...) {
        // A failed load ends the same way as a good one: the progress window goes, the thread
        // comes back if there was one and polling is allowed. Only then does the exception go on
        // to the caller.
        progress.reset();
        Log("TDeviceForm.SetDeviceType", "Done");
        if (hadThread)
            CreateThread();
        StartUpdate();
        throw;
    }
    progress.reset();
    Log("TDeviceForm.SetDeviceType", "Done");
    // The thread comes back only if there was one before. A hidden window has none, since
    // hideEvent deletes it, and gets one in showEvent.
    if (hadThread)
        CreateThread();
    StartUpdate();
}

// Tells whether the description has a complete set of motor parameters, either under the bare tags
// or with a 1 after each. With P1, U1, I1 and F1 but no S1 the answer is false, and sets are not
// mixed, so P together with U1 does not count either.
bool TDeviceForm::HasMotorParams(const TKtDevice& device)
{
    auto complete = [&device](const char* suffix) {
        for (const char* tag : { "P", "U", "I", "F", "S" })
            if (!device.FindParamByMotorData(std::string(tag) + suffix))
                return false;
        return true;
    };
    return complete("") || complete("1");
}

// Shows the information page and asks the line for fresh values. Without a device or a line only
// the stored state is shown, and the caller gets control back before the reads are done.
void TDeviceForm::UpdateDeviceInfo()
{
    Log("TDeviceForm.UpdateDeviceInfo", "");
    ShowDeviceInfo();
    if (!Device || !Line())
        return;
    // The information lines are read on the line; the page shows what is
    // stored now and again once they are in.
    std::vector<TKtParam*> params = InfoParams();
    if (params.empty())
        return;
    TDeviceContext* context = &DeviceContext;
    TKtDevice* device = Device.get();
    // The work runs apart from the window, so it is given plain pointers and its own copy of the
    // list, not the window itself. The pointers stay good because SetDeviceType and the destructor
    // call FinishLineRequests before the device goes.
    AskLine(
        TLinePriority::Job,
        [context, device, params](TKtModbus&, const TLineTicket& ticket) {
            for (TKtParam* param : params) {
                // Asked before each parameter, so that closing the window or changing the type
                // need not wait for the rest of the list.
                if (ticket.Cancelled())
                    return mbCancelled;
                int32_t raw = 0;
                if (context->ReadParamRaw(param->Name, raw))
                    ReadCodingDependencies(*context, *device, { param });
            }
            // Single reads that failed do not change the result. ShowDeviceInfo looks at the state
            // of each parameter by itself.
            return 0;
        },
        [this](int32_t) { ShowDeviceInfo(); });
}

// Turns the InfoList text into parameters, in the order given. A list such as "3, ,17" gives the
// addresses 3 and 17: pieces are trimmed and empty ones skipped. An address without a parameter is
// passed over, and a piece that raises an exception is logged and costs only itself.
std::vector<TKtParam*> TDeviceForm::InfoParams() const
{
    std::vector<TKtParam*> params;
    if (!Device)
        return params;
    for (const std::string& piece : SplitString(Device->InfoList, ',')) {
        const std::string text = Trim(piece);
        if (text.empty())
            continue;
        try {
            if (TKtParam* param = Device->FindParamByAddress(StrToInt(text)))
                params.push_back(param);
        } catch (const std::exception& e) {
            LogCaught("TDeviceForm.UpdateDeviceInfo", e);
        }
    }
    return params;
}

// Rebuilds the whole page from what is stored and never asks the line, so UpdateDeviceInfo can
// call it both before and after the reads. The try block keeps a formatting error from reaching
// the callers, among them the switch of language.
void TDeviceForm::ShowDeviceInfo()
{
    try {
        DeviceInfoMemo->clear();
        if (Device) {
            auto line = [this](const QString& caption, const std::string& value) {
                DeviceInfoMemo->appendPlainText(caption + QStringLiteral(" : ") + Utf8(value));
            };
            line(tr("Device type"), Device->Name);
            line(tr("Device name"), Device->GetTitle());
            line(tr("Device address"), std::to_string(DeviceContext.Address));
            line(tr("Connection parameters"), DeviceContext.Modbus ? DeviceContext.Modbus->ComParam() : "");
            for (TKtParam* param : InfoParams()) {
                std::string value;
                // Three states are told apart: no value and no error shows the unknown text, a
                // value is formatted, and an error without a value goes to ValueText with a raw 0.
                if (!param->Valid && param->ErrorCode == 0) {
                    value = UnknownValueText.toStdString(); // not read yet
                } else {
                    try {
                        value
                            = ValueText(&StoredValues, *param, param->Valid ? param->Value.Load() : 0, true);
                    } catch (const EKtValueUnknown& e) {
                        // One line the drive could not complete; the others still show.
                        value = UnknownValueText.toStdString() + "  (" + e.what() + ")";
                    }
                }
                DeviceInfoMemo->appendPlainText(Utf8(param->GetTitle() + " : " + value));
            }
        }
        Log("TDeviceForm.UpdateDeviceInfo", "Done");
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.UpdateDeviceInfo", e);
    }
}

// Puts the device's title, its address in brackets and the line's parameters in the window title,
// as in "Title [5]  (line)". When the device or the master is missing, the title stays as it was.
void TDeviceForm::UpdateCaption()
{
    if (!Device || !DeviceContext.Modbus)
        return;
    setWindowTitle(Utf8(Device->GetTitle() + " [" + std::to_string(DeviceContext.Address) + "]  ("
        + DeviceContext.Modbus->ComParam() + ")"));
}

// ---- refresh thread ------------------------------------------------------------------

void TDeviceForm::CreateThread()
{
    Log("TDeviceForm.CreateThread", "");
    // Showing a window and making it active both lead here, so the second call has to find the
    // thread and leave it alone.
    if (UpdateThread) {
        Log("TDeviceForm.CreateThread already created", "");
        return;
    }
    StopUpdate();
    // The context is handed to the thread below, so the line is put into it beforehand. Line() may
    // make the window's own line for this, or give null when there is no master.
    if (!DeviceContext.Line)
        DeviceContext.Line = Line();
    UpdateThread = std::make_unique<TUpdateGridThread>(DeviceContext, UpdateList, UpdateEnabled);
    UpdateThread->Start();
    StartUpdate();
    Log("TDeviceForm.CreateThread", "done");
}

// Ends the refresh thread and blocks until it has finished. Afterwards nothing on that thread can
// touch UpdateList or the device any more, which SetDeviceType and the destructor count on.
// Without a thread it returns at once.
void TDeviceForm::DeleteThread()
{
    if (!UpdateThread)
        return;
    Log("TDeviceForm.DeleteThread", "");
    UpdateThread->Terminate();
    KtSleep(10);
    Log("UpdateGridThread.WaitFor", "");
    UpdateThread->WaitFor();
    Log("UpdateGridThread.WaitFor", "done");
    UpdateThread.reset();
    Log("TDeviceForm.DeleteThread", "done");
}

// Chooses the line for this window: the one in the context if there is one, otherwise a line of
// its own, made when first needed. It gives null when there is no master either, so callers have
// to check.
TKtLine* TDeviceForm::Line()
{
    if (DeviceContext.Line)
        return DeviceContext.Line;
    if (!DeviceContext.Modbus)
        return nullptr;
    // The window's own line serves one master. When the context has moved to another, the requests
    // still running on the old line are finished before that line is replaced.
    if (!OwnLine || &OwnLine->Master() != DeviceContext.Modbus) {
        FinishLineRequests();
        OwnLine = std::make_unique<TKtLine>(*DeviceContext.Modbus);
    }
    return OwnLine.get();
}

// Queues the write and returns before it has happened; the outcome arrives in WriteDone. Without a
// line nothing is sent and nothing is reported.
void TDeviceForm::WriteParamValue(TKtParam& param, uint16_t word)
{
    if (!Line())
        return;
    // A description's bad address is the caller's error to show, here.
    (void)param.RegAddr();
    TDeviceContext* context = &DeviceContext;
    TKtParam* p = &param;
    // WriteDone gets a copy of the name, so the message does not need the parameter by the time
    // the result is in.
    const QString name = Utf8(param.Name);
    AskLine(
        TLinePriority::Interactive,
        [context, p, word](TKtModbus&, const TLineTicket&) { return context->WriteParam(*p, word, true); },
        [this, name](int32_t result) { WriteDone(name, result); });
}

void TDeviceForm::WriteDone(const QString& name, int32_t result)
{
    // A cancelled write was withdrawn and not refused, so it is not shown as a failure.
    if (result != 0 && result != mbCancelled)
        ShowFailure(this, nullptr, windowTitle(), tr("Write error") + QLatin1Char('\n') + name);
    UpdateActions();
}

// Hands work to the line and keeps the ticket together with what is to follow. `done` is later
// called from the event loop with the result, never from inside this call. It is not called at all
// when there is no line or when FinishLineRequests drops the request.
void TDeviceForm::AskLine(TLinePriority priority, TKtLine::TWork work, std::function<void(int32_t)> done)
{
    TKtLine* line = Line();
    if (!line)
        return;
    // The outcome is picked up by a timer: the window's thread never waits
    // for the line, and nothing crosses from the line's thread but the
    // ticket, which is safe to read from both.
    LineRequests.push_back({ line->Submit(priority, 0, std::move(work)), std::move(done) });
    // The timer is made for the first request and runs only while requests are open;
    // CollectLineResults stops it when the list is empty.
    if (!LineTimer) {
        LineTimer = new QTimer(this);
        LineTimer->setObjectName(QStringLiteral("LineTimer"));
        LineTimer->setInterval(20);
        connect(LineTimer, &QTimer::timeout, this, [this] { Guarded([this] { CollectLineResults(); }); });
    }
    LineTimer->start();
}

void TDeviceForm::CollectLineResults()
{
    // The finished requests are moved out before any callback runs. A callback can open a message
    // box, and the event loop of that box may fire this timer again or add requests, which would
    // upset a walk through LineRequests itself.
    std::vector<TLineRequest> done;
    for (auto it = LineRequests.begin(); it != LineRequests.end();) {
        if (it->Ticket->Done()) {
            done.push_back(std::move(*it));
            it = LineRequests.erase(it);
        } else {
            ++it;
        }
    }
    // Stopped before the callbacks and not after them, so that a callback which asks the line
    // again can start the timer anew.
    if (LineRequests.empty() && LineTimer)
        LineTimer->stop();
    for (TLineRequest& r : done)
        if (r.Done)
            r.Done(r.Ticket->Result());
}

// True while any request is open. This includes the reads for the information page, not just
// writes.
bool TDeviceForm::WritePending() const
{
    return !LineRequests.empty();
}

// Ends the open requests and forgets them without calling their `done` parts, so nothing of theirs
// runs in the window later. They are all cancelled before the first wait; otherwise the next one
// could begin its work while an earlier one was being waited for.
void TDeviceForm::FinishLineRequests()
{
    for (const TLineRequest& r : LineRequests)
        r.Ticket->Cancel();
    // One exchange at most: a cancelled request stops before its next one.
    for (const TLineRequest& r : LineRequests)
        r.Ticket->Wait(-1);
    LineRequests.clear();
    if (LineTimer)
        LineTimer->stop();
}

// Only raises the flag and does not make a thread. A call without a thread, as when SetDeviceType
// runs in a hidden window, just leaves a line in the log.
void TDeviceForm::StartUpdate()
{
    if (!UpdateThread)
        Log("TDeviceForm.StartUpdate", "NO THREAD");
    UpdateEnabled = true;
}

// Only lowers the flag and does not wait, so a read the thread already has in hand can still end
// after this returns. Code that frees the device uses DeleteThread, which does wait.
void TDeviceForm::StopUpdate()
{
    UpdateEnabled = false;
}

void TDeviceForm::VisibleRows(const QTableView* table, int& first, int& count)
{
    VisibleTableRows(table, first, count);
}

// Builds the poll list anew from the page in front. It is called after whatever can change the
// rows in view, such as scrolling, resizing, another page or an edit. No page means an empty list,
// and an exception on the way leaves the former list in place.
void TDeviceForm::SetUpdateRange()
{
    try {
        TDevicePage* page = ActivePage();
        std::vector<TKtParam*> polled = page ? page->PolledParams() : std::vector<TKtParam*>();
        // What the shown values' coding needs is read with them, wherever it
        // sits: a value is never shown with a guessed scale.
        if (Device) {
            const std::vector<TKtParam*> needed = CodingDependencyParams(*Device, polled);
            polled.insert(polled.end(), needed.begin(), needed.end());
        }
        // The list is completed on the side and handed over in a single call, with the page's own
        // parameters first and those their coding needs after them.
        UpdateList.Assign(std::move(polled));
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.SetUpdateRange", e);
    }
}

// ---- timers -----------------------------------------------------------------------

void TDeviceForm::UpdateTimerTimer()
{
    // Only the page in front is redrawn. The reading is done by the refresh thread, so this does
    // not wait for the line.
    if (TDevicePage* page = ActivePage())
        page->RefreshValues();
}

void TDeviceForm::StatusTimerTimer()
{
    TKtModbus* master = DeviceContext.Modbus;
    if (!master) {
        StatusPanel->SetState(TStatusPanel::TState::NoMaster);
    } else {
        // Never the master's lock here: the line's thread may be in an
        // exchange with a silent drive. The counters' letters are the same
        // in every language; the line's state is said in the user's.
        const std::string counters = LineQualityText(*master);
        // The one fixed phrase for a closed port is left out of the counters, so that
        // LineStateText can say it in the user's language instead of showing it twice.
        const QString text = LineStateText(*master, counters == "PORT CLOSED" ? QString() : Utf8(counters));
        // An empty text leaves the former one standing.
        if (!text.isEmpty())
            StatusPanel->SetText(text);
        StatusPanel->SetState(
            LineUsable(*master) ? TStatusPanel::TState::Active : TStatusPanel::TState::Closed);
    }
    StatusPanel->update();
}

// ---- window layout ---------------------------------------------------------------------

void TDeviceForm::InitGrid()
{
    if (!Device)
        return;
    // The texts of this type and language set the defaults; the widths the
    // user left in the settings file still win.
    const int markWidth = Grid->verticalHeader()->defaultSectionSize() - 3;
    FitParamGridColumns(Grid, Device.get(), markWidth);
    FitWorkGridColumns(WorkGrid, Device.get(), markWidth);
    try {
        TIniFile ini(IniFileName());
        for (TDevicePage* page : std::initializer_list<TDevicePage*> { ParamsSheet, WorkListSheet })
            page->LoadLayout(ini);

        const int w = ini.ReadInteger("WINDOW", "WIDTH", width());
        const int h = ini.ReadInteger("WINDOW", "HEIGHT", height());
        // The present size is the default for a missing entry, and 100 by 100 is the least, so a
        // wrong number in the settings file cannot shrink the window to nothing.
        resize(std::max(w, 100), std::max(h, 100));
        if (QScreen* screen = this->screen()) {
            const QRect full = screen->geometry();
            const QRect avail = screen->availableGeometry();
            // The height the desktop keeps for itself, for example 1080 - 1040 = 40. A window 800
            // high at y 300 would end at 1100, below 1040, and is moved up to 1080 - 40 - 800 =
            // 240.
            const int taskBar = full.height() - avail.height();
            QPoint pos = this->pos();
            if (full.width() < pos.x() + width())
                pos.setX(full.width() - width());
            if (full.height() - taskBar < pos.y() + height())
                pos.setY(full.height() - taskBar - height());
            move(pos);
        }
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.InitGrid", e);
    }
    // The stored list is the user's, not layout: it is read whatever the
    // layout did, and when it cannot be read the user hears of it (the page
    // keeps it from being written over on closing).
    try {
        WorkListSheet->ReadStoredWorkList();
    } catch (const std::exception& e) {
        ShowFailure(this, "TDeviceForm.InitGrid", tr("Work list"),
            tr("The stored work list could not be read; it is kept as it is.") + QLatin1Char('\n')
                + Utf8(e.what()));
    }
    // Runs after a failed read too, so that the grid is set up for whatever list the page holds.
    WorkListSheet->SetupWorkGrid();
}

// Stores the layout and then the work list. The destructor calls it, so both halves catch their
// errors and log them instead of letting them out.
void TDeviceForm::SaveGrid()
{
    try {
        TIniFile ini(IniFileName());
        for (const TDevicePage* page :
            std::initializer_list<const TDevicePage*> { ParamsSheet, WorkListSheet })
            page->SaveLayout(ini);
        ini.WriteInteger("WINDOW", "WIDTH", width());
        ini.WriteInteger("WINDOW", "HEIGHT", height());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.SaveGrid", e);
    }
    // Apart from the layout: a settings file that cannot be written must not
    // cost the work list.
    try {
        WorkListSheet->WriteStoredWorkList();
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.SaveGrid", e);
    }
}

void TDeviceForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A window whose top lies above the screen is moved down to 0 and loses the part that stuck
    // out: at y -30 and height 700 it becomes 670 high, less if the free screen height is smaller.
    // The move comes before the resize, so that the resize event this causes finds the window at
    // the top already.
    if (y() < 0) {
        int h = height() + y();
        if (QScreen* screen = this->screen()) {
            const QRect full = screen->geometry();
            const int taskBar = full.height() - screen->availableGeometry().height();
            h = std::min(h, full.height() - taskBar - 1);
        }
        move(x(), 0);
        resize(width(), std::max(h, 100));
    }
    // Keeps the trees from squeezing out the grids when the window gets narrower. At a width of
    // 1000 the limit is 8 * 100 = 800, and a tree pane wider than that is set back to 333.
    const int client = width();
    if (FirstPaneWidth(Splitter1) > 8 * (client / 10))
        SetFirstPaneWidth(Splitter1, client / 3);
    if (FirstPaneWidth(Splitter2) > 8 * (client / 10))
        SetFirstPaneWidth(Splitter2, client / 3);
}

// ---- pages -----------------------------------------------------------------------

bool TDeviceForm::IsParametersPage() const
{
    return PageControl1 && PageControl1->currentWidget() == ParametersSheet;
}

bool TDeviceForm::IsWorkListPage() const
{
    return PageControl1 && PageControl1->currentWidget() == WorkListSheet;
}

bool TDeviceForm::IsOscilloscopePage() const
{
    return PageControl1 && PageControl1->currentWidget() == OscilloscopeSheet;
}

QWidget* TDeviceForm::ParamFilePage(int n) const
{
    if (!PageControl1)
        return nullptr;
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i) {
        QWidget* page = PageControl1->widget(i);
        // The count goes down only for pages that hold a file frame, since && stops earlier for
        // the others. With n = 1 the first file page lowers it to 0 and the second is returned.
        if (page->findChild<TFileFrame*>(QString(), Qt::FindDirectChildrenOnly) && n-- == 0)
            return page;
    }
    return nullptr;
}

// Gives the file view of the page in front, or null on a fixed page. Looking at direct children is
// enough, because AddParamFilePage makes the view with the page as its parent.
TFileFrame* TDeviceForm::ActiveParamFile() const
{
    if (!PageControl1)
        return nullptr;
    QWidget* page = PageControl1->currentWidget();
    if (!page || PageControl1->currentIndex() <= OscilloscopePageIndex)
        return nullptr;
    return page->findChild<TFileFrame*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TDeviceForm::IsParamFilePage() const
{
    return ActiveParamFile() != nullptr;
}

// The one place that turns the tab in front into the interface which commands, polling and
// redrawing use. The information page has no such interface: its index 0 makes ActiveParamFile
// return null, so callers must be ready for null.
TDevicePage* TDeviceForm::ActivePage() const
{
    if (!PageControl1)
        return nullptr;
    QWidget* page = PageControl1->currentWidget();
    if (page == ParametersSheet)
        return ParamsSheet;
    if (page == WorkListSheet)
        return WorkListSheet;
    if (page == OscilloscopeSheet)
        return Oscilloscope;
    return ActiveParamFile();
}

bool TDeviceForm::HasParamFilePage() const
{
    return ParamFilePage(0) != nullptr;
}

void TDeviceForm::PageChanged()
{
    // Recording ends with every change of page, and it ends before the poll list is built for the
    // page that comes forward.
    if (Oscilloscope)
        Oscilloscope->StopRecording();
    SetUpdateRange();
    UpdateActions();
}

// Makes a file page, ties its view to the window and brings it to the front. An empty name gives a
// page for a new file. A file that fails to load is reported, but the page stays open.
void TDeviceForm::AddParamFilePage(const std::string& fileName)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ParamFilePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TParamFileFrame(page, &DeviceContext);
    layout->addWidget(view);
    view->SetToolActions(ADownload, AUpload, ActionSaveFile, ActionCloseFile);
    // The callback keeps the page and not its tab index, because indexes shift when a file page
    // further left is closed.
    view->OnChange = [this, page](TFileFrame*) {
        SetUpdateRange();
        UpdatePageCaption(page);
    };
    // The view's table takes the window's keys, double click and menu.
    view->PLGrid->installEventFilter(this);
    connect(view->PLGrid, &QTableView::doubleClicked, this, [this, view](const QModelIndex& index) {
        Guarded([this, view, index] {
            view->GridDblClick(index.row(), index.column());
            SetUpdateRange();
        });
    });
    connect(view->PLGrid->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int) { SetUpdateRange(); });
    connect(view->PLGrid, &QWidget::customContextMenuRequested, this, &TDeviceForm::GridContextMenu);
    const QString caption = fileName.empty() ? tr("*new file*") : QFileInfo(Utf8(fileName)).fileName();
    // The tab goes in before the file is read, so that a caption update during loading can find it
    // by its page.
    const int index = PageControl1->addTab(page, style()->standardIcon(QStyle::SP_FileIcon), caption);
    if (!fileName.empty()) {
        try {
            view->LoadFromFile(fileName);
        } catch (const std::exception& e) {
            // The page keeps what was read before the damage.
            LogCaught("TDeviceForm.AddParamFilePage", e);
            ShowFailure(this, nullptr, CommandTitle(ActionOpenFile), Utf8(e.what()));
        }
    }
    // The caption is set again from the view, which has its file name and its state only after
    // loading.
    UpdatePageCaption(page);
    PageControl1->setCurrentIndex(index);
    UpdateActions();
    SetUpdateRange();
}

void TDeviceForm::OpenFile(const std::string& fileName)
{
    // The extension alone decides where the file goes, in lower case, so "A.KTP" counts as ".ktp".
    // A .ktp file gets a page of its own, while .ktw and .ktr files are loaded into the fixed work
    // list and oscilloscope pages. Other extensions are ignored without a message.
    const std::string ext = LowerCase(std::filesystem::u8path(fileName).extension().u8string());
    if (ext == ".ktp") {
        AddParamFilePage(fileName);
    } else if (ext == ".ktw") {
        // Loading can fail in two ways, by an exception or by returning false. Both show a message
        // and leave before the tab is renamed or brought forward.
        bool valid = false;
        try {
            valid = WorkListSheet->LoadWorkListFile(fileName);
        } catch (const std::exception& e) {
            LogCaught("TDeviceForm.LoadWorkListFile", e);
            ShowFailure(this, nullptr, CommandTitle(ActionOpenFile), Utf8(e.what()));
            return;
        }
        if (!valid) {
            ShowFailure(this, "TDeviceForm.OpenFile", CommandTitle(ActionOpenFile),
                Utf8(std::string(InvalidWorkListFileText) + " " + fileName));
            return;
        }
        PageControl1->setTabText(PageControl1->indexOf(WorkListSheet), QFileInfo(Utf8(fileName)).fileName());
        PageControl1->setCurrentWidget(WorkListSheet);
    } else if (ext == ".ktr") {
        // If this changes the tab, PageChanged stops a running recording before the file is read.
        PageControl1->setCurrentWidget(OscilloscopeSheet);
        Oscilloscope->LoadFromFile(fileName);
        PageControl1->setCurrentWidget(OscilloscopeSheet);
    }
}

void TDeviceForm::TabCloseRequested(int index)
{
    QWidget* page = PageControl1->widget(index);
    if (index <= OscilloscopePageIndex || !page
        || !page->findChild<TFileFrame*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The request comes from the tab bar while it is still handling the click, so the page is
    // removed only after that has ended.
    QMetaObject::invokeMethod(
        this, [this, page] { Guarded([this, page] { ClosePage(page); }); }, Qt::QueuedConnection);
}

// Closes a file page after settling its unsaved changes. Since the call arrives through the event
// queue, it cannot take for granted that the page still exists; indexOf only compares the pointer
// and gives -1 for a page that has gone.
void TDeviceForm::ClosePage(QWidget* page)
{
    if (PageControl1->indexOf(page) <= OscilloscopePageIndex)
        return; // gone already, or one of the fixed pages
    if (!QueryUnsavedPage(page))
        return;
    // The question let events run: the page may have gone meanwhile.
    const int index = PageControl1->indexOf(page);
    if (index <= OscilloscopePageIndex)
        return;
    // The refresh list may point at parameters the view's entries named.
    if (PageControl1->currentWidget() == page) {
        StopUpdate();
        UpdateList.Clear();
        StartUpdate();
    }
    // removeTab leaves the page itself alive, hence the delete. If the page was in front, the
    // removal changes the current tab and PageChanged fills the emptied poll list from the next
    // page.
    PageControl1->removeTab(index);
    delete page;
    PageControl1->setCurrentIndex(DevicePageIndex);
    UpdateActions();
}

// ---- actions -----------------------------------------------------------------------

void TDeviceForm::UpdateActions()
{
    // Any number of calls before the event loop gets its turn lead to one update, so callers can
    // ask for it freely.
    if (FUpdateActionsQueued)
        return;
    FUpdateActionsQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the work, so that a request made during the update is queued and not
            // lost.
            FUpdateActionsQueued = false;
            Guarded([this] { DoUpdateActions(); });
        },
        Qt::QueuedConnection);
}

// Sets the actions from the command bits of the page in front. Without a page the mask is 0, which
// turns off all that depends on it.
void TDeviceForm::DoUpdateActions()
{
    const bool factory = FactoryMode.load();
    ActionFindPassword->setVisible(factory);
    ActionFindPassword->setEnabled(factory);
    TDevicePage* page = ActivePage();
    const unsigned commands = page ? page->Commands() : 0u;
    const auto takes = [commands](TPageCommand command) { return (commands & command) != 0; };
    AEditParameter->setEnabled(takes(PageEdit));
    // Copying leaves the page as it is, so it needs only PageEdit, while pasting, cutting,
    // deleting and adding need a list that can be changed.
    ActionCopy->setEnabled(takes(PageEdit));
    ActionPaste->setEnabled(takes(PageEditList));
    ActionCut->setEnabled(takes(PageEditList));
    ActionDelete->setEnabled(takes(PageEditList));
    ActionAdd->setEnabled(takes(PageEditList));
    // Saving stays possible while a file page exists, even when another page is in front.
    ActionSaveFile->setEnabled(takes(PageSave) || HasParamFilePage());
    AViewParamFile->setEnabled(HasParamFilePage());
    for (QAction* action : { ADownload, AUpload, ActionCloseFile, ActionAddComment, ActionAddDelay,
             ActionExportHTML, ActionCondition })
        action->setEnabled(takes(PageTransfer));
    ActionExportCSV->setEnabled(takes(PageExportCsv));

    // Puts the focus on the page's own widget if it can take it. A table that gains the focus asks
    // for another update through eventFilter, but setFocus on a widget that already has it raises
    // no event, so this comes to rest after one more round.
    QWidget* focus = page ? page->FocusWidget() : nullptr;
    if (focus && focus->isVisible() && focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus();
}

void TDeviceForm::ActionStartStopExecute()
{
    // DoUpdateActions does not switch this action off, so its key also arrives on other pages and
    // the test is made here. ActionFitViewExecute does the same.
    if (TDevicePage* page = ActivePage(); page && (page->Commands() & PageRecord))
        Oscilloscope->ToggleRecording();
}

void TDeviceForm::ActionFitViewExecute()
{
    if (TDevicePage* page = ActivePage(); page && (page->Commands() & PageRecord))
        Oscilloscope->FitAll();
}

void TDeviceForm::ActionSetMotorParamExecute()
{
    TMotorParamForm dialog(this);
    dialog.SetContext(&DeviceContext);
    dialog.exec();
}

void TDeviceForm::ActionHelpExecute()
{
    // Help has no viewer of its own: a page that knows the parameter under
    // its current cell shows that parameter's description; nothing else
    // changes, the refresh list least of all.
    TDevicePage* page = ActivePage();
    const std::string text = page ? page->HelpText() : std::string();
    if (!text.empty())
        ShowHelp(Utf8(text));
}

void TDeviceForm::ShowHelp(const QString& text)
{
    AskUser(this, QMessageBox::Information, tr("Help"), text, QMessageBox::Ok);
}

std::string TDeviceForm::HelpTopic() const
{
    TDevicePage* page = ActivePage();
    return page ? page->HelpTopic() : std::string();
}

// ---- the pages' commands --------------------------------------------------------------

void TDeviceForm::ResizeGrid()
{
    ParamsSheet->ResizeGrid();
}

// Lets the user edit the value and gives back the raw word without sending it. When the dialog is
// not accepted it returns false and leaves `raw` untouched.
bool TDeviceForm::EditParamValue(TKtParam& param, uint16_t& raw)
{
    TParamEditForm editor(this);
    // The editor codes with stored values: it never waits for the line.
    editor.Edit(&StoredValues, param, param.Value);
    if (editor.exec() != QDialog::Accepted)
        return false;
    raw = editor.RawValue();
    return true;
}

// Edits what is under the cursor of the page in front. A parameter opens the value editor and, if
// accepted, is queued for writing; with no parameter there, the page's own EditItem takes over.
void TDeviceForm::OpenParamEditor()
{
    Log("TDeviceForm.OpenParamEditor", "");
    // Polling rests while a dialog is open. Both catch blocks end without rethrowing, so
    // StartUpdate below is reached after an error too.
    StopUpdate();
    TKtParam* param = nullptr;
    try {
        TDevicePage* page = ActivePage();
        param = page ? page->CurrentParam() : nullptr;
        if (page && !param)
            page->EditItem();
        uint16_t v = 0;
        if (param && EditParamValue(*param, v)) {
            Log(" TDeviceForm.OpenParamEditor", "write [" + param->Addr + "] = " + std::to_string(v));
            WriteParamValue(*param, v);
        }
    } catch (const EKtValueUnknown& e) {
        LogCaught("TDeviceForm.OpenParamEditor", e);
        // The parameter may still be null if the error came up while it was being looked for, and
        // the plain error text is shown then.
        ShowFailure(this, nullptr, windowTitle(),
            param ? TParamEditForm::UnknownScaleMessage(*param, e) : Utf8(e.what()));
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.OpenParamEditor", e);
        ShowFailure(this, nullptr, windowTitle(), Utf8(e.what()));
    }
    StartUpdate();
    Log("TDeviceForm.OpenParamEditor", "done");
    UpdateActions();
}

// Handles the keys of the tables and returns true when the table must not see the key. Enter opens
// the editor but still counts as not consumed. The modifiers have to be Ctrl alone, so
// Ctrl+Shift+C is left to the table.
bool TDeviceForm::GridKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    Log("TDeviceForm.GridKeyDown", std::to_string(key));
    bool consumed = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OpenParamEditor();
    } else if ((modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_C:
            CopyCommand();
            consumed = true;
            break;
        case Qt::Key_V:
            PasteCommand();
            consumed = true;
            break;
        case Qt::Key_X:
            CutCommand();
            consumed = true;
            break;
        default:
            break;
        }
    }
    Log("TDeviceForm.GridKeyDown", "done");
    return consumed;
}

void TDeviceForm::CopyCommand()
{
    if (TDevicePage* page = ActivePage())
        page->CopyItems();
}

void TDeviceForm::CutCommand()
{
    if (TDevicePage* page = ActivePage())
        page->CutItems();
}

void TDeviceForm::PasteCommand()
{
    if (TDevicePage* page = ActivePage())
        page->PasteItems();
}

void TDeviceForm::DeleteCommand()
{
    TDevicePage* page = ActivePage();
    // The question comes last in the test, so the user is asked only when the page in front has a
    // list that can be changed.
    if (page && page->EditsList() && ConfirmDelete())
        page->DeleteItems();
}

void TDeviceForm::AddCommand()
{
    if (TDevicePage* page = ActivePage())
        page->AddItems();
}

void TDeviceForm::GridContextMenu(const QPoint& pos)
{
    // One slot serves the fixed grids and the tables of the file pages, so the sender tells which
    // one was clicked. Qt gives the position of such a request in the coordinates of the viewport,
    // not of the table.
    auto* table = qobject_cast<QTableView*>(sender());
    if (table)
        PopupMenu1->popup(table->viewport()->mapToGlobal(pos));
}

// ---- events ---------------------------------------------------------------------------

bool TDeviceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (!Grid || !WorkGrid) // still being built
        return QMainWindow::eventFilter(watched, event);
    // File pages come and go, so their tables are known by object name and type and not by a
    // member.
    const bool table = watched == Grid || watched == WorkGrid
        || (watched->objectName() == QLatin1String("PLGrid") && qobject_cast<QTableView*>(watched));
    if (table && event->type() == QEvent::ShortcutOverride) {
        // The tables handle Ctrl+C, Ctrl+V and Ctrl+X themselves.
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (mods == Qt::ControlModifier
            && (key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_X)) {
            // Accepting this event keeps the window's shortcut actions from taking the key. It
            // then comes back as an ordinary key press and reaches GridKeyDown below.
            event->accept();
            return true;
        }
    }
    if (table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool consumed = false;
        Guarded([&] { consumed = GridKeyDown(key->key(), key->modifiers()); });
        // False lets the table handle the key itself, as it must for the arrow keys.
        return consumed;
    }
    if (table && event->type() == QEvent::FocusIn)
        UpdateActions();
    // A taller or shorter viewport shows other rows, so the poll list has to follow.
    if ((watched == Grid->viewport() || watched == WorkGrid->viewport()) && event->type() == QEvent::Resize)
        SetUpdateRange();
    return QMainWindow::eventFilter(watched, event);
}

void TDeviceForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. hideEvent ignores them as well, so the thread lives on through both. While a
    // script runs from this window, no thread is made here.
    if (event->spontaneous() || ScriptRunsFrom(this))
        return;
    CreateThread();
    UpdateActions();
}

void TDeviceForm::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    Log("TDeviceForm.FormHide", "");
    StopUpdate();
    // The thread goes, but open line requests are left to finish, so a write already queued still
    // reports its result.
    DeleteThread();
}

void TDeviceForm::closeEvent(QCloseEvent* event)
{
    // The script's windows come forward; the window stays while they run.
    if (ScriptRunsFrom(this)) {
        Log("TDeviceForm.FormCloseQuery", "");
        TScriptForm::RunningScript->FocusWindows();
        event->ignore();
        return;
    }
    // A job behind the progress window is still on the stack: the window
    // stays until it has unwound, and closes then if the user agreed to
    // cancel it.
    if (JobRunning()) {
        Log("TDeviceForm.FormCloseQuery", "job running");
        if (ConfirmCancelJob()) {
            TWindowJob::Cancel(this);
            TWindowJob::CloseWhenDone(this);
        }
        event->ignore();
        return;
    }
    // QueryUnsavedPages leaves the flag set when all is settled. If it has already run before this
    // event, the same questions are not asked again; the flag is lowered below, so it serves for
    // one closing only.
    if (!FUnsavedSettled && !QueryUnsavedPages()) {
        event->ignore();
        return;
    }
    FUnsavedSettled = false;
    Log("TDeviceForm.FormClose", "");
    StopUpdate();
    event->accept();
}

// Goes through the file pages and stops at the first one the user wants to keep open. The work
// list is stored only after all of them are settled. True means the window may close.
bool TDeviceForm::QueryUnsavedPages()
{
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        if (!QueryUnsavedPage(PageControl1->widget(i)))
            return false;
    if (!StoreWorkListBeforeClosing())
        return false;
    FUnsavedSettled = true;
    return true;
}

// The work list is stored without a question, and the user is asked only if that fails. On a
// refusal the work list page comes forward, so that the list can be saved to another file.
bool TDeviceForm::StoreWorkListBeforeClosing()
{
    try {
        WorkListSheet->WriteStoredWorkList();
        return true;
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.StoreWorkList", e);
        if (ConfirmCloseWithoutWorkList(Utf8(e.what())))
            return true;
        PageControl1->setCurrentWidget(WorkListSheet);
        return false;
    }
}

// No is the default answer, so a hasty Enter keeps the window and the list.
bool TDeviceForm::ConfirmCloseWithoutWorkList(const QString& why)
{
    return AskUser(this, QMessageBox::Warning, windowTitle(),
               tr("The work list could not be stored for the next time:") + QLatin1Char('\n') + why
                   + QStringLiteral("\n\n")
                   + tr("Close the window anyway? (Save file keeps the list in a file of your choice.)"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// True means the page may go: it holds no parameter file, has no changes, was saved, or its
// changes were given up. A save for which SavePage returns false keeps the page, just as Cancel
// does.
bool TDeviceForm::QueryUnsavedPage(QWidget* page)
{
    auto* view = page ? page->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!view || !view->Modified())
        return true;
    // The page comes to the front first, so the user can see which file the question is about.
    PageControl1->setCurrentWidget(page);
    const QString name
        = view->FileName().empty() ? tr("*new file*") : QFileInfo(Utf8(view->FileName())).fileName();
    switch (AskUnsavedChanges(name)) {
    case TUnsavedAnswer::Save:
        return SavePage(*view);
    case TUnsavedAnswer::Discard:
        return true;
    case TUnsavedAnswer::Cancel:
        break;
    }
    return false;
}

TDeviceForm::TUnsavedAnswer TDeviceForm::AskUnsavedChanges(const QString& name)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(),
        tr("The file %1 was changed. Save the changes?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    // Escape and closing the box count as Cancel, the answer that loses nothing.
    box.setEscapeButton(QMessageBox::Cancel);
    FitTitle(box);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TUnsavedAnswer::Save;
    case QMessageBox::Discard:
        return TUnsavedAnswer::Discard;
    default:
        return TUnsavedAnswer::Cancel;
    }
}

// Sets the tab text from the view's file name and adds a star while there are unsaved changes, as
// in "motor.ktp*". A page without a file name shows the same text whether changed or not. Fixed
// pages and pages no longer in the tab widget are left alone.
void TDeviceForm::UpdatePageCaption(QWidget* page)
{
    const int index = PageControl1 ? PageControl1->indexOf(page) : -1;
    auto* view = page ? page->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (index <= OscilloscopePageIndex || !view)
        return;
    if (view->FileName().empty())
        PageControl1->setTabText(index, tr("*new file*"));
    else
        PageControl1->setTabText(index,
            QFileInfo(Utf8(view->FileName())).fileName()
                + (view->Modified() ? QStringLiteral("*") : QString()));
}

bool TDeviceForm::JobRunning() const
{
    return TWindowJob::Running(this);
}

bool TDeviceForm::ConfirmCancelJob()
{
    return AskUser(this, QMessageBox::Question, windowTitle(),
               tr("An operation is running. Cancel it and close the window?"),
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void TDeviceForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // The device window the user worked in last keeps polling while a
        // tool window (the line monitor, the log, a script's window) is in
        // front; it stops when another device window becomes active.
        if (isActiveWindow())
            Guarded([this] {
                // The other device windows give up their threads first, and each waits for its own
                // to end, before this window makes one.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* other = qobject_cast<TDeviceForm*>(w); other && other != this)
                        other->FormDeactivate();
                FormActivate();
            });
    } else if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        RetitleDeviceWindow(*this);
    }
}

void TDeviceForm::FormActivate()
{
    Log("TDeviceForm.FormActivate", "");
    // While a script runs from this window, activating it brings the script's windows forward and
    // neither the thread nor the caption is touched.
    if (ScriptRunsFrom(this)) {
        TScriptForm::RunningScript->FocusWindows();
        Log("TDeviceForm.FormActivate", "done");
        return;
    }
    CreateThread();
    UpdateCaption();
    Log("TDeviceForm.FormActivate", "done");
}

void TDeviceForm::ScriptActionExecute()
{
    ::ScriptActionExecute(*this);
}

// Called by another device window that becomes active, not by the loss of focus. Only the refresh
// thread ends; requests already given to the line go on, and LineTimer still collects their
// results.
void TDeviceForm::FormDeactivate()
{
    Log("TDeviceForm.FormDeactivate", "");
    DeleteThread();
}
