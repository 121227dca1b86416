// The engine as hosts use it: log lines of the host operations, stop
// requests, deep recursion, host classes with properties, methods and events,
// objects freed with the run, and the file runner of the cli.
#include "LogCapture.h"
#include "TempDir.h"

#include "script/ScriptApi.h"
#include "script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace KtScript;

namespace
{

// Compiles, checks the verdict against expectOk and returns the messages as text such as "[Error]
// (3:8): ...". It uses EXPECT since a fatal ASSERT needs a function that returns void; after an
// unexpected verdict the caller therefore carries on.
std::vector<std::string> Compile(TScriptEngine& e, const std::string& text, bool expectOk = true)
{
    std::vector<TScriptMessage> msgs;
    EXPECT_EQ(e.Compile(text, msgs), expectOk);
    std::vector<std::string> out;
    for (const auto& m : msgs)
        out.push_back(m.ToString());
    return out;
}

TEST(DeviceScriptLog, SuccessfulRunLogsEachStepInOrder)
{
    TTempDir dir;
    dir.Write("ok.pp", "procedure P;\nvar Unused: Integer;\nbegin\nend;\nbegin\n  Logw('hello');\nend.\n");
    TLogCapture log;
    TDeviceScript s;
    ASSERT_TRUE(s.LoadFile(dir.File("ok.pp")));
    ASSERT_TRUE(s.Compile());
    ASSERT_TRUE(s.Run());
    const std::vector<std::string> expected = {
        "TScriptForm.LoadFile\tLoad file " + dir.File("ok.pp"),
        "TScriptForm.Compile\tstart",
        "TScriptForm.Compile\t[Hint] (2:5): Variable 'Unused' is declared but never used",
        "TScriptForm.Compile\tdone",
        "TScriptForm.Run\tstart",
        "TScriptForm\thello",
        "TScriptForm.Run\tdone",
    };
    std::vector<std::string> got;
    // WithSource would return one source at a time; walking all lines keeps the order across
    // LoadFile, Compile, Run and the script's own Logw.
    for (const std::string& l : log.Lines()) {
        // ticks TAB thread TAB source TAB text
        const size_t a = l.find('\t');
        // Without a first tab the search must not go on, as npos + 1 wraps to 0 and would start
        // again at the front.
        const size_t b = a == std::string::npos ? a : l.find('\t', a + 1);
        // Compares the first 11 characters of the source field, the length of "TScriptForm", so
        // "TScriptForm.Run" and its like are kept too.
        if (b != std::string::npos && l.compare(b + 1, 11, "TScriptForm") == 0)
            got.push_back(l.substr(b + 1));
    }
    EXPECT_EQ(got, expected);
}

// On failure the verdict line comes before the messages, and "done" is still written last.
TEST(DeviceScriptLog, CompileFailureLogsEveryMessageAfterTheVerdict)
{
    TLogCapture log;
    TDeviceScript s;
    s.LoadText("var X: Integer;\nbegin\n  X := Y;\nend.\n");
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(log.WithSource("TScriptForm.Compile"),
        (std::vector<std::string> { "TScriptForm.Compile\tstart", "TScriptForm.Compile\tCompilation failed",
            "TScriptForm.Compile\t[Error] (3:8): Unknown identifier 'Y'", "TScriptForm.Compile\tdone" }));
    EXPECT_FALSE(s.Run()); // nothing compiled, nothing runs
}

TEST(DeviceScriptLog, AByteOrderMarkIsNoPartOfTheScript)
{
    TTempDir dir;
    // The literal is split after the mark because a hex escape takes in as many hex digits as
    // follow: the "be" of "begin" would otherwise become part of \xBF.
    dir.Write("bom.pp",
        "\xEF\xBB\xBF"
        "begin\n  Logw('hello');\nend.\n");
    TLogCapture log;
    TDeviceScript s;
    ASSERT_TRUE(s.LoadFile(dir.File("bom.pp")));
    ASSERT_TRUE(s.Compile());
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(log.Count("TScriptForm", "hello"), 1u);
}

// The attempt is logged before the file is opened, so the failure follows its "Load file" line
// under the same source.
TEST(DeviceScriptLog, MissingFileFailsLoadWithItsMessage)
{
    TTempDir dir;
    TLogCapture log;
    TDeviceScript s;
    EXPECT_FALSE(s.LoadFile(dir.File("none.pp")));
    EXPECT_EQ(log.WithSource("TScriptForm.LoadFile"),
        (std::vector<std::string> { "TScriptForm.LoadFile\tLoad file " + dir.File("none.pp"),
            "TScriptForm.LoadFile\tCannot open file \"" + dir.File("none.pp") + "\"" }));
}

TEST(DeviceScriptLog, RunTimeErrorIsLoggedAndRunReturnsFalse)
{
    TLogCapture log;
    TDeviceScript s;
    s.LoadText("begin\n  raise Exception.Create('boom');\nend.\n");
    ASSERT_TRUE(s.Compile());
    EXPECT_FALSE(s.Run());
    // The error goes to the plain "TScriptForm" source, with the position of the raise statement;
    // "TScriptForm.Run" gets only start and done, as it does after a good run.
    EXPECT_EQ(log.Count("TScriptForm", "Run script error [Runtime error] (2:3): boom"), 1u);
    EXPECT_EQ(log.WithSource("TScriptForm.Run"),
        (std::vector<std::string> { "TScriptForm.Run\tstart", "TScriptForm.Run\tdone" }));
}

// A host whose message box asks the script to stop, as the Stop button does.
class TStoppingHost : public TScriptHost
{
public:
    // Host and script refer to each other, so this is set once the script exists. It must be set
    // before Run, as ShowMessage uses it unchecked.
    TDeviceScript* Script = nullptr;
    int Shown = 0;
    // Runs on the script's own thread, in the middle of a statement: Stop can only leave a
    // request, which the engine acts on after this call returns.
    void ShowMessage(const std::string&) override
    {
        ++Shown;
        Script->Stop();
    }
};

TEST(DeviceScriptStop, StopFromTheHostEndsTheRunAtTheNextStatement)
{
    TStoppingHost host;
    TDeviceScript s(&host);
    host.Script = &s;
    std::vector<std::string> out;
    s.Output = [&out](const std::string& t) { out.push_back(t); };
    s.LoadText("begin\n  ShowMessage('first');\n  Logw('after');\nend.\n");
    ASSERT_TRUE(s.Compile());
    TLogCapture log;
    // Run returns false for a stop as it does for an error; the empty RunError below is what tells
    // them apart.
    EXPECT_FALSE(s.Run());
    EXPECT_EQ(host.Shown, 1);
    // The text of ShowMessage reaches Output as well as the host, although the host asked for the
    // stop during that very call.
    EXPECT_EQ(out, std::vector<std::string> { "first" });
    EXPECT_EQ(s.RunError(), ""); // a stop is not an error
    // Stop logs two lines of its own, the first with an empty text.
    EXPECT_EQ(log.WithSource("TScriptForm.Stop"),
        (std::vector<std::string> { "TScriptForm.Stop\t", "TScriptForm.Stop\tdone" }));
}

TEST(DeviceScriptStop, EndlessLoopStopsFromAnotherThread)
{
    // Three kinds of loop in the main block, then one inside a procedure, so that a stop must also
    // get out of a call. The for loop does have an end, but MaxInt turns far outlast the 20 ms
    // before the stop.
    for (const char* loop : { "while True do Inc(N);", "repeat Inc(N) until False;",
             "for I := 0 to MaxInt do Inc(N);", "Spin;" }) {
        TDeviceScript s;
        // In Spin, N stays within 0 to 999 through the mod, so its condition remains true and N
        // cannot overflow.
        s.LoadText(
            std::string(
                "var N, I: Integer;\nprocedure Spin;\nbegin\n  while N >= 0 do N := (N + 1) mod 1000;\nend;\n"
                "begin\n  ")
            + loop + "\nend.\n");
        ASSERT_TRUE(s.Compile()) << loop;
        // Waits for Running so that the request falls inside the run and not before it; the sleep
        // then lets the loop get under way.
        std::thread stopper([&s] {
            while (!s.Running())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s.Stop();
        });
        EXPECT_FALSE(s.Run()) << loop;
        // The thread holds a reference to s, so it must be finished before s goes out of scope at
        // the end of this turn.
        stopper.join();
        EXPECT_EQ(s.RunError(), "") << loop;
    }
}

// The stop is already requested when the script comes to Delay(60000), so the minute must not be
// waited out and the Logw after it must not run.
TEST(DeviceScriptStop, DelayReturnsWhenStopped)
{
    TStoppingHost host;
    TDeviceScript s(&host);
    host.Script = &s;
    s.LoadText("begin\n  ShowMessage('x');\n  Delay(60000);\n  Logw('not reached');\nend.\n");
    ASSERT_TRUE(s.Compile());
    EXPECT_FALSE(s.Run()); // returns long before a minute has passed
}

// A stop runs the finally blocks it passes (clean-up still happens) but no
// except block and nothing after them; a stop inside such a clean-up ends the
// run at once.
TEST(DeviceScriptStop, FinallyBlocksRunOnAStopAndASecondStopEndsThem)
{
    // Body goes into the main block after the procedure Work; Out lists the texts of ShowMessage
    // and Logw together, in order.
    struct TCase {
        const char* Body;
        std::vector<std::string> Out;
    };
    // In the first case "no", the except block and "after" are passed over and only "cleanup"
    // runs. In the second the stop starts inside Work and passes three finally blocks from the
    // inside out; Delay(1) in the last does not cut it short. In the third ShowMessage('again')
    // makes a second request within the inner clean-up, so neither "no" nor the outer finally
    // block follows.
    const std::vector<TCase> cases = {
        { "  try\n    try\n      ShowMessage('stop');\n      Logw('no');\n"
          "    except\n      Logw('except');\n    end;\n"
          "  finally\n    Logw('cleanup');\n  end;\n  Logw('after');\n",
            { "stop", "cleanup" } },
        { "  try\n    try\n      Work;\n    finally\n      Logw('inner');\n    end;\n"
          "  finally\n    Delay(1);\n    Logw('outer');\n  end;\n",
            { "stop", "work cleanup", "inner", "outer" } },
        { "  try\n    try\n      ShowMessage('stop');\n    finally\n      Logw('inner');\n"
          "      ShowMessage('again');\n      Logw('no');\n    end;\n"
          "  finally\n    Logw('no outer');\n  end;\n",
            { "stop", "inner", "again" } },
    };
    // Each case gets a new host and script, so that no request is carried over from the case
    // before.
    for (const TCase& c : cases) {
        TStoppingHost host;
        TDeviceScript s(&host);
        host.Script = &s;
        std::vector<std::string> out;
        s.Output = [&out](const std::string& t) { out.push_back(t); };
        s.LoadText(std::string("procedure Work;\nbegin\n  try\n    ShowMessage('stop');\n"
                               "  finally\n    Logw('work cleanup');\n  end;\nend;\nbegin\n")
            + c.Body + "end.\n");
        ASSERT_TRUE(s.Compile()) << c.Body;
        EXPECT_FALSE(s.Run()) << c.Body;
        EXPECT_TRUE(s.Stopped()) << c.Body;
        EXPECT_EQ(s.RunError(), "") << c.Body;
        EXPECT_EQ(out, c.Out) << c.Body;
    }
}

// A clean-up that never ends is bounded by the next stop request (Ctrl+C
// twice in the cli), and the host's flag is left set.
TEST(DeviceScriptStop, AnEndlessFinallyEndsAtTheSecondStop)
{
    std::atomic<bool> interrupted { false };
    TDeviceScript s;
    // From here on the engine watches this flag in place of its own, so a host can ask for a stop
    // by a plain atomic store without calling into the engine.
    s.Engine().SetStopFlag(&interrupted);
    s.LoadText("var N, M: Integer;\nbegin\n  try\n    while True do Inc(N);\n"
               "  finally\n    while True do Inc(M);\n  end;\nend.\n");
    ASSERT_TRUE(s.Compile());
    std::atomic<bool> done { false };
    std::thread stopper([&] {
        while (!s.Running())
            std::this_thread::yield();
        // Keeps asking every 20 ms: the first request ends the try loop, a later one the finally
        // loop. Storing true again can count as a new request only if the engine has taken the
        // earlier one off the flag in between.
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            interrupted = true; // as the signal handler does
        }
    });
    EXPECT_FALSE(s.Run());
    // Must come before the join, or the thread would go on looping and the join would not return.
    done = true;
    stopper.join();
    EXPECT_TRUE(s.Stopped());
    EXPECT_TRUE(interrupted.load());
    ASSERT_NE(s.Engine().Global("M"), nullptr);
    // M is raised only in the finally block, so a value above zero proves that the clean-up was
    // entered before the second request ended it.
    EXPECT_GT(s.Engine().Global("M")->u.I, 0); // the finally block ran
}

TEST(DeviceScriptStop, HostStopFlagEndsTheRunAndIsLeftAsFound)
{
    // Run must not clear a request that came before it: the script below ends without a single
    // statement run, and the flag stays set.
    std::atomic<bool> interrupted { true }; // Ctrl+C came before the run
    TDeviceScript s;
    s.Engine().SetStopFlag(&interrupted);
    std::vector<std::string> out;
    s.Output = [&out](const std::string& t) { out.push_back(t); };
    s.LoadText("begin\n  Logw('not reached');\nend.\n");
    ASSERT_TRUE(s.Compile());
    EXPECT_FALSE(s.Run());
    EXPECT_TRUE(s.Stopped());
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(interrupted.load());
    // Stop sets the host's flag, not a flag of the engine's own.
    interrupted = false;
    // The same engine is usable after a stop once the host has cleared its flag.
    s.LoadText("begin\n  Logw('once');\nend.\n");
    ASSERT_TRUE(s.Compile());
    EXPECT_TRUE(s.Run());
    EXPECT_FALSE(s.Stopped());
    // Nothing is running here; the call has to show up in the host's flag all the same.
    s.Engine().Stop();
    EXPECT_TRUE(interrupted.load());
    // Null gives the engine its own flag back. The host's flag is still true at this point, so the
    // good run that follows shows it is no longer read.
    s.Engine().SetStopFlag(nullptr);
    EXPECT_TRUE(s.Run()); // the engine's own flag starts clear
    EXPECT_EQ(out, (std::vector<std::string> { "once", "once" }));
}

TEST(ScriptRecursion, DeepRecursionEndsWithAnErrorUnderEachLimit)
{
    // "Depth" is a placeholder that the loop below replaces with a number. F(N) calls itself down
    // to F(0), which makes N + 1 nested calls, and returns N.
    const char* text = "function F(N: Integer): Integer;\nbegin\n  if N = 0 then Result := 0 else Result := "
                       "F(N - 1) + 1;\nend;\n"
                       "var R: Integer;\nbegin\n  R := F(Depth);\nend.\n";
    struct TCase {
        // Limits nested script calls: F(900) needs 901 and fits into 1000, F(1100) does not.
        uint32_t MaxDepth;
        // Limits the native stack in bytes. The last case allows 64 * 1024 = 65536 bytes and a
        // million calls, so at depth 100000 only the budget can be what ends the run.
        size_t Budget;
        int Depth;
        bool Ok;
    } cases[] = {
        { 1000, 8 << 20, 900, true }, // within the depth limit
        { 1000, 8 << 20, 1100, false }, // the call depth limit
        { 1000000, 64 * 1024, 100000, false }, // the native stack budget
    };
    for (const TCase& c : cases) {
        TScriptEngine e;
        e.Limits.MaxDepth = c.MaxDepth;
        e.Limits.StackBudget = c.Budget;
        std::string t = text;
        t.replace(t.find("Depth"), 5, std::to_string(c.Depth));
        Compile(e, t);
        const TRunResult r = e.Run();
        // Whichever limit is hit, the run must end as a script error with the same text and not
        // bring down the process.
        EXPECT_EQ(r == TRunResult::Ok, c.Ok) << c.Depth;
        if (c.Ok)
            EXPECT_EQ(e.Global("R")->u.I, c.Depth);
        else
            EXPECT_STREQ(e.LastError().what(), "Stack overflow");
    }
}

// ---- host classes

int LiveCounters = 0;

// A host object that scripts can create. Constructor and destructor keep LiveCounters in step, so
// a test can see whether the engine has destroyed what a script made.
class TCounter : public TScriptObject
{
public:
    explicit TCounter(int64_t start)
        : Value(start)
    {
        ++LiveCounters;
    }
    ~TCounter() override { --LiveCounters; }
    int64_t Value;
    std::vector<std::string> Labels { "zero", "one", "two" };
    // Holds the script procedure assigned to the event. Before any assignment or after nil it
    // holds none, which Step checks before calling.
    TValue OnChange;
};

// Declares the class to the engine in the script's own syntax. It has to run before a Compile
// whose text names TCounter. Handlers find their arguments by position, counted from 0, and hand a
// value back through call.Result.
void RegisterCounter(TScriptEngine& e)
{
    TScriptClass& c = e.Classes().Add("TCounter");
    // The new object is returned as a unique_ptr, so ownership passes to the engine and not to the
    // script variable.
    c.Constructor("constructor Create(Start: Integer)",
        [](TScriptCall& call) { return std::make_unique<TCounter>(call.Int(0)); });
    c.Method("procedure Step(var Amount: Integer)", [](TScriptCall& call) {
        auto* self = call.SelfAs<TCounter>();
        // Amount is added before the next line doubles it. With Value 10 and an argument of 5,
        // Value becomes 15 and the caller's variable 10.
        self->Value += call.Int(0);
        call.Arg(0) = TValue::Int(call.Int(0) * 2); // writes the caller's variable
        // The kind is tested first, as u.Fn has a meaning only for a procedure value. Value is
        // already updated, so the handler sees the new one.
        if (self->OnChange.K == TVKind::Proc && self->OnChange.u.Fn) {
            std::vector<TValue> args { call.Run.WrapObject(self, call.Run.FindClass("TCounter"), false) };
            call.Run.CallProc(self->OnChange, args);
        }
    });
    // Only a getter is given, so scripts have no way to assign Value.
    c.Property("property Value: Integer",
        [](TScriptCall& call) { call.Result = TValue::Int(call.SelfAs<TCounter>()->Value); });
    // For an indexed property the index is argument 0 and the assigned value argument 1. The final
    // true is what lets a script write C[1] for C.Labels[1]. at() throws on a bad index, a
    // negative one too since the cast makes it huge, and such an exception becomes a script error.
    c.Property(
        "property Labels[Index: Integer]: string",
        [](TScriptCall& call) {
            call.Result = TValue::Str(call.SelfAs<TCounter>()->Labels.at(static_cast<size_t>(call.Int(0))));
        },
        [](TScriptCall& call) {
            call.SelfAs<TCounter>()->Labels.at(static_cast<size_t>(call.Int(0))) = call.Str(1);
        },
        true);
    c.Property(
        "property OnChange: TNotifyEvent",
        [](TScriptCall& call) { call.Result = call.SelfAs<TCounter>()->OnChange; },
        [](TScriptCall& call) { call.SelfAs<TCounter>()->OnChange = call.Arg(0); });
}

TEST(ScriptHostClasses, ConstructorsPropertiesMethodsAndEventsWork)
{
    TScriptEngine e;
    RegisterCounter(e);
    std::vector<std::string> out;
    e.Functions().Add("procedure Out(const S: string)", [&out](TScriptCall& c) { out.push_back(c.Str(0)); });
    // Step(5) on 10 gives 15 and calls Changed before it returns, so "changed to 15" comes ahead
    // of "15 10". With the event set to nil the second Step adds 10, the doubled A, and prints
    // nothing of its own: Value is 25.
    Compile(e,
        "var C: TCounter; A: Integer;\n"
        "procedure Changed(Sender: TObject);\n"
        "begin\n  Out('changed to ' + IntToStr(TCounter(Sender).Value));\nend;\n"
        "begin\n"
        "  C := TCounter.Create(10);\n"
        "  C.OnChange := @Changed;\n"
        "  A := 5;\n"
        "  C.Step(A);\n"
        "  Out(IntToStr(C.Value) + ' ' + IntToStr(A));\n"
        "  C[1] := 'uno';\n"
        "  Out(C.Labels[1] + C[2]);\n"
        "  C.OnChange := nil;\n"
        "  C.Step(A);\n"
        "  Out(IntToStr(C.Value));\n"
        "end.\n");
    ASSERT_EQ(e.Run(), TRunResult::Ok) << e.LastError().what();
    EXPECT_EQ(out, (std::vector<std::string> { "changed to 15", "15 10", "unotwo", "25" }));
}

TEST(ScriptHostClasses, ObjectsTheScriptCreatedAreFreedWithTheRun)
{
    // The counter is a global shared by the tests, so it is reset here and does not rest on which
    // test ran before.
    LiveCounters = 0;
    {
        TScriptEngine e;
        RegisterCounter(e);
        // Five objects lose their variable on the next assignment and a sixth is freed by the
        // script itself. All six must be gone after the run, and the freed one must not be
        // destroyed twice, which would take the count below zero.
        Compile(e,
            "var I: Integer; C: TCounter;\nbegin\n  for I := 1 to 5 do C := TCounter.Create(I);\n"
            "  C := TCounter.Create(0);\n  C.Free;\nend.\n");
        ASSERT_EQ(e.Run(), TRunResult::Ok);
        // Checked while the engine still exists: the end of the run frees the objects, not the
        // engine's destructor.
        EXPECT_EQ(LiveCounters, 0);
        // also when the run ends with an error
        Compile(e,
            "var C: TCounter;\nbegin\n  C := TCounter.Create(1);\n  C := TCounter(nil);\n  "
            "C.Step(C);\nend.\n",
            false);
        // Z starts at zero, so the division fails after the object has been created.
        Compile(
            e, "var C: TCounter; Z: Integer;\nbegin\n  C := TCounter.Create(1);\n  Z := 1 div Z;\nend.\n");
        EXPECT_EQ(e.Run(), TRunResult::Error);
        EXPECT_EQ(LiveCounters, 0);
    }
}

// The declaration is parsed when it is registered, so a mistake shows in the host's code and not
// at some later Compile: a function without a name, a parent that is not registered, a property
// without a type.
TEST(ScriptHostClasses, BadDeclarationsAreRefusedAtRegistration)
{
    TScriptEngine e;
    EXPECT_THROW(e.Functions().Add("function (X: Integer)", [](TScriptCall&) {}), std::invalid_argument);
    EXPECT_THROW(e.Classes().Add("TChild", "TNoSuchParent"), std::invalid_argument);
    EXPECT_THROW(e.Classes().Add("TThing").Property("property Items: ", {}), std::invalid_argument);
}

TEST(ScriptHostClasses, HostRoutineExceptionsBecomeScriptErrors)
{
    TScriptEngine e;
    e.Functions().Add("procedure Explode", [](TScriptCall&) { throw std::runtime_error("host failure"); });
    Compile(e,
        "var S: string;\nbegin\n  try\n    Explode;\n  except\n    S := GetExceptionMessage;\n  end;\n"
        "  Explode;\nend.\n");
    ASSERT_EQ(e.Run(), TRunResult::Error);
    EXPECT_STREQ(e.LastError().what(), "host failure");
    EXPECT_EQ(e.LastError().Pos.Line, 8u);
    EXPECT_EQ(e.Global("S")->AsString(), "host failure");
}

TEST(ScriptEngineReuse, CompileAndRunAgainStartFresh)
{
    TScriptEngine e;
    // If a global outlived its run, N would be 2 after the second one.
    Compile(e, "var N: Integer;\nbegin\n  N := N + 1;\nend.\n");
    ASSERT_EQ(e.Run(), TRunResult::Ok);
    ASSERT_EQ(e.Run(), TRunResult::Ok);
    EXPECT_EQ(e.Global("N")->u.I, 1); // globals start at zero for every run
    // A block without its "end" compiles under the default options.
    Compile(e, "begin", true);
    EXPECT_EQ(e.Run(), TRunResult::Ok);
    Compile(e, "begin X", false);
    EXPECT_EQ(e.Run(), TRunResult::Error); // the failed compile left nothing to run
}

TEST(ScriptEngineReuse, CompileIsRefusedWhileTheScriptRuns)
{
    TScriptEngine e;
    bool refused = false;
    // Calls Compile from inside a running host routine, when replacing the program would take it
    // away from under the run. refused starts false, so it proves both that the routine ran and
    // that Compile said no.
    e.Functions().Add("procedure Recompile", [&e, &refused](TScriptCall&) {
        std::vector<TScriptMessage> msgs;
        refused = !e.Compile("begin end.", msgs);
    });
    Compile(e, "var N: Integer;\nbegin\n  Recompile;\n  N := 5;\nend.\n");
    ASSERT_EQ(e.Run(), TRunResult::Ok);
    EXPECT_TRUE(refused);
    EXPECT_EQ(e.Global("N")->u.I, 5); // the running program was left alone
}

TEST(ScriptCompilerOptions, EachOptionCanBeSwitchedOff)
{
    // Each text leaves out or uses just what its option allows. The first is 23 characters long,
    // so the missing 'begin' is reported at column 24, where the file ends.
    struct TCase {
        const char* Text;
        void (*Set)(TScriptOptions&);
        const char* Error;
    } cases[] = {
        { "procedure P; begin end;", [](TScriptOptions& o) { o.AllowNoBegin = false; },
            "[Error] (1:24): 'begin' expected but end of file found" },
        { "begin Logw('x')", [](TScriptOptions& o) { o.AllowNoEnd = false; },
            "[Error] (1:16): 'end' expected but end of file found" },
        { "unit U; interface implementation end.", [](TScriptOptions& o) { o.AllowUnit = false; },
            "[Error] (1:1): Units are not allowed" },
    };
    for (const TCase& c : cases) {
        TDeviceScript s;
        s.LoadText(c.Text);
        // Compiles under the defaults first, so the failure below can only come from the option.
        // The text stays loaded between the two calls, and the options are read anew by the
        // second.
        EXPECT_TRUE(s.Compile()) << c.Text;
        c.Set(s.Engine().Options);
        EXPECT_FALSE(s.Compile()) << c.Text;
        ASSERT_FALSE(s.Messages().empty());
        EXPECT_EQ(s.Messages()[0].ToString(), c.Error);
    }
}

TEST(ScriptStringListFiles, SaveWritesCrLfLinesAndLoadAcceptsAnyLineEnd)
{
    TTempDir dir;
    // Three kinds of line end in one file. "\r\n" must count as one break, and the last break must
    // not add an empty fourth line.
    dir.Write("in.txt", "one\ntwo\rthree\r\n");
    TScriptEngine e;
    std::vector<std::string> out;
    e.Functions().Add("procedure Out(const S: string)", [&out](TScriptCall& c) { out.push_back(c.Str(0)); });
    // The script joins the folder and the file name directly, so Path has to end with a separator.
    e.Functions().Add(
        "function Folder: string", [&dir](TScriptCall& c) { c.Result = TValue::Str(dir.Path()); });
    Compile(e,
        "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile(Folder + 'in.txt');\n"
        "  Out(IntToStr(L.Count) + L[0] + L[1] + L[2]);\n  L.Add('four');\n  L.SaveToFile(Folder + "
        "'out.txt');\nend.\n");
    ASSERT_EQ(e.Run(), TRunResult::Ok) << e.LastError().what();
    EXPECT_EQ(out, std::vector<std::string> { "3onetwothree" });
    // Each line is written with CR LF, the last one included, whatever the file it was loaded from
    // used.
    EXPECT_EQ(dir.Read("out.txt"), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

TEST(RunScriptFile, ExitCodesOutputAndErrors)
{
    TTempDir dir;
    dir.Write("ok.pp", "begin ShowMessage('a'); Logw('b'); end.");
    dir.Write("bad.pp", "begin\n  Nope;\nend.");
    dir.Write("fail.pp", "var Z: Integer;\nbegin\n  Logw('x');\n  Z := 1 div Z;\nend.");
    std::vector<std::string> out, err;
    // Output and errors go to separate callbacks, so the checks also show that neither leaks into
    // the other.
    auto o = [&out](const std::string& s) { out.push_back(s); };
    auto e = [&err](const std::string& s) { err.push_back(s); };
    EXPECT_EQ(RunScriptFile(dir.File("ok.pp"), nullptr, o, e), ScriptOk);
    EXPECT_EQ(out, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(err.empty());
    out.clear();
    EXPECT_EQ(RunScriptFile(dir.File("bad.pp"), nullptr, o, e), ScriptCompileFailed);
    EXPECT_EQ(err, std::vector<std::string> { "[Error] (2:3): Unknown identifier 'Nope'" });
    err.clear();
    EXPECT_EQ(RunScriptFile(dir.File("fail.pp"), nullptr, o, e), ScriptRunFailed);
    // out was last cleared before bad.pp, so this also shows that a script that fails to compile
    // prints nothing. The line printed before the division stays.
    EXPECT_EQ(out, std::vector<std::string> { "x" });
    // Column 10 is where "div" stands: the position is that of the operator, not of the statement.
    EXPECT_EQ(err, std::vector<std::string> { "Run script error [Runtime error] (4:10): Division by zero" });
    err.clear();
    EXPECT_EQ(RunScriptFile(dir.File("missing.pp"), nullptr, o, e), ScriptLoadFailed);
    // Only the number of messages is checked, not their wording.
    EXPECT_EQ(err.size(), 1u);
}

// A script with windows, run by the cli: one line that says why and where,
// not an error for every use of a window class.
TEST(RunScriptFile, AScriptWithWindowsIsRefusedOnceNamingTheFirstUse)
{
    TTempDir dir;
    // The reported position is that of TLabel, column 16 of this third line, not that of TForm at
    // column 6.
    std::string text = "// a form of its own\nvar N: Integer;\n  W: TForm; L: TLabel;\n";
    // Adds 60 more uses of window classes. Still one message is expected, and the unknown Nope in
    // the body must not add a second.
    for (int i = 0; i < 30; ++i)
        text += "  B" + std::to_string(i) + ": TButton;\n  E" + std::to_string(i) + ": TEdit;\n";
    text += "begin\n  L := TLabel.Create(W);\n  L.Caption := 'x';\n  Nope;\nend.\n";
    dir.Write("form.pp", text);
    std::vector<std::string> err;
    // No output callback is passed: the script is refused before it could print.
    EXPECT_EQ(RunScriptFile(
                  dir.File("form.pp"), nullptr, nullptr, [&err](const std::string& s) { err.push_back(s); }),
        ScriptCompileFailed);
    EXPECT_EQ(err,
        std::vector<std::string> { "[Error] (3:16): TLabel is a window class: scripts with windows need the "
                                   "program (korvatune), not korvatune-cli" });
}

} // namespace

TEST(ScriptHostTypes, EnumerationsSetsAliasesEventsAndConstantsOfTheHost)
{
    TScriptEngine e;
    TScriptTypeRegistry& t = e.Types();
    // Values are numbered from 0 in the order given, so Ord(sdRight) is 1. The types are
    // registered before Compile, which has to know their names.
    t.Enum("TSide", { "sdLeft", "sdRight" });
    t.Set("TSides", "TSide");
    t.Alias("TShade", "Integer");
    t.Const("shDark", "TShade", TValue::Int(42));
    // The signature is given as a bare parameter list, with neither the word "procedure" nor a
    // name.
    t.Event("TSideEvent", "(Sender: TObject; var Side: TSide)");
    std::vector<std::string> out;
    e.Functions().Add("procedure Out(const S: string)", [&out](TScriptCall& c) { out.push_back(c.Str(0)); });
    // S holds only sdRight, which gives "1 0"; H is 42 + 1 = 43, as the alias takes part in
    // Integer arithmetic; Flip changes D through its var parameter from 0 to 1.
    Compile(e,
        "var S: TSides; H: TShade; Ev: TSideEvent; D: TSide;\n"
        "procedure Flip(Sender: TObject; var Side: TSide);\nbegin\n  Side := sdRight;\nend;\n"
        "begin\n  S := [sdRight];\n  H := shDark + 1;\n  Ev := @Flip;\n  D := sdLeft;\n  Ev(nil, D);\n"
        "  Out(IntToStr(Ord(sdRight in S)) + ' ' + IntToStr(Ord(sdLeft in S)) + ' ' + IntToStr(H) + ' ' +"
        " IntToStr(Ord(D)));\nend.\n");
    ASSERT_EQ(e.Run(), TRunResult::Ok) << e.LastError().what();
    EXPECT_EQ(out, (std::vector<std::string> { "1 0 43 1" }));
    // A value of the wrong type is refused like any other.
    Compile(e, "var D: TSide;\nbegin\n  D := 1;\nend.\n", false);
}

TEST(ScriptHostTypes, BadHostDeclarationsAreRefused)
{
    TScriptEngine e;
    // A broken parameter list is refused at once, by an exception.
    EXPECT_THROW(e.Types().Event("TBroken", "(Sender: )"), std::invalid_argument);
    // An alias to an unknown type is accepted here and reported by the next Compile, even for an
    // empty script that does not use it.
    e.Types().Alias("TNowhere", "TNoSuchType");
    const std::vector<std::string> messages = Compile(e, "begin\nend.\n", false);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("Unknown type 'TNoSuchType'"), std::string::npos) << messages[0];
}
