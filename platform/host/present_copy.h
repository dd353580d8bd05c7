// The pixel work of a window host's present, with no window system in it: the
// changed parts of the picture as rectangles (from the vga's change record of
// rows and 16-pixel column blocks), and the copy of a picture into an output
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

// What a put of a rectangle costs beyond its pixels, in output pixels'
// worth: the request and the set-up of its copies in the program and in the
// X server (about 1 us on an Xvfb, against some 0.7 ns an output pixel).
inline constexpr int kPutCost = 1500;
// The most rectangles a picture is sent in.
inline constexpr int kMaxRects = 64;

// Rectangles covering the marked rows' changed column blocks, clipped to
// width x height, for a picture shown as outW x outH output pixels: chosen
// for the least cost of kPutCost a rectangle plus its output pixels, so that
// a few changed blocks apart are sent alone and blocks close together (or a
// picture changed all over) in a few rectangles around them, at most
// kMaxRects. Rectangles may overlap; they come top to bottom, left to right.
std::vector<PictureRect> ChangedRects(const Vga::LineSet& rows, const Vga::ColumnBlocks& columns,
                                      int width, int height, int outW, int outH);
// The same for a picture shown pixel for pixel.
inline std::vector<PictureRect> ChangedRects(const Vga::LineSet& rows,
                                             const Vga::ColumnBlocks& columns, int width,
                                             int height) {
    return ChangedRects(rows, columns, width, height, width, height);
}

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
