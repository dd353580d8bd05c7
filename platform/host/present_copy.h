// The pixel work of a window host's present, with no window system in it: the
// changed parts of the picture as rectangles (from the vga's change record of
// rows and 64-pixel column blocks), and the copy of a picture into an output
// that shows it at no whole-number scale (each output row and column the
// nearest picture line and pixel). The scaled copy is the vga's own scan-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform::host {

// A rectangle of picture pixels.
struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PictureRect&) const = default;
};

// Rows of the change record are taken in bands of this many; a band's
// rectangles cover every column block that changed in any of its rows, from
// its first changed row to its last, so a picture changed all over is sent
// in a few dozen rectangles, not one a row.
inline constexpr int kRectBand = 16;

// The rectangles covering the marked rows' changed column blocks, clipped to
// width x height; a rectangle that goes on straight below the one above (same
// columns, adjoining rows) is one rectangle with it.
std::vector<PictureRect> ChangedRects(const Vga::LineSet& rows, const Vga::ColumnBlocks& columns,
                                      int width, int height);

// The output rows (or columns) first .. end - 1 that show picture lines (or
// pixels) from .. to - 1, with n output rows (columns) for size lines (pixels).
struct OutputSpan {
    int first = 0;
    int end = 0;
};
OutputSpan ShownAt(int from, int to, int n, int size);

// Copies pictures into an output of outW x outH pixels showing a w x h picture:
// output row r and column c show picture line NearestSource(r, outH, h) and
// pixel NearestSource(c, outW, w). The maps are built when the sizes change.
class MappedCopy {
  public:
    // Writes the output pixels showing picture rectangle r (the pointer drawn
    // over it as the mouse driver shows it) into out, where output pixel (0, 0)
    // is and rows are stride pixels apart; returns the output rectangle written.
    PictureRect Put(const Machine& m, const PictureRect& r, int outW, int outH, uint32_t* out,
                    size_t stride);

  private:
    void Map(int w, int h, int outW, int outH);

    int w_ = 0;
    int h_ = 0;
    int outW_ = 0;
    int outH_ = 0;
    std::vector<uint32_t> columns_;  // picture pixel of each output column
    std::vector<int> rows_;          // picture line of each output row
    std::vector<uint32_t> band_;     // the rectangle's picture lines
    std::vector<uint32_t> bases_;    // first picture pixel of each block of 16 columns
    std::vector<uint32_t> picks_;    // each column's picture pixel from its block's base
};

}  // namespace platform::host
