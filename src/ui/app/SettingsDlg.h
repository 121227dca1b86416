// The settings dialog: serial line, scan range and language. It shows what
// the settings file holds (not the globals) and OK writes the file back,
// switches the language and reloads the globals.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    using TPortLister = std::function<std::vector<std::string>()>;

    // `ports` lists the serial ports for PortCombo (the system's list by
    // default).
    explicit TSettingsDialog(QWidget* parent = nullptr, TPortLister ports = GetSerialPortNamesLister());

    // Writes the dialog into the settings file, switches the language and
    // reloads the globals. False (logged, dialog left open) when the file
    // cannot be written.
    bool ButtonOkClick();

    // The language radio group's selection: 0 English, 1 Russian, -1 none.
    int LanguageIndex() const;
    void SetLanguageIndex(int index);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSerial = nullptr;
    QWidget* TabScan = nullptr;
    QWidget* TabLanguage = nullptr;
    QComboBox* PortCombo = nullptr;
    QComboBox* BaudCombo = nullptr;
    QComboBox* ParityCombo = nullptr;
    QComboBox* StopCombo = nullptr;
    QCheckBox* BlockReadsCheck = nullptr;
    QComboBox* MinDevAdr = nullptr;
    QComboBox* MaxDevAdr = nullptr;
    QComboBox* MinSpeed = nullptr;
    QComboBox* MaxSpeed = nullptr;
    QGroupBox* LanguageRadioGroup = nullptr;
    QRadioButton* EnglishRadio = nullptr;
    QRadioButton* RussianRadio = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    static TPortLister GetSerialPortNamesLister();

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate(const TPortLister& ports);
    void OkClicked();
    void retranslateUi();
    // A network port has no line settings: their lists are greyed.
    void PortTextChanged(const QString& text);

    QButtonGroup* FLanguageButtons = nullptr;
    QLabel* FPortLabel = nullptr;
    QLabel* FBaudLabel = nullptr;
    QLabel* FParityLabel = nullptr;
    QLabel* FStopLabel = nullptr;
    QLabel* FMinDevAdrLabel = nullptr;
    QLabel* FMaxDevAdrLabel = nullptr;
    QLabel* FMinSpeedLabel = nullptr;
    QLabel* FMaxSpeedLabel = nullptr;
};
