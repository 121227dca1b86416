// The log window: the last lines of the log, fed from any thread.
#pragma once

#include <QMainWindow>

#include <string>

class QAction;
class QMenu;
class QPlainTextEdit;
class QStatusBar;

class TLogForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 300;

    // Becomes the log's line sink and, in debug mode, shows itself at the
    // bottom right of the screen.
    explicit TLogForm(QWidget* parent = nullptr);
    ~TLogForm() override;

    // Queues one stamped line for the window; callable from any thread and
    // never waits for the user-interface thread.
    void PostLine(const std::string& line);
    // The memo's lines, oldest first.
    QStringList Lines() const;

    QMenu* MenuItem1 = nullptr; // "Log"
    QAction* MenuItem2 = nullptr; // "Close"
    QPlainTextEdit* LogView = nullptr;
    QStatusBar* StatusBar1 = nullptr;

public slots:
    void MenuItem2Click();

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void AsyncAddLine(const QString& line);
    void retranslateUi();
};

// The log window while it exists, else null.
extern TLogForm* LogForm;
