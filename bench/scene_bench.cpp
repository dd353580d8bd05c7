// Speed of the saver's scene per drawn frame: erasing, advancing, projecting
// and drawing the fireworks, trees and ground points into the full-screen
// layout's pages through the virtual PC's vga write path, at the default and
// the largest settings and over a range of spark counts; and one page's full
// re-projection of the largest forest and ground field. Each frame waits the
// default frame delay on the virtual clock outside the timing, so the shows
// vary as in a run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ember/app/saver_state.h"
#include "ember/scene/fireworks.h"
#include "ember/scene/forest.h"
#include "ember/scene/orbit_state.h"
#include "ember/scene/palette.h"
#include "ember/scene/scene_links.h"
#include "ember/scene/scene_step.h"
#include "ember/scene/scene_view.h"
#include "platform/machine.h"
#include "vertexa/display/display_context.h"
#include "vertexa/view/viewer.h"

namespace {

using namespace ember;

struct NoFatal : vertexa::FatalSink {
    void Fatal(const char*) override {}
};

// The scene of a run in the full-screen layout with the settings' start view.
struct Scene {
    Scene(int16_t sparks, int16_t trees, int16_t groundPerTree) {
        settings.max_sparks = 2500;
        settings.sparks = sparks;
        settings.trees = trees;
        settings.ground = groundPerTree;
        m.bgi.registerbgidriver(platform::bgi::LinkedDriver::kEgaVga);
        ctx.SetWindow(1, 0, 0, 639, 349, 1, 0);
        ctx.OpenGraphics(9, 1, "");
        ctx.SetPagingSchemes(1, 0);
        ctx.ClearBothPages();
        ctx.SelectWindow(1);
        viewer.SetZoom(settings.zoom);
        viewer.SetPosition(settings.viewer_x, settings.viewer_y, settings.viewer_z);
        viewer.SetTarget(0, settings.pitch, 0);
        viewer.LookAtTarget();
        viewer.BuildMatrix();
        SetPhysicsConstants(state);
        state.fireworksRunning = 1;
        ComputeBrightness(palette, settings.brightness, settings.sparks);
        LoadScenePalette(m, palette, true);
        forest = CreateForest(links, 30, 500);
        show = CreateFireworksShow(links);
        ground = CreateGroundField(links);
        ScatterGround(*ground, *forest);
        NewShow(*show);
        for (int page = 0; page < 2; ++page) {
            ctx.FlipActivePage();
            ProjectGround(*ground);
            DrawGround(*ground);
            ProjectForest(*forest);
            DrawForest(*forest);
        }
    }
    ~Scene() {
        DestroyGroundField(ground);
        DestroyFireworksShow(show);
        DestroyForest(forest);
    }

    void Frame() { StepScene(*forest, *show, *ground); }

    platform::Machine m;
    NoFatal fatal;
    vertexa::DisplayContext ctx{m, fatal};
    vertexa::Viewer viewer{ctx.drawState(), m.runtime, fatal};
    SceneView view{viewer, ctx};
    SaverState state;
    OrbitState orbit;
    SaverSettings settings;
    ScenePalette palette;
    SceneColours colours;
    SceneLinks links{view, m, state, orbit, settings, palette, colours, fatal};
    Forest* forest = nullptr;
    FireworksShow* show = nullptr;
    GroundField* ground = nullptr;
};

constexpr uint64_t kFrameDelayUs = 12'000;

void RunFrames(benchmark::State& state, Scene& scene) {
    for (int i = 0; i < 300; ++i) {  // into the steady run of shows
        scene.Frame();
        scene.m.Sleep(kFrameDelayUs);
    }
    for (auto _ : state) {
        scene.Frame();
        state.PauseTiming();
        scene.m.Sleep(kFrameDelayUs);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SceneFrameDefault(benchmark::State& state) {
    Scene scene(500, 5, 25);
    RunFrames(state, scene);
}
BENCHMARK(BM_SceneFrameDefault)->Unit(benchmark::kMicrosecond);

void BM_SceneFrameLargest(benchmark::State& state) {
    Scene scene(2500, 30, 50);
    RunFrames(state, scene);
}
BENCHMARK(BM_SceneFrameLargest)->Unit(benchmark::kMicrosecond);

// Default forest and ground; only the sparks grow.
void BM_SceneFrameBySparks(benchmark::State& state) {
    Scene scene(static_cast<int16_t>(state.range(0)), 5, 25);
    RunFrames(state, scene);
    state.counters["sparks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SceneFrameBySparks)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(2500)
    ->Unit(benchmark::kMicrosecond);

void BM_ReprojectLargestForestAndGround(benchmark::State& state) {
    Scene scene(500, 30, 50);
    for (auto _ : state) {
        MarkForReprojection(*scene.forest);
        MarkForReprojection(*scene.ground);
        ProjectGround(*scene.ground);
        ProjectForest(*scene.forest);
        benchmark::DoNotOptimize(scene.ground->points.data());
    }
    state.SetItemsProcessed(state.iterations() * (30 * 50 + 1500));
}
BENCHMARK(BM_ReprojectLargestForestAndGround)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
