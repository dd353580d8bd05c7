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

#include "bench/saver_run.h"

namespace {

using emberfall::bench::SaverRun;
using emberfall::bench::SetKey;

constexpr int kWarmUpFrames = 300;

void RunFrameSteps(benchmark::State& state, bool largest) {
    SaverRun run({"-T0"}, [largest](std::string& ini) {
        if (!largest) return;
        SetKey(ini, "max_sparks", "2500");
        SetKey(ini, "sparks", "2500");
        SetKey(ini, "trees", "30");
        SetKey(ini, "ground", "50");
    });
    ember::Saver& saver = *run.saver;
    platform::Machine& m = *run.m;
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
