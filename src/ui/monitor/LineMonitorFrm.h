// The line monitor window: every frame the master sends and receives, one
// row each, decoded and timed. It hands the master a queueing tap while it
// exists; its 100 ms timer moves what was queued into the table in one
// batch.
#pragma once

#include "comm/FrameQueue.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTimer;
class QToolBar;
class TLineMonitorModel;

class TLineMonitorForm : public QMainWindow
{
    Q_OBJECT
public:
    // `attach` gives the program's master a tap (null detaches it); it is
    // called with the window's tap now and with null when the window goes.
    using TAttach = std::function<void(TFrameTap*)>;
    TLineMonitorForm(QWidget* parent, TAttach attach);
    ~TLineMonitorForm() override;

    TLineMonitorModel* Model() const { return FModel; }
    TFrameQueue& Queue() { return FQueue; }
    // The rows selected (or the current one), tab-separated, one a line.
    QString SelectedText() const;
    // Every shown row, with a header line: tab-separated or CSV.
    std::string RowsText(bool csv) const;
    void SaveTo(const QString& fileName);

    QToolBar* ToolBar1 = nullptr;
    QAction* APause = nullptr;
    QAction* AClear = nullptr;
    QAction* AFollow = nullptr;
    QAction* ACopy = nullptr;
    QAction* ASave = nullptr;
    QLabel* SlaveLabel = nullptr;
    QSpinBox* SlaveEdit = nullptr;
    QCheckBox* ErrorsOnlyBox = nullptr;
    QLineEdit* FilterEdit = nullptr;
    QTableView* FrameGrid = nullptr;
    QLabel* CountLabel = nullptr;
    QTimer* UpdateTimer = nullptr;

public slots:
    void UpdateTimerTimer();
    void ACopyExecute();
    void ASaveExecute();
    void AClearExecute();

protected:
    void changeEvent(QEvent* event) override;
    // The file name for Save; empty when cancelled. Tests override it.
    virtual QString AskSaveFileName();

private:
    void ApplyFilter();
    void ShowCounts();
    void retranslateUi();
    void FitMeaningColumn();

    TAttach FAttach;
    TFrameQueue FQueue;
    TLineMonitorModel* FModel = nullptr;
    uint64_t FDropped = 0;
};
