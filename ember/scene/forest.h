// The forest below the fireworks: up to 30 wire-frame fir trees of a trunk and
// 24 drooping branches in 8 rings of 3, planted on a square of ground 1000
// units wide, and around the foot of each tree a scatter of single-pixel ground
// points. Both are fixed in the world: they are projected again only when a
// page is marked for it (the view changed) and are drawn and erased every
// frame from the screen coordinates stored per page, in the colours the
// lighting mode chose. The trees and ground settings say how many are shown;
// the ground table is sized for the largest forest, so scattering never
// allocates. Knows nothing of the frame loop or of the fireworks.
#pragma once

#include <array>
#include <cstdint>

#include "ember/scene/scene_links.h"
#include "vertexa/math/fixed.h"
#include "vertexa/math/vector.h"
#include "vertexa/view/viewer.h"

namespace ember {

struct TreePoint {
    vertexa::WorldPoint world;
    std::array<vertexa::ProjectedPoint, SceneView::kPages> screen{};
};

struct Tree {
    static constexpr int16_t kPoints = 50;
    static constexpr int16_t kSegments = 25;  // 0 the trunk, k joins points 2k and 2k + 1

    explicit Tree(const SceneView& view) : viewer(view.viewer), display(view.display) {}

    vertexa::Fixed height;  // whole units, 40 to 70
    vertexa::Viewer& viewer;
    vertexa::DisplayContext& display;
    std::array<TreePoint, kPoints> points{};
    std::array<std::array<uint8_t, 2>, kSegments> segments{};
};

struct Forest {
    static constexpr int16_t kMaxTrees = 30;

    explicit Forest(const SceneLinks& sceneLinks)
        : links(sceneLinks), display(sceneLinks.view.display) {}

    SceneLinks links;
    vertexa::DisplayContext& display;
    int16_t capacity = 0;
    std::array<int16_t, kMaxTrees> visible{};  // trunk projected at the last re-projection
    int32_t spreadZ = 0;
    std::array<int16_t, SceneView::kPages> reproject{};
    Tree** trees = nullptr;
    int16_t planted = 0;
};

// One ground point: world x and z (y is 0), then absolute screen x and y on
// page 0 and on page 1.
struct GroundRecord {
    int16_t x = 0;
    int16_t z = 0;
    std::array<std::array<int16_t, 2>, SceneView::kPages> screen{};
};
static_assert(sizeof(GroundRecord) == 12);

struct GroundField {
    static constexpr int16_t kMaxPerTree = 50;
    static constexpr int16_t kRecords = Forest::kMaxTrees * kMaxPerTree;

    explicit GroundField(const SceneLinks& sceneLinks) : links(sceneLinks) {}

    SceneLinks links;
    int16_t enabled = 0;
    std::array<int16_t, SceneView::kPages> reproject{};
    int16_t count = 0;
    std::array<GroundRecord, kRecords> points{};
};

// Creates the forest with room for capacity trees (at most 30), sets the
// tree-shape constants, allocates and plants the trees and marks both pages.
// Every failed allocation reports "Out of memory"; a forest without its trees
// array still comes back, holding no trees.
Forest* CreateForest(const SceneLinks& links, int16_t capacity, int32_t spreadZ);
void DestroyForest(Forest* forest);
void AllocateTrees(Forest& forest);
void ReplantTrees(Forest& forest);
void PlantTree(Forest& forest, Tree& tree, int32_t x, int32_t y, int32_t z);
// The trees setting, kept to the trees planted.
int16_t TreesShown(const Forest& forest);

// On the display context's active page.
int16_t ProjectTree(Tree& tree);
void DrawTree(Tree& tree, int16_t trunkColour, int16_t branchColour);
void EraseTree(Tree& tree);
void ProjectForest(Forest& forest);
void DrawForest(Forest& forest);
void EraseForest(Forest& forest);
void EraseForestBothPages(Forest& forest);
void MarkForReprojection(Forest& forest);

// An empty field with both pages marked; nullptr after reporting "Out of memory".
GroundField* CreateGroundField(const SceneLinks& links);
void DestroyGroundField(GroundField* ground);
void CountGround(GroundField& ground, const Forest& forest);
void ScatterGround(GroundField& ground, const Forest& forest);
void ProjectGround(GroundField& ground);
void DrawGround(GroundField& ground);
void EraseGround(GroundField& ground);
void EraseGroundBothPages(GroundField& ground);
void MarkForReprojection(GroundField& ground);

}  // namespace ember
