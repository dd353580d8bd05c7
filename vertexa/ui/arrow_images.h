// The arrow buttons' images that every button group holds for its read-outs:
// up, down and disabled looks for the four arrow directions, 16 x 16 each, a
// raised square (face 7, highlight 15, shade 8) with a black triangle. Each
// group has its own copy, so a program may recolour them. Knows nothing of
// buttons.
#pragma once

#include <cstdint>

#include "vertexa/ui/image_bytes.h"

namespace vertexa {

enum ArrowDirection : int16_t { kArrowUp = 0, kArrowDown = 1, kArrowLeft = 2, kArrowRight = 3 };

struct ArrowLooks {
    explicit ArrowLooks(ArrowDirection direction);
    ImageBytes<16, 16> up, down, disabled;
};

struct ArrowImages {
    static constexpr int16_t kSize = 16;
    ArrowLooks looks[4]{ArrowLooks(kArrowUp), ArrowLooks(kArrowDown), ArrowLooks(kArrowLeft),
                        ArrowLooks(kArrowRight)};
};

}  // namespace vertexa
