// The fireworks show's launches: creating and freeing the show, a new show
// with its lighting and pauses, and each firework's sparks and launch
// velocity.
#include <algorithm>
#include <memory>

#include "ember/scene/fireworks.h"
#include "ember/scene/fireworks_parts.h"
#include "ember/scene/palette.h"
#include "ember/scene/random.h"
#include "platform/pc.h"

namespace ember {

using namespace fireworks;
using vertexa::Angle;
using vertexa::Fixed;
using vertexa::FixedFromInt;
using vertexa::FixedMul;
using vertexa::Point3;

FireworksShow* CreateFireworksShow(const SceneLinks& links) {
    platform::Runtime& rt = links.pc.runtime;
    auto* show = rt.New<FireworksShow>(links);
    if (show == nullptr) {
        links.fatal.Fatal(kOutOfMemory);
        return nullptr;
    }
    // The minimum of 24 is four fireworks of six records, the size Launch gives to a very small
    // share. NewShow clamps the live spark count to this number, so a later settings change cannot
    // run past the arrays.
    show->records = std::max<int16_t>(links.settings.max_sparks, FireworksShow::kMinRecords);
    const auto n = static_cast<size_t>(show->records);
    show->places = static_cast<SparkPlace*>(rt.malloc(n * sizeof(SparkPlace)));
    show->states = static_cast<SparkState*>(rt.malloc(n * sizeof(SparkState)));
    if (show->places == nullptr || show->states == nullptr) {
        DestroyFireworksShow(show);
        links.fatal.Fatal(kOutOfMemory);
        return nullptr;
    }
    // The heap returns raw memory, and this makes every record exist with zeroed fields before
    // anything reads it.
    std::uninitialized_value_construct_n(show->places, n);
    std::uninitialized_value_construct_n(show->states, n);
    reseed(rt);
    for (int16_t i = 0; i < FireworksShow::kFireworks; ++i) {
        Firework* fw = rt.New<Firework>();
        if (fw == nullptr) {
            DestroyFireworksShow(show);
            links.fatal.Fatal(kOutOfMemory);
            return nullptr;
        }
        fw->index = i;
        show->fireworks[static_cast<size_t>(i)] = fw;
    }
    show->pauseCounter = 0;
    return show;
}

// CreateFireworksShow also calls this on a half-built show, where the pointers not yet filled are
// still nullptr. The show itself goes last, since its members are read until then.
void DestroyFireworksShow(FireworksShow* show) {
    if (show == nullptr) return;
    platform::Runtime& rt = Rt(*show);
    for (Firework* fw : show->fireworks) rt.Delete(fw);
    rt.free(show->states);
    rt.free(show->places);
    rt.Delete(show);
}

void NewShow(FireworksShow& show) {
    platform::Pc& m = show.links.pc;
    OrbitState& orbit = show.links.orbit;
    reseed(m.runtime);
    for (int c : {8, 10, 12, 14}) NewFireworkColours(m, static_cast<int16_t>(c));

    int16_t count = I16(Rand(show, 4) + 1);
    const int16_t lowBurst = Rand(show, 10) == 0 ? 1 : 0;
    int16_t group = 0;
    int16_t stagger = 0;
    if (Rand(show, 7) == 0) {
        group = I16(Rand(show, 35) + 5);
        stagger = Rand(show, 3);
    }
    int16_t centre = Rand(show, 7) == 0 ? 1 : 0;
    int16_t linked = 0;
    // A linked show needs all four fireworks at the centre with a common rise, so it overrides the
    // earlier draws. The first show after firstShow is set is never linked; it only clears the
    // flag.
    if (orbit.firstShow == 0) {
        if (Rand(show, 7) == 0) {
            linked = 1;
            centre = 1;
            group = I16(Rand(show, 35) + 5);
            stagger = 0;
            count = 4;
        }
    } else {
        orbit.firstShow = 0;
    }
    show.count = count;

    for (int16_t i = 0; i < count; ++i) {
        Firework& fw = *show.fireworks[static_cast<size_t>(i)];
        fw.colourCount = 1;
        fw.colours[0] = I16(kFirstSlotColour + 2 * i);
    }
    if (count < 4) {
        // The first k that draws 0 gives all the fireworks their second colour, and later values
        // of k find colourCount at 2 and change nothing. With count 2, k = 0 gives colour 10 and k
        // = 1 gives 12.
        for (int16_t k = 0; k <= 3 - count; ++k) {
            if (Rand(show, 3) != 0) continue;
            for (int16_t i = 0; i < count; ++i) {
                Firework& fw = *show.fireworks[static_cast<size_t>(i)];
                if (fw.colourCount != 1) continue;
                fw.colourCount = 2;
                fw.colours[1] = I16((count + k) * 2 + 6);
            }
        }
    }
    // The fireworks share the records the arrays hold, never more.
    const int16_t sparks = std::clamp<int16_t>(show.links.settings.sparks, 0, show.records);
    // The division drops the remainder: 100 sparks for 3 fireworks give 33 each, starting at
    // records 0, 33 and 66.
    const int16_t perFirework = I16(sparks / count);
    for (int16_t i = 0; i < count; ++i) {
        Firework& fw = *show.fireworks[static_cast<size_t>(i)];
        fw.first = I16(i * perFirework);
        fw.sparkBudget = perFirework;
    }
    // Firework 0 has to be launched first, because in a linked show PrepareSparks copies its speed
    // and angles into the others.
    for (int16_t i = 0; i < count; ++i) {
        Launch(show, *show.fireworks[static_cast<size_t>(i)], lowBurst, group, stagger, centre,
               linked, I16(count - 1));
    }
    // Launch may have drawn a longer delay, so this follows the loop. It makes the first firework
    // start rising on the show's first step.
    show.fireworks[0]->launchDelay = 1;
    orbit.newShow = 1;
}

void Launch(FireworksShow& show, Firework& fw, int16_t lowBurst, int16_t group, int16_t stagger,
            int16_t centre, int16_t linked, int16_t lastIndex) {
    fw.drawn = {0, 0};
    fw.crackle = Rand(show, 7) == 0 ? 1 : 0;
    fw.crackleDelay = fw.crackle != 0 ? I16(Rand(show, 5) + 5) : I16(0);
    if (lowBurst != 0) {
        fw.riseSteps = Rand(show, 2);
    } else {
        fw.riseSteps = I16(Rand(show, 35) + 5);
        fw.fountain = linked == 0 && lastIndex < 2 && Rand(show, 10) == 0 ? 1 : 0;
    }
    fw.burstSpeed = Rand(show, 1000) + 500;
    if (Rand(show, 20) == 0 || fw.fountain != 0 || fw.riseSteps == 0) {
        fw.burstSpeed += Rand(show, 1000);
    }
    // This follows the bonus above so that the spread matches the final speed. For a burstSpeed of
    // 1000 it is about 200 with crackle and 700 without, which keeps crackling streaks closer to
    // one speed.
    fw.speedSpread = vertexa::IntFromDouble(fw.burstSpeed * (fw.crackle != 0 ? 0.2 : 0.7));
    fw.segLen = FireworksShow::kSegLen;
    if (fw.sparkBudget <= 3) fw.sparkBudget = 6;
    // Keep the firework's range inside the arrays.
    fw.sparkBudget = std::min<int16_t>(fw.sparkBudget, I16(show.records - fw.first));
    fw.alive = 1;
    fw.state = Firework::kWaiting;
    if (group != 0) {
        fw.launchDelay = 1;
        // This replaces the rise drawn above. A group of 10 with stagger 2 gives fireworks 0 to 3
        // rises of 10, 12, 14 and 16 steps; stagger 0 makes them end together.
        fw.riseSteps = I16(group + fw.index * stagger);
    } else {
        fw.launchDelay = I16(Rand(show, 35) + 5);
    }
    if (centre != 0) {
        fw.launchPos = {Fixed{0}, vertexa::kFixedOne, Fixed{0}};
    } else {
        fw.launchPos.x = FixedFromInt(Rand(show, 400) - 200);
        // The start is one unit above the ground because StepRising moves only records whose
        // height is above 0.
        fw.launchPos.y = vertexa::kFixedOne;
        fw.launchPos.z = FixedFromInt(Rand(show, 400) - 200);
    }
    fw.linked = linked;
    fw.split = 0;
    PrepareSparks(show, fw);
    fw.stepCount = 0;
    show.links.orbit.armed = 0;
}

void PrepareSparks(FireworksShow& show, Firework& fw) {
    const Firework& lead = *show.fireworks[0];
    // Only whole runs are used, so a budget of 25 gives 24 records and no loop that steps by
    // segLen leaves the range.
    fw.used = I16(fw.sparkBudget / fw.segLen * fw.segLen);
    // A firework with fewer records than its shell keeps the shell inside them.
    fw.shellCount = std::min<int16_t>(I16((Rand(show, 2) + 2) * fw.segLen), fw.used);
    for (int r = fw.first; r < fw.first + fw.shellCount; ++r) {
        SparkState& state = show.states[r];
        state.flags = 0;
        state.colour = kShellColour;
        show.places[r].setPosition(fw.launchPos);
        if (r == fw.first) {
            fw.heading = Rand(show, 3600);
            if (fw.fountain != 0) {
                fw.launchSpeed = Rand(show, 400) + 400;
                fw.elevation = 900;
            } else if (fw.linked != 0 && fw.index != 0) {
                fw.launchSpeed = lead.launchSpeed;
                fw.elevation = lead.elevation;
                fw.heading = lead.heading;
            } else {
                fw.launchSpeed = Rand(show, 500) + 900;
                fw.elevation = I16(Rand(show, 200) + 800);
            }
            LaunchVelocity(fw, fw.launchSpeed, fw.elevation, fw.heading);
        } else {
            // The spray leaves at an eighth of a shell's speed, so a draw of 0 gives 112. Speed
            // and angles stay in locals, because the firework's own fields must keep the shell's
            // values for linked fireworks to copy.
            const int32_t speed = (Rand(show, 500) + 900) >> 3;
            const Angle elevation = Rand(show, 3600);
            const Angle heading = Rand(show, 3600);
            LaunchVelocity(fw, speed, elevation, heading);
        }
        state.velocity = fw.velocity;
    }
    const int16_t spread = I16(Rand(show, 30) + 10);
    for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; r += fw.segLen) {
        const Angle elevation = Rand(show, 3600);
        const Angle heading = Rand(show, 3600);
        const int32_t speed = fw.burstSpeed - Rand(show, fw.speedSpread);
        LaunchVelocity(fw, speed, elevation, heading);
        const auto colour =
            static_cast<uint8_t>(fw.colours[static_cast<size_t>(Rand(show, fw.colourCount) & 1)]);
        uint8_t life = 0;
        // Two chances in the drawn spread lead to a long life, and the other streaks stay near 8:
        // a draw of 21 gives 29 here but 12 in the other branch.
        if (Rand(show, spread) == 0 || Rand(show, spread) == 0) {
            life = static_cast<uint8_t>(Rand(show, 22) + 8);
        } else {
            life = static_cast<uint8_t>(Rand(show, 22) / 5 + 8);
        }
        for (int i = r; i < r + fw.segLen; ++i) {
            SparkState& state = show.states[i];
            state.flags = SparkState::kBurning;
            state.colour = colour;
            state.life = life;
            // StepBurning takes one off per step, so a life of 8 burns for 16 steps.
            state.countdown = static_cast<uint8_t>(life * 2);
            state.velocity = Twice(fw.velocity);
            // Other fireworks get their streak positions in Burst, from the shell's place at that
            // moment. Burst skips this for a fountain, whose streaks start at the launch point.
            if (fw.fountain != 0) show.places[i].setPosition(fw.launchPos);
        }
    }
}

void LaunchVelocity(Firework& fw, int32_t speed, Angle elevation, Angle heading) {
    Fixed cosE, sinE, cosH, sinH;
    vertexa::SinCos(elevation, cosE, sinE);
    vertexa::SinCos(heading, cosH, sinH);
    // At elevation 0 and heading 0 a speed of 1000 gives (0, 0, -1000), so heading 0 points along
    // negative z. The result overwrites fw.velocity, and callers must copy it before the next
    // call.
    const Fixed s = FixedFromInt(speed);
    fw.velocity = {FixedMul(FixedMul(cosE, sinH), s), FixedMul(sinE, s),
                   FixedMul(FixedMul(cosE, -cosH), s)};
}

}  // namespace ember
