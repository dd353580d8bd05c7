// When a window host presents and which rows of the picture it sends: at most
// once per refresh period of the virtual monitor (the vga's frame timing), and
// only when the vga's change record, the mouse pointer or the window itself
// says something changed. Knows no window system, so it is tested without a
// display; the window host does the drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace platform::host {

class PresentPlan {
  public:
    // The window lost its pixels (exposed, resized, a new surface): the next
    // present sends every row.
    void Invalidate() { whole_ = true; }

    // At nowUs: whether to present, and if so the picture rows to send in
    // *rows. Rows are those the vga reports changed, those the pointer left and
    // those it covers now; every row after Invalidate or a change of picture
    // size. Takes the vga's change record only when a present may be due.
    bool Due(Machine& m, int64_t nowUs, Vga::LineSet* rows);
    // Microseconds from nowUs until a present may next be due (0: now), so a
    // host that waits can wake for it.
    int64_t UsUntilDue(const Machine& m, int64_t nowUs) const;

  private:
    bool whole_ = true;
    bool presented_ = false;
    int64_t lastUs_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::optional<MouseDriver::PointerBox> pointer_;
};

// Whether an OpenGL renderer string names a software rasteriser (llvmpipe,
// softpipe and their kin) rather than a GPU.
bool IsSoftwareRasteriser(std::string_view glRenderer);

// The runs of set lines among the first height of lines, as [first, end) pairs.
std::vector<std::pair<int, int>> LineRuns(const Vga::LineSet& lines, int height);

}  // namespace platform::host
