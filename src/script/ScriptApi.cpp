/*
 * Binds a script engine to a host and a parameter device, and runs script text through it. The
 * constructor registers classes first, then the built-in functions, whose lambdas read arguments
 * from the call and put their outcome in its result or in a var argument. The displayed-value
 * functions share two helpers, one for reading and one for storing, so failures are handled alike.
 * A script goes through loading, compiling and running in that order, each step leaving text,
 * messages or an error in the object for the next. The last function drives this sequence for the
 * command line and turns each outcome into a return code.
 */
#include "script/ScriptApi.h"

#include "app/KtClock.h"
#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "comm/DeviceContext.h"

#include <algorithm>
#include <cstdint>
#include <random>

using namespace KtScript;

// A null host is replaced by the member FNoHost, so FHost is never null and the functions below
// call it unchecked. A host passed in is held by plain pointer and must outlive this object.
TDeviceScript::TDeviceScript(TScriptHost* host)
    : FHost(host ? host : &FNoHost)
{
    FHost->RegisterClasses(FEngine.Classes(), FEngine.Types());
    // The host's classes come first, so a TForm it registered is kept and a bare one is added only
    // when there is none. CreateWindow, registered next, declares TForm as its result and looks
    // the class up when called.
    if (!FEngine.Classes().Find("TForm"))
        FEngine.Classes().Add("TForm");
    RegisterApi();
    FHost->RegisterFunctions(FEngine.Functions());
}

TDeviceScript::~TDeviceScript() = default;

void TDeviceScript::RegisterApi()
{
    TScriptFunctionRegistry& f = FEngine.Functions();

    f.Add("function CreateWindow:TForm;;", [this](TScriptCall& c) {
        TScriptObject* w = FHost->CreateWindow();
        // A null window becomes an exception here, so that no script variable ever wraps a null
        // form.
        if (!w)
            throw std::runtime_error("CreateWindow needs the program's windows");
        c.Result = c.Run.WrapObject(w, c.Run.FindClass("TForm"), false);
    });
    f.Add("procedure ShowMessage(S: string)", [this](TScriptCall& c) {
        const std::string s = c.Str(0);
        // Output, when set, has the text before the host is called, so it does not depend on how
        // long the host takes to show the message.
        if (Output)
            Output(s);
        FHost->ShowMessage(s);
    });
    // Wait and Sleep take no duration: each handles pending events once and returns. Only Delay
    // waits for a time.
    f.Add("procedure Wait;", [this](TScriptCall&) { FHost->ProcessEvents(); });
    f.Add("procedure Sleep;", [this](TScriptCall&) { FHost->ProcessEvents(); });
    f.Add("procedure Delay(N: integer)", [this](TScriptCall& c) {
        const int64_t n = c.Int(0);
        if (n <= 0)
            return;
        // Time spent handling events counts towards the delay, since what is left is measured from
        // this start. With quick events, Delay(25) sleeps about 10, 10 and 5 ms.
        const int64_t start = KtTickCount();
        for (;;) {
            FHost->ProcessEvents();
            const int64_t left = n - (KtTickCount() - start);
            if (left <= 0)
                return;
            // A stop request ends the wait; the next statement ends the run.
            // So does an event handler's error, raised when Delay returns.
            TScriptRunner* run = FEngine.Runner();
            if (!FEngine.Running() || (run && (run->Exec().Stop->load() || run->ErrorPosted())))
                return;
            // Sleeping at most 10 ms at a time keeps events and stop requests served during a long
            // delay.
            KtSleep(std::min<int64_t>(left, 10));
        }
    });
    f.Add("procedure Logw(S: string)", [this](TScriptCall& c) {
        const std::string s = c.Str(0);
        Log("TScriptForm", s);
        if (Output)
            Output(s);
    });

    f.Add("function GetParam(PName:string; var Pvalue:integer):boolean;", [this](TScriptCall& c) {
        int32_t raw = 0;
        const bool ok = DeviceContext && DeviceContext->ReadParamRaw(c.Str(0), raw);
        if (ok) {
            c.Arg(1) = TValue::Int(raw);
        } else {
            // A failed read still overwrites the script's variable, with a random number from 0 to
            // 249 drawn from the run's own generator. Only the False result tells it from a real
            // value; the displayed-value getters below leave the variable alone instead.
            std::uniform_int_distribution<int> d(0, 249);
            c.Arg(1) = TValue::Int(d(c.Run.Random()));
        }
        c.Result = TValue::Bool(ok);
    });
    f.Add("function SetParam(PName:string; var Pvalue:integer):boolean;", [this](TScriptCall& c) {
        bool ok = false;
        if (DeviceContext && DeviceContext->Device) {
            const TKtParam* p = DeviceContext->Device->FindParamByName(c.Str(0));
            // The range check needs the parameter's description. For a name the device does not
            // know, the value goes on as a plain 32-bit number and the device context decides the
            // result.
            try {
                // A raw value the register cannot hold is refused, not cut.
                const int32_t raw = p ? RawWordChecked(*p, c.Int(1)) : static_cast<int32_t>(c.Int(1));
                ok = DeviceContext->SetParam(c.Str(0), raw);
            } catch (const EValueRangeError& e) {
                Log("TScriptForm.SetParam", e.what());
            }
        }
        c.Result = TValue::Bool(ok);
    });

    // The displayed value: the raw value through the value coding.
    auto displayed = [this](TScriptCall& c, std::string& text, const char* source) {
        if (!DeviceContext || !DeviceContext->Device)
            return false;
        const std::string name = c.Str(0);
        const TKtParam* p = DeviceContext->Device->FindParamByName(name);
        if (!p)
            return false;
        int32_t raw = 0;
        if (!DeviceContext->ReadParamRaw(name, raw))
            return false;
        // Only the unanswered-parameter case turns into False here; any other exception from the
        // coding passes on to the engine. The registered functions copy this helper and the next
        // one, because they are called long after RegisterApi has returned.
        try {
            text = DeviceContext->RawToText(*p, raw);
        } catch (const EKtValueUnknown& e) {
            // A parameter its coding reads did not answer: a failed transfer,
            // which the script learns from the result; the log names it.
            Log(source, name + ": " + NotReadText(e));
            return false;
        }
        return true;
    };
    auto store = [this](TScriptCall& c, const std::string& text, const char* source) {
        if (!DeviceContext || !DeviceContext->Device)
            return false;
        const std::string name = c.Str(0);
        const TKtParam* p = DeviceContext->Device->FindParamByName(name);
        if (!p)
            return false;
        uint16_t raw = 0;
        // The conversion is finished before anything is sent, so a refused text leaves the device
        // untouched.
        try {
            raw = TextToRawChecked(DeviceContext, *p, text);
        } catch (const EValueRangeError& e) {
            // The script decides what to do about a refused value; the log
            // keeps why.
            Log(source, e.what());
            return false;
        } catch (const EKtValueUnknown& e) {
            // Without the scale the raw word would stand for another value.
            Log(source, name + ": " + e.what() + ", nothing written");
            return false;
        }
        return DeviceContext->SetParam(name, raw);
    };
    f.Add("function GetIntParam(PName:string; var Pvalue:integer):boolean;", [displayed](TScriptCall& c) {
        std::string t;
        const bool ok = displayed(c, t, "TScriptForm.GetIntParam");
        // The displayed text is parsed and rounded with ties to the even number: 2.5 gives 2 and
        // 3.5 gives 4. On failure the script's variable keeps its value.
        if (ok) {
            // An Integer holds 32 bits: a larger displayed value is refused
            // rather than wrapped into a different number.
            const int64_t v = RoundHalfEven(StrToFloat(t));
            // An oversized value is a script error, not a False result: 2147483647 is the last one
            // accepted.
            if (v < INT32_MIN || v > INT32_MAX)
                ThrowError(TScriptErrorKind::Range, "Range check error");
            c.Arg(1) = TValue::Int(v);
        }
        c.Result = TValue::Bool(ok);
    });
    f.Add("function SetIntParam(PName:string; var Pvalue:integer):boolean;", [store](TScriptCall& c) {
        // The integer is taken as a displayed value and goes through the parameter's coding as
        // text, unlike SetParam, which takes the raw word.
        c.Result = TValue::Bool(store(c, IntToStr(c.Int(1)), "TScriptForm.SetIntParam"));
    });
    f.Add("function GetFloatParam(PName:string; var Pvalue:double):boolean;", [displayed](TScriptCall& c) {
        std::string t;
        const bool ok = displayed(c, t, "TScriptForm.GetFloatParam");
        if (ok)
            c.Arg(1) = TValue::Float(StrToFloat(t));
        c.Result = TValue::Bool(ok);
    });
    f.Add("function SetFloatParam(PName:string; var Pvalue:double):boolean;", [store](TScriptCall& c) {
        c.Result = TValue::Bool(store(c, FormatFixed(c.Float(1), 12), "TScriptForm.SetFloatParam"));
    });
    f.Add("function GetStrParam(PName:string; var Pvalue:string):boolean;", [displayed](TScriptCall& c) {
        std::string t;
        const bool ok = displayed(c, t, "TScriptForm.GetStrParam");
        if (ok)
            c.Arg(1) = TValue::Str(t);
        c.Result = TValue::Bool(ok);
    });
    f.Add("function SetStrParam(PName:string; var Pvalue:string):boolean;",
        [store](TScriptCall& c) { c.Result = TValue::Bool(store(c, c.Str(1), "TScriptForm.SetStrParam")); });
}

bool TDeviceScript::LoadFile(const std::string& fileName)
{
    Log("TScriptForm.LoadFile", "Load file " + fileName);
    std::string bytes;
    // FText is replaced only after a successful read, so a failed load leaves the earlier text for
    // Compile.
    if (!ReadTextFile(fileName, bytes)) {
        Log("TScriptForm.LoadFile", "Cannot open file \"" + fileName + "\"");
        return false;
    }
    FText = bytes;
    return true;
}

bool TDeviceScript::Compile()
{
    Log("TScriptForm.Compile", "start");
    // Messages belong to the latest compilation only. They are logged on success too, since hints
    // can come with a script that compiled.
    FMessages.clear();
    const bool ok = FEngine.Compile(FText, FMessages);
    if (!ok)
        Log("TScriptForm.Compile", "Compilation failed");
    for (const TScriptMessage& m : FMessages)
        Log("TScriptForm.Compile", m.ToString());
    Log("TScriptForm.Compile", "done");
    return ok;
}

bool TDeviceScript::Run()
{
    Log("TScriptForm.Run", "start");
    FRunError.clear();
    FFailed = false;
    const TRunResult r = FEngine.Run();
    // Both a stop and an error make Run return False; callers tell them apart by FStopped. A
    // stopped run leaves FRunError empty.
    FStopped = r == TRunResult::Stopped;
    if (r == TRunResult::Error) {
        FFailed = true;
        FRunError = FEngine.LastError().Text();
        Log("TScriptForm", "Run script error " + FRunError);
    }
    Log("TScriptForm.Run", "done");
    return r == TRunResult::Ok;
}

void TDeviceScript::Stop()
{
    Log("TScriptForm.Stop", "");
    // With no run in progress nothing reaches the engine.
    if (FEngine.Running())
        FEngine.Stop();
    Log("TScriptForm.Stop", "done");
}

bool IsWindowClassName(const std::string& name)
{
    // The list also holds classes that are not visible controls, such as timers and streams. A
    // class absent from it gets the ordinary compiler messages in RunScriptFile.
    static const char* const names[]
        = { "TForm", "TCustomForm", "TScrollingWinControl", "TControl", "TWinControl", "TGraphicControl",
              "TCustomControl", "TLabel", "TButton", "TBitBtn", "TSpeedButton", "TEdit", "TMemo", "TCheckBox",
              "TRadioButton", "TComboBox", "TListBox", "TGroupBox", "TPanel", "TBevel", "TImage", "TTimer",
              "TProgressBar", "TTrackBar", "TScrollBar", "TShape", "TMainMenu", "TPopupMenu", "TMenu",
              "TMenuItem", "TGraphicsObject", "TFont", "TBrush", "TPen", "TPicture", "TCanvas", "TComponent",
              "TStream", "TMemoryStream", "TFileStream", "THandleStream", "TStringStream" };
    for (const char* n : names)
        if (SameName(name, n))
            return true;
    return false;
}

namespace
{

// The window class an "Unknown type 'X'" or "Unknown identifier 'X'"
// message is about, or "".
std::string WindowClassOf(const TScriptMessage& m)
{
    if (m.Kind != TScriptMessage::Error)
        return {};
    // The heads must match the compiler's wording exactly, or the class goes unrecognised. In
    // "Unknown type 'TButton'" the head is 14 characters long and the closing quote is at index
    // 21, so the 7 characters between give TButton.
    for (const char* head : { "Unknown type '", "Unknown identifier '" }) {
        const std::string h = head;
        if (m.Text.compare(0, h.size(), h) != 0)
            continue;
        const size_t end = m.Text.find('\'', h.size());
        if (end == std::string::npos)
            continue;
        const std::string name = m.Text.substr(h.size(), end - h.size());
        if (IsWindowClassName(name))
            return name;
    }
    return {};
}

} // namespace

int RunScriptFile(const std::string& fileName, TDeviceContext* context,
    const std::function<void(const std::string&)>& output,
    const std::function<void(const std::string&)>& errors, std::atomic<bool>* stop)
{
    TDeviceScript script;
    // The caller's flag is handed over before anything runs, so that a stop set from outside can
    // reach the engine.
    script.Engine().SetStopFlag(stop);
    script.DeviceContext = context;
    script.Output = output;
    auto err = [&](const std::string& s) {
        if (errors)
            errors(s);
    };
    if (!script.LoadFile(fileName)) {
        err("Cannot open file \"" + fileName + "\"");
        return ScriptLoadFailed;
    }
    const bool compiled = script.Compile();
    // The first message about a window class is reported alone and ends the call, which keeps the
    // errors that follow from it off the output.
    if (!compiled)
        for (const TScriptMessage& m : script.Messages()) {
            const std::string cls = WindowClassOf(m);
            if (cls.empty())
                continue;
            // Every other error follows from it: the script cannot run here.
            err("[Error] (" + std::to_string(m.Pos.Line) + ":" + std::to_string(m.Pos.Col) + "): " + cls
                + " is a window class: scripts with windows need the program (korvatune), not korvatune-cli");
            return ScriptCompileFailed;
        }
    // After a failed compilation every message is passed on; after a good one hints are left out.
    for (const TScriptMessage& m : script.Messages())
        if (!compiled || m.Kind != TScriptMessage::Hint)
            err(m.ToString());
    if (!compiled)
        return ScriptCompileFailed;
    if (!script.Run()) {
        // A stop has its own return code and must be told apart first, because its error text is
        // empty.
        if (script.Stopped()) {
            err("Script stopped");
            return ScriptStopped;
        }
        err("Run script error " + script.RunError());
        return ScriptRunFailed;
    }
    return ScriptOk;
}
