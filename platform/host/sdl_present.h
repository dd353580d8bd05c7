// The SDL host's drawing of a present into its window's pixels: the changed
// rectangles of the picture scanned out at the window's scale where they show,
// or copied nearest-pixel where the scale is not whole, straight into the
// surface or through a staging buffer converted to the surface's pixel
// format. Only the SDL host includes it.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/host/present_copy.h"
#include "platform/host/present_plan.h"
#include "platform/machine.h"

namespace platform::host {

class SurfaceDrawing {
  public:
    // Draws the picture's changed rows and column blocks into s, at layout l;
    // the window rectangles drawn, for the update of the display.
    const std::vector<SDL_Rect>& Draw(Machine& m, SDL_Surface* s, const PictureLayout& l,
                                      const Vga::LineSet& rows, const Vga::ColumnBlocks& blocks);

  private:
    std::vector<uint32_t> staging_;  // pixels for a surface of another pixel format
    MappedCopy mapped_;
    std::vector<SDL_Rect> rects_;
};

}  // namespace platform::host
