// A virtual PC in the panel layout for widget tests: the 640 x 480 mode split
// into the shared 144-row panel strip and a double-buffered scene, with the
// saver's window table, and a fatal-error sink that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/planes.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/ui/fatal.h"

namespace vertexa {

struct RecordingFatal : UiFatalSink {
    std::vector<std::string> messages;
    void Fatal(const char* message) override { messages.emplace_back(message); }
    void FatalByCode(int16_t code) override { messages.push_back("code " + std::to_string(code)); }
};

using emberfall::testsupport::Pixels;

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

    int Pixel(int x, int y, uint32_t base = kBase) const {
        return emberfall::testsupport::PlanePixel(m.vga, x, y, base);
    }
    void SetPixel(int x, int y, int colour, uint32_t base = kBase) {
        emberfall::testsupport::SetPlanePixel(m.vga, x, y, colour, base);
    }
    // Pixels of a rows-high area that are not colour 0.
    Pixels Lit(uint32_t base = kBase, int rows = 144) const {
        return emberfall::testsupport::LitPixels(m.vga, 640, rows, base);
    }

    using Planes = emberfall::testsupport::Planes;
    Planes Snapshot() const { return emberfall::testsupport::SnapshotPlanes(m.vga); }
    void Restore(const Planes& s) { emberfall::testsupport::RestorePlanes(m.vga, s); }
    void Clear() { emberfall::testsupport::FillPlanes(m.vga, 0); }

    platform::Machine m;
    RecordingFatal fatal;
    DisplayContext ctx{m, fatal};
};

}  // namespace vertexa
