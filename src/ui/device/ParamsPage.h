// The device window's "Parameters" page: the drive's groups as a tree and
// the parameters of the chosen group as a table that the refresh thread
// keeps current. The description and the context belong to the window; the
// page shows them.
#pragma once

#include "ui/device/DevicePage.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QSplitter;
class QTableView;
class QTreeWidget;
class TKtDevice;
class TKtParam;
class TParamAccess;
class TParamGridDelegate;
class TParamGridModel;

class TParamsPage : public QWidget, public TDevicePage
{
    Q_OBJECT
public:
    // The tree's width before the settings file has its own.
    static constexpr int ParTreeWidth = 200;

    TParamsPage(TParamAccess* access, QWidget* parent = nullptr);
    ~TParamsPage() override;

    void SetDevice(TKtDevice* device);
    TKtDevice* Device() const { return FDevice; }

    void FillParTree();
    void ShowGroup();
    // The table follows GridParams, scrolled to the top.
    void ResizeGrid();

    // ---- the page as the window sees it ----
    std::vector<TKtParam*> PolledParams() const override;
    void RefreshValues() override;
    TKtParam* CurrentParam() const override;
    void CopyItems() override;
    // The drive's own parameters cannot be removed: cut copies.
    void CutItems() override { CopyItems(); }
    unsigned Commands() const override { return PageEdit; }
    QWidget* FocusWidget() const override;
    void LoadLayout(TIniFile& ini) override;
    void SaveLayout(TIniFile& ini) const override;
    std::string HelpTopic() const override;
    std::string HelpText() const override;

    // Index of the group shown, -1 before the first.
    int CurrentGroup = -1;
    // Rows of the table, row r holding GridParams[r].
    std::vector<TKtParam*> GridParams;

    QSplitter* Splitter1 = nullptr;
    QTreeWidget* ParTree = nullptr;
    QTableView* Grid = nullptr;
    TParamGridModel* GridModel = nullptr;
    TParamGridDelegate* GridDelegate = nullptr;

    // Raised before the rows change (nothing may poll the old rows any
    // more) and after they changed (the window rebuilds its refresh list).
    std::function<void()> OnRowsChanging;
    std::function<void()> OnChange;

private:
    void ParTreeChange();

    TKtDevice* FDevice = nullptr;
};
