// The editor's own image: the face of the message number read-out, 40 x 21,
// a black window sunk into the grey dialog. The read-out's arrow buttons use
// the button group's arrow images. Knows nothing of drawing.
#pragma once

#include "vertexa/ui/image_bytes.h"

namespace heronmsg {

inline constexpr int kFaceWidth = 40;
inline constexpr int kFaceHeight = 21;

// Dark top and left edges and light bottom and right ones around a black
// field with a grey inner rim on its lower and right sides.
inline constexpr auto kReadoutFace = vertexa::MakeImage<kFaceWidth, kFaceHeight>([](int x, int y) {
    constexpr int kRight = kFaceWidth - 1, kBottom = kFaceHeight - 1;
    if (x == kRight || y == kBottom) return 15;
    if (x == 0 || y == 0) return 0;
    if (x == kRight - 1 || y == kBottom - 1) return 7;
    return 0;
});

}  // namespace heronmsg
