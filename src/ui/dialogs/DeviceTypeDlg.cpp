/*
 * Lets the user pick one device type from a two-level tree of sections and types. The constructor
 * builds the widgets, connects them, sets the texts and then fills the tree from the device
 * factory. A type node carries its TKtDevice pointer in Qt::UserRole and a section node carries
 * none, which is how the code tells a valid choice from a heading. Selection changes switch Ok on
 * or off, and the getters read the selection from the tree when called.
 */
#include "ui/dialogs/DeviceTypeDlg.h"

#include "ui/app/TextWidths.h"

#include "model/KtDeviceFactory.h"
#include "ui/main/DeviceIcon.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Reads back the pointer that FormCreate stored as an integer. A section node has no data in this
// role, so the empty QVariant converts to 0 and the result is null. The node does not own the
// device.
TKtDevice* DeviceOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<TKtDevice*>(item->data(0, Qt::UserRole).value<quintptr>());
}

} // namespace

TDeviceTypeDialog::TDeviceTypeDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DeviceTypeDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIconSize(QSize(IconSize, IconSize));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setRootIsDecorated(true);
    // Leaves the double click to TreeView1DblClick, so choosing a type does not also fold or
    // unfold a branch.
    TreeView1->setExpandsOnDoubleClick(false);

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ButtonCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView1);
    layout->addWidget(buttons);
    resize(420, 480);

    connect(
        TreeView1, &QTreeWidget::itemSelectionChanged, this, &TDeviceTypeDialog::TreeView1SelectionChanged);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item, int) { TreeView1DblClick(item); });
    retranslateUi();
    // Has to come after the buttons are created, because FormCreate ends by updating ButtonOk.
    FormCreate();
}

void TDeviceTypeDialog::FormCreate()
{
    for (int s = 0; s < DeviceSectionCount(); ++s) {
        auto* sectionNode = new QTreeWidgetItem(TreeView1);
        sectionNode->setText(0, QString::fromUtf8(DeviceSection(s)->Name.c_str()));
        for (int t = 0; t < DeviceTypeCount(s); ++t) {
            TKtDevice* device = DeviceType(s, t);
            auto* node = new QTreeWidgetItem(sectionNode);
            const QString title = QString::fromUtf8(device->GetTitle().c_str());
            node->setText(0, title);
            node->setToolTip(0, QString::fromUtf8(device->Name.c_str()) + QStringLiteral(" : ") + title);
            node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(device)));
            const QPixmap picture = QPixmap::fromImage(LoadDeviceIcon(device->Name, IconSize, IconSize));
            // The same picture is set for both modes; otherwise Qt would derive a tinted one for
            // the selected row.
            QIcon icon;
            icon.addPixmap(picture, QIcon::Normal);
            icon.addPixmap(picture, QIcon::Selected);
            node->setIcon(0, icon);
        }
    }
    TreeView1->expandAll();
    // The longest type name (Russian ones are long) shows whole.
    const int extra = width() - TreeView1->width();
    if (extra > 0 && TreeWidthForItems(TreeView1) > TreeView1->width())
        resize(TreeWidthForItems(TreeView1) + extra, height());
    // Filling the tree selects nothing and sends no selection signal, so Ok is switched off here
    // until a type is picked.
    TreeView1SelectionChanged();
}

// Compares names exactly, including case, and stops at the first match. Making the node current
// also selects it, so Ok is updated through the selection signal.
void TDeviceTypeDialog::SelectType(const std::string& typeName)
{
    for (int s = 0; s < TreeView1->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = TreeView1->topLevelItem(s);
        for (int t = 0; t < section->childCount(); ++t) {
            QTreeWidgetItem* node = section->child(t);
            const TKtDevice* device = DeviceOf(node);
            if (device && device->Name == typeName) {
                TreeView1->setCurrentItem(node);
                TreeView1->scrollToItem(node);
                return;
            }
        }
    }
}

TKtDevice* TDeviceTypeDialog::SelectedDevice() const
{
    // Single selection mode allows at most one entry, so the first one is the whole answer.
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : DeviceOf(selected.first());
}

std::string TDeviceTypeDialog::TypeName() const
{
    const TKtDevice* device = SelectedDevice();
    return device ? device->Name : std::string();
}

std::string TDeviceTypeDialog::TypeTitle() const
{
    const TKtDevice* device = SelectedDevice();
    return device ? device->GetTitle() : std::string();
}

void TDeviceTypeDialog::TreeView1SelectionChanged()
{
    // Ok is enabled only for a type node, so closing the dialog with Ok means SelectedDevice is
    // not null.
    ButtonOk->setEnabled(SelectedDevice() != nullptr);
}

void TDeviceTypeDialog::TreeView1DblClick(QTreeWidgetItem* item)
{
    // Tests the clicked node as well as the button, since the button reflects the selection and
    // not the item under the mouse. A double click on a section does nothing.
    if (item && DeviceOf(item) && ButtonOk->isEnabled())
        accept();
}

void TDeviceTypeDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TDeviceTypeDialog::retranslateUi()
{
    setWindowTitle(tr("Select device"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
}
