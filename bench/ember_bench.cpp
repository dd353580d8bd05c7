// Speed of the running saver: one whole frame step in the panel view with no
// input (polling the control panel, the orbit, the pointer, erasing, advancing,
// projecting and drawing the scene, the page flip and the frame delay on the
// virtual clock), followed by the scan-out of the shown picture to RGB as a
// window host does it, at the default settings and at the largest. The show
// has run for a few seconds before the timing starts, so that fireworks are
// in the air.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ember/app/saver.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;

constexpr int kWarmUpFrames = 300;

// Runs the program once with -P1 -TEST, which writes EMBER.INI with the
// default settings and ends at once.
void WriteDefaultIni(const TempFolder& folder) {
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
    platform::Machine m(config);
    std::string args[] = {"C:\\EMBER.EXE", "-P1", "-TEST"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    try {
        ember::EmberMain(m, 3, argv);
    } catch (const platform::ProgramExit&) {
    }
}

// Sets key to value in the settings file's text.
void SetKey(std::string& ini, const std::string& key, const std::string& value) {
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return;
    const size_t from = at + key.size() + 2;
    ini.replace(from, ini.find('\r', from) - from, value);
}

void RunFrameSteps(benchmark::State& state, bool largest) {
    TempFolder folder;
    WriteDefaultIni(folder);
    if (largest) {
        std::string ini = folder.Get("EMBER.INI").value_or("");
        SetKey(ini, "max_sparks", "2500");
        SetKey(ini, "sparks", "2500");
        SetKey(ini, "trees", "30");
        SetKey(ini, "ground", "50");
        folder.Put("EMBER.INI", ini);
    }
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
    platform::Machine m(config);
    ember::Saver saver(m);
    std::string args[] = {"C:\\EMBER.EXE", "-T0"};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    saver.Start(2, argv);
    if (saver.settings->panel != 1) {
        state.SkipWithError("not in the panel view");
        return;
    }
    std::vector<uint32_t> rgb(static_cast<size_t>(platform::Vga::kMaxWidth) *
                              platform::Vga::kMaxHeight);
    for (int i = 0; i < kWarmUpFrames; ++i) saver.FrameStep();
    for (auto _ : state) {
        benchmark::DoNotOptimize(saver.FrameStep());
        m.vga.ScanOut(rgb.data());
        benchmark::ClobberMemory();
    }
    state.counters["sparks"] = saver.settings->sparks;
    state.counters["trees"] = saver.settings->trees;
    state.counters["ground"] = saver.settings->ground;
}

void BM_FrameStepPanelDefault(benchmark::State& state) {
    RunFrameSteps(state, false);
}
BENCHMARK(BM_FrameStepPanelDefault)->Unit(benchmark::kMicrosecond);

void BM_FrameStepPanelLargest(benchmark::State& state) {
    RunFrameSteps(state, true);
}
BENCHMARK(BM_FrameStepPanelLargest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
