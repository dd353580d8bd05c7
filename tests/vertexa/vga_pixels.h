// Reading and filling the vga's bit planes the way the picture holds them, for
// the tests of the display context and the plane drawing: a pixel's colour is
// one bit from each plane at byte y x 80 + x / 8 of its page. Knows nothing of
// how the pixels got there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "platform/vga.h"

namespace vertexa::vgatest {

using Pixels = std::set<std::pair<int, int>>;

// Colour of pixel (x, y) of the page starting at plane byte base.
inline int PlanePixel(const platform::Vga& vga, int x, int y, uint32_t base = 0) {
    uint32_t at = base + static_cast<uint32_t>(y * 80 + x / 8);
    EXPECT_LT(at, platform::Vga::kPlaneSize);
    if (at >= platform::Vga::kPlaneSize) return -1;
    int colour = 0;
    for (int p = 0; p < 4; ++p) {
        if (vga.Plane(p)[at] & (0x80 >> (x & 7))) colour |= 1 << p;
    }
    return colour;
}

// Every pixel of the width x height area at the page's top left that is not 0.
inline Pixels LitPixels(const platform::Vga& vga, int width, int height, uint32_t base = 0) {
    Pixels lit;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PlanePixel(vga, x, y, base) != 0) lit.insert({x, y});
        }
    }
    return lit;
}

inline void FillPlanes(platform::Vga& vga, int colour) {
    for (int p = 0; p < 4; ++p) {
        std::memset(vga.Plane(p), (colour >> p) & 1 ? 0xFF : 0x00, platform::Vga::kPlaneSize);
    }
}

}  // namespace vertexa::vgatest
