// The automatic orbit: a leg's turn and its freezing of the fireworks, the
// pauses between legs counted from the shows and bursts, and what suspends it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ember/scene/random.h"
#include "ember/scene/orbit.h"
#include "tests/ember/scene/scene_fixture.h"

namespace ember {
namespace {

class OrbitTest : public scenetest::SceneFixture {
  protected:
    int16_t Step() { return OrbitStep(orbit, state, settings.auto_orbit, viewer, rt()); }
    // A show begins and one of its shells bursts.
    void ShowAndBurst() {
        orbit.newShow = 1;
        orbit.armed = 1;
        orbit.pauseCount = 0;
    }
    void StartLeg(int16_t length) {
        orbit.pausing = 0;
        orbit.t = 0;
        orbit.legLength = length;
        orbit.halfLeg = static_cast<int16_t>(length / 2);
        orbit.twoThirds = static_cast<int16_t>(length * 2 / 3);
        orbit.speedStep = 25.0 / orbit.halfLeg;
    }
};

TEST_F(OrbitTest, ALegOfSixtyTurnsSevenHundredFiftyTenthsLessTruncations) {
    StartLeg(60);
    state.fireworksRunning = 0;
    const double height = viewer.positionDouble().y;
    const double radius = viewer.HorizontalDistance();
    int expectedTurn = 0;
    for (int t = 0; t <= 60; ++t) {
        expectedTurn += static_cast<int>((t < 30 ? t : 60 - t) * (25.0 / 30));
    }
    EXPECT_LT(expectedTurn, 750);
    EXPECT_GT(expectedTurn, 750 - 61);
    const int startHeading = viewer.heading();
    for (int t = 0; t <= 60; ++t) {
        state.viewChanged = 0;
        EXPECT_EQ(Step(), 1);
        EXPECT_EQ(state.viewChanged, 1);
        EXPECT_EQ(state.fireworksRunning, t > 40 ? 1 : 0) << t;
        EXPECT_EQ(orbit.pausing, t == 60 ? 1 : 0) << t;
    }
    EXPECT_EQ(orbit.t, 61);
    EXPECT_EQ(orbit.pauseLength, 0);
    EXPECT_EQ((viewer.heading() - startHeading + 3600) % 3600, expectedTurn);
    EXPECT_DOUBLE_EQ(viewer.positionDouble().y, height);
    // The eye still faces the look-at point, from the same distance.
    const int turned = viewer.heading();
    viewer.LookAtTarget();
    EXPECT_NEAR(viewer.HorizontalDistance(), radius, 1e-6);
    EXPECT_LE(std::abs(viewer.heading() - turned), 2);
}

TEST_F(OrbitTest, AMoveAfterAnotherViewChangeNeedsTheFullRecompute) {
    StartLeg(100);
    state.viewChanged = 1;
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(state.viewChanged, 1);
}

TEST_F(OrbitTest, NoLegBeforeTheFourthShowThenOneAfterItsPause) {
    // Find a start time whose reseed at the fourth show draws a pause.
    int16_t expectedPause = 0;
    for (int second = 0; second < 50 && expectedPause == 0; ++second) {
        platform::Machine probe;
        probe.Sleep(static_cast<uint64_t>(second) * 1'000'000);
        reseed(probe.runtime);
        if (random(probe.runtime, 2) == 0) {
            expectedPause = static_cast<int16_t>(random(probe.runtime, 15) + 5);
            m.Sleep(static_cast<uint64_t>(second) * 1'000'000);
        }
    }
    ASSERT_NE(expectedPause, 0);
    state.fireworksRunning = 1;
    for (int show = 1; show <= 3; ++show) {
        ShowAndBurst();
        for (int frame = 0; frame < 100; ++frame) Step();
        EXPECT_EQ(orbit.pausing, 1) << show;
        EXPECT_EQ(orbit.showCount, show);
    }
    ShowAndBurst();
    Step();  // counts the fourth show, draws the pause, and counts one frame
    EXPECT_EQ(orbit.showCount, 0);
    EXPECT_EQ(orbit.pauseLength, expectedPause);
    for (int frame = 1; frame < expectedPause; ++frame) Step();
    EXPECT_EQ(orbit.pausing, 1);
    Step();  // pauseCount now exceeds the pause: the leg starts
    EXPECT_EQ(orbit.pausing, 0);
    EXPECT_EQ(orbit.t, 0);
    EXPECT_GE(orbit.legLength, 60);
    EXPECT_LT(orbit.legLength, 180);
    EXPECT_EQ(orbit.halfLeg, orbit.legLength / 2);
    EXPECT_EQ(orbit.twoThirds, orbit.legLength * 2 / 3);
    EXPECT_DOUBLE_EQ(orbit.speedStep, 25.0 / orbit.halfLeg);
    EXPECT_EQ(state.fireworksRunning, 0);
}

TEST_F(OrbitTest, APauseWaitsForABurst) {
    orbit.pauseLength = 5;
    orbit.armed = 0;
    for (int frame = 0; frame < 50; ++frame) Step();
    EXPECT_EQ(orbit.pauseCount, 0);
    EXPECT_EQ(orbit.pausing, 1);
    orbit.armed = 1;
    for (int frame = 0; frame < 6; ++frame) Step();
    EXPECT_EQ(orbit.pausing, 0);
}

TEST_F(OrbitTest, OffOrMouseMovedSuspendsWithoutChangingAnything) {
    for (auto [autoOrbit, inputPause] : {std::pair{0, 0}, std::pair{1, 100}, std::pair{2, 0}}) {
        settings.auto_orbit = static_cast<int16_t>(autoOrbit);
        state.inputPause = static_cast<int16_t>(inputPause);
        StartLeg(90);
        orbit.t = 17;
        state.fireworksRunning = 0;
        state.viewChanged = 0;
        const vertexa::Vector3d eye = viewer.positionDouble();
        const OrbitState before = orbit;
        for (int frame = 0; frame < 200; ++frame) EXPECT_EQ(Step(), 0);
        EXPECT_EQ(orbit.t, before.t);
        EXPECT_EQ(orbit.pausing, before.pausing);
        EXPECT_EQ(viewer.positionDouble(), eye);
        EXPECT_EQ(state.viewChanged, 0);
        EXPECT_EQ(state.fireworksRunning, 0);
    }
    // Once the pointer is still again the leg resumes where it stopped.
    settings.auto_orbit = 1;
    state.inputPause = 0;
    Step();
    EXPECT_EQ(orbit.t, 18);
}

}  // namespace
}  // namespace ember
