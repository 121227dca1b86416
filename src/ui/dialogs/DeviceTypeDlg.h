// Picks a device type from the device database: one branch per section,
// one node with the type's picture per type.
#pragma once

#include <QDialog>

#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKtDevice;

class TDeviceTypeDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IconSize = 64;

    explicit TDeviceTypeDialog(QWidget* parent = nullptr);

    // Selects and shows the type of exactly this name; unknown names change
    // nothing.
    void SelectType(const std::string& typeName);
    // The selected type, or null when a section (or nothing) is selected.
    TKtDevice* SelectedDevice() const;
    // The selected type's Name and GetTitle; empty when no type is selected.
    std::string TypeName() const;
    std::string TypeTitle() const;

    QTreeWidget* TreeView1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void TreeView1SelectionChanged();
    void TreeView1DblClick(QTreeWidgetItem* item);
    void retranslateUi();
};
