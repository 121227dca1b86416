/*
 * Runs the oscilloscope page: it records parameter samples on a timer, draws them into a cached
 * picture and lets the user move through them. Osc holds the channels, the time range and the
 * cursors, Live decides how the view follows a recording or its trigger, and the widgets here show
 * and change both. A change usually ends in RepaintPlot, which marks the picture as outdated; the
 * next paint event draws it, renews PlotLayout for the mouse code and refreshes the measurement
 * table. The channel panels point at objects inside Osc.Channels, so they have to be rebuilt
 * whenever that list changes. FPolled is the parameter list the channels were set up with, and
 * sampling needs exactly that list.
 */
#include "ui/oscilloscope/OscillFrm.h"

#include "app/IniFile.h"
#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtFolders.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"
#include "files/DeviceBackup.h"
#include "model/KtParam.h"
#include "scope/OscMeasure.h"
#include "scope/RecorderFile.h"
#include "ui/app/FileDialogs.h"
#include "ui/app/KtApplication.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/dialogs/ParamSelectDlg.h"
#include "ui/oscilloscope/OscChannelFr.h"
#include "ui/oscilloscope/XAxisFrm.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// The paint area: hands its events to the oscilloscope.
class TOscPlotArea : public QWidget
{
public:
    explicit TOscPlotArea(TOscilloscopeFrame* view)
        : QWidget(view)
        , FView(view)
    {
        setObjectName(QStringLiteral("PaintBox"));
        // Mouse moves must arrive without a pressed button too, as the crosshair follows them.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        // Qt need not clear the background first, because PaintPlot covers the whole widget with
        // its picture; this avoids flicker while recording.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(100, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The handlers run through Guarded because Qt does not support exceptions that leave an
        // event handler.
        Guard([&] { FView->PaintPlot(painter); });
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        Guard([&] { FView->MouseDown(e); });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Guard([&] { FView->MouseMove(e); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        Guard([&] { FView->MouseUp(e); });
    }
    void wheelEvent(QWheelEvent* e) override
    {
        Guard([&] { FView->MouseWheel(e); });
    }
    void enterEvent(QEnterEvent*) override { FView->MouseEnter(); }
    void leaveEvent(QEvent*) override { FView->MouseLeave(); }

private:
    template <class F> static void Guard(F f) { Guarded(f); }
    TOscilloscopeFrame* FView;
};

namespace
{

// The table's column count, the header labels in retranslateUi and the indexes 0 to 9 in
// MeasureTexts belong together and must change together.
constexpr int MeasureColumns = 10;

// Index 0 is cursor 1 in red, index 1 is cursor 2 in blue.
constexpr QRgb CursorColors[2] = { qRgb(255, 0, 0), qRgb(0, 0, 255) };

QColor ToQColor(uint32_t c)
{
    return QColor(OscRed(c), OscGreen(c), OscBlue(c));
}

// Text with its top-left corner at (x, y).
void DrawTextAt(QPainter& painter, int x, int y, const QString& text)
{
    // The rectangle form of drawText places text by its top edge, where the point form would take
    // y as the baseline. Two spare pixels in width keep the last letter from being clipped.
    const QFontMetrics fm = painter.fontMetrics();
    painter.drawText(
        QRect(x, y, fm.horizontalAdvance(text) + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

// A filter of the form the program's dialogs know ("Name (*.x)|*.x|...")
// as Qt writes it.
QString QtFilter(const QString& filter)
{
    // The pieces alternate between name and pattern, and only the names are kept since they carry
    // the pattern in brackets: "CSV files (*.csv)|*.csv|All files (*.*)|*.*" becomes "CSV files
    // (*.csv);;All files (*.*)". A last name without a pattern is dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

// Vertical runs of one colour written to a 32-bit picture a band of 16
// columns (a row's cache line) at a time, 64 rows by 64 rows: written a
// column after the other, each row of a tall run is a cache line of its
// own, which the next column's run then fetches again.
class TColumnFill
{
public:
    // The picture's memory is borrowed and must stay valid until the destructor has run. A null
    // pointer is allowed as long as no run is added. Add expects columns and rows already clipped
    // to the picture, and both y0 and y1 belong to the run.
    TColumnFill(uchar* bits, qsizetype stride, QRgb rgb)
        : FBits(bits)
        , FStride(stride)
        , FRgb(rgb)
    {
    }
    // The last band is still waiting when the caller is done, so the object's end of scope is what
    // completes the drawing.
    ~TColumnFill() { Flush(); }
    void Add(int x, int y0, int y1)
    {
        // A short run costs a few cache lines whichever way: at once.
        if (y1 - y0 < 8) {
            // Runs of up to eight rows end here, and so does a run that clipping has left with y1
            // above y0: the loop in Write then has nothing to do.
            Write(x, y0, y1);
            return;
        }
        // Columns 32 to 47 share band 2, for example; the first column outside the waiting band
        // writes that band out. Runs of one fill have one colour, so writing them in another order
        // gives the same picture.
        if (!FRuns.empty() && (x >> 4) != FBand)
            Flush();
        FBand = x >> 4;
        // The first run of a band sets the row bounds, and later ones can only widen them.
        FTop = FRuns.empty() ? y0 : std::min(FTop, y0);
        FBottom = FRuns.empty() ? y1 : std::max(FBottom, y1);
        FRuns.push_back({ x, y0, y1 });
    }
    void Flush()
    {
        constexpr int tileRows = 64;
        // Rows 10 to 150 are written as 10 to 73, 74 to 137 and 138 to 150. Each run is cut to the
        // current tile; a run that does not reach it gets a start below its end, and Write does
        // nothing for it.
        for (int top = FTop; !FRuns.empty() && top <= FBottom; top += tileRows) {
            const int bottom = std::min(FBottom, top + tileRows - 1);
            for (const TRun& r : FRuns)
                Write(r.X, std::max(r.Y0, top), std::min(r.Y1, bottom));
        }
        FRuns.clear();
    }

private:
    void Write(int x, int y0, int y1)
    {
        // The offset is calculated in qsizetype, since rows times stride could overflow an int in
        // a large picture.
        uchar* row = FBits + static_cast<qsizetype>(y0) * FStride
            + static_cast<qsizetype>(x) * static_cast<qsizetype>(sizeof(QRgb));
        for (int y = y0; y <= y1; ++y, row += FStride)
            *reinterpret_cast<QRgb*>(row) = FRgb;
    }

    struct TRun {
        int X, Y0, Y1;
    };
    uchar* FBits;
    qsizetype FStride;
    QRgb FRgb;
    std::vector<TRun> FRuns;
    int FBand = 0;
    int FTop = 0;
    int FBottom = 0;
};

} // namespace

// CreateControls has to come first, because the calls after it use the widgets. The timer starts
// last: its tick uses XAxisFrame without a null test, and that frame exists only after
// RebuildPanels.
TOscilloscopeFrame::TOscilloscopeFrame(QWidget* owner, TDeviceContext& context)
    : TFileFrame(owner)
    , FContext(context)
{
    setObjectName(QStringLiteral("Oscilloscope"));
    setFocusPolicy(Qt::StrongFocus);
    CreateControls();
    Osc.Device = context.Device;
    Osc.ScaleX = 1000.0;
    Osc.OffsetX = 0;
    ClearData();
    MouseMode = 0;
    retranslateUi();
    RebuildPanels();
    UpdatePanels();
    SamplingTimer->start();
}

TOscilloscopeFrame::~TOscilloscopeFrame()
{
    // The device window's refresh list and context may be gone already.
    SamplingTimer->stop();
    OnPolledChange = nullptr;
}

void TOscilloscopeFrame::CreateControls()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    layout->addWidget(Splitter);

    PlotSplitter = new QSplitter(Qt::Vertical, Splitter);
    PlotSplitter->setObjectName(QStringLiteral("PlotSplitter"));
    PaintBox = new TOscPlotArea(this);
    PlotSplitter->addWidget(PaintBox);
    MeasureGrid = new QTableWidget(0, MeasureColumns, PlotSplitter);
    MeasureGrid->setObjectName(QStringLiteral("MeasureGrid"));
    MeasureGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MeasureGrid->setSelectionMode(QAbstractItemView::NoSelection);
    MeasureGrid->setFocusPolicy(Qt::NoFocus);
    MeasureGrid->verticalHeader()->hide();
    MeasureGrid->verticalHeader()->setDefaultSectionSize(MeasureGrid->fontMetrics().height() + 4);
    MeasureGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    MeasureGrid->setMinimumHeight(40);
    PlotSplitter->addWidget(MeasureGrid);
    PlotSplitter->setStretchFactor(0, 1);
    PlotSplitter->setStretchFactor(1, 0);
    PlotSplitter->setCollapsible(0, false);
    PlotSplitter->setSizes({ 600, 110 });
    Splitter->addWidget(PlotSplitter);

    SidePanel = new QWidget;
    SidePanel->setObjectName(QStringLiteral("SidePanel"));
    SidePanel->setMinimumWidth(229);
    auto* side = new QVBoxLayout(SidePanel);
    side->setContentsMargins(2, 2, 2, 2);
    ScrollBox = new QScrollArea(SidePanel);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QWidget;
    PanelLayout = new QVBoxLayout(box);
    PanelLayout->setContentsMargins(0, 0, 0, 0);
    PanelLayout->setSpacing(2);
    // The stretch stays the last item and pushes the panels to the top. The other widgets are
    // inserted by index from the top: axis panel at 0, trigger panel at 1, channel panels from 2.
    PanelLayout->addStretch();
    ScrollBox->setWidget(box);
    // Whenever the panels' layout changes (a new language, new channels),
    // the box is measured again.
    box->installEventFilter(this);
    side->addWidget(ScrollBox, 1);
    CreateTriggerControls();

    // Two rows: the three commands with texts do not fit beside each other
    // in the panel's width in every language.
    auto* bar = new QVBoxLayout;
    bar->setSpacing(1);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    for (QHBoxLayout* row : { row1, row2 }) {
        row->setSpacing(1);
        bar->addLayout(row);
    }
    auto makeButton = [this](QHBoxLayout* row, const char* name) {
        auto* b = new QToolButton(SidePanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(b);
        return b;
    };
    FitViewButton = makeButton(row1, "FitViewButton");
    AddChannelButton = makeButton(row1, "AddChannelButton");
    ScreenshotButton = makeButton(row2, "ScreenshotButton");
    HandButton = makeButton(row2, "HandButton");
    Cursor1Button = makeButton(row2, "Cursor1Button");
    Cursor2Button = makeButton(row2, "Cursor2Button");
    row1->addStretch();
    row2->addStretch();
    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    // The button ids follow the order of this list and are the values of MouseMode: 0 drags the
    // view, 1 and 2 move the cursors.
    int mode = 0;
    for (QToolButton* b : { HandButton, Cursor1Button, Cursor2Button }) {
        b->setCheckable(true);
        modes->addButton(b, mode++);
    }
    HandButton->setChecked(true);
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) { SetMouseMode(id); });
    side->addLayout(bar);

    ScreenshotMenu = new QMenu(this);
    ScreenshotMenu->setObjectName(QStringLiteral("ScreenshotMenu"));
    // The index k stands for the same size here, in ScreenshotSize and in the action texts that
    // retranslateUi sets, so the three must keep one order.
    for (int k = 0; k < 3; ++k)
        connect(ScreenshotMenu->addAction(QString()), &QAction::triggered, this, [this, k] {
            try {
                SaveScreenshot(k);
            } catch (const std::exception& e) {
                TKtApplication::HandleException(e);
            }
        });
    ScreenshotButton->setMenu(ScreenshotMenu);
    ScreenshotButton->setPopupMode(QToolButton::InstantPopup);

    StartButton = new QPushButton(SidePanel);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    side->addWidget(StartButton);
    Splitter->addWidget(SidePanel);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setCollapsible(1, false);

    connect(FitViewButton, &QToolButton::clicked, this, [this] { FitAll(); });
    connect(AddChannelButton, &QToolButton::clicked, this, [this] {
        try {
            AddChannelButtonClick();
        } catch (const std::exception& e) {
            TKtApplication::HandleException(e);
        }
    });
    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });

    SamplingTimer = new QTimer(this);
    SamplingTimer->setObjectName(QStringLiteral("SamplingTimer"));
    SamplingTimer->setInterval(50);
    connect(SamplingTimer, &QTimer::timeout, this, [this] {
        SamplingTimer->stop(); // ticks never overlap
        try {
            SamplingTimerTimer();
        } catch (const std::exception& e) {
            LogCaught("TOscilloscopeFrame.Timer1Timer", e);
        }
        // Reached after a logged exception too, so one failed tick does not end the sampling. The
        // next tick comes 50 ms after this one's work is done, not 50 ms after it began.
        SamplingTimer->start();
    });
}

void TOscilloscopeFrame::retranslateUi()
{
    FitViewButton->setText(tr("Fit view"));
    FitViewButton->setToolTip(tr("Fit view. Ctrl-F"));
    AddChannelButton->setText(tr("Add channel ..."));
    AddChannelButton->setToolTip(tr("Add channel ..."));
    ScreenshotButton->setText(tr("Save screenshot..."));
    ScreenshotButton->setToolTip(tr("Save screenshot..."));
    HandButton->setText(QStringLiteral("H"));
    HandButton->setToolTip(tr("Hand scroll"));
    Cursor1Button->setText(QStringLiteral("1"));
    Cursor1Button->setToolTip(tr("Move cursor 1"));
    Cursor2Button->setText(QStringLiteral("2"));
    Cursor2Button->setToolTip(tr("Move cursor 2"));
    StartButton->setToolTip(QStringLiteral("F9"));
    const QList<QAction*> sizes = ScreenshotMenu->actions();
    sizes[0]->setText(tr("Big (1920x1080)"));
    sizes[1]->setText(tr("Medium (1024x768)"));
    sizes[2]->setText(tr("Small (640x480)"));
    TriggerTitle->setText(tr("Trigger"));
    TrigModeLabel->setText(tr("Mode"));
    TrigModeCombo->setToolTip(tr("Auto: follow while nothing triggers. Normal: the last trigger's window. "
                                 "Single: stop after the first trigger's window"));
    TrigChannelLabel->setText(tr("Channel"));
    TrigEdgeLabel->setText(tr("Edge"));
    TrigLevelLabel->setText(tr("Level"));
    TrigLevelEdit->setToolTip(tr("Trigger level in the channel's units"));
    TrigPreLabel->setText(tr("Pre-trigger"));
    TrigPreEdit->setToolTip(tr("Share of the window before the trigger"));
    ArmButton->setText(tr("Arm"));
    ArmButton->setToolTip(tr("Arm the trigger. F11"));
    SingleButton->setText(tr("Single"));
    SingleButton->setToolTip(tr("One trigger, then stop. F12"));
    FollowCheck->setText(tr("Follow"));
    FollowCheck->setToolTip(tr("Follow the newest sample"));
    LiveButton->setText(tr("Live"));
    LiveButton->setToolTip(tr("Back to the newest samples"));
    MeasureGrid->setHorizontalHeaderLabels({ tr("Channel"), tr("Δt, s"), tr("Cursor 1"), tr("Cursor 2"),
        tr("Min"), tr("Max"), tr("Mean"), tr("P-P"), tr("Rise, ms"), tr("Overshoot, %") });
    // Titles come from the description in the language now chosen.
    for (const auto& channel : Osc.Channels) {
        // Caught for each channel, so one that cannot be looked up keeps its old title and the
        // others still get theirs.
        try {
            Osc.UpdateChannelInfo(*channel);
        } catch (const std::exception& e) {
            LogCaught("TOscilloscopeFrame.retranslateUi", e);
        }
    }
    for (TOscChannelFrame* panel : ChannelFrames)
        panel->UpdateButtonTitle();
    // Must follow the title updates above, because it copies the channels' titles into the
    // trigger's list.
    FillTriggerCombos();
    UpdateLiveButtons();
    RepaintPlot();
    UpdateButtons();
    FitSidePanel();
    // The panels below take the new language in their own change events,
    // which may come after this one: measure again once they have.
    QMetaObject::invokeMethod(
        this, [this] { FitSidePanel(); }, Qt::QueuedConnection);
}

void TOscilloscopeFrame::FitSidePanel()
{
    // The scrolling box shows no horizontal scroll bar, so it must be as
    // wide as its panels need; the panel as wide as the box, the button
    // bar and the start button need (and at least 229).
    QWidget* box = ScrollBox->widget();
    // Pending layout changes are carried out first; otherwise the size hint below could still be
    // that of the old texts.
    box->layout()->activate();
    // The vertical scroll bar's width is added whether or not it is shown, so its appearance does
    // not cover the panels: a box of 240 with a bar of 16 and a frame of 1 needs 258.
    const int boxWidth = box->minimumSizeHint().width() + ScrollBox->verticalScrollBar()->sizeHint().width()
        + 2 * ScrollBox->frameWidth();
    ScrollBox->setMinimumWidth(boxWidth);
    QLayout* side = SidePanel->layout();
    // Drops the sizes the layout has cached, so that the new minimum width of the scroll box
    // counts in the next line.
    side->invalidate();
    SidePanel->setMinimumWidth(std::max(229, side->minimumSize().width()));
}

// Watches for layout requests in the scrolled box. FFitQueued folds a burst of them into one
// measurement, which runs from the event loop after the box has handled the request itself. The
// event is passed on to the base class in either case.
bool TOscilloscopeFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (ScrollBox && watched == ScrollBox->widget() && event->type() == QEvent::LayoutRequest
        && !FFitQueued) {
        FFitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the measurement, so a layout request that comes during it can
                // queue another one.
                FFitQueued = false;
                FitSidePanel();
            },
            Qt::QueuedConnection);
    }
    return TFileFrame::eventFilter(watched, event);
}

void TOscilloscopeFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    TFileFrame::changeEvent(event);
}

// The F9 texts appear once a recording has been started on this page; until then the button just
// says "Start". Adding a channel is blocked during a recording, which AddChannelButtonClick checks
// as well.
void TOscilloscopeFrame::UpdateButtons()
{
    if (Osc.Running)
        StartButton->setText(tr("F9 - Stop"));
    else if (FStarted)
        StartButton->setText(tr("F9 - Start"));
    else
        StartButton->setText(tr("Start"));
    AddChannelButton->setEnabled(!Osc.Running);
}

// ---- sampling ------------------------------------------------------------------

void TOscilloscopeFrame::SetDevice(const TKtDevice* device)
{
    Log("TOscilloscopeFrame.SetDevice", "");
    try {
        FContext.Device = const_cast<TKtDevice*>(device);
        // The old description's parameters must not stay in the poll list.
        StopRecording();
        // The panels hold pointers to channels, and the list could have changed before the
        // exception came. They are therefore rebuilt from what is there now, before the outer
        // handler logs the failure; the caller does not see the exception.
        try {
            Osc.SetDevice(device);
        } catch (...) {
            RebuildPanels();
            UpdatePanels();
            RepaintPlot();
            throw;
        }
        RepaintPlot();
        // A new device brings its own trigger settings, loaded after the panels so that the
        // channel list can be matched with the saved address. Without a device the existing panels
        // are only refreshed.
        if (device) {
            RebuildPanels();
            UpdatePanels();
            LoadTriggerLayout();
            Log("TOscilloscopeFrame.SetDevice", "Done");
        } else {
            UpdatePanels();
        }
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.SetDevice", e);
    }
}

void TOscilloscopeFrame::ClearData()
{
    Osc.ClearData();
    RepaintPlot();
}

// FPolled is replaced before the callback runs, so a listener that reads the list gets the new
// one.
void TOscilloscopeFrame::BuildPollList()
{
    FPolled = Osc.BuildPollList();
    if (OnPolledChange)
        OnPolledChange();
}

void TOscilloscopeFrame::StartRecording()
{
    // The list is filled locally and taken over only on success. A start that Osc refuses leaves
    // the polled list, the live state and FStarted as they were, and just the buttons are
    // refreshed.
    std::vector<TKtParam*> list;
    if (Osc.StartRecording(KtTickCount(), list)) {
        FPolled = std::move(list);
        if (OnPolledChange)
            OnPolledChange();
        Live.Start();
        FStarted = true;
        UpdatePanels();
        RepaintPlot();
    }
    UpdateButtons();
}

// Can be called when nothing is being recorded, as SetDevice and LoadFromFile do: if Osc reports
// no change, panels and plot are left alone. The live buttons are refreshed too, because
// LiveButton is enabled only while recording.
void TOscilloscopeFrame::StopRecording()
{
    if (Osc.StopRecording()) {
        UpdatePanels();
        RepaintPlot();
    }
    UpdateButtons();
    UpdateLiveButtons();
}

void TOscilloscopeFrame::ToggleRecording()
{
    if (Osc.Running)
        StopRecording();
    else
        StartRecording();
}

void TOscilloscopeFrame::StartButtonClick()
{
    if (Osc.Running) {
        StopRecording();
        SetPanelButtonsEnabled(true);
    } else {
        SetPanelButtonsEnabled(false);
        StartRecording();
    }
}

// AddChannelButton is also set by UpdateButtons from the running state, so whichever of the two
// runs last decides for it.
void TOscilloscopeFrame::SetPanelButtonsEnabled(bool enabled)
{
    AddChannelButton->setEnabled(enabled);
    for (TOscChannelFrame* panel : ChannelFrames)
        panel->ChannelButton->setEnabled(enabled);
}

void TOscilloscopeFrame::SamplingTimerTimer()
{
    // The samples are taken from the list the channels were set up with,
    // whatever the refresh list holds at the moment.
    if (!Osc.Running)
        return;
    // A tick for which Sample returns false costs no repaint. Otherwise the axis panel and the
    // plot are refreshed; the channel panels have nothing new to show until the recording stops.
    if (Osc.Sample(FPolled)) {
        if (Live.Step()) {
            // Single: its window is complete. Stopping fits the whole
            // recording; the trigger's window is what was asked for.
            StopRecording();
            SetPanelButtonsEnabled(true);
            // Has to come after StopRecording, whose fit would otherwise replace the window chosen
            // here.
            Live.PlaceTriggerWindow();
            UpdatePanels();
        }
        XAxisFrame->UpdateValues();
        RepaintPlot();
    }
}

// Nothing to do, since the sampling timer already refreshes the axis panel and the plot.
void TOscilloscopeFrame::RefreshValues() { }

TPageFileType TOscilloscopeFrame::FileType() const
{
    // The name is only marked for translation in the TDeviceForm context and returned
    // untranslated, so whoever shows it must translate it in that context.
    return { QT_TRANSLATE_NOOP("TDeviceForm", "Recorder file"), "*.ktr" };
}

std::string TOscilloscopeFrame::SaveName(const std::string& deviceName) const
{
    return DefaultFileName(deviceName, ".ktr");
}

// Leaves addresses untouched unless the dialog is accepted. False covers both a cancelled dialog
// and a page without a device.
bool TOscilloscopeFrame::SelectParams(std::string& addresses)
{
    if (!Osc.Device)
        return false;
    TParamSelectDialog dialog(this);
    dialog.Setup(*Osc.Device);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    addresses = dialog.SelectedAddresses();
    return true;
}

void TOscilloscopeFrame::AddChannelButtonClick()
{
    if (Osc.Running)
        return;
    std::string addresses;
    if (!SelectParams(addresses))
        return;
    // The dialog's addresses come as one text separated by carriage returns. Empty pieces are
    // skipped, so "100\r205\r" adds the channels 100 and 205 and nothing for the end.
    for (const std::string& piece : SplitString(addresses, '\r'))
        if (!piece.empty())
            Osc.AddAddressChannel(StrToInt(piece), RandomOscColor());
    BuildPollList();
    RebuildPanels();
    UpdatePanels();
    RepaintPlot();
}

bool TOscilloscopeFrame::ConfirmDelete(const std::string& title)
{
    return AskUser(this, QMessageBox::Question, tr("Delete channel"),
               tr("Are your sure to delete channel") + "\r" + Utf8(title),
               QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

// Removes a channel in a queued call. That call keeps the channel's address and not the panel's,
// because the panel could be rebuilt before it runs.
void TOscilloscopeFrame::DeleteChannel(TOscChannelFrame* panel)
{
    if (Osc.Running || !panel)
        return;
    const TOscChannel* channel = panel->Channel();
    // After the click that asked for it: the panel goes with the channel.
    QMetaObject::invokeMethod(
        this,
        [this, channel] {
            try {
                // The captured pointer is only compared with the list and not followed, so it does
                // no harm if the channel has gone meanwhile; index then stays -1.
                int index = -1;
                for (int i = 0; i < Osc.Channels.Count(); ++i)
                    if (Osc.Channels[i] == channel)
                        index = i;
                // The state is tested again because a recording may have started since the click.
                // The last channel is never deleted, so this command cannot leave the page without
                // one.
                if (Osc.Running || Osc.Channels.Count() <= 1 || index < 0)
                    return;
                if (!ConfirmDelete(Osc.Channels[index]->Title))
                    return;
                Osc.Channels.Delete(index);
                BuildPollList();
                RebuildPanels();
                UpdatePanels();
                RepaintPlot();
            } catch (const std::exception& e) {
                TKtApplication::HandleException(e);
            }
        },
        Qt::QueuedConnection);
}

void TOscilloscopeFrame::ChangeChannelParam(TOscChannelFrame* panel)
{
    // A register changed in the middle of a recording would mix two
    // registers' samples in one trace.
    if (Osc.Running || !panel || !panel->Channel())
        return;
    try {
        std::string addresses;
        if (!SelectParams(addresses))
            return;
        const int32_t address = StrToInt(addresses); // one parameter only
        TOscChannel* channel = panel->Channel();
        channel->Address = address;
        // If the description has no parameter at the new address, the channel keeps its former
        // signedness.
        if (const TKtParam* param = Osc.ParamOf(*channel))
            channel->Signed = param->Signed;
        // This also renews the channel's title through UpdateButtonTitle, and the legend picks it
        // up with the repaint below.
        panel->UpdateControls();
        RepaintPlot();
    } catch (const std::exception& e) {
        LogCaught("TOscChannelFrame.ChannelButtonClick", e);
    }
}

// ---- files -------------------------------------------------------------------------

void TOscilloscopeFrame::TellFailure(const QString& title, const QString& text)
{
    ShowFailure(this, nullptr, title, text);
}

// Callers take an empty result as a cancelled dialog and write nothing.
std::string TOscilloscopeFrame::AskSaveFileName(
    const QString& filter, const QString& defaultSuffix, const QString& defaultName)
{
    return ToStd(AskSaveFile(this, QtFilter(filter), defaultSuffix, defaultName));
}

void TOscilloscopeFrame::LoadFromFile(const std::string& name)
{
    // The loader works on the channels the timer samples into, so the recording has to end first.
    StopRecording();
    try {
        const TRecorderLoad result = LoadRecorderFile(name, Osc);
        // An invalid tag and a reading error are both told to the user, but neither ends the
        // method: what the loader did put into Osc is shown, under the file's name.
        if (!result.TagValid)
            TellFailure(tr("Open file"), tr("Invalid file"));
        if (!result.Error.empty()) {
            Log("TOscilloscopeFrame.LoadFromFile Exception", result.Error);
            TellFailure(tr("Open file"), "Exception " + Utf8(result.Error));
        }
        SetFileName(name);
    } catch (const std::exception& e) {
        Log("TOscilloscopeFrame.LoadFromFile Exception", e.what());
        TellFailure(tr("Open file"), "Exception " + Utf8(e.what()));
    }
    // Done after a failure too. The loader could have replaced channels before it failed, and
    // panels pointing at the old ones must not remain.
    BuildPollList();
    RebuildPanels();
    UpdatePanels();
    RepaintPlot();
}

void TOscilloscopeFrame::SaveToFile(const std::string& name)
{
    try {
        SaveRecorderFile(name, Osc);
        SetFileName(name);
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.SaveToFile", e);
        TellFailure(tr("Save file"), "Exception " + Utf8(e.what()));
    }
}

void TOscilloscopeFrame::ExportCSV()
{
    const std::string name = AskSaveFileName(
        QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"), QStringLiteral("csv"), {});
    if (!name.empty())
        ExportCSVTo(name);
}

void TOscilloscopeFrame::ExportCSVTo(const std::string& name)
{
    try {
        // Coefficients take the values already read: an export of thousands
        // of rows must not ask the drive for each of them.
        TCachedParamAccess cached(FContext.Device);
        ExportRecorderCsv(name, Osc.Channels, Osc.Device, &cached);
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.ExportCSV", e);
        TellFailure(tr("Export CSV file"), "Exception " + Utf8(e.what()));
    }
}

QSize TOscilloscopeFrame::ScreenshotSize(int k)
{
    static const QSize sizes[3] = { { 1920, 1080 }, { 1024, 768 }, { 640, 480 } };
    // An index outside the list takes the nearest entry: 5 gives 640x480 and -1 gives 1920x1080.
    return sizes[std::clamp(k, 0, 2)];
}

void TOscilloscopeFrame::SaveScreenshot(int k)
{
    const std::string name = AskSaveFileName(
        QStringLiteral("Bitmap image (*.bmp)|*.bmp"), QStringLiteral("bmp"), QStringLiteral("default.bmp"));
    if (!name.empty())
        SaveScreenshotTo(k, name);
}

void TOscilloscopeFrame::SaveScreenshotTo(int k, const std::string& name)
{
    try {
        const QImage image = RenderPlot(ScreenshotSize(k));
        // The picture is encoded in memory first, so a failed encoding leaves an existing file of
        // that name untouched; the file is written only once all bytes are there.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "BMP"))
            throw EFileError("The picture could not be written");
        SaveFileAtomic(name, std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.SaveScreenshot", e);
        TellFailure(tr("Save screenshot"), "Exception " + Utf8(e.what()));
    }
}

// ---- drawing -----------------------------------------------------------------------

TPlotLayout TOscilloscopeFrame::LayoutPlot(QPainter& painter, QSize size) const
{
    // Prepares the painter as well as the layout. The font must be set before its height is
    // measured, and DrawPlot takes its text widths from the same painter, so this call has to come
    // before DrawPlot.
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setFont(QFont(QStringLiteral("Serif"), 8));
    return MakePlotLayout(size.width(), size.height(), Osc.Channels.Count(), painter.fontMetrics().height());
}

QImage TOscilloscopeFrame::ScreenPlot(QSize size, TPlotLayout& layout)
{
    QImage image;
    DrawScreenPlot(image, size, layout);
    return image;
}

// Reuses the picture when size and format still fit, so a running recording does not allocate a
// new one for each frame. The 32-bit format is also the one DrawTraces requires before it writes
// columns directly.
void TOscilloscopeFrame::DrawScreenPlot(QImage& image, QSize size, TPlotLayout& layout)
{
    // Every pixel is drawn again (the plot starts with a black fill).
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
    QPainter painter(&image);
    layout = LayoutPlot(painter, size);
    DrawPlot(painter, layout);
}

QImage TOscilloscopeFrame::RenderPlot(QSize size)
{
    // A layout of its own keeps the screen's PlotLayout unchanged; otherwise mouse positions would
    // be converted with the screenshot's measures.
    TPlotLayout layout;
    return ScreenPlot(size, layout).convertToFormat(QImage::Format_RGB888);
}

// Draws the whole plot from back to front: background, grid, legend frame, cursors, trigger mark
// and then the traces, which therefore cover the cursors. The layout must have been made by
// LayoutPlot with this painter, whose font is still in use here.
void TOscilloscopeFrame::DrawPlot(QPainter& painter, const TPlotLayout& l)
{
    const int w = painter.device()->width();
    const int h = painter.device()->height();
    painter.fillRect(0, 0, w, h, Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm = painter.fontMetrics();
    const TTimeAxis axis = Axis();
    const int n = Osc.Channels.Count();

    // Grid and time labels.
    const QPen grey(QColor(0x80, 0x80, 0x80), 1, Qt::SolidLine);
    const QPen white(Qt::white);
    const double plotW = l.Right - l.Left;
    const double plotH = l.Bottom - l.Top;
    for (int i = 0; i <= 8; ++i) {
        const int x = l.Left + static_cast<int>(Nearest(i * plotW / 8));
        painter.setPen(grey);
        painter.drawLine(x, l.Top, x, l.Bottom);
        const QString label = Utf8(FormatFixed(static_cast<double>(XToTime(l, axis, x)) / 1000, 3));
        painter.setPen(white);
        DrawTextAt(painter, x - fm.horizontalAdvance(label) / 2, l.Bottom + 1, label);
    }
    painter.setPen(grey);
    for (int j = 0; j <= 4; ++j) {
        const int y = l.Top + static_cast<int>(Nearest(j * plotH / 4));
        painter.drawLine(l.Left, y, l.Right, y);
    }

    // Legend frame.
    const double step = (l.LegendRight - l.LegendLeft) / 5.0;
    for (int k : { 0, 2, 3, 4, 5 }) {
        const int x = l.LegendLeft + static_cast<int>(Nearest(k * step));
        painter.drawLine(x, l.LegendTop, x, l.LegendBottom);
    }
    // The legend may show fewer rows than there are channels (a low view).
    const int rows = std::min(n, l.LegendRows);
    // One more row than there are channels shown, for the header: a legend 100 pixels high with
    // four channels has rows of 20.
    const double rowH = static_cast<double>(l.LegendBottom - l.LegendTop) / (rows + 1);
    for (int k = 0; k <= rows + 1; ++k) {
        const int y = l.LegendTop + static_cast<int>(Nearest(k * rowH));
        painter.drawLine(l.LegendLeft, y, l.LegendRight, y);
    }
    painter.setPen(white);
    const QString header = tr("Channel \\ Time");
    const int firstColumn = static_cast<int>(Nearest(2 * step));
    DrawTextAt(
        painter, l.LegendLeft + (firstColumn - fm.horizontalAdvance(header)) / 2, l.LegendTop + 1, header);
    const int sampleEnd = fm.horizontalAdvance(QStringLiteral("WWW"));
    for (int i = 0; i < rows; ++i) {
        const TOscChannel& ch = *Osc.Channels[i];
        const int rowTop = l.LegendTop + static_cast<int>(Nearest((i + 1) * rowH));
        painter.setPen(QPen(ToQColor(ch.Color), 1));
        // Three lines side by side make a colour sample three pixels thick, level with the middle
        // of the title's text.
        for (int d = -1; d <= 1; ++d) {
            const int y = rowTop + l.LineHeight / 2 + d;
            painter.drawLine(l.LegendLeft + 5, y, l.LegendLeft + sampleEnd, y);
        }
        painter.setPen(white);
        DrawTextAt(painter, l.LegendLeft + sampleEnd + 9, rowTop + 1, Utf8(ch.Title));
    }

    // Cursors with their marks above the plot.
    const int markW = fm.horizontalAdvance(QStringLiteral("X"));
    const int markH = fm.height();
    const int64_t cursors[2] = { Osc.Cursor1, Osc.Cursor2 };
    for (int c = 0; c < 2; ++c) {
        // The position stays 64 bits wide until it is known to lie in the plot, because a cursor
        // far outside the shown range, when zoomed in closely, need not fit into an int.
        const int64_t x = TimeToX(l, axis, static_cast<double>(cursors[c]));
        if (x < l.Left || x > l.Right)
            continue;
        const QColor color = QColor::fromRgb(CursorColors[c]);
        painter.setPen(QPen(color, 1));
        painter.drawLine(static_cast<int>(x), l.Top, static_cast<int>(x), l.Bottom);
        const QString mark = QString::number(c + 1);
        const int mx = static_cast<int>(x) - markW / 2;
        const int my = l.Top - markH - markW;
        painter.fillRect(QRect(mx, my, fm.horizontalAdvance(mark), markH), color);
        painter.setPen(white);
        DrawTextAt(painter, mx, my, mark);
    }

    // The trigger time of a triggered recording: a small mark pointing
    // down at the plot's top edge.
    if (Osc.TriggerTime >= 0) {
        const int64_t x = TimeToX(l, axis, static_cast<double>(Osc.TriggerTime));
        if (x >= l.Left && x <= l.Right) {
            const int tx = static_cast<int>(x);
            // The mark is built from rows that narrow by one pixel on each side: with a size of 4
            // they are 7, 5, 3 and 1 pixels wide, and the tip lies one row above the plot's edge.
            const int size = std::max(3, l.LineHeight / 3);
            painter.setPen(QPen(QColor(255, 160, 0), 1));
            for (int d = 0; d < size; ++d)
                painter.drawLine(
                    tx - (size - 1 - d), l.Top - size + d, tx + (size - 1 - d), l.Top - size + d);
        }
    }

    DrawTraces(painter, l);
    if (Osc.Device)
        DrawLegendValues(painter, l);
}

void TOscilloscopeFrame::DrawTraces(QPainter& painter, const TPlotLayout& l)
{
    painter.save();
    // This QRect constructor takes both corners as part of the rectangle, so the right and bottom
    // edges of the plot can be drawn on.
    const QRect clip(QPoint(l.Left, l.Top), QPoint(l.Right, l.Bottom));
    painter.setClipRect(clip);
    // A long recording's columns are tall vertical runs, which the painter
    // draws pixel by pixel; on the screen's own 32-bit picture they are
    // written as plain column fills instead (the same pixels: a one-pixel
    // line without antialiasing covers both of its end rows).
    auto* image = dynamic_cast<QImage*>(painter.device());
    // Direct writing goes around the painter, so what the painter would do must be unnecessary:
    // plot coordinates have to equal pixels, which rules out a transformation, and the plot must
    // lie fully inside the picture. In other cases all pieces are drawn as lines.
    const bool direct = ReducedTraces && image && image->format() == QImage::Format_RGB32
        && painter.transform().isIdentity() && clip.intersected(image->rect()) == clip;
    // Taken once: bits() is a call that checks for sharing each time.
    uchar* const bits = direct ? image->bits() : nullptr;
    const qsizetype stride = direct ? image->bytesPerLine() : 0;
    std::vector<QLine> lines;
    for (const auto& ch : Osc.Channels) {
        const std::vector<TPlotPiece>& pieces = Traces.Pieces(*ch, l, Axis(), ReducedTraces);
        lines.clear();
        lines.reserve(pieces.size());
        const QColor color = ToQColor(ch->Color);
        {
            // Without direct access bits is null; that is allowed because Add is then never
            // called.
            TColumnFill fill(bits, stride, color.rgb());
            for (const TPlotPiece& p : pieces) {
                if (direct && p.X1 == p.X2) {
                    // Does the painter's clipping by hand: columns beside the plot are dropped and
                    // the ends are cut, so a piece from row 5 to 400 in a plot from 20 to 300 is
                    // filled from 20 to 300.
                    if (p.X1 >= clip.left() && p.X1 <= clip.right())
                        fill.Add(p.X1, std::max(std::min(p.Y1, p.Y2), clip.top()),
                            std::min(std::max(p.Y1, p.Y2), clip.bottom()));
                    continue;
                }
                lines.emplace_back(p.X1, p.Y1, p.X2, p.Y2);
            }
        }
        // The block above has ended, so the waiting columns are in the picture by now. Each
        // channel is complete before the next begins, and later channels lie on top of earlier
        // ones.
        painter.setPen(QPen(color, 1));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    Traces.Sweep();
    painter.restore();
}

void TOscilloscopeFrame::DrawLegendValues(QPainter& painter, const TPlotLayout& l)
{
    // Row count and steps must be calculated as in DrawPlot, or the values would miss the cells of
    // the frame drawn there.
    const int n = std::min(Osc.Channels.Count(), l.LegendRows);
    const double step = (l.LegendRight - l.LegendLeft) / 5.0;
    const double rowH = static_cast<double>(l.LegendBottom - l.LegendTop) / (n + 1);
    int middles[3];
    for (int k = 0; k < 3; ++k) {
        const int a = l.LegendLeft + static_cast<int>(Nearest((k + 2) * step));
        const int b = l.LegendLeft + static_cast<int>(Nearest((k + 3) * step));
        // The text starts at the middle of its column and is not centred on it: with a legend 500
        // pixels wide the values begin at 250, 350 and 450.
        middles[k] = (a + b) / 2;
    }
    painter.setPen(Qt::white);
    // Row -1 is the header with the cursor times; row + 1 puts it at the legend's top edge. A
    // channel without texts leaves its cells blank.
    for (int row = -1; row < n; ++row) {
        const std::vector<std::string> texts = LegendTexts(row);
        const int rowTop = l.LegendTop + static_cast<int>(Nearest((row + 1) * rowH));
        for (size_t k = 0; k < texts.size() && k < 3; ++k)
            DrawTextAt(painter, middles[k], rowTop + 1, Utf8(texts[k]));
    }
}

// Returns the three value texts of a legend row: at cursor 1, at cursor 2 and the difference. A
// negative row stands for the header and gives the cursor times in seconds. A channel without a
// known parameter gets an empty list.
std::vector<std::string> TOscilloscopeFrame::LegendTexts(int row)
{
    if (row < 0)
        return { FloatToStr(static_cast<double>(Osc.Cursor1) / 1000),
            FloatToStr(static_cast<double>(Osc.Cursor2) / 1000),
            FloatToStr(static_cast<double>(Osc.Cursor2 - Osc.Cursor1) / 1000) };
    const TOscChannel& ch = *Osc.Channels[row];
    const TKtParam* param = nullptr;
    try {
        param = Osc.ParamOf(ch);
    } catch (const std::exception&) {
        param = nullptr; // a description whose address is not a number
    }
    if (!param)
        return {};
    const int i1 = ch.IndexOfTime(Osc.Cursor1);
    const int i2 = ch.IndexOfTime(Osc.Cursor2);
    // A negative index means there is no sample for the cursor's time, and zero is used in its
    // place.
    const int32_t p = i1 < 0 ? 0 : ch.Items(i1).Value;
    const int32_t q = i2 < 0 ? 0 : ch.Items(i2).Value;
    // The values are handed on as 16-bit patterns, so a sample of -2 becomes 65534. The difference
    // is taken from the full samples before it is cut: -2 and 3 give 5.
    const int32_t values[3] = { p & 0xFFFF, q & 0xFFFF, std::abs(q - p) & 0xFFFF };
    std::vector<std::string> texts;
    // Painting never waits for the line: coefficients take the values
    // already read.
    TCachedParamAccess cached(FContext.Device);
    for (int32_t v : values) {
        try {
            texts.push_back(RawToText(&cached, *param, v));
        } catch (const std::exception&) {
            // The empty entry keeps the later values in their own columns.
            texts.emplace_back(); // a coefficient that cannot be had
        }
    }
    return texts;
}

void TOscilloscopeFrame::PaintPlot(QPainter& painter)
{
    const QSize size = PaintBox->size();
    // The plot is drawn anew only when it is marked as outdated or the widget has another size.
    // Other paint events, such as those from moving the mouse, copy the stored picture. PlotLayout
    // changes together with it, so mouse positions are converted for the picture on the screen.
    if (FPlotDirty || FPlot.size() != size) {
        DrawScreenPlot(FPlot, size, PlotLayout);
        FPlotDirty = false;
        ++PlotDrawCount;
        // Placed here so that the table is calculated once per new plot, however many changes led
        // to it, and not for crosshair moves.
        UpdateMeasurements();
    }
    painter.drawImage(0, 0, FPlot);
    // The crosshair is drawn over the copy only: following the mouse needs
    // no new plot.
    if (FMouseInside && InPlot(FMousePos)) {
        // Exclusive-or keeps the lines visible on any brightness used in the plot: on black they
        // appear as C0C0C0, on white as 3F3F3F.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(FMousePos.x(), PlotLayout.Top, FMousePos.x(), PlotLayout.Bottom);
        painter.drawLine(PlotLayout.Left, FMousePos.y(), PlotLayout.Right, FMousePos.y());
    }
}

QImage TOscilloscopeFrame::ScreenImage()
{
    // Grabbing the widget runs its paint event, so the crosshair is in this picture while the
    // mouse is in the plot; RenderPlot draws without it.
    return PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

// Draws nothing itself. Qt merges update requests, so several calls while one event is handled
// lead to a single new plot.
void TOscilloscopeFrame::RepaintPlot()
{
    FPlotDirty = true;
    if (PaintBox)
        PaintBox->update();
}

// ---- zoom, scroll, fit -----------------------------------------------------------------

void TOscilloscopeFrame::ViewChanged()
{
    UpdatePanels();
    RepaintPlot();
}

// The pattern of the view commands below: Osc changes the time range, HandMoved reports to Live
// that the user moved the view, and ViewChanged brings panels and plot in line. A new command that
// moves the view by hand needs all three steps in this order.
void TOscilloscopeFrame::ZoomIn()
{
    Osc.ZoomIn();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::ZoomOut()
{
    Osc.ZoomOut();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::ScrollLeft()
{
    Osc.ScrollLeft();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::ScrollRight()
{
    Osc.ScrollRight();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::ScrollToBegin()
{
    Osc.ScrollToBegin();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::ScrollToEnd()
{
    Osc.ScrollToEnd();
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::SetScaleX(double x)
{
    Osc.SetScaleX(x);
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::SetOffsetX(double x)
{
    Osc.SetOffsetX(x);
    HandMoved();
    ViewChanged();
}

void TOscilloscopeFrame::FitX()
{
    Osc.FitX();
    HandMoved();
    ViewChanged();
}

// Leaves out HandMoved, unlike the commands around it, since fitting one channel is not reported
// as a move of the view in time.
void TOscilloscopeFrame::FitChannel(int i)
{
    Osc.FitChannel(i);
    RepaintPlot();
}

void TOscilloscopeFrame::FitAll()
{
    Osc.FitAll();
    HandMoved();
    ViewChanged();
}

// ---- side panels ---------------------------------------------------------------------

void TOscilloscopeFrame::RebuildPanels()
{
    // Deferred: a panel may be inside its own handler. Kept as a hidden
    // child until then, so it goes with the view if the view goes first.
    auto drop = [this](QWidget* w) {
        PanelLayout->removeWidget(w);
        w->hide();
        w->setParent(this);
        w->deleteLater();
    };
    for (TOscChannelFrame* panel : ChannelFrames)
        drop(panel);
    // The list is emptied at once although the frames live until the event loop deletes them, so
    // no later loop over ChannelFrames reaches a frame that is on its way out.
    ChannelFrames.clear();
    if (XAxisFrame)
        drop(XAxisFrame);
    XAxisFrame = new TXAxisFrame;
    PanelLayout->insertWidget(0, XAxisFrame); // above the trigger panel
    XAxisFrame->SetOscilloscope(this);
    ChannelFrames.resize(static_cast<size_t>(Osc.Channels.Count()));
    // Each frame is inserted at the same index and pushes the earlier ones down, so the list is
    // walked backwards: with three channels, 2 goes in first, then 1 above it, then 0 on top.
    // ChannelFrames keeps the channels' own order.
    for (int i = Osc.Channels.Count() - 1; i >= 0; --i) {
        auto* panel = new TOscChannelFrame;
        panel->setObjectName(QStringLiteral("Ch%1").arg(i));
        // The device is set while the frame has no channel yet, so its UpdateControls returns at
        // once and the fields are filled a single time, by the next call.
        panel->SetDevice(Osc.Device);
        panel->SetTOscChannel(Osc.Channels[i]);
        panel->OnChange = [this](TOscChannelFrame*) { RepaintPlot(); };
        panel->OnDelete = [this](TOscChannelFrame* p) { DeleteChannel(p); };
        panel->OnChannelButton = [this](TOscChannelFrame* p) { ChangeChannelParam(p); };
        PanelLayout->insertWidget(2, panel); // under the axis and trigger panels
        ChannelFrames[static_cast<size_t>(i)] = panel;
    }
    FillTriggerCombos();
    FitSidePanel();
}

void TOscilloscopeFrame::UpdatePanels()
{
    for (TOscChannelFrame* panel : ChannelFrames) {
        // SetDevice returns early when the device is the same, so UpdateControls is called in
        // addition to pick up new scales and offsets.
        panel->SetDevice(Osc.Device);
        panel->UpdateControls();
    }
    if (XAxisFrame)
        XAxisFrame->UpdateValues();
}

// ---- mouse and keys ---------------------------------------------------------------------

void TOscilloscopeFrame::SetMouseMode(int mode)
{
    MouseMode = mode;
    QToolButton* buttons[3] = { HandButton, Cursor1Button, Cursor2Button };
    // Keeps the buttons right when the mode is set by code. Checking a button does not emit
    // idClicked, so this does not call the method again.
    if (mode >= 0 && mode < 3)
        buttons[mode]->setChecked(true);
}

// The edges belong to the plot. The limits are those of the last drawn picture, so this answers
// for what the user sees.
bool TOscilloscopeFrame::InPlot(QPoint p) const
{
    return p.x() >= PlotLayout.Left && p.x() <= PlotLayout.Right && p.y() >= PlotLayout.Top
        && p.y() <= PlotLayout.Bottom;
}

void TOscilloscopeFrame::MouseEnter()
{
    FMouseInside = true;
    PaintBox->update();
}

void TOscilloscopeFrame::MouseLeave()
{
    FMouseInside = false;
    PaintBox->unsetCursor();
    PaintBox->update();
}

void TOscilloscopeFrame::MouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Accepts the left button alone: a press with a second button held or with a modifier key
    // neither starts a drag nor moves a cursor.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton
        || event->modifiers() != Qt::NoModifier)
        return;
    if (MouseMode == 0) {
        FDragging = true;
        FDragPos = pos;
    } else if (MouseMode == 1) {
        Osc.Cursor1 = XToTime(PlotLayout, Axis(), pos.x());
    } else if (MouseMode == 2) {
        Osc.Cursor2 = XToTime(PlotLayout, Axis(), pos.x());
    }
    RepaintPlot();
}

void TOscilloscopeFrame::MouseMove(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FMousePos = pos;
    FMouseInside = true;
    // Inside the plot the crosshair takes the place of the mouse pointer, which would hide the
    // point it marks.
    if (InPlot(pos))
        PaintBox->setCursor(Qt::BlankCursor);
    else
        PaintBox->unsetCursor();
    if (FDragging) {
        // Turns pixels into time: at a ScaleX of 1000 and a plot 500 pixels wide, 20 pixels to the
        // right lower the offset by 40, so the traces move along with the mouse.
        const double width = PlotLayout.Right - PlotLayout.Left + 1;
        Osc.SetOffsetX(
            Osc.OffsetX - static_cast<double>(Nearest((pos.x() - FDragPos.x()) * Osc.ScaleX / width)));
        // The start point moves along, since the offset has already taken in the distance so far
        // and the next move must add only its own.
        FDragPos = pos;
        HandMoved();
        ViewChanged();
    } else if ((event->buttons() & Qt::LeftButton) && (MouseMode == 1 || MouseMode == 2)) {
        (MouseMode == 1 ? Osc.Cursor1 : Osc.Cursor2) = XToTime(PlotLayout, Axis(), pos.x());
        RepaintPlot();
    }
    PaintBox->update();
}

void TOscilloscopeFrame::MouseUp(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Only the left button ends a drag; releasing another one leaves it going.
    if (FDragging && event->button() == Qt::LeftButton) {
        FDragging = false;
        RepaintPlot();
    } else if ((event->buttons() & Qt::LeftButton) && (MouseMode == 1 || MouseMode == 2)) {
        (MouseMode == 1 ? Osc.Cursor1 : Osc.Cursor2) = XToTime(PlotLayout, Axis(), pos.x());
        RepaintPlot();
    }
}

void TOscilloscopeFrame::MouseWheel(QWheelEvent* event)
{
    // Zero means a purely sideways turn, which would otherwise count as turning up and zoom in.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    if (event->modifiers() == Qt::NoModifier) {
        if (delta < 0)
            ZoomOut();
        else
            ZoomIn();
    } else if (event->modifiers() == Qt::ShiftModifier) {
        if (delta < 0)
            ScrollRight();
        else
            ScrollLeft();
    }
    event->accept();
}

void TOscilloscopeFrame::keyPressEvent(QKeyEvent* event)
{
    // Only these three modifiers are looked at, so arrows from the numeric keypad, which carry a
    // modifier of their own, work too. Keys handled here return without the base class; the others
    // go on to it.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
        switch (event->key()) {
        case Qt::Key_Left:
            ScrollLeft();
            return;
        case Qt::Key_Right:
            ScrollRight();
            return;
        case Qt::Key_Up:
            ZoomIn();
            return;
        case Qt::Key_Down:
            ZoomOut();
            return;
        case Qt::Key_F11:
            ArmTrigger();
            return;
        case Qt::Key_F12:
            SingleShot();
            return;
        default:
            break;
        }
    }
    TFileFrame::keyPressEvent(event);
}

// ---- follow, trigger, measurements --------------------------------------------------

void TOscilloscopeFrame::CreateTriggerControls()
{
    // In the scrolling box under the axis panel: the page keeps the height
    // it needs without it (a device window may be low).
    TriggerPanel = new QFrame;
    TriggerPanel->setObjectName(QStringLiteral("TriggerPanel"));
    TriggerPanel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(TriggerPanel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    TriggerTitle = new QLabel(TriggerPanel);
    TriggerTitle->setObjectName(QStringLiteral("TriggerTitle"));
    TriggerTitle->setAlignment(Qt::AlignCenter);
    QFont bold = TriggerTitle->font();
    bold.setBold(true);
    TriggerTitle->setFont(bold);
    layout->addWidget(TriggerTitle);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(2);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto label = [this](const char* name) {
        auto* l = new QLabel(TriggerPanel);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(TriggerPanel);
        c->setObjectName(QString::fromLatin1(name));
        // The width is set by a minimum number of letters and not by the longest entry, so a long
        // channel title does not widen the side panel.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
        return c;
    };
    TrigModeLabel = label("TrigModeLabel");
    TrigModeCombo = combo("TrigModeCombo");
    form->addRow(TrigModeLabel, TrigModeCombo);
    TrigChannelLabel = label("TrigChannelLabel");
    TrigChannelCombo = combo("TrigChannelCombo");
    form->addRow(TrigChannelLabel, TrigChannelCombo);
    TrigEdgeLabel = label("TrigEdgeLabel");
    TrigEdgeCombo = combo("TrigEdgeCombo");
    form->addRow(TrigEdgeLabel, TrigEdgeCombo);
    TrigLevelLabel = label("TrigLevelLabel");
    TrigLevelEdit = new QDoubleSpinBox(TriggerPanel);
    TrigLevelEdit->setObjectName(QStringLiteral("TrigLevelEdit"));
    TrigLevelEdit->setRange(-1e9, 1e9);
    TrigLevelEdit->setDecimals(0);
    form->addRow(TrigLevelLabel, TrigLevelEdit);
    TrigPreLabel = label("TrigPreLabel");
    TrigPreEdit = new QSpinBox(TriggerPanel);
    TrigPreEdit->setObjectName(QStringLiteral("TrigPreEdit"));
    TrigPreEdit->setRange(0, 100);
    TrigPreEdit->setValue(50);
    TrigPreEdit->setSuffix(QStringLiteral(" %"));
    form->addRow(TrigPreLabel, TrigPreEdit);
    layout->addLayout(form);

    // Two rows: the trigger's commands, then following; each control keeps
    // the width its text needs in the language shown.
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(1);
    auto button = [this](QHBoxLayout* r, const char* name) {
        auto* b = new QToolButton(TriggerPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        r->addWidget(b);
        return b;
    };
    ArmButton = button(row, "ArmButton");
    SingleButton = button(row, "SingleButton");
    row->addStretch();
    FollowCheck = new QCheckBox(TriggerPanel);
    FollowCheck->setObjectName(QStringLiteral("FollowCheck"));
    FollowCheck->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    row2->addWidget(FollowCheck);
    LiveButton = button(row2, "LiveButton");
    row2->addStretch();
    layout->addLayout(row);
    layout->addLayout(row2);
    // Goes in at the top; RebuildPanels later inserts the axis panel above it, which is why
    // channel panels start at index 2.
    PanelLayout->insertWidget(0, TriggerPanel);

    // The signals are connected after the first values are set, so building the page neither
    // applies nor saves trigger settings. Later, FFilling marks changes made by code, which must
    // not be taken for the user's.
    for (QComboBox* c : { TrigModeCombo, TrigChannelCombo, TrigEdgeCombo })
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            if (!FFilling)
                Guarded([this] { ApplyTriggerControls(); });
        });
    connect(TrigLevelEdit, &QDoubleSpinBox::valueChanged, this, [this](double) {
        if (!FFilling)
            Guarded([this] { ApplyTriggerControls(); });
    });
    connect(TrigPreEdit, &QSpinBox::valueChanged, this, [this](int) {
        if (!FFilling)
            Guarded([this] { ApplyTriggerControls(); });
    });
    connect(ArmButton, &QToolButton::clicked, this, [this] { Guarded([this] { ArmTrigger(); }); });
    connect(SingleButton, &QToolButton::clicked, this, [this] { Guarded([this] { SingleShot(); }); });
    connect(FollowCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!FFilling)
            Guarded([this, on] { SetFollow(on); });
    });
    connect(LiveButton, &QToolButton::clicked, this, [this] { Guarded([this] { BackToLive(); }); });
}

// Fills the three lists again after a change of language or channels and restores their
// selections. The flag is off on return whatever it was before, so a caller that is still filling
// controls must set it again.
void TOscilloscopeFrame::FillTriggerCombos()
{
    FFilling = true;
    // Read before the list is cleared, because clearing it loses the selection. On the first call
    // the index is -1 and becomes 0, the first entry.
    const int mode = std::max(0, TrigModeCombo->currentIndex());
    TrigModeCombo->clear();
    TrigModeCombo->addItems({ tr("Off"), tr("Auto"), tr("Normal"), tr("Single") });
    TrigModeCombo->setCurrentIndex(mode);
    const int edge = std::max(0, TrigEdgeCombo->currentIndex());
    TrigEdgeCombo->clear();
    TrigEdgeCombo->addItems({ tr("Rising"), tr("Falling"), tr("Either") });
    TrigEdgeCombo->setCurrentIndex(edge);
    TrigChannelCombo->clear();
    int current = -1;
    for (int i = 0; i < Osc.Channels.Count(); ++i) {
        const TOscChannel& ch = *Osc.Channels[i];
        TrigChannelCombo->addItem(Utf8(ch.Title), ch.Address);
        // Addresses are compared by their low 16 bits, and the first channel that matches is
        // selected.
        if (current < 0 && (ch.Address & 0xFFFF) == (FTrigAddress & 0xFFFF))
            current = i;
    }
    // Without a match the first channel is shown, while FTrigAddress keeps the address that was
    // asked for.
    if (current < 0 && Osc.Channels.Count() > 0)
        current = 0;
    TrigChannelCombo->setCurrentIndex(current);
    // The level is entered in the units the channel shows.
    int decimals = 0;
    if (current >= 0)
        if (const TKtParam* param = Osc.ParamOf(*Osc.Channels[current]))
            decimals = param->Scaled ? std::clamp(param->Decimal, 0, 6) : 0;
    // Fewer decimals can round the level and emit its change signal, so this has to happen while
    // FFilling is still set.
    TrigLevelEdit->setDecimals(decimals);
    FFilling = false;
}

TOscLiveSettings TOscilloscopeFrame::TriggerSettingsFromControls() const
{
    TOscLiveSettings s;
    // The list index is used as the enum value, so the entries added in FillTriggerCombos must
    // keep the order of TTriggerMode; the same holds for the edges in the next line.
    s.Mode = static_cast<TTriggerMode>(std::clamp(TrigModeCombo->currentIndex(), 0, 3));
    s.Edge = static_cast<TTriggerEdge>(std::clamp(TrigEdgeCombo->currentIndex(), 0, 2));
    s.PreTrigger = TrigPreEdit->value() / 100.0;
    s.Level = TrigLevelEdit->value();
    s.Address = TrigChannelCombo->currentIndex() >= 0 ? TrigChannelCombo->currentData().toInt() : -1;
    const TOscChannel* channel = nullptr;
    for (const auto& ch : Osc.Channels)
        if (!channel && ch->Address == s.Address)
            channel = ch.get();
    const TKtParam* param = channel ? Osc.ParamOf(*channel) : nullptr;
    if (param) {
        // Shown value = sample * A + B.
        TCachedParamAccess cached(FContext.Device);
        // Reading a coefficient can throw when its value is not known yet, so callers have to
        // catch.
        const double a = CoefValue(&cached, *param, param->A);
        const double b = CoefValue(&cached, *param, param->B);
        if (a != 0) {
            // Turns the shown level back into a sample value: with A = 0.1 and B = 5 a level of 25
            // becomes (25 - 5) / 0.1 = 200. With A = 0 there is no way back, and the level stays
            // as typed.
            s.Level = (s.Level - b) / a;
            // A negative A turns the trace upside down, so a rise on the screen is a fall in the
            // samples.
            if (a < 0 && s.Edge != TTriggerEdge::Either)
                s.Edge = s.Edge == TTriggerEdge::Rising ? TTriggerEdge::Falling : TTriggerEdge::Rising;
        }
    }
    return s;
}

void TOscilloscopeFrame::ApplyTriggerControls()
{
    const int32_t address
        = TrigChannelCombo->currentIndex() >= 0 ? TrigChannelCombo->currentData().toInt() : FTrigAddress;
    // The address is stored before the lists are filled again, because FillTriggerCombos selects
    // the channel by it.
    if (address != FTrigAddress) {
        FTrigAddress = address;
        FillTriggerCombos(); // the level's decimals follow the channel
    }
    // If the settings cannot be worked out, Live keeps the ones it had. The controls are saved all
    // the same, since the layout holds what they show and needs no coefficient.
    try {
        Live.SetSettings(TriggerSettingsFromControls());
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.ApplyTriggerControls", e); // a coefficient not read yet
    }
    SaveTriggerLayout();
    UpdateLiveButtons();
    RepaintPlot();
}

void TOscilloscopeFrame::UpdateLiveButtons()
{
    // Arming makes sense only with a trigger mode chosen, and going back to live only while a
    // recording runs with its view frozen.
    const bool trigger = Live.Settings().Mode != TTriggerMode::Off;
    ArmButton->setEnabled(trigger);
    LiveButton->setEnabled(Osc.Running && Live.Frozen());
}

void TOscilloscopeFrame::HandMoved()
{
    Live.HandMoved();
    UpdateLiveButtons();
}

void TOscilloscopeFrame::SetFollow(bool on)
{
    Live.SetFollow(on);
    // When the call comes from the check box it already has the state. When it comes from code the
    // box is set under FFilling, or its signal would call this method again.
    if (FollowCheck->isChecked() != on) {
        FFilling = true;
        FollowCheck->setChecked(on);
        FFilling = false;
    }
    SaveTriggerLayout();
    UpdateLiveButtons();
    ViewChanged();
}

void TOscilloscopeFrame::BackToLive()
{
    Live.BackToLive();
    UpdateLiveButtons();
    ViewChanged();
}

void TOscilloscopeFrame::ArmTrigger()
{
    Live.Arm();
    UpdateLiveButtons();
}

void TOscilloscopeFrame::SingleShot()
{
    // The signal of this change runs ApplyTriggerControls before the call returns, so Live already
    // has the single mode when the recording starts or the trigger is armed below.
    if (TrigModeCombo->currentIndex() != static_cast<int>(TTriggerMode::Single))
        TrigModeCombo->setCurrentIndex(static_cast<int>(TTriggerMode::Single)); // applies the settings
    if (!Osc.Running) {
        SetPanelButtonsEnabled(false);
        StartRecording();
    } else {
        Live.Arm();
    }
    UpdateLiveButtons();
}

std::string TOscilloscopeFrame::LayoutSection() const
{
    std::string name = Osc.Device ? Osc.Device->Name : std::string();
    // Keeps letters, digits and underscores, so that brackets and the like cannot disturb the
    // section line: "Drive-2 (A)" gives "OSCILL_Drive2A". Names that differ only in the removed
    // characters share one section. The unsigned parameter matters because isalnum is undefined
    // for negative values.
    name.erase(std::remove_if(
                   name.begin(), name.end(), [](unsigned char c) { return !(std::isalnum(c) || c == '_'); }),
        name.end());
    return "OSCILL_" + name;
}

void TOscilloscopeFrame::LoadTriggerLayout()
{
    if (!Osc.Device)
        return;
    try {
        TIniFile ini(IniFileName());
        const std::string section = LayoutSection();
        // Without the flag the first control set here would run ApplyTriggerControls, which would
        // save the settings while the others still hold their old values.
        FFilling = true;
        // Values from the file are brought into range, as it can be edited by hand: a mode of 9
        // becomes 3.
        TrigModeCombo->setCurrentIndex(std::clamp(ini.ReadInteger(section, "TRIGMODE", 0), 0, 3));
        TrigEdgeCombo->setCurrentIndex(std::clamp(ini.ReadInteger(section, "TRIGEDGE", 0), 0, 2));
        TrigPreEdit->setValue(std::clamp(ini.ReadInteger(section, "TRIGPRE", 50), 0, 100));
        FollowCheck->setChecked(ini.ReadBool(section, "FOLLOW", false));
        FTrigAddress = ini.ReadInteger(section, "TRIGADR", -1);
        double level = 0;
        if (!TryStrToFloat(ini.ReadString(section, "TRIGLEVEL", "0"), level))
            level = 0;
        FFilling = false;
        // Needs the address read above and must come before the level: it sets the field's
        // decimals, and a level of 12.34 put into a field without decimals would be rounded to 12.
        // It also clears FFilling, hence the new assignment below.
        FillTriggerCombos();
        FFilling = true;
        TrigLevelEdit->setValue(level);
        FFilling = false;
        Live.SetFollow(FollowCheck->isChecked());
        Live.SetSettings(TriggerSettingsFromControls());
    } catch (const std::exception& e) {
        // Without this an exception in the middle would leave the flag set, and the trigger
        // controls would no longer react to the user.
        FFilling = false;
        LogCaught("TOscilloscopeFrame.LoadTriggerLayout", e);
    }
    UpdateLiveButtons();
}

void TOscilloscopeFrame::SaveTriggerLayout()
{
    if (!Osc.Device)
        return;
    try {
        TIniFile ini(IniFileName());
        const std::string section = LayoutSection();
        ini.WriteInteger(section, "TRIGMODE", TrigModeCombo->currentIndex());
        ini.WriteInteger(section, "TRIGEDGE", TrigEdgeCombo->currentIndex());
        ini.WriteInteger(section, "TRIGPRE", TrigPreEdit->value());
        ini.WriteInteger(section, "TRIGADR", FTrigAddress);
        // The level is stored as shown, in the channel's units and not as a sample value, which is
        // also how LoadTriggerLayout puts it back.
        ini.WriteString(section, "TRIGLEVEL", FloatToStr(TrigLevelEdit->value()));
        ini.WriteBool(section, "FOLLOW", FollowCheck->isChecked());
    } catch (const std::exception& e) {
        LogCaught("TOscilloscopeFrame.SaveTriggerLayout", e);
    }
}

// Gives one text for each table column; what cannot be worked out stays empty. Title and time
// difference are filled first, as they need no parameter.
std::vector<QString> TOscilloscopeFrame::MeasureTexts(int row)
{
    const TOscChannel& ch = *Osc.Channels[row];
    const TOscSpanMeasure m = MeasureSpan(ch, Osc.Cursor1, Osc.Cursor2);
    std::vector<QString> texts(MeasureColumns);
    texts[0] = Utf8(ch.Title);
    texts[1] = Utf8(FloatToStr(static_cast<double>(m.DeltaT) / 1000));
    // Values as the channel shows them: through its parameter's coding when
    // it has one, raw otherwise.
    const TKtParam* param = nullptr;
    try {
        param = Osc.ParamOf(ch);
    } catch (const std::exception&) {
        param = nullptr;
    }
    TCachedParamAccess cached(FContext.Device);
    // These values leave a sample as it is, so a channel without a parameter gets its mean and
    // peak-to-peak in raw units by the same formulas.
    double a = 1;
    double b = 0;
    int decimals = 0;
    if (param) {
        try {
            a = CoefValue(&cached, *param, param->A);
            b = CoefValue(&cached, *param, param->B);
            decimals = param->Scaled ? param->Decimal : 0;
        } catch (const std::exception&) {
            return texts; // a coefficient not read yet: no values to show
        }
    }
    auto value = [&](int32_t v) -> QString {
        if (!param)
            return QString::number(v);
        try {
            return Utf8(RawToText(&cached, *param, v));
        } catch (const std::exception&) {
            return {};
        }
    };
    // The cursor values in the order of the cursors, not of time.
    const bool swapped = Osc.Cursor1 > Osc.Cursor2;
    // The span runs from the earlier to the later cursor. With cursor 1 at 800 and cursor 2 at 300
    // the From value belongs to cursor 2, so the two are exchanged.
    const bool has1 = swapped ? m.HasAtTo : m.HasAtFrom;
    const bool has2 = swapped ? m.HasAtFrom : m.HasAtTo;
    texts[2] = has1 ? value(swapped ? m.AtTo : m.AtFrom) : QString();
    texts[3] = has2 ? value(swapped ? m.AtFrom : m.AtTo) : QString();
    if (m.Count > 0) {
        // A negative A reverses the order: samples from 10 to 20 with A = -1 and B = 0 are shown
        // as -10 to -20, so the shown minimum comes from the largest sample.
        texts[4] = value(a < 0 ? m.Max : m.Min);
        texts[5] = value(a < 0 ? m.Min : m.Max);
        // The mean gets one decimal more than the channel's values, since it usually falls between
        // two of them.
        texts[6] = Utf8(FormatFixed(m.Mean * a + b, decimals + 1));
        // B cancels out in a difference, and the size of A is enough: 30 raw with A = -0.5 gives
        // 15.
        texts[7] = Utf8(FormatFixed(m.PeakToPeak * std::fabs(a), decimals));
    }
    // Rise time and overshoot are worked out for the trigger's channel alone, found by the low 16
    // bits of its address; the other rows leave both cells empty. A negative address means that no
    // trigger channel is set.
    if (Live.Settings().Address >= 0 && (ch.Address & 0xFFFF) == (Live.Settings().Address & 0xFFFF)) {
        const TStepMeasure step = MeasureStep(ch, Osc.Cursor1, Osc.Cursor2);
        if (step.Valid) {
            texts[8] = Utf8(FormatFixed(step.RiseTime, 1));
            texts[9] = Utf8(FormatFixed(step.Overshoot, 1));
        }
    }
    return texts;
}

void TOscilloscopeFrame::UpdateMeasurements()
{
    const int n = Osc.Channels.Count();
    if (MeasureGrid->rowCount() != n)
        MeasureGrid->setRowCount(n);
    for (int row = 0; row < n; ++row) {
        const std::vector<QString> texts = MeasureTexts(row);
        for (int c = 0; c < MeasureColumns; ++c) {
            QTableWidgetItem* item = MeasureGrid->item(row, c);
            // Cells are created on first use and then kept, so later refreshes only exchange
            // texts.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(
                    c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
                MeasureGrid->setItem(row, c, item);
            }
            // Equal texts are not set again: the columns fit themselves to their contents, and
            // each change would make the table measure and paint once more during a recording.
            if (item->text() != texts[static_cast<size_t>(c)])
                item->setText(texts[static_cast<size_t>(c)]);
        }
    }
}
