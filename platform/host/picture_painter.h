// Paints the picture into a buffer of 0x00RRGGBB pixels the way a window host
// shows it: at a layout's whole-number scale, or with each buffer row and
// column the nearest picture line and pixel, and only the picture rows asked
// for. The Wayland host paints its shared-memory buffers with it. Knows no
// window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/host/present_plan.h"
#include "platform/machine.h"

namespace platform::host {

class PicturePainter {
  public:
    using Bands = std::vector<std::pair<int, int>>;  // buffer rows [first, end)

    // Paints the picture rows in `rows` (with the mouse pointer over them) at
    // l into pixels, a buffer `stride` pixels from row to row that holds l.
    // Adds to *changed the buffer rows that show a picture row of `shown`.
    void Paint(Machine& m, const PictureLayout& l, uint32_t* pixels, size_t stride,
               const Vga::LineSet& rows, const Vga::LineSet& shown, Bands* changed);

    // Copies the buffer rows that show a picture row of `rows` from one buffer
    // holding l to another of the same size.
    static void CopyRows(const PictureLayout& l, int pictureHeight, const uint32_t* from,
                         uint32_t* to, size_t stride, const Vga::LineSet& rows);

  private:
    std::vector<uint32_t> line_;  // one picture line, for a mapped picture
    std::vector<int> columns_;    // picture pixel of each buffer column, when mapped
};

}  // namespace platform::host
