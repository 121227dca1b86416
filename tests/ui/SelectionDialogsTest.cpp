/*
 * Tests the dialogs that choose a device type, a set of parameters or a device address, and the
 * functions that fit and load device pictures. The tests on the TTestDatabase fixture expect the
 * types TT1 and TT2 and read their titles, groups and registers back from the widgets. Dialog
 * tests build the dialog directly, drive its public widgets and read the answer through its
 * accessors. No modal loop is entered, so closing is judged from result() and isVisible().
 */
#include "MainTestSupport.h"
#include "UiTestSupport.h"

#include "app/KtStrUtils.h"
#include "ui/dialogs/DeviceAddressDlg.h"
#include "ui/dialogs/DeviceTypeDlg.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/main/DeviceIcon.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace
{

using DeviceTypeDialogTest = TTestDatabase;
using ParamSelectDialogTest = TTestDatabase;
using DeviceIconTest = TTestDatabase;

QString Text(const QTreeWidgetItem* item)
{
    return item->text(0);
}

TEST_F(DeviceTypeDialogTest, TreeHasSectionsWithTypesAndOkOnlyForATypeNode)
{
    TDeviceTypeDialog d;
    // Fatal on purpose of what follows: topLevelItem(0) returns null for an empty tree and the
    // next lines dereference it.
    ASSERT_EQ(d.TreeView1->topLevelItemCount(), 2);
    QTreeWidgetItem* inverters = d.TreeView1->topLevelItem(0);
    EXPECT_EQ(Text(inverters), "Inverters");
    ASSERT_EQ(inverters->childCount(), 1);
    EXPECT_EQ(Text(inverters->child(0)), "Test type one");
    EXPECT_FALSE(inverters->child(0)->icon(0).isNull());
    EXPECT_EQ(Text(d.TreeView1->topLevelItem(1)->child(0)), "Test type two");
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    EXPECT_EQ(d.TypeName(), "");

    d.TreeView1->setCurrentItem(inverters);
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    EXPECT_EQ(d.TypeName(), "");
    d.TreeView1->setCurrentItem(inverters->child(0));
    EXPECT_TRUE(d.ButtonOk->isEnabled());
    // TypeName() gives the database key, TypeTitle() the text shown in the tree. A section has no
    // key, which is why it left the name empty and Ok disabled.
    EXPECT_EQ(d.TypeName(), "TT1");
    EXPECT_EQ(d.TypeTitle(), "Test type one");
}

// The order of the steps matters. "tt2" is tried while nothing is selected, so a loose match would
// show up as a selection; "nothing" is tried after "TT2", so a lost selection would show up as an
// empty name.
TEST_F(DeviceTypeDialogTest, SelectTypeMatchesTheNameExactly)
{
    TDeviceTypeDialog d;
    d.SelectType("tt2"); // other letter case: nothing
    EXPECT_EQ(d.TypeName(), "");
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    d.SelectType("TT2");
    EXPECT_EQ(d.TypeName(), "TT2");
    EXPECT_TRUE(d.ButtonOk->isEnabled());
    d.SelectType("nothing"); // unknown: the selection stays
    EXPECT_EQ(d.TypeName(), "TT2");
}

TEST_F(DeviceTypeDialogTest, DoubleClickOnATypeAcceptsButNotOnASection)
{
    TDeviceTypeDialog d;
    d.show();
    QTreeWidgetItem* section = d.TreeView1->topLevelItem(1);
    d.TreeView1->setCurrentItem(section);
    // Emitting the signal skips the mouse handling that would make the clicked item current, hence
    // the setCurrentItem() call before it.
    emit d.TreeView1->itemDoubleClicked(section, 0);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // result() is Rejected for a dialog that was never closed as well, so only the visibility
    // proves that the double click was ignored.
    EXPECT_TRUE(d.isVisible());
    d.TreeView1->setCurrentItem(section->child(0));
    emit d.TreeView1->itemDoubleClicked(section->child(0), 0);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.TypeName(), "TT2");
}

TEST_F(DeviceTypeDialogTest, EmptyDatabaseGivesAnEmptyTree)
{
    // Has to come before the dialog is built, because the constructor already fills the tree.
    DeviceSections().Clear();
    TDeviceTypeDialog d;
    EXPECT_EQ(d.TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(d.ButtonOk->isEnabled());
}

// The dialog's nodes by their text, for selecting in tests.
QTreeWidgetItem* Node(QTreeWidget* tree, const QString& text)
{
    // Parameters are children of groups, and without MatchRecursive only top-level items would be
    // searched. If a text occurs twice, the first match is taken.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Flattens the tree depth first and indents every item that has a parent, so one list comparison
// checks order and nesting together.
QStringList TreeTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
    return texts;
}

TEST_F(ParamSelectDialogTest, HiddenParametersAndGroupsOnlyInFactoryMode)
{
    const TKtDevice* device = DeviceSections().FindDevice("TT1");
    ASSERT_NE(device, nullptr);
    TParamSelectDialog normal;
    normal.Setup(*device);
    EXPECT_EQ(TreeTexts(normal.TreeView1),
        (QStringList { "G0 : Status", "  P_A : Alpha", "  P_B : Beta", "  P_C : Gamma" }));

    // Set before the second dialog is built and filled. It adds P_H to a group that is already
    // listed, and brings in G1 and G2, which normal mode leaves out together with their
    // parameters.
    FactoryMode = true;
    TParamSelectDialog factory;
    factory.Setup(*device);
    EXPECT_EQ(TreeTexts(factory.TreeView1),
        (QStringList { "G0 : Status", "  P_A : Alpha", "  P_B : Beta", "  P_C : Gamma", "  P_H : Hidden one",
            "G1 : Service", "  Q_A : Quiet", "G2 : Factory", "  R_A : Raw" }));
}

TEST_F(ParamSelectDialogTest, ResultIsTheSelectedAddressesInTreeOrder)
{
    const TKtDevice* device = DeviceSections().FindDevice("TT1");
    ASSERT_NE(device, nullptr);
    TParamSelectDialog d;
    d.Setup(*device);
    QTreeWidget* tree = d.TreeView1;
    // Registers are joined by '\r' with none at the end. Alpha is register 16, Beta and Gamma
    // share 17. A selected group adds nothing, so "G0 : Status" alone gives an empty result.
    struct {
        QStringList select;
        std::string result;
    } cases[] = {
        { {}, "" },
        { { "G0 : Status" }, "" },
        { { "G0 : Status", "P_B : Beta" }, "17" },
        // Same register twice: both appear.
        { { "P_B : Beta", "P_C : Gamma" }, "17\r17" },
        // Clicked last, listed first: the tree decides the order.
        { { "P_C : Gamma", "P_A : Alpha" }, "16\r17" },
    };
    for (const auto& c : cases) {
        // One dialog serves all cases, and setSelected() adds to the selection, so leftovers of
        // the previous case would end up in the result.
        tree->clearSelection();
        for (const QString& text : c.select) {
            QTreeWidgetItem* node = Node(tree, text);
            ASSERT_NE(node, nullptr) << text.toStdString();
            node->setSelected(true);
        }
        EXPECT_EQ(d.SelectedAddresses(), c.result) << c.select.join(',').toStdString();
        EXPECT_EQ(d.ButtonOk->isEnabled(), !c.result.empty()) << c.select.join(',').toStdString();
    }
}

TEST_F(ParamSelectDialogTest, KeysAndShowing)
{
    const TKtDevice* device = DeviceSections().FindDevice("TT1");
    ASSERT_NE(device, nullptr);
    TParamSelectDialog d;
    d.Setup(*device);
    d.show();
    // Showing selects the first node: a group, so Ok stays off.
    QTreeWidgetItem* group = d.TreeView1->topLevelItem(0);
    EXPECT_EQ(d.TreeView1->currentItem(), group);
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    // The initial expansion is recorded, not assumed: Space has to flip it and Return has to flip
    // it back.
    const bool expanded = group->isExpanded();
    QTest::keyClick(d.TreeView1, Qt::Key_Space);
    EXPECT_NE(group->isExpanded(), expanded);
    QTest::keyClick(d.TreeView1, Qt::Key_Return); // a group: toggles, does not close
    EXPECT_EQ(group->isExpanded(), expanded);
    EXPECT_TRUE(d.isVisible());
    // Child 1 of the first group is "P_B : Beta", register 17; on a parameter Return accepts the
    // dialog.
    d.TreeView1->setCurrentItem(group->child(1));
    QTest::keyClick(d.TreeView1, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelectedAddresses(), "17");
}

TEST_F(ParamSelectDialogTest, AddressThatIsNotANumberFailsTheResult)
{
    // The file loads and its parameter is listed; the bad address is noticed only when the result
    // is built. PARAM has no title, so the node reads "X : ".
    FFolder.Dir().Write("data/BAD.param", "DEVICE=Bad\nGROUP=G\nPARAM=X\nADDR=abc\n");
    std::unique_ptr<TKtDevice> device = LoadDevice("BAD");
    ASSERT_TRUE(device);
    TParamSelectDialog d;
    d.Setup(*device);
    Node(d.TreeView1, "X : ")->setSelected(true);
    EXPECT_THROW(d.SelectedAddresses(), EConvertError);
}

TEST(DeviceAddressDialogs, RangeInitialValueAndResult)
{
    TDeviceAddressDialog ask;
    EXPECT_EQ(ask.windowTitle(), "Device address");
    EXPECT_EQ(ask.Address(), 1);
    EXPECT_EQ(ask.AddressEdit->minimum(), 1);
    EXPECT_EQ(ask.AddressEdit->maximum(), 255);
    EXPECT_TRUE(ask.ButtonOk->isDefault());

    TChangeDeviceAddressDialog change(200);
    EXPECT_EQ(change.windowTitle(), "Change device address");
    EXPECT_EQ(change.Address(), 200);
    change.AddressEdit->setValue(300); // the field keeps to 1..255
    EXPECT_EQ(change.NewAddress(), 255);
    // 0 lies below the field's minimum, so the dialog starts at 1.
    TChangeDeviceAddressDialog zero(0);
    EXPECT_EQ(zero.Address(), 1);
}

TEST(DeviceIconFit, KeepsTheAspectRatioCentred)
{
    // The picture is pw by ph, the icon w by h. 100x50 in 64x64 is scaled by 0.64 to 64x32, and
    // the 32 free rows are halved into a top offset of 16. Small pictures grow too: 10x10 in 64x32
    // becomes 32x32. For 300x200 the height 43 leaves 21 rows, and the offset is rounded down to
    // 10.
    struct {
        int pw, ph, w, h;
        QRect expected;
    } cases[] = {
        { 100, 50, 64, 64, QRect(0, 16, 64, 32) },
        { 50, 100, 64, 64, QRect(16, 0, 32, 64) },
        { 10, 10, 64, 32, QRect(16, 0, 32, 32) },
        { 300, 200, 64, 64, QRect(0, 10, 64, 43) }, // 42.67 rounds up
        { 64, 64, 64, 64, QRect(0, 0, 64, 64) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitDeviceIcon(c.pw, c.ph, c.w, c.h), c.expected) << c.pw << "x" << c.ph;
    // A picture without width has no aspect ratio; the answer is an empty rectangle.
    EXPECT_TRUE(FitDeviceIcon(0, 10, 64, 64).isEmpty());
}

TEST_F(DeviceIconTest, PictureIsDrawnFittedIntoATransparentIcon)
{
    QImage wide(100, 50, QImage::Format_RGB32);
    wide.fill(QColor(255, 0, 0));
    ASSERT_TRUE(wide.save(QString::fromStdString(ImagesFolder() + "def.png"), "PNG"));
    // A type outside the database takes the "def" picture.
    const QImage icon = LoadDeviceIcon("NOPE", 64, 64);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    // The 100x50 picture covers rows 16 to 47 of the icon. The probes sit on both sides of each
    // edge: 15 and 48 must be transparent, 16 and 47 red.
    EXPECT_EQ(qAlpha(icon.pixel(32, 15)), 0);
    EXPECT_EQ(icon.pixel(32, 16), qRgb(255, 0, 0));
    EXPECT_EQ(icon.pixel(0, 47), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(icon.pixel(32, 48)), 0);

    // Neither def nor unknown exists: an empty icon of the asked size.
    std::filesystem::remove(ImagesFolder() + "def.png");
    const QImage none = LoadDeviceIcon("NOPE", 48, 32);
    EXPECT_EQ(none.size(), QSize(48, 32));
    // The centre pixel is the one a fitted, centred picture would cover.
    EXPECT_EQ(qAlpha(none.pixel(24, 16)), 0);
}

} // namespace
