// Present pacing and the rows a present sends.
#include "platform/host/present_plan.h"

#include <algorithm>

namespace platform::host {

namespace {

// Paces presents on a fixed grid of ticks, collects the rows and column blocks each one sends, and
// places a picture in an output. Due answers false before its tick; at a tick it takes the vga's
// change record and adds the pointer's old and new boxes through MarkBox. It then stores the size
// and pointer shown, which the next Due and UsUntilDue compare with the machine's. The layout
// functions keep no state and need picture sizes above 0, since they divide by them.
void MarkBox(const MouseDriver::PointerBox& box, int height, Vga::LineSet* rows,
             Vga::ColumnBlocks* columns) {
    const int first = std::max(box.y, 0);
    const int end = std::min(box.y + box.height, height);
    const int left = Vga::ColumnBlockOf(box.x);
    const int right = std::max(Vga::ColumnBlockOf(box.x + box.width - 1), left);
    // Sets bits left to right: blocks 2 to 4 give (1 << 3) - 1 = 7, shifted to 0x1C. A span of all
    // 64 blocks has its own case because shifting a 64-bit value by 64 is undefined.
    const uint64_t blocks =
        (right - left == 63 ? ~uint64_t{0} : (uint64_t{1} << (right - left + 1)) - 1) << left;
    for (int y = first; y < end; ++y) {
        const auto at = static_cast<size_t>(y);
        // A row not marked so far starts from no blocks, whatever its entry holds; a marked row
        // keeps its own. The test therefore has to come before rows->set.
        if (columns != nullptr) (*columns)[at] = (rows->test(at) ? (*columns)[at] : 0) | blocks;
        rows->set(at);
    }
}

}  // namespace

bool PresentPlan::Due(Machine& m, int64_t nowUs, Vga::LineSet* rows, Vga::ColumnBlocks* columns) {
    const int64_t periodUs = std::max<int64_t>(1, static_cast<int64_t>(m.vga.FrameNs() / 1000));
    if (started_ && nowUs < nextUs_) return false;
    // With the first tick at 1000 and a period of 100, a check at 1250 makes 1000 + (2 + 1) * 100
    // = 1300 the next tick, so lateness never shifts the grid.
    if (!started_) epochUs_ = nowUs;
    started_ = true;
    // This check takes the tick it came at (or after); the next is the first after now.
    nextUs_ = epochUs_ + (std::max<int64_t>(nowUs - epochUs_, 0) / periodUs + 1) * periodUs;
    // Reached only at a tick, so changes made between ticks stay in the record until then.
    m.vga.TakeChanges(rows, columns);
    const int width = m.vga.Width();
    const int height = m.vga.Height();
    if (whole_ || width != width_ || height != height_) {
        for (int y = 0; y < height; ++y) rows->set(static_cast<size_t>(y));
        if (columns != nullptr) {
            std::fill_n(columns->begin(), std::min(height, Vga::kMaxHeight), ~uint64_t{0});
        }
    }
    const std::optional<MouseDriver::PointerBox> pointer = m.mouse.PointerOn(width, height);
    // The host draws the pointer over every row it sends, so a pointer that
    // stays put needs nothing; one that moved or showed or hid needs both places.
    if (pointer != pointer_) {
        if (pointer_) MarkBox(*pointer_, height, rows, columns);
        if (pointer) MarkBox(*pointer, height, rows, columns);
    }
    whole_ = false;
    width_ = width;
    height_ = height;
    pointer_ = pointer;
    // The tick is used up even when no row is marked.
    return rows->any();
}

int64_t PresentPlan::UsUntilDue(const Machine& m, int64_t nowUs) const {
    if (!started_) return 0;
    const bool pending = whole_ || m.vga.HasChanges() || m.vga.Width() != width_ ||
                         m.vga.Height() != height_ ||
                         m.mouse.PointerOn(width_, height_) != pointer_;
    if (!pending) return -1;
    return std::max<int64_t>(0, nextUs_ - nowUs);
}

PictureLayout FitWholeScale(int w, int h, int outW, int outH) {
    PictureLayout l;
    l.scale = std::min(outW / w, outH / h);
    if (l.scale >= 1) {
        l.w = w * l.scale;
        l.h = h * l.scale;
    } else if (outW * h < outH * w) {
        // Compares outW / w with outH / h without rounding. 640 x 400 in 500 x 500 is bound by the
        // width and becomes 500 x 312.
        l.scale = 0;
        l.w = outW;
        l.h = outW * h / w;
    } else {
        l.scale = 0;
        l.w = outH * w / h;
        l.h = outH;
    }
    l.x = (outW - l.w) / 2;
    l.y = (outH - l.h) / 2;
    return l;
}

PictureLayout FitFourByThree(int w, int h, int outW, int outH) {
    PictureLayout l;
    if (outW * 3 <= outH * 4) {
        l.w = outW;
        l.h = outW * 3 / 4;
    } else {
        l.w = outH * 4 / 3;
        l.h = outH;
    }
    l.x = (outW - l.w) / 2;
    l.y = (outH - l.h) / 2;
    // 320 x 200 in 1600 x 1200 fits 5 times across, but 5 * 200 is not 1200, so the scale is 0;
    // 640 x 480 in 1280 x 960 gives 2.
    l.scale = l.w % w == 0 && l.w / w * h == l.h && l.w >= w ? l.w / w : 0;
    return l;
}

bool IsSoftwareRasteriser(std::string_view glRenderer) {
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR",
                                  "lavapipe", "Basic Render"}) {
        if (glRenderer.find(soft) != std::string_view::npos) return true;
    }
    return false;
}

std::vector<std::pair<int, int>> LineRuns(const Vga::LineSet& lines, int height) {
    std::vector<std::pair<int, int>> runs;
    const int end = std::min(height, static_cast<int>(lines.size()));
    for (int y = 0; y < end; ++y) {
        if (!lines.test(static_cast<size_t>(y))) continue;
        const int first = y;
        while (y < end && lines.test(static_cast<size_t>(y))) ++y;
        runs.emplace_back(first, y);
    }
    return runs;
}

}  // namespace platform::host
