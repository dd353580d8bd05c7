// The drawing state that the direct plane drawing routines and the viewer's
// projection set-up read: the clip rectangle (also the origin of window-relative
// coordinates), the inner clip rectangle, the mode's aspect ratio, where the page
// being drawn into lies in video memory, and the default widget colours. The
// display context owns the one instance and keeps it current; this header knows
// nothing of the graphics library or the hardware.
#pragma once

#include <cstdint>

namespace vertexa {

// Inclusive pixel coordinates in screen space.
struct ClipRect {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    friend constexpr bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct DrawState {
    ClipRect clip{0, 0, 300, 200};
    ClipRect innerClip{1, 1, 299, 199};  // clip shrunk by one pixel on each side
    int16_t aspectX = 1;
    int16_t aspectY = 1;
    uint16_t drawSegment = 0xA000;  // video segment of the page being drawn into
    uint16_t drawOffset = 0;        // byte offset of that page's row 0
    int16_t widgetFace = 7;         // fill colour new widgets take
    int16_t widgetShade = 8;        // edge colour new widgets take
};

}  // namespace vertexa
