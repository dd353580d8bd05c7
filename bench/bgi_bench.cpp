// Speed of the graphics library's drawing into the vga planes: a full-width
// horizontal line, a diagonal, and a bar over the whole 640 x 480 screen.
#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace {

using namespace platform::bgi;

// A machine with graphics open in the 640 x 480 mode.
struct Screen {
    Screen() {
        m.bgi.registerbgidriver(LinkedDriver::kEgaVga);
        int driver = VGA;
        int mode = VGAHI;
        m.bgi.initgraph(&driver, &mode, "");
    }
    platform::Machine m;
};

void BM_HorizontalLine640(benchmark::State& state) {
    Screen s;
    int colour = 0;
    for (auto _ : state) {
        s.m.bgi.setcolor(++colour);
        s.m.bgi.line(0, 100, 639, 100);
        benchmark::DoNotOptimize(s.m.vga.Plane(0)[100 * 80]);
    }
    state.SetItemsProcessed(state.iterations() * 640);
}
BENCHMARK(BM_HorizontalLine640);

void BM_DiagonalLine(benchmark::State& state) {
    Screen s;
    int colour = 0;
    for (auto _ : state) {
        s.m.bgi.setcolor(++colour);
        s.m.bgi.line(0, 0, 639, 479);
        benchmark::DoNotOptimize(s.m.vga.Plane(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * 640);
}
BENCHMARK(BM_DiagonalLine);

void BM_FullScreenBar(benchmark::State& state) {
    Screen s;
    int colour = 0;
    for (auto _ : state) {
        s.m.bgi.setfillstyle(SOLID_FILL, ++colour);
        s.m.bgi.bar(0, 0, 639, 479);
        benchmark::DoNotOptimize(s.m.vga.Plane(0)[0]);
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FullScreenBar);

}  // namespace

BENCHMARK_MAIN();
