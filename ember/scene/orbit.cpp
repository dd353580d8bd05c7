// The automatic orbit's leg and pause machine.
#include "ember/scene/orbit.h"

#include "ember/scene/random.h"
#include "vertexa/math/fixed.h"
#include "vertexa/view/viewer.h"

namespace ember {

namespace {

constexpr int16_t I16(int v) {
    return static_cast<int16_t>(v);
}

int16_t RunLeg(OrbitState& orbit, SceneState& state, vertexa::Viewer& viewer) {
    // The turn rises and falls in a triangle. With legLength 100 and speedStep 0.5, t = 10 gives
    // 5, t = 50 gives 25 and t = 100 gives 0.
    const double turn = orbit.t < orbit.halfLeg ? orbit.t * orbit.speedStep
                                                : (orbit.legLength - orbit.t) * orbit.speedStep;
    const auto delta = static_cast<vertexa::Angle>(vertexa::IntFromDouble(turn));
    viewer.Orbit(delta);
    viewer.Turn(delta);
    // Must be read before viewChanged is set on the next line, or it would always be 0.
    const int16_t matrixOnly = state.viewChanged == 0 ? 1 : 0;
    state.viewChanged = 1;
    if (orbit.t > orbit.twoThirds) state.fireworksRunning = 1;
    if (orbit.t == orbit.legLength) {
        orbit.pausing = 1;
        orbit.pauseLength = 0;
    }
    orbit.t = I16(orbit.t + 1);
    return matrixOnly;
}

void AwaitLeg(OrbitState& orbit, SceneState& state, platform::Runtime& rt) {
    if (orbit.newShow != 0) {
        orbit.showCount = I16(orbit.showCount + 1);
        // Every fourth show draws anew: half the time 0, which starts no leg, else a wait of 5 to
        // 19.
        if (orbit.showCount == 4) {
            reseed(rt);
            orbit.pauseLength = random(rt, 2) == 0 ? I16(random(rt, 15) + 5) : I16(0);
            orbit.pauseCount = 0;
            orbit.showCount = 0;
        }
        orbit.newShow = 0;
    }
    if (orbit.pauseLength == 0 || orbit.armed == 0) return;
    orbit.pauseCount = I16(orbit.pauseCount + 1);
    // Only armed passes count; from a count of 0, a pauseLength of 5 starts the leg on the sixth.
    if (orbit.pauseCount <= orbit.pauseLength) return;
    orbit.pausing = 0;
    orbit.t = 0;
    // The length is 60 to 179, so halfLeg is at least 30 and the division below cannot be by zero.
    // A length of 100 gives 50, 66 and 0.5.
    orbit.legLength = I16(random(rt, kLegSpread) + kLegMin);
    orbit.halfLeg = I16(orbit.legLength / 2);
    orbit.twoThirds = I16(orbit.legLength * 2 / 3);
    orbit.speedStep = kPeakTurn / orbit.halfLeg;
    state.fireworksRunning = 0;
}

}  // namespace

int16_t OrbitStep(OrbitState& orbit, SceneState& state, int16_t autoOrbit, vertexa::Viewer& viewer,
                  platform::Runtime& rt) {
    if (state.inputPause != 0 || autoOrbit != 1) return 0;
    if (orbit.pausing == 0) return RunLeg(orbit, state, viewer);
    AwaitLeg(orbit, state, rt);
    return 0;
}

}  // namespace ember
