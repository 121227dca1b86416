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
#include "ui/device/DeviceFrm.h"
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptFrm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
    TWhenReady(std::function<bool()> ready, std::function<void()> action)
        : FReady(std::move(ready))
        , FAction(std::move(action))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (!FReady())
                return;
            FTimer.stop();
            FAction();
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

QWidget* FirstScriptWindow()
{
    if (!TScriptForm::RunningScript)
        return nullptr;
    for (QWidget* w : TScriptForm::RunningScript->Windows())
        if (w->isVisible())
            return w;
    return nullptr;
}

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
        bool ok = host.LoadFile(DataFolder() + "test.pp") && host.Compile() && host.Run();
        Windows.clear();
        return ok;
    }
    // The script's own lines and its run error, without the host's numbered ones.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> out;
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
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("typed"));
            QTest::mouseClick(button, Qt::LeftButton);
            labelAfterClick = w->findChild<QLabel*>()->text();
        });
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
    ASSERT_TRUE(RunScript("var W: TForm;\nbegin\n  W := CreateWindow;\n"
                          "  Logw(IntToStr(W.ShowModal) + ' ' + BoolToStr(W.Visible, True));\n"
                          "  W.Caption := 'still here';\n  Logw(W.Caption);\nend.\n"));
    EXPECT_EQ(caption, "Form");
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
    std::vector<QPointer<QObject>> seen;
    TWhenReady collect([] { return FirstScriptWindow() != nullptr; },
        [&] {
            for (QWidget* w : TScriptForm::RunningScript->Windows()) {
                seen.emplace_back(w);
                for (QObject* child : w->findChildren<QWidget*>())
                    seen.emplace_back(child);
            }
        });
    ASSERT_TRUE(RunScript("var A, B: TForm; P: TPanel; M: TMemo;\nbegin\n"
                          "  A := CreateWindow;\n  B := TForm.CreateNew(nil);\n"
                          "  P := TPanel.Create(B); P.Parent := B; P.Align := alClient;\n"
                          "  M := TMemo.Create(nil); M.Parent := P; M.Lines.Add('one');\n"
                          "  A.Show; B.Show;\n  Delay(50);\nend.\n"));
    ASSERT_TRUE(collect.Fired);
    ASSERT_GE(seen.size(), 4u);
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
    EXPECT_EQ(Logged(), (std::vector<std::string> { "2 b", "320 30 210", "3 third" }));
}

TEST_F(ScriptFormTest, AnErrorInAnEventHandlerEndsTheScriptWithARunError)
{
    TWhenReady click([] { return FirstScriptWindow() != nullptr; },
        [] { FirstScriptWindow()->findChild<QPushButton*>()->click(); });
    EXPECT_FALSE(RunScript("var W: TForm; B: TButton; Z: Integer;\n"
                           "procedure BClick(Sender: TObject);\nbegin\n  Z := 1 div Z;\nend;\n"
                           "begin\n  W := CreateWindow;\n  B := TButton.Create(W); B.Parent := W;\n"
                           "  B.OnClick := @BClick;\n  W.ShowModal;\n  Logw('not reached');\nend.\n"));
    const std::vector<std::string> lines = Logged();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Run script error ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("Division by zero"), std::string::npos);
}

TEST_F(ScriptFormTest, TheStopButtonEndsAScriptThatLoops)
{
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
    EXPECT_FALSE(
        RunScript("var W: TForm; B: TButton;\nbegin\n  W := TForm.CreateNew(nil);\n"
                  "  B := TButton.Create(W);\n  B.Parent := W;\n  W.Free;\n  B.Caption := 'x';\nend.\n"));
    ASSERT_FALSE(Logged().empty());
    EXPECT_NE(Logged().back().find("Access to a freed object"), std::string::npos) << Logged().back();
}

// ---------------------------------------------------------------- the device window

constexpr const char* Description = "DEVICE=Scripted drive\nSCRIPT=drive\nGROUP=G0\nTITLE=Main\n"
                                    "PARAM=Freq\nTITLE=Frequency\nADDR=100\nA=0.1\nDECIMAL=1\n"
                                    "PARAM=Mode\nTITLE=Mode\nADDR=102\nMODE=INT\n";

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
        dir.Write("data/TS.param", Description);
        dir.Write("data/TN.param", "DEVICE=Plain\nGROUP=G0\nTITLE=Main\nPARAM=P\nTITLE=P\nADDR=100\n");
        LoadDevicesDatabase();
        LoadConfig();
        Drive.Slave().DefineRegister(100, 123);
        Drive.Slave().DefineRegister(102, 5);
        Master.SetComParam("COM1,115200,N,1");
    }
    void TearDown() override
    {
        SetShowMessageHook(nullptr);
        DeviceSections().Clear();
    }
    std::unique_ptr<TDeviceForm> Open(const std::string& type = "TS")
    {
        return OpenDeviceWindow(Master, type);
    }
    void Script(const std::string& text) { FFolder.Dir().Write("data/drive.pp", text); }

    TAppFolderScope FFolder;
    TLogCapture Log;
    TFakeDrive Drive;
    TKtModbus Master;
};

TEST_F(ScriptDeviceTest, ATypeWithoutAScriptOnlyLogsIt)
{
    auto form = Open("TN");
    form->ScriptAction->trigger();
    EXPECT_EQ(
        Log.TextsOf("TDeviceForm.ScriptActionExecute"), (std::vector<std::string> { "Script not defined" }));
    EXPECT_TRUE(Log.TextsOf("TScriptForm.LoadFile").empty());
    EXPECT_NE(form->UpdateThread, nullptr);
}

TEST_F(ScriptDeviceTest, AltAWhileTheScriptWaitsStartsNothingAndTheWindowStaysOpen)
{
    auto form = Open();
    bool pollingDuringRun = true;
    bool visibleAfterClose = false;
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
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(again.Fired); // the windows took events during Delay
    EXPECT_FALSE(pollingDuringRun);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(Log.TextsOf("TDeviceForm.ScriptActionExecute"),
        (std::vector<std::string> { "Script already executed" }));
    EXPECT_EQ(Log.TextsOf("TDeviceForm.FormCloseQuery").size(), 1u);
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
    Script("begin\n  RaiseException(erCustomError, 'boom');\nend.\n");
    form->ScriptAction->trigger();
    const std::vector<std::string> lines = Log.TextsOf("TScriptForm");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Run script error [Runtime error] (2:3): boom");
    EXPECT_NE(form->UpdateThread, nullptr);
    EXPECT_EQ(Log.TextsOf("TScriptForm.Run"), (std::vector<std::string> { "start", "done" }));
}

TEST_F(ScriptDeviceTest, AMissingFileOrACompileErrorRunsNothing)
{
    auto form = Open();
    form->ScriptAction->trigger(); // no drive.pp yet
    EXPECT_TRUE(Log.TextsOf("TScriptForm.Compile").empty());
    Script("begin\n  Undefined;\nend.\n");
    form->ScriptAction->trigger();
    const std::vector<std::string> compile = Log.TextsOf("TScriptForm.Compile");
    ASSERT_GE(compile.size(), 4u);
    EXPECT_EQ(compile[1], "Compilation failed");
    EXPECT_TRUE(Log.TextsOf("TScriptForm.Run").empty());
    EXPECT_NE(form->UpdateThread, nullptr);
}

TEST_F(ScriptDeviceTest, DisplayedValuesComeThroughTheCodingAndAFloatOnAnIntegerEndsTheScript)
{
    auto form = Open();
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
    SetShowMessageHook([&](const std::string& text) { shown.push_back(text); });
    auto form = Open();
    Script("begin\n  ShowMessage('Motor ready');\nend.\n");
    form->ScriptAction->trigger();
    EXPECT_EQ(shown, (std::vector<std::string> { "Motor ready" }));
}

} // namespace
