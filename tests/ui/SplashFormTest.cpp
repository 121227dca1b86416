/*
 * Checks the splash picture pixel by pixel, without showing a window. Each test sets up a
 * temporary application folder, builds the splash in it, sets a progress and compares the red bar
 * with the end that BarEnd computes. BarEnd repeats the expected formula here, so a change to the
 * bar's geometry must be made in both places.
 */
#include "support/TempDir.h"

#include "app/Settings.h"
#include "ui/app/SplashForm.h"

#include <QImage>
#include <QLabel>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace
{

constexpr QRgb Red = 0xFFFF0000;

// The bar's right end for a percentage the splash has clamped already.
int BarEnd(int width, double p)
{
    // For width 630 and 73.3 percent this is 2 + 625 * 0.733 = 460.125, so 460; at 100 percent it
    // is 627.
    return static_cast<int>(std::nearbyint(2 + (width - 5) * p / 100.0));
}

void ExpectBar(const QImage& image, int end)
{
    // With a height of 388 the bar fills rows 383 to 386, from column 2 to end inclusive.
    const int h = image.height();
    for (int y = h - 5; y <= h - 2; ++y) {
        EXPECT_NE(image.pixel(1, y), Red) << "row " << y;
        for (int x = 2; x <= end; ++x) {
            ASSERT_EQ(image.pixel(x, y), Red) << "x " << x << " row " << y;
        }
        if (end + 1 < image.width()) {
            EXPECT_NE(image.pixel(end + 1, y), Red) << "row " << y;
        }
    }
    // Nothing above or below the four rows.
    for (int x = 0; x < image.width(); ++x) {
        ASSERT_NE(image.pixel(x, h - 6), Red) << x;
        ASSERT_NE(image.pixel(x, h - 1), Red) << x;
    }
}

TEST(SplashFormTest, BarCoversItsShareOfTheWidth)
{
    TAppFolderScope folder; // no picture: the stand-in
    struct {
        double Percent;
        double Clamped;
    } const cases[]
        = { { -20, 1 }, { 0, 1 }, { 1, 1 }, { 50, 50 }, { 73.3, 73.3 }, { 100, 100 }, { 250, 100 } };
    for (const auto& c : cases) {
        TSplashForm splash;
        ASSERT_EQ(splash.Picture().size(), QSize(630, 388));
        splash.SetProgress(c.Percent);
        SCOPED_TRACE(c.Percent);
        ExpectBar(splash.Picture(), BarEnd(630, c.Clamped));
    }
    EXPECT_EQ(BarEnd(630, 50), 314); // 2 + 625 * 0.5 = 314.5, ties go to the even end
}

TEST(SplashFormTest, BarOnlyGrows)
{
    TAppFolderScope folder;
    TSplashForm splash;
    splash.SetProgress(80);
    splash.SetProgress(20);
    ExpectBar(splash.Picture(), BarEnd(630, 80));
}

TEST(SplashFormTest, PictureFromTheImagesFolderIsStretched)
{
    TAppFolderScope folder;
    QImage small(63, 39, QImage::Format_RGB32);
    // Green differs from the bar's red, so ExpectBar still works on this picture. 39 * 10 is 390,
    // not 388, so width and height are stretched by different factors.
    small.fill(QColor(0, 128, 0));
    const std::string dir = ImagesFolder();
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(small.save(QString::fromStdString(dir + "splash.png")));
    TSplashForm splash;
    EXPECT_EQ(splash.Picture().size(), QSize(630, 388));
    EXPECT_EQ(splash.Picture().pixel(300, 200), qRgb(0, 128, 0));
    splash.SetProgress(100);
    ExpectBar(splash.Picture(), BarEnd(630, 100));
    EXPECT_EQ(splash.VersionText->text().toStdString(), GetVersionText());
}

} // namespace
