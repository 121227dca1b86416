// The splash window shown while the program loads: the picture, the version
// text and a red bar drawn onto the picture as loading advances.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FormWidth = 630;
    static constexpr int FormHeight = 388;

    // Loads images/splash.png (stretched to the window); without it a plain
    // dark picture with the program's name stands in.
    explicit TSplashForm(QWidget* parent = nullptr);

    // Draws the bar for `percent` (clamped to 1..100) onto the picture:
    // four red rows above the bottom edge, never erased, so it only grows.
    void SetProgress(double percent);

    // The picture as painted so far.
    const QImage& Picture() const { return FPicture; }

    QLabel* VersionText = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};
