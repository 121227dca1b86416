// Every window, dialog and page of the program, opened at its default size in
// English and in Russian (the main and device windows also at 1366x768), shows
// its labels, buttons, group titles, tabs, column headers and tree items whole.
// The shipped device database (the largest descriptions and the real Russian
// titles) feeds the windows; a fake drive answers the device window's reads.
// The device window's pages and the oscilloscope are saved as PNG pictures
// beside the test program for a person to look at.
#include "TextFit.h"
#include "DeviceFormSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "files/DevRec.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "ui/app/LicenseFrm.h"
#include "ui/app/LogForm.h"
#include "ui/app/ProgressFormUnit.h"
#include "ui/app/QtText.h"
#include "ui/app/SettingsDlg.h"
#include "ui/app/SplashForm.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/HtmlExportFrm.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/WorkListPage.h"
#include "ui/dialogs/DeviceAddressDlg.h"
#include "ui/dialogs/DeviceTypeDlg.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/files/CommentEditFrm.h"
#include "ui/files/DelayEditFrm.h"
#include "ui/files/FunctionEditDlg.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/main/AboutBox.h"
#include "ui/main/MainUnit.h"
#include "ui/monitor/LineMonitorFrm.h"
#include "ui/motor/MotorListFrm.h"
#include "ui/motor/MotorParamDlg.h"
#include "ui/oscilloscope/OscillFrm.h"
#include "ui/script/ScriptFrm.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace
{

// The registers of the fake drive and the device window are both built from this type, so the
// window's reads meet registers that exist.
const char* const ShownType = "KVD-400";

// Texts that are meant to be cut, by case and widget path part: the
// oscilloscope's channel buttons show each channel's title, whose length the
// device description decides; the panel keeps its width and the button
// elides the title rather than pushing the panel's controls out of sight.
const std::multimap<std::string, QString> KnownCuts = {
    { "en_DeviceOscilloscope", QStringLiteral("ChannelButton") },
    { "ru_DeviceOscilloscope", QStringLiteral("ChannelButton") },
    { "en_DeviceOscilloscope1366", QStringLiteral("ChannelButton") },
    { "ru_DeviceOscilloscope1366", QStringLiteral("ChannelButton") },
};

// One window in one language. Name() serves as the test's name, the key into KnownCuts and the
// file name of the picture, so it must stay unique and hold only letters, digits and underscores,
// as GoogleTest requires of parameter names.
struct TFitCase {
    std::string Language;
    std::string Window;
    std::string Name() const { return Language + "_" + Window; }
};

// GoogleTest finds this function by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const TFitCase& c, std::ostream* os)
{
    *os << c.Name();
}

std::vector<std::string> WindowNames()
{
    // Each name must have a branch in Open, which returns null for one it does not know and so
    // fails the case. The ending "1366" asks for the large size, and Open honours it only for the
    // main window and the device window.
    return { "Main", "Main1366", "DeviceInfo", "DeviceParameters", "DeviceParameters1366", "DeviceWorkList",
        "DeviceWorkList1366", "DeviceOscilloscope", "DeviceOscilloscope1366", "DeviceParamFile",
        "DeviceParamFile1366", "EditFloat", "EditInt", "EditNum", "EditBits", "EditList", "EditDynamicList",
        "DeviceAddress", "ChangeDeviceAddress", "DeviceType", "ParamSelect", "Settings", "Log", "About",
        "License", "Splash", "MotorList", "MotorParams", "Comment", "Delay", "Condition", "HtmlExport",
        "Progress", "Script", "LineMonitor" };
}

std::vector<TFitCase> AllCases()
{
    std::vector<TFitCase> cases;
    // The 35 names in two languages give 70 cases, each run with a fresh fixture.
    for (const char* language : { "en", "ru" })
        for (const std::string& window : WindowNames())
            cases.push_back({ language, window });
    return cases;
}

// Message boxes that open while a window is built are closed at once, their
// cut texts (and a title wider than the box) kept for the test.
class TMessageBoxCloser
{
public:
    std::vector<TCutText> Cuts;
    QStringList Texts;

    TMessageBoxCloser()
    {
        // A modal box runs its own event loop and would hold up the test for good. The timer still
        // fires inside that loop, so the box is found and closed within about 10 ms of opening.
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                // The texts have to be measured before reject(), because a closed box is hidden
                // and the walk would find nothing in it.
                for (const TCutText& c : FindCutTexts(box))
                    Cuts.push_back(c);
                box->reject();
            }
        });
        FTimer.start();
    }

private:
    // Declared last and so destroyed first: the callback, which writes to the lists above, cannot
    // run once they are gone.
    QTimer FTimer;
};

// Sets up the program's surroundings for one case: a temporary application folder with the shipped
// data, the loaded device database, the language and a fake drive behind a Modbus master. Open
// builds the window; the fixture owns it and everything it refers to until TearDown releases them
// in order.
class TextFitTest : public ::testing::TestWithParam<TFitCase>
{
protected:
    // The master is built from the drive's factory, so Drive must stay declared before Master.
    TextFitTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }

    void SetUp() override
    {
        namespace fs = std::filesystem;
        FactoryMode = false;
        const TTempDir& dir = FFolder.Dir();
        // The shipped files are copied before the database and the configuration are loaded, so
        // that the loads find them in the temporary folder and the originals stay untouched.
        fs::copy(std::string(KT_RUNTIME_DIR) + "/data", dir.File("data"), fs::copy_options::recursive);
        fs::copy(std::string(KT_RUNTIME_DIR) + "/images", dir.File("images"), fs::copy_options::recursive);
        InstallRussianCatalogue();
        LoadDevicesDatabase();
        LoadConfig();
        Language = GetParam().Language;
        // A failed switch is accepted for English only. For Russian it stops the case, since the
        // test would otherwise measure the wrong texts and pass.
        ASSERT_TRUE(SwitchLanguage(Language) || Language == "en");
        // Messages sent through the hook are collected instead of shown. The hook holds a pointer
        // to this fixture, so TearDown must remove it.
        SetShowMessageHook([this](const std::string& text) { Messages.push_back(text); });
        DefineRegisters();
        Master.SetComParam("COM1,115200,N,1");
    }

    void TearDown() override
    {
        // The order matters: some dialogs were given a pointer to the device window's context and
        // the editors a reference to a parameter, so the windows go first, then the device window,
        // then the descriptions and the plain parameter. The hook, the language and the device
        // sections are global and are reset for the next case.
        Windows.clear();
        Device.reset();
        Descriptions.clear();
        Plain.reset();
        SetShowMessageHook(nullptr);
        SwitchLanguage("en");
        Language = "en";
        DeviceSections().Clear();
    }

    // Every register of the shown type answers its parameter's default.
    void DefineRegisters()
    {
        std::unique_ptr<TKtDevice> device = LoadDevice(ShownType);
        ASSERT_NE(device, nullptr);
        for (int g = 0; g < device->Groups.Count(); ++g)
            for (int i = 0; i < device->Groups[g]->Count(); ++i) {
                const TKtParam& p = *device->Groups[g]->Items(i);
                // A default that cannot be turned into a raw value, for example because its coding
                // needs a device, leaves the register at 0.
                uint16_t raw = 0;
                try {
                    raw = TextToRaw(nullptr, p, p.Default);
                } catch (const std::exception&) {
                }
                // A parameter whose register cannot be defined is skipped on its own, so the
                // remaining ones still get theirs.
                try {
                    Drive.Slave().DefineRegister(p.RegAddr(), raw);
                } catch (const std::exception&) {
                }
            }
    }

    TDeviceForm& DeviceWindow(bool large)
    {
        // The window is opened once per case and then reused, so the size asked for counts only in
        // the first call; a later DeviceWindow(true) would not enlarge a window already open.
        if (!Device) {
            Device = OpenDeviceWindow(Master, ShownType);
            if (large)
                Device->resize(1366, 768);
            QCoreApplication::processEvents();
        }
        return *Device;
    }

    void ShowPage(QWidget* page)
    {
        // Uses Device directly, so DeviceWindow must have been called before.
        Device->PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }

    // Coefficients that name another parameter need a drive to read it.
    static bool Codable(const TKtParam& p)
    {
        try {
            // Tries to format the value 1 without a device; an exception means that the parameter
            // cannot be shown without one, and the editor could not be filled for it either.
            ValueText(nullptr, p, 1, false);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // The parameter of that coding with the longest title among the
    // shipped types.
    TKtParam* ParamOfMode(const std::string& mode)
    {
        TKtParam* found = nullptr;
        for (const char* type : { "KVD-400", "KVF-T4", "KVF-T6", "KVF-M2" }) {
            // The result points into one of these descriptions, so they are kept until TearDown. A
            // type that fails to load leaves a null entry and is passed over.
            Descriptions.push_back(LoadDevice(type));
            const TKtDevice* device = Descriptions.back().get();
            if (!device)
                continue;
            for (int g = 0; g < device->Groups.Count(); ++g)
                for (int i = 0; i < device->Groups[g]->Count(); ++i) {
                    TKtParam* p = device->Groups[g]->Items(i);
                    // Codable comes last, so the trial formatting runs only for a longer title of
                    // the right mode. Among titles of equal length the first one found stays.
                    if (p->Mode == mode && (!found || p->GetTitle().size() > found->GetTitle().size())
                        && Codable(*p))
                        found = p;
                }
        }
        // Null when no shipped type has a usable parameter of this mode.
        return found;
    }

    template <class T> T* Keep(std::unique_ptr<T> w)
    {
        // The pointer is taken before the move, which leaves w empty. The caller may use it until
        // TearDown clears Windows.
        T* raw = w.get();
        Windows.push_back(std::move(w));
        return raw;
    }

    // Builds the window of the case and returns what to check.
    QWidget* Open(const std::string& name);

    // Declared first and so destroyed last: the temporary folder outlives the drive, the master
    // and the windows.
    TAppFolderScope FFolder;
    TFakeDrive Drive;
    TKtModbus Master;
    std::unique_ptr<TDeviceForm> Device;
    std::vector<std::unique_ptr<QWidget>> Windows;
    std::vector<std::unique_ptr<TKtDevice>> Descriptions;
    std::unique_ptr<TKtParam> Plain;
    std::vector<std::string> Messages;
};

QWidget* TextFitTest::Open(const std::string& name)
{
    // "Main1366" is longer than four characters and ends in "1366", so it becomes base "Main" with
    // large set. "Main" itself is exactly four long and stays as it is.
    const bool large = name.size() > 4 && name.compare(name.size() - 4, 4, "1366") == 0;
    const std::string base = large ? name.substr(0, name.size() - 4) : name;
    if (base == "Main") {
        auto* main = Keep(std::make_unique<TMainForm>(nullptr, Drive.Factory()));
        for (const char* type : { "KVD-400", "KVF-T4", "KSS-400" }) {
            auto rec = std::make_unique<TDevRec>();
            rec->DeviceType = type;
            rec->Param = "1";
            // A type missing from the database keeps its row, only without a title taken from
            // there.
            if (const TKtDevice* d = DeviceSections().FindDevice(type))
                rec->Title = d->GetTitle();
            main->Devices.Add(std::move(rec));
        }
        main->RefreshList();
        if (large)
            main->resize(1366, 768);
        main->show();
        return main;
    }
    // The prefix also fits the two dialogs DeviceAddress and DeviceType, which are windows of
    // their own and are built further down. ChangeDeviceAddress starts differently and needs no
    // exception.
    if (base.rfind("Device", 0) == 0 && base != "DeviceAddress" && base != "DeviceType") {
        TDeviceForm& form = DeviceWindow(large);
        if (base == "DeviceInfo")
            ShowPage(form.DeviceSheet);
        else if (base == "DeviceParameters")
            ShowPage(form.ParametersSheet);
        else if (base == "DeviceWorkList") {
            ShowPage(form.WorkListSheet);
        } else if (base == "DeviceOscilloscope")
            ShowPage(form.OscilloscopeSheet);
        else if (base == "DeviceParamFile") {
            // The page is opened through its menu action, and the events are processed before the
            // active file is asked for. If the active page is not a parameter file, the null
            // result fails the case.
            form.AViewParamFile->trigger();
            QCoreApplication::processEvents();
            auto* view = qobject_cast<TParamFileFrame*>(form.ActiveParamFile());
            if (!view)
                return nullptr;
            std::string lines = "1,-1,," + ToStd(TParamFileFrame::tr("Parameters")) + "\n1,-2,25,\n";
            int n = 0;
            // n runs on across the groups, so the file gets at most 40 parameter lines in all,
            // however many groups the device has.
            for (int g = 0; g < form.Device->Groups.Count() && n < 40; ++g)
                for (int i = 0; i < form.Device->Groups[g]->Count() && n < 40; ++i, ++n)
                    lines += "1," + form.Device->Groups[g]->Items(i)->Addr + ",0,\n";
            view->ParseLines(-1, lines);
            QCoreApplication::processEvents();
        }
        return &form;
    }
    if (base.rfind("Edit", 0) == 0) {
        static const std::map<std::string, std::string> modes
            = { { "EditFloat", "FLOAT" }, { "EditInt", "INT" }, { "EditNum", "NUM" }, { "EditBits", "BIT" },
                  { "EditList", "SLIST" }, { "EditDynamicList", "DLIST" } };
        // at() throws for a name missing from the map, so a new "Edit" window needs an entry here
        // as well as in WindowNames.
        TKtParam* p = ParamOfMode(modes.at(base));
        if (!p && base == "EditInt") {
            // The shipped integer parameters scale by another parameter that
            // only a drive can give; one with the same texts and a plain
            // coefficient shows the same window.
            Plain = std::make_unique<TKtParam>();
            Plain->Name = "I_ADC_U";
            Plain->Title = "Phase U current sample";
            Plain->TitleRus = "Отсчёт тока фазы U";
            Plain->Addr = "4100";
            Plain->SetMode("INT");
            p = Plain.get();
        }
        if (!p)
            return nullptr;
        auto* editor = Keep(std::make_unique<TParamEditForm>());
        // The editor is opened without a device, which is why ParamOfMode accepts only parameters
        // that can be formatted without one.
        editor->Edit(nullptr, *p, 1);
        editor->show();
        return editor;
    }
    if (base == "DeviceAddress")
        return Keep(std::make_unique<TDeviceAddressDialog>());
    if (base == "ChangeDeviceAddress")
        return Keep(std::make_unique<TChangeDeviceAddressDialog>(7));
    if (base == "DeviceType")
        return Keep(std::make_unique<TDeviceTypeDialog>());
    if (base == "ParamSelect") {
        auto* dialog = Keep(std::make_unique<TParamSelectDialog>());
        // The device window is opened only to supply the description; the dialog is what gets
        // returned and checked.
        dialog->Setup(*DeviceWindow(false).Device);
        return dialog;
    }
    if (base == "Settings")
        return Keep(std::make_unique<TSettingsDialog>(nullptr, [] {
            return std::vector<std::string> { "/dev/ttyS0", "/dev/ttyUSB0" };
        }));
    if (base == "Log")
        return Keep(std::make_unique<TLogForm>());
    if (base == "LineMonitor") {
        auto* monitor = Keep(std::make_unique<TLineMonitorForm>(nullptr, nullptr));
        // The monitor's queue receives the frames of the two reads. The tap is removed straight
        // after, so the master never holds a queue whose window has been destroyed.
        Master.SetFrameTap(&monitor->Queue());
        uint16_t v = 0;
        Master.ReadReg4x(1, 0x1000, v);
        Master.ReadReg4x(1, 0xFFF0, v);
        Master.SetFrameTap(nullptr);
        monitor->UpdateTimerTimer();
        return monitor;
    }
    if (base == "About")
        return Keep(std::make_unique<TAboutForm>());
    if (base == "License") {
        auto* form = Keep(std::make_unique<TLicenseForm>());
        form->SetAgreementText("Licence text\nSecond line");
        return form;
    }
    if (base == "Splash")
        return Keep(std::make_unique<TSplashForm>());
    if (base == "MotorList") {
        auto* list = Keep(std::make_unique<TMotorsListForm>());
        list->SetFilter(0, 0, 0);
        return list;
    }
    if (base == "MotorParams") {
        TDeviceForm& form = DeviceWindow(false);
        auto* dialog = Keep(std::make_unique<TMotorParamForm>());
        // The dialog gets a pointer into the device window, which must therefore outlive it;
        // TearDown sees to that.
        dialog->SetContext(&form.DeviceContext);
        return dialog;
    }
    if (base == "Comment")
        return Keep(std::make_unique<TCommentEditForm>());
    if (base == "Delay")
        return Keep(std::make_unique<TDelayEditForm>());
    if (base == "Condition") {
        auto* dialog = Keep(std::make_unique<TFunctionEditDialog>());
        dialog->SetDevice(&DeviceWindow(false).DeviceContext);
        return dialog;
    }
    if (base == "HtmlExport") {
        auto* form = Keep(std::make_unique<THtmlExportForm>());
        form->SetHtml({ "<html><body><h1>KVD-400</h1><p>Output frequency 0.00 Hz</p></body></html>" });
        return form;
    }
    if (base == "Progress") {
        auto* form = Keep(std::make_unique<TProgressForm>());
        form->SetText("Reading 1.01 : Output frequency");
        form->SetPosition(40);
        return form;
    }
    if (base == "Script") {
        auto* form = Keep(std::make_unique<TScriptForm>());
        return form;
    }
    return nullptr;
}

// Pictures of the device window's pages, the oscilloscope and the line
// monitor, for a person.
void SaveScreenshot(QWidget* window, const std::string& name)
{
    const QString folder = QStringLiteral(KT_UI_ARTEFACT_DIR);
    // Neither the folder nor the save is checked: a picture that cannot be written does not fail
    // the test. A case gives a name such as "ru_DeviceInfo.png".
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

TEST_P(TextFitTest, EveryTextShowsWhole)
{
    const TFitCase& c = GetParam();
    // Has to exist before Open, because a modal box that appears while the window is being built
    // would otherwise never return.
    TMessageBoxCloser boxes;
    QWidget* window = Open(c.Window);
    ASSERT_NE(window, nullptr) << c.Window << " could not be opened";
    // FindCutTexts skips hidden widgets, and many branches of Open return a window not yet shown.
    // Several rounds of events follow, since handling one layout event can post another.
    window->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (qobject_cast<TDeviceForm*>(window) || qobject_cast<TLineMonitorForm*>(window))
        SaveScreenshot(window, c.Name());

    std::vector<TCutText> cuts = FindCutTexts(window);
    // Cuts found in message boxes go through the same filter and fail the case like those of the
    // window.
    cuts.insert(cuts.end(), boxes.Cuts.begin(), boxes.Cuts.end());
    // A case may have several entries in the multimap. Without an entry the range is empty and
    // every cut counts as unexpected.
    const auto known = KnownCuts.equal_range(c.Name());
    std::vector<TCutText> unexpected;
    int setAside = 0;
    for (const TCutText& cut : cuts) {
        bool set_aside = false;
        for (auto k = known.first; k != known.second; ++k)
            set_aside = set_aside || cut.Widget.contains(k->second);
        if (!set_aside)
            unexpected.push_back(cut);
        else
            ++setAside;
    }
    // The number is printed even when the test passes, so that accepted cuts stay visible in the
    // output.
    if (setAside > 0)
        std::cout << c.Name() << ": " << setAside << " cut texts set aside (titles meant to elide)\n";
    EXPECT_TRUE(unexpected.empty()) << c.Name() << " at " << window->width() << "x" << window->height()
                                    << ":\n"
                                    << ToStd(DescribeCutTexts(unexpected));
}

// The case name replaces the running number, giving tests such as
// AllWindows/TextFitTest.EveryTextShowsWhole/en_Main that can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(AllWindows, TextFitTest, ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<TFitCase>& info) { return info.param.Name(); });

} // namespace
