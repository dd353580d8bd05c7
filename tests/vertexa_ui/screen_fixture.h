// A virtual PC in the panel layout for widget tests: the 640 x 480 mode split
// into the shared 144-row panel strip and a double-buffered scene, with the
// saver's window table, and a fatal-error sink that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/ui/fatal.h"

namespace vertexa {

struct RecordingFatal : UiFatalSink {
    std::vector<std::string> messages;
    void Fatal(const char* message) override { messages.emplace_back(message); }
    void FatalByCode(int16_t code) override { messages.push_back("code " + std::to_string(code)); }
};

using Pixels = std::set<std::pair<int, int>>;

class PanelScreen : public ::testing::Test {
  protected:
    // Byte offsets of the three areas of the panel layout's video memory.
    static constexpr uint32_t kBase = 0;
    static constexpr uint32_t kPage0 = 11520;
    static constexpr uint32_t kPage1 = 38400;

    PanelScreen() {
        m.bgi.registerbgidriver(platform::bgi::LinkedDriver::kEgaVga);
        m.bgi.registerbgifont(platform::bgi::LinkedFont::kSmall);
        ctx.OpenGraphics(9, 2, "");
        ctx.SetWidgetColours(6, 5);
        ctx.SetupSplitScreen();
        ctx.SetPagingSchemes(0, 1);
        ctx.ClearBothPages();
        ctx.SetWindow(0, 0, 0, 639, 335, 1, 1);
        ctx.SetWindow(1, 0, 0, 639, 349, 1, 0);
        ctx.SetWindow(2, 4, 10, 320, 325, 1, 1);
        ctx.SetWindow(3, 267, 4, 635, 110, 1, 0);
        ctx.SelectWindow(0);
    }

    // Colour of pixel (x, y) of the area starting at plane byte base.
    int Pixel(int x, int y, uint32_t base = kBase) const {
        uint32_t at = base + static_cast<uint32_t>(y * 80 + x / 8);
        int colour = 0;
        for (int p = 0; p < 4; ++p) {
            if (m.vga.Plane(p)[at] & (0x80 >> (x & 7))) colour |= 1 << p;
        }
        return colour;
    }

    void SetPixel(int x, int y, int colour, uint32_t base = kBase) {
        uint32_t at = base + static_cast<uint32_t>(y * 80 + x / 8);
        auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p) {
            uint8_t& b = m.vga.Plane(p)[at];
            b = static_cast<uint8_t>((colour >> p) & 1 ? b | bit : b & ~bit);
        }
    }

    // Pixels of a rows-high area that are not colour 0.
    Pixels Lit(uint32_t base = kBase, int rows = 144) const {
        Pixels lit;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (Pixel(x, y, base) != 0) lit.insert({x, y});
            }
        }
        return lit;
    }

    using Planes = std::array<std::vector<uint8_t>, 4>;
    Planes Snapshot() const {
        Planes s;
        for (int p = 0; p < 4; ++p) {
            s[static_cast<size_t>(p)].assign(m.vga.Plane(p),
                                             m.vga.Plane(p) + platform::Vga::kPlaneSize);
        }
        return s;
    }
    void Restore(const Planes& s) {
        for (int p = 0; p < 4; ++p)
            std::memcpy(m.vga.Plane(p), s[static_cast<size_t>(p)].data(), s[0].size());
    }
    void Clear() {
        for (int p = 0; p < 4; ++p) std::memset(m.vga.Plane(p), 0, platform::Vga::kPlaneSize);
    }

    platform::Machine m;
    RecordingFatal fatal;
    DisplayContext ctx{m, fatal};
};

}  // namespace vertexa
