// The device window's status panel: the line-quality text, in the default
// colours while the port works and yellow on red when it does not. Nothing
// is drawn for a window without a master.
#pragma once

#include <QWidget>

class TStatusPanel : public QWidget
{
    Q_OBJECT
public:
    enum class TState { NoMaster, Active, Closed };

    explicit TStatusPanel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return FText; }
    void SetState(TState state);
    TState State() const { return FState; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    TState FState = TState::NoMaster;
};
