#include "ui/script/ScriptFrm.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "model/KtMessages.h"
#include "model/KtParam.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptImport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace KtScript;

TScriptForm* TScriptForm::RunningScript = nullptr;

TScriptForm::TScriptForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("ScriptForm"));
    resize(383, 139);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 0); // a marquee: how long a script runs is unknown
    ProgressBar1->setTextVisible(false);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TScriptForm::Button1Click);
    retranslateUi();
    PSScript1 = std::make_unique<TDeviceScript>(this);
}

TScriptForm::~TScriptForm()
{
    Log("TScriptForm", "2\tFormDestroy");
    Stop();
    if (RunningScript == this)
        RunningScript = nullptr;
    // The windows go with the host, whether the script closed them or not.
    for (const QPointer<QWidget>& w : FWindows)
        delete w.data();
    FWindows.clear();
    FHostObjects.clear();
    PSScript1.reset();
}

QWidget* TScriptForm::RunningOwner()
{
    return RunningScript ? RunningScript->parentWidget() : nullptr;
}

void TScriptForm::retranslateUi()
{
    setWindowTitle(tr("Working"));
    Label1->setText(tr("Please wait..."));
    Button1->setText(tr("Stop"));
}

void TScriptForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // A host window belongs on the middle of the screen, not over the window
    // that happened to start the script (where a dialog would go).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TScriptForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

bool TScriptForm::LoadFile(const std::string& fileName)
{
    try {
        return PSScript1->LoadFile(fileName);
    } catch (const std::exception& e) {
        Log("TScriptForm.LoadFile", e.what());
        return false;
    }
}

bool TScriptForm::Compile()
{
    PSScript1->DeviceContext = DeviceContext;
    return PSScript1->Compile();
}

bool TScriptForm::Run()
{
    PSScript1->DeviceContext = DeviceContext;
    // A host run on its own (not from a device window) is the running one too,
    // so that its windows' events reach it.
    const bool own = !RunningScript;
    if (own)
        RunningScript = this;
    struct TReset {
        bool Own;
        ~TReset()
        {
            if (Own)
                RunningScript = nullptr;
        }
    } reset { own };
    const bool ok = PSScript1->Run();
    Log("TScriptForm", "3\tPSScript1AfterExecute");
    EndModalWindows();
    return ok;
}

void TScriptForm::Stop()
{
    PSScript1->Stop();
    EndModalWindows();
}

void TScriptForm::Button1Click()
{
    Stop();
}

void TScriptForm::reject()
{
    // Escape stops the script; the window goes when the run has ended.
    Stop();
}

void TScriptForm::closeEvent(QCloseEvent* event)
{
    Log("TScriptForm", "1\tFormClose");
    Stop();
    for (const QPointer<QWidget>& w : FWindows) {
        if (!w || !w->isVisible())
            continue;
        const bool closed = w->close();
        QCoreApplication::processEvents();
        if (!closed) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TScriptForm::EndModalWindows()
{
    if (FAsking)
        FAsking->reject();
    for (const QPointer<QWidget>& w : FWindows)
        if (auto* f = qobject_cast<TScriptCustomForm*>(w.data()))
            f->EndModal();
}

bool TScriptForm::StopRequested() const
{
    TScriptEngine& e = PSScript1->Engine();
    return !e.Running() || (e.Runner() && e.Runner()->Exec().Stop->load());
}

void TScriptForm::CallEvent(
    const TValue& handler, TScriptObject* sender, const std::string& className, std::vector<TValue>& args)
{
    TScriptEngine& e = PSScript1->Engine();
    if (handler.K != TVKind::Proc || !handler.u.Fn || !e.Running() || StopRequested())
        return;
    TScriptRunner* run = e.Runner();
    // An error on its way to the script ends what it is doing: nothing more
    // of it runs until the error has been raised there.
    if (run->ErrorPosted())
        return;
    const TScriptClass* cls = run->ClassOf(sender);
    std::vector<TValue> all;
    all.reserve(args.size() + 1);
    all.push_back(run->WrapObject(sender, cls ? cls : run->FindClass(className), false));
    for (TValue& a : args)
        all.push_back(a);
    try {
        run->CallProc(handler, all);
        for (size_t i = 0; i < args.size(); ++i)
            args[i] = all[i + 1];
        return;
    } catch (const EScriptStop&) {
        // The stop request stays set; the run ends at its next statement.
        return;
    } catch (const EScriptError& err) {
        run->PostError(err);
    } catch (const std::exception& err) {
        run->PostError(EScriptError(TScriptErrorKind::Exception, err.what()));
    }
    // Qt cannot carry the error back through the widget that fired the event,
    // so it waits in the runner: a host routine of a script statement (B.Click,
    // E.Text := ...) raises it as soon as it returns. When the handler ran
    // from the event loop while the script waits, the wait has to end for
    // that; a modal window's loop is ended once control is back in it, unless
    // a statement has raised the error meanwhile.
    QTimer::singleShot(0, this, [this] {
        TScriptRunner* r = PSScript1->Engine().Runner();
        if (PSScript1->Engine().Running() && r && r->ErrorPosted())
            EndModalWindows();
    });
}

bool TScriptForm::ErrorPending()
{
    TScriptEngine& e = PSScript1->Engine();
    return e.Running() && e.Runner() && e.Runner()->ErrorPosted();
}

void TScriptForm::AddWindow(QWidget* window)
{
    FWindows.emplace_back(window);
}

std::vector<QWidget*> TScriptForm::Windows() const
{
    std::vector<QWidget*> out;
    for (const QPointer<QWidget>& w : FWindows)
        if (w)
            out.push_back(w.data());
    return out;
}

void TScriptForm::FocusWindows()
{
    bool any = false;
    for (QWidget* w : Windows())
        if (w->isVisible() && w->isEnabled()) {
            w->raise();
            w->activateWindow();
            any = true;
        }
    if (!any && isVisible()) {
        raise();
        activateWindow();
    }
}

void TScriptForm::ShowMessage(const std::string& text)
{
    ::ShowMessage(text);
}

void TScriptForm::ProcessEvents()
{
    QApplication::processEvents();
}

TScriptObject* TScriptForm::CreateWindow()
{
    auto* form = new TScriptCustomForm(this);
    AddWindow(form);
    KtScriptUi::TScriptComponent* c = KtScriptUi::NewFormComponent(form);
    c->FreesObject = false; // the host frees it
    FHostObjects.emplace_back(c);
    return c;
}

void TScriptForm::RegisterClasses(TScriptClassRegistry& classes, TScriptTypeRegistry& types)
{
    KtScriptUi::RegisterClassesLibrary(classes, types);
    KtScriptUi::RegisterControlsLibrary(classes, types);
    KtScriptUi::RegisterFormsLibrary(classes, types);
    KtScriptUi::RegisterStdCtrlsLibrary(classes, types);
    KtScriptUi::RegisterDialogTypes(types);
}

// ---------------------------------------------------------------- the device window's side

bool ScriptRunsFrom(const QWidget* form)
{
    return TScriptForm::RunningScript && TScriptForm::RunningOwner() == form;
}

void ShowCompileMessages(
    QWidget* parent, const std::string& fileName, const std::vector<TScriptMessage>& messages)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ScriptMessagesForm"));
    dialog.setWindowTitle(TScriptForm::tr("Script compile errors"));
    dialog.resize(560, 260);
    auto* layout = new QVBoxLayout(&dialog);
    auto* file = new QLabel(Utf8(fileName), &dialog);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("Messages"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const TScriptMessage& m : messages)
        lines << Utf8(m.ToString());
    text->setPlainText(lines.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(file);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.exec();
}

void ScriptActionExecute(TScriptOwner& owner)
{
    QWidget* window = owner.ScriptWindow();
    const TKtDevice* device = owner.ScriptContext().Device;
    if (!device || device->Script.empty()) {
        Log("TDeviceForm.ScriptActionExecute", "Script not defined");
        ::ShowMessage(ToStd(TScriptForm::tr("Script not defined")));
        return;
    }
    if (TScriptForm::RunningScript) {
        Log("TDeviceForm.ScriptActionExecute", "Script already executed");
        return;
    }
    owner.StopPolling();
    QPointer<QWidget> alive(window);
    QPointer<TScriptForm> host = new TScriptForm(window);
    TScriptForm::RunningScript = host;
    host->DeviceContext = &owner.ScriptContext();
    // Whatever happens: the host goes with every window of the script, and
    // the window polls again.
    struct TCleanUp {
        TScriptOwner& Owner;
        QPointer<QWidget>& Window;
        QPointer<TScriptForm>& Host;
        ~TCleanUp()
        {
            TScriptForm::RunningScript = nullptr;
            delete Host.data();
            if (Window)
                Owner.ResumePolling();
        }
    } cleanUp { owner, alive, host };
    const std::string fileName = FindDataFile(device->Script + ".pp");
    if (!host->LoadFile(fileName)) {
        ShowFailure(alive, "TDeviceForm.ScriptActionExecute", alive ? alive->windowTitle() : QString(),
            TScriptForm::tr("Cannot open the script file \"%1\"").arg(Utf8(fileName)));
        return;
    }
    if (!host->Compile()) {
        const std::vector<TScriptMessage> messages = host->PSScript1->Messages();
        delete host.data();
        ShowCompileMessages(alive, fileName, messages);
        return;
    }
    host->show(); // the Stop button for a script that loops
    host->Run();
}
