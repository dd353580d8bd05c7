// Speed of the 3D library's per-frame paths: projecting a frame's ground points
// and trees on the integer path, projecting a frame's sparks on the Fixed path,
// and drawing a frame's spark streaks with the clipped line into a page of the
// virtual PC's video memory. Scene data is made up here from a fixed seed; the
// benchmarks know nothing of the saver's scene code.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/view/viewer.h"

namespace {

using namespace vertexa;

struct NoFatal : FatalSink {
    void Fatal(const char*) override {}
};

// A small deterministic generator, so every run measures the same scene.
class Lcg {
  public:
    int32_t Next(int32_t n) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFF) * n / 32768;
    }

  private:
    uint32_t state_ = 1;
};

// The saver's start-up view of the panel layout: eye at (1000, 34, 0) looking
// at (0, 375, 0), zoom 100, a 640 x 336 window.
struct SceneViewer {
    SceneViewer() {
        draw.clip = {0, 0, 639, 335};
        draw.innerClip = {1, 1, 638, 334};
        viewer.SetZoom(100);
        viewer.SetPosition(1000, 34, 0);
        viewer.SetTarget(0, 375, 0);
        viewer.LookAtTarget();
        viewer.BuildMatrix();
    }
    platform::Machine machine;
    DrawState draw;
    NoFatal fatal;
    Viewer viewer{draw, machine.runtime, fatal};
};

constexpr int kGroundPoints = 1500;
constexpr int kTrees = 30;
constexpr int kPointsPerTree = 50;  // trunk ends and both ends of 24 branches
constexpr int kSparks = 2500;

void BM_ProjectGroundAndTrees(benchmark::State& state) {
    SceneViewer scene;
    Lcg rng;
    std::vector<GroundPoint> ground(kGroundPoints);
    for (auto& g : ground) {
        g.x = static_cast<int16_t>(rng.Next(1000) - 500);
        g.z = static_cast<int16_t>(rng.Next(1000) - 500);
    }
    std::vector<WorldPoint> trees(kTrees * kPointsPerTree);
    for (auto& p : trees) p = {rng.Next(1000) - 500, rng.Next(300), rng.Next(1000) - 500};
    std::vector<int16_t> screen(2 * kGroundPoints);
    std::vector<ProjectedPoint> projected(trees.size());

    for (auto _ : state) {
        for (int i = 0; i < kGroundPoints; ++i) {
            scene.viewer.ProjectGroundPoint(ground[i], screen[2 * i], screen[2 * i + 1]);
        }
        for (size_t i = 0; i < trees.size(); ++i) scene.viewer.ProjectPoint(trees[i], projected[i]);
        benchmark::DoNotOptimize(screen.data());
        benchmark::DoNotOptimize(projected.data());
    }
    state.SetItemsProcessed(state.iterations() * (kGroundPoints + kTrees * kPointsPerTree));
}
BENCHMARK(BM_ProjectGroundAndTrees);

void BM_ProjectFixedPoints(benchmark::State& state) {
    SceneViewer scene;
    Lcg rng;
    std::vector<Point3> sparks(kSparks);
    for (auto& p : sparks) {
        p = {FixedFromInt(rng.Next(800) - 400), FixedFromInt(rng.Next(600) + 100),
             FixedFromInt(rng.Next(800) - 400)};
        p.x += Fixed{rng.Next(65536)};
    }
    std::vector<ProjectedPoint> projected(kSparks);
    for (auto _ : state) {
        for (int i = 0; i < kSparks; ++i) scene.viewer.ProjectFixedPoint(sparks[i], projected[i]);
        benchmark::DoNotOptimize(projected.data());
    }
    state.SetItemsProcessed(state.iterations() * kSparks);
}
BENCHMARK(BM_ProjectFixedPoints);

// Three-pixel streaks in replace mode into scene page 1 of the panel layout.
void BM_DrawStreaks(benchmark::State& state) {
    platform::Machine machine;
    NoFatal fatal;
    DisplayContext ctx(machine, fatal);
    machine.vga.SetMode(0x12);
    DrawState& draw = ctx.drawState();
    draw.clip = {0, 0, 639, 335};
    draw.innerClip = {1, 1, 638, 334};
    draw.drawSegment = 0xA000;
    draw.drawOffset = 38400;

    Lcg rng;
    struct Streak {
        int16_t x1, y1, x2, y2, colour;
    };
    // The 16 ends two pixels from the start: every streak covers three pixels.
    std::vector<std::pair<int, int>> ends;
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            if (dx == -2 || dx == 2 || dy == -2 || dy == 2) ends.emplace_back(dx, dy);
        }
    }
    std::vector<Streak> streaks(kSparks);
    for (auto& s : streaks) {
        const auto& end = ends[static_cast<size_t>(rng.Next(static_cast<int32_t>(ends.size())))];
        s.x1 = static_cast<int16_t>(rng.Next(660) - 10);  // a few cross the window edges
        s.y1 = static_cast<int16_t>(rng.Next(356) - 10);
        s.x2 = static_cast<int16_t>(s.x1 + end.first);
        s.y2 = static_cast<int16_t>(s.y1 + end.second);
        s.colour = static_cast<int16_t>(rng.Next(15) + 1);
    }
    for (auto _ : state) {
        for (const Streak& s : streaks) DrawLine(ctx, s.x1, s.y1, s.x2, s.y2, s.colour, 0);
    }
    ctx.ResetVgaRegisters();
    state.SetItemsProcessed(state.iterations() * kSparks);
}
BENCHMARK(BM_DrawStreaks);

}  // namespace

BENCHMARK_MAIN();
