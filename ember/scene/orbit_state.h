// The automatic orbit's state between frames: whether a leg of the camera's
// swing runs, its length and progress, the pause counted from the last burst
// before a leg may start, and the flags the fireworks set at each show, launch
// and burst. The program creates one record at start; the orbit step and the
// fireworks read and write it. Knows nothing of the viewer.
#pragma once

#include <cstdint>

namespace ember {

struct OrbitState {
    int16_t pausing = 1;      // 1 between legs
    int16_t legLength = 0;    // frames of the current leg
    int16_t halfLeg = 0;      // legLength / 2
    int16_t twoThirds = 0;    // legLength x 2 / 3
    int16_t t = 0;            // frames into the leg
    double speedStep = 0.0;   // 25.0 / halfLeg: the turn per frame grows by this
    int16_t pauseCount = 0;   // frames since the last burst
    int16_t pauseLength = 0;  // frames to wait after a burst before a leg; 0 = no leg pending
    int16_t newShow = 0;      // a fireworks show began
    int16_t armed = 0;        // a shell burst since the last launch
    int16_t showCount = 0;    // shows counted towards the next pause draw
    int16_t firstShow = 1;    // the next show is the first of the run
};

}  // namespace ember
