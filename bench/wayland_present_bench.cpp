// The overlay's present path without the compositor: the picture's rows
// painted into a shared-memory buffer as the Wayland host does it, on a
// 1920 x 1080 output at 4:3 (1440 x 1080, each buffer pixel the nearest
// picture pixel) and on a 1280 x 960 output at scale 2, for a whole frame and
// for a band of 16 changed lines; the buffer is a real shared memory mapping,
// as the compositor would read it.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/host/picture_painter.h"
#include "platform/machine.h"

namespace {

using platform::Machine;
using platform::MachineConfig;
using platform::Vga;
using platform::host::FitFourByThree;
using platform::host::PicturePainter;

void FillPlanes(Vga& vga) {
    uint32_t seed = 1;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
            seed = seed * 1103515245 + 12345;
            vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

// range(0): output width (1920 x 1080 or 1280 x 960); range(1): changed lines.
void BM_PaintShmBuffer(benchmark::State& state) {
    const int outW = static_cast<int>(state.range(0));
    const int outH = outW == 1920 ? 1080 : 960;
    const int lines = static_cast<int>(state.range(1));
    Machine m(MachineConfig{});
    m.vga.SetMode(0x12);
    FillPlanes(m.vga);
    const size_t bytes = static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4;
    const int fd = memfd_create("bench-picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        state.SkipWithError("no shared memory");
        return;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        state.SkipWithError("no shared memory");
        return;
    }
    auto* pixels = static_cast<uint32_t*>(map);
    const platform::host::PictureLayout l = FitFourByThree(640, 480, outW, outH);
    Vga::LineSet rows;
    for (int y = 200; y < 200 + lines && y < 480; ++y) rows.set(static_cast<size_t>(y));
    PicturePainter painter;
    PicturePainter::Bands bands;
    for (auto _ : state) {
        bands.clear();
        painter.Paint(m, l, pixels, static_cast<size_t>(outW), rows, rows, &bands);
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.counters["scale"] = l.scale;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * l.w * (l.h * lines / 480) *
                            4);
    munmap(map, bytes);
}
BENCHMARK(BM_PaintShmBuffer)
    ->Args({1920, 480})
    ->Args({1920, 16})
    ->Args({1280, 480})
    ->Args({1280, 16})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
