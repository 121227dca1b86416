// The motor catalogue window, F5 of the main window, and the motor parameter
// dialog against a drive on a fake line: loading by tag, failed reads,
// writing with read-back, and filling the fields from the catalogue.
#include "MainTestSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "QuickModbus.h"
#include "app/IniFile.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "model/DataFiles.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"
#include "motor/MotorList.h"
#include "ui/app/QtText.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/main/MainUnit.h"
#include "ui/motor/MotorListFrm.h"
#include "ui/motor/MotorParamDlg.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{

// Sixteen fields a line: type, power in kW, pole pairs, synchronous and actual speed, current at
// 220, 380 and 660 V, efficiency, cosφ, three ratios, inertia, torque and frequency. The line
// starting with # gives no motor, so four motors are loaded.
const char* const Catalogue = "# Type;Power;...\r\n"
                              "KA71A4;0.55;2;1500;1390;2.6;1.5;0.87;71;0.73;2;2.2;4.5;0.0035;3.78;50\r\n"
                              "KA100L4;4;2;1500;1440;14.6;8.5;4.9;84;0.84;2;2.2;6;0.011;26.5;50\r\n"
                              "KB132S4;7.5;2;1500;1455;27;15.6;9;87.5;0.86;2.2;3;7;0.032;49.2;50\r\n"
                              "KB160M4;15;2;1500;1460;52;30;17.3;90;0.86;2;2.3;7;0.1;98;60\r\n";

// Replaces the catalogue file and reloads the shared motor list from it. A TAppFolderScope must be
// alive, since the file goes into its temporary folder.
void WriteCatalogue(const TTempDir& dir, const std::string& text)
{
    std::filesystem::create_directories(dir.File("data"));
    dir.Write("data/motors.csv", text);
    InitMotorList();
}

// Texts of one column from top to bottom, in view order. Each cell must have been filled, because
// QTableWidget gives a null item for an unset one.
QStringList Column(const QTableWidget* grid, int column)
{
    QStringList r;
    for (int row = 0; row < grid->rowCount(); ++row)
        r << grid->item(row, column)->text();
    return r;
}

class MotorsListFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Language = "en";
        WriteCatalogue(FFolder.Dir(), Catalogue);
    }
    // The motor list is global, so it is emptied here to keep these motors out of later tests.
    void TearDown() override { MotorList().Clear(); }
    TAppFolderScope FFolder;
};

TEST_F(MotorsListFormTest, ColumnsDetailsAndTheOkButton)
{
    TMotorsListForm form;
    // Zero for voltage, current and power sets no limit, so the whole catalogue is listed.
    form.SetFilter(0, 0, 0);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Motors");
    QStringList headers;
    for (int c = 0; c < form.Grid->columnCount(); ++c)
        headers << form.Grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers,
        QStringList({ "Type", "Power", "Sync. speed", "Fact. speed", "Current at 220v", "Current at 380v",
            "Current at 660v", "efficiency %", "cosφ", "Ms/Mn", "Mmax/Mn", "Is/In",
            "Moment of inertia J (N*m2)", "Torque Nm" }));
    // With 14 columns the grid leaves out the pole pairs and the frequency; these two appear just
    // in the details text below.
    ASSERT_EQ(form.Grid->rowCount(), 4);
    QStringList first;
    for (int c = 0; c < form.Grid->columnCount(); ++c)
        first << form.Grid->item(0, c)->text();
    // Numbers are reformatted rather than copied from the file: the speed 1500 becomes 1500.00,
    // and the inertia 0.0035 gets five decimals, 0.00350.
    EXPECT_EQ(first,
        QStringList({ "KA71A4", "0.55", "1500.00", "1390.00", "2.60", "1.50", "0.87", "71.00", "0.73", "2.00",
            "2.20", "4.50", "0.00350", "3.78" }));
    // The first motor row is selected on filling, and Ok goes with it.
    EXPECT_EQ(form.SelectedMotor(), MotorList()[0]);
    EXPECT_TRUE(form.ButtonOk->isEnabled());
    EXPECT_TRUE(form.ButtonOk->isDefault());
    EXPECT_EQ(form.DetailsMemo->toPlainText(),
        "KA71A4\nPower : 0.55\nPole pairs : 2\nSync. speed : 1500.00\nFact. speed : 1390.00\n"
        "Current at 220v : 2.60\nCurrent at 380v : 1.50\nCurrent at 660v : 0.87\nefficiency % : 71.00\n"
        "cosφ : 0.73\nMs/Mn : 2.00\nMmax/Mn : 2.20\nIs/In : 4.50\nMoment of inertia J (N*m2) : 0.00350\n"
        "Torque Nm : 3.78\nFrequency Hz : 50.00");

    // Without a filter the grid rows follow the order of the list, so row 3 is MotorList()[3].
    form.Grid->selectRow(3);
    EXPECT_EQ(form.SelectedMotor(), MotorList()[3]);
    EXPECT_TRUE(form.DetailsMemo->toPlainText().startsWith("KB160M4\n"));
    form.Grid->clearSelection();
    EXPECT_FALSE(form.ButtonOk->isEnabled());
    EXPECT_EQ(form.DetailsMemo->toPlainText(), "");

    // The search text filters again with the same limits, in either case.
    form.SearchEdit->setText("kb");
    // Filling the grid again selects its first row, which brings back the Ok button that
    // clearSelection had disabled.
    EXPECT_EQ(Column(form.Grid, 0), QStringList({ "KB132S4", "KB160M4" }));
    EXPECT_TRUE(form.ButtonOk->isEnabled());
    // No name contains "zz", so there is no row to select and Ok goes off again.
    form.SearchEdit->setText("zz");
    EXPECT_EQ(form.Grid->rowCount(), 0);
    EXPECT_FALSE(form.ButtonOk->isEnabled());
}

TEST_F(MotorsListFormTest, PowerAndCurrentLimitsOfTheCaller)
{
    TMotorsListForm form;
    form.SetFilter(0, 5, 12); // what F5 of the main window asks for
    EXPECT_EQ(Column(form.Grid, 0), QStringList({ "KA100L4", "KB132S4" }));
    // The arguments are voltage, current and power. At 380 V and 20 A, KA100L4 (8.5 A) and KB132S4
    // (15.6 A) stay. KB160M4 (30 A) is too large, and KA71A4 (1.5 A) is left out as well, so the
    // current limits the view from below too.
    form.SetFilter(380, 20, 0);
    EXPECT_EQ(Column(form.Grid, 0), QStringList({ "KA100L4", "KB132S4" }));
    // The search text narrows the view within the caller's limits, and it matches inside the name,
    // not just at its start.
    form.SearchEdit->setText("132");
    EXPECT_EQ(Column(form.Grid, 0), QStringList({ "KB132S4" }));
}

TEST_F(MotorsListFormTest, AMissingCatalogueShowsOnlyTheHeader)
{
    std::filesystem::remove(FFolder.Dir().File("data/motors.csv"));
    // SetUp has already loaded four motors. Reloading without the file must drop them, not keep
    // the old list.
    InitMotorList();
    TMotorsListForm form;
    form.SetFilter(0, 0, 0);
    EXPECT_EQ(form.Grid->rowCount(), 0);
    EXPECT_EQ(form.Grid->columnCount(), 14);
    EXPECT_FALSE(form.ButtonOk->isEnabled());
}

TEST_F(MotorsListFormTest, ColumnWidthsAreKeptInTheSettingsFile)
{
    {
        TMotorsListForm form;
        form.SetFilter(0, 0, 0);
        form.Grid->setColumnWidth(0, 151);
        form.Grid->setColumnWidth(13, 47);
        // The form is dismissed and then destroyed at the end of the block, so the widths have
        // been written before the file is read below.
        form.reject();
    }
    TIniFile ini(IniFileName());
    EXPECT_EQ(ini.ReadInteger("MOTGRID", "COLWIDTH0", 0), 151);
    EXPECT_EQ(ini.ReadInteger("MOTGRID", "COLWIDTH13", 0), 47);
    // Column 5 was not resized by the test, yet its width is stored too. The default of 0 would
    // show a missing key.
    EXPECT_GT(ini.ReadInteger("MOTGRID", "COLWIDTH5", 0), 0);
    // The widths are already in place after construction, before SetFilter fills any row.
    TMotorsListForm again;
    EXPECT_EQ(again.Grid->columnWidth(0), 151);
    EXPECT_EQ(again.Grid->columnWidth(13), 47);
}

TEST_F(MotorsListFormTest, SelectMotorGivesTheFirstRowOnOk)
{
    TSelectedMotor motor;
    {
        // The block ends the first answer before the second one, which cancels, is set up.
        TModalAnswer answer([](QWidget* w) {
            auto* form = qobject_cast<TMotorsListForm*>(w);
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->SearchEdit->text().isEmpty());
            form->ButtonOk->click();
        });
        ASSERT_TRUE(SelectMotor(690, 20, 12, motor));
        EXPECT_TRUE(answer.Fired());
    }
    // 690 V, 20 A, 12 kW: KA100L4 (4.9 A at 660 V) is the first of the view.
    EXPECT_EQ(motor.Name, "KA100L4");
    // The voltage given back is the caller's 690, while the current comes from the 660 V column,
    // the nearest one in the catalogue. The speed below is the synchronous 1500, not the actual
    // 1440.
    EXPECT_DOUBLE_EQ(motor.U, 690);
    EXPECT_DOUBLE_EQ(motor.I, 4.9);
    EXPECT_DOUBLE_EQ(motor.Power, 4);
    EXPECT_DOUBLE_EQ(motor.Speed, 1500);
    EXPECT_EQ(motor.PolePairs, 2);

    // Cancelling must give false, so that the caller knows no motor was chosen.
    TModalAnswer cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(SelectMotor(0, 0, 0, motor));
}

// ---- F5 of the main window ------------------------------------------------------

class MainFormMotorTest : public TTestDatabase
{
protected:
    // This override hides the one of TTestDatabase, so it calls that itself; otherwise the device
    // sections and the language would stay set for later tests.
    void TearDown() override
    {
        MotorList().Clear();
        TTestDatabase::TearDown();
    }
};

TEST_F(MainFormMotorTest, F5OpensTheCatalogueWithPowerUpTo12Kw)
{
    // The database fixture writes no motors, so the catalogue has to be loaded before F5 is
    // pressed.
    WriteCatalogue(FFolder.Dir(), Catalogue);
    TMainForm form(nullptr);
    form.show();
    QStringList types;
    TModalAnswer answer([&types](QWidget* w) {
        auto* list = qobject_cast<TMotorsListForm*>(w);
        ASSERT_NE(list, nullptr);
        types = Column(list->Grid, 0);
        list->ButtonOk->click();
    });
    // The key goes to the device list, and the modal catalogue is answered while the key press is
    // still being handled. The types are therefore filled in when the checks below run.
    QTest::keyClick(form.ListView1, Qt::Key_F5);
    EXPECT_TRUE(answer.Fired());
    // KB160M4 with 15 kW is above the 12 kW limit, and the 0.55 kW KA71A4 is not listed either.
    EXPECT_EQ(types, QStringList({ "KA100L4", "KB132S4" }));
}

// ---- the motor parameter dialog --------------------------------------------------

const char* const FullMotor = "GROUP=G\n"
                              "PARAM=MOT_P\nADDR=10\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=P\n"
                              "PARAM=MOT_U\nADDR=11\nMOTORDATA=U\n"
                              "PARAM=MOT_I\nADDR=12\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=I\n"
                              "PARAM=MOT_F\nADDR=13\nMODE=FLOAT\nDECIMAL=1\nA=0.1\nMOTORDATA=F\n"
                              "PARAM=MOT_S\nADDR=14\nMOTORDATA=S\n"
                              "PARAM=MOT_PP\nADDR=15\nMOTORDATA=PP\n"
                              "PARAM=MOT_CF\nADDR=16\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=CF\n"
                              "PARAM=MOT2_P\nADDR=20\nMODE=FLOAT\nDECIMAL=2\nA=0.01\nMOTORDATA=P1\n"
                              "PARAM=MOT2_U\nADDR=21\nMOTORDATA=U1\n";

// Runs the dialog against a fake drive at address 3, without a real port. The test picks a
// description with Use, opens the dialog with Open, then compares the fields with the drive's
// registers, the log and the collected boxes.
class MotorParamFormTest : public ::testing::Test
{
protected:
    // Drive is declared before Master, so it is built first; Master needs its factory. The 3 must
    // agree with Context.Address in Use.
    MotorParamFormTest()
        : Drive(3)
        , Master(Drive.Factory())
    {
    }
    void SetUp() override
    {
        Language = "en";
        WriteCatalogue(FFolder.Dir(), Catalogue);
        Master.SetComParam("COM1,115200,N,1");
        // Registers 10 to 16 in the order of FullMotor: power, voltage, current, frequency, speed,
        // pole pairs, cosφ. With A=0.01 the raw 400 reads as 4.00 kW and 860 as 8.60 A; with A=0.1
        // the raw 500 reads as 50.0 Hz.
        const uint16_t values[] = { 400, 400, 860, 500, 1440, 2, 82 };
        for (uint16_t r = 0; r < 7; ++r)
            Drive.Slave().DefineRegister(static_cast<uint16_t>(10 + r), values[r]);
        // The second motor has two registers: 150 reads as 1.50 kW with A=0.01, and 230 is in
        // volts.
        Drive.Slave().DefineRegister(20, 150);
        Drive.Slave().DefineRegister(21, 230);
        SetShowMessageHook([this](const std::string& text) { Messages.push_back(text); });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        SetShowMessageHook(nullptr);
        MotorList().Clear();
    }
    // Parses a description text into a new device and points Context at it. It comes before Open,
    // and is called again to change the description within a test.
    void Use(const std::string& description)
    {
        TKtMemoryStream stream(description);
        // The assignment destroys the device of an earlier call, so Context.Device is set anew
        // below.
        Device = std::make_unique<TKtDevice>();
        TParamParser parser("test", stream, *Device);
        parser.Parse();
        Context.Modbus = &Master;
        Context.Address = 3;
        Context.Device = Device.get();
    }
    // The dialog shown and its first motor loaded.
    std::unique_ptr<TMotorParamForm> Open()
    {
        auto form = std::make_unique<TMotorParamForm>();
        form->SetContext(&Context);
        form->show();
        // The pending events run here so that the load is done before a test reads the fields.
        QCoreApplication::processEvents();
        return form;
    }
    static QString Text(const TMotorParamForm& f, TMotorParamForm::TRowId id)
    {
        return f.Row(id).Edit->Text();
    }
    // Background of the inner line edit, which the dialog sets to EmptyColor to mark a field that
    // cannot be written.
    static QColor Color(const TMotorParamForm& f, TMotorParamForm::TRowId id)
    {
        return f.Row(id).Edit->Editor()->palette().color(QPalette::Base);
    }
    static QStringList Entries(const QComboBox* combo)
    {
        QStringList r;
        for (int i = 0; i < combo->count(); ++i)
            r << combo->itemText(i);
        return r;
    }

    TAppFolderScope FFolder;
    TFakeDrive Drive;
    // Context keeps plain pointers to Master and Device; the fixture owns both. Members are
    // destroyed in reverse order, so Master goes before the Drive it talks to.
    TQuickModbus Master;
    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    std::vector<std::string> Messages;
    TLogCapture Log;
    // Collects the failure boxes with title, text and parent, so the tests can check them without
    // answering each one.
    TFailureBoxes Failures;
};

using R = TMotorParamForm;

TEST_F(MotorParamFormTest, LoadsTheMotorByItsTagsAndOffersTheWriteButton)
{
    Use(FullMotor);
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Motor parameters");
    // The tag's ending gives the motor number: P and U belong to motor 0, P1 and U1 to motor 1.
    EXPECT_EQ(Entries(form->MotorCombo), QStringList({ "M0", "M1" }));
    EXPECT_EQ(form->LoadedMotor(), 0);
    EXPECT_EQ(Text(*form, R::rPower), "4.00");
    EXPECT_EQ(Text(*form, R::rVoltage), "400");
    EXPECT_EQ(Text(*form, R::rCurrent), "8.60");
    EXPECT_EQ(Text(*form, R::rFrequency), "50.0");
    EXPECT_EQ(Text(*form, R::rSpeed), "1440");
    EXPECT_EQ(Text(*form, R::rPolePairs), "2");
    EXPECT_EQ(Text(*form, R::rCosPhi), "0.82");
    EXPECT_EQ(form->Row(R::rCosPhi).ParamName->text(), "MOT_CF");
    EXPECT_EQ(form->Row(R::rFrequency).Caption->text(), "Freqiency");
    EXPECT_EQ(form->Row(R::rPower).Units->text(), "kW");
    EXPECT_NE(Color(*form, R::rPower), TMotorParamForm::EmptyColor);
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    EXPECT_TRUE(Failures.Boxes().empty());
    EXPECT_TRUE(Messages.empty());

    // Motor 1 has power and voltage only, from its own tags.
    form->MotorCombo->setCurrentIndex(1);
    // Choosing the other entry loads that motor at once, without a further button.
    EXPECT_EQ(form->LoadedMotor(), 1);
    for (R::TRowId id : { R::rCurrent, R::rFrequency, R::rSpeed, R::rPolePairs, R::rCosPhi })
        EXPECT_FALSE(form->RowVisible(id)) << id;
    EXPECT_TRUE(form->RowVisible(R::rPower));
    EXPECT_EQ(Text(*form, R::rPower), "1.50");
    EXPECT_EQ(Text(*form, R::rVoltage), "230");
    EXPECT_EQ(form->Row(R::rVoltage).ParamName->text(), "MOT2_U");

    // Emptying a field colours it and takes the write away.
    form->Row(R::rPower).Edit->SetText("");
    // The colour and the button follow the text directly; no events need to run in between.
    EXPECT_EQ(Color(*form, R::rPower), TMotorParamForm::EmptyColor);
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    form->Row(R::rPower).Edit->SetText("2");
    EXPECT_NE(Color(*form, R::rPower), TMotorParamForm::EmptyColor);
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    // A hidden row's empty field does not count.
    form->Row(R::rCosPhi).Edit->SetText("");
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
}

TEST_F(MotorParamFormTest, RowsFollowTheTagsPresent)
{
    Use("GROUP=G\nPARAM=A\nADDR=10\nMOTORDATA=P\nPARAM=B\nADDR=11\nMOTORDATA=U\nPARAM=C\nADDR=12\nMOTORDATA="
        "I\n");
    auto form = Open();
    EXPECT_EQ(Entries(form->MotorCombo), QStringList({ "M0" }));
    for (R::TRowId id : { R::rPower, R::rVoltage, R::rCurrent })
        EXPECT_TRUE(form->RowVisible(id)) << id;
    for (R::TRowId id : { R::rFrequency, R::rSpeed, R::rPolePairs, R::rCosPhi })
        EXPECT_FALSE(form->RowVisible(id)) << id;

    // Only motor 1 is tagged here, so the combo's entry 0 stands for motor 1. Index and motor
    // number must not be mixed up.
    Use("GROUP=G\nPARAM=A\nADDR=20\nMOTORDATA=P1\nPARAM=B\nADDR=21\nMOTORDATA=U1\n");
    form = Open();
    EXPECT_EQ(Entries(form->MotorCombo), QStringList({ "M1" }));
    // This description has no A factor, so register 20 shows its raw 150 and not 1.50 as with
    // FullMotor.
    EXPECT_EQ(Text(*form, R::rPower), "150");
    EXPECT_EQ(Text(*form, R::rVoltage), "230");

    // Without tagged parameters there is nothing to load or write.
    Use("GROUP=G\nPARAM=A\nADDR=10\n");
    form = Open();
    EXPECT_EQ(form->MotorCombo->count(), 0);
    // The handler is called directly below, which tests its own guard whatever the state of the
    // button. An unchanged request count shows that nothing went to the drive.
    const int before = Drive.Slave().Requests();
    form->ButtonWriteClick();
    EXPECT_EQ(Drive.Slave().Requests(), before);
}

TEST_F(MotorParamFormTest, ARefusedReadIsRedLoggedAndReportedOnce)
{
    Use(FullMotor);
    // Registers 14 (MOT_S) and 16 (MOT_CF) answer with Modbus exceptions 4 and 2, so two of the
    // seven reads fail for different reasons.
    Drive.Slave().Faults().ExceptionRegs[14] = 4;
    Drive.Slave().Faults().ExceptionRegs[16] = 2;
    auto form = Open();
    EXPECT_EQ(Text(*form, R::rSpeed), "");
    EXPECT_EQ(Color(*form, R::rSpeed), TMotorParamForm::EmptyColor);
    EXPECT_EQ(Color(*form, R::rCosPhi), TMotorParamForm::EmptyColor);
    // A failed read does not stop the load: the other fields still get their values.
    EXPECT_NE(Color(*form, R::rPower), TMotorParamForm::EmptyColor);
    // One visible empty field is enough to block the write for the whole dialog.
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    // One failure box over the dialog names the parameters not read.
    ASSERT_EQ(Failures.Boxes().size(), 1u);
    EXPECT_EQ(Failures.Boxes()[0].Title, "Motor parameters");
    EXPECT_EQ(Failures.Boxes()[0].Text, "Device read error\nMOT_S, MOT_CF");
    EXPECT_EQ(Failures.Boxes()[0].Parent, form.get());
    EXPECT_TRUE(Messages.empty());
    // The log has a line for each parameter, in row order, while the user sees one box naming
    // both.
    EXPECT_EQ(Log.TextsOf("TMotorParamForm.LoadParam"),
        (std::vector<std::string> { "Read error MOT_S", "Read error MOT_CF" }));
    EXPECT_EQ(form->Row(R::rSpeed).ParamName->text(), "MOT_S");

    // Picking the loaded motor again does nothing.
    form->LoadMotor(0);
    // The two registers still refuse, so a second load would have added another box.
    EXPECT_EQ(Failures.Boxes().size(), 1u);
}

TEST_F(MotorParamFormTest, WriteConvertsWritesAndShowsTheDrivesValue)
{
    Use(FullMotor);
    auto form = Open();
    // Texts are divided by the parameter's factor on writing: 5.5 / 0.01 gives 550, and 0.86 /
    // 0.01 gives 86.
    form->Row(R::rPower).Edit->SetText("5.5");
    form->Row(R::rCosPhi).Edit->SetText("0.86");
    form->Row(R::rPolePairs).Edit->SetText("1");
    // The drive keeps its own limit on the speed.
    Drive.Slave().OnWrite = [this](uint16_t reg, uint16_t value) {
        if (reg == 14 && value > 3000)
            Drive.Slave().SetRegister(14, 3000);
    };
    // 3600 is above the limit, so the hook replaces it with 3000 in the register. The read-back
    // then puts 3000 in the field.
    form->Row(R::rSpeed).Edit->SetText("3600");
    form->ButtonWrite->click();
    // The hook is taken off before the second write below, which is to meet just the refused
    // register.
    Drive.Slave().OnWrite = nullptr;
    EXPECT_EQ(Drive.Slave().Register(10), 550);
    EXPECT_EQ(Drive.Slave().Register(16), 86);
    EXPECT_EQ(Drive.Slave().Register(15), 1);
    // The text typed was "5.5"; "5.50" shows that the field was filled again from the register
    // with the parameter's two decimals.
    EXPECT_EQ(Text(*form, R::rPower), "5.50");
    EXPECT_EQ(Text(*form, R::rSpeed), "3000");
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
    EXPECT_TRUE(Failures.Boxes().empty());

    // A refused write empties the field, is logged and is shown by the
    // caption of its row.
    Drive.Slave().Faults().ExceptionRegs[13] = 4;
    form->Row(R::rFrequency).Edit->SetText("60");
    form->ButtonWrite->click();
    EXPECT_EQ(Text(*form, R::rFrequency), "");
    EXPECT_EQ(Color(*form, R::rFrequency), TMotorParamForm::EmptyColor);
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    EXPECT_EQ(Log.TextsOf("TMotorParamForm.WriteParam"), std::vector<std::string> { "Read error MOT_F" });
    EXPECT_EQ(Failures.Texts(), QStringList { "Freqiency: Write error" });
}

TEST_F(MotorParamFormTest, ATextTheDriveCannotTakeWritesNothingForItsRow)
{
    Use(FullMotor);
    auto form = Open();
    // A register holds 16 bits, so 70000 is above the largest value, 65535, and is refused before
    // anything is sent.
    form->Row(R::rVoltage).Edit->SetText("70000");
    form->Row(R::rCurrent).Edit->SetText("9.10");
    form->ButtonWrite->click();
    EXPECT_EQ(Drive.Slave().Register(11), 400);
    EXPECT_EQ(Drive.Slave().Register(12), 910); // the other rows are written
    // Unlike a write refused by the drive, a text out of range stays in the field so that the user
    // can correct it. The colour marks it although the field is not empty.
    EXPECT_EQ(Text(*form, R::rVoltage), "70000");
    EXPECT_EQ(Color(*form, R::rVoltage), TMotorParamForm::EmptyColor);
    EXPECT_EQ(Failures.Texts(), QStringList { "Voltage: \"70000\" is out of range for MOT_U (0 .. 65535)" });
    EXPECT_EQ(Log.TextsOf("TMotorParamForm.WriteParam"),
        std::vector<std::string> { "Exception : \"70000\" is out of range for MOT_U (0 .. 65535)" });
}

TEST_F(MotorParamFormTest, SelectMotorFillsTheFieldsByTheDrivesVoltage)
{
    // The VRANGE line of the description picks the catalogue's current column. For KA71A4, 220
    // gives 2.60 A, 380 gives 1.50 A, and 690 gives 0.87 A from the 660 V column. Without the line
    // the drive counts as 380 V.
    struct {
        const char* vrange;
        const char* u;
        const char* i;
    } cases[] = {
        { "VRANGE=380\n", "380", "1.50" },
        { "", "380", "1.50" },
        { "VRANGE=690\n", "690", "0.87" },
        { "VRANGE=220\n", "220", "2.60" },
    };
    for (const auto& c : cases) {
        Use(std::string("DEVICE=D\n") + c.vrange + FullMotor);
        auto form = Open();
        TModalAnswer answer([](QWidget* w) {
            auto* list = qobject_cast<TMotorsListForm*>(w);
            ASSERT_NE(list, nullptr);
            // Only the search text filters: every motor is listed.
            EXPECT_EQ(list->Grid->rowCount(), 4);
            list->ButtonOk->click();
        });
        // Counted after the load, so the reads made on opening do not disturb the comparison at
        // the end.
        const int before = Drive.Slave().Requests();
        form->ButtonSelect->click();
        EXPECT_TRUE(answer.Fired());
        EXPECT_EQ(Text(*form, R::rVoltage), c.u) << c.vrange;
        EXPECT_EQ(Text(*form, R::rCurrent), c.i) << c.vrange;
        EXPECT_EQ(Text(*form, R::rPower), "0.55");
        // The speed filled in is the synchronous 1500, not the actual 1390 from the next column.
        EXPECT_EQ(Text(*form, R::rSpeed), "1500");
        EXPECT_EQ(Text(*form, R::rFrequency), "50.0");
        EXPECT_EQ(Text(*form, R::rPolePairs), "2");
        EXPECT_EQ(Text(*form, R::rCosPhi), "0.73");
        EXPECT_EQ(Drive.Slave().Requests(), before); // nothing is written yet
    }
}

// A catalogue motor fills each field as its parameter is coded, so that
// "Write to device" takes every value as filled in.
TEST_F(MotorParamFormTest, SelectMotorFillsEachFieldInItsParametersFormat)
{
    // The same tags as in FullMotor with other codings: three decimals with a factor of 0.001 for
    // power and cosφ, whole numbers for current and frequency.
    Use("GROUP=G\n"
        "PARAM=MOT_P\nADDR=10\nMODE=FLOAT\nDECIMAL=3\nA=0.001\nMOTORDATA=P\n"
        "PARAM=MOT_I\nADDR=12\nMODE=INT\nMOTORDATA=I\n"
        "PARAM=MOT_F\nADDR=13\nMODE=INT\nMOTORDATA=F\n"
        "PARAM=MOT_CF\nADDR=16\nDECIMAL=3\nA=0.001\nMOTORDATA=CF\n");
    auto form = Open();
    TModalAnswer answer([](QWidget* w) { qobject_cast<TMotorsListForm*>(w)->ButtonOk->click(); });
    form->ButtonSelect->click();
    ASSERT_TRUE(answer.Fired());
    // The drive held 400 here, shown as 0.400; the catalogue's 0.55 replaces it with the three
    // decimals of MOT_P.
    EXPECT_EQ(Text(*form, R::rPower), "0.550");
    EXPECT_EQ(Text(*form, R::rCurrent), "2"); // 1.50 A at 380 V, in whole amperes
    EXPECT_EQ(Text(*form, R::rFrequency), "50");
    EXPECT_EQ(Text(*form, R::rCosPhi), "0.730");
    form->ButtonWrite->click();
    EXPECT_TRUE(Failures.Boxes().empty()) << Failures.Texts().join('|').toStdString();
    // 0.550 / 0.001 gives 550 and 0.730 / 0.001 gives 730, while the whole numbers 2 and 50 go out
    // as they are.
    EXPECT_EQ(Drive.Slave().Register(10), 550);
    EXPECT_EQ(Drive.Slave().Register(12), 2);
    EXPECT_EQ(Drive.Slave().Register(13), 50);
    EXPECT_EQ(Drive.Slave().Register(16), 730);
}

TEST_F(MotorParamFormTest, SpinFieldsKeepTheirLimits)
{
    Use(FullMotor);
    auto form = Open();
    // Lowest value and decimals for each field. The decimals agree with DECIMAL in FullMotor, and
    // are 0 where a parameter has none.
    struct {
        R::TRowId id;
        double min;
        int decimals;
    } cases[] = {
        { R::rPower, 0.1, 2 },
        { R::rVoltage, 10, 0 },
        { R::rCurrent, 0.01, 2 },
        { R::rPolePairs, 1, 0 },
        { R::rFrequency, 1, 1 },
        { R::rSpeed, 1, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(form->Row(c.id).Edit->Minimum(), c.min) << c.id;
        EXPECT_EQ(form->Row(c.id).Edit->Decimals(), c.decimals) << c.id;
    }
    EXPECT_DOUBLE_EQ(form->Row(R::rCosPhi).Edit->Maximum(), 1);
    TMotorSpinEdit* cf = form->Row(R::rCosPhi).Edit;
    // cosφ cannot exceed 1, so 1.7 is cut to 1.00. One step is 0.01, so three steps down give
    // 0.97.
    cf->SetValue(1.7);
    EXPECT_EQ(cf->Text(), "1.00");
    cf->stepBy(-3);
    EXPECT_EQ(cf->Text(), "0.97");
    TMotorSpinEdit* volts = form->Row(R::rVoltage).Edit;
    // Values below the minimum are raised to it: 3 V becomes 10.
    volts->SetValue(3);
    EXPECT_EQ(volts->Text(), "10");
    // Letters are refused as they are typed; an empty field is allowed.
    QString text = "12a";
    // validate takes the text and the cursor position by reference, so both have to be variables.
    int pos = 3;
    EXPECT_EQ(volts->validate(text, pos), QValidator::Invalid);
    text = "";
    // Emptying must stay possible while typing; the dialog handles an empty field by its colour
    // and by disabling the write.
    EXPECT_EQ(volts->validate(text, pos), QValidator::Acceptable);
    // A dialog without any context starts with one pole pair, the field's minimum.
    EXPECT_EQ(TMotorParamForm().Row(R::rPolePairs).Edit->Text(), "1");
}

#ifdef KT_LANG_BUILD_DIR
// Built only when the build names the folder of the compiled translations, because the Russian
// catalogue is needed at run time.
TEST_F(MotorParamFormTest, RussianTextsOfBothWindows)
{
    InstallRussianCatalogue();
    Use(FullMotor);
    auto form = Open();
    TMotorsListForm list;
    list.SetFilter(0, 0, 0);
    // Both windows exist before the switch, so they have to change their texts in place, including
    // the grid headers and the details already shown.
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(form->windowTitle(), "Параметры двигателя");
    EXPECT_EQ(form->Row(R::rFrequency).Caption->text(), "Частота");
    EXPECT_EQ(form->ButtonWrite->text(), "Записать в устройство");
    EXPECT_EQ(list.windowTitle(), "Двигатели");
    EXPECT_EQ(list.Grid->horizontalHeaderItem(5)->text(), "Ток при 380 В");
    EXPECT_TRUE(list.DetailsMemo->toPlainText().contains("Мощность : 0.55"));
    // Switching back checks the other direction and also leaves English set for the tests that
    // follow.
    SwitchLanguage("en");
    EXPECT_EQ(form->windowTitle(), "Motor parameters");
    EXPECT_EQ(list.Grid->horizontalHeaderItem(5)->text(), "Current at 380v");
}
#endif

TEST_F(MotorParamFormTest, TheDeviceWindowOpensTheDialogWithItsContext)
{
    std::filesystem::create_directories(FFolder.Dir().File("images"));
    FFolder.Dir().Write("data/devices.list", "SECTION=Drives\nDEVICE=TM\n");
    FFolder.Dir().Write("data/TM.param", std::string("DEVICE=Motor drive\n") + FullMotor);
    // Reads the list and the description from the temporary folder, so both files must have been
    // written by now.
    LoadDevicesDatabase();
    {
        TDeviceForm window;
        // The line and the address are set before the device type is chosen; the dialog later
        // reads the fake drive through this context.
        window.DeviceContext.Modbus = &Master;
        window.SetAddress(3);
        window.show();
        window.SetDeviceType("TM");
        ASSERT_TRUE(window.ActionSetMotorParam->isEnabled());
        QString power;
        TModalAnswer answer([&power](QWidget* w) {
            auto* dialog = qobject_cast<TMotorParamForm*>(w);
            ASSERT_NE(dialog, nullptr);
            // The dialog has only just appeared, so its load must run before the power can be
            // read.
            QCoreApplication::processEvents();
            power = dialog->Row(R::rPower).Edit->Text();
            dialog->ButtonClose->click();
        });
        window.ActionSetMotorParam->trigger();
        EXPECT_TRUE(answer.Fired());
        EXPECT_EQ(power, "4.00");
        window.close();
    }
    // The window is destroyed with the block above, before the devices it showed are removed. The
    // fixture's TearDown does not clear the sections, so the test does.
    DeviceSections().Clear();
}

} // namespace
