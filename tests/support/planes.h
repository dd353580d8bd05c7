// Reading and writing the vga's bit planes the way the picture holds them: a
// pixel's colour is one bit from each plane at byte y x 80 + x / 8 of its page.
// Shared by the tests of the vga, the graphics library, the display context,
// the plane drawing and the widgets. Knows nothing of how the pixels got there.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/vga/vga.h"

namespace emberfall::testsupport {

using Pixels = std::set<std::pair<int, int>>;
using Planes = std::array<std::vector<uint8_t>, 4>;

// Colour of pixel (x, y) of the page starting at plane byte base (the offset
// wraps at the end of a plane, as the display address does).
inline int PlanePixel(const platform::Vga& vga, int x, int y, uint32_t base = 0) {
    uint32_t at = (base + static_cast<uint32_t>(y * 80 + x / 8)) % platform::Vga::kPlaneSize;
    int colour = 0;
    for (int p = 0; p < 4; ++p) {
        if (vga.Plane(p)[at] & (0x80 >> (x & 7))) colour |= 1 << p;
    }
    return colour;
}

inline void SetPlanePixel(platform::Vga& vga, int x, int y, int colour, uint32_t base = 0) {
    uint32_t at = (base + static_cast<uint32_t>(y * 80 + x / 8)) % platform::Vga::kPlaneSize;
    auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        uint8_t& b = vga.Plane(p)[at];
        b = static_cast<uint8_t>((colour >> p) & 1 ? b | bit : b & ~bit);
    }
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

// Every plane byte set to the given colour's bit.
inline void FillPlanes(platform::Vga& vga, int colour) {
    for (int p = 0; p < 4; ++p) {
        std::memset(vga.Plane(p), (colour >> p) & 1 ? 0xFF : 0x00, platform::Vga::kPlaneSize);
    }
}

inline Planes SnapshotPlanes(const platform::Vga& vga) {
    Planes s;
    for (int p = 0; p < 4; ++p) {
        s[static_cast<size_t>(p)].assign(vga.Plane(p), vga.Plane(p) + platform::Vga::kPlaneSize);
    }
    return s;
}

inline void RestorePlanes(platform::Vga& vga, const Planes& s) {
    for (int p = 0; p < 4; ++p) {
        std::memcpy(vga.Plane(p), s[static_cast<size_t>(p)].data(), platform::Vga::kPlaneSize);
    }
}

}  // namespace emberfall::testsupport
