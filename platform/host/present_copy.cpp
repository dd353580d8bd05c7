// Changed rectangles and the nearest-pixel copy of a window host's present.
#include "platform/host/present_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/host/present_plan.h"

namespace platform::host {

std::vector<PictureRect> ChangedRects(const Vga::LineSet& rows, const Vga::ColumnBlocks& columns,
                                      int width, int height) {
    std::vector<PictureRect> rects;
    height = std::min(height, Vga::kMaxHeight);
    if (width <= 0 || height <= 0) return rects;
    const int blocks = std::min((width + Vga::kColumnBlock - 1) / Vga::kColumnBlock, 64);
    const uint64_t inside = blocks == 64 ? ~uint64_t{0} : (uint64_t{1} << blocks) - 1;
    for (int band = 0; band < height; band += kRectBand) {
        const int end = std::min(band + kRectBand, height);
        uint64_t mask = 0;
        int first = -1;
        int last = -1;
        for (int y = band; y < end; ++y) {
            if (!rows.test(static_cast<size_t>(y))) continue;
            mask |= columns[static_cast<size_t>(y)];
            if (first < 0) first = y;
            last = y;
        }
        mask &= inside;
        const size_t mine = rects.size();
        for (int b = 0; b < blocks && mask != 0;) {
            if ((mask >> b & 1u) == 0) {
                ++b;
                continue;
            }
            int e = b;
            while (e < blocks && (mask >> e & 1u) != 0) ++e;
            const int x = b * Vga::kColumnBlock;
            const PictureRect r{x, first, std::min(e * Vga::kColumnBlock, width) - x,
                                last - first + 1};
            auto joins = std::find_if(rects.begin(), rects.begin() + static_cast<ptrdiff_t>(mine),
                                      [&r](const PictureRect& a) {
                                          return a.x == r.x && a.w == r.w && a.y + a.h == r.y;
                                      });
            if (joins != rects.begin() + static_cast<ptrdiff_t>(mine)) {
                joins->h += r.h;
            } else {
                rects.push_back(r);
            }
            b = e;
        }
    }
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
        for (size_t c = 0; c < count; ++c) o[c] = line[map[c]];
        shown = y;
    }
    return {cols.first, rows.first, cols.end - cols.first, rows.end - rows.first};
}

}  // namespace platform::host
