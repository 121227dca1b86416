// The script interpreter on four small programs, each also written in
// Python so bench/script_vs_python.sh can run the same work in the
// machine's python3 and report the ratio (python time / our time; above 1
// means we are faster). Compilation is outside the timed loop for both; the
// Python versions run inside a function, Python's fast path for variables.
//
//   bench_ScriptBench                      Google Benchmark run
//   bench_ScriptBench --python NAME        prints the Python version
//   bench_ScriptBench --list               prints the workload names
#include "script/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace
{

// Keeps each Pascal program beside its Python twin in one table and serves that table in two ways.
// By default main registers one benchmark per entry, which compiles the Pascal text and then times
// repeated runs of it. With --list or --python it only prints from the table and exits before the
// benchmark library starts. The entry's name is the key in both cases, so it must be unique.
struct TWorkload {
    const char* Name;
    const char* Pascal;
    const char* Python;
};

// Both texts of an entry must do the same work or the ratio means nothing, so change bounds and
// constants in both. Python's range leaves out its end, hence 1000001 against 1000000. StringBuild
// ends with 580,000 characters: every 100 numbers add 10 * 2 + 90 * 3 = 290, over 2,000 rounds.
const TWorkload Workloads[] = {
    { "IntLoop",
        "var I, S: Integer;\n"
        "begin\n"
        "  S := 0;\n"
        "  for I := 1 to 1000000 do\n"
        "    if (I mod 3 = 0) or (I mod 5 = 0) then\n"
        "      S := (S + I * 7) mod 1000003\n"
        "    else\n"
        "      S := S xor I;\n"
        "end.\n",
        "def main():\n"
        "    s = 0\n"
        "    for i in range(1, 1000001):\n"
        "        if i % 3 == 0 or i % 5 == 0:\n"
        "            s = (s + i * 7) % 1000003\n"
        "        else:\n"
        "            s = s ^ i\n"
        "main()\n" },
    { "StringBuild",
        "var I, N: Integer; S: string;\n"
        "begin\n"
        "  S := '';\n"
        "  for I := 1 to 200000 do\n"
        "    S := S + IntToStr(I mod 100) + ',';\n"
        "  N := Length(S);\n"
        "end.\n",
        "def main():\n"
        "    s = ''\n"
        "    for i in range(1, 200001):\n"
        "        s += str(i % 100) + ','\n"
        "    return len(s)\n"
        "main()\n" },
    { "Recursion",
        "function Fib(N: Integer): Integer;\n"
        "begin\n"
        "  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);\n"
        "end;\n"
        "var R: Integer;\n"
        "begin\n"
        "  R := Fib(25);\n"
        "end.\n",
        "def fib(n):\n"
        "    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
        "r = fib(25)\n" },
    { "RecordsArrays",
        "type TPoint = record X, Y: Integer; end;\n"
        "var A: array of TPoint; I, J, Sum: Integer;\n"
        "begin\n"
        "  SetLength(A, 1000);\n"
        "  Sum := 0;\n"
        "  for J := 1 to 200 do\n"
        "    for I := 0 to 999 do\n"
        "    begin\n"
        "      A[I].X := A[I].X + I;\n"
        "      A[I].Y := A[I].X - J;\n"
        "      Sum := Sum + A[I].Y mod 7;\n"
        "    end;\n"
        "end.\n",
        "class Point:\n"
        "    __slots__ = ('x', 'y')\n"
        "    def __init__(self):\n"
        "        self.x = 0\n"
        "        self.y = 0\n"
        "def main():\n"
        "    a = [Point() for _ in range(1000)]\n"
        "    total = 0\n"
        "    for j in range(1, 201):\n"
        "        for i in range(1000):\n"
        "            a[i].x = a[i].x + i\n"
        "            a[i].y = a[i].x - j\n"
        "            total = total + a[i].y % 7\n"
        "main()\n" },
};

// Google Benchmark may call this several times while it settles the iteration count; each call
// builds and compiles an engine of its own.
void RunWorkload(benchmark::State& state, const TWorkload& w)
{
    KtScript::TScriptEngine engine;
    std::vector<KtScript::TScriptMessage> messages;
    if (!engine.Compile(w.Pascal, messages)) {
        state.SkipWithError("does not compile");
        return;
    }
    for (auto _ : state) {
        if (engine.Run() != KtScript::TRunResult::Ok) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            state.SkipWithError(engine.LastError().what());
            return;
        }
    }
}

void RegisterAll()
{
    // The lambda runs later, from RunSpecifiedBenchmarks, when this loop is long over. The
    // captured reference stays valid because it refers to an element of the static table.
    for (const TWorkload& w : Workloads)
        benchmark::RegisterBenchmark(w.Name, [&w](benchmark::State& s) {
            RunWorkload(s, w);
        })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const TWorkload& w : Workloads)
            std::cout << w.Name << "\n";
        return 0;
    }
    // Without a name the argc test fails and the benchmarks run instead. An unknown name is
    // reported on stderr with exit code 1, so stdout carries nothing but program text.
    if (argc >= 3 && std::strcmp(argv[1], "--python") == 0) {
        for (const TWorkload& w : Workloads)
            if (std::strcmp(w.Name, argv[2]) == 0) {
                std::cout << w.Python;
                return 0;
            }
        std::cerr << "unknown workload " << argv[2] << "\n";
        return 1;
    }
    // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
