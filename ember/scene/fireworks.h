// The fireworks of the scene's sky: a show of one to four fireworks, each of
// which waits, launches a white shell with a small spray at its launch point,
// lets it rise, and bursts it into three-record streaks that fly out, slow
// down, fall, burn and go out. Some shows split their shells in the air, some
// burst near the ground, some send up a fountain, some crackle. All motion is
// Fixed multiply and add, one step per drawn frame; only the page being drawn
// is projected, drawn and erased, each page through its own screen slots.
//
// The sparks live in two parallel arrays on the virtual PC's heap, each
// firework owning a contiguous range: 22-byte place records (a 5-byte screen
// slot per page, then the position) and 16-byte state records. Knows nothing of
// the frame loop or the settings file; it reads the live settings, signals the
// orbit and lights the trees through the scene links.
#pragma once

#include <array>
#include <cstdint>

#include "ember/scene/scene_links.h"
#include "vertexa/math/angle.h"
#include "vertexa/math/fixed.h"
#include "vertexa/math/vector.h"

namespace ember {

// One page's projection of a record: window-relative x and y, visible 1 when
// the last projection for that page succeeded.
struct [[gnu::packed]] ScreenSlot {
    int16_t x;
    int16_t y;
    uint8_t visible;
};

// The position is held as the raw Fixed values, y the height above the ground.
struct [[gnu::packed]] SparkPlace {
    ScreenSlot screen[SceneView::kPages];
    int32_t x, y, z;

    vertexa::Point3 position() const { return {{x}, {y}, {z}}; }
    void setPosition(const vertexa::Point3& p) { x = p.x.raw, y = p.y.raw, z = p.z.raw; }
    vertexa::Fixed height() const { return {y}; }
};

struct SparkState {
    static constexpr uint8_t kBurning = 0x10;  // a burning streak head
    uint8_t flags;
    uint8_t colour;  // palette index; 0 is not drawn
    uint8_t life;
    uint8_t countdown;
    vertexa::Point3 velocity;
};

static_assert(sizeof(ScreenSlot) == 5);
static_assert(sizeof(SparkPlace) == 22);
static_assert(sizeof(SparkState) == 16);

struct Firework {
    enum : int16_t { kWaiting = 0, kRising = 1, kBurst = 2 };

    vertexa::Point3 launchPos;
    int32_t speedSpread = 0;
    int16_t segLen = 3;
    int16_t sparkBudget = 0;
    int16_t stepCount = 0;
    int16_t state = kWaiting;
    int16_t shellCount = 0;
    vertexa::Point3 velocity;  // result of LaunchVelocity
    int16_t trailFadeCountdown = 0;
    int16_t trailFadeSteps = 0;
    int16_t trailFadePeriod = 0;
    int16_t fountain = 0;
    int16_t linked = 0;
    int16_t split = 0;
    int16_t crackle = 0;
    int16_t crackleDelay = 0;
    std::array<int16_t, SceneView::kPages> drawn{};
    int16_t first = 0;
    int16_t used = 0;
    int16_t index = 0;
    int16_t riseSteps = 0;
    vertexa::Angle elevation = 0;
    vertexa::Angle heading = 0;
    int32_t burstSpeed = 0;
    int32_t launchSpeed = 0;
    int16_t alive = 0;
    int16_t colourCount = 1;
    std::array<int16_t, 2> colours{};
    int16_t launchDelay = 0;
};

struct FireworksShow {
    static constexpr int16_t kFireworks = 4;
    static constexpr int16_t kSegLen = 3;
    // Enough records for four fireworks even when each gets the six-record
    // minimum, whatever max_sparks says.
    static constexpr int16_t kMinRecords = 24;

    explicit FireworksShow(const SceneLinks& sceneLinks) : links(sceneLinks) {}

    SceneLinks links;
    int16_t pauseCounter = 0;
    int16_t count = 1;
    std::array<Firework*, kFireworks> fireworks{};
    int16_t records = 0;  // records in each array
    SparkPlace* places = nullptr;
    SparkState* states = nullptr;
    int16_t burning = 0;  // records burning in the last step
};

// Allocates the show, its arrays of max_sparks records (read once here) and its
// four fireworks on the heap, and reseeds. Any failure reports "Out of memory",
// frees what was made and gives nullptr.
FireworksShow* CreateFireworksShow(const SceneLinks& links);
void DestroyFireworksShow(FireworksShow* show);

void NewShow(FireworksShow& show);
void Launch(FireworksShow& show, Firework& fw, int16_t lowBurst, int16_t group, int16_t stagger,
            int16_t centre, int16_t linked, int16_t lastIndex);
void PrepareSparks(FireworksShow& show, Firework& fw);
// velocity = speed x (cos e x sin h, sin e, -cos e x cos h), Fixed products.
void LaunchVelocity(Firework& fw, int32_t speed, vertexa::Angle elevation, vertexa::Angle heading);
int16_t StepFirework(FireworksShow& show, Firework& fw);
void AdvanceShow(FireworksShow& show);

// On the display context's active page.
void ProjectShow(FireworksShow& show);
void DrawShow(FireworksShow& show);
void EraseShow(FireworksShow& show);
void DrawFirework(FireworksShow& show, Firework& fw);
void EraseFirework(FireworksShow& show, Firework& fw);
// Erases on the other page, then on the drawing page, which stays active.
void EraseFireworkBothPages(FireworksShow& show, Firework& fw);

}  // namespace ember
