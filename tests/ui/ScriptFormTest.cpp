// The script host and the windows scripts build: events from real widgets
// back into the script, modal windows, the end of a run, and the device
// window's Alt+A with its polling around the run.
#include "DeviceFormSupport.h"
#include "UiTestSupport.h"

#include "FakeDrive.h"
#include "support/TempDir.h"

#include "app/Settings.h"
#include "comm/KtModbus.h"
#include "model/KtDeviceFactory.h"
#include "model/KtMessages.h"
#include "ui/app/QtText.h"
#include "ui/device/DeviceFrm.h"
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptFrm.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace
{

// Runs action once, from the event loop, as soon as ready() holds while the
// script waits (in Delay, ShowModal or a message box).
class TWhenReady
{
public:
    // Create this before the call that runs the script, since that call returns only when the run
    // is over, and keep it alive until then. The timer gets its turn only while the script lets
    // the event loop run.
    TWhenReady(std::function<bool()> ready, std::function<void()> action)
        : FReady(std::move(ready))
        , FAction(std::move(action))
    {
        FTimer.setInterval(5);
        // The lambda holds this. The timer is a member and the sender, so its destruction also
        // ends the connection.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (!FReady())
                return;
            // Stopped before the action, because the action may run the event loop itself, as a
            // wait for an active window does, and would then be started a second time.
            FTimer.stop();
            FAction();
            // Tells that the action returned, not that its checks held: a failing ASSERT_ inside
            // the action just leaves the lambda.
            Fired = true;
        });
        FTimer.start();
    }
    bool Fired = false;

private:
    std::function<bool()> FReady;
    std::function<void()> FAction;
    QTimer FTimer;
};

// Gives the first visible window of the running script, or null when no script runs or no window
// is shown yet. That makes it fit both as the ready condition and as the way to the window in the
// action.
QWidget* FirstScriptWindow()
{
    if (!TScriptForm::RunningScript)
        return nullptr;
    for (QWidget* w : TScriptForm::RunningScript->Windows())
        if (w->isVisible())
            return w;
    return nullptr;
}

// Runs script texts without a device: a text is written to the temporary application folder, run
// in a fresh host, and judged by what it logged. Log keeps collecting over several runs in one
// test, so tests that loop remember the number of lines from before.
class ScriptFormTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(FFolder.Dir().File("data")); }

    // Loads, compiles and runs text in a host of its own; false when any
    // step failed.
    bool RunScript(const std::string& text)
    {
        FFolder.Dir().Write("data/test.pp", text);
        TScriptForm host;
        // The first failing step ends the chain, so a text that does not compile is not run. False
        // does not tell which step failed, which is why tests that expect it also look at the log
        // or at a Fired flag.
        bool ok = host.LoadFile(DataFolder() + "test.pp") && host.Compile() && host.Run();
        Windows.clear();
        return ok;
    }
    // The script's own lines and its run error, without the host's numbered ones.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> out;
        // The host's numbered lines look like "3\tPSScript1AfterExecute", so the tab is what marks
        // them. A script line that contains a tab would be dropped here too.
        for (const std::string& s : Log.TextsOf("TScriptForm"))
            if (s.find('\t') == std::string::npos)
                out.push_back(s);
        return out;
    }

    TAppFolderScope FFolder;
    TLogCapture Log;
    std::vector<QPointer<QWidget>> Windows;
};

TEST_F(ScriptFormTest, AButtonsClickRunsTheScriptsHandlerThatSetsTheLabel)
{
    QString labelAfterClick;
    TWhenReady click([] { return FirstScriptWindow() != nullptr; },
        [&] {
            QWidget* w = FirstScriptWindow();
            auto* edit = w->findChild<QLineEdit*>();
            auto* button = w->findChild<QPushButton*>();
            ASSERT_TRUE(edit && button);
            // The script has put 'x' into the field; without clearing it the label would not be
            // just the typed text.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("typed"));
            QTest::mouseClick(button, Qt::LeftButton);
            // Read right after the click, while ShowModal has not yet returned to the script: the
            // handler has set the label by then.
            labelAfterClick = w->findChild<QLabel*>()->text();
        });
    // The same click does two things: OnClick runs BClick, and ModalResult mrOk ends ShowModal. So
    // the handler's line is logged first, then the result 1 with the label text that the handler
    // left.
    ASSERT_TRUE(RunScript(
        "var W: TForm; L: TLabel; E: TEdit; B: TButton; R: Integer;\n"
        "procedure BClick(Sender: TObject);\n"
        "begin\n  L.Caption := 'Hello ' + E.Text;\n  Logw('clicked by ' + TButton(Sender).Caption);\nend;\n"
        "begin\n"
        "  W := CreateWindow;\n"
        "  L := TLabel.Create(W); L.Parent := W; L.Caption := 'none';\n"
        "  E := TEdit.Create(W); E.Parent := W; E.Top := 30; E.Text := 'x';\n"
        "  B := TButton.Create(W); B.Parent := W; B.Top := 60; B.Caption := 'Go';\n"
        "  B.ModalResult := mrOk; B.OnClick := @BClick;\n"
        "  R := W.ShowModal;\n"
        "  Logw('result ' + IntToStr(R) + ' ' + L.Caption);\n"
        "end.\n"));
    EXPECT_TRUE(click.Fired);
    EXPECT_EQ(labelAfterClick, "Hello typed");
    EXPECT_EQ(Logged(), (std::vector<std::string> { "clicked by Go", "result 1 Hello typed" }));
}

TEST_F(ScriptFormTest, AWindowFromCreateWindowClosedByItsCloseBoxGivesCancelAndStaysUsable)
{
    QString caption;
    QSize size;
    TWhenReady closeIt([] { return QApplication::activeModalWidget() != nullptr; },
        [&] {
            QWidget* w = QApplication::activeModalWidget();
            caption = w->windowTitle();
            size = w->size();
            w->close();
        });
    // The result is logged in one line with W.Visible, read after ShowModal has returned: 2 for
    // cancel, and False because the window is hidden. It is not freed, so the caption can still be
    // set and read afterwards.
    ASSERT_TRUE(RunScript("var W: TForm;\nbegin\n  W := CreateWindow;\n"
                          "  Logw(IntToStr(W.ShowModal) + ' ' + BoolToStr(W.Visible, True));\n"
                          "  W.Caption := 'still here';\n  Logw(W.Caption);\nend.\n"));
    EXPECT_EQ(caption, "Form");
    // The script sets neither caption nor size, so these are the values CreateWindow gives.
    EXPECT_EQ(size, QSize(320, 240));
    EXPECT_EQ(Logged(), (std::vector<std::string> { "2 False", "still here" }));
}

TEST_F(ScriptFormTest, OnCloseWithCaNoneKeepsTheWindowOpen)
{
    int attempts = 0;
    TWhenReady closeIt([] { return QApplication::activeModalWidget() != nullptr; },
        [&] {
            QWidget* w = QApplication::activeModalWidget();
            w->close();
            ++attempts;
            EXPECT_TRUE(w->isVisible());
            w->close(); // the handler lets it go the second time
            ++attempts;
        });
    // On the first close N becomes 1 and the handler answers caNone, so the window stays. On the
    // second N is 2, Action keeps the value it came with, and the window closes with the cancel
    // result. The log line "2 2" is that result followed by N.
    ASSERT_TRUE(RunScript("var W: TForm; N: Integer;\n"
                          "procedure WClose(Sender: TObject; var Action: TCloseAction);\n"
                          "begin\n  Inc(N);\n  if N = 1 then Action := caNone;\nend;\n"
                          "begin\n  W := CreateWindow;\n  W.OnClose := @WClose;\n  "
                          "Logw(IntToStr(W.ShowModal) + ' ' + IntToStr(N));\nend.\n"));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(Logged(), (std::vector<std::string> { "2 2" }));
}

TEST_F(ScriptFormTest, EveryWindowAndControlIsFreedWhenTheRunEnds)
{
    // A QPointer turns null when its object is deleted, so the objects can be asked about after
    // the host is gone without touching freed memory.
    std::vector<QPointer<QObject>> seen;
    TWhenReady collect([] { return FirstScriptWindow() != nullptr; },
        [&] {
            for (QWidget* w : TScriptForm::RunningScript->Windows()) {
                seen.emplace_back(w);
                // The search goes down the whole tree, so it also finds the memo, which sits in
                // the panel and not directly in the window.
                for (QObject* child : w->findChildren<QWidget*>())
                    seen.emplace_back(child);
            }
        });
    // B and the memo are created with nil as owner, so the cleanup at the end of a run cannot rely
    // on the script having given everything an owner. Delay gives the collecting action its turn.
    ASSERT_TRUE(RunScript("var A, B: TForm; P: TPanel; M: TMemo;\nbegin\n"
                          "  A := CreateWindow;\n  B := TForm.CreateNew(nil);\n"
                          "  P := TPanel.Create(B); P.Parent := B; P.Align := alClient;\n"
                          "  M := TMemo.Create(nil); M.Parent := P; M.Lines.Add('one');\n"
                          "  A.Show; B.Show;\n  Delay(50);\nend.\n"));
    ASSERT_TRUE(collect.Fired);
    // Two windows, a panel and a memo make 4; inner widgets, such as the memo's viewport, can add
    // to that.
    ASSERT_GE(seen.size(), 4u);
    // Objects released with deleteLater go when their deletion event is handled. No event loop
    // runs at this point, so the waiting deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QObject>& o : seen)
        EXPECT_TRUE(o.isNull()) << (o ? o->metaObject()->className() : "");
}

TEST_F(ScriptFormTest, ControlsReadWhatTheUserChangedAndAlignTheirChildren)
{
    TWhenReady edit([] { return FirstScriptWindow() != nullptr; },
        [&] {
            QWidget* w = FirstScriptWindow();
            auto* memo = w->findChild<QPlainTextEdit*>();
            ASSERT_NE(memo, nullptr);
            // Changes the widget without the script knowing, so the last logged line shows that
            // M.Lines reads the widget and not a copy of what the script once added.
            memo->setPlainText(QStringLiteral("first\nsecond\nthird"));
            w->close();
        });
    ASSERT_TRUE(RunScript("var W: TForm; M: TMemo; T: TPanel;\nbegin\n"
                          "  W := CreateWindow;\n"
                          "  T := TPanel.Create(W); T.Parent := W; T.Height := 30; T.Align := alTop;\n"
                          "  M := TMemo.Create(W); M.Parent := W; M.Align := alClient;\n"
                          "  M.Lines.Add('a'); M.Lines.Add('b');\n"
                          "  Logw(IntToStr(M.Lines.Count) + ' ' + M.Lines[1]);\n"
                          "  Logw(IntToStr(T.Width) + ' ' + IntToStr(M.Top) + ' ' + IntToStr(M.Height));\n"
                          "  W.ShowModal;\n"
                          "  Logw(IntToStr(M.Lines.Count) + ' ' + M.Lines[2]);\n"
                          "end.\n"));
    // The window is 320 by 240. The panel aligned to the top takes the full width of 320 and a
    // height of 30; the memo starts at 30 and gets the remaining 240 - 30 = 210. These values are
    // logged before ShowModal, so the alignment already holds for a window not yet shown.
    EXPECT_EQ(Logged(), (std::vector<std::string> { "2 b", "320 30 210", "3 third" }));
}

TEST_F(ScriptFormTest, AnErrorInAnEventHandlerEndsTheScriptWithARunError)
{
    TWhenReady click([] { return FirstScriptWindow() != nullptr; },
        [] { FirstScriptWindow()->findChild<QPushButton*>()->click(); });
    // Nothing assigns Z, so it is 0 and the handler divides by zero. The handler runs inside
    // ShowModal, and its error has to end the main program there, before the last Logw.
    EXPECT_FALSE(RunScript("var W: TForm; B: TButton; Z: Integer;\n"
                           "procedure BClick(Sender: TObject);\nbegin\n  Z := 1 div Z;\nend;\n"
                           "begin\n  W := CreateWindow;\n  B := TButton.Create(W); B.Parent := W;\n"
                           "  B.OnClick := @BClick;\n  W.ShowModal;\n  Logw('not reached');\nend.\n"));
    const std::vector<std::string> lines = Logged();
    ASSERT_FALSE(lines.empty());
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines.back().rfind("Run script error ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("Division by zero"), std::string::npos);
}

// A handler that a statement runs (B.Click, E.Text := ...) raises at that
// statement, inside the script's own try/except, and nothing after it runs.
TEST_F(ScriptFormTest, AnErrorOfAHandlerRunByAStatementRaisesAtThatStatement)
{
    // Fail counts its calls and puts the number into the message, so the log tells which event
    // raised which error. The position (5:3) checked below is the raise statement in this common
    // part: fifth line, after two blanks.
    const std::string decl = "var W: TForm; B: TButton; E: TEdit; N: Integer;\n"
                             "procedure Fail(Sender: TObject);\nbegin\n  Inc(N);\n"
                             "  raise Exception.Create('abort ' + IntToStr(N));\nend;\n"
                             "begin\n  W := CreateWindow;\n"
                             "  B := TButton.Create(W); B.Parent := W; B.OnClick := @Fail;\n"
                             "  E := TEdit.Create(W); E.Parent := W; E.OnChange := @Fail;\n";
    // One statement calls a method and the other assigns a property; both fire a handler from
    // within the statement.
    for (const char* statement : { "B.Click", "E.Text := E.Text + 'x'" }) {
        const size_t before = Logged().size();
        // The statement runs three times. The first two errors are caught and logged as abort 1
        // and abort 2. The third stands outside any try, so abort 3 ends the run, and neither "not
        // reached" line may appear.
        EXPECT_FALSE(RunScript(decl + "  try\n    " + statement + ";\n    Logw('not reached 1');\n"
            + "  except\n    on X: Exception do Logw('caught ' + X.Message);\n  end;\n"
            // a second event still fires: nothing stays pending
            + "  try\n    " + statement + ";\n  except\n    on X: Exception do Logw('caught ' + X.Message);\n"
            + "  end;\n  " + statement + ";\n  Logw('not reached 2');\nend.\n"))
            << statement;
        const std::vector<std::string> all = Logged();
        // Log still holds the lines of the earlier round, so only those from before onwards belong
        // to this one.
        const std::vector<std::string> lines(all.begin() + before, all.end());
        ASSERT_EQ(lines.size(), 3u) << statement;
        EXPECT_EQ(lines[0], "caught abort 1") << statement;
        EXPECT_EQ(lines[1], "caught abort 2") << statement;
        EXPECT_EQ(lines[2], "Run script error [Runtime error] (5:3): abort 3") << statement;
    }
}

// With no wait after it, the error still ends the run as a failure.
TEST_F(ScriptFormTest, AHandlerErrorWithNoLaterWaitStillFailsTheRun)
{
    // The handler is used as a guard ahead of a write: V is 50, above the limit of 10, so Guard
    // raises inside B.Click. If the error were held back until the next wait, SetParam and the
    // last Logw would run first. The button has no parent here, so Click has to work without one.
    EXPECT_FALSE(RunScript("var W: TForm; B: TButton; V: Integer;\n"
                           "procedure Guard(Sender: TObject);\nbegin\n  if V > 10 then\n"
                           "    raise Exception.Create('too high');\nend;\n"
                           "begin\n  W := CreateWindow;\n  B := TButton.Create(W); B.OnClick := @Guard;\n"
                           "  V := 50;\n  B.Click;\n  SetParam('X', V);\n  Logw('written');\nend.\n"));
    EXPECT_EQ(Logged(), (std::vector<std::string> { "Run script error [Runtime error] (5:5): too high" }));
}

// A click while the script waits ends the wait with the handler's error.
TEST_F(ScriptFormTest, AnErrorOfAHandlerRunFromTheEventLoopEndsTheScriptAtTheWait)
{
    // Covers both kinds of wait: Delay beside a window shown without a modal loop, and the modal
    // loop itself.
    for (const char* wait : { "W.Show;\n  Delay(60000)", "W.ShowModal" }) {
        const size_t before = Logged().size();
        TWhenReady click([] { return FirstScriptWindow() != nullptr; },
            [] { QTest::mouseClick(FirstScriptWindow()->findChild<QPushButton*>(), Qt::LeftButton); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunScript(std::string("var W: TForm; B: TButton;\n"
                                           "procedure Fail(Sender: TObject);\nbegin\n"
                                           "  raise Exception.Create('abort');\nend;\n"
                                           "begin\n  W := CreateWindow;\n"
                                           "  B := TButton.Create(W); B.Parent := W; B.OnClick := @Fail;\n  ")
            + wait + ";\n  Logw('not reached');\nend.\n"))
            << wait;
        EXPECT_TRUE(click.Fired) << wait;
        // An uninterrupted Delay(60000) would take a minute, so less than 30 seconds proves that
        // the error cut it short, with room to spare for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << wait;
        const std::vector<std::string> all = Logged();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
            (std::vector<std::string> { "Run script error [Runtime error] (4:3): abort" }))
            << wait;
    }
}

// A label shows its whole caption: it follows the caption and the font
// unless the script turns AutoSize off.
TEST_F(ScriptFormTest, ALabelSizesToItsCaptionUnlessAutoSizeIsOff)
{
    // The sizes are read inside the script, straight after the assignments that should change
    // them. Long and Short follow the caption and Big follows the larger font. Off is read after
    // AutoSize went off and a longer caption was set, so it has to stay at the assigned 20.
    ASSERT_TRUE(RunScript("var W: TForm; L: TLabel; Long, Short, Big, Off, Fixed: Integer;\nbegin\n"
                          "  W := CreateWindow;\n  L := TLabel.Create(W); L.Parent := W;\n"
                          "  if L.AutoSize then Logw('auto');\n"
                          "  L.Caption := 'OUT_FREQ = 50.00'; Long := L.Width;\n"
                          "  L.Caption := 'OK'; Short := L.Width;\n"
                          "  L.Caption := 'OUT_FREQ = 50.00'; L.Font.Size := 30; Big := L.Height;\n"
                          "  L.AutoSize := False; L.Width := 20; L.Caption := 'OUT_FREQ = 50.00 Hz';\n"
                          "  Off := L.Width;\n"
                          "  Logw(IntToStr(Long) + ' ' + IntToStr(Short) + ' ' + IntToStr(Big) + ' '"
                          " + IntToStr(Off));\nend.\n"));
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "auto");
    const QStringList n = QString::fromStdString(lines[1]).split(QLatin1Char(' '));
    ASSERT_EQ(n.size(), 4);
    // Text widths differ with platform and font, so the lower limit is measured with the font a
    // plain label has here instead of being written as a number.
    const QFontMetrics fm(QLabel().font());
    EXPECT_GE(n[0].toInt(), fm.horizontalAdvance(QStringLiteral("OUT_FREQ = 50.00")));
    EXPECT_LT(n[1].toInt(), n[0].toInt());
    EXPECT_GT(n[2].toInt(), 30);
    EXPECT_EQ(n[3].toInt(), 20);
}

// Answers each modal window that opens, in turn, with the next action.
class TModalAnswers
{
public:
    // The actions are used in the order given and Answered is the index of the next one. Once they
    // run out, further windows are left alone, so a test can compare Answered with the number it
    // expects.
    explicit TModalAnswers(std::vector<std::function<void(QWidget*)>> actions)
        : FActions(std::move(actions))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A window answered already is still there until it is gone
            // (the next one may follow without a pause in between).
            if (!w || (FCurrent && FCurrent.data() == w) || Answered >= FActions.size())
                return;
            // The window is noted and Answered moved on before the action runs. An action can let
            // the event loop run, and the timer must then not answer the same window again.
            FCurrent = w;
            FActions[Answered++](w);
        });
        FTimer.start();
    }
    size_t Answered = 0;

private:
    std::vector<std::function<void(QWidget*)>> FActions;
    QTimer FTimer;
    // Turns null when the window is deleted, so a later window that happens to get the same
    // address is not taken for the one already answered.
    QPointer<QWidget> FCurrent;
};

// Presses a standard button as the user would. A failing ASSERT_ leaves only this helper, without
// a click, and the calling action carries on.
void Click(QWidget* w, QMessageBox::StandardButton which)
{
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

TEST_F(ScriptFormTest, TheScriptAsksTheUserAndGetsTheAnswers)
{
    QStringList seen;
    // Notes the title of a window and, for a message box, its text and buttons. For an input
    // dialog it adds the title alone; the action notes the label and the value itself.
    auto look = [&seen](QWidget* w) {
        seen << w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            std::vector<int> buttons;
            for (QAbstractButton* b : box->buttons())
                buttons.push_back(box->standardButton(b));
            // Sorted by number, so that the result does not depend on the order in which the box
            // lists its buttons.
            std::sort(buttons.begin(), buttons.end());
            QStringList names;
            for (int b : buttons)
                names << QString::number(b, 16);
            seen << box->text() + "|" + names.join(QLatin1Char(','));
        }
    };
    // One action for each question of the script, in the script's order: No, Yes, a typed 7.5, two
    // cancelled input dialogs, and Escape. The two cancelled ones are not passed to look, so seen
    // holds four windows although six are answered.
    TModalAnswers answers({
        [&](QWidget* w) {
            look(w);
            Click(w, QMessageBox::No);
        },
        [&](QWidget* w) {
            look(w);
            Click(w, QMessageBox::Yes);
        },
        [&](QWidget* w) {
            look(w);
            auto* d = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(d, nullptr);
            seen << d->labelText() + "|" + d->textValue();
            d->setTextValue(QStringLiteral("7.5"));
            d->accept();
        },
        [&](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); },
        [&](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); },
        [&](QWidget* w) {
            look(w);
            QTest::keyClick(w, Qt::Key_Escape);
        },
    });
    // S starts as 1.5 and becomes 7.5 when the first query is accepted. The second query is
    // cancelled and must leave 7.5 in it. InputBox has no way to report a cancel and returns its
    // default, 1500.
    ASSERT_TRUE(RunScript("var S: string; R: Integer;\nbegin\n"
                          "  R := MessageDlg('Write the ramp?', mtConfirmation, [mbYes, mbNo], 0);\n"
                          "  Logw('dlg ' + IntToStr(R));\n"
                          "  R := MessageBox('Go on?', 'Motor', MB_YESNO or MB_ICONQUESTION);\n"
                          "  Logw('box ' + IntToStr(R));\n"
                          "  S := '1.5';\n"
                          "  if InputQuery('Motor', 'Power, kW', S) then Logw('query ' + S);\n"
                          "  if not InputQuery('Motor', 'Power, kW', S) then Logw('kept ' + S);\n"
                          "  Logw('box ' + InputBox('Motor', 'Speed', '1500'));\n"
                          "  R := MessageDlg('Failed', mtError, mbOKCancel, 0);\n"
                          "  Logw('esc ' + IntToStr(R));\nend.\n"));
    EXPECT_EQ(answers.Answered, 6u);
    // The scripts get the Pascal numbers, 7 for No, 6 for Yes and 2 for Cancel, not the values of
    // Qt's buttons. Escape counts as Cancel.
    EXPECT_EQ(Logged(),
        (std::vector<std::string> { "dlg 7", "box 6", "query 7.5", "kept 7.5", "box 1500", "esc 2" }));
    // The expected pairs follow the numeric order that look sorts by. Yes is 4000 and No is 10000
    // in hex, so Yes comes first, although as text it would come second.
    const QString yes = QString::number(QMessageBox::Yes, 16), no = QString::number(QMessageBox::No, 16);
    const QString ok = QString::number(QMessageBox::Ok, 16),
                  cancel = QString::number(QMessageBox::Cancel, 16);
    EXPECT_EQ(seen,
        QStringList({ "Confirmation", "Write the ramp?|" + QStringList({ yes, no }).join(','), "Motor",
            "Go on?|" + QStringList({ yes, no }).join(','), "Motor", "Power, kW|1.5", "Error",
            "Failed|" + QStringList({ ok, cancel }).join(',') }));
}

// A stop request closes the question as it ends a modal script window; the
// run ends before the next statement.
TEST_F(ScriptFormTest, AStopClosesAQuestionAndEndsTheRun)
{
    // The three calls return different types, numbers and a string, which is why the script stores
    // the answer in a Variant.
    for (const char* ask : { "MessageDlg('Wait', mtWarning, [mbOK], 0)", "MessageBox('Wait', 'x', MB_OK)",
             "InputBox('x', 'Wait', '')" }) {
        const size_t before = Logged().size();
        TModalAnswer stop([](QWidget*) { TScriptForm::RunningScript->Stop(); });
        EXPECT_FALSE(RunScript(
            std::string("var V: Variant;\nbegin\n  V := ") + ask + ";\n  Logw('not reached');\nend.\n"))
            << ask;
        EXPECT_TRUE(stop.Fired()) << ask;
        // No new line at all: the statement after the question did not run, and a stop is not
        // logged as a run error.
        EXPECT_EQ(Logged().size(), before) << ask;
    }
}

// The keyboard and focus events reach the script from the widgets: a
// digits-only OnKeyPress swallows letters, the form sees keys first with
// KeyPreview on, OnKeyDown gets the key code with the shift state, and
// OnEnter and OnExit follow the focus.
TEST_F(ScriptFormTest, KeyAndFocusEventsFireFromTheWidgets)
{
    QString digits, replaced;
    TWhenReady type([] { return FirstScriptWindow() != nullptr; },
        [&] {
            QWidget* w = FirstScriptWindow();
            QLineEdit* e = nullptr;
            QLineEdit* e2 = nullptr;
            // The two fields are told apart by their place, not by the order of the search: E
            // stays at the top of the window, and the script puts E2 at 40.
            for (QLineEdit* x : w->findChildren<QLineEdit*>())
                (x->y() < 20 ? e : e2) = x;
            ASSERT_TRUE(e && e2);
            w->activateWindow();
            // Focus changes reach the widgets only in the active window, so the window has to be
            // active before the first setFocus.
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            e->setFocus(Qt::TabFocusReason);
            // Digits turns the letters into #0, so a and b are swallowed and 12 remains. The form
            // sees each key before the field does and counts swallowed ones too: 4 keys here and 2
            // in the other field make the 6 logged at the end.
            QTest::keyClicks(e, QStringLiteral("a1b2"));
            QTest::keyClick(e, Qt::Key_F2, Qt::ControlModifier);
            // F2 without Ctrl must log nothing, which is why "ctrl F2" is expected exactly once.
            QTest::keyClick(e, Qt::Key_F2);
            e2->setFocus(Qt::TabFocusReason);
            // FormKey changes x to y before the field's own handler gets the key. The log
            // therefore says "key y", and the field ends up with yz.
            QTest::keyClicks(e2, QStringLiteral("xz"));
            digits = e->text();
            replaced = e2->text();
            w->close();
        });
    ASSERT_TRUE(
        RunScript("var W: TForm; E, E2: TEdit; N: Integer;\n"
                  "procedure Digits(Sender: TObject; var Key: Char);\n"
                  "begin\n  if not (Key in ['0'..'9', #8]) then Key := #0;\nend;\n"
                  "procedure FormKey(Sender: TObject; var Key: Char);\n"
                  "begin\n  Inc(N);\n  if Key = 'x' then Key := 'y';\nend;\n"
                  "procedure Shown(Sender: TObject; var Key: Char);\nbegin\n  Logw('key ' + Key);\nend;\n"
                  "procedure Down(Sender: TObject; var Key: Word; Shift: TShiftState);\n"
                  "begin\n  if (Key = VK_F2) and (ssCtrl in Shift) then Logw('ctrl F2');\nend;\n"
                  "procedure EnterE(Sender: TObject);\nbegin\n  Logw('enter E');\nend;\n"
                  "procedure ExitE(Sender: TObject);\nbegin\n  Logw('exit E');\nend;\n"
                  "procedure EnterE2(Sender: TObject);\nbegin\n  Logw('enter E2');\nend;\n"
                  "begin\n  W := CreateWindow;\n  W.KeyPreview := True; W.OnKeyPress := @FormKey;\n"
                  "  E := TEdit.Create(W); E.Parent := W; E.Text := '';\n"
                  "  E.OnKeyPress := @Digits; E.OnKeyDown := @Down;\n"
                  "  E.OnEnter := @EnterE; E.OnExit := @ExitE;\n"
                  "  E2 := TEdit.Create(W); E2.Parent := W; E2.Top := 40; E2.Text := '';\n"
                  "  E2.OnKeyPress := @Shown; E2.OnEnter := @EnterE2;\n"
                  "  W.ShowModal;\n  Logw('form saw ' + IntToStr(N));\nend.\n"));
    EXPECT_TRUE(type.Fired);
    EXPECT_EQ(digits, "12");
    EXPECT_EQ(replaced, "yz");
    const std::vector<std::string> lines = Logged();
    // Gives the index of a line in the log, or the log's size when the line is not there.
    auto at
        = [&lines](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ctrl F2"), 1);
    // The field that loses the focus reports before the one that gains it, and both come before
    // the first key typed there.
    EXPECT_LT(at("exit E"), at("enter E2"));
    EXPECT_LT(at("enter E2"), at("key y"));
    EXPECT_EQ(at("key y") + 1, at("key z"));
    EXPECT_EQ(lines.back(), "form saw 6");
}

// korvatune-cli tells a script with windows apart by the class names: every
// class the program's windows add is one of them.
TEST(ScriptWindowClasses, EveryClassOfTheWindowsLibraryIsKnownAsAWindowClass)
{
    // The plain script engine has the classes a script can use without windows. What the host's
    // engine knows beyond them is what the windows library adds.
    TDeviceScript plain;
    TScriptForm host;
    size_t added = 0;
    for (const auto& cls : host.PSScript1->Engine().Classes().All())
        if (!plain.Engine().Classes().Find(cls->Name)) {
            ++added;
            EXPECT_TRUE(IsWindowClassName(cls->Name)) << cls->Name;
        }
    // Keeps the loop above from passing without a check: if both engines had the same classes, it
    // would compare nothing.
    EXPECT_GT(added, 20u);
    // A class that scripts without windows use as well must not count, or a script with just a
    // string list would be taken for one with windows.
    EXPECT_FALSE(IsWindowClassName("TStringList"));
}

TEST_F(ScriptFormTest, TheStopButtonEndsAScriptThatLoops)
{
    // The script loops without end, but its Delay lets the event loop run, and that is where the
    // click on the button gets through.
    TWhenReady stop([] { return TScriptForm::RunningScript != nullptr; },
        [] { TScriptForm::RunningScript->Button1->click(); });
    EXPECT_FALSE(RunScript("begin\n  while True do Delay(10);\nend.\n"));
    EXPECT_TRUE(stop.Fired);
    // the button's stop, then the one of the host's end
    EXPECT_EQ(Log.TextsOf("TScriptForm.Stop"), (std::vector<std::string> { "", "done", "", "done" }));
    EXPECT_TRUE(Logged().empty()); // a stop is no error
}

TEST_F(ScriptFormTest, StreamsKeepWhatWasWrittenAndFilesRoundTrip)
{
    const std::string file = FFolder.Dir().File("data/out.bin");
    // From position 2, three bytes of abcdef are cde, and the size stays 6. In the saved file,
    // Seek(-2, soFromEnd) leaves two bytes, so a Read that asks for 10 stops at the end and gives
    // ef. Opening a file that does not exist raises an error the script can catch.
    ASSERT_TRUE(RunScript("var M: TMemoryStream; F: TFileStream; S: string;\nbegin\n"
                          "  M := TMemoryStream.Create;\n  M.WriteBuffer('abcdef', 6);\n  M.Position := 2;\n"
                          "  M.ReadBuffer(S, 3);\n  Logw(S + ' ' + IntToStr(M.Size));\n"
                          "  M.SaveToFile('"
        + file
        + "');\n"
          "  F := TFileStream.Create('"
        + file
        + "', fmOpenRead);\n"
          "  F.Seek(-2, soFromEnd);\n  F.Read(S, 10);\n  Logw(S);\n  F.Free;\n"
          "  try\n    F := TFileStream.Create('"
        + file
        + ".none', fmOpenRead);\n"
          "  except\n    Logw('missing');\n  end;\nend.\n"));
    EXPECT_EQ(Logged(), (std::vector<std::string> { "cde 6", "ef", "missing" }));
}

TEST_F(ScriptFormTest, UsingAControlWhoseOwnerWasFreedIsAnErrorNotACrash)
{
    // B belongs to W, so W.Free takes it along while the script's variable still refers to it. The
    // assignment after that has to be noticed and reported as a run error.
    EXPECT_FALSE(
        RunScript("var W: TForm; B: TButton;\nbegin\n  W := TForm.CreateNew(nil);\n"
                  "  B := TButton.Create(W);\n  B.Parent := W;\n  W.Free;\n  B.Caption := 'x';\nend.\n"));
    ASSERT_FALSE(Logged().empty());
    EXPECT_NE(Logged().back().find("Access to a freed object"), std::string::npos) << Logged().back();
}

// ---------------------------------------------------------------- the device window

constexpr const char* ScriptedDescription = "DEVICE=Scripted drive\nSCRIPT=drive\nGROUP=G0\nTITLE=Main\n"
                                            "PARAM=Freq\nTITLE=Frequency\nADDR=100\nA=0.1\nDECIMAL=1\n"
                                            "PARAM=Mode\nTITLE=Mode\nADDR=102\nMODE=INT\n";

// Runs scripts from a device window on a simulated drive, with a database of two types: TS names
// the script drive in its description, TN names none. In these tests a non-null UpdateThread
// stands for running polling, which has to stop for the run and come back afterwards, however the
// run ends.
class ScriptDeviceTest : public ::testing::Test
{
protected:
    ScriptDeviceTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
    }
    void SetUp() override
    {
        const TTempDir& dir = FFolder.Dir();
        std::filesystem::create_directories(dir.File("data"));
        std::filesystem::create_directories(dir.File("images"));
        dir.Write("data/devices.list", "SECTION=Drives\nDEVICE=TS\nDEVICE=TN\n");
        dir.Write("data/TS.param", ScriptedDescription);
        dir.Write("data/TN.param", "DEVICE=Plain\nGROUP=G0\nTITLE=Main\nPARAM=P\nTITLE=P\nADDR=100\n");
        // Reads the list and the descriptions written just above, so it has to come after them.
        LoadDevicesDatabase();
        LoadConfig();
        // Register 100 is shown with A=0.1, so 123 reads as 12.3. Register 102 is a plain integer
        // without a scale.
        Drive.Slave().DefineRegister(100, 123);
        Drive.Slave().DefineRegister(102, 5);
        Master.SetComParam("COM1,115200,N,1");
    }
    void TearDown() override
    {
        // The hook and the device list are global. A hook set by a test refers to that test's
        // local variables, and the list would carry over into the next test.
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
    }
    std::unique_ptr<TDeviceForm> Open(const std::string& type = "TS")
    {
        return OpenDeviceWindow(Master, type);
    }
    // The file name matches SCRIPT=drive in the description of TS. The file is read when the
    // action is triggered, so a test may write it after the window is open, or replace it between
    // two runs.
    void Script(const std::string& text) { FFolder.Dir().Write("data/drive.pp", text); }

    TAppFolderScope FFolder;
    TLogCapture Log;
    // Has to stay ahead of Master: members are built in the order of declaration, and Master takes
    // the drive's factory in its constructor.
    TFakeDrive Drive;
    TKtModbus Master;
};

TEST_F(ScriptDeviceTest, ATypeWithoutAScriptSaysSo)
{
    std::vector<std::string> shown;
    // Catches the text in place of a message box, which would wait for a user.
    SetShowMessageHook([&](const std::string& text) { shown.push_back(text); });
    auto form = Open("TN");
    form->ScriptAction->trigger();
    EXPECT_EQ(
        Log.TextsOf("TDeviceForm.ScriptActionExecute"), (std::vector<std::string> { "Script not defined" }));
    EXPECT_EQ(shown, (std::vector<std::string> { "Script not defined" }));
    // The action ends before a host tries to load anything, and polling goes on as if nothing had
    // been asked.
    EXPECT_TRUE(Log.TextsOf("TScriptForm.LoadFile").empty());
    EXPECT_NE(form->UpdateThread, nullptr);
}

TEST_F(ScriptDeviceTest, AltAWhileTheScriptWaitsStartsNothingAndTheWindowStaysOpen)
{
    auto form = Open();
    bool pollingDuringRun = true;
    bool visibleAfterClose = false;
    // Acts during the script's Delay: it triggers the action a second time and tries to close the
    // window. The first trigger() is still on the call stack at that moment.
    TWhenReady again([] { return TScriptForm::RunningScript != nullptr; },
        [&] {
            pollingDuringRun = form->UpdateThread != nullptr;
            form->ScriptAction->trigger();
            form->close();
            visibleAfterClose = form->isVisible();
        });
    Script("begin\n  Delay(500);\n  Logw('after');\nend.\n");
    const auto start = std::chrono::steady_clock::now();
    form->ScriptAction->trigger();
    // trigger() returns when the script is over. At least the 500 ms of the Delay have passed, so
    // neither the second Alt+A nor the close cut the run short.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(again.Fired); // the windows took events during Delay
    EXPECT_FALSE(pollingDuringRun);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(Log.TextsOf("TDeviceForm.ScriptActionExecute"),
        (std::vector<std::string> { "Script already executed" }));
    // The close did get as far as the query and was refused there, once.
    EXPECT_EQ(Log.TextsOf("TDeviceForm.FormCloseQuery").size(), 1u);
    // The unfiltered log shows the order at the end of a run: the script's own line, then the
    // host's step after execution, then the destruction of the host's window.
    EXPECT_EQ(Log.TextsOf("TScriptForm"),
        (std::vector<std::string> { "after", "3\tPSScript1AfterExecute", "2\tFormDestroy" }));
    EXPECT_EQ(TScriptForm::RunningScript, nullptr);
    EXPECT_NE(form->UpdateThread, nullptr);
    EXPECT_EQ(Log.TextsOf("TScriptForm.LoadFile"),
        (std::vector<std::string> { "Load file " + DataFolder() + "drive.pp" }));
}

TEST_F(ScriptDeviceTest, ARaisingScriptLogsTheRunErrorAndPollingResumes)
{
    auto form = Open();
    // The call stands on the second line after two blanks, which gives the position (2:3) in the
    // logged error.
    Script("begin\n  RaiseException(erCustomError, 'boom');\nend.\n");
    form->ScriptAction->trigger();
    const std::vector<std::string> lines = Log.TextsOf("TScriptForm");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Run script error [Runtime error] (2:3): boom");
    EXPECT_NE(form->UpdateThread, nullptr);
    // The run logs its end even when the script raised, so start and done stay a pair.
    EXPECT_EQ(Log.TextsOf("TScriptForm.Run"), (std::vector<std::string> { "start", "done" }));
}

TEST_F(ScriptDeviceTest, AMissingFileOrACompileErrorRunsNothingAndIsShown)
{
    // Collects the failure boxes from here on; the missing file below must produce one, with the
    // device window as its parent and the full path in its text.
    TFailureBoxes failures;
    auto form = Open();
    form->ScriptAction->trigger(); // no drive.pp yet
    EXPECT_TRUE(Log.TextsOf("TScriptForm.Compile").empty());
    ASSERT_EQ(failures.Boxes().size(), 1u);
    EXPECT_EQ(failures.Boxes()[0].Parent, form.get());
    EXPECT_TRUE(failures.Texts()[0].contains(Utf8(DataFolder() + "drive.pp"))) << ToStd(failures.Texts()[0]);
    EXPECT_NE(form->UpdateThread, nullptr);

    Script("begin\n  Undefined;\n  X := 1;\nend.\n");
    QString messages;
    TModalAnswer answer([&](QWidget* w) {
        auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("Messages"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        // Read-only text can still be selected with the keyboard, so the messages can be copied
        // without a mouse.
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        messages = text->toPlainText();
        w->close();
    });
    form->ScriptAction->trigger();
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(messages.toStdString(),
        "[Error] (2:3): Unknown identifier 'Undefined'\n[Error] (3:3): Unknown identifier 'X'");
    const std::vector<std::string> compile = Log.TextsOf("TScriptForm.Compile");
    ASSERT_GE(compile.size(), 4u);
    EXPECT_EQ(compile[1], "Compilation failed");
    EXPECT_TRUE(Log.TextsOf("TScriptForm.Run").empty());
    // Still the one box from the missing file: compile errors appear in a window of their own, not
    // in a failure box.
    EXPECT_EQ(failures.Boxes().size(), 1u);
    EXPECT_EQ(TScriptForm::RunningScript, nullptr);
    EXPECT_NE(form->UpdateThread, nullptr);
}

// The host window ("Working" with its Stop button) sits in the middle of the
// screen wherever the device window is.
TEST_F(ScriptDeviceTest, TheHostWindowIsCentredOnTheScreen)
{
    auto form = Open();
    // Small and in the corner, so that a host centred on the device window would end up far from
    // the middle of the screen and fail the check.
    form->resize(300, 200);
    form->move(0, 0);
    QPoint hostCentre;
    // Waits for the host to be visible and not merely running, since its place on the screen
    // counts only once it is shown.
    TWhenReady look([] { return TScriptForm::RunningScript && TScriptForm::RunningScript->isVisible(); },
        [&] { hostCentre = TScriptForm::RunningScript->frameGeometry().center(); });
    Script("begin\n  Delay(200);\nend.\n");
    form->ScriptAction->trigger();
    ASSERT_TRUE(look.Fired);
    const QPoint screenCentre = form->screen()->availableGeometry().center();
    // The length adds the horizontal and vertical distance, so 2 allows one pixel each way for
    // rounding when a size is odd.
    EXPECT_LE((hostCentre - screenCentre).manhattanLength(), 2)
        << hostCentre.x() << "," << hostCentre.y() << " vs " << screenCentre.x() << "," << screenCentre.y();
}

// Any window that offers what the host needs can run a script: the host
// knows it only by that small interface.
TEST_F(ScriptDeviceTest, AnyScriptOwnerRunsTheScriptWithItsPollingStoppedMeanwhile)
{
    // Stands in for the device window with the least a host needs. Polling can be looked at during
    // the run, and Calls keeps the order, so the test can demand exactly one stop followed by one
    // resume.
    class TOwner : public TScriptOwner
    {
    public:
        TDeviceContext Context;
        QWidget Window;
        bool Polling = true;
        std::vector<std::string> Calls;
        TDeviceContext& ScriptContext() override { return Context; }
        void StopPolling() override
        {
            Polling = false;
            Calls.push_back("stop");
        }
        void ResumePolling() override
        {
            Polling = true;
            Calls.push_back("resume");
        }
        QWidget* ScriptWindow() override { return &Window; }
    } owner;
    auto form = Open(); // the device type with its script, and a context on the drive
    owner.Context.Modbus = form->DeviceContext.Modbus;
    owner.Context.Address = form->DeviceContext.Address;
    owner.Context.Device = form->DeviceContext.Device;
    bool pollingDuringRun = true;
    bool fromOwner = false;
    TWhenReady look([] { return TScriptForm::RunningScript != nullptr; },
        [&] {
            pollingDuringRun = owner.Polling;
            // Both windows share the same drive and device type, so the answer has to depend on
            // the window the run was started from and not on the context.
            fromOwner = ScriptRunsFrom(&owner.Window) && !ScriptRunsFrom(form.get());
        });
    // Delay gives the look action its turn while the script runs. The value is read through the
    // owner's context, and 12.3 fetched as an integer gives 12.
    Script(
        "var I: Integer;\nbegin\n  Delay(50);\n  if GetIntParam('Freq', I) then Logw(IntToStr(I));\nend.\n");
    ScriptActionExecute(owner);
    EXPECT_TRUE(look.Fired);
    EXPECT_FALSE(pollingDuringRun);
    EXPECT_TRUE(fromOwner);
    EXPECT_EQ(owner.Calls, (std::vector<std::string> { "stop", "resume" }));
    EXPECT_EQ(Log.TextsOf("TScriptForm").front(), "12");
}

TEST_F(ScriptDeviceTest, DisplayedValuesComeThroughTheCodingAndAFloatOnAnIntegerEndsTheScript)
{
    auto form = Open();
    // Register 100 holds 123, and with A=0.1 that is 12.3, or 12 as an integer. Setting 12 goes
    // back through the scale, 12 / 0.1 = 120. Mode is an integer parameter, so SetFloatParam fails
    // on it even for the whole number 3, the script ends there, and register 102 keeps its 5.
    Script("var I: Integer; D: Double; S: string;\nbegin\n"
           "  GetIntParam('Freq', I); GetFloatParam('Freq', D); GetStrParam('Freq', S);\n"
           "  Logw(IntToStr(I) + ' ' + FloatToStr(D) + ' ' + S);\n"
           "  I := 12; SetIntParam('Freq', I);\n"
           "  D := 3; SetFloatParam('Mode', D);\n"
           "  Logw('not reached');\nend.\n");
    form->ScriptAction->trigger();
    const std::vector<std::string> lines = Log.TextsOf("TScriptForm");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "12 12.3 12.3");
    EXPECT_NE(lines[1].find("is an invalid integer"), std::string::npos) << lines[1];
    EXPECT_EQ(Drive.Slave().Register(100), 120);
    EXPECT_EQ(Drive.Slave().Register(102), 5);
}

TEST_F(ScriptDeviceTest, ShowMessageGoesToTheMessageBox)
{
    std::vector<std::string> shown;
    // ShowMessage in a script ends up at the same hook as the program's own messages, so the text
    // can be checked without a box on the screen.
    SetShowMessageHook([&](const std::string& text) { shown.push_back(text); });
    auto form = Open();
    Script("begin\n  ShowMessage('Motor ready');\nend.\n");
    form->ScriptAction->trigger();
    EXPECT_EQ(shown, (std::vector<std::string> { "Motor ready" }));
}

} // namespace
