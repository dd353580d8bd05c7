// Changed rectangles and the nearest-pixel copy of a window host's present.
#include "platform/host/present_copy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/host/present_plan.h"

namespace platform::host {

namespace {

// A rectangle by its edges (right and bottom exclusive), as the cover works on it.
struct Box {
    int x0, y0, x1, y1;
    int64_t Area() const { return int64_t{x1 - x0} * (y1 - y0); }
};

inline Box Union(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// What sending a and b as one rectangle costs beyond sending them apart,
// less the one put saved.
inline int64_t MergeCost(const Box& a, const Box& b) {
    return Union(a, b).Area() - a.Area() - b.Area();
}

// One sweep down the rows at a put's cost of rectCost pixels (see ChangedRects).
std::vector<PictureRect> Cover(const Vga::LineSet& rows, const Vga::ColumnBlocks& columns,
                               int width, int height, int64_t rectCost) {
    std::vector<PictureRect> done;
    std::vector<Box> open;  // those a later row may still grow
    auto finish = [&done](const Box& b) { done.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}); };
    const int blocks = std::min((width + Vga::kColumnBlock - 1) / Vga::kColumnBlock, 64);
    const uint64_t inside = blocks == 64 ? ~uint64_t{0} : (uint64_t{1} << blocks) - 1;
    for (int y = 0; y < height; ++y) {
        if (!rows.test(static_cast<size_t>(y))) continue;
        const uint64_t mask = columns[static_cast<size_t>(y)] & inside;
        if (mask == 0) continue;
        // Growing a rectangle down to this row costs at least its width for
        // each row between: past a put's cost, it is done.
        for (size_t i = 0; i < open.size();) {
            if (int64_t{y - open[i].y1} * (open[i].x1 - open[i].x0) >= rectCost) {
                finish(open[i]);
                open[i] = open.back();
                open.pop_back();
            } else {
                ++i;
            }
        }
        for (int b = std::countr_zero(mask); b < 64;) {
            const int e = b + std::countr_one(mask >> b);
            const int x = b * Vga::kColumnBlock;
            const Box run{x, y, e >= 64 ? width : std::min(e * Vga::kColumnBlock, width), y + 1};
            // Into the open rectangle that takes it most cheaply, if cheaper
            // than a put of its own.
            size_t best = open.size();
            int64_t bestCost = rectCost;
            for (size_t i = 0; i < open.size(); ++i) {
                const int64_t cost = MergeCost(open[i], run);
                if (cost < bestCost) {
                    best = i;
                    bestCost = cost;
                }
            }
            if (best == open.size()) {
                open.push_back(run);
            } else {
                open[best] = Union(open[best], run);
                // Grown, it may take in others as cheaply.
                for (size_t j = 0; j < open.size();) {
                    if (j != best && MergeCost(open[best], open[j]) < rectCost) {
                        open[best] = Union(open[best], open[j]);
                        if (best == open.size() - 1) best = j;
                        open[j] = open.back();
                        open.pop_back();
                        j = 0;
                    } else {
                        ++j;
                    }
                }
            }
            if (e >= 64) break;
            const uint64_t rest = mask >> e;
            if (rest == 0) break;
            b = e + std::countr_zero(rest);
        }
    }
    for (const Box& b : open) finish(b);
    return done;
}

}  // namespace

std::vector<PictureRect> ChangedRects(const Vga::LineSet& rows, const Vga::ColumnBlocks& columns,
                                      int width, int height, int outW, int outH) {
    height = std::min(height, Vga::kMaxHeight);
    if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0) return {};
    // A put's cost in picture pixels: fewer where each becomes many output pixels.
    int64_t rectCost =
        std::max<int64_t>(1, kPutCost * int64_t{width} * height / (int64_t{outW} * outH));
    std::vector<PictureRect> rects = Cover(rows, columns, width, height, rectCost);
    while (rects.size() > static_cast<size_t>(kMaxRects)) {
        rectCost *= 2;
        rects = Cover(rows, columns, width, height, rectCost);
    }
    std::sort(rects.begin(), rects.end(), [](const PictureRect& a, const PictureRect& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return rects;
}

OutputSpan ShownAt(int from, int to, int n, int size) {
    if (size <= 0 || n <= 0 || to <= from) return {};
    auto firstShowing = [n, size](int line) {
        const int64_t i = (static_cast<int64_t>(line) * n + size - 1) / size;
        return static_cast<int>(std::clamp<int64_t>(i, 0, n));
    };
    return {firstShowing(from), firstShowing(to)};
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define EMBERFALL_WIDE_GATHER 1
#if !defined(__clang__)
// GCC takes the unset source of the intrinsics' unmasked forms for a use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool WideGather() {
    static const bool wide = __builtin_cpu_supports("avx512f") != 0;
    return wide;
}

// Output pixels first .. first + 16 x blocks - 1 of a row, 16 a register: each
// block's 16 come from 16 picture pixels from its base on, picked by a permute.
__attribute__((target("avx512f"))) void GatherBlocks(const uint32_t* line, const uint32_t* bases,
                                                     const uint32_t* picks, size_t blocks,
                                                     uint32_t* out) {
    for (size_t b = 0; b < blocks; ++b) {
        const __m512i from = _mm512_loadu_si512(line + bases[b]);
        const __m512i pick = _mm512_loadu_si512(picks + 16 * b);
        _mm512_storeu_si512(out + 16 * b, _mm512_permutexvar_epi32(pick, from));
    }
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void MappedCopy::Map(int w, int h, int outW, int outH) {
    w_ = w;
    h_ = h;
    outW_ = outW;
    outH_ = outH;
    columns_.resize(static_cast<size_t>(outW));
    for (int c = 0; c < outW; ++c) {
        columns_[static_cast<size_t>(c)] = static_cast<uint32_t>(NearestSource(c, outW, w));
    }
    rows_.resize(static_cast<size_t>(outH));
    for (int r = 0; r < outH; ++r) rows_[static_cast<size_t>(r)] = NearestSource(r, outH, h);
    // Blocks of 16 output columns whose picture pixels lie within 16 of the
    // first: those a permute can gather (all of them when enlarging).
    bases_.clear();
    picks_.clear();
    for (size_t c = 0; c + 16 <= columns_.size(); c += 16) {
        const uint32_t base = columns_[c];
        if (columns_[c + 15] - base >= 16 || base + 16 > static_cast<uint32_t>(w)) break;
        bases_.push_back(base);
        for (size_t i = 0; i < 16; ++i) picks_.push_back(columns_[c + i] - base);
    }
}

PictureRect MappedCopy::Put(const Machine& m, const PictureRect& r, int outW, int outH,
                            uint32_t* out, size_t stride) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (w <= 0 || h <= 0 || outW <= 0 || outH <= 0) return {};
    if (w != w_ || h != h_ || outW != outW_ || outH != outH_) Map(w, h, outW, outH);
    const OutputSpan rows = ShownAt(r.y, r.y + r.h, outH, h);
    const OutputSpan cols = ShownAt(r.x, r.x + r.w, outW, w);
    if (rows.first >= rows.end || cols.first >= cols.end) return {};
    const auto width = static_cast<size_t>(w);
    band_.resize(width * static_cast<size_t>(r.h));
    m.vga.ScanOut(band_.data(), width, 1, r.y, r.h, r.x, r.w);
    m.mouse.DrawPointer(band_.data(), width, 1, w, h, r.y, r.h);
    const auto first = static_cast<size_t>(cols.first);
    const auto count = static_cast<size_t>(cols.end - cols.first);
    const uint32_t* map = columns_.data() + first;
    int shown = -1;  // the picture line the row above shows, when this call wrote it
    for (int row = rows.first; row < rows.end; ++row) {
        const int y = rows_[static_cast<size_t>(row)];
        uint32_t* o = out + static_cast<size_t>(row) * stride + first;
        if (y == shown) {
            std::memcpy(o, o - stride, count * 4);
            continue;
        }
        const uint32_t* line = band_.data() + static_cast<size_t>(y - r.y) * width;
        size_t c = 0;
#ifdef EMBERFALL_WIDE_GATHER
        // Up to the first whole block of 16, then whole blocks.
        if (WideGather()) {
            const size_t lead = std::min(count, (16 - first % 16) % 16);
            for (; c < lead; ++c) o[c] = line[map[c]];
            const size_t block = (first + lead) / 16;
            const size_t blocks =
                std::min((count - lead) / 16, bases_.size() > block ? bases_.size() - block : 0);
            GatherBlocks(line, bases_.data() + block, picks_.data() + 16 * block, blocks, o + lead);
            c += 16 * blocks;
        }
#endif
        for (; c < count; ++c) o[c] = line[map[c]];
        shown = y;
    }
    return {cols.first, rows.first, cols.end - cols.first, rows.end - rows.first};
}

}  // namespace platform::host
