// Imports a register map (CSV) as a device type: shows what the reader made
// of the table (the columns it recognised, the address rule, the first rows
// with their coding, the errors and warnings by line) before anything is
// written, then writes the description and puts the type into the database.
#pragma once

#include "model/RegisterMap.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TRegisterMapDialog : public QDialog
{
    Q_OBJECT
public:
    // The preview lists this many rows; the rest are counted.
    static constexpr int MaxPreviewRows = 100;

    explicit TRegisterMapDialog(QWidget* parent = nullptr);

    // Reads and shows the map; the type name is proposed from the file name.
    void LoadMap(const std::string& path);
    // Writes the description, lists the type and reloads it into the
    // database. False, with the reason in StatusLabel, when it cannot.
    bool Import();

    const TRegisterMap& Map() const { return FMap; }

    QLabel* FileLabel = nullptr;
    QLabel* ColumnsLabel = nullptr;
    QLabel* RuleLabel = nullptr;
    QTableWidget* RowsGrid = nullptr;
    QListWidget* MessageList = nullptr;
    QLineEdit* TypeEdit = nullptr;
    QLineEdit* TitleEdit = nullptr;
    QCheckBox* ReplaceCheck = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* ButtonImport = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowMap();
    void UpdateState();
    void ButtonImportClick();
    void retranslateUi();

    QLabel* FTypeLabel = nullptr;
    QLabel* FTitleLabel = nullptr;
    TRegisterMap FMap;
    std::string FPath;
    bool FLoaded = false;
};
