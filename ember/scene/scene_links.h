// What every object of the fireworks-and-forest scene works with: the scene's
// view (viewer and display context), the PC (the run-time library's heap and
// random numbers, the graphics library's palette), the scene's records, the orbit state the
// fireworks signal, the live settings, the brightness parameters, the current tree and ground
// colours, and the program's fatal-error path. The program
// builds one set at start and hands it to each scene object it creates; the
// referenced objects outlive the scene. Knows nothing of the scene's records.
#pragma once

#include <cstdint>

#include "ember/scene/orbit_state.h"
#include "ember/scene/scene_state.h"
#include "ember/scene/scene_view.h"
#include "ember/settings/saver_settings.h"
#include "vertexa/fatal.h"

namespace platform {
class Pc;
}

namespace ember {

struct ScenePalette;

// Palette indexes of trees and ground under the current lighting mode.
struct SceneColours {
    int16_t trunk = 1;
    int16_t branch = 3;
    int16_t ground = 5;
};

// Mode 1 gives the dark trunk, branch and ground colours, mode 3 the lit ones;
// any other mode leaves them as they are.
inline void SetSceneColours(SceneColours& colours, int16_t mode) {
    if (mode == 1) colours = {1, 3, 5};
    if (mode == 3) colours = {2, 4, 6};
}

struct SceneLinks {
    SceneView& view;
    platform::Pc& pc;
    SceneState& state;
    OrbitState& orbit;
    const SaverSettings& settings;
    const ScenePalette& palette;
    SceneColours& colours;
    vertexa::FatalSink& fatal;
};

// The text every failed allocation of the scene reports.
inline constexpr const char* kOutOfMemory = "Out of memory";

}  // namespace ember
