/*
 * Keeps one picture and shows it as the splash window. The constructor prepares the picture and
 * places the version label at a spot worked out from its own size. SetProgress then paints red
 * pixels straight into the picture and paintEvent copies it to the window, so the bar needs no
 * record of the last percentage.
 */
#include "ui/app/SplashForm.h"

#include "app/KtStrUtils.h"
#include "app/Settings.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace
{

QImage StandInPicture()
{
    QImage image(TSplashForm::FormWidth, TSplashForm::FormHeight, QImage::Format_RGB32);
    image.fill(QColor(24, 28, 36));
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(220, 224, 232));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Korvatune"));
    return image;
}

} // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("SplashForm");
    setFixedSize(FormWidth, FormHeight);

    QImage loaded(QString::fromUtf8((ImagesFolder() + "splash.png").c_str()));
    // Both branches leave an RGB32 picture, because SetProgress hands setPixel a qRgb value, which
    // an indexed image would take as a palette index.
    if (loaded.isNull())
        FPicture = StandInPicture();
    else
        FPicture = loaded.scaled(FormWidth, FormHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);

    VersionText = new QLabel(this);
    VersionText->setObjectName("VersionText");
    QFont font = VersionText->font();
    font.setBold(true);
    VersionText->setFont(font);
    VersionText->setStyleSheet("QLabel { color: white; background-color: black; padding: 1px 4px; }");
    VersionText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionText->setText(QString::fromUtf8(GetVersionText().c_str()));
    // The label takes its final size first, since the move below reads its width and height.
    VersionText->adjustSize();
    // Bottom right, clear of the bar's rows.
    VersionText->move(FormWidth - VersionText->width() - 8, FormHeight - VersionText->height() - 10);

    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashForm::SetProgress(double percent)
{
    const double clamped = percent == percent ? std::clamp(percent, 1.0, 100.0) : 1.0; // NaN: 1
    const int w = FPicture.width();
    const int h = FPicture.height();
    // With the 630 pixel picture, 1 percent gives 2 + 6.25, so x1 is 8, and 100 percent gives 627,
    // leaving two columns free at the right.
    const int x1 = static_cast<int>(RoundHalfEven(2 + (w - 5) * clamped / 100.0));
    const QRgb red = qRgb(255, 0, 0);
    for (int y = h - 5; y <= h - 2; ++y) {
        if (y < 0)
            continue;
        for (int x = 2; x <= x1 && x < w; ++x)
            FPicture.setPixel(x, y, red);
    }
    update();
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), FPicture);
}
