// Pixel design of the arrow buttons.
#include "vertexa/ui/arrow_images.h"

namespace vertexa {

namespace {
// Works out the three looks of an arrow button from pixel coordinates in a 16 x 16 square.
// ArrowLooks runs Arrow once per look, and Arrow gives MakeImage a function from x and y to a
// colour that asks InTriangle first, so the triangle covers whatever lies beneath it.
constexpr int kFace = 7, kShade = 8, kHighlight = 15, kBlack = 0;
enum Look { kLookUp, kLookDown, kLookDisabled };

// A triangle five rows deep pointing the given way, centred in the square.
constexpr bool InTriangle(ArrowDirection d, int x, int y) {
    // along counts from the tip (0) to the base (4), across runs at right angles to it. For the up
    // arrow, row y = 5 covers x = 7 and 8, and row y = 9 covers x = 3 to 12.
    int along = 0, across = 0;
    switch (d) {
        case kArrowUp:
            along = y - 5;
            across = x;
            break;
        case kArrowDown:
            along = 10 - y;
            across = x;
            break;
        case kArrowLeft:
            along = x - 5;
            across = y;
            break;
        case kArrowRight:
            along = 10 - x;
            across = y;
            break;
    }
    return along >= 0 && along <= 4 && across >= 7 - along && across <= 8 + along;
}

constexpr ImageBytes<16, 16> Arrow(ArrowDirection d, Look look) {
    return MakeImage<16, 16>([=](int x, int y) {
        switch (look) {
            case kLookUp:
                if (InTriangle(d, x, y)) return kBlack;
                // Shade is tested before highlight, so the corners (15, 0) and (0, 15) come out in
                // shade.
                if (x == 15 || y == 15) return kShade;
                if (x == 0 || y == 0) return kHighlight;
                if (x == 14 || y == 14) return kShade;
                return kFace;
            case kLookDown:  // sunken: shade top and left, the triangle one pixel lower right
                if (InTriangle(d, x - 1, y - 1)) return kBlack;
                if (x == 0 || y == 0) return kShade;
                return kFace;
            case kLookDisabled:
                if (InTriangle(d, x, y)) return kShade;
                if (x == 0 || y == 0 || x == 15 || y == 15) return kShade;
                return kFace;
        }
        return kFace;
    });
}
}  // namespace

ArrowLooks::ArrowLooks(ArrowDirection direction)
    : up(Arrow(direction, kLookUp)),
      down(Arrow(direction, kLookDown)),
      disabled(Arrow(direction, kLookDisabled)) {}

}  // namespace vertexa
