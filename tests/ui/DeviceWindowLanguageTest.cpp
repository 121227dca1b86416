// Switching the language in the settings turns every open device window over
// at once (group tree, work list tree, table headers, oscilloscope channels,
// status text), and the Russian texts use one word for one thing.
#include "DeviceFormSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"
#include "ui/app/QtText.h"
#include "ui/app/SettingsDlg.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/ParamEditFrm.h"
#include "ui/device/StatusPanel.h"
#include "ui/device/WorkListPage.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/files/FileFrame.h"
#include "ui/files/ParamFileFrm.h"
#include "ui/oscilloscope/OscChannelFr.h"
#include "ui/oscilloscope/OscillFrm.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class DeviceWindowLanguageTest : public ::testing::Test
{
protected:
    DeviceWindowLanguageTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const TTempDir& dir = FFolder.Dir();
        fs::copy(std::string(KT_RUNTIME_DIR) + "/data", dir.File("data"), fs::copy_options::recursive);
        InstallRussianCatalogue();
        dir.Write("korvatune.ini", "[CONFIG]\r\nLANGUAGE=en\r\n");
        LoadDevicesDatabase();
        LoadConfig();
        SwitchLanguage("en");
        Master.SetComParam("COM1,115200,N,1");
    }
    void TearDown() override
    {
        SwitchLanguage("en");
        Language = "en";
        DeviceSections().Clear();
    }
    // The user's way: the settings dialog, its language and OK.
    static void ChooseInSettings(bool russian)
    {
        TSettingsDialog settings(nullptr, [] { return std::vector<std::string>(); });
        (russian ? settings.RussianRadio : settings.EnglishRadio)->setChecked(true);
        ASSERT_TRUE(settings.ButtonOkClick());
    }
    static QString Header(const QTableView* view, int column)
    {
        return view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    TAppFolderScope FFolder;
    TFakeDrive Drive;
    TKtModbus Master;
};

TEST_F(DeviceWindowLanguageTest, AnOpenDeviceWindowFollowsTheSwitchAtOnceAndBack)
{
    auto form = OpenDeviceWindow(Master, "KVD-400");
    form->AViewParamFile->trigger();
    auto* file = qobject_cast<TParamFileFrame*>(form->ActiveParamFile());
    ASSERT_NE(file, nullptr);
    // A group other than the first is chosen: the switch keeps it.
    QTreeWidgetItem* root = form->ParTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->childCount(), 3);
    form->ParTree->setCurrentItem(root->child(2));
    const int group = form->CurrentGroup;
    ASSERT_EQ(form->Oscilloscope->ChannelFrames.size(), 5u);

    struct TExpected {
        bool Russian;
        QString Device, Group, WorkRoot, Channel, Id;
    };
    const TExpected steps[] = {
        { true, "Векторный привод KVD-400 3~400 В", " 10 : Пуск, останов и задание",
            "Векторный привод KVD-400 3~400 В", "MOTOR_SPEED : Скорость двигателя, расчётная", "Имя" },
        { false, "KVD-400 vector drive 3~400 V", " 10 : Start, stop and reference",
            "KVD-400 vector drive 3~400 V", "MOTOR_SPEED : Motor speed, estimated", "Id" },
    };
    for (const TExpected& e : steps) {
        ChooseInSettings(e.Russian);
        root = form->ParTree->topLevelItem(0);
        EXPECT_EQ(root->text(0), e.Device);
        EXPECT_EQ(root->child(2)->text(0), e.Group);
        EXPECT_EQ(form->CurrentGroup, group);
        EXPECT_EQ(form->WorkTree->topLevelItem(0)->text(0), e.WorkRoot);
        EXPECT_EQ(form->Oscilloscope->ChannelFrames[0]->ChannelButton->text(), e.Channel);
        EXPECT_EQ(Utf8(form->Oscilloscope->Osc.Channels[0]->Title), e.Channel);
        EXPECT_EQ(file->PLTree->topLevelItem(0)->text(0), e.Device);
        // One word for the name column in every table.
        EXPECT_EQ(Header(form->Grid, 0), e.Id);
        EXPECT_EQ(Header(form->WorkGrid, 0), e.Id);
        EXPECT_EQ(Header(file->PLGrid, 0), e.Id);
    }
}

TEST_F(DeviceWindowLanguageTest, RussianTextsUseOneWordForOneThing)
{
    ChooseInSettings(true);
    auto form = OpenDeviceWindow(Master, "KVD-400");
    // Columns that mean the same read the same in the file view and the table.
    form->AViewParamFile->trigger();
    auto* file = qobject_cast<TParamFileFrame*>(form->ActiveParamFile());
    ASSERT_NE(file, nullptr);
    const std::pair<int, int> same[] = { { 0, 0 }, { 2, 1 }, { 4, 3 }, { 5, 5 } }; // grid, file
    for (const auto& [grid, view] : same)
        EXPECT_EQ(Header(form->Grid, grid), Header(file->PLGrid, view)) << grid;

    // Every OK button of the program's dialogs says the same.
    TParamEditForm editor;
    TParamSelectDialog select;
    EXPECT_EQ(editor.ButtonOk->text(), "ОК");
    EXPECT_EQ(select.ButtonOk->text(), "ОК");

    // The status text of a closed port (a window of its own, never shown,
    // so no refresh thread holds the master).
    TFakeLine dead;
    dead.SetConnectError(2);
    TKtModbus closed(dead.Factory());
    TDeviceForm idle;
    idle.DeviceContext.Modbus = &closed;
    idle.StatusTimerTimer();
    EXPECT_EQ(idle.StatusPanel->Text(), "ПОРТ ЗАКРЫТ");
}

} // namespace
