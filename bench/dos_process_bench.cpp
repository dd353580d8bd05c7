// Cost of DOS's process machinery: one call through the int 21h vector
// (function 30h, the version), and exec of a small program that ends at once,
// from its program file, with its environment, block and PSP built and freed
// again.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/host/host_folder_drive.h"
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
    // Exec reads the program file from drive C: each time, as DOS does.
    char dir[] = "/tmp/emberfall-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = dir;
    std::ofstream(folder / "SMALL.COM", std::ios::binary) << platform::ProgramFileText("SMALL.COM");
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.string());
    platform::Machine m(config);
    m.dos.RegisterProgram(
        {"SMALL.COM", [](platform::Machine&, int, char**) { return 3; }, 0x10, 0x10});
    platform::ExecParams params;
    params.tail = " /q";
    for (auto _ : state) {
        platform::DosError e = m.dos.Exec("C:\\SMALL.COM", params);
        benchmark::DoNotOptimize(e);
    }
    if (m.dos.ReturnCode() != 3) state.SkipWithError("the program did not run");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExecAndExit);

}  // namespace

BENCHMARK_MAIN();
