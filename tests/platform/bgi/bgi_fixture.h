// The graphics library tests' machine, with helpers that open graphics with
// the linked driver and the small font and read pixels and the box of the ink
// back from the four planes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "platform/bgi/bgi.h"
#include "platform/machine.h"
#include "tests/support/planes.h"

namespace platform {

using namespace bgi;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int count = 0;  // pixels with a non-zero colour
    friend bool operator==(const Box&, const Box&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ") x"
              << b.count;
}

class BgiTest : public ::testing::Test {
  protected:
    void Open(int mode = VGAHI) {
        m.bgi.registerbgidriver(LinkedDriver::kEgaVga);
        m.bgi.registerbgifont(LinkedFont::kSmall);
        int driver = VGA;
        m.bgi.initgraph(&driver, &mode, "");
        ASSERT_EQ(m.bgi.graphresult(), grOk);
    }

    // Colour of a pixel of the page that starts at byte `page` of each plane.
    int Pixel(int x, int y, uint32_t page = 0) const {
        return emberfall::testsupport::PlanePixel(m.vga, x, y, page);
    }

    // Bounding box and count of the non-zero pixels inside a screen region.
    Box Ink(int left, int top, int right, int bottom, uint32_t page = 0) const {
        Box b{right + 1, bottom + 1, left - 1, top - 1, 0};
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (Pixel(x, y, page) == 0) continue;
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        }
        if (b.count == 0) return Box{};
        return b;
    }

    Box Screen() const { return Ink(0, 0, 639, m.bgi.getmaxy()); }

    void Clear() { emberfall::testsupport::FillPlanes(m.vga, 0); }

    Machine m;
};

}  // namespace platform
