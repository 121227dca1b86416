/*
 * Offers the parameters of a device in a two-level tree with multiple selection and returns the
 * addresses of the chosen ones as text. The constructor leaves the tree empty; Setup fills it, and
 * a further call replaces the contents. Parameter nodes carry a TKtParam pointer in Qt::UserRole
 * and group nodes carry none, so a selected group adds nothing to the result. Double click and
 * Enter confirm by clicking Ok, which is enabled only while a parameter is selected.
 */
#include "ui/dialogs/ParamSelectDlg.h"

#include "app/KtStrUtils.h"
#include "model/KtParam.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace
{

// Null for a group node: it has no data in this role, and the empty QVariant converts to 0. The
// pointer is borrowed from the device given to Setup.
const TKtParam* ParamOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<const TKtParam*>(item->data(0, Qt::UserRole).value<quintptr>());
}

QString NodeText(const std::string& name, const std::string& title)
{
    return QString::fromUtf8((name + " : " + title).c_str());
}

} // namespace

TParamSelectDialog::TParamSelectDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ParamSelectDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setExpandsOnDoubleClick(false);
    // The filter sees keys before the tree does, so it can replace the tree's own handling of
    // Space and Enter.
    TreeView1->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ButtonCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ButtonOk->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView1);
    layout->addWidget(buttons);
    resize(460, 520);

    connect(
        TreeView1, &QTreeWidget::itemSelectionChanged, this, &TParamSelectDialog::TreeView1SelectionChanged);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem*, int) { TreeView1DblClick(); });
    retranslateUi();
    TreeView1SelectionChanged();
}

void TParamSelectDialog::Setup(const TKtDevice& device)
{
    // Also drops the nodes that point into a device from an earlier call.
    TreeView1->clear();
    for (const auto& group : device.Groups) {
        if (!IsShown(*group))
            continue;
        QTreeWidgetItem* groupNode = nullptr;
        for (const auto& param : *group) {
            if (!IsShown(*param))
                continue;
            // The branch is created at its first shown parameter, so a group whose parameters are
            // all hidden leaves no empty branch.
            if (!groupNode) {
                groupNode = new QTreeWidgetItem(TreeView1);
                groupNode->setText(0, NodeText(group->Name, group->GetTitle()));
            }
            auto* node = new QTreeWidgetItem(groupNode);
            node->setText(0, NodeText(param->Name, param->GetTitle()));
            node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(param.get())));
        }
    }
    // Clearing the tree drops the selection without a selection signal, so Ok must be updated by
    // hand.
    TreeView1SelectionChanged();
}

bool TParamSelectDialog::SelectionHasParam() const
{
    for (const QTreeWidgetItem* item : TreeView1->selectedItems())
        if (ParamOf(item))
            return true;
    return false;
}

std::string TParamSelectDialog::SelectedAddresses() const
{
    // Tree order, not the order of clicking.
    std::string result;
    bool first = true;
    // The iterator also visits nodes in collapsed branches, so a selected parameter counts even
    // when it is folded away.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        const TKtParam* param = ParamOf(*it);
        if (!param || !(*it)->isSelected())
            continue;
        // The separator goes before each address but the first: 16, 17 and 40 give 16\r17\r40,
        // with none at the end.
        if (!first)
            result += '\r';
        result += IntToStr(param->AddrValue());
        first = false;
    }
    return result;
}

void TParamSelectDialog::TreeView1SelectionChanged()
{
    ButtonOk->setEnabled(SelectionHasParam());
}

void TParamSelectDialog::TreeView1DblClick()
{
    // Looks at the whole selection, not at the node that was hit. A group selected alone therefore
    // does not close the dialog.
    if (SelectionHasParam())
        ButtonOk->click();
}

bool TParamSelectDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* current = TreeView1->currentItem();
        // Space folds or unfolds the current node and goes no further, so the tree does not use it
        // to change the selection.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (current)
                current->setExpanded(!current->isExpanded());
            return true;
        }
        // Enter on the numeric keypad arrives with KeypadModifier set, so that flag is masked out
        // before testing for other modifiers.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // The current node need not be selected, for example after a Ctrl click, hence the
            // separate test of the selection. On a group, Enter only folds or unfolds.
            if (current && ParamOf(current)) {
                if (SelectionHasParam())
                    ButtonOk->click();
            } else if (current) {
                current->setExpanded(!current->isExpanded());
            }
            // Consumed even when nothing happened; otherwise Enter could reach the dialog and
            // press the default Ok button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TParamSelectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TreeView1->setFocus();
    // Gives the keyboard a starting point without disturbing an existing selection. The first
    // top-level node is a group, so Ok stays disabled.
    if (TreeView1->selectedItems().isEmpty() && TreeView1->topLevelItemCount() > 0)
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TParamSelectDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TParamSelectDialog::retranslateUi()
{
    setWindowTitle(tr("Parameter selection"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
}
