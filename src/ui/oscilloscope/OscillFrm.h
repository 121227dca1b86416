// The oscilloscope page of a device window: a plot of the channels' samples
// on the left, a side panel with the time axis, one panel per channel and
// the buttons on the right. While it records, the device window's refresh
// thread polls the channels' parameters and a 50 ms timer collects what it
// read; the recording, the time window and the recorder files are the
// core's TOscilloscope.
#pragma once

#include "scope/OscLiveView.h"
#include "scope/Oscilloscope.h"
#include "scope/PlotGeometry.h"
#include "scope/TraceCache.h"
#include "ui/files/FileFrame.h"

#include <QImage>
#include <QPoint>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QMenu;
class QSpinBox;
class QTableWidget;
class QPainter;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TDeviceContext;
class TKtDevice;
class TOscChannelFrame;
class TOscPlotArea;
class TUpdateList;
class TXAxisFrame;

class TOscilloscopeFrame : public TFileFrame
{
    Q_OBJECT
public:
    TOscilloscopeFrame(QWidget* owner, TDeviceContext& context);
    ~TOscilloscopeFrame() override;

    // ---- state ----
    TOscilloscope Osc; // channels, recording, time window and cursors
    int MouseMode = 0; // 0 drag the window, 1 place cursor 1, 2 place cursor 2
    TPlotLayout PlotLayout;
    // The trace drawing reduced per pixel column; false draws every sample
    // (the same picture, slower: kept for comparison).
    bool ReducedTraces = true;
    // The channels' trace pieces as last drawn, taken again by a repaint
    // that changes no trace.
    TTraceCache Traces;

    // ---- sampling ----
    void SetDevice(const TKtDevice* device);
    void StartRecording();
    void StopRecording();
    void ToggleRecording();
    void ClearData();
    void BuildPollList();
    bool Running() const { return Osc.Running; }
    // One tick of the 50 ms timer.
    void SamplingTimerTimer();
    // "Add channel ..." and a channel panel's delete and parameter buttons.
    void AddChannelButtonClick();
    void DeleteChannel(TOscChannelFrame* panel);
    void ChangeChannelParam(TOscChannelFrame* panel);
    void StartButtonClick();

    // ---- files ----
    void LoadFromFile(const std::string& name) override;
    void SaveToFile(const std::string& name) override;
    // The oscilloscope collects its values with its own timer.
    void RefreshValues() override;
    // The channels' parameters in the order the samples are taken.
    std::vector<TKtParam*> PolledParams() const override { return FPolled; }
    unsigned Commands() const override { return PageSave | PageExportCsv | PageRecord; }
    TPageFileType FileType() const override;
    std::string SaveName(const std::string& deviceName) const override;
    void ExportCsvTo(const std::string& name) override { ExportCSVTo(name); }
    // Asks for the file name, then writes the table.
    void ExportCSV();
    void ExportCSVTo(const std::string& name);
    // Asks for the file name, then writes the plot at size k (0 big, 1
    // medium, 2 small) as a 24-bit BMP file.
    void SaveScreenshot(int k);
    void SaveScreenshotTo(int k, const std::string& name);
    static QSize ScreenshotSize(int k);
    // The plot drawn on a new 24-bit image of `size`, without the crosshair.
    QImage RenderPlot(QSize size);
    // The same picture as the screen draws it: 32-bit pixels, which Qt
    // paints fastest (the same colours, pixel for pixel).
    QImage ScreenPlot(QSize size, TPlotLayout& layout);
    // The same drawn over `image`, whose memory is used again when it has
    // the size already (the window draws over its last picture).
    void DrawScreenPlot(QImage& image, QSize size, TPlotLayout& layout);

    // ---- view ----
    TPlotLayout LayoutPlot(QPainter& painter, QSize size) const;
    void DrawPlot(QPainter& painter, const TPlotLayout& layout);
    void ZoomIn();
    void ZoomOut();
    void ScrollLeft();
    void ScrollRight();
    void ScrollToBegin();
    void ScrollToEnd();
    void SetScaleX(double x);
    void SetOffsetX(double x);
    void FitX();
    void FitChannel(int i);
    void FitAll();
    void RebuildPanels();
    void UpdatePanels();
    // Repaints the plot (the picture is drawn again at the next paint).
    void RepaintPlot();
    void SetMouseMode(int mode);
    // What the plot area shows now, crosshair included.
    QImage ScreenImage();
    TTimeAxis Axis() const { return { Osc.ScaleX, Osc.OffsetX }; }
    // The legend's texts in the cursor 1, cursor 2 and difference columns:
    // row -1 is the header (the cursor times), row i channel i's values
    // (empty without a parameter at its address).
    std::vector<std::string> LegendTexts(int row);
    // Pictures of the plot drawn so far (the crosshair needs none).
    int PlotDrawCount = 0;

    // ---- follow, trigger, measurements ----
    TOscLiveView Live { Osc };
    // "Follow": on, the window follows the newest sample and a hand zoom or
    // scroll freezes it; off freezes it (or, before it was ever on, keeps
    // the plain behaviour).
    void SetFollow(bool on);
    // "Live": the frozen window back to following (or to the trigger).
    void BackToLive();
    // "Arm" (F11): the trigger looks for its next edge.
    void ArmTrigger();
    // "Single" (F12): one trigger's window, a recording started if none runs.
    void SingleShot();
    // The trigger controls' values to the live view and the settings file.
    void ApplyTriggerControls();
    // The trigger's level from the channel's displayed units to its sample
    // units, with the edge turned round where the coefficient is negative.
    TOscLiveSettings TriggerSettingsFromControls() const;
    // Per channel: Δt, value at cursor 1 and 2, min, max, mean, p-p, and
    // rise time and overshoot for the trigger channel.
    std::vector<QString> MeasureTexts(int channel);
    void UpdateMeasurements();
    // The settings file's section for this device type's oscilloscope.
    std::string LayoutSection() const;
    void LoadTriggerLayout();
    void SaveTriggerLayout();

    // ---- controls ----
    QWidget* PaintBox = nullptr; // the paint area
    QSplitter* Splitter = nullptr;
    QWidget* SidePanel = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QVBoxLayout* PanelLayout = nullptr;
    TXAxisFrame* XAxisFrame = nullptr;
    std::vector<TOscChannelFrame*> ChannelFrames;
    QToolButton* FitViewButton = nullptr;
    QToolButton* AddChannelButton = nullptr;
    QToolButton* ScreenshotButton = nullptr;
    QToolButton* HandButton = nullptr;
    QToolButton* Cursor1Button = nullptr;
    QToolButton* Cursor2Button = nullptr;
    QPushButton* StartButton = nullptr;
    QMenu* ScreenshotMenu = nullptr;
    QTimer* SamplingTimer = nullptr;
    QSplitter* PlotSplitter = nullptr; // the plot over the measurements
    QTableWidget* MeasureGrid = nullptr;
    QFrame* TriggerPanel = nullptr;
    QLabel* TriggerTitle = nullptr;
    QLabel* TrigModeLabel = nullptr;
    QComboBox* TrigModeCombo = nullptr;
    QLabel* TrigChannelLabel = nullptr;
    QComboBox* TrigChannelCombo = nullptr;
    QLabel* TrigEdgeLabel = nullptr;
    QComboBox* TrigEdgeCombo = nullptr;
    QLabel* TrigLevelLabel = nullptr;
    QDoubleSpinBox* TrigLevelEdit = nullptr;
    QLabel* TrigPreLabel = nullptr;
    QSpinBox* TrigPreEdit = nullptr;
    QToolButton* ArmButton = nullptr;
    QToolButton* SingleButton = nullptr;
    QCheckBox* FollowCheck = nullptr;
    QToolButton* LiveButton = nullptr;

protected:
    // The dialogs, replaced in tests.
    // The parameter selection dialog: the selected addresses joined by
    // carriage returns; false on Cancel.
    virtual bool SelectParams(std::string& addresses);
    virtual bool ConfirmDelete(const std::string& title);
    // A save dialog; empty on Cancel.
    virtual std::string AskSaveFileName(
        const QString& filter, const QString& defaultSuffix, const QString& defaultName);
    // Tells the user that the command `title` failed (the program's failure box).
    virtual void TellFailure(const QString& title, const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    // Widens the side panel to what its controls need in the current language.
    void FitSidePanel();
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TOscPlotArea;
    // The channels' parameters, aligned with the oscilloscope's sampling.
    std::vector<TKtParam*> FPolled;
    void CreateControls();
    void CreateTriggerControls();
    void FillTriggerCombos();
    void UpdateLiveButtons();
    // A hand zoom or scroll while recording.
    void HandMoved();
    void retranslateUi();
    void UpdateButtons();
    void SetPanelButtonsEnabled(bool enabled);
    void DrawTraces(QPainter& painter, const TPlotLayout& layout);
    void DrawLegendValues(QPainter& painter, const TPlotLayout& layout);
    // The paint area's events.
    void PaintPlot(QPainter& painter);
    void MouseDown(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseUp(QMouseEvent* event);
    void MouseWheel(QWheelEvent* event);
    void MouseEnter();
    void MouseLeave();
    bool InPlot(QPoint p) const;
    void ViewChanged();

    TDeviceContext& FContext;
    QImage FPlot; // the plot as last drawn
    bool FPlotDirty = true;
    bool FStarted = false; // a recording was started once
    QPoint FMousePos;
    bool FMouseInside = false;
    bool FDragging = false;
    QPoint FDragPos;
    bool FFilling = false; // the trigger controls are being filled
    bool FFitQueued = false; // a measuring of the side panel is on its way
    int32_t FTrigAddress = -1; // the trigger channel chosen, kept across refills
};
