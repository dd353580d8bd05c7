// The record that pairs the viewer and the display context for the scene
// objects, with the size of one point's screen record: a 5-byte projected point
// (x, y, visible) per display page. The program creates one at start; the
// forest, the fireworks and the ground field keep a reference to it. Knows
// nothing of what the scene draws.
#pragma once

#include <cstdint>

namespace vertexa {
class Viewer;
class DisplayContext;
}  // namespace vertexa

namespace ember {

struct SceneView {
    static constexpr int16_t kPages = 2;
    static constexpr int16_t kPointBytes = 5;

    vertexa::Viewer& viewer;
    vertexa::DisplayContext& display;
    int16_t recordSize = kPages * kPointBytes;
};

}  // namespace ember
