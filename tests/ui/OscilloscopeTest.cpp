// The oscilloscope view offscreen: the painted plot at chosen pixels, the
// reduced trace drawing against the full one byte for byte, the crosshair,
// screenshots, the side panels, mouse, wheel and keys, recorder files, and
// the device window's Start/Stop, Fit view and page change.
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "scope/ScopeTestUtil.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "comm/UpdateList.h"
#include "model/KtDeviceFactory.h"
#include "scope/RecorderFile.h"
#include "ui/app/Translation.h"
#include "ui/device/DeviceFrm.h"
#include "ui/oscilloscope/OscChannelFr.h"
#include "ui/oscilloscope/OscillFrm.h"
#include "ui/oscilloscope/XAxisFrm.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

namespace
{

// Replaces the frame's dialogs with plain fields, so a test can run without a modal window waiting
// for an answer. A test sets the answers before it calls the view and afterwards reads what the
// view asked or reported.
class TTestOsc : public TOscilloscopeFrame
{
public:
    using TOscilloscopeFrame::TOscilloscopeFrame;
    // Register addresses as the choosing dialog would return them, several of them separated by a
    // carriage return, as in "101\r102".
    std::string Selection;
    bool SelectOk = true;
    bool DeleteAnswer = true;
    // One entry per question, so an empty list proves that a deletion went through, or was
    // refused, without asking.
    std::vector<std::string> DeleteQuestions;
    std::vector<QString> Messages;
    std::vector<QString> FailureTitles;
    // The file name handed back for screenshots and for the CSV export alike, since both ask
    // through AskSaveFileName.
    std::string SaveName;

protected:
    // The addresses are written out whatever SelectOk says, so a refusal shows in the return value
    // alone.
    bool SelectParams(std::string& addresses) override
    {
        addresses = Selection;
        return SelectOk;
    }
    // The question is recorded before the answer is given, so a refused deletion can be told from
    // one that was never asked about.
    bool ConfirmDelete(const std::string& title) override
    {
        DeleteQuestions.push_back(title);
        return DeleteAnswer;
    }
    std::string AskSaveFileName(const QString&, const QString&, const QString&) override { return SaveName; }
    // Title and text go into two lists at the same index. A test that clears Messages alone must
    // not pair the lists by index afterwards.
    void TellFailure(const QString& title, const QString& text) override
    {
        FailureTitles.push_back(title);
        Messages.push_back(text);
    }
};

// Delivers a move with no button held straight to the widget. sendEvent returns after the widget
// has handled the event, so the effect can be checked on the next line. A drag needs an event with
// the button set and cannot use this.
void MoveMouse(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The mask drops the alpha byte, so that a pixel of the 32-bit screen picture and one of a 24-bit
// image compare with the same 0xRRGGBB constants. The point must lie inside the image.
QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

constexpr QRgb Black = 0x000000;
constexpr QRgb Grey = 0x808080;
// Serves both as an expected pixel and, in the live tests, as the channel colour given to
// OneChannel. With red and blue at 0, swapping those two bytes leaves the number unchanged.
constexpr QRgb Green = 0x00FF00;

// Gives each test a device with three parameters at 100, 101 and 102, the last one signed, and a
// view that is not shown until the test does so. No drive is connected: samples are put in
// directly or stored as read values.
class OscilloscopeTest : public ::testing::Test
{
protected:
    OscilloscopeTest()
        : Device(MakeScopeDevice({ { "Speed", 100 }, { "Mode", 101, false, true }, { "Torque", 102, true } }))
    {
        // Context holds a plain pointer and Device keeps the ownership. The device is entered
        // before the view is built on the context.
        Context.Device = Device.get();
        View = std::make_unique<TTestOsc>(nullptr, Context);
        // As the device window does: the refresh list follows the page's.
        View->OnPolledChange = [this] { Poll.Assign(View->PolledParams()); };
        View->resize(900, 600);
    }

    // The view as a device type would set it up, then only the channels
    // given kept.
    TOscChannel* OneChannel(int32_t address, uint32_t color)
    {
        // The panels are rebuilt after the change because ChannelFrames holds one panel for each
        // channel. Without that, the tests that use ChannelFrames[0] would reach a panel of the
        // old set.
        View->Osc.Channels.Clear();
        TOscChannel* ch = View->Osc.AddAddressChannel(address, color);
        View->RebuildPanels();
        return ch;
    }

    // The plot drawn on an image of `size`, and its layout.
    QImage Draw(QSize size, TPlotLayout& layout)
    {
        // A new QImage holds undefined bytes. The byte comparisons below therefore also depend on
        // DrawPlot painting the whole area, background included.
        QImage image(size, QImage::Format_RGB888);
        QPainter painter(&image);
        // The layout is measured with the same painter that then draws, so text heights and plot
        // edges fit the image's own resolution.
        layout = View->LayoutPlot(painter, size);
        View->DrawPlot(painter, layout);
        return image;
    }
    // The plot as the screen draws it (32-bit, where the reduced traces
    // fill their columns directly), in the same 24-bit form as Draw.
    QImage DrawScreen(QSize size, TPlotLayout& layout)
    {
        return View->ScreenPlot(size, layout).convertToFormat(QImage::Format_RGB888);
    }

    std::unique_ptr<TKtDevice> Device;
    TDeviceContext Context;
    TUpdateList Poll;
    // Declared last and so destroyed first, while the list, the context and the device that it
    // refers to still exist.
    std::unique_ptr<TTestOsc> View;
};

} // namespace

TEST_F(OscilloscopeTest, ThePlotShowsGridCursorsAStepTraceAndClipsAtTheTop)
{
    // The trace is pure green and the cursors are red and blue, so a pixel's colour tells which
    // element drew it.
    TOscChannel* ch = OneChannel(100, OscRgb(0, 255, 0));
    ch->Scale = 100;
    ch->Offset = 0;
    ch->AddSample(0, 0);
    ch->AddSample(20, 300);
    ch->AddSample(1000, 600); // far above the top
    ch->AddSample(10, 800);
    View->Osc.ScaleX = 1000;
    View->Osc.OffsetX = 0;
    // A quarter of the way into the window 0 .. 1000, and before t 300, so the red line stays
    // clear of the stretches where the trace is probed.
    View->Osc.Cursor1 = 250;
    View->Osc.Cursor2 = 5000; // outside the window: neither line nor mark
    TPlotLayout l;
    const QImage image = Draw({ 640, 480 }, l);
    const TTimeAxis axis = View->Axis();

    EXPECT_EQ(Pixel(image, 1, 1), Black);
    // Grid: the lines at the left edge and an eighth in, and the middle row.
    const int x8 = l.Left + static_cast<int>(Nearest((l.Right - l.Left) / 8.0));
    // The probes sit a few pixels away from the crossings, so that each one tests a single line: 3
    // rows below the top edge for the vertical lines, 3 or 7 columns beside a vertical line for
    // the horizontal ones.
    EXPECT_EQ(Pixel(image, l.Left, l.Top + 3), Grey);
    EXPECT_EQ(Pixel(image, x8, l.Top + 3), Grey);
    EXPECT_EQ(Pixel(image, l.Left + 7, l.Top), Grey);
    EXPECT_EQ(Pixel(image, x8 + 3, l.Bottom), Grey);
    // Beside the vertical line and below the top row the background must show through. This
    // catches a grid that floods its cells.
    EXPECT_EQ(Pixel(image, x8 + 3, l.Top + 5), Black);

    // Cursor 1: a red line over the plot's height and its mark above it.
    const int xc = static_cast<int>(TimeToX(l, axis, 250));
    EXPECT_EQ(Pixel(image, xc, l.Top + 4), 0xFF0000u);
    EXPECT_EQ(Pixel(image, xc, l.Bottom - 4), 0xFF0000u);
    // The metrics are taken for the image so that its resolution counts, as it does when the plot
    // is drawn. The constructor wants a non-const device, hence the cast; nothing is painted
    // through it.
    QFontMetrics fm(QFont(QStringLiteral("Serif"), 8), &const_cast<QImage&>(image));
    const int markTop = l.Top - fm.height() - fm.horizontalAdvance(QStringLiteral("X"));
    // Counts red in a box 13 columns wide and one text line high. The exact number depends on the
    // font installed, so a handful of pixels is enough.
    int redAbove = 0;
    for (int y = markTop; y < markTop + fm.height(); ++y)
        for (int x = xc - 6; x <= xc + 6; ++x)
            redAbove += Pixel(image, x, y) == 0xFF0000u;
    EXPECT_GT(redAbove, 4);
    int blue = 0;
    // The whole image is searched, since a cursor wrongly clamped to an edge could show up
    // anywhere and not just near a known column.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += Pixel(image, x, y) == 0x0000FFu;
    EXPECT_EQ(blue, 0);

    // The step: at value 0 up to t 300, then straight up to value 20. The
    // first segment is a straight line, so the horizontal part starts at
    // sample 1: from t 300 at the height of 20 to t 600.
    const int y20 = static_cast<int>(ValueToY(l, 100, 0, 20));
    const int x300 = static_cast<int>(TimeToX(l, axis, 300));
    const int x600 = static_cast<int>(TimeToX(l, axis, 600));
    const int x800 = static_cast<int>(TimeToX(l, axis, 800));
    // Starts one column after the rise at t 300 and stops before the one at t 600. Every seventh
    // column is enough to find a broken line.
    for (int x = x300 + 1; x < x600; x += 7)
        EXPECT_EQ(Pixel(image, x, y20), Green) << x;
    // 1000 lies beyond the top: the step runs up to the top edge and along
    // it to t 800, never above it.
    for (int y = l.Top; y < y20; y += 5)
        EXPECT_EQ(Pixel(image, x600, y), Green) << y;
    for (int x = x600 + 1; x < x800; x += 7)
        EXPECT_EQ(Pixel(image, x, l.Top), Green) << x;
    // The column lies 20 pixels past t 600, in the stretch where the value is beyond the top.
    // Green in any row above the plot would mean that the trace was not clipped.
    for (int y = 0; y < l.Top; ++y)
        EXPECT_NE(Pixel(image, x600 + 20, y), Green) << y;
}

// Draws random recordings by the reduced and by the full method and compares each row. The full
// drawing is the reference; the reduced one is taken by three ways: onto a 24-bit image, as the
// screen picture, and over an older screen picture.
TEST_F(OscilloscopeTest, TheReducedTracesArePixelForPixelTheFullDrawing)
{
    // A fixed seed repeats the same recordings in each run, so the round named in a failure can be
    // reproduced. An extra call of rng() anywhere in the loop changes all the data after it.
    std::mt19937 rng(2024);
    const QSize sizes[] = { { 640, 480 }, { 1920, 1080 }, { 333, 251 } };
    // One picture per size, drawn over round after round as the window
    // draws over its last one: nothing of an earlier round may show.
    QImage drawnOver[3];
    // The zoom goes by round % 4 and the size by round % 3, so their 12 pairings come up four
    // times each in 48 rounds. The channel count follows the zoom: one channel for the whole
    // recording, four for the closest view.
    for (int round = 0; round < 48; ++round) {
        View->Osc.Channels.Clear();
        const int channels = 1 + round % 4;
        for (int c = 0; c < channels; ++c) {
            TOscChannel* ch = View->Osc.Channels.AddChannel();
            ch->Address = 100 + c;
            ch->Linear = (round + c) % 2 == 0;
            ch->Color = OscRgb(255, 60 * c, 40 + 50 * c);
            // Dense runs, gaps of whole seconds and values beyond both edges.
            int64_t t = static_cast<int64_t>(rng() % 50);
            // Between 200 and 20199 samples, so there are both thin traces and ones with many
            // samples to a column.
            const int n = 200 + static_cast<int>(rng() % 20000);
            for (int i = 0; i < n; ++i) {
                // About one step in a hundred is a gap of 1000 to 3999 ms; the others advance by 0
                // to 2 ms, so several samples can share one time.
                t += rng() % 100 == 0 ? 1000 + rng() % 3000 : rng() % 3;
                // The cast to a signed type comes before the subtraction, because rng() is
                // unsigned and would wrap below zero. The values run from -1500 to 1499, and in
                // every second block of 500 samples from 500 to 3499.
                ch->AddSample(static_cast<int32_t>(rng() % 3000) - 1500 + (i / 500 % 2) * 2000, t);
            }
            ch->Scale = 500 + rng() % 3000;
            // From -1000 to 999. Here too the conversion has to come before the subtraction.
            ch->Offset = static_cast<double>(rng() % 2000) - 1000;
        }
        const double last = static_cast<double>(View->Osc.Channels.LastTime());
        // The windows are derived from the last sample's time, so they fit whatever length the
        // random steps gave. In the zoomed-out case the window runs from -last to 2 * last and the
        // recording fills its middle third.
        switch (round % 4) {
        case 0:
            View->Osc.ScaleX = last;
            View->Osc.OffsetX = 0;
            break; // all
        case 1:
            View->Osc.ScaleX = last / 100;
            View->Osc.OffsetX = last / 3;
            break; // zoomed in
        case 2:
            View->Osc.ScaleX = last * 3;
            View->Osc.OffsetX = -last;
            break; // zoomed out
        default:
            // A window of 7 to 56 ms stretches one millisecond over many columns. It can also fall
            // into a gap of a second or more, where no sample lies inside the window and the trace
            // has to come from the samples around it.
            View->Osc.ScaleX = 7 + rng() % 50;
            View->Osc.OffsetX = rng() % static_cast<int>(last);
            break;
        }
        const QSize size = sizes[round % 3];
        TPlotLayout l;
        View->ReducedTraces = true;
        const QImage reduced = Draw(size, l);
        const QImage screen = DrawScreen(size, l);
        // The picture index and the size both go by round % 3, so one picture keeps one size. The
        // first round for each size hands over a null image, so the call must also manage without
        // an earlier picture.
        View->DrawScreenPlot(drawnOver[round % 3], size, l);
        const QImage over = drawnOver[round % 3].convertToFormat(QImage::Format_RGB888);
        // From here the same recording and window are drawn in full. Nothing but this flag may
        // change between the pictures, or the comparison means nothing.
        View->ReducedTraces = false;
        const QImage full = Draw(size, l);
        // Checked before the rows are read, since memcmp would otherwise run past the end of a
        // smaller image.
        ASSERT_EQ(reduced.sizeInBytes(), full.sizeInBytes());
        // Every row's pixel bytes (rows are padded to 4 bytes; the padding
        // is no part of the picture).
        const size_t rowBytes = static_cast<size_t>(size.width()) * 3;
        // ASSERT stops at the first differing row. With EXPECT a single wrong trace could print
        // hundreds of failures.
        for (int y = 0; y < size.height(); ++y) {
            ASSERT_EQ(std::memcmp(reduced.constScanLine(y), full.constScanLine(y), rowBytes), 0)
                << "round " << round << " row " << y;
            ASSERT_EQ(std::memcmp(screen.constScanLine(y), full.constScanLine(y), rowBytes), 0)
                << "on the screen's picture: round " << round << " row " << y;
            ASSERT_EQ(std::memcmp(over.constScanLine(y), full.constScanLine(y), rowBytes), 0)
                << "drawn over the last picture: round " << round << " row " << y;
        }
    }
    View->ReducedTraces = true;
}

// Sparse recordings (flat values with single spikes, steps, one sample per
// column) light few pixels, so a column range one sample off shows; and low
// views with many channels, where the legend gives way so that the plot
// keeps its height and the traces stay inside it.
TEST_F(OscilloscopeTest, TheReducedTracesMatchOnSparseRecordingsAndLowViews)
{
    std::mt19937 rng(77);
    struct TView {
        QSize size;
        int channels;
    } views[] = { { { 640, 400 }, 20 }, { { 500, 150 }, 4 }, { { 333, 120 }, 4 }, { { 900, 600 }, 2 } };
    // Each kind aims at one way of losing pixels when samples are gathered by column: rare spikes,
    // edges between levels, gaps, and extremes on either side of a block boundary.
    for (int kind = 0; kind < 4; ++kind) {
        for (const TView& v : views) {
            View->Osc.Channels.Clear();
            for (int c = 0; c < v.channels; ++c) {
                TOscChannel* ch = View->Osc.Channels.AddChannel();
                // The addresses repeat after three, so even 20 channels have parameters of the
                // device, and therefore titles in the legend.
                ch->Address = 100 + c % 3;
                ch->Linear = c % 2 == 0;
                // Green and blue grow with the channel, up to 228 and 230 at channel 19, so each
                // channel has its own colour and none overflows a byte.
                ch->Color = OscRgb(255, 12 * c, 40 + 10 * c);
                ch->Scale = 2000;
                ch->Offset = 0;
                int64_t t = 0;
                for (int i = 0; i < 5000; ++i) {
                    int32_t value = 0;
                    switch (kind) {
                    case 0: // flat with rare spikes
                        // One sample in about 701 jumps from 100 to 900. If the reduction misses
                        // that single sample, the spike is gone from the picture.
                        value = rng() % 701 == 0 ? 900 : 100;
                        t += rng() % 3;
                        break;
                    case 1: // steps
                        // The level changes after 613 samples, which is no multiple of 64, so the
                        // edges fall at different places within the blocks of 64 that the last
                        // kind uses.
                        value = (i / 613) % 2 == 0 ? -300 : 400;
                        t += rng() % 2;
                        break;
                    case 2: // about one sample per column, with gaps
                        value = static_cast<int32_t>(rng() % 2000) - 1000;
                        // Steps of 9 to 13 ms with 300 ms after every 40 samples make about 91 s
                        // in all. The narrow window below, a 23rd of that, spans about 4 s and
                        // holds some 360 samples on average.
                        t += i % 40 == 0 ? 300 : 9 + rng() % 5;
                        break;
                    default: // a spike at each block's edge
                        // Samples 63 and 64 are +800 and -800, next to each other across the
                        // boundary. A range that begins or ends one sample off drops one of the
                        // two and shortens the vertical line.
                        value = i % 64 == 63 ? 800 : (i % 64 == 0 ? -800 : 0);
                        t += 1;
                        break;
                    }
                    ch->AddSample(value, t);
                }
            }
            const double last = static_cast<double>(View->Osc.Channels.LastTime());
            // The whole recording first, with many samples to a column, then a 23rd of it starting
            // a quarter in, where both ends of the window cut through the recording.
            for (const TTimeAxis& axis : { TTimeAxis { last, 0 }, TTimeAxis { last / 23, last / 4 } }) {
                View->Osc.ScaleX = axis.ScaleX;
                View->Osc.OffsetX = axis.OffsetX;
                TPlotLayout l;
                View->ReducedTraces = true;
                const QImage reduced = Draw(v.size, l);
                const QImage screen = DrawScreen(v.size, l);
                View->ReducedTraces = false;
                const QImage full = Draw(v.size, l);
                // Matters for 20 channels and for the views 150 and 120 pixels high, where a full
                // legend would leave the plot too little room. It guards the layout and says
                // nothing about the traces.
                ASSERT_GE(l.Bottom - l.Top, MinPlotLines * l.LineHeight) << v.channels << " channels";
                const size_t rowBytes = static_cast<size_t>(v.size.width()) * 3;
                for (int y = 0; y < v.size.height(); ++y) {
                    ASSERT_EQ(std::memcmp(reduced.constScanLine(y), full.constScanLine(y), rowBytes), 0)
                        << "kind " << kind << " " << v.size.width() << "x" << v.size.height() << " row " << y;
                    ASSERT_EQ(std::memcmp(screen.constScanLine(y), full.constScanLine(y), rowBytes), 0)
                        << "screen: kind " << kind << " " << v.size.width() << "x" << v.size.height()
                        << " row " << y;
                }
                // Nothing of a trace below the plot, where the time labels are.
                std::set<QRgb> traceColours;
                // The channel colours are taken apart and built again as QRgb, because the stored
                // number need not have the byte order that Pixel returns.
                for (const auto& ch : View->Osc.Channels)
                    traceColours.insert(
                        qRgb(OscRed(ch->Color), OscGreen(ch->Color), OscBlue(ch->Color)) & 0xFFFFFF);
                // Looks at one text line below the plot, cut off at the image's edge for low
                // views. Checking the full picture is enough: the others were just found equal to
                // it.
                for (int y = l.Bottom + 1; y < std::min(v.size.height(), l.Bottom + l.LineHeight); ++y)
                    for (int x = l.Left; x <= l.Right; ++x)
                        ASSERT_EQ(traceColours.count(Pixel(full, x, y)), 0u) << x << "," << y;
            }
        }
    }
    View->ReducedTraces = true;
}

// A recording made with a trigger marks the trigger's time at the top edge
// of the plot; one without a trigger has no mark.
TEST_F(OscilloscopeTest, TheTriggerTimeIsMarkedAboveThePlot)
{
    TOscChannel* ch = OneChannel(100, OscRgb(0, 255, 0));
    for (int i = 0; i <= 100; ++i)
        ch->AddSample(i, i * 10);
    View->Osc.ScaleX = 1000;
    View->Osc.OffsetX = 0;
    const QRgb orange = 0xFFA000;
    // Draws the plot anew and counts orange pixels above it, within 8 columns of t 400. With the
    // window 0 .. 1000 that is 40 % of the way across.
    auto markPixels = [&] {
        TPlotLayout l;
        const QImage image = Draw(QSize(640, 480), l);
        const int x = static_cast<int>(TimeToX(l, { 1000, 0 }, 400));
        int n = 0;
        for (int y = 0; y < l.Top; ++y)
            for (int dx = -8; dx <= 8; ++dx)
                n += Pixel(image, x + dx, y) == orange;
        return n;
    };
    // Taken before a trigger time is set, this also proves that nothing else above the plot has
    // the mark's colour, so the counts that follow belong to the mark.
    EXPECT_EQ(markPixels(), 0);
    View->Osc.TriggerTime = 400;
    EXPECT_GT(markPixels(), 3);
    View->Osc.TriggerTime = 5000; // outside the window: no mark
    EXPECT_EQ(markPixels(), 0);
}

// The first half checks the files by their bytes as well as by loading them, because a loaded
// image no longer tells how many bits per pixel the file had. The second half compares the screen
// with a picture of the same size.
TEST_F(OscilloscopeTest, EachScreenshotIsA24BitBitmapOfItsSizeWithoutTheCrosshair)
{
    TTempDir dir;
    TOscChannel* ch = OneChannel(100, OscRgb(0, 255, 0));
    ch->AddSample(0, 0);
    ch->AddSample(1, 500);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    const QSize expected[] = { { 1920, 1080 }, { 1024, 768 }, { 640, 480 } };
    for (int k = 0; k < 3; ++k) {
        const std::string name = dir.File("shot" + std::to_string(k) + ".bmp");
        // The index picks the size: 0 is 1920x1080, 1 is 1024x768 and 2 is 640x480.
        View->SaveScreenshotTo(k, name);
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(name)));
        EXPECT_EQ(image.size(), expected[k]);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(name, bytes));
        // Makes sure that byte 28 exists before it is read below.
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        // The file header takes 14 bytes and the bit count stands 14 bytes into the info header
        // after it, which gives offset 28. The cast keeps a plain char from being compared as a
        // negative number.
        EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24); // bits per pixel
    }
    // The same through the dialog's answer; Cancel writes nothing.
    View->SaveName = dir.File("default.bmp");
    // Takes the way through AskSaveFileName, which returns SaveName, whereas SaveScreenshotTo
    // above was given the name directly.
    View->SaveScreenshot(2);
    EXPECT_TRUE(FileExists(dir.File("default.bmp")));
    EXPECT_TRUE(View->Messages.empty());

    // With the mouse over the plot, the screen shows the crosshair; a
    // picture of the plot at the screen's size does not.
    const QPoint inside((View->PlotLayout.Left + View->PlotLayout.Right) / 2 + 3,
        (View->PlotLayout.Top + View->PlotLayout.Bottom) / 2 + 5);
    // The point lies 3 columns and 5 rows off the plot's middle, so the crosshair does not run
    // along the grid's middle lines.
    MoveMouse(View->PaintBox, inside);
    QCoreApplication::processEvents();
    const QImage screen = View->ScreenImage();
    // Rendered at the paint box's size, so the column and rows of PlotLayout mean the same place
    // in both images.
    const QImage plot = View->RenderPlot(View->PaintBox->size());
    int silverOnScreen = 0;
    int silverInPlot = 0;
    for (int y = View->PlotLayout.Top; y <= View->PlotLayout.Bottom; ++y) {
        silverOnScreen += Pixel(screen, inside.x(), y) == 0xC0C0C0u;
        silverInPlot += Pixel(plot, inside.x(), y) == 0xC0C0C0u;
    }
    EXPECT_GT(silverOnScreen, 10);
    EXPECT_EQ(silverInPlot, 0);
}

// The crosshair must be laid over a finished plot. PlotDrawCount shows whether the costly drawing
// of the traces was run again.
TEST_F(OscilloscopeTest, TheCrosshairFollowsTheMouseWithoutANewPlot)
{
    OneChannel(100, OscRgb(0, 255, 0));
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    (void)View->ScreenImage();
    // Read after a first ScreenImage, so that the plot drawn for the window's first appearance is
    // not counted against the mouse moves.
    const int draws = View->PlotDrawCount;
    const QPoint a(View->PlotLayout.Left + 40, View->PlotLayout.Top + 30);
    // Differs from the first point in both directions. The new vertical line leaves the old
    // column, and the new horizontal line crosses it in one row.
    const QPoint b(View->PlotLayout.Left + 90, View->PlotLayout.Top + 50);
    MoveMouse(View->PaintBox, a);
    const QImage atA = View->ScreenImage();
    MoveMouse(View->PaintBox, b);
    const QImage atB = View->ScreenImage();
    // Has to stand before the zoom below, which raises the count by one.
    EXPECT_EQ(View->PlotDrawCount, draws);
    int aColumn = 0, bColumn = 0;
    for (int y = View->PlotLayout.Top; y <= View->PlotLayout.Bottom; ++y) {
        aColumn += Pixel(atA, a.x(), y) == 0xC0C0C0u;
        bColumn += Pixel(atB, a.x(), y) == 0xC0C0C0u;
    }
    EXPECT_GT(aColumn, 10);
    EXPECT_LE(bColumn, 1); // removed from where it was (the new line crosses it once)
    // A zoom is a new plot.
    View->ZoomIn();
    (void)View->ScreenImage();
    EXPECT_EQ(View->PlotDrawCount, draws + 1);
}

TEST_F(OscilloscopeTest, TheLegendReadsTheChannelsAtTheCursors)
{
    View->Osc.Channels.Clear();
    TOscChannel* speed = View->Osc.AddAddressChannel(100, 0);
    TOscChannel* torque = View->Osc.AddAddressChannel(102, 0);
    View->Osc.AddAddressChannel(555, 0);
    View->RebuildPanels();
    // Called before there are samples; the legend texts below are asked for afterwards and so must
    // be worked out from the channels as they then are.
    View->UpdatePanels();
    speed->AddSample(5, 0);
    speed->AddSample(9, 100);
    torque->AddSample(-3, 0);
    torque->AddSample(4, 200);
    View->Osc.Cursor1 = 50;
    View->Osc.Cursor2 = 150; // after the last sample: the value 0
    // Index -1 is the time row, in seconds: the cursors at 50 and 150 ms give 0.05 and 0.15, and
    // the third text is the distance between them.
    EXPECT_EQ(View->LegendTexts(-1), (std::vector<std::string> { "0.05", "0.15", "0.1" }));
    // At 50 ms the sample taken at 0 still holds, so 5; the third text is the difference without
    // its sign, here 5 - 0.
    EXPECT_EQ(View->LegendTexts(0), (std::vector<std::string> { "5", "0", "5" }));
    // Both cursors lie between the samples at 0 and 200 ms, so both read -3: a value holds until
    // the next sample and is not interpolated.
    EXPECT_EQ(View->LegendTexts(1), (std::vector<std::string> { "-3", "-3", "0" }));
    EXPECT_TRUE(View->LegendTexts(2).empty());
    // Register 555 belongs to no parameter, so the button shows the address in hex: 555 = 2 * 256
    // + 43 = 0x022B.
    EXPECT_EQ(View->ChannelFrames[2]->ChannelButton->text(), "0x022B");
    EXPECT_EQ(View->ChannelFrames[0]->ChannelButton->text(), "Speed : Title of Speed");
    // The test never sets this; the sign comes from the parameter found at address 102.
    EXPECT_TRUE(torque->Signed);
}

TEST_F(OscilloscopeTest, LegendAndExportTakeTheCoefficientFromTheValueAlreadyRead)
{
    // Speed is scaled by Mode's value; the drive would answer 9 for Mode,
    // the value already read is 3.
    TFakeDrive drive(1);
    // If the view asked the drive, the factor would be 9 and the first legend text 45 in place of
    // 15.
    drive.Slave().DefineRegister(101, 9);
    TKtModbus master(drive.Factory());
    master.SetComParam("COM1,115200,N,1");
    Context.Modbus = &master;
    Context.Address = 1;
    // The coefficient names another parameter in brackets, so each shown value needs Mode's value
    // as well as the sample.
    Device->FindParamByName("Speed")->SetA("[Mode]");
    Device->FindParamByName("Speed")->SetMode("INT");
    TKtParam* mode = Device->FindParamByName("Mode");
    // Stores the value 3 as a poll would, and the flag after it marks it as usable. Together they
    // stand for a parameter read earlier.
    mode->StoreRead(0, 3, 1);
    mode->Valid = true;

    View->Osc.Channels.Clear();
    TOscChannel* speed = View->Osc.AddAddressChannel(100, 0);
    View->RebuildPanels();
    speed->AddSample(5, 0);
    speed->AddSample(7, 100);
    speed->AddSample(9, 200);
    View->Osc.Cursor1 = 0;
    View->Osc.Cursor2 = 100;
    // 5 * 3 and 7 * 3 at the two cursors, and 6 between them. The second value is the larger one
    // here, yet the difference has no minus sign.
    EXPECT_EQ(View->LegendTexts(0), (std::vector<std::string> { "15", "21", "6" }));

    TTempDir dir;
    View->ExportCSVTo(dir.File("rec.csv"));
    EXPECT_TRUE(View->Messages.empty());
    // The export covers the whole recording whatever the cursors are: 5, 7 and 9 times 3 at 0, 100
    // and 200 ms, each line ending in CR LF.
    EXPECT_EQ(dir.Read("rec.csv"), "Time|Speed : Title of Speed\r\n0|15\r\n100|21\r\n200|27\r\n");
    EXPECT_EQ(drive.Slave().Requests(), 0); // the line was never asked
    // master is local and is destroyed when the test returns, but Context and View live on in the
    // fixture, so the pointer has to be taken back first.
    Context.Modbus = nullptr;
}

TEST_F(OscilloscopeTest, SetDeviceBuildsTheDefaultChannelsAndTheirPanels)
{
    // This device names no channels for the oscilloscope, so the view falls back to four of its
    // own. Its parameter sits at 4096, where the first of them looks, as the title checked below
    // shows.
    auto device = MakeScopeDevice({ { "A", 4096 } });
    View->SetDevice(device.get());
    ASSERT_EQ(View->Osc.Channels.Count(), 4);
    ASSERT_EQ(View->ChannelFrames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Panel i must refer to channel i, because the tests, like the panels' own buttons, reach
        // a channel through its panel.
        EXPECT_EQ(View->ChannelFrames[static_cast<size_t>(i)]->Channel(), View->Osc.Channels[i]);
        EXPECT_EQ(View->ChannelFrames[static_cast<size_t>(i)]->objectName(), QStringLiteral("Ch%1").arg(i));
    }
    EXPECT_EQ(View->Osc.Channels[0]->Title, "A : Title of A");
    EXPECT_EQ(View->StartButton->text(), "Start");
    // The local device is destroyed before the view. Giving back the fixture's device keeps the
    // view from holding a pointer to a dead one.
    View->SetDevice(Device.get());
}

TEST_F(OscilloscopeTest, RecordingFillsThePollListAndTheTimerTakesTheReadValues)
{
    View->SetDevice(Device.get()); // no list: the defaults, none of them a parameter
    View->Osc.Channels.Clear();
    View->Osc.AddAddressChannel(100, 0);
    View->Osc.AddAddressChannel(555, 0);
    View->RebuildPanels();
    View->StartButtonClick();
    EXPECT_TRUE(View->Running());
    EXPECT_EQ(View->StartButton->text(), "F9 - Stop");
    EXPECT_FALSE(View->AddChannelButton->isEnabled());
    EXPECT_FALSE(View->ChannelFrames[0]->ChannelButton->isEnabled());
    // There are two channels but one entry: register 555 has no parameter, so there is nothing to
    // poll for it.
    ASSERT_EQ(Poll.Count(), 1);
    TKtParam* p = Poll.Items(0);
    // The read time is given on the clock of StartTime, and the sample keeps the difference, so
    // this value is expected at 40 ms.
    p->StoreRead(0, 77, View->Osc.StartTime + 40);
    // Called by hand instead of waiting for the timer, which makes the number of ticks exact.
    View->SamplingTimerTimer();
    ASSERT_EQ(View->Osc.Channels[0]->Count(), 1);
    EXPECT_EQ(View->Osc.Channels[0]->Items(0).Time, 40);

    // Adding and deleting are refused while recording.
    View->Selection = "101";
    // The selection holds a valid address, so the unchanged count of 2 comes from the recording in
    // progress and not from an empty choice.
    View->AddChannelButtonClick();
    EXPECT_EQ(View->Osc.Channels.Count(), 2);

    View->StartButtonClick();
    EXPECT_FALSE(View->Running());
    EXPECT_EQ(View->StartButton->text(), "F9 - Start");
    EXPECT_TRUE(View->AddChannelButton->isEnabled());
    EXPECT_TRUE(View->ChannelFrames[0]->ChannelButton->isEnabled());
    // Stopping fits the time axis to the recording; its one sample lies at 40 ms, so the window
    // becomes 40 ms wide.
    EXPECT_EQ(View->Osc.ScaleX, 40); // fitted
}

TEST_F(OscilloscopeTest, ChannelsAreAddedFromTheSelectionAndDeletedAfterTheQuestion)
{
    OneChannel(100, 0);
    // Two addresses in one answer make two channels, added after the existing one in the order
    // given.
    View->Selection = "101\r102";
    View->AddChannelButtonClick();
    ASSERT_EQ(View->Osc.Channels.Count(), 3);
    EXPECT_TRUE(View->Osc.Channels[2]->Signed);
    EXPECT_EQ(View->ChannelFrames.size(), 3u);
    // The poll list grows with the channels even though nothing is being recorded.
    EXPECT_EQ(Poll.Count(), 3);

    View->DeleteAnswer = false;
    View->DeleteChannel(View->ChannelFrames[1]);
    // The deletion is put off until events are processed. It destroys the panel that holds the
    // clicked button, which must not happen while that button is still handling its click.
    EXPECT_TRUE(View->DeleteQuestions.empty()); // after the click, not in it
    QCoreApplication::processEvents();
    EXPECT_EQ(View->DeleteQuestions, (std::vector<std::string> { "Mode : Title of Mode" }));
    EXPECT_EQ(View->Osc.Channels.Count(), 3);

    View->DeleteAnswer = true;
    View->DeleteChannel(View->ChannelFrames[1]);
    QCoreApplication::processEvents();
    ASSERT_EQ(View->Osc.Channels.Count(), 2);
    // Channel 102 moves from index 2 to 1. The panels are rebuilt as well, so ChannelFrames has to
    // be indexed anew after each deletion.
    EXPECT_EQ(View->Osc.Channels[1]->Address, 102);
    EXPECT_EQ(Poll.Count(), 2);
    View->DeleteChannel(View->ChannelFrames[0]);
    QCoreApplication::processEvents();
    // Emptied so that the check at the end speaks about the last attempt alone; the earlier
    // deletions did ask.
    View->DeleteQuestions.clear();
    ASSERT_EQ(View->Osc.Channels.Count(), 1);
    // The last channel stays, and nobody is asked.
    View->DeleteChannel(View->ChannelFrames[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(View->Osc.Channels.Count(), 1);
    EXPECT_TRUE(View->DeleteQuestions.empty());
}

TEST_F(OscilloscopeTest, AChannelTakesOneParameterAndKeepsItsRegisterOnASelectionOfSeveral)
{
    TOscChannel* ch = OneChannel(100, 0);
    View->Selection = "101\r102";
    View->ChangeChannelParam(View->ChannelFrames[0]);
    // With two addresses chosen the channel keeps 100; it does not quietly take the first of them.
    EXPECT_EQ(ch->Address, 100);
    View->Selection = "102";
    View->ChangeChannelParam(View->ChannelFrames[0]);
    // The same channel object is changed in place, so ch stays usable, and its sign and button
    // text follow the new parameter.
    EXPECT_EQ(ch->Address, 102);
    EXPECT_TRUE(ch->Signed);
    EXPECT_EQ(View->ChannelFrames[0]->ChannelButton->text(), "Torque : Title of Torque");
}

TEST_F(OscilloscopeTest, ChannelPanelFieldsSetScaleOffsetFitAndColour)
{
    TOscChannel* ch = OneChannel(100, 0);
    TOscChannelFrame* panel = View->ChannelFrames[0];
    panel->ScaleEdit->setValue(0.0);
    // The field stops at 0.001, which keeps the channel's scale above zero for the code that
    // divides by it.
    EXPECT_EQ(ch->Scale, 0.001);
    panel->ScaleEdit->setValue(50);
    EXPECT_EQ(ch->Scale, 50);
    // The step of the offset field is a tenth of the scale, 50 / 10 = 5, so one click moves the
    // trace by the same share at any zoom.
    EXPECT_DOUBLE_EQ(panel->OffsetEdit->singleStep(), 5);
    panel->OffsetEdit->setValue(-12.5);
    EXPECT_EQ(ch->Offset, -12.5);
    ch->AddSample(10, 0);
    ch->AddSample(30, 5);
    panel->FitBtnClick();
    // The samples span 10 to 30: the difference of 20 plus a tenth gives 22, and the middle, 20,
    // becomes the offset. The margin keeps the extremes off the plot's edges.
    EXPECT_DOUBLE_EQ(ch->Scale, 22);
    EXPECT_DOUBLE_EQ(ch->Offset, 20);
    // Takes the place of the colour dialog: the colour comes back through the reference, and true
    // means that the choice was accepted.
    panel->ChooseColor = [](uint32_t& c) {
        c = OscRgb(1, 2, 3);
        return true;
    };
    panel->ColorButtonClick();
    EXPECT_EQ(ch->Color, OscRgb(1, 2, 3));
}

TEST_F(OscilloscopeTest, WheelKeysMouseAndTheAxisPanelMoveTheWindow)
{
    TOscChannel* ch = OneChannel(100, 0);
    ch->AddSample(0, 0);
    ch->AddSample(1, 100000);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    (void)View->ScreenImage();
    // Set directly, so the steps below start from round numbers. The later expectations build on
    // one another, so a new step in between shifts those after it.
    View->Osc.ScaleX = 1200;
    View->Osc.OffsetX = 5000;
    const QPoint mid((View->PlotLayout.Left + View->PlotLayout.Right) / 2,
        (View->PlotLayout.Top + View->PlotLayout.Bottom) / 2);
    View->setFocus();
    QTest::keyClick(View.get(), Qt::Key_Up);
    // One zoom step is a factor of 1.2: 1200 / 1.2 = 1000. The left edge stays at 5000.
    EXPECT_DOUBLE_EQ(View->Osc.ScaleX, 1000);
    QTest::keyClick(View.get(), Qt::Key_Right);
    // A scroll step is a tenth of the window: 5000 + 1000 / 10.
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 5100);
    QTest::keyClick(View.get(), Qt::Key_Left, Qt::ShiftModifier); // with Shift: nothing
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 5100);
    EXPECT_DOUBLE_EQ(View->XAxisFrame->ScaleEdit->value(), 1000);

    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        // A delta of 120 is one notch of a usual wheel. The event is built by hand and sent to the
        // paint box, with the modifier that selects zooming or scrolling.
        QWheelEvent e(mid, View->PaintBox->mapToGlobal(mid), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(View->PaintBox, &e);
    };
    wheel(-120, Qt::NoModifier);
    // One notch towards the user widens the window by 1.2, back to 1200, and leaves the offset at
    // 5100.
    EXPECT_DOUBLE_EQ(View->Osc.ScaleX, 1200);
    wheel(-120, Qt::ShiftModifier);
    // With Shift the same notch scrolls by a tenth of the window, now 120: 5100 + 120 = 5220.
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 5220);

    // Hand mode: dragging to the right moves the window back in time.
    const double perPixel = View->Osc.ScaleX / (View->PlotLayout.Right - View->PlotLayout.Left + 1);
    // The drag is press, move and release in that order. The move is built by hand because it must
    // carry the left button among the held ones, which MoveMouse does not do.
    QTest::mousePress(View->PaintBox, Qt::LeftButton, Qt::NoModifier, mid);
    QMouseEvent move(QEvent::MouseMove, QPointF(mid + QPoint(10, 0)),
        View->PaintBox->mapToGlobal(QPointF(mid)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View->PaintBox, &move);
    QTest::mouseRelease(View->PaintBox, Qt::LeftButton, Qt::NoModifier, mid + QPoint(10, 0));
    // The shift is rounded to whole milliseconds as one distance, 10 pixels at once. Rounding each
    // pixel by itself would give another result.
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 5220 - static_cast<double>(Nearest(10 * perPixel)));

    // Cursor modes.
    View->Cursor2Button->click();
    EXPECT_EQ(View->MouseMode, 2);
    QTest::mouseClick(View->PaintBox, Qt::LeftButton, Qt::NoModifier, mid);
    // A click places the cursor at the time of the clicked column, through the same conversion as
    // the plot's; the other cursor must stay where it was.
    EXPECT_EQ(View->Osc.Cursor2, XToTime(View->PlotLayout, View->Axis(), mid.x()));
    EXPECT_EQ(View->Osc.Cursor1, 0);

    // Axis panel fields and buttons.
    View->XAxisFrame->ScaleEdit->setValue(-5); // never a scale of 0 or less
    EXPECT_GT(View->Osc.ScaleX, 0);
    View->XAxisFrame->ScaleEdit->setValue(2000);
    EXPECT_EQ(View->Osc.ScaleX, 2000);
    View->XAxisFrame->ScrollEndButton->click();
    // The window's end is set to the last sample: 100000 - 2000 = 98000.
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 98000);
    View->XAxisFrame->ScrollBeginButton->click();
    EXPECT_DOUBLE_EQ(View->Osc.OffsetX, 0);
    View->XAxisFrame->FitXButton->click();
    EXPECT_DOUBLE_EQ(View->Osc.ScaleX, 100000);
}

TEST_F(OscilloscopeTest, RecorderFilesRoundTripAndBadFilesSayWhy)
{
    TTempDir dir;
    TOscChannel* ch = OneChannel(102, OscRgb(9, 8, 7));
    ch->AddSample(-1, 10);
    ch->AddSample(5, 20);
    // Something other than channels and samples, so the text comparison below also covers the
    // view's own settings.
    View->Osc.Cursor1 = 15;
    View->SaveToFile(dir.File("a.ktr"));
    EXPECT_EQ(View->FileName(), dir.File("a.ktr"));

    TTestOsc other(nullptr, Context);
    // Both views feed the same list, and the latest assignment replaces the one before, so the
    // count checked below is that of the loaded file.
    other.OnPolledChange = [this, &other] { Poll.Assign(other.PolledParams()); };
    other.LoadFromFile(dir.File("a.ktr"));
    EXPECT_TRUE(other.Messages.empty());
    ASSERT_EQ(other.Osc.Channels.Count(), 1);
    // Comparing the text forms covers everything that is written to a file, without a check per
    // field.
    EXPECT_EQ(RecorderText(other.Osc), RecorderText(View->Osc));
    EXPECT_EQ(other.ChannelFrames.size(), 1u);
    EXPECT_EQ(Poll.Count(), 1);

    // The file has several defects at once: a time scale of 0, and a number too large for a 32-bit
    // integer. Loading must report the failures in order and still leave a usable view behind.
    dir.Write("bad.ktr", "KTP\r\nSCALEX=0\r\nADDR=100\r\nREC=1:99999999999\r\n");
    other.LoadFromFile(dir.File("bad.ktr"));
    EXPECT_EQ(other.Messages,
        (std::vector<QString> { "Invalid file", "Exception \"99999999999\" is an invalid integer" }));
    EXPECT_EQ(other.FailureTitles, (std::vector<QString> { "Open file", "Open file" }));
    EXPECT_EQ(other.Osc.Channels.Count(), 1);
    // The scale of 0 from the file must not get through, since positions on the time axis are
    // worked out by dividing by it.
    EXPECT_GT(other.Osc.ScaleX, 0);

    other.Messages.clear();
    other.LoadFromFile(dir.File("missing.ktr"));
    ASSERT_EQ(other.Messages.size(), 1u);
    // Only the start is compared, because the rest of the text may come from the system and its
    // language.
    EXPECT_TRUE(other.Messages[0].startsWith("Exception "));

    View->SaveName = dir.File("out.csv");
    View->ExportCSV();
    // The export counts time from the first sample, so 10 and 20 ms become 0 and 10. The -1 shows
    // that the channel's sign is respected.
    EXPECT_EQ(dir.Read("out.csv"), "Time|Torque : Title of Torque\r\n0|-1\r\n10|5\r\n");
}

// ---- follow, trigger, measurements ---------------------------------------------------

namespace
{

// A recording on register 100 driven by hand: each Read stores a value read
// at `t` ms of the recording and runs one tick of the sampling timer.
struct TRecordingDriver {
    TTestOsc& View;
    // Null until Start has run or a test has set it by hand; Read uses it without a check.
    TKtParam* Param = nullptr;
    // A failed ASSERT ends this method, not the test that called it. The parameter taken is the
    // first polled one, so the driver suits recordings whose first channel is the one of interest.
    void Start()
    {
        View.StartButtonClick();
        ASSERT_TRUE(View.Running());
        ASSERT_GE(View.PolledParams().size(), 1u);
        Param = View.PolledParams()[0];
    }
    void Read(int64_t t, int32_t value)
    {
        // StartTime is set when the recording starts, so Read has to come after that; the sample
        // then lands at exactly t.
        Param->StoreRead(0, value, View.Osc.StartTime + t);
        View.SamplingTimerTimer();
    }
    void Reads(int64_t from, int64_t to, int32_t value)
    {
        // Both ends are included: Reads(0, 300, 5) makes 31 values, at 0, 10, and so on to 300.
        for (int64_t t = from; t <= to; t += 10)
            Read(t, value);
    }
};

// Fills in the fields as a user would. The channel comes first, because the level is read in that
// channel's units, and the mode last, so that the trigger is not switched on with an old level.
void SetTrigger(TOscilloscopeFrame& view, TTriggerMode mode, double level, int prePercent)
{
    view.TrigChannelCombo->setCurrentIndex(0);
    view.TrigEdgeCombo->setCurrentIndex(static_cast<int>(TTriggerEdge::Rising));
    view.TrigLevelEdit->setValue(level);
    view.TrigPreEdit->setValue(prePercent);
    view.TrigModeCombo->setCurrentIndex(static_cast<int>(mode));
}

} // namespace

TEST_F(OscilloscopeTest, FollowScrollsWithTheSamplesAndAHandZoomFreezesUntilLive)
{
    // Gives the test its own application folder: the view remembers trigger and follow settings,
    // which must not leak from one test to another.
    TAppFolderScope folder;
    View->SetDevice(Device.get());
    OneChannel(100, Green);
    View->show();
    View->SetScaleX(100);
    // A real click is sent rather than setChecked, so that the handler for a user's click runs
    // too.
    QTest::mouseClick(View->FollowCheck, Qt::LeftButton);
    ASSERT_TRUE(View->FollowCheck->isChecked());
    TRecordingDriver rec { *View };
    rec.Start();
    EXPECT_FALSE(View->LiveButton->isEnabled());
    const int draws = View->PlotDrawCount;
    rec.Reads(0, 300, 5);
    QApplication::processEvents();
    // The window of 100 ms ends at the newest sample, at 300 ms.
    EXPECT_EQ(View->Osc.OffsetX, 300 - 100);
    EXPECT_LE(View->PlotDrawCount - draws, 1) << "one picture however many ticks came between paints";

    // The zoom changes the width as well, so both numbers are read after it and must hold through
    // the next 20 ticks.
    View->ZoomIn(); // by hand: the window stays where it is now
    const double frozen = View->Osc.OffsetX;
    const double scale = View->Osc.ScaleX;
    EXPECT_TRUE(View->LiveButton->isEnabled());
    rec.Reads(310, 500, 5);
    EXPECT_EQ(View->Osc.OffsetX, frozen);
    EXPECT_EQ(View->Osc.ScaleX, scale);

    QTest::mouseClick(View->LiveButton, Qt::LeftButton);
    // The jump happens with the click itself, without waiting for a sample, and keeps the zoomed
    // width rather than going back to 100.
    EXPECT_EQ(View->Osc.OffsetX, 500 - scale);
    rec.Read(510, 5);
    EXPECT_EQ(View->Osc.OffsetX, 510 - scale);
    EXPECT_FALSE(View->LiveButton->isEnabled());
}

TEST_F(OscilloscopeTest, WithoutFollowAHandScrollLastsOnlyToTheNextTick)
{
    TAppFolderScope folder;
    View->SetDevice(Device.get());
    OneChannel(100, Green);
    View->SetScaleX(100);
    TRecordingDriver rec { *View };
    rec.Start();
    rec.Reads(0, 200, 5);
    View->ScrollToBegin();
    // The scroll does take effect at first. The next tick, at 210 ms, then moves the window on to
    // 110 .. 210.
    EXPECT_EQ(View->Osc.OffsetX, 0);
    rec.Read(210, 5);
    EXPECT_EQ(View->Osc.OffsetX, 210 - 100);
}

TEST_F(OscilloscopeTest, NormalPlacesEachTriggerAtThePreTriggerShareWithItsMarker)
{
    TAppFolderScope folder;
    View->SetDevice(Device.get());
    OneChannel(100, Green);
    View->show();
    View->SetScaleX(200);
    // A quarter of the 200 ms window lies before the trigger, so it begins 50 ms before the
    // trigger's time.
    SetTrigger(*View, TTriggerMode::Normal, 50, 25);
    TRecordingDriver rec { *View };
    rec.Start();
    rec.Reads(0, 100, 0);
    rec.Read(110, 80); // fires at 110: the window 60 .. 260
    EXPECT_EQ(View->Osc.TriggerTime, 110);
    EXPECT_EQ(View->Osc.OffsetX, 110 - 50);
    rec.Reads(120, 300, 0); // the window completes; re-armed
    EXPECT_EQ(View->Osc.OffsetX, 110 - 50) << "no new trigger: the last window stays";
    // The window of the first trigger ended at 260, and the zeros since then let the value rise
    // through 50 once more. The new window is 260 .. 460.
    rec.Read(310, 90);
    EXPECT_EQ(View->Osc.TriggerTime, 310);
    EXPECT_EQ(View->Osc.OffsetX, 310 - 50);

    // The marker: at the trigger's column, just above the plot's top edge.
    const QImage image = View->ScreenImage();
    const TPlotLayout& l = View->PlotLayout;
    const int x = static_cast<int>(TimeToX(l, View->Axis(), 310));
    // The pre-trigger share is also the marker's place on the screen: 25 % of the plot's width
    // from the left edge.
    EXPECT_EQ(x, l.Left + static_cast<int>(Nearest(0.25 * (l.Right - l.Left))));
    EXPECT_EQ(Pixel(image, x, l.Top - 1), qRgb(255, 160, 0) & 0xFFFFFF);
    // Six columns to the side the background shows again, so the mark is narrow in the row next to
    // the plot.
    EXPECT_EQ(Pixel(image, x + 6, l.Top - 1), Black);
}

TEST_F(OscilloscopeTest, SingleStopsTheRecordingOnceTheTriggersWindowIsComplete)
{
    TAppFolderScope folder;
    View->SetDevice(Device.get());
    OneChannel(100, Green);
    View->show();
    View->SetScaleX(100);
    // The mode is Off here, so it must be the key below that both selects Single and starts the
    // recording.
    SetTrigger(*View, TTriggerMode::Off, 50, 50);
    QTest::keyClick(View.get(), Qt::Key_F12); // Single: starts a recording
    EXPECT_EQ(View->TrigModeCombo->currentIndex(), static_cast<int>(TTriggerMode::Single));
    TRecordingDriver rec { *View };
    ASSERT_TRUE(View->Running());
    // Start is not used, as it would press the button again and stop the recording that F12 began.
    rec.Param = View->PolledParams()[0];
    rec.Reads(0, 50, 0);
    // Half of the 100 ms window lies before the trigger, so it spans 10 .. 110. The samples up to
    // 100 leave it incomplete, and the one at 110 ends the recording.
    rec.Read(60, 70); // fires at 60; complete at 110
    rec.Reads(70, 100, 70);
    EXPECT_TRUE(View->Running());
    rec.Read(110, 70);
    EXPECT_FALSE(View->Running());
    EXPECT_EQ(View->StartButton->text(), "F9 - Start");
    EXPECT_TRUE(View->AddChannelButton->isEnabled());
    EXPECT_EQ(View->Osc.TriggerTime, 60);
    EXPECT_EQ(View->Osc.OffsetX, 60 - View->Osc.ScaleX / 2);

    // Spent until armed again (F11), or a new single shot (F12).
    EXPECT_FALSE(View->Live.Armed());
    QTest::keyClick(View.get(), Qt::Key_F11);
    // F11 arms the trigger without starting a recording; the check after this one separates the
    // two.
    EXPECT_TRUE(View->Live.Armed());
    EXPECT_FALSE(View->Running());
}

TEST_F(OscilloscopeTest, TheMeasurementsPanelShowsTheSpanBetweenTheCursors)
{
    TAppFolderScope folder;
    // The list "100,101" names the channels that SetDevice creates. Volt has the coefficient 0.1
    // and one decimal, so a raw 50 is shown as 5.0.
    auto device = MakeScopeDevice({ { "Volt", 100, false, false, "0.1", 1 }, { "Speed", 101 } }, "100,101");
    Context.Device = device.get();
    View->SetDevice(device.get());
    // Volt: 8.0 3.0 3.0 9.0 4.0 between 20 and 60 ms; Speed: a step from 0
    // to 100 with 10 % overshoot there, and one sample after it.
    const int32_t volts[] = { 50, 10, 80, 30, 30, 90, 40, 20, 70, 60 };
    for (int i = 0; i < 10; ++i)
        View->Osc.Channels[0]->AddSample(volts[i], i * 10);
    const int32_t speeds[] = { 0, 50, 100, 110, 100, 100 };
    for (int i = 0; i < 6; ++i)
        View->Osc.Channels[1]->AddSample(speeds[i], 20 + i * 10);
    View->TrigChannelCombo->setCurrentIndex(1); // the trigger channel gets the step measures
    // The cursors are given in reverse order. The span is still 20 .. 60 ms, while the columns for
    // the two cursors keep their own order.
    View->Osc.Cursor1 = 60;
    View->Osc.Cursor2 = 20;
    View->show();
    // The table is filled along with the plot, so a repaint has to be asked for and carried out
    // before the cells are read.
    View->RepaintPlot();
    View->ScreenImage();
    QTableWidget* grid = View->MeasureGrid;
    ASSERT_EQ(grid->rowCount(), 2);
    // A cell without an item reads as "?", which tells it apart from a cell that is there but
    // deliberately empty.
    auto row = [grid](int r) {
        std::vector<std::string> texts;
        for (int c = 0; c < grid->columnCount(); ++c)
            texts.push_back(grid->item(r, c) ? grid->item(r, c)->text().toStdString() : "?");
        return texts;
    };
    // Cursor 1 at 60 ms reads 4.0, cursor 2 at 20 ms 8.0; the span holds
    // 80 30 30 90 40: mean 54 raw = 5.40.
    EXPECT_EQ(row(0),
        (std::vector<std::string> {
            "Volt : Title of Volt", "0.04", "4.0", "8.0", "3.0", "9.0", "5.40", "6.0", "", "" }));
    // 10 % is crossed at 22 ms, 90 % at 38 ms.
    EXPECT_EQ(row(1),
        (std::vector<std::string> {
            "Speed : Title of Speed", "0.04", "100", "0", "0", "110", "72.0", "110", "16.0", "10.0" }));

    // Cursors on one spot between samples: no sample in the span.
    View->Osc.Cursor1 = 25;
    // Both cursors still read the sample at 20 ms, so 8.0 is shown twice, but the minimum, maximum
    // and mean have nothing to work on and stay empty.
    View->Osc.Cursor2 = 25;
    View->RepaintPlot();
    View->ScreenImage();
    EXPECT_EQ(row(0),
        (std::vector<std::string> { "Volt : Title of Volt", "0", "8.0", "8.0", "", "", "", "", "", "" }));
}

TEST_F(OscilloscopeTest, TheTriggerLevelIsGivenInTheChannelsShownUnits)
{
    TAppFolderScope folder;
    auto device = MakeScopeDevice(
        { { "Volt", 100, false, false, "0.1", 1 }, { "Brake", 101, false, false, "-2", 0 } }, "100,101");
    Context.Device = device.get();
    View->SetDevice(device.get());
    View->TrigChannelCombo->setCurrentIndex(0);
    // The level field takes the channel's number of decimals, so a level can be set as finely as
    // the value is shown.
    EXPECT_EQ(View->TrigLevelEdit->decimals(), 1);
    View->TrigLevelEdit->setValue(5.0);
    View->TrigEdgeCombo->setCurrentIndex(static_cast<int>(TTriggerEdge::Rising));
    EXPECT_EQ(View->Live.Settings().Address, 100);
    EXPECT_DOUBLE_EQ(View->Live.Settings().Level, 50); // 5.0 shown is 50 in the register
    EXPECT_EQ(View->Live.Settings().Edge, TTriggerEdge::Rising);
    // A negative coefficient turns the shown values round: a rising edge on
    // the screen is a falling one in the register.
    View->TrigChannelCombo->setCurrentIndex(1);
    View->TrigLevelEdit->setValue(-20);
    EXPECT_EQ(View->Live.Settings().Address, 101);
    // -20 divided by the coefficient -2 is 10 in the register. The edge box was not touched since
    // Rising was chosen; the reversal below comes from the change of channel alone.
    EXPECT_DOUBLE_EQ(View->Live.Settings().Level, 10);
    EXPECT_EQ(View->Live.Settings().Edge, TTriggerEdge::Falling);
}

TEST_F(OscilloscopeTest, TriggerAndFollowSettingsAreRememberedPerDeviceType)
{
    TAppFolderScope folder;
    View->SetDevice(Device.get());
    SetTrigger(*View, TTriggerMode::Auto, 40, 30);
    // Replaces the channel and the edge that SetTrigger chose. The values differ from the starting
    // ones, so a setting that was not restored shows.
    View->TrigChannelCombo->setCurrentIndex(2);
    View->TrigEdgeCombo->setCurrentIndex(static_cast<int>(TTriggerEdge::Either));
    QTest::mouseClick(View->FollowCheck, Qt::LeftButton);

    TDeviceContext context;
    context.Device = Device.get();
    // The first view is still open at this point, so the settings must have been stored as they
    // changed and not when the view closes.
    TTestOsc again(nullptr, context);
    again.SetDevice(Device.get());
    EXPECT_EQ(again.TrigModeCombo->currentIndex(), static_cast<int>(TTriggerMode::Auto));
    EXPECT_EQ(again.TrigChannelCombo->currentIndex(), 2);
    EXPECT_EQ(again.TrigEdgeCombo->currentIndex(), static_cast<int>(TTriggerEdge::Either));
    EXPECT_EQ(again.TrigLevelEdit->value(), 40);
    EXPECT_EQ(again.TrigPreEdit->value(), 30);
    EXPECT_TRUE(again.FollowCheck->isChecked());
    EXPECT_EQ(again.Live.Settings().Mode, TTriggerMode::Auto);
    EXPECT_TRUE(again.Live.Follow());

    // Another device type keeps its own.
    auto other = MakeScopeDevice({ { "X", 100 } });
    // The type's name tells one set of settings from another, so a new name must bring the
    // starting values.
    other->Name = "OtherDrive";
    TTestOsc third(nullptr, context);
    third.SetDevice(other.get());
    EXPECT_EQ(third.TrigModeCombo->currentIndex(), static_cast<int>(TTriggerMode::Off));
    EXPECT_FALSE(third.FollowCheck->isChecked());
}

// ---- in the device window ----------------------------------------------------------

namespace
{

// Sets up a device window's surroundings: a temporary application folder with a small device
// database, and a fake drive on the line. Drive is declared before Master, which is built from its
// factory, and so outlives it.
class DeviceFormOscilloscopeTest : public ::testing::Test
{
protected:
    DeviceFormOscilloscopeTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }

    // The files must be written before the database is loaded from them. The list names one type,
    // TO, and its file gives two parameters and the OSCILL line with the registers to record.
    void SetUp() override
    {
        const TTempDir& dir = FFolder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=TO\n");
        dir.Write("data/TO.param",
            "DEVICE=Osc drive\nOSCILL=100,101\nGROUP=G0\nTITLE=Main\n"
            "PARAM=A\nTITLE=Alpha\nADDR=100\nPARAM=B\nTITLE=Beta\nADDR=101\n");
        LoadDevicesDatabase();
        LoadConfig();
        Drive.Slave().DefineRegister(100, 11);
        // The two registers hold different values, so a channel that was given the other one's
        // reading would be noticed.
        Drive.Slave().DefineRegister(101, 22);
        Master.SetComParam("COM1,115200,N,1");
    }
    // The database is global to the process; left filled, it would show this test's device to the
    // next one.
    void TearDown() override { DeviceSections().Clear(); }

    TAppFolderScope FFolder;
    TFakeDrive Drive;
    TKtModbus Master;
};

} // namespace

TEST_F(DeviceFormOscilloscopeTest, StartStopAndFitWorkOnTheOscilloscopePageAndAPageChangeStops)
{
    TDeviceForm form;
    // Connected before the type is chosen, so the window has its line by the time it builds the
    // pages.
    form.DeviceContext.Modbus = &Master;
    form.SetAddress(1);
    form.show();
    form.SetDeviceType("TO");
    ASSERT_NE(form.Oscilloscope, nullptr);
    ASSERT_EQ(form.Oscilloscope->Osc.Channels.Count(), 2);
    EXPECT_EQ(form.Oscilloscope->Osc.Channels[0]->Color, OscDefaultColors[0]);

    // F9 elsewhere does nothing.
    form.ActionStartStop->trigger();
    EXPECT_FALSE(form.Oscilloscope->Running());

    form.AViewOscill->trigger();
    ASSERT_TRUE(form.IsOscilloscopePage());
    form.ActionStartStop->trigger();
    EXPECT_TRUE(form.Oscilloscope->Running());
    // A snapshot, because the refresh thread may use the list at the same time. It holds the
    // channels' parameters in channel order.
    const std::vector<TKtParam*> polled = *form.UpdateList.Snapshot();
    ASSERT_EQ(polled.size(), 2u);
    EXPECT_EQ(polled[0]->Name, "A");
    EXPECT_EQ(polled[1]->Name, "B");

    // The refresh thread reads the channels; the timer takes the values.
    form.FormActivate();
    // The time limit only serves to end a failing test. A good run leaves the loop as soon as the
    // second channel has a sample.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (form.Oscilloscope->Osc.Channels[1]->Count() == 0 && std::chrono::steady_clock::now() < until) {
        // The sampling timer runs in this thread and needs its events processed, while the reading
        // goes on in the other thread during the short sleep.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(form.Oscilloscope->Osc.Channels[1]->Count(), 0);
    EXPECT_EQ(form.Oscilloscope->Osc.Channels[1]->Items(0).Value, 22);

    form.ActionStartStop->trigger();
    EXPECT_FALSE(form.Oscilloscope->Running());
    // A number that the fit could hardly produce from a recording this short, so any other value
    // afterwards proves that the action ran.
    form.Oscilloscope->Osc.ScaleX = 12345;
    form.ActionFitView->trigger();
    EXPECT_NE(form.Oscilloscope->Osc.ScaleX, 12345);

    form.ActionStartStop->trigger();
    EXPECT_TRUE(form.Oscilloscope->Running());
    // The recording was started again just before, so that leaving the page has something to stop.
    form.AViewDevice->trigger();
    EXPECT_FALSE(form.Oscilloscope->Running());
    // Ends the refresh thread while the form, the master and the fake drive that it works with
    // still exist.
    form.DeleteThread();
}

#ifdef KT_LANG_BUILD_DIR
TEST_F(DeviceFormOscilloscopeTest, TheOscilloscopeSpeaksRussian)
{
    InstallRussianCatalogue();
    TDeviceContext context;
    TOscilloscopeFrame view(nullptr, context);
    view.RebuildPanels();
    // Switched after the view was built, so the checks below prove that texts already on screen
    // are replaced.
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(view.StartButton->text(), "Пуск");
    EXPECT_EQ(view.AddChannelButton->text(), "Добавить канал ...");
    EXPECT_EQ(view.XAxisFrame->TitleLabel->text(), "Ось X");
    EXPECT_EQ(view.ScreenshotMenu->actions()[0]->text(), "Большой (1920x1080)");
    EXPECT_EQ(view.TriggerTitle->text(), "Триггер");
    EXPECT_EQ(view.TrigModeCombo->itemText(2), "Ждущий");
    EXPECT_EQ(view.TrigEdgeCombo->itemText(1), "Спад");
    EXPECT_EQ(view.MeasureGrid->horizontalHeaderItem(4)->text(), "Мин");
    // The language holds for the whole application, so it is set back; the two checks after it
    // show that the texts return as well.
    SwitchLanguage("en");
    EXPECT_EQ(view.StartButton->text(), "Start");
    EXPECT_EQ(view.TrigModeCombo->itemText(2), "Normal");
}

TEST_F(DeviceFormOscilloscopeTest, ALanguageChangeRetitlesTheChannelsEverywhere)
{
    InstallRussianCatalogue();
    // Language and the installed catalogue are two separate settings: the first chooses between a
    // parameter's titles, the second translates the program's own texts. Both have to be changed
    // and put back.
    const std::string before = Language;
    Language = "en";
    auto device = MakeScopeDevice({ { "Speed", 100 } }, "100");
    device->Groups[0]->Items(0)->TitleRus = "Скорость";
    TDeviceContext context;
    context.Device = device.get();
    TOscilloscopeFrame view(nullptr, context);
    view.SetDevice(device.get());
    view.resize(900, 600);
    view.show();
    // Collects the four places that show the channel's title: the channel, its panel, the
    // trigger's channel box and the measurement table. The repaint comes first because the table
    // is filled with the plot.
    auto texts = [&view] {
        view.RepaintPlot();
        view.ScreenImage();
        return std::vector<std::string> { view.Osc.Channels[0]->Title,
            view.ChannelFrames[0]->ChannelButton->text().toStdString(),
            view.TrigChannelCombo->itemText(0).toStdString(),
            view.MeasureGrid->item(0, 0)->text().toStdString() };
    };
    EXPECT_EQ(texts(), std::vector<std::string>(4, "Speed : Title of Speed"));
    // Set before SwitchLanguage, so that the retitling set off by the switch already finds the new
    // language.
    Language = "ru";
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(texts(), std::vector<std::string>(4, "Speed : Скорость"));
    EXPECT_EQ(view.TrigModeCombo->itemText(1), "Авто");
    Language = "en";
    SwitchLanguage("en");
    EXPECT_EQ(texts(), std::vector<std::string>(4, "Speed : Title of Speed"));
    Language = before;
}
#endif

namespace
{

// Every button and label of the side panel lies wholly inside the part of
// the panel on screen (the scrolling box shows no horizontal scroll bar)
// and is wide enough for its text. The channel button is left out: it
// shows the channel's title, which can be any length, and is cut by design
// (its tooltip and the legend hold the whole title).
void ExpectSidePanelFits(TOscilloscopeFrame& view, const char* language)
{
    // The layouts settle over a few rounds of posted events.
    for (int i = 0; i < 6; ++i)
        QApplication::processEvents();
    QWidget* viewport = view.ScrollBox->viewport();
    const QRect panel = view.SidePanel->rect();
    int checked = 0;
    for (QWidget* w : view.SidePanel->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        auto* label = qobject_cast<QLabel*>(w);
        // isVisibleTo leaves out what is hidden inside the panel, yet does not depend on the
        // window itself being on screen.
        if ((!button && !label) || !w->isVisibleTo(view.SidePanel) || w->objectName() == "ChannelButton")
            continue;
        const QString text = button ? button->text() : label->text();
        const QString name = w->objectName() + " \"" + text + "\" (" + language + ")";
        const QRect inPanel(w->mapTo(view.SidePanel, QPoint(0, 0)), w->size());
        EXPECT_GE(inPanel.left(), panel.left()) << name.toStdString();
        // Both sides use the last pixel inside the rectangle, since QRect::right() is left + width
        // - 1. The viewport's limit below is its width less 1 for the same reason.
        EXPECT_LE(inPanel.right(), panel.right()) << name.toStdString();
        // Some controls stand outside the scrolling box and have no place in its viewport. Only
        // left and right are checked, because scrolling up and down is allowed.
        if (viewport->isAncestorOf(w)) {
            const QRect inView(w->mapTo(viewport, QPoint(0, 0)), w->size());
            EXPECT_GE(inView.left(), 0) << name.toStdString();
            EXPECT_LE(inView.right(), viewport->width() - 1) << name.toStdString();
        }
        if (!text.isEmpty()) {
            // Measured with the widget's own font against its inner area, so a style's frame does
            // not count as room for text.
            EXPECT_LE(w->fontMetrics().horizontalAdvance(text), w->contentsRect().width())
                << name.toStdString();
        }
        ++checked;
    }
    // Without this the loop would also succeed if the panel were empty or hidden and nothing had
    // been checked.
    EXPECT_GT(checked, 10) << language;
}

} // namespace

TEST_F(DeviceFormOscilloscopeTest, TheSidePanelShowsEveryControlWholeInEnglishAndRussian)
{
    InstallRussianCatalogue();
    auto device = MakeScopeDevice(
        { { "Speed", 100 }, { "Mode", 101, false, true }, { "Torque", 102, true } }, "100,101,102");
    TDeviceContext context;
    context.Device = device.get();
    TOscilloscopeFrame view(nullptr, context);
    view.SetDevice(device.get());
    view.resize(900, 600);
    view.show();
    ExpectSidePanelFits(view, "en");
    ASSERT_TRUE(SwitchLanguage("ru"));
    // The same view is measured again, so the layout must make room for other text lengths after
    // it was first set up.
    ExpectSidePanelFits(view, "ru");
    SwitchLanguage("en");
    // A third round shows that the layout also settles after switching back, and the language is
    // left as the other tests expect it.
    ExpectSidePanelFits(view, "en again");
}
