// The viewer's motion about the scene: the limits within which the user's
// Height, Distance and Pitch commands keep the camera, and the automatic orbit
// that, when the auto_orbit setting is on and the mouse is left alone, swings
// the viewer about the vertical axis in legs that begin a little after a
// firework burst, ease in and out, and hold the fireworks still for the first
// two thirds of each leg. Knows nothing of the commands or of drawing.
#pragma once

#include <cstdint>

#include "ember/scene/orbit_state.h"
#include "ember/scene/scene_state.h"
#include "ember/settings/saver_settings.h"

namespace platform {
class Runtime;
}
namespace vertexa {
class Viewer;
}

namespace ember {

// The camera always looks at (0, pitch, 0); the eye stays within these.
inline constexpr SettingRange kEyeHeightRange{-100, 2000};
inline constexpr SettingRange kHorizontalDistanceRange{250, 2000};
inline constexpr SettingRange kLookAtHeightRange = kPitchRange;

// The leg: a turn per frame rising linearly to 25 tenths of a degree at the
// middle and back to 0.
inline constexpr int16_t kLegMin = 60;
inline constexpr int16_t kLegSpread = 120;
inline constexpr double kPeakTurn = 25.0;

// One pass of the orbit (nothing while inputPause is above 0 or autoOrbit is not
// 1). Sets viewChanged when it moved the viewer and fireworksRunning as a leg
// freezes and frees the fireworks. Returns 1 when its move is the only view
// change of this step, so only a new matrix is needed.
int16_t OrbitStep(OrbitState& orbit, SceneState& state, int16_t autoOrbit, vertexa::Viewer& viewer,
                  platform::Runtime& rt);

}  // namespace ember
