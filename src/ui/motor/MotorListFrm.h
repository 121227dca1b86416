// The motor catalogue window: the catalogue's motors that pass the filter
// of the caller (supply voltage, current and power limits) and the search
// line, with the details of the selected motor beside them.
#pragma once

#include "motor/MotorList.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

constexpr int MotorGridColumns = 14;

class TMotorsListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMotorsListForm(QWidget* parent = nullptr);

    // Keeps u, i, p for the search line's later runs and fills the grid.
    void SetFilter(double u, double i, double p);
    // The motor of the selected row, or null.
    TMotorListRecord* SelectedMotor() const;
    const TMotorList& View() const { return FView; }

    QTableWidget* Grid = nullptr;
    QLabel* SearchLabel = nullptr;
    QLineEdit* SearchEdit = nullptr;
    QPlainTextEdit* DetailsMemo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void FillGrid();
    void GridSelectionChanged();
    void ShowDetails(const TMotorListRecord* motor);
    void LoadColumnWidths();
    void SaveColumnWidths();

    TMotorList FView { false };
    double FU = 0;
    double FI = 0;
    double FP = 0;
};

// Opens the catalogue modally with the filter u, i, p and an empty search
// text; true when it closed with "Ok" on a motor, whose data for the supply
// voltage u is then in `motor`.
bool SelectMotor(double u, double i, double p, TSelectedMotor& motor, QWidget* parent = nullptr);
