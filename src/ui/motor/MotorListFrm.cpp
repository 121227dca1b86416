/*
 * Shows the catalogue motors that pass a filter in a grid, with a search line below it and the
 * selected motor's details beside it, and hands the chosen motor to the caller. SelectMotor drives
 * it: it sets the filter, runs the dialog modally and takes the chosen record's data while the
 * form still exists. A refill rebuilds FView, and grid row r shows FView[r]; the selection, the
 * details and the Ok button all rest on that match. Column widths are kept in the ini file between
 * openings.
 */
#include "ui/motor/MotorListFrm.h"

#include "app/IniFile.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "ui/app/QtText.h"
#include "ui/app/TextWidths.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

// Creates the widgets without captions, which retranslateUi supplies, and leaves the grid empty:
// rows first come with SetFilter or a change in the search line.
TMotorsListForm::TMotorsListForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MotorsListForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    resize(900, 480);

    Grid = new QTableWidget(0, MotorGridColumns, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Row numbers double as indexes into FView, so rows must stay in the order FillGrid gave them;
    // reordering them by a header click would make SelectedMotor return another motor than the one
    // shown.
    Grid->horizontalHeader()->setSectionsClickable(false);
    Grid->setColumnWidth(0, 110);
    for (int c = 1; c < MotorGridColumns; ++c)
        Grid->setColumnWidth(c, 80);

    SearchLabel = new QLabel(this);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchLabel->setBuddy(SearchEdit);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);

    auto* left = new QWidget(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(SearchLabel);
    searchRow->addWidget(SearchEdit, 1);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Grid, 1);
    leftLayout->addLayout(searchRow);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->addWidget(left);
    Splitter1->addWidget(DetailsMemo);
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    ButtonOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ButtonCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ButtonOk->setDefault(true);
    // The grid starts without rows, so there is nothing to accept until GridSelectionChanged finds
    // a motor.
    ButtonOk->setEnabled(false);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(buttons);

    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { GridSelectionChanged(); });
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { FillGrid(); });

    // The order matters: retranslateUi widens the columns to their captions, then LoadColumnWidths
    // puts the saved widths over that. The other way round, a column saved narrower than its
    // caption would be widened again at the next opening.
    retranslateUi();
    LoadColumnWidths();
}

// Runs from the constructor and again on a language switch, so every widget it touches must exist
// by the time the constructor calls it.
void TMotorsListForm::retranslateUi()
{
    setWindowTitle(tr("Motors"));
    const QString headers[MotorGridColumns] = { tr("Type"), tr("Power"), tr("Sync. speed"), tr("Fact. speed"),
        tr("Current at 220v"), tr("Current at 380v"), tr("Current at 660v"), tr("efficiency %"), tr("cosφ"),
        tr("Ms/Mn"), tr("Mmax/Mn"), tr("Is/In"), tr("Moment of inertia J (N*m2)"), tr("Torque Nm") };
    Grid->setHorizontalHeaderLabels(QStringList(std::begin(headers), std::end(headers)));
    // Each header shows whole in the language in use: columns only widen.
    std::vector<TColumnTexts> columns(MotorGridColumns);
    for (int c = 0; c < MotorGridColumns; ++c)
        columns[static_cast<size_t>(c)].Minimum = Grid->columnWidth(c);
    FitColumnsToTexts(Grid, columns);
    SearchLabel->setText(tr("Search"));
    ButtonOk->setText(tr("Ok"));
    ButtonCancel->setText(tr("Cancel"));
    // The memo holds the captions inside its plain text, so the details are built anew to follow
    // the language.
    ShowDetails(SelectedMotor());
}

void TMotorsListForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TMotorsListForm::SetFilter(double u, double i, double p)
{
    FU = u;
    FI = i;
    FP = p;
    FillGrid();
}

void TMotorsListForm::FillGrid()
{
    // Deselecting comes before FView changes; a row left selected would name a different record as
    // soon as the view is refilled.
    Grid->clearSelection();
    FilterMotorList(MotorList(), FView, FU, FI, FP, ToStd(SearchEdit->text()));
    Grid->setRowCount(FView.Count());
    for (int r = 0; r < FView.Count(); ++r) {
        const TMotorListRecord& m = *FView[r];
        const double numbers[] = { m.Power, m.SyncSpeed, m.FactSpeed, m.I220, m.I380, m.I660, m.Efficiency,
            m.CosPhi, m.MsMn, m.MmaxMn, m.IsIn };
        Grid->setItem(r, 0, new QTableWidgetItem(Utf8(m.Name)));
        // The eleven numbers fill columns 1 to 11 in the order of the headers in retranslateUi:
        // Power lands in 1, IsIn in 11. One more value in the array would run into the fixed
        // columns 12 and 13.
        int c = 1;
        for (double v : numbers)
            Grid->setItem(r, c++, new QTableWidgetItem(Utf8(MotorNumberText(v))));
        Grid->setItem(r, 12, new QTableWidgetItem(Utf8(MotorAdaptiveText(m.Inertia))));
        Grid->setItem(r, 13, new QTableWidgetItem(Utf8(MotorAdaptiveText(m.Torque))));
    }
    if (FView.Count() > 0)
        Grid->selectRow(0);
    // Needed for an empty result: with no row to select there may be no selection signal, yet the
    // details must be cleared and Ok disabled.
    GridSelectionChanged();
}

TMotorListRecord* TMotorsListForm::SelectedMotor() const
{
    const QModelIndexList rows = Grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const int r = rows.first().row();
    // While FillGrid runs, the grid can briefly have more rows than FView has records, hence the
    // check: row 5 with a view of 3 gives null.
    return r >= 0 && r < FView.Count() ? FView[r] : nullptr;
}

void TMotorsListForm::GridSelectionChanged()
{
    const TMotorListRecord* motor = SelectedMotor();
    ButtonOk->setEnabled(motor != nullptr);
    ShowDetails(motor);
}

// Writes one "caption : value" line per field under the motor's name. Pole pairs and frequency
// appear only here, as the grid has no columns for them.
void TMotorsListForm::ShowDetails(const TMotorListRecord* motor)
{
    if (!motor) {
        DetailsMemo->clear();
        return;
    }
    const TMotorListRecord& m = *motor;
    QStringList lines;
    lines << Utf8(m.Name);
    auto add = [&lines](const QString& caption, const std::string& value) {
        lines << caption + QStringLiteral(" : ") + Utf8(value);
    };
    add(tr("Power"), MotorNumberText(m.Power));
    add(tr("Pole pairs"), IntToStr(m.PolePairs));
    add(tr("Sync. speed"), MotorNumberText(m.SyncSpeed));
    add(tr("Fact. speed"), MotorNumberText(m.FactSpeed));
    add(tr("Current at 220v"), MotorNumberText(m.I220));
    add(tr("Current at 380v"), MotorNumberText(m.I380));
    add(tr("Current at 660v"), MotorNumberText(m.I660));
    add(tr("efficiency %"), MotorNumberText(m.Efficiency));
    add(tr("cosφ"), MotorNumberText(m.CosPhi));
    add(tr("Ms/Mn"), MotorNumberText(m.MsMn));
    add(tr("Mmax/Mn"), MotorNumberText(m.MmaxMn));
    add(tr("Is/In"), MotorNumberText(m.IsIn));
    add(tr("Moment of inertia J (N*m2)"), MotorAdaptiveText(m.Inertia));
    add(tr("Torque Nm"), MotorAdaptiveText(m.Torque));
    add(tr("Frequency Hz"), MotorNumberText(m.Frequency));
    DetailsMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

// Reads the keys COLWIDTH0 to COLWIDTH13 with the present width as the default, so a missing key
// changes nothing. An exception is logged and ends the loop; the window still opens, with the
// remaining columns as they were.
void TMotorsListForm::LoadColumnWidths()
{
    try {
        TIniFile ini(IniFileName());
        for (int c = 0; c < MotorGridColumns; ++c)
            Grid->setColumnWidth(
                c, ini.ReadInteger("MOTGRID", "COLWIDTH" + std::to_string(c), Grid->columnWidth(c)));
    } catch (const std::exception& e) {
        LogCaught("TMotorsListForm.FormCreate", e);
    }
}

void TMotorsListForm::SaveColumnWidths()
{
    try {
        TIniFile ini(IniFileName());
        for (int c = 0; c < MotorGridColumns; ++c)
            ini.WriteInteger("MOTGRID", "COLWIDTH" + std::to_string(c), Grid->columnWidth(c));
        ini.UpdateFile();
    } catch (const std::exception& e) {
        // The exception stops here, so done goes on and the dialog closes even when the widths
        // could not be saved.
        LogCaught("TMotorsListForm.FormClose", e);
    }
}

// Accepting and rejecting both end in done, and closing the window counts as rejecting, so this
// one override saves the widths whichever way the dialog ends.
void TMotorsListForm::done(int result)
{
    SaveColumnWidths();
    QDialog::done(result);
}

// Assigns `motor` only on the way to returning true; after a cancel the caller's data is as it
// was.
bool SelectMotor(double u, double i, double p, TSelectedMotor& motor, QWidget* parent)
{
    TMotorsListForm form(parent);
    form.SetFilter(u, i, p);
    if (form.exec() != QDialog::Accepted)
        return false;
    const TMotorListRecord* m = form.SelectedMotor();
    if (!m)
        return false;
    motor = SelectedMotorData(*m, u);
    return true;
}
