// The register map import from the main window's File menu: the preview of
// what was read, and the type in the device type dialog right after Import.
#include "MainTestSupport.h"
#include "UiTestSupport.h"

#include "app/KtFiles.h"
#include "model/KtDeviceFactory.h"
#include "ui/dialogs/DeviceTypeDlg.h"
#include "ui/dialogs/RegisterMapDlg.h"
#include "ui/main/MainUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

namespace
{

// Answers the file question with a preset name, so that the menu action runs on to the preview
// without a file dialog waiting for a user.
class TImportMainForm : public TMainForm
{
public:
    QString OpenName;

protected:
    QString AskOpenFileName(const QString&) override { return OpenName; }
};

class RegisterMapDlgTest : public TTestDatabase
{
protected:
    std::string File(const std::string& name) const { return FFolder.Dir().File(name); }
};

// Semicolons separate the columns, so the decimal comma in 0,1 is part of its field, while the
// list 0=Off;1=Auto needs quotes to stay in one field.
const char* const kMap = "Register;Name;Description;Unit;Scale;List;Comment\n"
                         "40001;Flow;Flow rate;l/s;0,1;;measured\n"
                         "40002;Mode;Control mode;;;\"0=Off;1=Auto\";\n";

TEST_F(RegisterMapDlgTest, FileMenuImportsAndTheTypeDialogListsTheTypeAtOnce)
{
    FFolder.Dir().Write("pump map.csv", kMap);
    TImportMainForm form;
    form.OpenName = QString::fromStdString(File("pump map.csv"));
    form.show();
    ASSERT_TRUE(form.FileMenu->actions().contains(form.AImportRegisterMap));
    EXPECT_EQ(form.AImportRegisterMap->text(), "Import register map ...");

    // Set up before trigger(), because the preview opens and is answered inside that call.
    TModalAnswer answer([](QWidget* w) {
        auto* d = qobject_cast<TRegisterMapDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Import register map");
        EXPECT_EQ(d->ColumnsLabel->text(),
            "Columns (semicolon separated): Register = address, Name = name, Description = title, Unit = "
            "units, "
            "Scale = scale, List = list, Comment (ignored)");
        EXPECT_EQ(d->RuleLabel->text(), "Addresses: Modicon references: 40001 (4x0001) is register 0");
        ASSERT_EQ(d->RowsGrid->rowCount(), 2);
        EXPECT_EQ(d->RowsGrid->item(0, 1)->text(), "Flow");
        // The map says 40001, which is the first register in Modicon notation, so 40001 - 40001 =
        // 0.
        EXPECT_EQ(d->RowsGrid->item(0, 2)->text(), "0");
        // The scale 0,1 arrives as A=0.1 with one decimal. The second row has a list and no scale,
        // and so becomes an SLIST.
        EXPECT_EQ(d->RowsGrid->item(0, 6)->text(), "FLOAT A=0.1 DECIMAL=1");
        EXPECT_EQ(d->RowsGrid->item(1, 6)->text(), "SLIST 0=Off 1=Auto");
        ASSERT_EQ(d->MessageList->count(), 1);
        EXPECT_EQ(
            d->MessageList->item(0)->text(), "line 1, column \"Comment\": warning: unknown column, ignored");
        // The name proposed from the file name is made a type name.
        EXPECT_EQ(d->TypeEdit->text(), "pump_map");
        d->TypeEdit->setText("PUMP");
        d->TitleEdit->setText("Pump station");
        EXPECT_EQ(d->StatusLabel->text(), "2 parameter(s) will be imported.");
        ASSERT_TRUE(d->ButtonImport->isEnabled());
        d->ButtonImport->click();
    });
    form.AImportRegisterMap->trigger();
    ASSERT_TRUE(answer.Fired());
    EXPECT_TRUE(FileExists(File("data/PUMP.param")));

    // The type dialog is built after the import in the same process, so it shows whether the list
    // in memory was brought up to date and not just the file on disk.
    TDeviceTypeDialog types;
    types.SelectType("PUMP");
    ASSERT_NE(types.SelectedDevice(), nullptr);
    EXPECT_EQ(types.TypeTitle(), "Pump station");
    EXPECT_EQ(types.SelectedDevice()->ParamCount(), 2);
    // The test database has two sections, so the section added by the import is the third, at
    // index 2.
    EXPECT_EQ(types.TreeView1->topLevelItem(2)->text(0), "Imported register maps");
}

TEST_F(RegisterMapDlgTest, MapWithErrorsCannotBeImported)
{
    FFolder.Dir().Write("bad.csv", "address,name,scale\n1,A,0\n2,B,1\n2,C,1\n");
    TRegisterMapDialog d;
    d.LoadMap(File("bad.csv"));
    EXPECT_FALSE(d.ButtonImport->isEnabled());
    EXPECT_EQ(d.StatusLabel->text(), "The map has 2 error(s); nothing can be imported.");
    QStringList messages;
    for (int i = 0; i < d.MessageList->count(); ++i)
        messages << d.MessageList->item(i)->text();
    EXPECT_EQ(messages,
        (QStringList { "line 1: warning: no units column: the parameters have no units",
            "line 2, column \"scale\": the scale is 0",
            "line 4, column \"address\": register 2 (2) is also on line 3" }));
    // Item 0 is the warning, so item 1 is the first error, and errors are shown in red.
    EXPECT_EQ(d.MessageList->item(1)->foreground().color(), QColor(Qt::red));
    // Called directly, past the disabled button: Import() has to refuse by itself and leave no
    // file behind.
    EXPECT_FALSE(d.Import());
    EXPECT_FALSE(FileExists(File("data/bad.param")));
}

TEST_F(RegisterMapDlgTest, ExistingTypeIsReplacedOnlyWhenAsked)
{
    FFolder.Dir().Write("map.csv", "address,name,units\n1,Speed,rpm\n");
    TRegisterMapDialog d;
    d.LoadMap(File("map.csv"));
    // TT1 is already in the test database, as the first type of its first section. Its name blocks
    // the import until ReplaceCheck is ticked.
    d.TypeEdit->setText("TT1");
    EXPECT_FALSE(d.ButtonImport->isEnabled());
    EXPECT_EQ(d.StatusLabel->text(), "The device type TT1 exists already.");
    ASSERT_TRUE(d.ReplaceCheck->isEnabled());
    d.ReplaceCheck->setChecked(true);
    ASSERT_TRUE(d.ButtonImport->isEnabled());
    ASSERT_TRUE(d.Import());
    // Replaced where it was listed, not added a second time.
    EXPECT_EQ(DeviceSections()[0]->Name, "Inverters");
    EXPECT_EQ(DeviceSections()[0]->Items(0)->Name, "TT1");
    // The map has one parameter, so a count of 1 shows that the new contents took the place of the
    // old.
    EXPECT_EQ(DeviceSections()[0]->Items(0)->ParamCount(), 1);
    EXPECT_EQ(DeviceSections().Count(), 2);
    // ReplaceCheck is still ticked here, but it lifts the block for a name in use, not for a name
    // with a blank in it.
    d.TypeEdit->setText("a b");
    EXPECT_FALSE(d.ButtonImport->isEnabled());
    EXPECT_TRUE(d.StatusLabel->text().startsWith("Type name: "));
}

} // namespace
