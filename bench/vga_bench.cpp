// Speed of the VGA model's two hot paths: scan-out of a whole 640 x 480
// 16-colour frame, and for the window host's surface path at scales 1-3 of a
// whole frame against a band of 16 changed lines (with the change record's
// look-up that finds them, and after a page flip), and the set/reset pixel
// write that the scene draws its points with (one read and one write of a
// video byte with the graphics controller already set up), directly on the
// Vga and through the Machine's bus, and with the bit mask written before it
// as the line drawing and the erase do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace {

using platform::Clock;
using platform::Machine;
using platform::Vga;

void FillPlanes(Vga& vga) {
    uint32_t seed = 1;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < Vga::kPlaneSize; ++i) {
            seed = seed * 1103515245 + 12345;
            vga.Plane(p)[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

void BM_ScanOut(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    vga.SetMode(static_cast<uint8_t>(state.range(0)));
    FillPlanes(vga);
    std::vector<uint32_t> rgb(static_cast<size_t>(vga.Width()) * static_cast<size_t>(vga.Height()));
    for (auto _ : state) {
        vga.ScanOut(rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(rgb.size() * 4));
}
BENCHMARK(BM_ScanOut)->Arg(0x12)->Arg(0x10)->Arg(0x03)->Unit(benchmark::kMicrosecond);

// Mode 12h into a window-sized buffer at scale range(0), range(1) lines from
// line 200 (480: the whole frame).
void BM_ScanOutScaled(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    vga.SetMode(0x12);
    FillPlanes(vga);
    const auto scale = static_cast<int>(state.range(0));
    const auto lines = static_cast<int>(state.range(1));
    const int top = lines == vga.Height() ? 0 : 200;
    const auto stride = static_cast<size_t>(vga.Width() * scale);
    std::vector<uint32_t> window(stride * static_cast<size_t>(vga.Height() * scale));
    for (auto _ : state) {
        vga.ScanOut(window.data(), stride, scale, top, lines);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stride * static_cast<size_t>(lines * scale) * 4));
}
BENCHMARK(BM_ScanOutScaled)
    ->ArgsProduct({{1, 2, 3}, {480, 16}})
    ->ArgNames({"scale", "lines"})
    ->Unit(benchmark::kMicrosecond);

// The change record after a handful of pixel writes: which lines to send.
void BM_TakeChanges(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    vga.SetMode(0x12);
    Vga::LineSet lines;
    vga.TakeChanges(&lines);
    for (auto _ : state) {
        for (uint32_t i = 0; i < 8; ++i) vga.WriteMem(i * 4000, 0xFF);
        benchmark::DoNotOptimize(vga.TakeChanges(&lines));
    }
}
BENCHMARK(BM_TakeChanges)->Unit(benchmark::kMicrosecond);

// The change record after a page flip as the saver makes one: mode 10h, the
// page not shown has range(0) sparks erased (set back to what the other page
// has) and as many drawn elsewhere, then is shown. With range(1) 1 the flips
// go between the same two pages, so each compares only where they differed
// or were written; with 0 each flip also scrolls the picture by a line more
// (up to two, then none), so that each compares every line whole. Only the
// take is timed.
void BM_TakeChangesAfterFlip(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    vga.SetMode(0x10);
    const auto sparks = static_cast<uint32_t>(state.range(0));
    const bool samePages = state.range(1) != 0;
    Vga::LineSet lines;
    Vga::ColumnBlocks columns{};
    vga.TakeChanges(&lines, &columns);
    std::vector<uint32_t> drawn[2];  // each page's sparks
    uint32_t seed = 9;
    uint16_t start = 0;
    uint16_t scroll = 0;
    for (auto _ : state) {
        const uint16_t back = start ^ 0x8000;
        std::vector<uint32_t>& mine = drawn[back >> 15];
        for (const uint32_t at : mine) vga.WriteMem(back + at, 0);
        mine.clear();
        for (uint32_t i = 0; i < sparks; ++i) {
            seed = seed * 1103515245 + 12345;
            mine.push_back((seed >> 8) % 28000);
            vga.WriteMem(back + mine.back(), 0x18);
        }
        start = back;
        if (!samePages) scroll = static_cast<uint16_t>((scroll + 80) % 240);
        const auto shown = static_cast<uint16_t>(start + scroll);
        vga.OutW(0x3D4, static_cast<uint16_t>(0x0C | (shown & 0xFF00)));
        vga.OutW(0x3D4, static_cast<uint16_t>(0x0D | (shown & 0xFF) << 8));
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vga.TakeChanges(&lines, &columns));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["lines"] = static_cast<double>(lines.count());
}
BENCHMARK(BM_TakeChangesAfterFlip)
    ->ArgsProduct({{300, 3000}, {1, 0}})
    ->ArgNames({"sparks", "same_pages"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Mode 12h with set/reset colour 0Ch on all planes, the bit mask register
// selected so that a write to 3CFh changes it.
void SetUpSetReset(Vga& vga) {
    vga.SetMode(0x12);
    vga.Out(0x3CE, 0x00);
    vga.Out(0x3CF, 0x0C);
    vga.Out(0x3CE, 0x01);
    vga.Out(0x3CF, 0x0F);
    vga.Out(0x3CE, 0x08);
}

// A run of pixels along a diagonal, so that addresses and bit masks change.
void BM_SetResetPixelVga(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    SetUpSetReset(vga);
    // One row down and one pixel right each time, stepped without divisions so
    // that the loop's own arithmetic stays out of the figure.
    uint32_t at = 0;
    unsigned bit = 0;
    for (auto _ : state) {
        vga.Out(0x3CF, static_cast<uint8_t>(0x80u >> bit));
        benchmark::DoNotOptimize(vga.ReadMem(at));
        vga.WriteMem(at, 0xFF);
        at += 80;
        bit = (bit + 1) & 7;
        if (bit == 0) ++at;
        if (at >= 38400) at -= 38400;
    }
    benchmark::DoNotOptimize(vga.Plane(0)[0]);
}
BENCHMARK(BM_SetResetPixelVga);

// The same without the bit mask write: just the read and write of one byte.
void BM_SetResetReadWriteVga(benchmark::State& state) {
    Clock clock;
    Vga vga(clock);
    SetUpSetReset(vga);
    vga.Out(0x3CF, 0x10);
    uint32_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vga.ReadMem(at));
        vga.WriteMem(at, 0xFF);
        at += 81;
        if (at >= 38400) at -= 38400;
    }
    benchmark::DoNotOptimize(vga.Plane(0)[0]);
}
BENCHMARK(BM_SetResetReadWriteVga);

void BM_SetResetReadWriteMachine(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x12);
    m.OutW(0x3CE, 0x0C00);
    m.OutW(0x3CE, 0x0F01);
    m.OutW(0x3CE, 0x1008);
    uint16_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Read8(0xA000, at));
        m.Write8(0xA000, at, 0xFF);
        at = static_cast<uint16_t>(at + 81);
        if (at >= 38400) at = static_cast<uint16_t>(at - 38400);
    }
    benchmark::DoNotOptimize(m.vga.Plane(0)[0]);
}
BENCHMARK(BM_SetResetReadWriteMachine);

// The write the line drawing makes for each byte of a line (and the erase,
// in colour 0): the bit mask through the graphics controller's port, then a
// latching read and a write of the video byte, all through the Machine's bus,
// along a diagonal. range(0) is the set/reset colour.
void BM_MaskedWriteMachine(benchmark::State& state) {
    Machine m;
    m.vga.SetMode(0x12);
    m.OutW(0x3CE, static_cast<uint16_t>(state.range(0) << 8));
    m.OutW(0x3CE, 0x0F01);
    uint16_t at = 0;
    unsigned bit = 0;
    for (auto _ : state) {
        m.OutW(0x3CE, static_cast<uint16_t>(0x08 | (0x80u >> bit) << 8));
        benchmark::DoNotOptimize(m.Read8(0xA000, at));
        m.Write8(0xA000, at, 0xFF);
        at = static_cast<uint16_t>(at + 80);
        bit = (bit + 1) & 7;
        if (bit == 0) ++at;
        if (at >= 38400) at = static_cast<uint16_t>(at - 38400);
    }
    benchmark::DoNotOptimize(m.vga.Plane(0)[0]);
}
BENCHMARK(BM_MaskedWriteMachine)->Arg(12)->Arg(0)->ArgName("colour");

}  // namespace

BENCHMARK_MAIN();
