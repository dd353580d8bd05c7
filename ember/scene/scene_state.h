// The scene's records of one run: the proportions of a fir tree the forest
// sets, the physics constants of the sparks, and the per-step flags the scene
// shares with the frame loop (the view moved, the fireworks run, passes left
// without drawing after mouse motion). The program owns one record, as the
// scene's part of its run state; the scene objects read and write it. Knows
// nothing of the frame loop's other state.
#pragma once

#include <cstdint>

#include "vertexa/math/fixed.h"

namespace ember {

// Proportions of a fir tree, set when the forest is created.
struct TreeShape {
    vertexa::Fixed baseRatio;      // height of the first ring, by tree height
    vertexa::Fixed lengthGain;     // how much longer low branches grow
    vertexa::Fixed lengthBase;     // shortest branch, by tree height
    vertexa::Fixed lengthRatio;    // branch length span, by tree height
    vertexa::Fixed topRatio;       // bare tip, by tree height
    vertexa::Fixed levelsDivisor;  // levelsNumerator / levelsDivisor rings
    vertexa::Fixed jitterRatio;    // ring height jitter, by ring step
    vertexa::Fixed levelsNumerator;
};

// The sparks' motion per drawn frame: the time step, the pull of gravity taken
// from a vertical velocity each step, and the velocity multiplier of the air.
struct Physics {
    vertexa::Fixed dt;
    vertexa::Fixed gravity;
    vertexa::Fixed damping;
};

inline constexpr Physics kPhysics{vertexa::Fixed{0x5A2}, vertexa::Fixed{0x1E0000},
                                  vertexa::Fixed{0xE666}};

struct SceneState {
    int16_t viewChanged = 0;       // the view changed in this step: new matrix, re-projection
    int16_t inputPause = 0;        // loop passes still to run without drawing after mouse motion
    int16_t fireworksRunning = 0;  // the fireworks are advanced each frame
    TreeShape treeShape;
    Physics physics;
};

// The start-up values of the physics constants.
inline void SetPhysicsConstants(SceneState& state) {
    state.physics = kPhysics;
}

}  // namespace ember
