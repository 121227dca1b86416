/*
 * Shows the bus traffic as a live table that can be filtered, copied and saved. Frames arrive in
 * FQueue through the tap handed to FAttach; UpdateTimerTimer takes them out in batches and appends
 * them to FModel, and FrameGrid shows the rows that pass the filter. The toolbar's filter widgets
 * all lead to ApplyFilter, while Pause and Follow are only states read when a batch arrives or the
 * filter changes. The tap is attached as the last step of construction and removed in the
 * destructor, so frames come in only while the window is complete.
 */
#include "ui/monitor/LineMonitorFrm.h"

#include "app/KtFiles.h"
#include "app/Logger.h"
#include "ui/app/FileDialogs.h"
#include "ui/app/GridSelection.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/monitor/LineMonitorModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

// Queue and model are built with the same capacity. Widgets and actions get no visible text here;
// retranslateUi supplies it, so that a language change can run the same code again.
TLineMonitorForm::TLineMonitorForm(QWidget* parent, TAttach attach)
    : QMainWindow(parent)
    , FAttach(std::move(attach))
    , FQueue(TLineMonitorModel::DefaultCapacity)
{
    setObjectName("LineMonitorForm");
    setWindowFlag(Qt::Window);
    resize(1000, 520);

    auto make = [this](const char* name, const QKeySequence& key, bool checkable) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setCheckable(checkable);
        return a;
    };
    APause = make("APause", QKeySequence(Qt::Key_F5), true);
    AClear = make("AClear", QKeySequence(Qt::CTRL | Qt::Key_Delete), false);
    AFollow = make("AFollow", QKeySequence(Qt::Key_F6), true);
    AFollow->setChecked(true);
    ACopy = make("ACopy", QKeySequence::Copy, false);
    ASave = make("ASave", QKeySequence::Save, false);
    // APause and AFollow have no slot: their checked state is read when it matters.
    connect(AClear, &QAction::triggered, this, &TLineMonitorForm::AClearExecute);
    connect(ACopy, &QAction::triggered, this, &TLineMonitorForm::ACopyExecute);
    connect(ASave, &QAction::triggered, this, &TLineMonitorForm::ASaveExecute);

    ToolBar1 = addToolBar(QString());
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : { APause, AClear, AFollow, ACopy, ASave })
        ToolBar1->addAction(a);
    ToolBar1->addSeparator();
    SlaveLabel = new QLabel(ToolBar1);
    SlaveLabel->setObjectName("SlaveLabel");
    SlaveEdit = new QSpinBox(ToolBar1);
    SlaveEdit->setObjectName("SlaveEdit");
    // -1 is the minimum, so the box shows its special value text "all" there, and the model's
    // filter takes a negative slave as no restriction. 255 is the highest value an address byte
    // can hold.
    SlaveEdit->setRange(-1, 255);
    SlaveEdit->setValue(-1);
    ErrorsOnlyBox = new QCheckBox(ToolBar1);
    ErrorsOnlyBox->setObjectName("ErrorsOnlyBox");
    FilterEdit = new QLineEdit(ToolBar1);
    FilterEdit->setObjectName("FilterEdit");
    FilterEdit->setClearButtonEnabled(true);
    FilterEdit->setMinimumWidth(160);
    ToolBar1->addWidget(SlaveLabel);
    ToolBar1->addWidget(SlaveEdit);
    ToolBar1->addWidget(ErrorsOnlyBox);
    ToolBar1->addWidget(FilterEdit);
    // Connected only after the starting value is set: setValue(-1) changes the box from 0 and
    // would otherwise call ApplyFilter while FModel and FrameGrid are still null.
    connect(SlaveEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ApplyFilter(); });
    connect(ErrorsOnlyBox, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(FilterEdit, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });

    FModel = new TLineMonitorModel(TLineMonitorModel::DefaultCapacity, this);
    FrameGrid = new QTableView(this);
    FrameGrid->setObjectName("FrameGrid");
    FrameGrid->setModel(FModel);
    FrameGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FrameGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FrameGrid->setWordWrap(false);
    FrameGrid->verticalHeader()->setVisible(false);
    // Fixed row heights: the view never measures a hundred thousand rows.
    FrameGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FrameGrid->verticalHeader()->setDefaultSectionSize(FrameGrid->fontMetrics().height() + 4);
    FrameGrid->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(FrameGrid);

    CountLabel = new QLabel(this);
    CountLabel->setObjectName("CountLabel");
    statusBar()->addWidget(CountLabel, 1);

    UpdateTimer = new QTimer(this);
    UpdateTimer->setInterval(100);
    connect(UpdateTimer, &QTimer::timeout, this, &TLineMonitorForm::UpdateTimerTimer);
    UpdateTimer->start();

    // Every widget and the model must exist by now, as retranslateUi uses them without checks.
    retranslateUi();
    const int widths[] = { 95, 70, 40, 50, 70, 300, 70 };
    // Sets the columns before ColRaw, which stretches as the last section. A caption wider than
    // the preset width wins. The loop also overwrites the width retranslateUi gave the meaning
    // column, so FitMeaningColumn has to run once more after it.
    for (int c = 0; c < TLineMonitorModel::ColRaw; ++c)
        FrameGrid->setColumnWidth(c, std::max(widths[c], FrameGrid->horizontalHeader()->sectionSizeHint(c)));
    FitMeaningColumn();
    // Last, because frames may enter the queue as soon as the tap is handed over.
    if (FAttach)
        FAttach(&FQueue);
}

// The detach belongs in the body: members are destroyed after it, so FQueue still exists while the
// tap is being removed.
TLineMonitorForm::~TLineMonitorForm()
{
    // Detaching waits for an exchange in progress: no frame reaches the
    // queue once this returns.
    if (FAttach)
        FAttach(nullptr);
}

void TLineMonitorForm::retranslateUi()
{
    setWindowTitle(tr("Line monitor"));
    APause->setText(tr("Pause"));
    AClear->setText(tr("Clear"));
    AFollow->setText(tr("Follow newest"));
    ACopy->setText(tr("Copy"));
    ASave->setText(tr("Save ..."));
    SlaveLabel->setText(tr("Slave:"));
    SlaveEdit->setSpecialValueText(tr("all"));
    ErrorsOnlyBox->setText(tr("Errors only"));
    FilterEdit->setPlaceholderText(tr("Filter text"));
    // The view fetches captions and cells from the model on demand, so it has to be told that both
    // have changed; no translated text is stored in the rows.
    emit FModel->headerDataChanged(Qt::Horizontal, 0, TLineMonitorModel::ColCount - 1);
    FModel->Retranslate();
    FitMeaningColumn();
    ShowCounts();
}

// Wide enough for an exception reply with the longest name the language
// gives, the widest sentence a line commonly says; never narrower than the
// user made it.
void TLineMonitorForm::FitMeaningColumn()
{
    // Measures a made-up exception frame through the same FrameMeaning the cells use, once for
    // each code ExceptionName knows. With a margin of 4, a text 240.3 pixels wide needs 241 + 8 =
    // 249 pixels.
    TDecodedFrame f;
    f.Kind = TFrameKind::Exception;
    f.Form = TFrameForm::Exception;
    const QFontMetricsF fm(FrameGrid->font());
    // An item view's text margin on either side of the text.
    const int margin = FrameGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FrameGrid) + 1;
    int width = 0;
    for (int code = 1; code <= 8; ++code) {
        f.Exception = code;
        const double text = fm.horizontalAdvance(TLineMonitorModel::FrameMeaning(f));
        width = std::max(width, static_cast<int>(std::ceil(text)) + 2 * margin);
    }
    if (FrameGrid->columnWidth(TLineMonitorModel::ColMeaning) < width)
        FrameGrid->setColumnWidth(TLineMonitorModel::ColMeaning, width);
}

void TLineMonitorForm::changeEvent(QEvent* event)
{
    // APause is null until the constructor makes it; an event before that must not reach
    // retranslateUi, which would dereference null widgets.
    if (event->type() == QEvent::LanguageChange && APause)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void TLineMonitorForm::UpdateTimerTimer()
{
    // The queue is emptied before the pause is looked at, so it does not fill up during a long
    // pause. FDropped adds up the losses reported at each tick until Clear sets it back to 0.
    std::vector<TFrameRecord> batch = FQueue.Take();
    FDropped += FQueue.TakeDropped();
    // Paused: what passes meanwhile is not kept.
    if (!batch.empty() && !APause->isChecked()) {
        FModel->Append(batch);
        if (AFollow->isChecked())
            FrameGrid->scrollToBottom();
    }
    ShowCounts();
}

void TLineMonitorForm::ShowCounts()
{
    // Kept counts the frames the model holds, shown those that pass the filter; the lost part
    // appears only once something was lost.
    QString text = tr("%1 frames kept, %2 shown").arg(FModel->KeptFrames()).arg(FModel->rowCount());
    if (FDropped > 0)
        text += tr(", %1 lost").arg(FDropped);
    CountLabel->setText(text);
}

void TLineMonitorForm::ApplyFilter()
{
    TMonitorFilter f;
    f.Slave = SlaveEdit->value();
    f.ErrorsOnly = ErrorsOnlyBox->isChecked();
    f.Text = FilterEdit->text().trimmed();
    // SetFilter resets the model, which also drops the selection in the grid, so following has to
    // scroll to the end again.
    FModel->SetFilter(f);
    if (AFollow->isChecked())
        FrameGrid->scrollToBottom();
    ShowCounts();
}

void TLineMonitorForm::AClearExecute()
{
    // Frames still waiting in the queue are not touched and appear at the next tick.
    FModel->Clear();
    FDropped = 0;
    ShowCounts();
}

QString TLineMonitorForm::SelectedText() const
{
    // If no range is found, top stays -1 and the loop does not run, which gives an empty text. The
    // range includes both ends: 2 to 4 gives three lines.
    int top = -1;
    int bottom = -1;
    MainSelectedRange(*FrameGrid, top, bottom);
    QString out;
    for (int row = top; row >= 0 && row <= bottom; ++row) {
        QStringList cells;
        for (int c = 0; c < TLineMonitorModel::ColCount; ++c)
            cells << FModel->CellText(row, c);
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

void TLineMonitorForm::ACopyExecute()
{
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

namespace
{

// Quotes a field only when it holds a comma or a quote, and doubles the quotes inside: 5,"a"
// becomes "5,""a""".
QString CsvField(const QString& s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')))
        return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// Goes by the model's rowCount, so rows hidden by the filter are left out. Header and cells use
// the program's current language, and both formats end lines with CR LF.
std::string TLineMonitorForm::RowsText(bool csv) const
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    auto line = [&](const QStringList& cells) {
        QStringList out;
        for (const QString& c : cells)
            out << (csv ? CsvField(c) : c);
        return ToStd(out.join(sep)) + "\r\n";
    };
    std::string text = line(FModel->Captions());
    for (int row = 0; row < FModel->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < TLineMonitorModel::ColCount; ++c)
            cells << FModel->CellText(row, c);
        text += line(cells);
    }
    return text;
}

void TLineMonitorForm::SaveTo(const QString& fileName)
{
    // The extension alone decides the format: "log.CSV" is written as CSV, any other name as
    // tab-separated text. Exceptions pass to the caller; ASaveExecute turns them into a message.
    const bool csv = fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    SaveFileAtomic(ToStd(fileName), RowsText(csv));
}

QString TLineMonitorForm::AskSaveFileName()
{
    return AskSaveFile(this, tr("Text (*.txt);;CSV (*.csv)"), QStringLiteral("txt"));
}

void TLineMonitorForm::ASaveExecute()
{
    // The rows are gathered only after the name is known, so the file holds what the table shows
    // at that moment.
    const QString name = AskSaveFileName();
    if (name.isEmpty())
        return;
    try {
        SaveTo(name);
    } catch (const std::exception& e) {
        ShowFailure(this, "TLineMonitorForm.ASaveExecute", tr("Save failed"), Utf8(e.what()));
    }
}
