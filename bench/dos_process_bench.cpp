// Cost of DOS's process machinery: one call through the int 21h vector
// (function 30h, the version), and exec of a small program that ends at once,
// with its environment, block and PSP built and freed again.
#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace {

void BM_VersionThroughTheVector(benchmark::State& state) {
    platform::Machine m;
    for (auto _ : state) {
        platform::Regs r;
        r.ax = 0x3000;
        m.Int(0x21, r);
        benchmark::DoNotOptimize(r.ax);
    }
}
BENCHMARK(BM_VersionThroughTheVector);

void BM_ExecAndExit(benchmark::State& state) {
    platform::Machine m;
    m.dos.RegisterProgram(
        {"SMALL.COM", [](platform::Machine&, int, char**) { return 3; }, 0x10, 0x10});
    platform::ExecParams params;
    params.tail = " /q";
    for (auto _ : state) {
        platform::DosError e = m.dos.Exec("C:\\SMALL.COM", params);
        benchmark::DoNotOptimize(e);
    }
    if (m.dos.ReturnCode() != 3) state.SkipWithError("the program did not run");
}
BENCHMARK(BM_ExecAndExit);

}  // namespace

BENCHMARK_MAIN();
