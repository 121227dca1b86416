// The main window: the project (the drives on the line) as an icon view,
// device list files and the autosave file, the bus scan and the device
// dump, the settings, log and about windows. It owns the process's one
// Modbus master and is where factory mode is switched on.
#pragma once

#include "comm/SerialPort.h"
#include "files/BusScan.h"
#include "files/DevRec.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStatusBar;
class QTimer;
class TKtModbus;
class TKtLine;
class TLineMonitorForm;

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int IconSize = 64;
    // The factory-mode key sequence, typed with Ctrl, Shift and Alt held.
    static constexpr const char* FactoryKeys = "WOLDRIX";

    // Loads the autosaved project and creates and opens the master (with
    // `factory` making its ports; the platform's by default).
    explicit TMainForm(QWidget* parent = nullptr, TSerialPortFactory factory = nullptr);
    ~TMainForm() override;

    // "korvatune.dsk" beside the settings file.
    static std::string AutosaveFileName();

    void RefreshList();
    void AddSearchItem();
    void ClearList();
    // Throws EFileError when the file cannot be written.
    void SaveDeviceList(const std::string& fileName);
    void LoadDeviceList(const std::string& fileName);

    void OpenDeviceEditor();
    // Validates the address text (EConvertError when it is not a number)
    // and asks for a device window for the drive.
    void OpenDeviceForm(const std::string& typeName, const std::string& param);
    bool ChangeDeviceType();
    void ChangeDeviceAddress();
    void DeleteDevice();
    // The bus scan behind the progress window; the drives found replace
    // the project.
    void StartScan();
    // The device dump behind the progress window; false when cancelled.
    bool SaveParameterTemplateList(uint8_t address, const std::string& fileName);

    bool IsDeviceSelected() const;
    TDevRec* SelectedDevice() const;
    void AsyncCheckDeviceSelected();
    // The position in FactoryKeys of the next expected letter, from 1.
    static int FactoryKeyPosition();

    TDevRecList Devices;
    std::unique_ptr<TKtModbus> Modbus;
    // The owner of Modbus's port: every device window talks through it.
    std::unique_ptr<TKtLine> Line;
    // The line monitor window while it is open.
    QPointer<TLineMonitorForm> LineMonitor;
    // The scan's pauses and port; the defaults are the line's own.
    TScanOptions ScanOptions;
    // The icon list the view shows; ImageIndex of an entry indexes it.
    std::vector<QImage> ImageList;

    QListWidget* ListView1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    QAction* ANewDeviceList = nullptr;
    QAction* AOpenFile = nullptr;
    QAction* ASaveFile = nullptr;
    QAction* AImportRegisterMap = nullptr;
    QAction* AClose = nullptr;
    QAction* AOpenDevice = nullptr;
    QAction* AAddDevice = nullptr;
    QAction* AChangeDeviceType = nullptr;
    QAction* AChangeDeviceAddress = nullptr;
    QAction* ASearchDevices = nullptr;
    QAction* ADeleteDevice = nullptr;
    QAction* AProgrammSettings = nullptr;
    QAction* AViewLog = nullptr;
    QAction* ALineMonitor = nullptr;
    QAction* ASaveDeviceDump = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionAbout = nullptr;

    QMenu* FileMenu = nullptr;
    QMenu* DeviceMenu = nullptr;
    QMenu* SettingsMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* AboutMenu = nullptr;
    QMenu* DevicePopupMenu = nullptr; // on a drive's icon
    QMenu* ListPopupMenu = nullptr; // elsewhere

signals:
    // A drive is to be shown in a device window (type name, slave address).
    void DeviceOpenRequested(const QString& typeName, int address);
    // The window closed for good: the program ends.
    void Closed();

protected:
    // File names for the open and save commands; empty when cancelled.
    virtual QString AskOpenFileName(const QString& filter);
    virtual QString AskSaveFileName(const QString& filter, const QString& suffix);
    // Whether closing may cancel the jobs running in the device windows.
    virtual bool ConfirmCancelJobs();

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateModbus(TSerialPortFactory factory);
    void retranslateUi();

    void ANewDeviceListExecute();
    void AOpenFileExecute();
    void ASaveFileExecute();
    void AImportRegisterMapExecute();
    void AAddDeviceExecute();
    void AProgrammSettingsExecute();
    void AViewLogExecute();
    void ALineMonitorExecute();
    void ASaveDeviceDumpExecute();
    void ActionAboutExecute();

    // True when the key belonged to the factory-mode sequence.
    bool FormKeyDown(QKeyEvent* key);
    void Timer1Timer();
    void ListView1Click();
    void ListView1ContextMenu(const QPoint& pos);
    QImage SearchPicture() const;
};

// A progress text of the scan or the dump ("Search Device : 3  9600N1",
// "Found2 devices", "Read parameter at 0x0010", lines split by line
// breaks) in the program's language.
QString ProgressTextForDisplay(const std::string& text);

// The main window while it exists, else null.
extern TMainForm* MainForm;
