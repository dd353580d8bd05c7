// Planting, projecting, drawing and erasing the trees, and scattering,
// projecting and drawing the ground points. Planting and scattering are set-up
// work (Fixed quotients, the viewer's double direction steps); the per-frame
// paths draw and erase from stored coordinates and project only marked pages.
#include "ember/scene/forest.h"

#include <algorithm>

#include "ember/scene/random.h"
#include "platform/pc.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"

namespace ember {

using vertexa::Fixed;
using vertexa::FixedDiv;
using vertexa::FixedFromInt;
using vertexa::FixedMul;
using vertexa::FixedToInt;

namespace {

constexpr TreeShape kTreeShape{Fixed{0x7333}, Fixed{0x1CCCD}, Fixed{0x51F},  Fixed{0x3333},
                               Fixed{0x7AE},  Fixed{0x30000}, Fixed{0x3333}, Fixed{0x180000}};

constexpr int16_t kBranches = 24;
constexpr int16_t kBranchesPerRing = 3;
constexpr int16_t kSpreadX = 500;
constexpr int16_t kGroundRadius = 150;

constexpr int16_t I16(int v) {
    return static_cast<int16_t>(v);
}

platform::Runtime& Rt(const SceneLinks& links) {
    return links.pc.runtime;
}

int16_t Page(const vertexa::DisplayContext& ctx) {
    return ctx.activePage() & 1;
}

Tree& TreeAt(const Forest& forest, int i) {
    return *forest.trees[i];
}

// x across the planting square and z along its depth, x drawn first.
void PlantAtRandom(Forest& forest, Tree& tree) {
    platform::Runtime& rt = Rt(forest.links);
    // x comes out even, from -500 to 498, and z runs in twos from spreadZ down to 2 - spreadZ.
    // spreadZ has to fit in 16 bits, because only the bound given to random is narrowed.
    const int32_t x = random(rt, kSpreadX) * 2 - kSpreadX;
    const int32_t z = forest.spreadZ - random(rt, I16(forest.spreadZ)) * 2;
    PlantTree(forest, tree, x, 0, z);
}

// Frees by planted rather than by capacity, so a forest whose allocation stopped part way is
// released correctly. Clearing the pointer and the count lets it run again on an emptied forest,
// as AllocateTrees does before its first allocation.
void FreeTrees(Forest& forest) {
    platform::Runtime& rt = Rt(forest.links);
    if (forest.trees != nullptr) {
        for (int i = 0; i < forest.planted; ++i) rt.Delete(forest.trees[i]);
        rt.free(forest.trees);
    }
    forest.trees = nullptr;
    forest.planted = 0;
}

// Drawing and erasing share this walk over the stored screen points; erasing passes colour 0 for
// both colours. An erase covers the old lines only while those points are unchanged, so it has to
// come before ProjectTree on the same page.
void TreeSegments(Tree& tree, int16_t colour, int16_t trunkColour, int16_t page) {
    for (int k = 0; k < Tree::kSegments; ++k) {
        const vertexa::ProjectedPoint& a = tree.points[tree.segments[k][0]].screen[page];
        const vertexa::ProjectedPoint& b = tree.points[tree.segments[k][1]].screen[page];
        if (a.visible == 0 || b.visible == 0) continue;
        vertexa::DrawLine(tree.display, a.x, a.y, b.x, b.y, k == 0 ? trunkColour : colour, 0);
    }
}

int16_t GroundPerTree(const GroundField& ground) {
    // With at most 50 points for each of at most 30 trees, the highest index ScatterGround reaches
    // is 29 x 50 + 49 = 1499, the last of the 1500 records.
    return std::clamp<int16_t>(ground.links.settings.ground, 0, GroundField::kMaxPerTree);
}

void GroundPoints(GroundField& ground, int16_t colour) {
    if (ground.enabled == 0) return;
    vertexa::DisplayContext& ctx = ground.links.view.display;
    const int16_t page = Page(ctx);
    // The list is read in place: it starts at the first record's coordinates for this page and
    // steps 12 bytes, one whole record, to the next pair, passing over the world position and the
    // other page's pair.
    vertexa::DrawPointList(ctx, ground.points[0].screen[page].data(), ground.count,
                           sizeof(GroundRecord), colour);
}

}  // namespace

Forest* CreateForest(const SceneLinks& links, int16_t capacity, int32_t spreadZ) {
    Forest* forest = Rt(links).New<Forest>(links);
    if (forest == nullptr) {
        links.fatal.Fatal(kOutOfMemory);
        return nullptr;
    }
    forest->capacity = std::clamp<int16_t>(capacity, 0, Forest::kMaxTrees);
    forest->spreadZ = spreadZ;
    // Has to be set before AllocateTrees, since PlantTree reads the shape back from the shared
    // scene state.
    links.state.treeShape = kTreeShape;
    AllocateTrees(*forest);
    MarkForReprojection(*forest);
    return forest;
}

void DestroyForest(Forest* forest) {
    if (forest == nullptr) return;
    FreeTrees(*forest);
    Rt(forest->links).Delete(forest);
}

void AllocateTrees(Forest& forest) {
    platform::Runtime& rt = Rt(forest.links);
    FreeTrees(forest);
    forest.trees =
        static_cast<Tree**>(rt.calloc(static_cast<size_t>(forest.capacity), sizeof(Tree*)));
    if (forest.trees == nullptr) {
        forest.links.fatal.Fatal(kOutOfMemory);
        return;
    }
    reseed(rt);
    for (int i = 0; i < forest.capacity; ++i) {
        Tree* tree = rt.New<Tree>(forest.links.view);
        if (tree == nullptr) {
            forest.links.fatal.Fatal(kOutOfMemory);
            return;
        }
        // Gives 40 to 70. The height must be known before planting, as PlantTree scales the branch
        // measures from it.
        tree->height = FixedFromInt(random(rt, 31) + 40);
        forest.trees[i] = tree;
        // Counted as soon as it is stored, so if a later tree cannot be allocated, the ones so far
        // are still shown and freed.
        forest.planted = I16(forest.planted + 1);
        PlantAtRandom(forest, *tree);
    }
}

// Only the trees now shown move, and they keep their heights. The page marks are left alone, so
// the screen points stay those of the old positions until both pages are marked and projected
// again.
void ReplantTrees(Forest& forest) {
    const int16_t shown = TreesShown(forest);
    for (int i = 0; i < shown; ++i) PlantAtRandom(forest, TreeAt(forest, i));
}

int16_t TreesShown(const Forest& forest) {
    return std::clamp<int16_t>(forest.links.settings.trees, 0, forest.planted);
}

void PlantTree(Forest& forest, Tree& tree, int32_t x, int32_t y, int32_t z) {
    platform::Runtime& rt = Rt(forest.links);
    const TreeShape& shape = forest.links.state.treeShape;
    const Fixed h = tree.height;
    auto& p = tree.points;
    p[0].world = {x, y, z};
    p[1].world = {x, y + FixedToInt(h), z};
    tree.segments[0] = {0, 1};

    Fixed ringBase = FixedMul(h, shape.baseRatio);
    const Fixed lengthBase = FixedMul(h, shape.lengthBase);
    const Fixed lengthSpan = FixedMul(h, shape.lengthRatio);
    const Fixed rings = FixedDiv(shape.levelsNumerator, shape.levelsDivisor);
    const Fixed ringStep = FixedDiv(h - FixedMul(h, shape.topRatio) - ringBase, rings);
    const Fixed jitter = FixedMul(ringStep, shape.jitterRatio);

    int16_t inRing = 0;
    vertexa::Angle heading = random(rt, 3600);
    size_t next = 2;
    for (int k = 1; k <= kBranches; ++k) {
        const vertexa::WorldPoint& foot = p[0].world;
        p[next].world = {foot.x, foot.y + FixedToInt(ringBase + ringStep), foot.z};
        // Angles are in tenths of a degree, so this is 312.0 to 328.0, or 32 to 48 degrees below
        // the horizontal.
        const auto elevation = I16(random(rt, 161) - 80 + 3200);
        // Branches shorten up the tree: the variable part of the length shrinks as ringBase nears
        // h and is gone when they are equal, leaving lengthBase.
        const Fixed relativeHeight = FixedDiv(ringBase, h);
        const Fixed length =
            lengthBase +
            FixedMul(lengthSpan, FixedMul(vertexa::kFixedOne - relativeHeight, shape.lengthGain));
        tree.viewer.OffsetPoint(p[next].world, p[next + 1].world, heading, elevation,
                                FixedToInt(length));
        tree.segments[static_cast<size_t>(k)] = {static_cast<uint8_t>(next),
                                                 static_cast<uint8_t>(next + 1)};
        next += 2;
        inRing = I16(inRing + 1);
        if (inRing == kBranchesPerRing) {
            const int32_t j = FixedToInt(jitter);
            // The next ring is one step higher, shifted by a whole number from -j to j; with j =
            // 2, random(5) - 2 gives -2 to 2. The cap below keeps ringBase from passing h, which
            // would make the length's variable part negative.
            ringBase = ringBase + FixedFromInt(random(rt, I16(2 * j + 1)) - j) + ringStep;
            if (h < ringBase) ringBase = h - jitter;
            inRing = 0;
            heading = random(rt, 3600);
        } else {
            // The next branch of a ring turns 96 to 144 degrees on, a third of a circle give or
            // take 24. From 3000 with a draw of 100 the sum is 4060, which is past a full turn and
            // so needs normalizing.
            heading = I16(heading + random(rt, 481) - 240 + 1200);
            vertexa::NormalizeAngle(heading);
        }
    }
}

// Returns 0 when the trunk's foot or top is not visible and then leaves the branch points as they
// were last projected. ProjectForest keeps the result so that DrawForest skips such a tree and its
// stale branches.
int16_t ProjectTree(Tree& tree) {
    const int16_t page = Page(tree.display);
    auto& p = tree.points;
    const uint8_t foot = tree.viewer.ProjectPoint(p[0].world, p[0].screen[page]);
    const uint8_t top = tree.viewer.ProjectPoint(p[1].world, p[1].screen[page]);
    if (foot == 0 || top == 0) return 0;
    for (size_t i = 2; i < p.size(); ++i) tree.viewer.ProjectPoint(p[i].world, p[i].screen[page]);
    return 1;
}

void DrawTree(Tree& tree, int16_t trunkColour, int16_t branchColour) {
    TreeSegments(tree, branchColour, trunkColour, Page(tree.display));
}

void EraseTree(Tree& tree) {
    TreeSegments(tree, 0, 0, Page(tree.display));
}

void ProjectForest(Forest& forest) {
    const int16_t page = Page(forest.display);
    if (forest.reproject[page] == 0) return;
    const int16_t shown = TreesShown(forest);
    for (int i = 0; i < shown; ++i) forest.visible[i] = ProjectTree(TreeAt(forest, i));
    // Clears this page's mark alone; the other page projects for itself when it is next active.
    forest.reproject[page] = 0;
}

void DrawForest(Forest& forest) {
    const SceneColours& colours = forest.links.colours;
    const int16_t shown = TreesShown(forest);
    for (int i = 0; i < shown; ++i) {
        if (forest.visible[i] != 0) DrawTree(TreeAt(forest, i), colours.trunk, colours.branch);
    }
}

void EraseForest(Forest& forest) {
    const int16_t shown = TreesShown(forest);
    // The visible flags are not consulted: there is one per tree, from the latest projection on
    // either page, so a tree now hidden may still have lines on this page.
    for (int i = 0; i < shown; ++i) EraseTree(TreeAt(forest, i));
}

void EraseForestBothPages(Forest& forest) {
    forest.display.FlipActivePage();
    EraseForest(forest);
    forest.display.FlipActivePage();
    EraseForest(forest);
}

void MarkForReprojection(Forest& forest) {
    forest.reproject = {1, 1};
}

GroundField* CreateGroundField(const SceneLinks& links) {
    GroundField* ground = Rt(links).New<GroundField>(links);
    if (ground == nullptr) {
        links.fatal.Fatal(kOutOfMemory);
        return nullptr;
    }
    MarkForReprojection(*ground);  // never projected yet
    return ground;
}

void DestroyGroundField(GroundField* ground) {
    if (ground != nullptr) Rt(ground->links).Delete(ground);
}

void CountGround(GroundField& ground, const Forest& forest) {
    // At most 1500, so the cast loses nothing. Either setting at 0 gives a count of 0 and turns
    // the field off.
    ground.count = I16(GroundPerTree(ground) * TreesShown(forest));
    ground.enabled = ground.count > 0 ? 1 : 0;
}

void ScatterGround(GroundField& ground, const Forest& forest) {
    CountGround(ground, forest);
    if (ground.enabled == 0) return;
    platform::Runtime& rt = Rt(ground.links);
    vertexa::Viewer& viewer = ground.links.view.viewer;
    const int16_t perTree = GroundPerTree(ground);
    const int16_t shown = TreesShown(forest);
    for (int i = 0; i < shown; ++i) {
        const vertexa::WorldPoint& foot = TreeAt(forest, i).points[0].world;
        for (int j = 0; j < perTree; ++j) {
            const vertexa::Angle heading = random(rt, 3600);
            const int16_t distance = random(rt, kGroundRadius);
            // The offset is left in the viewer's step, which the next call replaces, so it is read
            // at once.
            viewer.PolarStep(distance, 0, heading);
            GroundRecord& g = ground.points[static_cast<size_t>(i * perTree + j)];
            g.x = I16(foot.x + vertexa::IntFromDouble(viewer.step().x));
            g.z = I16(foot.z + vertexa::IntFromDouble(viewer.step().z));
        }
    }
}

void ProjectGround(GroundField& ground) {
    vertexa::DisplayContext& ctx = ground.links.view.display;
    const int16_t page = Page(ctx);
    // A disabled field leaves before the mark is cleared, so its pages are still due once points
    // are scattered.
    if (ground.enabled == 0 || ground.reproject[page] == 0) return;
    const vertexa::Viewer& viewer = ground.links.view.viewer;
    const vertexa::ClipRect& window = ctx.currentBounds();
    for (int i = 0; i < ground.count; ++i) {
        GroundRecord& g = ground.points[static_cast<size_t>(i)];
        auto& screen = g.screen[page];
        viewer.ProjectGroundPoint({g.x, g.z}, screen[0], screen[1]);
        // The projected pair is relative to the window; adding the window's corner makes the
        // stored pair absolute.
        screen[0] = I16(screen[0] + window.left);
        screen[1] = I16(screen[1] + window.top);
    }
    ground.reproject[page] = 0;
}

void DrawGround(GroundField& ground) {
    GroundPoints(ground, ground.links.colours.ground);
}

void EraseGround(GroundField& ground) {
    GroundPoints(ground, 0);
}

void EraseGroundBothPages(GroundField& ground) {
    vertexa::DisplayContext& ctx = ground.links.view.display;
    ctx.FlipActivePage();
    EraseGround(ground);
    ctx.FlipActivePage();
    EraseGround(ground);
}

void MarkForReprojection(GroundField& ground) {
    ground.reproject = {1, 1};
}

}  // namespace ember
