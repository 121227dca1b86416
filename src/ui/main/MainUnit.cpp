/*
 * Runs the main window: a project of drives shown as icons, with actions to edit, scan, open, save
 * and dump them. Devices owns the entries while the list items carry bare pointers to them, so a
 * change to the project has to be followed by RefreshList. Opening an entry queues the port
 * settings on Line and creates a TDeviceForm that borrows Modbus and Line, which is why the
 * destructor removes those windows first. The constructor loads the autosave file that closeEvent
 * writes, and a timer copies the line's state into the status bar.
 */
#include "ui/main/MainUnit.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/KtLine.h"
#include "comm/KtModbus.h"
#include "files/DeviceDump.h"
#include "model/KtDeviceFactory.h"
#include "ui/app/FileDialogs.h"
#include "ui/app/KtApplication.h"
#include "ui/app/LineStateText.h"
#include "ui/app/LogForm.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/app/SettingsDlg.h"
#include "ui/device/DeviceFrm.h"
#include "ui/dialogs/DeviceAddressDlg.h"
#include "ui/dialogs/DeviceTypeDlg.h"
#include "ui/dialogs/RegisterMapDlg.h"
#include "ui/main/AboutBox.h"
#include "ui/main/DeviceIcon.h"
#include "ui/monitor/LineMonitorFrm.h"
#include "ui/monitor/LineMonitorModel.h"
#include "ui/motor/MotorListFrm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <functional>

TMainForm* MainForm = nullptr;

namespace
{

// Where the next letter of the factory-mode sequence is expected; counts
// from 1 and lives as long as the program.
int FactoryKeyPos = 1;

// Gives null both for no item and for the "Search" item, which has no UserRole data and so reads
// as 0. Callers that must tell the two apart look at the selection itself, as OpenDeviceEditor
// does.
TDevRec* EntryOf(const QListWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<TDevRec*>(item->data(Qt::UserRole).value<quintptr>());
}

// Qt's dialogs take "Text (*.ext);;..." filters.
QString DeviceListFilter()
{
    return QCoreApplication::translate("TMainForm", "Devices lists (*.dvl)") + QStringLiteral(";;")
        + QCoreApplication::translate("TMainForm", "All files (*.*)");
}

QString DumpFilter()
{
    return QCoreApplication::translate("TMainForm", "Devices lists (*.dump)") + QStringLiteral(";;")
        + QCoreApplication::translate("TMainForm", "All files (*.*)");
}

bool IsModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

// The progress window as the scan and the dump see it: their texts come
// from the core in English and are shown in the program's language.
class TScanProgress : public TProgress
{
public:
    explicit TScanProgress(TProgressForm& form)
        : FForm(form)
    {
    }
    // Only this text is translated on its way to the window; the other calls, the question in Ask
    // included, are passed on as they are.
    void SetText(const std::string& text) override { FForm.SetText(ToStd(ProgressTextForDisplay(text))); }
    void SetPosition(double percent) override { FForm.SetPosition(percent); }
    bool Cancelled() const override { return FForm.Cancelled(); }
    void ProcessEvents() override { FForm.ProcessEvents(); }
    bool Ask(const std::string& question) override { return FForm.Ask(question); }

private:
    // Borrowed: the form has to outlive this object. The callers declare the form first and this
    // adapter in an inner block.
    TProgressForm& FForm;
};

} // namespace

QString ProgressTextForDisplay(const std::string& text)
{
    // The core's text has no space before the number: "Found3 devices" captures "3", which then
    // fills %1 of the translated phrase.
    static const QRegularExpression found(QStringLiteral("^Found(\\d+) devices$"));
    // Each line is translated by itself, and one that matches none of the known phrases stays as
    // it came.
    QStringList lines = Utf8(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("Search Device : "))) {
            // The 13 characters of "Search Device" are replaced and the rest is kept, so "Search
            // Device : 5" keeps its " : 5". The offset of 17 below does the same for "Read
            // parameter at".
            line = QCoreApplication::translate("TMainForm", "Search Device") + line.mid(13);
        } else if (line.startsWith(QLatin1String("Read parameter at "))) {
            line = QCoreApplication::translate("TMainForm", "Read parameter at") + line.mid(17);
        } else {
            const QRegularExpressionMatch m = found.match(line);
            if (m.hasMatch())
                line = QCoreApplication::translate("TMainForm", "Found%1 devices").arg(m.captured(1));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

TMainForm::TMainForm(QWidget* parent, TSerialPortFactory factory)
    : QMainWindow(parent)
{
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    resize(820, 560);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(IconSize, IconSize));
    ListView1->setGridSize(QSize(IconSize + 64, IconSize + 48));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys typed while the list has the focus go to the list, so the filter is needed on it as
    // well as on the window.
    ListView1->installEventFilter(this);
    setCentralWidget(ListView1);
    installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);

    // The order matters: the menus are filled with the actions, and retranslateUi then writes to
    // both.
    CreateActions();
    CreateMenus();
    retranslateUi();

    connect(ListView1, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListView1Click(); });
    // Moving the selection with the keyboard or from code makes no click, so the selection signal
    // is connected too.
    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
    connect(ListView1, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem*) { Guarded([this] { OpenDeviceEditor(); }); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, &TMainForm::ListView1ContextMenu);
    // The check behind ListView1Click is deferred and may not have run when a right click has just
    // moved the selection. Checking as the menu opens gives its entries the right state.
    connect(DevicePopupMenu, &QMenu::aboutToShow, this, &TMainForm::AsyncCheckDeviceSelected);

    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    // The project as it was left.
    ClearList();
    AddSearchItem();
    // LoadDeviceList fills only Devices; the icons appear with the RefreshList that follows.
    Guarded([this] { LoadDeviceList(AutosaveFileName()); });
    RefreshList();
    AsyncCheckDeviceSelected();
    CreateModbus(std::move(factory));
    Timer1->start();
    // Fills the status bar at once instead of after the first 300 ms.
    Timer1Timer();
}

TMainForm::~TMainForm()
{
    // The device windows and their refresh threads use the master: they go
    // first. Then the master, which closes the port.
    const QList<TDeviceForm*> forms = findChildren<TDeviceForm*>(QString(), Qt::FindDirectChildrenOnly);
    for (TDeviceForm* form : forms)
        delete form;
    // The monitor detaches its tap from the master as it goes.
    delete LineMonitor.data();
    // Line was built on a reference to the master, so it has to go before it.
    Line.reset();
    Modbus.reset();
    // The global is cleared only if it still points here; a main window created later would have
    // replaced it.
    if (MainForm == this)
        MainForm = nullptr;
}

std::string TMainForm::AutosaveFileName()
{
    return SettingsFolder() + "korvatune.dsk";
}

int TMainForm::FactoryKeyPosition()
{
    return FactoryKeyPos;
}

void TMainForm::CreateModbus(TSerialPortFactory factory)
{
    // The old line refers to the old master, which the next assignment destroys.
    Line.reset();
    Modbus = std::make_unique<TKtModbus>(std::move(factory));
    Line = std::make_unique<TKtLine>(*Modbus);
    // The master's own settings until a drive is opened: the configured
    // ones reach it only then (or after a scan).
    Modbus->Open();
}

void TMainForm::CreateActions()
{
    // Builds an action whose handler runs through Guarded. A null handler leaves it unconnected:
    // AClose and AChangeDeviceType are connected separately below, the latter because
    // ChangeDeviceType returns bool and does not fit the void handler type.
    auto make = [this](const char* name, const QKeySequence& shortcut, void (TMainForm::*handler)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        // Adding the action to the window makes its shortcut work even when no menu holds it, as
        // with ActionHelp.
        addAction(action);
        return action;
    };
    ANewDeviceList = make("ANewDeviceList", QKeySequence(), &TMainForm::ANewDeviceListExecute);
    AOpenFile = make("AOpenFile", QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::AOpenFileExecute);
    ASaveFile = make("ASaveFile", QKeySequence(Qt::CTRL | Qt::Key_S), &TMainForm::ASaveFileExecute);
    AImportRegisterMap = make("AImportRegisterMap", QKeySequence(), &TMainForm::AImportRegisterMapExecute);
    AClose = make("AClose", QKeySequence(Qt::CTRL | Qt::Key_F4), nullptr);
    AOpenDevice = make("AOpenDevice", QKeySequence(), &TMainForm::OpenDeviceEditor);
    AAddDevice = make("AAddDevice", QKeySequence(Qt::CTRL | Qt::Key_A), &TMainForm::AAddDeviceExecute);
    AChangeDeviceType = make("AChangeDeviceType", QKeySequence(), nullptr);
    AChangeDeviceAddress = make("AChangeDeviceAddress", QKeySequence(), &TMainForm::ChangeDeviceAddress);
    ASearchDevices = make("ASearchDevices", QKeySequence(), &TMainForm::StartScan);
    ADeleteDevice = make("ADeleteDevice", QKeySequence(), &TMainForm::DeleteDevice);
    AProgrammSettings = make("AProgrammSettings", QKeySequence(), &TMainForm::AProgrammSettingsExecute);
    AViewLog = make("AViewLog", QKeySequence(), &TMainForm::AViewLogExecute);
    ALineMonitor = make("ALineMonitor", QKeySequence(Qt::CTRL | Qt::Key_M), &TMainForm::ALineMonitorExecute);
    ASaveDeviceDump = make("ASaveDeviceDump", QKeySequence(), &TMainForm::ASaveDeviceDumpExecute);
    ActionHelp = make("ActionHelp", QKeySequence(Qt::Key_F1), nullptr);
    ActionAbout = make("ActionAbout", QKeySequence(), &TMainForm::ActionAboutExecute);
    connect(AClose, &QAction::triggered, this, &QWidget::close);
    connect(
        AChangeDeviceType, &QAction::triggered, this, [this] { Guarded([this] { ChangeDeviceType(); }); });
    // Help has no pages yet: the key is taken so F1 does nothing anywhere.
}

void TMainForm::CreateMenus()
{
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->addAction(ANewDeviceList);
    FileMenu->addAction(AOpenFile);
    FileMenu->addAction(ASaveFile);
    FileMenu->addSeparator();
    FileMenu->addAction(AImportRegisterMap);
    FileMenu->addSeparator();
    FileMenu->addAction(AClose);

    DeviceMenu = menuBar()->addMenu(QString());
    DeviceMenu->addAction(AOpenDevice);
    DeviceMenu->addSeparator();
    DeviceMenu->addAction(AAddDevice);
    DeviceMenu->addSeparator();
    DeviceMenu->addAction(AChangeDeviceType);
    DeviceMenu->addAction(AChangeDeviceAddress);
    DeviceMenu->addSeparator();
    DeviceMenu->addAction(ASearchDevices);
    DeviceMenu->addSeparator();
    DeviceMenu->addAction(ADeleteDevice);

    SettingsMenu = menuBar()->addMenu(QString());
    SettingsMenu->addAction(AProgrammSettings);

    ToolsMenu = menuBar()->addMenu(QString());
    ToolsMenu->addAction(AViewLog);
    ToolsMenu->addAction(ALineMonitor);
    ToolsMenu->addAction(ASaveDeviceDump);

    AboutMenu = menuBar()->addMenu(QString());
    AboutMenu->addAction(ActionAbout);

    // The same action objects serve the menu bar and the popup menus, so AsyncCheckDeviceSelected
    // enables or disables a command in both places at once.
    DevicePopupMenu = new QMenu(this);
    DevicePopupMenu->setObjectName(QStringLiteral("DevicePopupMenu"));
    DevicePopupMenu->addAction(AOpenDevice);
    DevicePopupMenu->addSeparator();
    DevicePopupMenu->addAction(AChangeDeviceType);
    DevicePopupMenu->addAction(AChangeDeviceAddress);
    DevicePopupMenu->addSeparator();
    DevicePopupMenu->addAction(ADeleteDevice);

    ListPopupMenu = new QMenu(this);
    ListPopupMenu->setObjectName(QStringLiteral("ListPopupMenu"));
    ListPopupMenu->addAction(AAddDevice);
    ListPopupMenu->addSeparator();
    ListPopupMenu->addAction(ASearchDevices);
}

// Sets the captions of the menus and actions and needs all of them to exist. The list's own texts
// are not touched here; changeEvent rebuilds those through RefreshList.
void TMainForm::retranslateUi()
{
    setWindowTitle(QStringLiteral("Korvatune"));
    FileMenu->setTitle(tr("File"));
    DeviceMenu->setTitle(tr("Device"));
    SettingsMenu->setTitle(tr("Settings"));
    ToolsMenu->setTitle(tr("Tools"));
    AboutMenu->setTitle(tr("About"));
    ANewDeviceList->setText(tr("New project"));
    AOpenFile->setText(tr("Open devices list ..."));
    ASaveFile->setText(tr("Save devices list ..."));
    AImportRegisterMap->setText(tr("Import register map ..."));
    AClose->setText(tr("Exit"));
    AOpenDevice->setText(tr("Open device ..."));
    AAddDevice->setText(tr("Add device ..."));
    AChangeDeviceType->setText(tr("Change device type ..."));
    AChangeDeviceAddress->setText(tr("Change device address ..."));
    ASearchDevices->setText(tr("Search devices ..."));
    ADeleteDevice->setText(tr("Delete device ..."));
    AProgrammSettings->setText(tr("Programm settings ..."));
    AViewLog->setText(tr("View log"));
    ALineMonitor->setText(tr("Line monitor"));
    ASaveDeviceDump->setText(tr("Save device dump ..."));
    ActionHelp->setText(tr("Help"));
    ActionAbout->setText(tr("About program"));
}

void TMainForm::changeEvent(QEvent* event)
{
    // A null FileMenu means that the menus are not built yet and there is nothing to retitle.
    if (event->type() == QEvent::LanguageChange && FileMenu) {
        retranslateUi();
        // An entry titled by its type (not renamed by the user) follows the
        // type's title into the new language.
        for (int i = 0; i < Devices.Count(); ++i) {
            TDevRec* rec = Devices[i];
            const TKtDevice* type = DeviceSections().FindDevice(rec->DeviceType);
            // A title equal to either of the type's two titles counts as not renamed. An entry of
            // an unknown type, or one with an empty title, keeps what it has.
            if (type && !rec->Title.empty() && (rec->Title == type->Title || rec->Title == type->TitleRus))
                rec->Title = type->GetTitle();
        }
        // The "Search" item's caption is translated too.
        RefreshList();
        Timer1Timer();
    }
    QMainWindow::changeEvent(event);
}

QImage TMainForm::SearchPicture() const
{
    // The scan's own picture: a magnifying glass.
    QImage picture(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 130), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(200, 225, 255));
    // These coordinates are absolute and do not follow IconSize. The handle ends at 56 and its
    // 6-wide round pen reaches about 3 further, so a smaller icon would cut it off.
    p.drawEllipse(QRectF(8, 6, 34, 34));
    p.drawLine(QPointF(38, 37), QPointF(56, 56));
    return picture;
}

// Rebuilds the view from Devices. The entries themselves are neither freed nor moved, so a TDevRec
// pointer held by a caller stays valid across this call.
void TMainForm::RefreshList()
{
    // The selected entry stays selected across the rebuild.
    const TDevRec* selected = SelectedDevice();
    ListView1->clear();
    ImageList.clear();
    for (int i = 0; i < Devices.Count(); ++i) {
        TDevRec* rec = Devices[i];
        auto* item = new QListWidgetItem(Utf8(rec->Title + " [" + rec->Param + "]"));
        // The item keeps the bare address of an entry that Devices owns, so no item may be used
        // after its entry is deleted.
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(rec)));
        ImageList.push_back(LoadDeviceIcon(rec->DeviceType, IconSize, IconSize));
        // The picture was just appended, so its index is the new size less one: 0 for the first
        // entry.
        rec->ImageIndex = static_cast<int32_t>(ImageList.size()) - 1;
        item->setIcon(QIcon(QPixmap::fromImage(ImageList.back())));
        ListView1->addItem(item);
        if (rec == selected)
            ListView1->setCurrentItem(item);
    }
    // Clearing the view took the "Search" item away as well; it goes back in behind the devices.
    AddSearchItem();
}

void TMainForm::AddSearchItem()
{
    ImageList.push_back(SearchPicture());
    // No UserRole data is set, and that is what marks this item: EntryOf returns null for it.
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(ImageList.back())), tr("Search"));
    ListView1->addItem(item);
}

void TMainForm::ClearList()
{
    // The view goes first because its items point into Devices. This also removes the "Search"
    // item, which stays away until RefreshList or AddSearchItem runs.
    ListView1->clear();
    Devices.Clear();
}

void TMainForm::SaveDeviceList(const std::string& fileName)
{
    WriteDeviceList(Devices, fileName);
}

void TMainForm::LoadDeviceList(const std::string& fileName)
{
    // The project in memory is dropped before the file is read; the new entries do not join the
    // old ones.
    ClearList();
    const std::vector<std::string> refused = ReadDeviceList(Devices, fileName);
    if (refused.empty())
        return;
    std::string text;
    // Refused entries do not stop the load. Each is logged on its own line, and all of them are
    // shown together in a single message.
    for (const std::string& line : refused) {
        Log("TMainForm.LoadDeviceList", line);
        text += "\n" + line;
    }
    // The entries are appended after arg() has run, so a "%1" inside one of them is left as text.
    ShowFailure(this, nullptr, tr("Open devices list"),
        tr("These entries of %1 were left out:").arg(Utf8(fileName)) + Utf8(text));
}

// Null means that nothing is selected or that the "Search" item is. The commands that change an
// entry treat both the same way and do nothing.
TDevRec* TMainForm::SelectedDevice() const
{
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    return selected.isEmpty() ? nullptr : EntryOf(selected.first());
}

bool TMainForm::IsDeviceSelected() const
{
    return SelectedDevice() != nullptr;
}

void TMainForm::AsyncCheckDeviceSelected()
{
    const bool selected = IsDeviceSelected();
    AChangeDeviceType->setEnabled(selected);
    AChangeDeviceAddress->setEnabled(selected);
    AOpenDevice->setEnabled(selected);
    ADeleteDevice->setEnabled(selected);
}

void TMainForm::ListView1Click()
{
    // Deferred to the event loop: clearing the view in RefreshList can signal a selection change
    // halfway through the rebuild, and the check should see the finished list. Several signals in
    // a row only repeat the check.
    QTimer::singleShot(0, this, &TMainForm::AsyncCheckDeviceSelected);
}

void TMainForm::ListView1ContextMenu(const QPoint& pos)
{
    // A right click selects the item under it first, so the menu acts on what was clicked. On
    // empty space the selection is left alone, and a device still selected there brings up the
    // device menu.
    if (QListWidgetItem* item = ListView1->itemAt(pos))
        ListView1->setCurrentItem(item);
    const QPoint global = ListView1->viewport()->mapToGlobal(pos);
    if (IsDeviceSelected())
        DevicePopupMenu->popup(global);
    else
        ListPopupMenu->popup(global);
}

void TMainForm::Timer1Timer()
{
    // The master does not exist until CreateModbus has run, and a language change can call this
    // earlier.
    if (!Modbus)
        return;
    // The cached state: asking the master itself would wait for the
    // exchange a device window's thread is in.
    const QString port = Utf8(Modbus->ComParam());
    switch (Modbus->LineState()) {
    case TLineState::Open:
        StatusBar1->showMessage(port);
        break;
    case TLineState::Closed: {
        // The reason for the closed port is added only when there is one; otherwise the bar says
        // just "Port closed".
        const std::string problem = Modbus->OpenProblem();
        StatusBar1->showMessage(
            problem.empty() ? tr("Port closed") : tr("Port closed") + QStringLiteral(": ") + Utf8(problem));
        break;
    }
    default:
        StatusBar1->showMessage(port + QStringLiteral(": ") + LineStateText(*Modbus, QString()));
        break;
    }
}

// Acts on the selected item: a device gets a window and the "Search" item starts a scan.
// AOpenDevice is disabled on "Search", so the scan is reached from here by a double click or
// Enter.
void TMainForm::OpenDeviceEditor()
{
    Log("TMainForm.OpenDeviceEditor", "");
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (!selected.isEmpty()) {
        if (TDevRec* rec = EntryOf(selected.first())) {
            LoadConfig();
            // The port is (re)opened on the line: the window opens at once
            // and says "connecting…" while a gateway is slow to answer.
            const std::string port = ComParamString();
            Modbus->AnnounceComParam(port);
            // The port text is captured by value because the task can run after this method has
            // returned.
            Line->Submit(TLinePriority::Interactive, 0, [port](TKtModbus& master, const TLineTicket&) {
                master.SetComParam(port);
                return 0;
            });
            // An entry made by AAddDeviceExecute has no type yet, so it is asked for here. If the
            // user cancels, the type stays empty and no window opens. rec is still valid
            // afterwards, since ChangeDeviceType edits the entry in place.
            if (rec->DeviceType.empty())
                ChangeDeviceType();
            if (!rec->DeviceType.empty())
                OpenDeviceForm(rec->DeviceType, rec->Param);
        } else {
            StartScan();
        }
    }
    Log("TMainForm.OpenDeviceEditor", "Done");
}

void TMainForm::OpenDeviceForm(const std::string& typeName, const std::string& param)
{
    Log("TMainForm.OpenDeviceForm", "");
    const int address = StrToInt(param);
    // Checked on the full int, before the cast to uint8_t below: 300 would otherwise turn into 44
    // and reach another drive.
    if (!IsSlaveAddress(address)) {
        // Address 0 reaches every drive on the line: a device window never uses it.
        Log("TMainForm.OpenDeviceForm", "Refused address " + param);
        ShowFailure(this, nullptr, tr("Open device ..."),
            tr("%1 is not a drive address: a drive's address is 1 to 255.").arg(Utf8(param)));
        return;
    }
    emit DeviceOpenRequested(Utf8(typeName), address);
    // Every call opens a window of its own, so one drive may be open twice.
    auto* form = new TDeviceForm(this);
    // A closed window deletes itself, so code that keeps a list of these forms while windows close
    // must use QPointer or fetch the list again.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Both pointers are borrowed from this window, which deletes its device forms before it lets
    // go of the line and the master.
    form->DeviceContext.Modbus = Modbus.get();
    form->DeviceContext.Line = Line.get();
    form->SetAddress(static_cast<uint8_t>(address));
    form->show();
    form->SetDeviceType(typeName);
    Log("TMainForm.OpenDeviceForm", "Done");
}

bool TMainForm::ChangeDeviceType()
{
    TDevRec* rec = SelectedDevice();
    if (!rec)
        return false;
    TDeviceTypeDialog dialog(this);
    dialog.SelectType(rec->DeviceType);
    if (dialog.exec() != QDialog::Accepted || dialog.TypeName().empty())
        return false;
    // The title is replaced together with the type, so a name the user gave the entry is lost
    // here.
    rec->DeviceType = dialog.TypeName();
    rec->Title = dialog.TypeTitle();
    RefreshList();
    return true;
}

void TMainForm::ChangeDeviceAddress()
{
    TDevRec* rec = SelectedDevice();
    if (!rec)
        return;
    // Only the project entry changes; the drive keeps its address.
    TChangeDeviceAddressDialog dialog(StrToInt(rec->Param), this);
    if (dialog.exec() == QDialog::Accepted)
        rec->Param = IntToStr(dialog.NewAddress());
    RefreshList();
}

void TMainForm::DeleteDevice()
{
    TDevRec* rec = SelectedDevice();
    if (!rec)
        return;
    const QString text = tr("Are your sure to delete device") + QStringLiteral("\n[") + Utf8(rec->Param)
        + QStringLiteral("] ") + Utf8(rec->DeviceType) + QStringLiteral("\n") + Utf8(rec->Title);
    // Cancel is the default button, so pressing Enter by reflex deletes nothing.
    if (AskUser(this, QMessageBox::Question, tr("Delete device from project"), text,
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // Devices deletes by index, so the entry is looked up by its address. The loop must stop
    // there, as rec is no longer valid after the deletion.
    for (int i = 0; i < Devices.Count(); ++i) {
        if (Devices[i] == rec) {
            Devices.Delete(i);
            break;
        }
    }
    // Only the project entry is gone; a device window already open on that drive stays open.
    RefreshList();
}

void TMainForm::StartScan()
{
    TProgressForm progress(this);
    progress.SetText("");
    progress.SetPosition(-1);
    progress.show();
    // The scan starts from an empty project: what was there is gone even
    // when nothing answers.
    ClearList();
    std::vector<TFoundDevice> found;
    try {
        TScanProgress display(progress);
        // The leading :: picks the free function; without it the name would mean this method.
        // found is assigned only when the call returns, so after an exception it is empty and the
        // list ends up with just the "Search" item.
        found = ::StartScan(*Modbus, DeviceSections(), display, ScanOptions);
    } catch (const std::exception& e) {
        LogCaught("TMainForm.StartScan", e);
        progress.hide();
        ShowFailure(this, nullptr, CommandTitle(ASearchDevices), Utf8(e.what()));
    }
    progress.hide();
    for (const TFoundDevice& device : found) {
        auto rec = std::make_unique<TDevRec>();
        rec->Param = device.Param;
        rec->Title = device.Title;
        rec->DeviceType = device.DeviceType;
        // Devices takes ownership of the entry here, and the list item for it comes with
        // RefreshList below.
        Devices.Add(std::move(rec));
    }
    RefreshList();
}

bool TMainForm::SaveParameterTemplateList(uint8_t address, const std::string& fileName)
{
    TProgressForm progress(this);
    progress.SetText("");
    progress.SetPosition(-1);
    progress.show();
    progress.ProcessEvents();
    bool done = false;
    try {
        TScanProgress display(progress);
        done = ::SaveParameterTemplateList(*Modbus, display, address, fileName);
    } catch (...) {
        progress.hide();
        throw;
    }
    progress.hide();
    return done;
}

// A cancelled dialog gives an empty string, which the callers take as nothing to do.
QString TMainForm::AskOpenFileName(const QString& filter)
{
    return QFileDialog::getOpenFileName(this, QString(), QString(), filter);
}

QString TMainForm::AskSaveFileName(const QString& filter, const QString& suffix)
{
    return AskSaveFile(this, filter, suffix);
}

void TMainForm::ANewDeviceListExecute()
{
    ClearList();
    // Needed even with no entries left, to bring the "Search" item back.
    RefreshList();
}

void TMainForm::AOpenFileExecute()
{
    const QString name = AskOpenFileName(DeviceListFilter());
    if (name.isEmpty())
        return;
    LoadDeviceList(ToStd(name));
    RefreshList();
}

void TMainForm::ASaveFileExecute()
{
    const QString name = AskSaveFileName(DeviceListFilter(), QStringLiteral("dvl"));
    if (name.isEmpty())
        return;
    try {
        SaveDeviceList(ToStd(name));
    } catch (const std::exception& e) {
        // The user asked for this file: a save that did not happen must not
        // pass unnoticed (the old file, if any, is untouched).
        LogCaught("TMainForm.ASaveFileExecute", e);
        ShowFailure(this, nullptr, QStringLiteral("Korvatune"), Utf8(e.what()));
    }
}

void TMainForm::AAddDeviceExecute()
{
    auto rec = std::make_unique<TDevRec>();
    // The new entry has an address but neither type nor title, so the list shows it as " [1]". Its
    // type is asked for when it is first opened.
    rec->Param = "1";
    Devices.Add(std::move(rec));
    RefreshList();
}

void TMainForm::AImportRegisterMapExecute()
{
    const QString name = AskOpenFileName(tr("Register maps (*.csv *.tsv *.txt);;All files (*)"));
    if (name.isEmpty())
        return;
    TRegisterMapDialog dialog(this);
    dialog.LoadMap(ToStd(name));
    // A replaced type may come with another picture.
    if (dialog.exec() == QDialog::Accepted)
        RefreshList();
}

void TMainForm::AProgrammSettingsExecute()
{
    TSettingsDialog dialog(this);
    dialog.exec();
}

void TMainForm::AViewLogExecute()
{
    // The log window is not created here; without one the command does nothing.
    if (!LogForm)
        return;
    LogForm->show();
    LogForm->raise();
    LogForm->activateWindow();
}

void TMainForm::ALineMonitorExecute()
{
    // There is one monitor at a time. It is created when there is none; otherwise the existing one
    // is brought to the front.
    if (!LineMonitor) {
        LineMonitor = new TLineMonitorForm(this, [this](TFrameTap* tap) {
            // The monitor sets and clears its tap through this function instead of holding the
            // master, and the call is skipped when there is no master.
            if (Modbus)
                Modbus->SetFrameTap(tap);
        });
        LineMonitor->setAttribute(Qt::WA_DeleteOnClose);
        // A register's name as the device window open on that slave knows it.
        LineMonitor->Model()->SetParamNames([this](int slave, int reg) {
            // The windows are searched anew on each call because they come and go while the
            // monitor is open. The first one on that slave that knows the register gives the name;
            // if none does, the name is empty.
            for (TDeviceForm* form : findChildren<TDeviceForm*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (form->DeviceContext.Address != slave || !form->DeviceContext.Device)
                    continue;
                if (const TKtParam* p = form->DeviceContext.Device->FindParamByAddress(reg))
                    return Utf8(p->Name);
            }
            return QString();
        });
    }
    LineMonitor->show();
    LineMonitor->raise();
    LineMonitor->activateWindow();
}

void TMainForm::ASaveDeviceDumpExecute()
{
    const QString name = AskSaveFileName(DumpFilter(), QStringLiteral("dump"));
    if (name.isEmpty())
        return;
    // The file is chosen first and the address second; cancelling either one ends the command
    // before anything is read from a drive.
    TDeviceAddressDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SaveParameterTemplateList(static_cast<uint8_t>(dialog.Address()), ToStd(name));
}

void TMainForm::ActionAboutExecute()
{
    TAboutForm about(this);
    about.exec();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees keys before its controls.
    if (event->type() == QEvent::KeyPress && (watched == this || watched == ListView1)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key of the sequence is used up here, so it does not travel on to
        // the window and count twice.
        if (FormKeyDown(key))
            return true;
        // Enter on the keypad carries KeypadModifier, which is masked out so that both Enter keys
        // open the device. With Ctrl, Shift or Alt held, the key goes on to the list.
        if (watched == ListView1 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Guarded([this] { OpenDeviceEditor(); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns true when the key is used up, which makes eventFilter stop it. F5 is handled first;
// after that only keys pressed with Ctrl, Shift and Alt all held count.
bool TMainForm::FormKeyDown(QKeyEvent* key)
{
    if (key->key() == Qt::Key_F5 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A look at the catalogue; the choice is not used here.
        TSelectedMotor motor;
        Guarded([this, &motor] { SelectMotor(0, 5.0, 12.0, motor, this); });
        return true;
    }
    const Qt::KeyboardModifiers held
        = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Pressing the modifiers themselves is how the sequence is typed, not
    // a wrong letter.
    if (held != (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) || IsModifierKey(key->key()))
        return false;
    // The position counts from 1 and the array from 0. A wrong key starts the sequence over and is
    // not itself tried as the first letter, though it is still used up.
    if (key->key() != FactoryKeys[FactoryKeyPos - 1]) {
        FactoryKeyPos = 1;
        return true;
    }
    ++FactoryKeyPos;
    // Seven keys complete the sequence: after the sixth the position is 7 and more is expected,
    // after the seventh it is 8 and the mode is switched on.
    if (FactoryKeyPos <= 7)
        return true;
    FactoryKeyPos = 1;
    FactoryMode = true;
    Log("TMainForm.FormKeyDown", "Factroy mode");
    AskUser(this, QMessageBox::Information, QStringLiteral("Korvatune"), tr("Factroy mode"), QMessageBox::Ok);
    // The tinted background of the list stays as the visible sign of the mode.
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Base, QColor(240, 240, 255));
    ListView1->setPalette(palette);
    return true;
}

bool TMainForm::ConfirmCancelJobs()
{
    return AskUser(this, QMessageBox::Question, windowTitle(),
               tr("An operation is running. Cancel it and close the program?"),
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

// Closes in stages, and a refusal before the last one leaves the windows open: running jobs, then
// unsaved pages, then saving the project, then the child windows. Closed is emitted only when all
// of them have agreed.
void TMainForm::closeEvent(QCloseEvent* event)
{
    // A device window's job is still on the stack: nothing closes under it.
    // The close comes back once every job has unwound.
    if (TWindowJob::Running()) {
        Log("TMainForm.FormCloseQuery", "job running");
        if (ConfirmCancelJobs()) {
            TWindowJob::Cancel();
            TWindowJob::CloseWhenDone(this);
        }
        // Ignored whatever the answer was: after a yes, CloseWhenDone takes care of closing this
        // window later.
        event->ignore();
        return;
    }
    // Every changed file of every device window is settled before any
    // window closes.
    const QList<TDeviceForm*> forms = findChildren<TDeviceForm*>(QString(), Qt::FindDirectChildrenOnly);
    bool settled = true;
    // Hidden forms are not asked, and the first refusal ends the questions.
    for (TDeviceForm* form : forms)
        if (form->isVisible() && !form->QueryUnsavedPages()) {
            settled = false;
            break;
        }
    if (!settled) {
        // Windows that had already answered stay open too, so the answers are dropped in all of
        // them, not just in the one that refused.
        for (TDeviceForm* form : forms)
            form->ForgetUnsavedAnswers();
        event->ignore();
        return;
    }
    // The project is kept even when a device window refuses to close.
    try {
        SaveDeviceList(AutosaveFileName());
    } catch (const std::exception& e) {
        // A failed autosave is only logged and does not keep the program from closing, unlike a
        // save the user asked for in ASaveFileExecute.
        LogCaught("TMainForm.FormClose", e);
    }
    bool cancel = false;
    // Closing one window runs deferred deletes, which may take other windows
    // of the list along: each is looked at only while it still exists.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    // Goes from the end of the list and closes only visible windows whose parent is this one. The
    // log window and the popup menus are passed over.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* w = it->data();
        if (!w || w == this || w == LogForm || w->parentWidget() != this || !w->isVisible()
            || qobject_cast<QMenu*>(w))
            continue;
        // A refusal is noted but does not end the loop, so the other windows may already be closed
        // when the program stays open.
        if (w->close())
            QCoreApplication::processEvents();
        else
            cancel = true;
    }
    if (cancel) {
        // The forms are looked up again because some from the earlier list may have been deleted
        // in the loop above.
        for (TDeviceForm* form : findChildren<TDeviceForm*>(QString(), Qt::FindDirectChildrenOnly))
            form->ForgetUnsavedAnswers();
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}
