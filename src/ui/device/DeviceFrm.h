// The device window: one drive on the line, its parameters group by group,
// the work list, the oscilloscope and parameter file pages. It owns its own
// copy of the drive's description and a refresh thread that reads the
// registers the user can see; a 100 ms timer repaints what the thread
// marked, so the thread never touches a control.
#pragma once

#include "app/Progress.h"
#include "comm/DeviceContext.h"
#include "comm/UpdateGridThread.h"
#include "comm/UpdateList.h"
#include "ui/script/ScriptOwner.h"

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDevicePage;
class TFileFrame;
class TKtDevice;
class TKtParam;
class TOscilloscopeFrame;
class TParamGridDelegate;
class TParamFileFrame;
class TParamGridModel;
class TParamsPage;
class TStatusPanel;
class TWorkGridModel;
class TWorkListPage;

class TDeviceForm : public QMainWindow, public TScriptOwner
{
    Q_OBJECT
public:
    // The window's size as designed, before the settings file has a say.
    // The sizes before the settings file has its own: the tree and all
    // eight columns readable on a 1366 x 768 laptop screen.
    static constexpr int DesignWidth = 1220;
    static constexpr int DesignHeight = 660;

    explicit TDeviceForm(QWidget* owner = nullptr);
    ~TDeviceForm() override;

    // ---- state ----
    TDeviceContext DeviceContext; // its Modbus is the main window's, not owned
    // What the tables code their values with: the values stored in the
    // window's description, so that painting never waits for the line.
    TCachedParamAccess StoredValues;
    std::unique_ptr<TKtDevice> Device; // the window's own description
    std::string DeviceTypeName;
    std::unique_ptr<TUpdateGridThread> UpdateThread;
    // The Parameters page; the group it shows and its rows.
    TParamsPage* ParamsSheet;
    int& CurrentGroup;
    std::vector<TKtParam*>& GridParams;
    // What the refresh thread reads in turn.
    TUpdateList UpdateList;
    std::vector<std::string> WorkList;
    std::atomic<bool> UpdateEnabled { false };

    // ---- operations ----
    void SetAddress(uint8_t address);
    void SetDeviceType(const std::string& name);
    void CreateThread();
    void DeleteThread();
    // The line the window talks through: the context's, or one of the
    // window's own on its master; null without a master.
    TKtLine* Line();
    // Writes `word` to the parameter through the line and reads it back; the
    // outcome is shown when the line has done it, the window never waits.
    void WriteParamValue(TKtParam& param, uint16_t word);
    // Whether something the window asked of the line (a write, the
    // information page's reads) is not done yet; for tests.
    bool WritePending() const;
    void StartUpdate();
    void StopUpdate();
    void SetUpdateRange();
    void UpdateDeviceInfo();
    void UpdateCaption();
    // Queues one recomputation of the action states.
    void UpdateActions();
    void InitGrid();
    void SaveGrid();
    void AddParamFilePage(const std::string& fileName);
    // Routes a file to the page of its kind by its extension (.ktp, .ktw,
    // .ktr in any letter case); other files are ignored.
    void OpenFile(const std::string& fileName);
    // Closes a parameter file page, asking first when its file changed.
    void ClosePage(QWidget* page);
    // A file page's caption: its file's name with "*" after it while the
    // page holds changes not saved.
    void UpdatePageCaption(QWidget* page);

    enum class TUnsavedAnswer { Save, Discard, Cancel };
    // Asks Save / Discard / Cancel for every changed file page; false when
    // the user cancelled or a save failed. The answers hold for the close
    // that follows, until ForgetUnsavedAnswers.
    bool QueryUnsavedPages();
    // Stores the work list for the next window of this type; false when it
    // could not be and the user keeps the window open to save it elsewhere.
    bool StoreWorkListBeforeClosing();
    void ForgetUnsavedAnswers() { FUnsavedSettled = false; }

    bool IsParametersPage() const;
    bool IsWorkListPage() const;
    bool IsOscilloscopePage() const;
    bool IsParamFilePage() const;
    TFileFrame* ActiveParamFile() const;
    bool HasParamFilePage() const;
    // The page the commands, the refresh list and the repaint go to; none
    // for the device info page.
    TDevicePage* ActivePage() const;

    // The parameter table follows GridParams.
    void ResizeGrid();
    // Edits the current entry of the page, or the drive's value of the
    // parameter under the current cell.
    void OpenParamEditor();
    // Key handling shared by the window's tables; true when the key was
    // consumed.
    bool GridKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void CopyCommand();
    void PasteCommand();
    void CutCommand();
    void DeleteCommand();
    void AddCommand();
    // The file commands (DeviceFrmFiles.cpp).
    void ActionOpenFileExecute();
    void ActionSaveFileExecute();
    void ActionExportCSVExecute();
    void ActionExportHTMLExecute();
    void ActionSaveAllParExecute();
    void ASaveFullDumpExecute();
    void ActionListParametersExecute();
    // False when cancelled or failed (the failure was shown).
    bool SaveAllParameters(const std::string& fileName);
    bool SaveDumpToFile(const std::string& fileName);
    void ShowHtmlExport();
    void RegisterScan();
    // What SaveDialog1 and SaveDialog2 propose next: the name they had last.
    std::string SaveDialog1FileName;
    std::string SaveDialog2FileName;

    // The topic Help would show for the active page ("" when there is none).
    std::string HelpTopic() const;

    // Runs a long job behind the progress window, with polling off when
    // `pausePolling`; a failure is logged under `source` and shown. While
    // it runs, a request to close the window cancels it first. The job's
    // result, false after a failure.
    bool RunBehindProgress(const char* source, bool pausePolling, const std::function<bool(TProgress&)>& job);

    // The timers' work, public so that tests can run a tick.
    void UpdateTimerTimer();
    void StatusTimerTimer();
    // The window's activation, hiding and closing as the events run them.
    void FormActivate();
    void FormDeactivate();
    // Alt+A: the device type's script, run with polling stopped.
    void ScriptActionExecute();
    // TScriptOwner: the script host's view of the window.
    TDeviceContext& ScriptContext() override { return DeviceContext; }
    void StopPolling() override { DeleteThread(); }
    void ResumePolling() override { CreateThread(); }
    QWidget* ScriptWindow() override { return this; }

    // First visible data row (from 0) and the number of fully visible rows
    // of a table; (0, 0) for an empty one.
    static void VisibleRows(const QTableView* table, int& first, int& count);
    // True while a job runs behind this window's progress window.
    bool JobRunning() const;
    // The drive's description holds a complete set of motor data tags
    // (P, U, I, F, S, or the same with 1).
    static bool HasMotorParams(const TKtDevice& device);

    // ---- controls ----
    QTabWidget* PageControl1 = nullptr;
    QWidget* DeviceSheet = nullptr;
    QPlainTextEdit* DeviceInfoMemo = nullptr;
    QWidget* ParametersSheet = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* ParTree = nullptr;
    QTableView* Grid = nullptr;
    TParamGridModel* GridModel = nullptr;
    TParamGridDelegate* GridDelegate = nullptr;
    TWorkListPage* WorkListSheet = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTreeWidget* WorkTree = nullptr;
    QTableView* WorkGrid = nullptr;
    TWorkGridModel* WorkGridModel = nullptr;
    QWidget* OscilloscopeSheet = nullptr;
    TOscilloscopeFrame* Oscilloscope = nullptr;
    TStatusPanel* StatusPanel = nullptr;
    QTimer* UpdateTimer = nullptr;
    QTimer* StatusTimer = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PagesPopupMenu = nullptr;

    QAction* AEditParameter = nullptr;
    QAction* ActionOpenFile = nullptr;
    QAction* ActionCopy = nullptr;
    QAction* ActionPaste = nullptr;
    QAction* ActionCut = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionSaveFile = nullptr;
    QAction* ActionSaveAllPar = nullptr;
    QAction* ActionClose = nullptr;
    QAction* ActionNewParamFile = nullptr;
    QAction* ASaveHtml = nullptr;
    QAction* AViewDevice = nullptr;
    QAction* AViewWorkList = nullptr;
    QAction* AViewOscill = nullptr;
    QAction* AViewParamFile = nullptr;
    QAction* ADownload = nullptr;
    QAction* AUpload = nullptr;
    QAction* ActionCloseFile = nullptr;
    QAction* ActionStartStop = nullptr;
    QAction* ActionFitView = nullptr;
    QAction* ActionExportCSV = nullptr;
    QAction* ActionListParameters = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionAddComment = nullptr;
    QAction* ActionAddDelay = nullptr;
    QAction* ActionExportHTML = nullptr;
    QAction* ScriptAction = nullptr;
    QAction* ActionSetMotorParam = nullptr;
    QAction* ActionCondition = nullptr;
    QAction* ActionFindPassword = nullptr;
    QAction* ASaveFullDump = nullptr; // the plain "Save full device dump..." item
    // Every action in list order.
    std::vector<QAction*> ActionList1;

protected:
    // The value editor on `param`; true with the new raw value on OK.
    virtual bool EditParamValue(TKtParam& param, uint16_t& raw);
    // The window's file dialogs and its delete question; an empty name
    // cancels. Tests answer them.
    virtual QString AskOpenFileName(const QString& filter);
    virtual QString AskSaveFileName(const QString& proposed, const QString& filter);
    virtual bool ConfirmDelete();
    // Whether a close request may cancel the running job; tests answer.
    virtual bool ConfirmCancelJob();
    // Save / Discard / Cancel for the changed file `name`; tests answer.
    virtual TUnsavedAnswer AskUnsavedChanges(const QString& name);
    // Whether to close although the work list could not be stored (`why`);
    // tests answer.
    virtual bool ConfirmCloseWithoutWorkList(const QString& why);
    // Help's text for the active page; tests read it.
    virtual void ShowHelp(const QString& text);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cancels what the window asked of the line and waits for the exchange
    // in progress: before the parameters it points at go.
    void FinishLineRequests();
    // Hands a request to the line; `done` runs on the window's thread, from
    // LineTimer, once the line has done it.
    void AskLine(TLinePriority priority, TKtLine::TWork work, std::function<void(int32_t)> done);
    // LineTimer: the outcomes of what the line has done.
    void CollectLineResults();
    // The information page from the values stored now.
    void ShowDeviceInfo();
    std::vector<TKtParam*> InfoParams() const;
    void WriteDone(const QString& name, int32_t result);
    std::unique_ptr<TKtLine> OwnLine;
    struct TLineRequest {
        TLineTicketPtr Ticket;
        std::function<void(int32_t)> Done;
    };
    std::vector<TLineRequest> LineRequests;
    QTimer* LineTimer = nullptr;

    void CreateControls();
    void CreateActions();
    void CreateMenus();
    void retranslateUi();
    void DoUpdateActions();
    void PageChanged();
    void GridContextMenu(const QPoint& pos);
    void TabCloseRequested(int index);
    void ActionSetMotorParamExecute();
    void ActionStartStopExecute();
    void ActionFitViewExecute();
    void ActionHelpExecute();
    QWidget* ParamFilePage(int index) const;
    // Settles one page's changes; false when it must stay open.
    bool QueryUnsavedPage(QWidget* page);
    // Saves a file view under a name the user confirms; false when
    // cancelled or failed (the failure was shown).
    // Asks for a name and saves the page's file; false when cancelled or
    // not written (the user was told why).
    bool SavePage(TDevicePage& page);
    // Runs an action's handler the way the action list does: logged, and
    // with exceptions going to the program's hook.
    void Execute(QAction* action, void (TDeviceForm::*handler)());

    bool FUpdateActionsQueued = false;
    bool FUnsavedSettled = false;
};
