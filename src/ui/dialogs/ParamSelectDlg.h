// Picks one or more parameters of a device type: one branch per group, one
// node per parameter; hidden ones only in factory mode.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKtDevice;
class TKtParam;

class TParamSelectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TParamSelectDialog(QWidget* parent = nullptr);

    // Fills the tree from the description, which must outlive the dialog.
    void Setup(const TKtDevice& device);
    // The register addresses of the selected parameters in tree order, in
    // decimal, joined by carriage returns; empty when none is selected.
    // A selected parameter whose address is not an integer throws
    // EConvertError.
    std::string SelectedAddresses() const;
    // True when at least one selected node is a parameter.
    bool SelectionHasParam() const;

    QTreeWidget* TreeView1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void TreeView1SelectionChanged();
    void TreeView1DblClick();
    void retranslateUi();
};
