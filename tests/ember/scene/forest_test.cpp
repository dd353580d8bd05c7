// Trees and ground points on the full-screen layout: the ring and branch
// arithmetic of a planted tree, planting and replanting, a tree cut whole at
// the projection limits, the ground scatter and its window offsets, the empty
// forest and field, drawing and erasing, and the heap failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ember/scene/forest.h"
#include "tests/ember/scene/scene_fixture.h"
#include "tests/support/planes.h"

namespace ember {
namespace {

using vertexa::FixedFromInt;

// Checks the forest and the ground field from planting through to the pixels they light. The
// forest is created first and the ground field second, and ScatterGround has to follow planting
// because it places its points around the feet of the trees. Projection stores screen coordinates
// for the active page, and drawing comes after it, so the tests project before they draw and flip
// the page to cover both. Most cases change the shared settings or viewer and then read the
// records back, or scan the 640 by 350 planes for lit pixels.
class ForestTest : public scenetest::SceneFixture {
  protected:
    ~ForestTest() override {
        // Both pointers may be null here, when a test never called Create or cleared them itself,
        // so the two Destroy functions must accept null.
        DestroyGroundField(ground);
        DestroyForest(forest);
    }
    void Create() {
        forest = CreateForest(links, 30, 500);
        // A failed ASSERT leaves only this helper, not the calling test, so the test body would go
        // on with a null pointer.
        ASSERT_NE(forest, nullptr);
        ground = CreateGroundField(links);
        ASSERT_NE(ground, nullptr);
    }
    Tree& TreeAt(int i) { return *forest->trees[i]; }
    emberfall::testsupport::Pixels Lit(uint32_t base = 0) const {
        return emberfall::testsupport::LitPixels(m.vga, 640, 350, base);
    }
    // Works on the active page only; a test that needs both pages calls it once on each side of a
    // page flip.
    void ProjectAndDraw() {
        ProjectGround(*ground);
        ProjectForest(*forest);
        DrawGround(*ground);
        DrawForest(*forest);
    }

    Forest* forest = nullptr;
    GroundField* ground = nullptr;
};

TEST_F(ForestTest, CreationPlantsThirtyTreesInTheSquareAndSetsTheShape) {
    Create();
    EXPECT_EQ(forest->planted, 30);
    EXPECT_EQ(forest->reproject, (std::array<int16_t, 2>{1, 1}));
    // Raw values are 16.16 fixed point: 0x7333 is 0.45 truncated and 0x180000 is 24. For a height
    // of 40 the ratio gives 18, the level from which the rings are counted.
    EXPECT_EQ(state.treeShape.baseRatio.raw, 0x7333);
    EXPECT_EQ(state.treeShape.levelsNumerator.raw, 0x180000);
    for (int i = 0; i < 30; ++i) {
        const Tree& t = TreeAt(i);
        const vertexa::WorldPoint& foot = t.points[0].world;
        EXPECT_GE(t.height, FixedFromInt(40));
        EXPECT_LE(t.height, FixedFromInt(70));
        EXPECT_EQ(t.height.raw & 0xFFFF, 0);
        EXPECT_EQ(foot.y, 0);
        // The x range is what -500 plus twice a draw from 0 to 499 covers, hence even values
        // ending at 498. For z the open end is the other one: 500 is allowed and -500 is not.
        EXPECT_GE(foot.x, -500);
        EXPECT_LE(foot.x, 498);
        EXPECT_EQ(foot.x % 2, 0);
        EXPECT_GT(foot.z, -500);
        EXPECT_LE(foot.z, 500);
        EXPECT_EQ(t.points[1].world.y, vertexa::FixedToInt(t.height));
    }
}

TEST_F(ForestTest, HeightFortyTreeHasEightRingsOfThreeDroopingBranches) {
    Create();
    Tree& t = TreeAt(0);
    t.height = FixedFromInt(40);
    PlantTree(*forest, t, 10, 0, -20);
    // Heights are truncated to whole units, so 20.6 gives 20 and 38.8 gives 38. The fifth ring
    // would be exactly 31, but the fixed-point ratios fall slightly short of it and it truncates
    // to 30.
    const int rings[] = {20, 23, 25, 28, 30, 33, 36, 38};  // 18 + k x 2.6, jitter 0 at 40
    EXPECT_EQ(t.segments[0], (std::array<uint8_t, 2>{0, 1}));
    // Segment 0 is the trunk on points 0 and 1. Branch k owns points 2k and 2k + 1, up to point
    // 49, and (k - 1) / 3 is its ring, counted from 0 with three branches each.
    for (int k = 1; k <= 24; ++k) {
        const auto& seg = t.segments[static_cast<size_t>(k)];
        EXPECT_EQ(seg[0], 2 * k);
        EXPECT_EQ(seg[1], 2 * k + 1);
        const vertexa::WorldPoint& base = t.points[seg[0]].world;
        const vertexa::WorldPoint& tip = t.points[seg[1]].world;
        EXPECT_EQ(base.x, 10);
        EXPECT_EQ(base.z, -20);
        EXPECT_EQ(base.y, rings[(k - 1) / 3]) << k;
        EXPECT_LT(tip.y, base.y) << k;  // points down by 32 to 48 degrees
        const double dx = tip.x - base.x, dy = tip.y - base.y, dz = tip.z - base.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // 0.8 + 8 x (1 - ringBase / 40) x 1.8 truncated, ringBase 18 + 2.6 per ring below;
        // each axis of the tip is truncated once more.
        const double ringBase = 18 + 2.6 * ((k - 1) / 3);
        // The lowest ring gives 0.8 + 8 x 0.55 x 1.8 = 8.72, so 8; the top ring has ringBase 36.2
        // and gives 2.168, so 2.
        const double expected = std::floor(0.8 + 8 * (1 - ringBase / 40) * 1.8);
        EXPECT_LE(length, expected + 1e-9) << k;
        // Truncating an axis loses less than one unit, so three axes together shorten the branch
        // by less than the square root of 3.
        EXPECT_GE(length, expected - std::sqrt(3.0)) << k;
    }
    EXPECT_NEAR(rings[7], 0.97 * 40, 1.0);
}

TEST_F(ForestTest, ReplantingMovesEveryShownTreeAndKeepsHeights) {
    settings.trees = 5;
    Create();
    std::vector<vertexa::WorldPoint> feet;
    std::vector<vertexa::Fixed> heights;
    for (int i = 0; i < 30; ++i) {
        feet.push_back(TreeAt(i).points[0].world);
        heights.push_back(TreeAt(i).height);
    }
    ReplantTrees(*forest);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(TreeAt(i).height, heights[static_cast<size_t>(i)]);
        // All 30 trees are planted whatever the setting says, but replanting touches only the
        // first settings.trees of them. The rest must keep their feet exactly.
        if (i < 5) {
            EXPECT_NE(TreeAt(i).points[0].world, feet[static_cast<size_t>(i)]) << i;
        } else {
            EXPECT_EQ(TreeAt(i).points[0].world, feet[static_cast<size_t>(i)]) << i;
        }
    }
}

TEST_F(ForestTest, GroundLiesWithin150OfItsTreeAndCountsTreesTimesGround) {
    settings.trees = 7;
    settings.ground = 13;
    Create();
    ScatterGround(*ground, *forest);
    EXPECT_EQ(ground->count, 91);
    EXPECT_EQ(ground->enabled, 1);
    for (int i = 0; i < 7; ++i) {
        const vertexa::WorldPoint& foot = TreeAt(i).points[0].world;
        for (int j = 0; j < 13; ++j) {
            // Points are stored tree by tree, so with 13 per tree those of tree 2 occupy indices
            // 26 to 38.
            const GroundRecord& g = ground->points[static_cast<size_t>(i * 13 + j)];
            EXPECT_LT(std::hypot(g.x - foot.x, g.z - foot.z), 150.0);
        }
    }
}

TEST_F(ForestTest, NoTreesOrNoGroundDisablesTheFieldAndDrawsNothing) {
    for (auto [trees, perTree] : {std::pair{0, 25}, std::pair{5, 0}, std::pair{0, 0}}) {
        settings.trees = static_cast<int16_t>(trees);
        settings.ground = static_cast<int16_t>(perTree);
        Create();
        ScatterGround(*ground, *forest);
        EXPECT_EQ(ground->enabled, 0);
        EXPECT_EQ(ground->count, 0);
        ProjectGround(*ground);
        DrawGround(*ground);
        // With five trees and no ground the forest itself would light pixels, so it is drawn only
        // when it has no trees to show.
        if (trees == 0) {
            ProjectForest(*forest);
            DrawForest(*forest);
        }
        EXPECT_TRUE(Lit().empty()) << trees << " " << perTree;
        DestroyGroundField(ground);
        DestroyForest(forest);
        // Clearing the pointers after freeing keeps the fixture's destructor from freeing the last
        // pair again.
        ground = nullptr;
        forest = nullptr;
    }
}

TEST_F(ForestTest, SettingsAboveTheTableAreKeptInsideIt) {
    settings.trees = 45;
    settings.ground = 80;
    Create();
    EXPECT_EQ(TreesShown(*forest), 30);
    ScatterGround(*ground, *forest);
    // Both settings are limited: 45 trees count as 30 and 80 points per tree as 50, which gives
    // 1500.
    EXPECT_EQ(ground->count, 1500);
}

TEST_F(ForestTest, DrawnForestAndGroundEraseToBlackOnBothPages) {
    Create();
    ScatterGround(*ground, *forest);
    ctx.FlipActivePage();
    ProjectAndDraw();
    ctx.FlipActivePage();
    ProjectAndDraw();
    EXPECT_FALSE(Lit(0).empty());
    EXPECT_FALSE(Lit(scenetest::kPage1Base).empty());
    // Each projection clears only the flag of the page it worked on, so both reach 0 only after
    // the two passes above.
    EXPECT_EQ(forest->reproject, (std::array<int16_t, 2>{0, 0}));
    EXPECT_EQ(ground->reproject, (std::array<int16_t, 2>{0, 0}));
    // The ground colour is the lighting mode's.
    const GroundRecord& g = ground->points[0];
    if (emberfall::testsupport::PlanePixel(m.vga, g.screen[0][0], g.screen[0][1]) != 0 &&
        g.screen[0][0] >= 0) {
        EXPECT_EQ(emberfall::testsupport::PlanePixel(m.vga, g.screen[0][0], g.screen[0][1]), 5);
    }
    EraseForestBothPages(*forest);
    EraseGroundBothPages(*ground);
    EXPECT_TRUE(Lit(0).empty());
    EXPECT_TRUE(Lit(scenetest::kPage1Base).empty());
}

TEST_F(ForestTest, OnlyAMarkedPageIsProjectedAgain) {
    Create();
    ScatterGround(*ground, *forest);
    ProjectAndDraw();
    const int16_t page = ctx.activePage();
    // 1234 lies beyond the 640-pixel width and serves as a marker: it survives while the page's
    // flag is clear and is replaced once the page is marked.
    TreeAt(0).points[0].screen[page].x = 1234;  // what a new projection would overwrite
    ground->points[0].screen[page][0] = 1234;
    ProjectGround(*ground);
    ProjectForest(*forest);
    EXPECT_EQ(TreeAt(0).points[0].screen[page].x, 1234);
    EXPECT_EQ(ground->points[0].screen[page][0], 1234);
    MarkForReprojection(*forest);
    MarkForReprojection(*ground);
    ProjectGround(*ground);
    ProjectForest(*forest);
    EXPECT_NE(TreeAt(0).points[0].screen[page].x, 1234);
    EXPECT_NE(ground->points[0].screen[page][0], 1234);
}

TEST_F(ForestTest, GroundScreenPairsCarryTheWindowsTopLeft) {
    Create();
    ScatterGround(*ground, *forest);
    ctx.SelectWindow(3);  // (267, 4)-(635, 110)
    viewer.SetZoom(settings.zoom);
    ProjectGround(*ground);
    const int16_t page = ctx.activePage();
    int visible = 0;
    for (int i = 0; i < ground->count; ++i) {
        const GroundRecord& g = ground->points[static_cast<size_t>(i)];
        int16_t x = 0, y = 0;
        // The viewer answers relative to the window, while the record holds full-screen
        // coordinates. A point at (100, 50) in this window is stored as (367, 54).
        if (viewer.ProjectGroundPoint({g.x, g.z}, x, y) == 0) {
            EXPECT_LT(g.screen[page][0], 267);  // marked, and never inside the window
            continue;
        }
        ++visible;
        EXPECT_EQ(g.screen[page][0], x + 267);
        EXPECT_EQ(g.screen[page][1], y + 4);
    }
    // Without this the test would also pass if every point had been rejected and no offset
    // compared.
    EXPECT_GT(visible, 0);
}

TEST_F(ForestTest, ATreeWhoseFootLeavesTheProjectionLimitsVanishesWhole) {
    Create();
    // Only tree 0 is now projected and drawn, so a lit pixel could not come from another tree.
    settings.trees = 1;
    Tree& t = TreeAt(0);
    t.height = FixedFromInt(70);
    // Eye at 60 looking level along minus z; the tree comes closer until its
    // foot falls outside the limits while branch ends are still in the window.
    viewer.SetPosition(0, 60, 0);
    viewer.SetTarget(0, 60, -100);
    viewer.LookAtTarget();
    viewer.BuildMatrix();
    bool found = false;
    for (int z = -200; z < 0 && !found; ++z) {
        PlantTree(*forest, t, 0, 0, z);
        vertexa::ProjectedPoint foot, top;
        viewer.ProjectPoint(t.points[0].world, foot);
        viewer.ProjectPoint(t.points[1].world, top);
        // A tree with both trunk ends projected is drawn as usual, so only positions where one end
        // fails are of interest.
        if (foot.visible != 0 && top.visible != 0) continue;
        for (int i = 2; i < 50; ++i) {
            vertexa::ProjectedPoint p;
            if (viewer.ProjectPoint(t.points[i].world, p) != 0 && p.x >= 0 && p.x < 640 &&
                p.y >= 0 && p.y < 350) {
                // Setting the flag ends the search before the next PlantTree, so the tree stays at
                // the position that met the condition.
                found = true;
            }
        }
    }
    ASSERT_TRUE(found);
    MarkForReprojection(*forest);
    ProjectForest(*forest);
    EXPECT_EQ(forest->visible[0], 0);
    DrawForest(*forest);
    EXPECT_TRUE(Lit().empty());
}

TEST_F(ForestTest, EveryFailedAllocationReportsOutOfMemory) {
    const size_t before = rt().BlocksInUse();
    struct Case {
        long succeed;
        bool forest;
        int16_t planted;
    };
    // The forest takes two blocks before its first tree, so n successful allocations leave n - 2
    // trees planted: 12 gives 10, and 31 gives 29 with the thirtieth failing.
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 0}, Case{2, true, 0}, Case{12, true, 10},
                          Case{31, true, 29}}) {
        fatal.messages.clear();
        rt().FailAllocationsAfter(c.succeed);
        Forest* f = CreateForest(links, 30, 500);
        // Turns the forced failures off again, so that the checks and later allocations run
        // normally.
        rt().FailAllocationsAfter(-1);
        EXPECT_EQ(f != nullptr, c.forest) << c.succeed;
        if (f != nullptr) {
            EXPECT_EQ(f->planted, c.planted) << c.succeed;
        }
        EXPECT_EQ(fatal.messages, (std::vector<std::string>{"Out of memory"})) << c.succeed;
        DestroyForest(f);
        // A partly built forest must give back every block it had obtained, and a null one must
        // leave the count unchanged.
        EXPECT_EQ(rt().BlocksInUse(), before);
    }
    fatal.messages.clear();
    rt().FailAllocationsAfter(0);
    EXPECT_EQ(CreateGroundField(links), nullptr);
    rt().FailAllocationsAfter(-1);
    EXPECT_EQ(fatal.messages, (std::vector<std::string>{"Out of memory"}));
}

}  // namespace
}  // namespace ember
