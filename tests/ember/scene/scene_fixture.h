// A saver scene on a virtual PC for the scene tests: the full-screen layout
// (640 x 350, two library pages) opened through the display context, the
// viewer at the settings' start position, and the run-state records, settings,
// palette parameters, colours and a fatal path that records its messages,
// wired together as the program does. Knows nothing of what a test checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ember/scene/orbit_state.h"
#include "ember/app/saver_state.h"
#include "ember/scene/scene_view.h"
#include "ember/scene/palette.h"
#include "ember/scene/scene_links.h"
#include "ember/settings/saver_settings.h"
#include "platform/machine.h"
#include "vertexa/display/display_context.h"
#include "vertexa/view/viewer.h"

namespace ember::scenetest {

struct RecordingFatal : vertexa::FatalSink {
    std::vector<std::string> messages;
    void Fatal(const char* message) override { messages.emplace_back(message); }
};

// Plane byte offset of library page 1 of the 640 x 350 mode (segment A800h).
constexpr uint32_t kPage1Base = 0x8000;

class SceneFixture : public ::testing::Test {
  protected:
    SceneFixture() {
        m.bgi.registerbgidriver(platform::bgi::LinkedDriver::kEgaVga);
        ctx.SetWindow(0, 0, 0, 639, 335, 1, 1);
        ctx.SetWindow(1, 0, 0, 639, 349, 1, 0);
        ctx.SetWindow(2, 4, 10, 320, 325, 1, 1);
        ctx.SetWindow(3, 267, 4, 635, 110, 1, 0);
        ctx.OpenGraphics(9, 1, "");
        ctx.SetPagingSchemes(1, 0);
        ctx.ClearBothPages();
        ctx.SelectWindow(1);
        PlaceViewer();
        SetPhysicsConstants(state);
        state.fireworksRunning = 1;
        ComputeBrightness(palette, settings.brightness, settings.sparks);
    }

    // The start-up view: eye from the settings, looking at (0, pitch, 0).
    void PlaceViewer() {
        viewer.SetZoom(settings.zoom);
        viewer.SetPosition(settings.viewer_x, settings.viewer_y, settings.viewer_z);
        viewer.SetTarget(0, settings.pitch, 0);
        viewer.LookAtTarget();
        viewer.BuildMatrix();
    }

    platform::Runtime& rt() { return m.runtime; }

    platform::Machine m;
    RecordingFatal fatal;
    vertexa::DisplayContext ctx{m, fatal};
    vertexa::Viewer viewer{ctx.drawState(), m.runtime, fatal};
    SceneView view{viewer, ctx};
    SaverState state;
    OrbitState orbit;
    SaverSettings settings;
    ScenePalette palette;
    SceneColours colours;
    SceneLinks links{view, m, state, orbit, settings, palette, colours, fatal};
};

}  // namespace ember::scenetest
