// One channel's panel in the oscilloscope's side panel: the button that
// shows and changes the channel's parameter, its delete button, the vertical
// scale and offset, a fit button and the trace colour.
#pragma once

#include <QFrame>

#include <functional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;
class TKtDevice;
class TKtParam;
class TOscChannel;

class TOscChannelFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TOscChannelFrame(QWidget* owner = nullptr);

    void SetDevice(const TKtDevice* device);
    void SetTOscChannel(TOscChannel* channel);
    TOscChannel* Channel() const { return FChannel; }
    // The parameter at the channel's address when the panel was last updated.
    TKtParam* Param() const { return FParam; }
    void UpdateControls();
    void UpdateButtonTitle();

    // Set by the oscilloscope: repaint the plot; delete this channel; choose
    // this channel's parameter.
    std::function<void(TOscChannelFrame*)> OnChange;
    std::function<void(TOscChannelFrame*)> OnDelete;
    std::function<void(TOscChannelFrame*)> OnChannelButton;

    QPushButton* ChannelButton = nullptr;
    QToolButton* DeleteChButton = nullptr;
    QLabel* Label1 = nullptr;
    QDoubleSpinBox* ScaleEdit = nullptr;
    QLabel* Label2 = nullptr;
    QDoubleSpinBox* OffsetEdit = nullptr;
    QToolButton* FitBtn = nullptr;
    QToolButton* ColorButton = nullptr;

    // The panel's handlers, public for the tests that press them.
    void ScaleEditChange();
    void OffsetEditChange();
    void FitBtnClick();
    void ColorButtonClick();

    // The colour choice; the colour dialog when unset. True with the chosen
    // colour on OK.
    std::function<bool(uint32_t&)> ChooseColor;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void ShowColor();

    const TKtDevice* FDevice = nullptr;
    TOscChannel* FChannel = nullptr;
    TKtParam* FParam = nullptr;
    bool FUpdating = false;
};
