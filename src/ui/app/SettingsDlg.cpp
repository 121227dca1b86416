/*
 * Edits the port, scan and language settings kept in the settings file. The constructor builds
 * three pages and sets their captions, then FormCreate fills the lists and selects the stored
 * values. The ListKeys table drives both loading and saving, which keeps each list paired with its
 * key. On OK, ButtonOkClick checks the port, writes the file, reloads the configuration and
 * switches the language, and the dialog closes only when that succeeded.
 */
#include "ui/app/SettingsDlg.h"

#include "app/IniFile.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/PortString.h"
#include "app/Settings.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/app/Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace
{

QComboBox* NewPickList(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The user can only pick an entry, so the text needs no check on saving; the port list lifts
    // this afterwards.
    combo->setEditable(false);
    combo->setMinimumContentsLength(10);
    return combo;
}

void AddBaudRates(QComboBox* combo)
{
    for (int rate : BaudRates)
        combo->addItem(Utf8(IntToStr(rate)));
}

// Selects the entry with exactly this text; a text that is no entry leaves
// the selection as it was.
void SelectText(QComboBox* combo, const std::string& text)
{
    // Case counts: a stored "com1" does not select "COM1".
    const int index = combo->findText(Utf8(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// One row ties a section and key of the settings file to a default text and to the list that shows
// it. The list is a pointer to member, so one constant table serves any dialog instance through
// this->*k.Combo.
struct TListKey {
    const char* Section;
    const char* Key;
    const char* Default;
    QComboBox* TSettingsDialog::*Combo;
};

// The lists the dialog keeps in the settings file, in the order it reads them.
const TListKey ListKeys[] = {
    { "SERIAL", "PORT", "COM1", &TSettingsDialog::PortCombo },
    { "SERIAL", "BAUD", "9600", &TSettingsDialog::BaudCombo },
    { "SERIAL", "PARITY", "None", &TSettingsDialog::ParityCombo },
    { "SERIAL", "STOPBIT", "1", &TSettingsDialog::StopCombo },
    { "SCAN", "MINDEVADR", "1", &TSettingsDialog::MinDevAdr },
    { "SCAN", "MAXDEVADR", "5", &TSettingsDialog::MaxDevAdr },
    { "SCAN", "MINSPEED", "9600", &TSettingsDialog::MinSpeed },
    { "SCAN", "MAXSPEED", "115200", &TSettingsDialog::MaxSpeed },
};

} // namespace

// The lister is a value handed to the constructor, so the dialog can be given another source of
// port names, or none: FormCreate tests it before the call.
auto TSettingsDialog::GetSerialPortNamesLister() -> TPortLister
{
    return &GetSerialPortNames;
}

TSettingsDialog::TSettingsDialog(QWidget* parent, TPortLister ports)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("SettingsDialog");
    setModal(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // Every page caption stays in sight, in whichever language.
    PageControl1->setUsesScrollButtons(false);

    TabSerial = new QWidget(PageControl1);
    PortCombo = NewPickList(TabSerial, "PortCombo");
    // A network port (tcp://HOST[:PORT], rtu+tcp://HOST:PORT) is typed in.
    PortCombo->setEditable(true);
    // A typed port is read from the edit field on OK and does not become an entry of the list.
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    // The slot uses the baud, parity and stop bit lists, so the port text must not change before
    // they are created below.
    connect(PortCombo, &QComboBox::currentTextChanged, this, &TSettingsDialog::PortTextChanged);
    BaudCombo = NewPickList(TabSerial, "BaudCombo");
    ParityCombo = NewPickList(TabSerial, "ParityCombo");
    StopCombo = NewPickList(TabSerial, "StopCombo");
    FPortLabel = new QLabel(TabSerial);
    FBaudLabel = new QLabel(TabSerial);
    FParityLabel = new QLabel(TabSerial);
    FStopLabel = new QLabel(TabSerial);
    auto* serialLayout = new QFormLayout(TabSerial);
    serialLayout->addRow(FPortLabel, PortCombo);
    serialLayout->addRow(FBaudLabel, BaudCombo);
    serialLayout->addRow(FParityLabel, ParityCombo);
    serialLayout->addRow(FStopLabel, StopCombo);
    BlockReadsCheck = new QCheckBox(TabSerial);
    BlockReadsCheck->setObjectName("BlockReadsCheck");
    serialLayout->addRow(BlockReadsCheck);
    // Pages get empty captions here; retranslateUi fills them by index, so the order of the addTab
    // calls must match its 0, 1 and 2.
    PageControl1->addTab(TabSerial, QString());

    TabScan = new QWidget(PageControl1);
    MinDevAdr = NewPickList(TabScan, "MinDevAdr");
    MaxDevAdr = NewPickList(TabScan, "MaxDevAdr");
    MinSpeed = NewPickList(TabScan, "MinSpeed");
    MaxSpeed = NewPickList(TabScan, "MaxSpeed");
    FMinDevAdrLabel = new QLabel(TabScan);
    FMaxDevAdrLabel = new QLabel(TabScan);
    FMinSpeedLabel = new QLabel(TabScan);
    FMaxSpeedLabel = new QLabel(TabScan);
    auto* scanLayout = new QFormLayout(TabScan);
    scanLayout->addRow(FMinDevAdrLabel, MinDevAdr);
    scanLayout->addRow(FMaxDevAdrLabel, MaxDevAdr);
    scanLayout->addRow(FMinSpeedLabel, MinSpeed);
    scanLayout->addRow(FMaxSpeedLabel, MaxSpeed);
    PageControl1->addTab(TabScan, QString());

    TabLanguage = new QWidget(PageControl1);
    LanguageRadioGroup = new QGroupBox(TabLanguage);
    LanguageRadioGroup->setObjectName("LanguageRadioGroup");
    EnglishRadio = new QRadioButton(LanguageRadioGroup);
    RussianRadio = new QRadioButton(LanguageRadioGroup);
    FLanguageButtons = new QButtonGroup(this);
    // The button ids are the language indexes used by LanguageIndex and SetLanguageIndex: 0 for
    // English, 1 for Russian.
    FLanguageButtons->addButton(EnglishRadio, 0);
    FLanguageButtons->addButton(RussianRadio, 1);
    auto* radioLayout = new QVBoxLayout(LanguageRadioGroup);
    radioLayout->addWidget(EnglishRadio);
    radioLayout->addWidget(RussianRadio);
    auto* languageLayout = new QVBoxLayout(TabLanguage);
    languageLayout->addWidget(LanguageRadioGroup);
    languageLayout->addStretch();
    PageControl1->addTab(TabLanguage, QString());

    ButtonOk = new QPushButton(this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName("ButtonCancel");
    connect(ButtonOk, &QPushButton::clicked, this, &TSettingsDialog::OkClicked);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject); // also Escape

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint: it resizes itself when a language change brings longer
    // captions, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    retranslateUi();
    // Comes last because it fills and selects in widgets that must all exist by now.
    FormCreate(ports);
}

void TSettingsDialog::retranslateUi()
{
    setWindowTitle(tr("Settings"));
    PageControl1->setTabText(0, tr("Serial port"));
    PageControl1->setTabText(1, tr("Scan"));
    PageControl1->setTabText(2, tr("Language"));
    FPortLabel->setText(tr("Port"));
    FBaudLabel->setText(tr("Baud rate"));
    FParityLabel->setText(tr("Parity check"));
    FStopLabel->setText(tr("Stop bits"));
    BlockReadsCheck->setText(tr("Read neighbouring registers in one request"));
    FMinDevAdrLabel->setText(tr("Min. device address"));
    FMaxDevAdrLabel->setText(tr("Max. device address"));
    FMinSpeedLabel->setText(tr("Min. speed"));
    FMaxSpeedLabel->setText(tr("Max. speed"));
    LanguageRadioGroup->setTitle(tr("Programm language"));
    EnglishRadio->setText(tr("English"));
    RussianRadio->setText(tr("Russian"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
}

void TSettingsDialog::changeEvent(QEvent* event)
{
    // Only captions are refilled; the list entries stay as they are, so the user's selections
    // survive a switch.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TSettingsDialog::FormCreate(const TPortLister& ports)
{
    // Both address lists get the entries 1 to 254; a stored value outside them selects nothing.
    for (int adr = 1; adr <= 254; ++adr) {
        MinDevAdr->addItem(QString::number(adr));
        MaxDevAdr->addItem(QString::number(adr));
    }
    BaudCombo->clear();
    AddBaudRates(BaudCombo);
    // The parity entries are what the file stores: never translated.
    for (const char* text : ParityTexts)
        ParityCombo->addItem(QString::fromUtf8(text));
    for (const char* text : { "1", "1.5", "2" })
        StopCombo->addItem(QString::fromLatin1(text));
    AddBaudRates(MinSpeed);
    AddBaudRates(MaxSpeed);
    // Without a lister the list holds at most the configured port added further down.
    if (ports) {
        for (const std::string& name : ports())
            PortCombo->addItem(Utf8(name));
    }

    // The lists start with the designed selections; a stored text that is no
    // entry keeps them.
    for (QComboBox* combo : { PortCombo, BaudCombo, MinDevAdr, MaxDevAdr })
        combo->setCurrentIndex(-1);
    ParityCombo->setCurrentIndex(0);
    StopCombo->setCurrentIndex(0);
    // This selection remains only when the stored text is no entry. A missing MINSPEED key reads
    // as the table's 9600 instead. findText gives -1 for a text it cannot find, which would leave
    // the list without a selection.
    MinSpeed->setCurrentIndex(MinSpeed->findText("1200"));
    MaxSpeed->setCurrentIndex(MaxSpeed->findText("115200"));

    TIniFile ini(IniFileName());
    // The port in use may be one the system does not list now (a
    // pseudo-terminal, an adapter that is unplugged): it is still the
    // setting, so it heads the list instead of leaving the list blank.
    const QString configured = Utf8(ini.ReadString("SERIAL", "PORT", ""));
    // Has to happen before the loop below, which can only select a port that is already an entry.
    // An empty setting adds nothing.
    if (!configured.isEmpty()
        && PortCombo->findText(configured, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        PortCombo->insertItem(0, configured);
    for (const TListKey& k : ListKeys)
        SelectText(this->*k.Combo, ini.ReadString(k.Section, k.Key, k.Default));
    // No entry matched, so the field is left blank. On OK an empty port is skipped, and the stored
    // one stays.
    if (PortCombo->currentIndex() < 0)
        PortCombo->setEditText(QString());
    // Called directly as well, because the signal comes only when the text changes and the serial
    // lists need their enabled state in any case.
    PortTextChanged(PortCombo->currentText());
    BlockReadsCheck->setChecked(ini.ReadBool("CONFIG", "BLOCKREADS", true));
    const std::string lang = ini.ReadString("CONFIG", "LANGUAGE", "ru");
    // A code other than "en" or "ru" gives -1, which leaves both buttons unchecked.
    SetLanguageIndex(lang == "en" ? 0 : lang == "ru" ? 1 : -1);
}

int TSettingsDialog::LanguageIndex() const
{
    // -1 when no button is checked.
    return FLanguageButtons->checkedId();
}

void TSettingsDialog::SetLanguageIndex(int index)
{
    // An index that is no button id, such as -1, gives null and goes on to clear the group.
    if (QAbstractButton* b = FLanguageButtons->button(index)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    FLanguageButtons->setExclusive(false);
    for (QAbstractButton* b : FLanguageButtons->buttons())
        b->setChecked(false);
    // Made exclusive again, so that checking one button unchecks the other.
    FLanguageButtons->setExclusive(true);
}

void TSettingsDialog::PortTextChanged(const QString& text)
{
    const bool serial = !IsNetworkPort(ToStd(text.trimmed()));
    for (QComboBox* combo : { BaudCombo, ParityCombo, StopCombo })
        combo->setEnabled(serial);
}

// Returns true once the settings are stored and applied, and false with the failure already shown;
// closing the dialog is left to OkClicked.
bool TSettingsDialog::ButtonOkClick()
{
    std::string language;
    const std::string port = ToStd(PortCombo->currentText().trimmed());
    // An empty port skips both the check here and the write below, so the file keeps the port it
    // has.
    if (!port.empty()) {
        try {
            // Called only for the exception it throws on a name it cannot parse; this stops the
            // method before anything is written.
            ParsePortName(port);
        } catch (const std::exception& e) {
            ShowFailure(this, "TSettingsDialog.ButtonOkClick", windowTitle(), QString::fromUtf8(e.what()));
            return false;
        }
    }
    try {
        TIniFile ini(IniFileName());
        if (!port.empty())
            ini.WriteString("SERIAL", "PORT", port);
        for (const TListKey& k : ListKeys) {
            QComboBox* combo = this->*k.Combo;
            // Already written above from the trimmed text. The index test below would not do for
            // this list, since a typed port need not be an entry.
            if (combo == PortCombo)
                continue;
            // A list without a selection leaves its key as stored, so opening
            // the dialog and pressing OK never loses a value it could not show.
            if (combo->currentIndex() < 0)
                continue;
            ini.WriteString(k.Section, k.Key, ToStd(combo->currentText()));
        }
        ini.WriteBool("CONFIG", "BLOCKREADS", BlockReadsCheck->isChecked());
        const int index = LanguageIndex();
        language = index == 1 ? "ru" : "en";
        ini.WriteString("CONFIG", "LANGUAGE", language);
        // Kept inside the try, so an exception while saving ends in the handler below and the new
        // settings are not applied.
        ini.UpdateFile();
    } catch (const std::exception& e) {
        // Logged here, which is why ShowFailure gets a null source: it would otherwise log the
        // failure twice.
        LogCaught("TSettingsDialog.ButtonOkClick", e);
        // The dialog stays open with the user's choices for another try.
        ShowFailure(this, nullptr, windowTitle(), Utf8(e.what()));
        return false;
    }
    // The settings first: the windows refill their texts on the switch, and
    // the descriptions' titles follow the language setting.
    LoadConfig();
    if (LanguageIndex() >= 0)
        SwitchLanguage(language);
    return true;
}

void TSettingsDialog::OkClicked()
{
    if (ButtonOkClick())
        accept();
}
