// The oscilloscope's time axis panel: the scale and offset of the time
// window as number fields, and the buttons that fit, zoom and scroll it.
#pragma once

#include <QFrame>

class QDoubleSpinBox;
class QLabel;
class QToolButton;
class TOscilloscopeFrame;

class TXAxisFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TXAxisFrame(QWidget* owner = nullptr);

    void SetOscilloscope(TOscilloscopeFrame* view);
    // The fields from the view's ScaleX and OffsetX.
    void UpdateValues();

    QLabel* TitleLabel = nullptr;
    QLabel* Label1 = nullptr;
    QDoubleSpinBox* ScaleEdit = nullptr;
    QLabel* Label2 = nullptr;
    QDoubleSpinBox* OffsetEdit = nullptr;
    QToolButton* FitXButton = nullptr;
    QToolButton* ZoomInButton = nullptr;
    QToolButton* ZoomOutButton = nullptr;
    QToolButton* ScrollBeginButton = nullptr;
    QToolButton* ScrollLeftButton = nullptr;
    QToolButton* ScrollRightButton = nullptr;
    QToolButton* ScrollEndButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void ScaleEditChange();
    void OffsetEditChange();

    TOscilloscopeFrame* FView = nullptr;
    bool FUpdating = false;
};
