/*
 * Brings an open device window into the language now in use without rebuilding it. The group tree
 * is rewritten in place and the work list's tree filled again; both tables then have their columns
 * fitted before their views are told to ask the models afresh. The oscilloscope comes last, if the
 * window has one.
 */
#include "ui/device/DeviceRetitle.h"

#include "model/KtParam.h"
#include "ui/app/QtText.h"
#include "ui/device/DeviceFrm.h"
#include "ui/device/ParamColumnTexts.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/WorkListPage.h"
#include "ui/oscilloscope/OscillFrm.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>
#include <QTreeWidget>

namespace
{

void RefreshTable(QTableView* view)
{
    if (!view || !view->model())
        return;
    QAbstractItemModel* model = view->model();
    const int columns = model->columnCount();
    if (columns > 0) {
        emit model->headerDataChanged(Qt::Horizontal, 0, columns - 1);
        // An empty model has no last row to make a valid index from, so only its headers are
        // announced.
        if (model->rowCount() > 0)
            emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, columns - 1));
    }
    view->viewport()->update();
}

} // namespace

void RetitleDeviceWindow(TDeviceForm& form)
{
    if (!form.Device)
        return;
    if (QTreeWidgetItem* root = form.ParTree->topLevelItem(0)) {
        // Setting an item's text makes the tree emit itemChanged; with signals blocked no handler
        // can take the new titles for an edit.
        const QSignalBlocker block(form.ParTree);
        root->setText(0, Utf8(form.Device->GetTitle()));
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* node = root->child(i);
            // A node with no pointer stored under UserRole yields 0 here and keeps its text.
            const auto* group
                = reinterpret_cast<const TKtGroup*>(node->data(0, Qt::UserRole).value<quintptr>());
            if (!group)
                continue;
            const std::string mark = group->Hidden ? "\u2726" : " ";
            node->setText(0, Utf8(mark + group->Name + " : " + group->GetTitle()));
            node->setToolTip(0, node->text(0));
        }
    }
    if (form.WorkListSheet)
        form.WorkListSheet->FillWorkTree();
    const int markWidth = form.Grid->verticalHeader()->defaultSectionSize() - 3;
    FitParamGridColumns(form.Grid, form.Device.get(), markWidth);
    FitWorkGridColumns(form.WorkGrid, form.Device.get(), markWidth);
    RefreshTable(form.Grid);
    RefreshTable(form.WorkGrid);
    if (form.Oscilloscope) {
        form.Oscilloscope->UpdatePanels();
        if (form.Oscilloscope->PaintBox)
            form.Oscilloscope->PaintBox->update();
    }
}
