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
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"
#include "ui/device/DeviceRetitle.h"
#include "ui/device/ParamColumnTexts.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/StatusPanel.h"
#include "ui/device/WorkListPage.h"
#include "ui/dialogs/ParamSelectDlg.h"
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
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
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

constexpr int ParTreeWidth = 200;

// Page indexes of the fixed pages; parameter file pages follow them.
constexpr int DevicePageIndex = 0;
constexpr int ParametersPageIndex = 1;
constexpr int WorkListPageIndex = 2;
constexpr int OscilloscopePageIndex = 3;

const TKtGroup* GroupOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<const TKtGroup*>(item->data(0, Qt::UserRole).value<quintptr>());
}

int VisibleParamCount(const TKtGroup& group)
{
    if (!IsShown(group))
        return 0;
    int n = 0;
    for (const auto& param : group)
        if (IsShown(*param))
            ++n;
    return n;
}

// Runs a handler on the event loop's behalf: what escapes goes to the
// program's exception hook, never further.
template <class F> void Guarded(F handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        TKtApplication::HandleException(e);
    } catch (...) {
        TKtApplication::HandleUnknownException();
    }
}

// The width of a splitter's first pane and the rest.
int FirstPaneWidth(const QSplitter* splitter)
{
    const QList<int> sizes = splitter->sizes();
    return sizes.isEmpty() ? 0 : sizes.first();
}

void SetFirstPaneWidth(QSplitter* splitter, int width)
{
    const int total = std::max(splitter->width(), width + 1);
    splitter->setSizes({ width, std::max(1, total - width) });
}

} // namespace

// ---- construction ---------------------------------------------------------------

TDeviceForm::TDeviceForm(QWidget* owner)
    : QMainWindow(owner, Qt::Window)
{
    setObjectName(QStringLiteral("DeviceForm"));
    resize(DesignWidth, DesignHeight);
    CreateControls();
    CreateActions();
    CreateMenus();
    retranslateUi();

    DeviceContext.Modbus = nullptr;
    DeviceContext.Device = nullptr;
    CurrentGroup = -1;
    InitGrid();
    ResizeGrid();
    FillParTree();
    UpdateEnabled = false;

    PageControl1->setCurrentWidget(ParametersSheet);
    PageChanged();

    // What the create handler adds: every window starts with an empty
    // parameter file page.
    AddParamFilePage("");
    PageControl1->setCurrentWidget(ParametersSheet);
}

TDeviceForm::~TDeviceForm()
{
    Log("TDeviceForm.Destroy", "");
    UpdateTimer->stop();
    StatusTimer->stop();
    DeleteThread();
    SaveGrid();
    // The views go before the description they show and the context they
    // talk through.
    GridModel->SetParams({});
    for (QTableView* table : { Grid, WorkGrid }) {
        table->removeEventFilter(this);
        table->viewport()->removeEventFilter(this);
        table->verticalScrollBar()->disconnect(this);
    }
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        if (auto* view
            = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
            view->PLGrid->removeEventFilter(this);
            view->PLGrid->disconnect(this);
            view->PLGrid->verticalScrollBar()->disconnect(this);
            view->OnChange = nullptr;
        }
    WorkListSheet->OnChange = nullptr;
    PageControl1->disconnect(this);
    Grid = nullptr;
    WorkGrid = nullptr;
    delete PageControl1;
    PageControl1 = nullptr;
    ParTree = nullptr;
    UpdateList.Clear();
    GridParams.clear();
    DeviceContext.Device = nullptr;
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

    DeviceSheet = new QWidget;
    DeviceSheet->setObjectName(QStringLiteral("DeviceSheet"));
    DeviceInfoMemo = new QPlainTextEdit(DeviceSheet);
    DeviceInfoMemo->setObjectName(QStringLiteral("DeviceInfoMemo"));
    DeviceInfoMemo->setReadOnly(true);
    DeviceInfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* deviceLayout = new QVBoxLayout(DeviceSheet);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    deviceLayout->addWidget(DeviceInfoMemo);

    ParametersSheet = new QWidget;
    ParametersSheet->setObjectName(QStringLiteral("ParametersSheet"));
    Splitter1 = new QSplitter(Qt::Horizontal, ParametersSheet);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    ParTree = new QTreeWidget(Splitter1);
    ParTree->setObjectName(QStringLiteral("ParTree"));
    ParTree->setHeaderHidden(true);
    ParTree->setColumnCount(1);
    ParTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParTree->setRootIsDecorated(true);
    Grid = new QTableView(Splitter1);
    Grid->setObjectName(QStringLiteral("Grid"));
    GridModel = new TParamGridModel(Grid);
    GridModel->SetAccess(&DeviceContext);
    GridDelegate = new TParamGridDelegate(Grid);
    GridDelegate->SetMotorImage(LoadMotorImage());
    Grid->setModel(GridModel);
    Grid->setItemDelegate(GridDelegate);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->setShowGrid(true);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Widths until the settings file has some of its own.
    // Id, Addr, Description, Value (with its list text), Units, Default, RW, Note.
    const int widths[] = { 110, 60, 290, 190, 60, 80, 40, 150 };
    for (int i = 0; i < GridModel->columnCount(); ++i)
        Grid->setColumnWidth(i, widths[i]);
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);
    Splitter1->addWidget(ParTree);
    Splitter1->addWidget(Grid);
    Splitter1->setStretchFactor(1, 1);
    SetFirstPaneWidth(Splitter1, ParTreeWidth);
    auto* parLayout = new QVBoxLayout(ParametersSheet);
    parLayout->setContentsMargins(0, 0, 0, 0);
    parLayout->addWidget(Splitter1);

    WorkListSheet = new TWorkListPage(WorkList, &DeviceContext);
    Splitter2 = WorkListSheet->Splitter2;
    WorkTree = WorkListSheet->WorkTree;
    WorkGrid = WorkListSheet->WorkGrid;
    WorkGridModel = WorkListSheet->WorkGridModel;
    WorkGrid->installEventFilter(this);
    WorkGrid->viewport()->installEventFilter(this);
    SetFirstPaneWidth(Splitter2, ParTreeWidth);
    WorkListSheet->OnChange = [this] { SetUpdateRange(); };

    OscilloscopeSheet = new QWidget;
    OscilloscopeSheet->setObjectName(QStringLiteral("OscilloscopeSheet"));
    Oscilloscope = new TOscilloscopeFrame(OscilloscopeSheet, DeviceContext);
    Oscilloscope->PollList = &UpdateList;
    auto* oscLayout = new QVBoxLayout(OscilloscopeSheet);
    oscLayout->setContentsMargins(0, 0, 0, 0);
    oscLayout->addWidget(Oscilloscope);

    QStyle* style = this->style();
    PageControl1->addTab(DeviceSheet, QString());
    PageControl1->addTab(ParametersSheet, style->standardIcon(QStyle::SP_FileDialogDetailedView), QString());
    PageControl1->addTab(WorkListSheet, style->standardIcon(QStyle::SP_FileDialogListView), QString());
    PageControl1->addTab(OscilloscopeSheet, style->standardIcon(QStyle::SP_MediaPlay), QString());

    StatusPanel = new TStatusPanel(this);
    statusBar()->addWidget(StatusPanel);
    statusBar()->setSizeGripEnabled(true);

    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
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
    connect(
        ParTree, &QTreeWidget::itemSelectionChanged, this, [this] { Guarded([this] { ParTreeChange(); }); });
    connect(Grid, &QTableView::doubleClicked, this,
        [this](const QModelIndex&) { Guarded([this] { OpenParamEditor(); }); });
    // The trailing row adds entries, any other opens the value editor.
    connect(WorkGrid, &QTableView::doubleClicked, this,
        [this](const QModelIndex&) { Guarded([this] { OpenParamEditor(); }); });
    connect(WorkTree, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem*, int) { Guarded([this] { WorkListSheet->WorkTreeDblClick(); }); });
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { SetUpdateRange(); });
    connect(
        WorkGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { SetUpdateRange(); });
    connect(Grid, &QWidget::customContextMenuRequested, this, &TDeviceForm::GridContextMenu);
    connect(WorkGrid, &QWidget::customContextMenuRequested, this, &TDeviceForm::GridContextMenu);
    connect(PageControl1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (PagesPopupMenu)
            PagesPopupMenu->popup(PageControl1->mapToGlobal(pos));
    });

    UpdateTimer->start();
    StatusTimer->start();
}

void TDeviceForm::Execute(QAction* action, void (TDeviceForm::*handler)())
{
    Log("TDeviceForm.ActionList1Execute", "Execute " + ToStd(action->objectName()));
    Guarded([this, handler] { (this->*handler)(); });
}

void TDeviceForm::CreateActions()
{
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
        if (QWidget* page = ParamFilePage(0))
            PageControl1->setCurrentWidget(page);
    });
    connect(ActionCloseFile, &QAction::triggered, this, [this] {
        if (IsParamFilePage()) {
            QWidget* page = PageControl1->currentWidget();
            QMetaObject::invokeMethod(
                this, [this, page] { ClosePage(page); }, Qt::QueuedConnection);
        }
    });
    auto paramFile = [this](auto call) {
        Guarded([this, call] {
            if (auto* view = qobject_cast<TParamFileFrame*>(ActiveParamFile()))
                call(view);
        });
    };
    connect(ActionAddComment, &QAction::triggered, this, [this, paramFile] {
        paramFile([this](TParamFileFrame* view) {
            view->AddComment();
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

void TDeviceForm::retranslateUi()
{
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
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i) {
        TFileFrame* view
            = PageControl1->widget(i)->findChild<TFileFrame*>(QString(), Qt::FindDirectChildrenOnly);
        if (view && view->FileName().empty())
            PageControl1->setTabText(i, tr("*new file*"));
    }
    if (Device)
        UpdateDeviceInfo();
}

// ---- device -----------------------------------------------------------------------

void TDeviceForm::SetAddress(uint8_t address)
{
    DeviceContext.Address = address;
    UpdateDeviceInfo();
}

void TDeviceForm::SetDeviceType(const std::string& name)
{
    if (name == DeviceTypeName)
        return;
    // Nothing may point into the old description when it goes, not even a
    // read the thread has in hand.
    const bool hadThread = UpdateThread != nullptr;
    DeleteThread();
    StopUpdate();
    UpdateList.Clear();
    GridParams.clear();
    GridModel->SetParams({});
    Oscilloscope->SetDevice(nullptr);
    WorkListSheet->SetDevice(nullptr);
    DeviceContext.Device = nullptr;
    // Nor the file pages' trees.
    for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
        if (auto* view
            = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly))
            view->SetDevice(nullptr);
    Device.reset();
    Log("TDeviceForm.SetDeviceType(" + name + ")", "");
    DeviceTypeName = name;
    auto progress = std::make_unique<TProgressForm>(this);
    try {
        progress->SetText("");
        progress->SetPosition(-1);
        progress->show();
        QCoreApplication::processEvents();

        Device = LoadDevice(name);
        DeviceContext.Device = Device.get();
        // The file pages' trees and rows follow the new type.
        for (int i = OscilloscopePageIndex + 1; i < PageControl1->count(); ++i)
            if (auto* view
                = PageControl1->widget(i)->findChild<TParamFileFrame*>(QString(), Qt::FindDirectChildrenOnly))
                view->SetDevice(Device.get());
        WorkListSheet->SetDevice(Device.get());
        if (Device) {
            Device->ResetStates();
            FillParTree();
            InitGrid();
            ResizeGrid();
            Oscilloscope->SetDevice(Device.get());
            UpdateDeviceInfo();
            ActionSetMotorParam->setEnabled(HasMotorParams(*Device));
            UpdateCaption();
        } else {
            FillParTree();
            ResizeGrid();
        }
    } catch (...) {
        progress.reset();
        Log("TDeviceForm.SetDeviceType", "Done");
        if (hadThread)
            CreateThread();
        StartUpdate();
        throw;
    }
    progress.reset();
    Log("TDeviceForm.SetDeviceType", "Done");
    if (hadThread)
        CreateThread();
    StartUpdate();
}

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

void TDeviceForm::UpdateDeviceInfo()
{
    Log("TDeviceForm.UpdateDeviceInfo", "");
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
            for (const std::string& piece : SplitString(Device->InfoList, ',')) {
                const std::string text = Trim(piece);
                if (text.empty())
                    continue;
                TKtParam* param = Device->FindParamByAddress(StrToInt(text));
                if (!param)
                    continue;
                int32_t raw = 0;
                DeviceContext.ReadParamRaw(param->Name, raw);
                DeviceInfoMemo->appendPlainText(
                    Utf8(param->GetTitle() + " : " + DeviceContext.ValueText(*param, raw, true)));
                QCoreApplication::processEvents();
                if (!Device)
                    break; // the events may have replaced the description
            }
        }
        Log("TDeviceForm.UpdateDeviceInfo", "Done");
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.UpdateDeviceInfo", e);
    }
}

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
    if (UpdateThread) {
        Log("TDeviceForm.CreateThread already created", "");
        return;
    }
    StopUpdate();
    UpdateThread = std::make_unique<TUpdateGridThread>(DeviceContext, UpdateList, UpdateEnabled);
    UpdateThread->Start();
    StartUpdate();
    Log("TDeviceForm.CreateThread", "done");
}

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

void TDeviceForm::StartUpdate()
{
    if (!UpdateThread)
        Log("TDeviceForm.StartUpdate", "NO THREAD");
    UpdateEnabled = true;
}

void TDeviceForm::StopUpdate()
{
    UpdateEnabled = false;
}

void TDeviceForm::VisibleRows(const QTableView* table, int& first, int& count)
{
    first = 0;
    count = 0;
    const int rows = table->model() ? table->model()->rowCount() : 0;
    if (rows <= 0)
        return;
    first = std::max(0, table->rowAt(0));
    const int height = table->viewport()->height();
    for (int r = first; r < rows; ++r) {
        if (table->rowViewportPosition(r) + table->rowHeight(r) > height)
            break;
        ++count;
    }
}

void TDeviceForm::SetUpdateRange()
{
    try {
        if (IsParametersPage()) {
            StopUpdate();
            int first = 0;
            int visible = 0;
            VisibleRows(Grid, first, visible);
            int last = first + visible;
            if (last >= static_cast<int>(GridParams.size()))
                last = static_cast<int>(GridParams.size()) - 1;
            std::vector<TKtParam*> list;
            for (int i = first; i <= last; ++i)
                list.push_back(GridParams[static_cast<size_t>(i)]);
            UpdateList.Assign(std::move(list));
            StartUpdate();
        } else if (IsWorkListPage()) {
            int first = 0;
            int visible = 0;
            VisibleRows(WorkGrid, first, visible);
            int last = first + visible;
            if (last >= static_cast<int>(WorkList.size()))
                last = static_cast<int>(WorkList.size()) - 1;
            std::vector<TKtParam*> list;
            for (int i = first; i <= last && Device; ++i) {
                int32_t address = 0;
                if (!TryStrToInt(WorkList[static_cast<size_t>(i)], address))
                    continue;
                if (TKtParam* param = Device->FindParamByAddress(address))
                    list.push_back(param);
            }
            UpdateList.Assign(std::move(list));
        } else if (auto* view = qobject_cast<TParamFileFrame*>(ActiveParamFile())) {
            // Every entry's parameter, visible or not.
            std::vector<TKtParam*> list;
            for (int i = 0; i < view->Entries.Count(); ++i)
                if (TKtParam* param = view->RowParam(i))
                    list.push_back(param);
            UpdateList.Assign(std::move(list));
        } else if (IsParamFilePage()) {
            UpdateList.Clear();
        }
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.SetUpdateRange", e);
    }
}

// ---- timers -----------------------------------------------------------------------

void TDeviceForm::UpdateTimerTimer()
{
    if (IsParametersPage()) {
        int first = 0;
        int visible = 0;
        VisibleRows(Grid, first, visible);
        const int last = std::min(first + visible + 1, static_cast<int>(GridParams.size()) - 1);
        for (int i = first; i <= last; ++i) {
            TKtParam* param = GridParams[static_cast<size_t>(i)];
            if (param->Updated || param->ChangeMark > 0) {
                param->Updated = false;
                GridModel->RepaintRow(i);
            }
        }
    } else if (IsWorkListPage()) {
        // Rows are matched by their entry, not by their place in the refresh
        // list: entries that name no parameter are not in that list.
        int first = 0;
        int visible = 0;
        VisibleRows(WorkGrid, first, visible);
        std::set<TKtParam*> updated;
        for (int row = first; row <= first + visible && row < static_cast<int>(WorkList.size()); ++row) {
            TKtParam* param = WorkGridModel->EntryParam(row);
            if (param && (param->Updated || updated.count(param))) {
                param->Updated = false;
                updated.insert(param);
                WorkGridModel->RepaintRow(row);
            }
        }
    } else if (IsOscilloscopePage()) {
        Oscilloscope->RefreshValues();
    } else if (TFileFrame* view = ActiveParamFile()) {
        view->RefreshValues();
    }
}

void TDeviceForm::StatusTimerTimer()
{
    TKtModbus* master = DeviceContext.Modbus;
    if (!master) {
        StatusPanel->SetState(TStatusPanel::TState::NoMaster);
    } else {
        const std::string text = LineQualityText(*master);
        // The counters' letters are the same in every language; the closed
        // port is said in the user's.
        if (text == "PORT CLOSED")
            StatusPanel->SetText(tr("PORT CLOSED"));
        else if (!text.empty())
            StatusPanel->SetText(Utf8(text));
        // Never the master's lock here: the refresh thread may be in an
        // exchange with a silent drive.
        StatusPanel->SetState(
            master->ActiveState() ? TStatusPanel::TState::Active : TStatusPanel::TState::Closed);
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
        for (int i = 0; i < GridModel->columnCount(); ++i)
            Grid->setColumnWidth(
                i, ini.ReadInteger("GRID", "COLWIDTH" + std::to_string(i), Grid->columnWidth(i)));
        for (int i = 0; i < WorkGridColumnCount; ++i)
            WorkGrid->setColumnWidth(
                i, ini.ReadInteger("WGRID", "COLWIDTH" + std::to_string(i), WorkGrid->columnWidth(i)));

        const int client = width();
        int tree = ini.ReadInteger("PTREE", "WIDTH5", std::max(ParTreeWidth, TreeWidthForItems(ParTree)));
        if (tree > client - 20)
            tree = client / 4;
        SetFirstPaneWidth(Splitter1, tree);
        // The work list page is hidden at first, so its splitter's own
        // sizes mean nothing yet: the tree's texts decide.
        tree = ini.ReadInteger("WTREE", "WIDTH5", std::max(ParTreeWidth, TreeWidthForItems(WorkTree)));
        if (tree > client - 20)
            tree = client / 4;
        SetFirstPaneWidth(Splitter2, tree);

        const int w = ini.ReadInteger("WINDOW", "WIDTH", width());
        const int h = ini.ReadInteger("WINDOW", "HEIGHT", height());
        resize(std::max(w, 100), std::max(h, 100));
        if (QScreen* screen = this->screen()) {
            const QRect full = screen->geometry();
            const QRect avail = screen->availableGeometry();
            const int taskBar = full.height() - avail.height();
            QPoint pos = this->pos();
            if (full.width() < pos.x() + width())
                pos.setX(full.width() - width());
            if (full.height() - taskBar < pos.y() + height())
                pos.setY(full.height() - taskBar - height());
            move(pos);
        }
        WorkListSheet->ReadStoredWorkList();
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.InitGrid", e);
    }
    WorkListSheet->SetupWorkGrid();
}

void TDeviceForm::SaveGrid()
{
    try {
        TIniFile ini(IniFileName());
        for (int i = 0; i < GridModel->columnCount(); ++i)
            ini.WriteInteger("GRID", "COLWIDTH" + std::to_string(i), Grid->columnWidth(i));
        for (int i = 0; i < WorkGridColumnCount; ++i)
            ini.WriteInteger("WGRID", "COLWIDTH" + std::to_string(i), WorkGrid->columnWidth(i));
        ini.WriteInteger("PTREE", "WIDTH5", FirstPaneWidth(Splitter1));
        ini.WriteInteger("WTREE", "WIDTH5", FirstPaneWidth(Splitter2));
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
        if (page->findChild<TFileFrame*>(QString(), Qt::FindDirectChildrenOnly) && n-- == 0)
            return page;
    }
    return nullptr;
}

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

bool TDeviceForm::HasParamFilePage() const
{
    return ParamFilePage(0) != nullptr;
}

void TDeviceForm::PageChanged()
{
    if (Oscilloscope)
        Oscilloscope->StopRecording();
    SetUpdateRange();
    UpdateActions();
}

void TDeviceForm::AddParamFilePage(const std::string& fileName)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ParamFilePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TParamFileFrame(page, &DeviceContext);
    layout->addWidget(view);
    view->SetToolActions(ADownload, AUpload, ActionSaveFile, ActionCloseFile);
    view->OnChange = [this](TFileFrame*) { SetUpdateRange(); };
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
    const int index = PageControl1->addTab(page, style()->standardIcon(QStyle::SP_FileIcon), caption);
    if (!fileName.empty()) {
        try {
            view->LoadFromFile(fileName);
        } catch (const std::exception& e) {
            // The page keeps what was read before the damage.
            LogCaught("TDeviceForm.AddParamFilePage", e);
            ShowMessage(e.what());
        }
    }
    PageControl1->setCurrentIndex(index);
    UpdateActions();
    SetUpdateRange();
}

void TDeviceForm::OpenFile(const std::string& fileName)
{
    const std::string ext = LowerCase(std::filesystem::u8path(fileName).extension().u8string());
    if (ext == ".ktp") {
        AddParamFilePage(fileName);
    } else if (ext == ".ktw") {
        bool valid = false;
        try {
            valid = WorkListSheet->LoadWorkListFile(fileName);
        } catch (const std::exception& e) {
            LogCaught("TDeviceForm.LoadWorkListFile", e);
            ShowMessage(e.what());
            return;
        }
        if (!valid) {
            ShowMessage(std::string(InvalidWorkListFileText) + " " + fileName);
            return;
        }
        PageControl1->setTabText(PageControl1->indexOf(WorkListSheet), QFileInfo(Utf8(fileName)).fileName());
        PageControl1->setCurrentWidget(WorkListSheet);
    } else if (ext == ".ktr") {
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
    QMetaObject::invokeMethod(
        this, [this, page] { ClosePage(page); }, Qt::QueuedConnection);
}

void TDeviceForm::ClosePage(QWidget* page)
{
    const int index = PageControl1->indexOf(page);
    if (index <= OscilloscopePageIndex)
        return; // gone already, or one of the fixed pages
    // The refresh list may point at parameters the view's entries named.
    if (PageControl1->currentWidget() == page) {
        StopUpdate();
        UpdateList.Clear();
        StartUpdate();
    }
    PageControl1->removeTab(index);
    delete page;
    PageControl1->setCurrentIndex(DevicePageIndex);
    UpdateActions();
}

// ---- actions -----------------------------------------------------------------------

void TDeviceForm::UpdateActions()
{
    if (FUpdateActionsQueued)
        return;
    FUpdateActionsQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FUpdateActionsQueued = false;
            Guarded([this] { DoUpdateActions(); });
        },
        Qt::QueuedConnection);
}

void TDeviceForm::DoUpdateActions()
{
    const bool factory = FactoryMode.load();
    ActionFindPassword->setVisible(factory);
    ActionFindPassword->setEnabled(factory);
    const bool params = IsParametersPage();
    const bool work = IsWorkListPage();
    const bool file = IsParamFilePage();
    const bool oscill = IsOscilloscopePage();
    AEditParameter->setEnabled(params || work || file);
    ActionCopy->setEnabled(params || work || file);
    ActionPaste->setEnabled(work || file);
    ActionCut->setEnabled(work || file);
    ActionDelete->setEnabled(work || file);
    ActionAdd->setEnabled(work || file);
    ActionSaveFile->setEnabled(oscill || work || file || HasParamFilePage());
    AViewParamFile->setEnabled(HasParamFilePage());
    ADownload->setEnabled(file);
    AUpload->setEnabled(file);
    ActionCloseFile->setEnabled(file);
    ActionExportCSV->setEnabled(oscill || file);
    ActionAddComment->setEnabled(file);
    ActionAddDelay->setEnabled(file);
    ActionExportHTML->setEnabled(file);
    ActionCondition->setEnabled(file);

    QWidget* focus = nullptr;
    if (params)
        focus = Grid;
    else if (work)
        focus = WorkGrid;
    else if (TFileFrame* view = ActiveParamFile())
        focus = view;
    if (focus && focus->isVisible() && focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus();
}

void TDeviceForm::ActionStartStopExecute()
{
    if (IsOscilloscopePage())
        Oscilloscope->ToggleRecording();
}

void TDeviceForm::ActionFitViewExecute()
{
    if (IsOscilloscopePage())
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
    if (IsParamFilePage()) {
        UpdateList.Clear();
        return;
    }
    // Help has no viewer: the topic is determined and nothing is shown.
    (void)HelpTopic();
}

std::string TDeviceForm::HelpTopic() const
{
    const int row = Grid->currentIndex().row();
    if (IsParametersPage() && row >= 0 && row < static_cast<int>(GridParams.size()))
        return GridParams[static_cast<size_t>(row)]->Name;
    if (IsWorkListPage() && Device) {
        const int entry = WorkGrid->currentIndex().row();
        int32_t address = 0;
        if (entry >= 0 && entry < static_cast<int>(WorkList.size())
            && TryStrToInt(WorkList[static_cast<size_t>(entry)], address))
            if (TKtParam* param = Device->FindParamByAddress(address))
                return param->Name;
    }
    return "";
}

// ---- the parameter table --------------------------------------------------------------

void TDeviceForm::FillParTree()
{
    const QSignalBlocker block(ParTree);
    ParTree->clear();
    if (!Device)
        return;
    auto* root = new QTreeWidgetItem(ParTree, QStringList(Utf8(Device->GetTitle())));
    bool selected = false;
    for (const auto& group : Device->Groups) {
        if (VisibleParamCount(*group) == 0)
            continue;
        const std::string mark = group->Hidden ? "\u2726" : " ";
        auto* node
            = new QTreeWidgetItem(root, QStringList(Utf8(mark + group->Name + " : " + group->GetTitle())));
        node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(group.get())));
        node->setToolTip(0, node->text(0));
        if (!selected) {
            ParTree->setCurrentItem(node);
            selected = true;
        }
    }
    root->setExpanded(true);
    // The signals were held back while the tree was half built.
    if (selected)
        ParTreeChange();
}

void TDeviceForm::ParTreeChange()
{
    ShowGroup();
}

void TDeviceForm::ShowGroup()
{
    StopUpdate();
    const QList<QTreeWidgetItem*> selection = ParTree->selectedItems();
    QTreeWidgetItem* node = selection.isEmpty() ? ParTree->currentItem() : selection.first();
    const TKtGroup* group = GroupOf(node);
    if (node && node->childCount() == 0 && group && Device) {
        for (int i = 0; i < Device->Groups.Count(); ++i)
            if (Device->Groups.Items(i) == group)
                CurrentGroup = i;
        TKtGroup* shown = Device->Groups.Items(CurrentGroup);
        shown->ResetStates();
        std::vector<TKtParam*> params;
        for (const auto& param : *shown)
            if (IsShown(*param))
                params.push_back(param.get());
        // The thread must not see the old rows while the table changes.
        UpdateList.Clear();
        GridParams = std::move(params);
        ResizeGrid();
    }
    StartUpdate();
}

void TDeviceForm::ResizeGrid()
{
    if (!Device) {
        GridModel->SetParams({});
        return;
    }
    Grid->scrollToTop();
    GridModel->SetParams(GridParams);
    if (!GridParams.empty())
        Grid->setCurrentIndex(GridModel->index(0, 0));
    SetUpdateRange();
}

bool TDeviceForm::EditParamValue(TKtParam& param, uint16_t& raw)
{
    TParamEditForm editor(this);
    editor.Edit(&DeviceContext, param, param.Value);
    if (editor.exec() != QDialog::Accepted)
        return false;
    raw = editor.RawValue();
    return true;
}

void TDeviceForm::OpenParamEditor()
{
    Log("TDeviceForm.OpenParamEditor", "");
    StopUpdate();
    try {
        TKtParam* param = nullptr;
        if (TFileFrame* view = ActiveParamFile()) {
            view->EditItem();
        } else if (IsParametersPage()) {
            const int row = Grid->currentIndex().row();
            if (row >= 0 && row < static_cast<int>(GridParams.size()))
                param = GridParams[static_cast<size_t>(row)];
        } else if (IsWorkListPage() && Device) {
            const int row = WorkGrid->currentIndex().row();
            int32_t address = 0;
            if (row >= 0 && row < static_cast<int>(WorkList.size())) {
                if (TryStrToInt(WorkList[static_cast<size_t>(row)], address))
                    param = Device->FindParamByAddress(address);
            } else {
                AddCommand(); // the trailing empty row adds entries
            }
        }
        uint16_t v = 0;
        if (param && EditParamValue(*param, v)) {
            Log(" TDeviceForm.OpenParamEditor", "write [" + param->Addr + "] = " + std::to_string(v));
            if (TKtModbus* master = DeviceContext.Modbus) {
                const uint16_t reg = param->RegAddr();
                bool written = false;
                for (int attempt = 0; attempt < 5 && !written; ++attempt) {
                    const int32_t r = master->WriteReg4x(DeviceContext.Address, reg, v);
                    written = r == 0;
                    if (!written)
                        Log("TDeviceForm.OpenParamEditor", "Write error, R=" + std::to_string(r));
                }
                if (!written)
                    ShowMessage(ToStd(tr("Write error")));
                if (param->Change != "WO") {
                    // Stored directly, not through SetValue: the user's own
                    // change is not flashed.
                    bool ok = false;
                    int32_t error = 0;
                    uint16_t value = v;
                    master->ReadReg4x(DeviceContext.Address, reg, ok, error, value);
                    param->Valid = ok;
                    param->ErrorCode = error;
                    param->Value = value;
                    param->Updated = true;
                }
            }
        }
    } catch (const std::exception& e) {
        LogCaught("TDeviceForm.OpenParamEditor", e);
    }
    StartUpdate();
    Log("TDeviceForm.OpenParamEditor", "done");
    UpdateActions();
}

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
    if (IsParametersPage()) {
        std::vector<std::string> lines;
        const QItemSelection selection = Grid->selectionModel()->selection();
        for (const QItemSelectionRange& range : selection)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (row >= 0 && row < static_cast<int>(GridParams.size()))
                    lines.push_back("1," + std::to_string(GridParams[static_cast<size_t>(row)]->AddrValue()));
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r" : "") + lines[i];
        QApplication::clipboard()->setText(Utf8(text));
    } else if (IsWorkListPage()) {
        QApplication::clipboard()->setText(Utf8(WorkListSheet->CopyText()));
    } else if (TFileFrame* view = ActiveParamFile()) {
        view->CopyItems();
    }
}

void TDeviceForm::CutCommand()
{
    if (IsParametersPage()) {
        CopyCommand(); // the device's own parameters cannot be removed
    } else if (IsWorkListPage()) {
        CopyCommand();
        DeleteCommand();
    } else if (TFileFrame* view = ActiveParamFile()) {
        view->CutItems();
    }
}

void TDeviceForm::PasteCommand()
{
    if (IsWorkListPage()) {
        try {
            WorkListSheet->PasteText(ToStd(QApplication::clipboard()->text()));
        } catch (const std::exception& e) {
            // The lines before the bad one stay; the user learns which it was.
            LogCaught("TDeviceForm.PasteCommand", e);
            ShowMessage(e.what());
        }
    } else if (TFileFrame* view = ActiveParamFile()) {
        view->PasteItems();
    }
}

void TDeviceForm::DeleteCommand()
{
    if (IsWorkListPage()) {
        if (ConfirmDelete())
            WorkListSheet->DeleteSelected();
    } else if (TFileFrame* view = ActiveParamFile()) {
        if (ConfirmDelete())
            view->DeleteItems();
    }
}

void TDeviceForm::AddCommand()
{
    if (IsWorkListPage() && Device) {
        TParamSelectDialog dialog(this);
        dialog.Setup(*Device);
        if (dialog.exec() == QDialog::Accepted) {
            const std::string selected = dialog.SelectedAddresses();
            WorkListSheet->AppendEntries(
                selected.empty() ? std::vector<std::string>() : SplitString(selected, '\r'));
        }
    } else if (TFileFrame* view = ActiveParamFile()) {
        view->AddItems();
    }
}

void TDeviceForm::GridContextMenu(const QPoint& pos)
{
    auto* table = qobject_cast<QTableView*>(sender());
    if (table)
        PopupMenu1->popup(table->viewport()->mapToGlobal(pos));
}

// ---- events ---------------------------------------------------------------------------

bool TDeviceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (!Grid || !WorkGrid) // still being built
        return QMainWindow::eventFilter(watched, event);
    const bool table = watched == Grid || watched == WorkGrid
        || (watched->objectName() == QLatin1String("PLGrid") && qobject_cast<QTableView*>(watched));
    if (table && event->type() == QEvent::ShortcutOverride) {
        // The tables handle Ctrl+C, Ctrl+V and Ctrl+X themselves.
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (mods == Qt::ControlModifier
            && (key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_X)) {
            event->accept();
            return true;
        }
    }
    if (table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool consumed = false;
        Guarded([&] { consumed = GridKeyDown(key->key(), key->modifiers()); });
        return consumed;
    }
    if (table && event->type() == QEvent::FocusIn)
        UpdateActions();
    if ((watched == Grid->viewport() || watched == WorkGrid->viewport()) && event->type() == QEvent::Resize)
        SetUpdateRange();
    return QMainWindow::eventFilter(watched, event);
}

void TDeviceForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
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
    Log("TDeviceForm.FormClose", "");
    StopUpdate();
    event->accept();
}

void TDeviceForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Guarded([this] { FormActivate(); });
        else
            Guarded([this] { FormDeactivate(); });
    } else if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        RetitleDeviceWindow(*this);
    }
}

void TDeviceForm::FormActivate()
{
    Log("TDeviceForm.FormActivate", "");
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

void TDeviceForm::FormDeactivate()
{
    Log("TDeviceForm.FormDeactivate", "");
    DeleteThread();
}
