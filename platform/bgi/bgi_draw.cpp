// The graphics library's drawing into the vga's four planes: pixels, runs of a
// row written a byte at a time, bars, and Bresenham lines with line styles and
// thickness. Every write goes to the active page's bytes directly (the vga
// told which bytes, for its change record), so the graphics controller
// registers a program has set are neither read nor changed. It knows nothing
// of text or palettes.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/bgi/bgi.h"
#include "platform/core/bus.h"
#include "platform/vga/vga.h"

namespace platform {

using namespace bgi;

namespace {

constexpr int kBytesPerRow = 80;
constexpr uint32_t kAddressMask = 0xFFFF;  // plane offsets wrap at 64 KiB, as the CPU's do

// Coordinates are the 16-bit integers of the library's callers.
int Coord(int v) {
    return static_cast<int16_t>(v);
}

// Sets or clears the mask bits of a byte for one plane of a colour.
void Merge(uint8_t& b, uint8_t mask, bool ink) {
    b = static_cast<uint8_t>(ink ? (b | mask) : (b & ~mask));
}

}  // namespace

void Bgi::Plot(int x, int y, uint8_t colour, const Rect& clip) {
    if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
    const uint32_t at =
        (drawBase_ + static_cast<uint32_t>(y * kBytesPerRow + (x >> 3))) & kAddressMask;
    const auto mask = static_cast<uint8_t>(0x80u >> (x & 7));
    for (int p = 0; p < 4; ++p) Merge(*vga_.Plane(p, at, 1), mask, ((colour >> p) & 1) != 0);
}

// One row from x0 to x1 inclusive: partial bytes at the ends under a mask,
// whole bytes in between.
void Bgi::Span(int y, int x0, int x1, uint8_t colour, const Rect& clip) {
    if (y < clip.top || y > clip.bottom) return;
    if (x0 < clip.left) x0 = clip.left;
    if (x1 > clip.right) x1 = clip.right;
    if (x0 > x1) return;
    const uint32_t row = (drawBase_ + static_cast<uint32_t>(y * kBytesPerRow)) & kAddressMask;
    const int first = x0 >> 3;
    const int last = x1 >> 3;
    auto leftMask = static_cast<uint8_t>(0xFFu >> (x0 & 7));
    const auto rightMask = static_cast<uint8_t>(0xFFu << (7 - (x1 & 7)));
    if (first == last) leftMask &= rightMask;
    const bool wraps = row + static_cast<uint32_t>(last) > kAddressMask;
    const auto count = static_cast<uint32_t>(last - first + 1);
    for (int p = 0; p < 4; ++p) {
        const bool ink = ((colour >> p) & 1) != 0;
        if (wraps) {
            for (int b = first; b <= last; ++b) {
                const uint8_t mask = b == first ? leftMask : b == last ? rightMask : 0xFF;
                Merge(*vga_.Plane(p, (row + static_cast<uint32_t>(b)) & kAddressMask, 1), mask,
                      ink);
            }
            continue;
        }
        uint8_t* bytes = vga_.Plane(p, row + static_cast<uint32_t>(first), count) - first;
        Merge(bytes[first], leftMask, ink);
        if (last > first) {
            std::memset(bytes + first + 1, ink ? 0xFF : 0x00,
                        static_cast<size_t>(last - first - 1));
            Merge(bytes[last], rightMask, ink);
        }
    }
}

void Bgi::FillRect(Rect box, uint8_t colour, const Rect& clip) {
    if (box.top < clip.top) box.top = clip.top;
    if (box.bottom > clip.bottom) box.bottom = clip.bottom;
    for (int y = box.top; y <= box.bottom; ++y) Span(y, box.left, box.right, colour, clip);
}

void Bgi::DrawLine(int x0, int y0, int x1, int y1, uint8_t colour, uint16_t pattern, int thickness,
                   const Rect& clip) {
    const bool thick = thickness == THICK_WIDTH;
    if (y0 == y1 && pattern == 0xFFFF) {
        const int left = x0 < x1 ? x0 : x1;
        const int right = x0 < x1 ? x1 : x0;
        for (int y = thick ? y0 - 1 : y0; y <= (thick ? y0 + 1 : y0); ++y) {
            Span(y, left, right, colour, clip);
        }
        return;
    }
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    int err = dx - dy;
    int x = x0;
    int y = y0;
    for (unsigned n = 0;; ++n) {
        if ((pattern & (0x8000u >> (n & 15))) != 0) {
            Plot(x, y, colour, clip);
            if (thick && xMajor) {
                Plot(x, y - 1, colour, clip);
                Plot(x, y + 1, colour, clip);
            } else if (thick) {
                Plot(x - 1, y, colour, clip);
                Plot(x + 1, y, colour, clip);
            }
        }
        if (x == x1 && y == y1) break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void Bgi::bar(int left, int top, int right, int bottom) {
    if (!open_) return;
    left = Coord(left);
    top = Coord(top);
    right = Coord(right);
    bottom = Coord(bottom);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const uint8_t colour = fillPattern_ == EMPTY_FILL ? 0 : fillColour_;
    const Rect box{viewport_.left + left, viewport_.top + top, viewport_.left + right,
                   viewport_.top + bottom};
    FillRect(box, colour, ClipRect());
}

void Bgi::line(int x1, int y1, int x2, int y2) {
    if (!open_) return;
    DrawLine(viewport_.left + Coord(x1), viewport_.top + Coord(y1), viewport_.left + Coord(x2),
             viewport_.top + Coord(y2), colour_, linePattern_, thickness_, ClipRect());
}

void Bgi::moveto(int x, int y) {
    cpX_ = Coord(x);
    cpY_ = Coord(y);
}

void Bgi::lineto(int x, int y) {
    line(cpX_, cpY_, x, y);
    moveto(x, y);
}

}  // namespace platform
