/*
 * Shows log lines in a read-only memo, whichever thread wrote them. The constructor makes the
 * window the log's line sink; a line then goes through PostLine, which queues it for the window's
 * own thread, where AsyncAddLine appends it. The destructor takes the sink back before the widgets
 * go, and the global pointer is set and cleared along with it.
 */
#include "ui/app/LogForm.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "ui/app/QtText.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>

TLogForm* LogForm = nullptr;

TLogForm::TLogForm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("LogForm");
    resize(640, 360);

    MenuItem1 = menuBar()->addMenu(QString());
    MenuItem2 = MenuItem1->addAction(QString());
    connect(MenuItem2, &QAction::triggered, this, &TLogForm::MenuItem2Click);

    LogView = new QPlainTextEdit(this);
    LogView->setObjectName("LogView");
    LogView->setReadOnly(true);
    LogView->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LogView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The memo drops its oldest lines itself beyond this count.
    LogView->setMaximumBlockCount(MaxLines);
    setCentralWidget(LogView);

    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);

    retranslateUi();
    LogForm = this;
    // Set only after the memo exists, since lines may arrive from here on. The lambda holds a bare
    // this, so the sink must not outlive the window.
    SetLogLineSink([this](const std::string& line) { PostLine(line); });
    FormCreate();
}

TLogForm::~TLogForm()
{
    // Detaching waits for a line being handed over on another thread, so no
    // call reaches this window once it is gone.
    SetLogLineSink(nullptr);
    LogForm = nullptr;
}

void TLogForm::FormCreate()
{
    if (!DebugMode)
        return;
    if (QScreen* screen = QApplication::primaryScreen()) {
        // Bottom right with 50 pixels left free below: on a 1920 by 1080 screen the 640 by 360
        // window goes to 1280, 670.
        const QRect area = screen->geometry();
        move(area.width() - width(), area.height() - height() - 50);
    }
    show();
}

void TLogForm::retranslateUi()
{
    setWindowTitle(tr("Log view"));
    MenuItem1->setTitle(tr("Log"));
    MenuItem2->setText(tr("Close"));
}

void TLogForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void TLogForm::MenuItem2Click()
{
    close();
}

void TLogForm::PostLine(const std::string& line)
{
    // The text is converted into the lambda's own copy before the call returns, so the caller's
    // string may go away. With this as the context object, Qt drops the queued call if the window
    // is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, text = Utf8(line)] { AsyncAddLine(text); }, Qt::QueuedConnection);
}

void TLogForm::AsyncAddLine(const QString& line)
{
    if (!LogView || QCoreApplication::closingDown())
        return;
    LogView->appendPlainText(line);
    // While the window is visible, each new line scrolls the view to the end, even if the user had
    // scrolled up.
    if (isVisible()) {
        QScrollBar* bar = LogView->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
}

QStringList TLogForm::Lines() const
{
    QStringList lines;
    for (QTextBlock b = LogView->document()->firstBlock(); b.isValid(); b = b.next())
        lines << b.text();
    // A fresh memo holds one empty block before the first line arrives.
    if (lines.size() == 1 && lines.front().isEmpty())
        lines.clear();
    return lines;
}
