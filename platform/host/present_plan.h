// When a window host presents and which rows of the picture it sends: on a
// refresh clock of its own, one picture at most each refresh period of the
// virtual monitor (the vga's frame timing), always on the same grid of ticks
// however late a check comes, and only when the vga's change record, the mouse
// pointer or the window itself says something changed. A present at a tick
// shows the picture of that moment: a program that flips pages faster than the
// refresh has its newest page shown at every tick. Knows no window system, so
// it is tested without a display; the window host does the drawing.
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
    // size. Takes the vga's change record only at a tick (the first call is
    // one): between ticks it answers false at once.
    // With columns, (*columns)[y] gets the column blocks of each row y sent
    // that can differ (the vga's, the pointer's, every block after Invalidate).
    bool Due(Machine& m, int64_t nowUs, Vga::LineSet* rows, Vga::ColumnBlocks* columns = nullptr);
    // Microseconds from nowUs until the tick at which something that changed
    // is due to be presented (0: now), so a host that waits can wake for it;
    // -1 when nothing has changed since the last present.
    int64_t UsUntilDue(const Machine& m, int64_t nowUs) const;

  private:
    bool whole_ = true;
    bool started_ = false;
    int64_t epochUs_ = 0;  // the first tick; the others follow a refresh period apart
    int64_t nextUs_ = 0;   // the next tick not yet taken
    int width_ = 0;
    int height_ = 0;
    std::optional<MouseDriver::PointerBox> pointer_;
};

// Where a picture of w x h goes in an output of outW x outH: a rectangle and,
// when every picture pixel becomes scale x scale output pixels, that scale
// (else 0, and each output row and column shows the nearest picture line and
// pixel: see NearestSource).
struct PictureLayout {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int scale = 0;
};

// The largest whole-number scale that fits, centred; an output smaller than
// the picture gets the picture shrunk to fit, keeping its shape (scale 0).
PictureLayout FitWholeScale(int w, int h, int outW, int outH);

// As a VGA monitor shows either mode: the largest 4:3 rectangle of the output,
// centred, black bars on the other sides. The scale is whole only where the
// rectangle is an exact multiple of the picture.
PictureLayout FitFourByThree(int w, int h, int outW, int outH);

// The picture line (or pixel) that output row (or column) i of n shows, for a
// picture `size` lines (or pixels) across.
constexpr int NearestSource(int i, int n, int size) {
    return static_cast<int>(static_cast<int64_t>(i) * size / n);
}

// Whether an OpenGL renderer string names a software rasteriser (llvmpipe,
// softpipe and their kin) rather than a GPU.
bool IsSoftwareRasteriser(std::string_view glRenderer);

// The runs of set lines among the first height of lines, as [first, end) pairs.
std::vector<std::pair<int, int>> LineRuns(const Vga::LineSet& lines, int height);

}  // namespace platform::host
