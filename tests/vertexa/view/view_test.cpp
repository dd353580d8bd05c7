// The viewer: the three forms of position and target kept in step, heading and
// pitch from the direction, the matrices, the focal lengths of both layouts,
// the motion steps, and the integer, ground and Fixed projections with their
// truncations and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "vertexa/view/viewer.h"

namespace vertexa {
namespace {

struct RecordingFatal : FatalSink {
    std::vector<std::string> messages;
    void Fatal(const char* message) override { messages.emplace_back(message); }
};

// A viewer over the panel layout's scene window (640 x 336, aspect 1:1).
class ViewerTest : public ::testing::Test {
  protected:
    ViewerTest() {
        draw.clip = {0, 0, 639, 335};
        draw.innerClip = {1, 1, 638, 334};
        viewer.SetZoom(50);
    }

    // Looking from the origin along minus z with an upright view.
    void LookFromOriginAlongMinusZ() {
        viewer.SetPosition(0, 0, 0);
        viewer.BuildMatrix();
    }

    void ExpectFormsAgree(const Viewer& v) {
        const Vector3d& d = v.positionDouble();
        EXPECT_EQ(v.position(),
                  (WorldPoint{IntFromDouble(d.x), IntFromDouble(d.y), IntFromDouble(d.z)}));
        EXPECT_EQ(v.positionFixed(),
                  (Point3{FixedFromDouble(d.x), FixedFromDouble(d.y), FixedFromDouble(d.z)}));
    }

    platform::Machine machine;
    DrawState draw;
    RecordingFatal fatal;
    Viewer viewer{draw, machine.runtime, fatal};
};

TEST_F(ViewerTest, ConstructionStartsAtZoom50WithNothingVisible) {
    DrawState initial;  // the clip rectangle before graphics open: 301 x 201
    Viewer fresh(initial, machine.runtime, fatal);
    EXPECT_TRUE(fatal.messages.empty());
    EXPECT_NE(fresh.vectorMath(), nullptr);
    EXPECT_EQ(fresh.zoom(), 50.0f);
    EXPECT_EQ(fresh.centreX(), 150);
    EXPECT_EQ(fresh.centreY(), 100);
    EXPECT_EQ(fresh.focalX(), 200);
    EXPECT_EQ(fresh.position(), WorldPoint{});
    EXPECT_EQ(fresh.heading(), 0);
    // The matrices stay zero until BuildMatrix, so every depth is 0.
    ProjectedPoint out{1, 1, 1};
    EXPECT_EQ(fresh.ProjectPoint({0, 0, -100}, out), 0);
    EXPECT_EQ(out.visible, 0);
    EXPECT_EQ(fresh.ProjectFixedPoint({Fixed{0}, Fixed{0}, FixedFromInt(-100)}, out), 0);
}

TEST_F(ViewerTest, SetZoomFocalLengthsAndCentreForEachWindow) {
    const struct {
        ClipRect clip;
        int16_t aspectX, aspectY, zoom;
        int32_t focalX, focalY, focalXFixed;
        int16_t centreX, centreY;
    } cases[] = {
        // Panel layout: aspect set to 1:1.
        {{0, 0, 639, 335}, 1, 1, 50, 200, 200, 200 << 16, 320, 168},
        {{0, 0, 639, 335}, 1, 1, 150, 600, 600, 600 << 16, 320, 168},
        // Full-screen layout: pixels taller than wide, focal x = 4 x zoom x 1.2903.
        {{0, 0, 639, 349}, 7750, 10000, 50, 258, 200, 16912516, 320, 175},
        {{0, 0, 639, 349}, 7750, 10000, 120, 619, 480, 40590039, 320, 175},
        // The help window's scene: the centre is window-relative.
        {{4, 10, 320, 325}, 1, 1, 50, 200, 200, 200 << 16, 158, 158},
        // A window higher than wide scales by its height instead.
        {{0, 0, 99, 199}, 1, 1, 50, 50, 50, 50 << 16, 50, 100},
    };
    for (const auto& c : cases) {
        draw.clip = c.clip;
        draw.aspectX = c.aspectX;
        draw.aspectY = c.aspectY;
        viewer.SetZoom(c.zoom);
        SCOPED_TRACE(testing::Message()
                     << c.clip.right << "x" << c.clip.bottom << " zoom " << c.zoom);
        EXPECT_EQ(viewer.focalX(), c.focalX);
        EXPECT_EQ(viewer.focalY(), c.focalY);
        EXPECT_EQ(viewer.focalXFixed().raw, c.focalXFixed);
        EXPECT_EQ(viewer.focalYFixed().raw, c.focalY << 16);
        EXPECT_EQ(viewer.centreX(), c.centreX);
        EXPECT_EQ(viewer.centreY(), c.centreY);
        EXPECT_EQ(viewer.centreXFixed(), FixedFromInt(c.centreX));
        EXPECT_EQ(viewer.centreYFixed(), FixedFromInt(c.centreY));
        EXPECT_EQ(viewer.screenLimit(), FixedFromInt(1000));
    }
}

TEST_F(ViewerTest, SetZoomWithoutPositiveValueKeepsZoomButFollowsTheWindow) {
    viewer.SetZoom(100);
    for (int16_t keep : {int16_t{0}, int16_t{-5}}) {
        draw.clip = {0, 0, 639, 349};
        draw.aspectX = 7750;
        draw.aspectY = 10000;
        viewer.SetZoom(keep);
        EXPECT_EQ(viewer.zoom(), 100.0f);
        EXPECT_EQ(viewer.focalX(), 516);
        EXPECT_EQ(viewer.centreY(), 175);
        draw.clip = {0, 0, 639, 335};
        draw.aspectX = draw.aspectY = 1;
        viewer.SetZoom(keep);
        EXPECT_EQ(viewer.focalX(), 400);
        EXPECT_EQ(viewer.centreY(), 168);
    }
}

TEST_F(ViewerTest, BuildMatrixTruncatesTheScaledElements) {
    LookFromOriginAlongMinusZ();
    EXPECT_EQ(viewer.matrix(), (Matrix3<int32_t>{{{1024, 0, 0}, {0, -1024, 0}, {0, 0, -1024}}}));

    // Pitch 30 degrees up: cos is 56756/65536 = 0.866028, times 1024 = 886.81.
    viewer.SetTarget(0, 0, -1);
    viewer.SetPosition(0, 0, 0);
    viewer.SetTarget(0, 1, -std::sqrt(3.0));
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.pitch(), 300);
    ASSERT_EQ(viewer.heading(), 0);
    viewer.BuildMatrix();
    EXPECT_EQ(viewer.matrix(), (Matrix3<int32_t>{{{1024, 0, 0}, {0, -886, -512}, {0, 512, -886}}}));
    EXPECT_EQ(viewer.matrixFixed()[1][1].raw, -56756);
    EXPECT_EQ(viewer.matrixDouble()[2][2], -56756.0 / 65536.0);

    // Heading 90 degrees: the view direction is plus x.
    viewer.SetTarget(10, 0, 0);
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.heading(), 900);
    viewer.BuildMatrix();
    EXPECT_EQ(viewer.matrix(), (Matrix3<int32_t>{{{0, 0, 1024}, {0, -1024, 0}, {1024, 0, 0}}}));
}

// Heading 30 and pitch 45 degrees: cos and sin of the heading are 56756 and
// 32768, both of the pitch 46341. 32768 x 46341 / 65536 is 23170.5, a tie that
// rounds toward plus infinity, so the signs each product carries decide it:
// (-sB x sA) is -23170, which row 1 negates to 23170; (-sB) x (-cA) is 23171.
TEST_F(ViewerTest, BuildMatrixRoundsEachProductWithItsOwnSigns) {
    viewer.SetPosition(0, 0, 0);
    viewer.SetTarget(0, 1, -1);
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.pitch(), 450);
    viewer.Turn(300);
    viewer.BuildMatrix();
    Matrix3<int32_t> raw{};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) raw[r][c] = viewer.matrixFixed()[r][c].raw;
    }
    EXPECT_EQ(
        raw,
        (Matrix3<int32_t>{{{56756, 0, 32768}, {23170, -46341, -40133}, {23171, 46341, -40133}}}));
    EXPECT_EQ(viewer.matrix(),
              (Matrix3<int32_t>{{{886, 0, 512}, {362, -724, -627}, {362, 724, -627}}}));
}

TEST_F(ViewerTest, ProjectPointOfTheUprightView) {
    LookFromOriginAlongMinusZ();
    const struct {
        WorldPoint p;
        uint8_t visible;
        int16_t x, y;
    } cases[] = {
        {{0, 0, -100}, 1, 320, 168},    // on the axis: the window centre
        {{10, 0, -100}, 1, 340, 168},   // depth 12800, 200 x 1280 / 12800 = 20
        {{0, 10, -100}, 1, 320, 148},   // above the centre line lands above row 168
        {{0, 0, 100}, 0, 0, 0},         // behind the viewer
        {{5, 5, 0}, 0, 0, 0},           // depth 0
        {{-1, 0, -300}, 1, 320, 168},   // -0.67 truncates toward zero, not down
        {{-2, 0, -300}, 1, 319, 168},   // -1.33 gives -1
        {{339, 0, -100}, 1, 998, 168},  // just inside the limit
        {{340, 0, -100}, 0, 0, 0},      // screen x exactly 1000
        {{-659, 0, -100}, 1, -998, 168},
        {{-660, 0, -100}, 0, 0, 0},  // screen x exactly -1000
        {{0, -415, -100}, 1, 320, 998},
        {{0, -416, -100}, 0, 0, 0},  // screen y exactly 1000
    };
    for (const auto& c : cases) {
        ProjectedPoint out{7, 7, 7};
        uint8_t visible = viewer.ProjectPoint(c.p, out);
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(out.visible, c.visible);
        if (c.visible == 0) continue;
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
    }
}

TEST_F(ViewerTest, ProjectPointShiftsArithmeticallyAndDividesTowardZero) {
    viewer.SetPosition(0, 0, 0);
    viewer.SetTarget(0, 1, -std::sqrt(3.0));
    viewer.LookAtTarget();
    viewer.BuildMatrix();  // rows (1024,0,0), (0,-886,-512), (0,512,-886)
    ProjectedPoint out;
    // depth = 512 >> 3 = 64; ny = -886 >> 3 = -111 (not -110);
    // 200 x -111 / 64 = -346.875 gives -346 (not -347); + 168 = -178.
    ASSERT_EQ(viewer.ProjectPoint({0, 1, 0}, out), 1);
    EXPECT_EQ(out.x, 320);
    EXPECT_EQ(out.y, -178);
    // Looking up 30 degrees, a point straight ahead at eye level is below centre.
    ASSERT_EQ(viewer.ProjectPoint({0, 0, -100}, out), 1);
    EXPECT_EQ(out.y, 168 + 200 * 6400 / 11075);
}

TEST_F(ViewerTest, ProjectGroundPointMarksInvisiblePointsInBit15) {
    LookFromOriginAlongMinusZ();
    int16_t x = 123, y = 77;
    EXPECT_EQ(viewer.ProjectGroundPoint({10, -100}, x, y), 1);
    EXPECT_EQ(x, 340);
    EXPECT_EQ(y, 168);

    x = 123;
    y = 77;
    EXPECT_EQ(viewer.ProjectGroundPoint({0, 100}, x, y), 0);
    EXPECT_EQ(static_cast<uint16_t>(x), 0x8000 | 123);
    EXPECT_LT(x, 0);
    EXPECT_EQ(y, 77);

    // A ground point under a raised viewer projects below the centre line.
    viewer.SetPosition(0, 50, 0);
    EXPECT_EQ(viewer.ProjectGroundPoint({0, -100}, x, y), 1);
    EXPECT_EQ(y, 168 + 100);
}

TEST_F(ViewerTest, ProjectFixedPointTruncatesAndNeedsDepthAboveOne) {
    LookFromOriginAlongMinusZ();
    const struct {
        Point3 p;
        uint8_t visible;
        int16_t x, y;
    } cases[] = {
        {{Fixed{0}, Fixed{0}, FixedFromInt(-100)}, 1, 320, 168},
        // 10 / 100 is 6553 units; x 200 is 19.998: the Fixed path gives 339.
        {{FixedFromInt(10), Fixed{0}, FixedFromInt(-100)}, 1, 339, 168},
        {{FixedFromInt(-10), FixedFromInt(10), FixedFromInt(-100)}, 1, 300, 148},
        {{Fixed{0}, Fixed{0}, FixedFromInt(-1)}, 0, 0, 0},  // depth exactly 1.0
        {{Fixed{0}, Fixed{0}, Fixed{-0x10001}}, 1, 320, 168},
        {{Fixed{0}, Fixed{0}, FixedFromInt(100)}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ProjectedPoint out{7, 7, 7};
        SCOPED_TRACE(testing::Message() << c.p.x.raw << "," << c.p.y.raw << "," << c.p.z.raw);
        EXPECT_EQ(viewer.ProjectFixedPoint(c.p, out), c.visible);
        EXPECT_EQ(out.visible, c.visible);
        if (c.visible == 0) continue;
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
    }
}

TEST_F(ViewerTest, ProjectFixedPointLimitsAreExclusive) {
    draw.clip = {0, 0, 599, 399};  // centre (300, 200), focal lengths 200
    viewer.SetZoom(0);
    LookFromOriginAlongMinusZ();
    const Fixed z = FixedFromInt(-2);
    const struct {
        Point3 p;
        uint8_t visible;
    } cases[] = {
        {{FixedFromInt(7), Fixed{0}, z}, 0},         // x = 300 + 3.5 x 200 = 1000
        {{Fixed{7 * 65536 - 1}, Fixed{0}, z}, 1},    // x just under 1000
        {{FixedFromInt(-13), Fixed{0}, z}, 0},       // x = 300 - 1300 = -1000
        {{Fixed{-13 * 65536 + 1}, Fixed{0}, z}, 1},  //
        {{Fixed{0}, FixedFromInt(-8), z}, 0},        // y = 200 + 4 x 200 = 1000
        {{Fixed{0}, Fixed{-8 * 65536 + 1}, z}, 1},   //
        {{Fixed{0}, FixedFromInt(12), z}, 0},        // y = 200 - 1200 = -1000
    };
    for (const auto& c : cases) {
        ProjectedPoint out;
        EXPECT_EQ(viewer.ProjectFixedPoint(c.p, out), c.visible) << c.p.x.raw << "," << c.p.y.raw;
    }
    ProjectedPoint out;
    ASSERT_EQ(viewer.ProjectFixedPoint({Fixed{7 * 65536 - 1}, Fixed{0}, z}, out), 1);
    EXPECT_EQ(out.x, 999);
}

TEST_F(ViewerTest, LookAtTargetHeadingAndPitchFromTheDirection) {
    const struct {
        Vector3d target;
        Angle heading, pitch;
    } cases[] = {
        {{0, 0, -100}, 0, 0},       {{100, 0, 0}, 900, 0},       {{0, 0, 100}, 1800, 0},
        {{-100, 0, 0}, 2700, 0},    {{100, 0, -100}, 450, 0},    {{0, 100, -100}, 0, 450},
        {{0, -100, -100}, 0, 3150}, {{-300, 0, -1000}, 3434, 0},  // -166.99 truncates to -166
    };
    for (const auto& c : cases) {
        viewer.SetPosition(0, 0, 0);
        viewer.SetTarget(c.target.x, c.target.y, c.target.z);
        viewer.LookAtTarget();
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.y << "," << c.target.z);
        EXPECT_EQ(viewer.heading(), c.heading);
        EXPECT_EQ(viewer.pitch(), c.pitch);
        EXPECT_EQ(viewer.direction(), c.target);
        EXPECT_EQ(viewer.distance(), std::hypot(c.target.x, c.target.z));
    }
}

TEST_F(ViewerTest, LookAtTargetKeepsHeadingWhenOnlyHeightChanges) {
    // Target straight above: pitch 900 and the heading that was there before.
    viewer.Turn(123);
    viewer.SetTarget(0, 100, 0);
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.pitch(), 900);
    EXPECT_EQ(viewer.heading(), 123);

    // A level target at plus x, a turn by hand, then a change of height only.
    viewer.SetTarget(100, 0, 0);
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.heading(), 900);
    viewer.Turn(100);
    viewer.Raise(50);
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.heading(), 1000);
    EXPECT_EQ(viewer.pitch(), 3600 - 265);  // atan(-50 / 100) = -26.57 degrees

    // An unchanged direction changes nothing, not even the stored distance.
    viewer.Turn(5);
    viewer.Distance();
    double full = viewer.distance();
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.heading(), 1005);
    EXPECT_EQ(viewer.distance(), full);
}

TEST_F(ViewerTest, DistancesMeasureTheStoredDirection) {
    viewer.SetPosition(0, 0, 0);
    viewer.SetTarget(3, 12, 4);
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.HorizontalDistance(), 5.0);
    EXPECT_EQ(viewer.distance(), 5.0);
    EXPECT_EQ(viewer.Distance(), 13.0);
    EXPECT_EQ(viewer.distance(), 13.0);
    // Not recomputed from position and target until the next LookAtTarget.
    viewer.SetPosition(100, 100, 100);
    EXPECT_EQ(viewer.Distance(), 13.0);
}

TEST_F(ViewerTest, OrbitByZeroReturnsTheBearingAndBarelyMoves) {
    viewer.SetPosition(300, 34, 1000);
    viewer.SetTarget(0, 34, 0);
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.heading(), 3434);  // -16.699 degrees truncated to -16.6
    Vector3d before = viewer.positionDouble();
    EXPECT_EQ(viewer.Orbit(0), 1634);
    const Vector3d& after = viewer.positionDouble();
    EXPECT_EQ(after.y, before.y);
    EXPECT_NEAR(std::hypot(after.x, after.z), std::hypot(before.x, before.z), 1e-9);
    double moved = std::atan2(before.x, before.z) - std::atan2(after.x, after.z);
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, kRadiansPerTenth);  // less than the tenth of a degree truncated
    EXPECT_EQ(viewer.position().x, 298);
    EXPECT_EQ(viewer.position().z, 1000);
    ExpectFormsAgree(viewer);
    EXPECT_EQ(viewer.heading(), 3434);  // the heading is the caller's to update
}

TEST_F(ViewerTest, OrbitByAQuarterTurn) {
    viewer.SetPosition(0, 34, 1000);
    viewer.SetTarget(0, 375, 0);
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.Orbit(900), 1800);
    EXPECT_EQ(viewer.position(), (WorldPoint{-1000, 34, 0}));
    EXPECT_NEAR(viewer.positionDouble().x, -1000.0, 1e-9);
    EXPECT_NEAR(viewer.positionDouble().z, 0.0, 1e-9);
    ExpectFormsAgree(viewer);
    // Facing the target again turns the heading by the quarter, less the
    // truncation of 89.99999999999999 degrees (z is 1.8e-13, not 0).
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.heading(), 899);
    // Orbiting back by the same amount returns the viewer to its start.
    EXPECT_EQ(viewer.Orbit(-899), 2699);
    EXPECT_EQ(viewer.position(), (WorldPoint{0, 34, 1000}));
}

TEST_F(ViewerTest, TurnAndNormalizeAngles) {
    viewer.Turn(-10);
    EXPECT_EQ(viewer.heading(), 3590);
    viewer.Turn(20);
    EXPECT_EQ(viewer.heading(), 10);
    viewer.Turn(3590);
    EXPECT_EQ(viewer.heading(), 0);
}

TEST_F(ViewerTest, RaiseAndLowerMoveAllThreeForms) {
    viewer.SetPosition(0, 10, 0);
    viewer.Raise(5);
    EXPECT_EQ(viewer.position().y, 15);
    EXPECT_EQ(viewer.positionDouble().y, 15.0);
    EXPECT_EQ(viewer.positionFixed().y.raw, 0xF0000);
    viewer.Lower(20);
    EXPECT_EQ(viewer.position().y, -5);
    EXPECT_EQ(viewer.positionDouble().y, -5.0);
    EXPECT_EQ(viewer.positionFixed().y.raw, -0x50000);
}

TEST_F(ViewerTest, SetPositionAndTargetKeepThreeForms) {
    viewer.SetPosition(-2.5, 1.2 / 65536.0, 1000.75);
    EXPECT_EQ(viewer.position(), (WorldPoint{-2, 0, 1000}));
    EXPECT_EQ(viewer.positionFixed(), (Point3{Fixed{-0x28000 + 1}, Fixed{1}, Fixed{65585152}}));
    viewer.SetTarget(0, 375.5, -0.5);
    EXPECT_EQ(viewer.target(), (WorldPoint{0, 375, 0}));
    EXPECT_EQ(viewer.targetFixed(), (Point3{Fixed{0}, Fixed{0x1778000}, Fixed{-32767}}));
    EXPECT_EQ(viewer.targetDouble(), (Vector3d{0, 375.5, -0.5}));
}

TEST_F(ViewerTest, MoveForwardStepsAlongTheLineOfSight) {
    viewer.SetPosition(0, 0, 1000);
    viewer.SetTarget(0, 0, 0);
    viewer.LookAtTarget();
    viewer.MoveForward(250);
    EXPECT_EQ(viewer.step(), (Vector3d{0, 0, -250}));
    EXPECT_EQ(viewer.position(), (WorldPoint{0, 0, 750}));
    ExpectFormsAgree(viewer);
    EXPECT_EQ(viewer.target(), (WorldPoint{0, 0, 0}));
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.Distance(), 750.0);

    // Backwards, seen at a heading of 90 degrees: the step is along minus x.
    viewer.SetPosition(-500, 0, 0);
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.heading(), 900);
    viewer.MoveForward(-100);
    EXPECT_EQ(viewer.position(), (WorldPoint{-600, 0, 0}));

    // Looking 30 degrees down: the vertical part is sin(-30) = -0.5 exactly.
    viewer.SetPosition(0, 0, 0);
    viewer.SetTarget(0, -1, -std::sqrt(3.0));
    viewer.LookAtTarget();
    ASSERT_EQ(viewer.pitch(), 3300);
    viewer.StepAlongView(100);
    EXPECT_EQ(viewer.step().y, -50.0);
    EXPECT_EQ(viewer.step().z, -56756.0 * 100 / 65536.0);
}

TEST_F(ViewerTest, PolarStepAndOffsetPointUseTheTableAndTruncate) {
    viewer.PolarStep(1000, 0, 450);
    EXPECT_EQ(viewer.step().x, 46341.0 * 1000 / 65536.0);
    EXPECT_EQ(viewer.step().y, 0.0);
    EXPECT_EQ(viewer.step().z, -46341.0 * 1000 / 65536.0);

    const struct {
        Angle heading, elevation;
        int32_t length;
        WorldPoint to;
    } cases[] = {
        {900, 0, 50, {60, 20, 30}},
        {450, 0, 100, {80, 20, -40}},  // 70.71 and -70.71 truncate toward zero
        {0, 900, 100, {10, 120, 30}},
        {1800, 0, 7, {10, 20, 37}},
        {2700, 3150, 100, {-60, -50, 30}},  // cos 45 x 100 = 70.71, sin -45 x 100
    };
    const WorldPoint from{10, 20, 30};
    for (const auto& c : cases) {
        WorldPoint to;
        viewer.OffsetPoint(from, to, c.heading, c.elevation, c.length);
        EXPECT_EQ(to, c.to) << c.heading << " " << c.elevation;
    }
}

TEST(ViewerMemory, VectorMathLivesOnTheProgramHeapUntilTheViewerGoes) {
    platform::Machine machine;
    DrawState draw;
    RecordingFatal fatal;
    const size_t before = machine.runtime.BlocksInUse();
    {
        Viewer viewer(draw, machine.runtime, fatal);
        EXPECT_EQ(machine.runtime.BlocksInUse(), before + 1);
    }
    EXPECT_EQ(machine.runtime.BlocksInUse(), before);
    EXPECT_TRUE(fatal.messages.empty());
}

TEST(ViewerMemory, FailedVectorMathReportsAndStaysUsable) {
    platform::Machine machine;
    DrawState draw;
    RecordingFatal fatal;
    machine.runtime.FailAllocationsAfter(0);
    Viewer viewer(draw, machine.runtime, fatal);
    machine.runtime.FailAllocationsAfter(-1);
    EXPECT_EQ(fatal.messages, std::vector<std::string>{"Mem:vvect"});
    EXPECT_EQ(viewer.vectorMath(), nullptr);
    viewer.SetTarget(3, 0, 4);
    viewer.LookAtTarget();
    EXPECT_EQ(viewer.Distance(), 5.0);
}

}  // namespace
}  // namespace vertexa
