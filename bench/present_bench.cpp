// Speed of the window host's present path, step by step, against a plain copy
// of the same bytes: the whole-frame scan-out at scales 1 and 2 (the scaled
// copy; also through each of its loops), the scan-out of one changed rectangle
// (a band of 16 lines, 128 pixels across) and of narrow ones through each loop,
// the nearest-pixel copy of a 640 x 350 picture into 1600 x 1200 (the mapped
// copy: whole, and one changed rectangle), the change record after a page flip
// turned into the rectangles a present sends, and all of the program's work
// for a picture of the running saver.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/saver_run.h"
#include "platform/host/present_copy.h"
#include "platform/machine.h"

namespace {

using platform::Machine;
using platform::Vga;
using platform::host::ChangedRects;
using platform::host::MappedCopy;
using platform::host::PictureRect;
using platform::host::ShownAt;

void FillPlanes(Vga& vga) {
    uint32_t seed = 1;
    for (int p = 0; p < 4; ++p) {
        uint8_t* plane = vga.Plane(p);
        for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
            seed = seed * 1103515245 + 12345;
            plane[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// What the scan-out is held against: a copy of a 640 x 480 frame's pixels at
// scale range(0), source and destination apart.
void BM_PlainCopyFrame(benchmark::State& state) {
    const auto scale = static_cast<size_t>(state.range(0));
    const size_t pixels = 640 * 480 * scale * scale;
    std::vector<uint32_t> from(pixels, 0x123456);
    std::vector<uint32_t> to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, pixels * 4);
}
BENCHMARK(BM_PlainCopyFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void ScanOutFrames(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x12);
    FillPlanes(m.vga);
    const auto scale = static_cast<int>(state.range(0));
    const auto stride = static_cast<size_t>(640 * scale);
    std::vector<uint32_t> window(stride * static_cast<size_t>(480 * scale));
    for (auto _ : state) {
        m.vga.ScanOut(window.data(), stride, scale, 0, 480);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, window.size() * 4);
}

// The scaled copy: mode 12h, the whole frame into a window at scale range(0).
void BM_ScanOutFrame(benchmark::State& state) {
    ScanOutFrames(state);
}
BENCHMARK(BM_ScanOutFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same through each of the scan-out's loops: range(1) 0 portable, 1 with
// 256-bit vectors, 2 with 512-bit vectors. Where the processor lacks one, the
// widest it has runs; the counter "loop" says which ran.
void BM_ScanOutFrameByLoop(benchmark::State& state) {
    Vga::LimitScanOutLoop(static_cast<Vga::ScanOutLoop>(state.range(1)));
    state.counters["loop"] = static_cast<double>(Vga::ScanOutLoopInUse());
    ScanOutFrames(state);
    Vga::LimitScanOutLoop(Vga::ScanOutLoop::kAvx512);
}
BENCHMARK(BM_ScanOutFrameByLoop)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->ArgNames({"scale", "loop"})
    ->Unit(benchmark::kMicrosecond);

// One changed rectangle: 16 lines from line 200, pixels 256-383, at scale range(0).
void BM_ScanOutBand(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x12);
    FillPlanes(m.vga);
    const auto scale = static_cast<int>(state.range(0));
    const auto stride = static_cast<size_t>(640 * scale);
    std::vector<uint32_t> window(stride * static_cast<size_t>(480 * scale));
    uint32_t* top = window.data() + 200 * static_cast<size_t>(scale) * stride;
    for (auto _ : state) {
        m.vga.ScanOut(top, stride, scale, 200, 16, 256, 128);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, 16 * 128 * static_cast<size_t>(scale * scale) * 4);
}
BENCHMARK(BM_ScanOutBand)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Narrow changed rectangles, as sparks make them: 40 lines from line 200,
// range(0) pixels wide from pixel 256, at scale 1 through each loop (range(1)
// as in BM_ScanOutFrameByLoop).
void BM_ScanOutNarrowByLoop(benchmark::State& state) {
    Vga::LimitScanOutLoop(static_cast<Vga::ScanOutLoop>(state.range(1)));
    state.counters["loop"] = static_cast<double>(Vga::ScanOutLoopInUse());
    Machine m;
    m.vga.SetMode(0x12);
    FillPlanes(m.vga);
    const auto width = static_cast<int>(state.range(0));
    std::vector<uint32_t> window(640 * 480);
    for (auto _ : state) {
        m.vga.ScanOut(window.data() + 200 * 640, 640, 1, 200, 40, 256, width);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, 40 * static_cast<size_t>(width) * 4);
    Vga::LimitScanOutLoop(Vga::ScanOutLoop::kAvx512);
}
BENCHMARK(BM_ScanOutNarrowByLoop)
    ->ArgsProduct({{16, 48, 96, 176}, {0, 1, 2}})
    ->ArgNames({"width", "loop"})
    ->Unit(benchmark::kMicrosecond);

// The mapped copy: mode 10h (640 x 350) into 1600 x 1200, the whole picture
// (range(0) 1) or one changed rectangle as above (0).
void BM_MappedCopy(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x10);
    FillPlanes(m.vga);
    const bool whole = state.range(0) != 0;
    const PictureRect r = whole ? PictureRect{0, 0, 640, 350} : PictureRect{256, 200, 128, 16};
    std::vector<uint32_t> out(1600 * 1200);
    MappedCopy copy;
    PictureRect written;
    for (auto _ : state) {
        written = copy.Put(m, r, 1600, 1200, out.data(), 1600);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, static_cast<size_t>(written.w) * static_cast<size_t>(written.h) * 4);
}
BENCHMARK(BM_MappedCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A page flip between pages that differ in 300 scattered bytes, as sparks
// make them, taken as changed rows and column blocks and turned into rectangles.
void BM_FlipChangesToRects(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x10);
    uint32_t seed = 5;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245 + 12345;
        m.vga.Plane(static_cast<int>(seed >> 30))[0x8000 + (seed >> 8) % 28000] = 0x10;
    }
    Vga::LineSet rows;
    Vga::ColumnBlocks columns{};
    m.vga.TakeChanges(&rows, &columns);
    uint16_t start = 0x8000;
    size_t rects = 0;
    for (auto _ : state) {
        m.vga.OutW(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
        m.vga.TakeChanges(&rows, &columns);
        rects = ChangedRects(rows, columns, 640, 350).size();
        benchmark::DoNotOptimize(rects);
        start ^= 0x8000;
    }
    state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_FlipChangesToRects)->Unit(benchmark::kMicrosecond);

// The saver's full-screen view (mode 10h, 640 x 350, a page flip each frame)
// as a present takes it after every frame: the change record read and turned
// into rectangles, timed alone, for a window at scale range(0) or (0) -root's
// 1600 x 1200. Counters, a picture on average: the changed blocks' pixels,
// the rectangles, their picture pixels and the output pixels and rows they
// become (each rectangle one put of those).
void BM_SceneChangesToRects(benchmark::State& state) {
    emberfall::bench::SaverRun run({"-T0", "-S0"}, [](std::string&) {});
    platform::Machine& m = *run.m;
    for (int i = 0; i < 300; ++i) run.saver->FrameStep();  // fireworks in the air
    Vga::LineSet rows;
    Vga::ColumnBlocks columns{};
    m.vga.TakeChanges(&rows, &columns);
    double blocks = 0;
    double rects = 0;
    double pixels = 0;
    double output = 0;
    double outputRows = 0;
    for (auto _ : state) {
        run.saver->FrameStep();
        const int w = m.vga.Width();
        const int h = m.vga.Height();
        const int outW = state.range(0) == 0 ? 1600 : w * static_cast<int>(state.range(0));
        const int outH = state.range(0) == 0 ? 1200 : h * static_cast<int>(state.range(0));
        const auto begin = std::chrono::steady_clock::now();
        m.vga.TakeChanges(&rows, &columns);
        const std::vector<PictureRect> sent = ChangedRects(rows, columns, w, h, outW, outH);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        for (int y = 0; y < h; ++y) {
            if (rows.test(static_cast<size_t>(y)))
                blocks += std::popcount(columns[static_cast<size_t>(y)]) * Vga::kColumnBlock;
        }
        rects += static_cast<double>(sent.size());
        for (const PictureRect& r : sent) {
            pixels += r.w * r.h;
            const auto across = ShownAt(r.x, r.x + r.w, outW, w);
            const auto down = ShownAt(r.y, r.y + r.h, outH, h);
            output += (across.end - across.first) * (down.end - down.first);
            outputRows += down.end - down.first;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["blocks"] = blocks / n;
    state.counters["rects"] = rects / n;
    state.counters["pixels"] = pixels / n;
    state.counters["out_pixels"] = output / n;
    state.counters["out_rows"] = outputRows / n;
}
BENCHMARK(BM_SceneChangesToRects)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

// The program's whole share of a picture at scale 1 after every frame of the
// saver (range(0) 0: the full-screen view, 1: the panel view): the change
// record taken, turned into rectangles and each rectangle scanned out into
// the window's pixels, timed alone. Counters as above, a picture on average.
void BM_ScenePicture(benchmark::State& state) {
    emberfall::bench::SaverRun run({"-T0", state.range(0) == 0 ? "-S0" : "-S1"},
                                   [](std::string&) {});
    platform::Machine& m = *run.m;
    for (int i = 0; i < 300; ++i) run.saver->FrameStep();
    Vga::LineSet rows;
    Vga::ColumnBlocks columns{};
    m.vga.TakeChanges(&rows, &columns);
    std::vector<uint32_t> window(static_cast<size_t>(Vga::kMaxWidth) * 480);
    double rects = 0;
    double pixels = 0;
    for (auto _ : state) {
        run.saver->FrameStep();
        const auto begin = std::chrono::steady_clock::now();
        const int w = m.vga.Width();
        const int h = m.vga.Height();
        m.vga.TakeChanges(&rows, &columns);
        const std::vector<PictureRect> sent = ChangedRects(rows, columns, w, h);
        for (const PictureRect& r : sent) {
            m.vga.ScanOut(window.data() + static_cast<size_t>(r.y) * static_cast<size_t>(w),
                          static_cast<size_t>(w), 1, r.y, r.h, r.x, r.w);
        }
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        rects += static_cast<double>(sent.size());
        for (const PictureRect& r : sent) pixels += r.w * r.h;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rects"] = rects / n;
    state.counters["pixels"] = pixels / n;
}
BENCHMARK(BM_ScenePicture)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
