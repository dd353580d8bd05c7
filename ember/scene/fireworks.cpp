// The fireworks show's step: the three states of a firework's step, and
// projecting, drawing and erasing on the page being drawn (the launches are in
// fireworks_launch.cpp). The per-step paths (StepFirework, AdvanceShow,
// ProjectShow, DrawShow, EraseShow) use Fixed multiplies, adds and shifts only.
#include "ember/scene/fireworks.h"

#include "ember/scene/fireworks_parts.h"
#include "ember/scene/palette.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/view/viewer.h"

namespace ember {

using namespace fireworks;
using vertexa::Angle;
using vertexa::Fixed;
using vertexa::FixedFromInt;
using vertexa::FixedMul;
using vertexa::Point3;

namespace {

// The mask keeps the result at 0 or 1, so it can index both the two screen slots of a record and
// the two drawn flags of a firework.
int16_t Page(const FireworksShow& show) {
    return show.links.view.display.activePage() & 1;
}

Point3 Add(const Point3& a, const Point3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// position += velocity x dt
void Move(SparkPlace& place, const Point3& velocity, Fixed dt) {
    const Point3 p = place.position();
    place.setPosition({p.x + FixedMul(velocity.x, dt), p.y + FixedMul(velocity.y, dt),
                       p.z + FixedMul(velocity.z, dt)});
}

// Each record of the run from the second on takes over the drawing page's
// screen x and y, the position and the state of the record before it, from the
// tail towards the head.
void ShiftRun(FireworksShow& show, int r, int16_t segLen, int16_t page) {
    // Working from the tail lets each record read its predecessor before that one is overwritten;
    // the other direction would spread the head over the whole run. With r = 6 and segLen 3,
    // record 8 takes 7, then 7 takes 6, and 6 stays as it is for FlyHead to move. The visible flag
    // is not copied, because ProjectShow sets it anew.
    for (int i = r + segLen - 1; i > r; --i) {
        SparkPlace& to = show.places[i];
        const SparkPlace& from = show.places[i - 1];
        to.screen[page].x = from.screen[page].x;
        to.screen[page].y = from.screen[page].y;
        to.x = from.x, to.y = from.y, to.z = from.z;
        show.states[i] = show.states[i - 1];
    }
}

// A streak head in flight: damped, pulled down, moved, kept on the ground.
void FlyHead(const Physics& physics, SparkPlace& place, SparkState& state) {
    // A head at height 0 stays at rest, since neither its velocity nor its position changes again.
    // Burst therefore has to lift a landed shell off 0 before it places streaks there.
    if (place.y <= 0) return;
    Point3& v = state.velocity;
    v.x = FixedMul(v.x, physics.damping);
    v.y = FixedMul(v.y, physics.damping);
    v.z = FixedMul(v.z, physics.damping);
    v.y -= physics.gravity;
    Move(place, v, physics.dt);
    if (place.y < 0) place.y = 0;
}

bool Visible(const SparkPlace& place, int16_t page) {
    return place.screen[page].visible != 0;
}

void Line(vertexa::DisplayContext& ctx, const SparkPlace& a, const SparkPlace& b, int16_t page,
          int16_t colour) {
    // A failed projection leaves older coordinates in the slot, so a line needs both ends visible.
    // Drawing and erasing share this test, and so skip the same lines as long as the page is not
    // projected in between.
    if (!Visible(a, page) || !Visible(b, page)) return;
    vertexa::DrawLine(ctx, a.screen[page].x, a.screen[page].y, b.screen[page].x, b.screen[page].y,
                      colour, 0);
}

void Pixel(vertexa::DisplayContext& ctx, const SparkPlace& p, int16_t page, int16_t colour) {
    vertexa::PutPixel(ctx, p.screen[page].x, p.screen[page].y, colour);
}

void Plus(vertexa::DisplayContext& ctx, const SparkPlace& p, int16_t page, int16_t colour) {
    vertexa::DrawPlus(ctx, I16(p.screen[page].x - 1), I16(p.screen[page].y - 1), colour, colour);
}

// The dim partner of a bright slot colour; other colours stay.
int16_t Dimmed(int16_t colour) {
    // StepBurning lowers a dying streak's colour by one in the records themselves, so a 10 may
    // already be a 9 here. The odd value falls to the default and is not dimmed twice.
    switch (colour) {
        case 8:
        case 10:
        case 12:
        case 14:
            return I16(colour - 1);
        default:
            return colour;
    }
}

// DrawFirework and EraseFirework both choose between lines and single pixels by this test.
// Whatever changes its answer must first erase the firework in the old form, as Split and
// StepRising do.
bool SplitShell(const Firework& fw) {
    return fw.linked != 0 && fw.split != 0 && fw.state == Firework::kRising;
}

void Burst(FireworksShow& show, Firework& fw) {
    SparkPlace& head = show.places[fw.first];
    const Point3 headVelocity = show.states[fw.first].velocity;
    fw.stepCount = 0;
    if (fw.fountain == 0) {
        // Raw height 1 is the smallest value above the ground. At 0 FlyHead would return at once
        // and the streaks placed here would never move.
        if (head.y <= 0) head.y = 1;
        // A shell that has hit the ground stands at exactly 1 after the line above, so its falling
        // velocity is not added to the streaks. Only a shell still in the air hands its motion on.
        const bool inherit = fw.riseSteps > 0 && head.y > 1;
        for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; ++r) {
            show.places[r].setPosition(head.position());
            if (inherit) show.states[r].velocity = Add(show.states[r].velocity, headVelocity);
        }
    }
    fw.alive = 1;
    fw.state = Firework::kBurst;
    show.links.orbit.pauseCount = 0;
    show.links.orbit.armed = 1;
    if (fw.linked == 0) {
        // StepBurning fades the shell's spray in two stages: the first lowers the colour by one,
        // the second sets it to 0. With a period of 2 these fall on the second and fourth burning
        // step, with a period of 1 on the first and second.
        fw.trailFadePeriod = fw.fountain != 0 || fw.riseSteps == 0 ? 1 : 2;
        fw.trailFadeCountdown = fw.trailFadePeriod;
        fw.trailFadeSteps = 2;
        for (int r = fw.first + 1; r < fw.first + fw.shellCount; ++r) {
            show.states[r].colour = kSprayColour;
        }
    } else {
        fw.trailFadeSteps = 0;
        for (int r = fw.first; r < fw.first + fw.shellCount; ++r) show.states[r].colour = 0;
    }
}

void Split(FireworksShow& show, Firework& fw) {
    const SparkState kept = show.states[fw.first];
    // This must come before split is set, because the shell is still on the pages as pixels and
    // SplitShell would then choose to erase lines.
    EraseFireworkBothPages(show, fw);
    fw.split = 1;
    fw.alive = 1;
    fw.stepCount = 0;
    fw.riseSteps = I16(fw.riseSteps >> 1);
    fw.elevation = Rand(show, 3600);
    fw.heading = Rand(show, 3600);
    fw.launchSpeed = Rand(show, 400) + 300;
    LaunchVelocity(fw, fw.launchSpeed, fw.elevation, fw.heading);
    SparkState& head = show.states[fw.first];
    head.flags = 0;
    head.colour = kShellColour;
    // The shell keeps the velocity it had and gains a new random push, and the sum is doubled. The
    // loop below gives every shell record this same state and place, so the three-record runs
    // start without a trail.
    head.velocity = Twice(Add(fw.velocity, kept.velocity));
    for (int r = fw.first + 1; r < fw.first + fw.shellCount; ++r) {
        show.places[r] = show.places[fw.first];
        show.states[r] = head;
    }
}

int16_t StepRising(FireworksShow& show, Firework& fw) {
    const Physics& physics = show.links.state.physics;
    const int16_t page = Page(show);
    // With riseSteps 5, the calls that find stepCount 0 to 4 keep the shell alive and the sixth
    // ends the rise. A fountain ignores the count and goes on until its first record reaches the
    // ground.
    const bool rising = fw.stepCount < fw.riseSteps || fw.fountain != 0;
    fw.alive = 0;
    show.burning = I16(show.burning + fw.shellCount);
    if (fw.linked != 0 && fw.split != 0) {
        for (int r = fw.first; r < fw.first + fw.shellCount; r += fw.segLen) {
            ShiftRun(show, r, fw.segLen, page);
            SparkPlace& head = show.places[r];
            FlyHead(physics, head, show.states[r]);
            if (r == fw.first && rising && head.y > 0) fw.alive = 1;
        }
        // The rise is over and Burst will change the state, after which SplitShell is false. The
        // lines have to go now, while they can still be erased as lines.
        if (fw.alive == 0) EraseFireworkBothPages(show, fw);
    } else {
        for (int r = fw.first; r < fw.first + fw.shellCount; ++r) {
            SparkPlace& place = show.places[r];
            if (place.y > 0) {
                Point3& v = show.states[r].velocity;
                v.y -= physics.gravity;
                Move(place, v, physics.dt);
            }
            if (r == fw.first && rising && place.y > 0) fw.alive = 1;
            if (place.y <= 0) place.y = 0;
        }
    }
    // Both a split and a burst set alive again, so the change of phase does not look like the end
    // of the firework to AdvanceShow.
    if (fw.alive != 0 && fw.riseSteps != 0) {
        fw.stepCount = I16(fw.stepCount + 1);
    } else if (fw.linked != 0 && fw.split == 0) {
        Split(show, fw);
    } else {
        Burst(show, fw);
    }
    return fw.alive;
}

int16_t StepBurning(FireworksShow& show, Firework& fw) {
    const Physics& physics = show.links.state.physics;
    const int16_t page = Page(show);
    fw.alive = 0;
    if (fw.trailFadeSteps != 0) {
        fw.trailFadeCountdown = I16(fw.trailFadeCountdown - 1);
        if (fw.trailFadeCountdown == 0) {
            fw.trailFadeCountdown = fw.trailFadePeriod;
            for (int r = fw.first; r < fw.first + fw.shellCount; ++r) {
                uint8_t& colour = show.states[r].colour;
                colour = fw.trailFadeSteps == 1 ? 0 : static_cast<uint8_t>(colour - 1);
            }
            fw.trailFadeSteps = I16(fw.trailFadeSteps - 1);
        }
    }
    if (fw.crackle != 0 && fw.crackleDelay != 0) fw.crackleDelay = I16(fw.crackleDelay - 1);
    for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; r += fw.segLen) {
        ShiftRun(show, r, fw.segLen, page);
        SparkState& head = show.states[r];
        FlyHead(physics, show.places[r], head);
        if ((head.flags & SparkState::kBurning) != 0) {
            fw.alive = 1;
            head.countdown = static_cast<uint8_t>(head.countdown - 1);
            if (head.countdown == 0) {
                head.flags = static_cast<uint8_t>(head.flags & ~SparkState::kBurning);
                // The last record is left out because it takes the lowered colour at the next
                // shift. A run of colour 10 goes from 10, 10, 10 to 9, 9, 10, and the following
                // steps give 0, 9, 9, then 0, 0, 9, then 0, 0, 0.
                for (int i = r; i < r + fw.segLen - 1; ++i) {
                    show.states[i].colour = static_cast<uint8_t>(show.states[i].colour - 1);
                }
            }
            show.burning = I16(show.burning + fw.segLen);
        } else {
            head.colour = 0;
        }
    }
    fw.stepCount = I16(fw.stepCount + 1);
    return fw.alive;
}

}  // namespace

int16_t StepFirework(FireworksShow& show, Firework& fw) {
    switch (fw.state) {
        case Firework::kWaiting:
            fw.alive = 1;
            // The delay must be at least 1 on entry, as the test is for exactly 0. A delay of 1
            // turns to rising in this step, and the shell first moves in the next one.
            fw.launchDelay = I16(fw.launchDelay - 1);
            if (fw.launchDelay == 0) fw.state = Firework::kRising;
            return fw.alive;
        case Firework::kRising:
            return StepRising(show, fw);
        default:
            return StepBurning(show, fw);
    }
}

void AdvanceShow(FireworksShow& show) {
    show.burning = 0;
    bool anyAlive = false;
    for (int16_t i = 0; i < show.count; ++i) {
        if (StepFirework(show, *show.fireworks[static_cast<size_t>(i)]) != 0) anyAlive = true;
    }
    // The pause is counted down in this same call, so a draw of 0 gives 4 and the new show comes
    // on the fourth quiet step. Fireworks are still stepped during the pause, which lets the last
    // streaks shift to colour 0 before their records are reused.
    if (!anyAlive && show.pauseCounter == 0) show.pauseCounter = I16(Rand(show, 15) + 4);
    // The burning total holds the shell records of rising fireworks and a whole run for each
    // burning streak head. It is complete only after the stepping loop above.
    SetSceneColours(show.links.colours, show.burning > show.links.palette.threshold ? 3 : 1);
    if (!anyAlive) {
        show.pauseCounter = I16(show.pauseCounter - 1);
        if (show.pauseCounter == 0) NewShow(show);
    }
}

void ProjectShow(FireworksShow& show) {
    const vertexa::Viewer& viewer = show.links.view.viewer;
    const int16_t page = Page(show);
    for (int16_t i = 0; i < show.count; ++i) {
        const Firework& fw = *show.fireworks[static_cast<size_t>(i)];
        for (int r = fw.first; r < fw.first + fw.used; ++r) {
            SparkPlace& place = show.places[r];
            ScreenSlot& slot = place.screen[page];
            // Clearing the flag first means a failed projection leaves the record hidden with its
            // old x and y. The page must be erased before this runs, because EraseFirework finds
            // the old picture through these slots.
            slot.visible = 0;
            vertexa::ProjectedPoint out;
            if (viewer.ProjectFixedPoint(place.position(), out) != 0) {
                slot.x = out.x;
                slot.y = out.y;
                slot.visible = 1;
            }
        }
    }
}

void DrawFirework(FireworksShow& show, Firework& fw) {
    vertexa::DisplayContext& ctx = show.links.view.display;
    const int16_t page = Page(show);
    const SparkPlace* places = show.places;
    const SparkState* states = show.states;
    if (fw.state != Firework::kWaiting) {
        if (SplitShell(fw)) {
            for (int r = fw.first; r < fw.first + fw.shellCount; r += fw.segLen) {
                // The rear half of the streak goes first, so the front half and then the head
                // settle the colour of the points they share.
                Line(ctx, places[r + 1], places[r + 2], page, kSprayColour);
                Line(ctx, places[r], places[r + 1], page, kShellColour);
            }
        } else {
            for (int r = fw.first + 1; r < fw.first + fw.shellCount; ++r) {
                if (Visible(places[r], page)) Pixel(ctx, places[r], page, states[r].colour);
            }
        }
    }
    if (fw.state == Firework::kRising && Visible(places[fw.first], page)) {
        // After the split the head takes the colour of the firework's first streak. The shellCount
        // test covers a firework whose shell uses up its records, where that index would lie
        // outside its range.
        const int16_t colour = fw.linked != 0 && fw.split != 0 && fw.shellCount < fw.used
                                   ? states[fw.first + fw.shellCount].colour
                                   : int16_t{kShellColour};
        Pixel(ctx, places[fw.first], page, colour);
    }
    if (fw.state == Firework::kBurst) {
        const bool held = fw.crackle != 0 && fw.crackleDelay != 0;
        for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; r += fw.segLen) {
            if (!held) {
                Line(ctx, places[r + 1], places[r + 2], page, Dimmed(states[r + 2].colour));
                Line(ctx, places[r], places[r + 1], page, states[r + 1].colour);
            }
            const SparkPlace& head = places[r];
            int16_t colour = kShellColour;
            const bool aloft = head.y > 0;
            if (states[r].colour == 0) {
                colour = 0;
            } else if (fw.crackle != 0) {
                if (held && aloft) {
                    colour = 0;
                } else if (aloft) {
                    static constexpr int16_t kFlicker[] = {0, kFlickerColour, kShellColour};
                    colour = kFlicker[Rand(show, 3) % 3];
                } else {
                    colour = states[r].colour;
                }
            }
            if (!Visible(head, page)) continue;
            if (fw.crackle != 0) {
                Plus(ctx, head, page, colour);
            } else {
                Pixel(ctx, head, page, colour);
            }
        }
    }
    fw.drawn[static_cast<size_t>(page)] = 1;
}

void EraseFirework(FireworksShow& show, Firework& fw) {
    vertexa::DisplayContext& ctx = show.links.view.display;
    const int16_t page = Page(show);
    // Without this test a page that does not hold the firework would get black drawn over it at
    // coordinates left in the slots.
    if (fw.drawn[static_cast<size_t>(page)] == 0) return;
    const SparkPlace* places = show.places;
    if (SplitShell(fw)) {
        for (int r = fw.first; r < fw.first + fw.shellCount; r += fw.segLen) {
            Line(ctx, places[r + 1], places[r + 2], page, 0);
            Line(ctx, places[r], places[r + 1], page, 0);
        }
        // A head drawn without the line behind it.
        if (fw.shellCount > 1 && Visible(places[fw.first], page) &&
            !Visible(places[fw.first + 1], page)) {
            Pixel(ctx, places[fw.first], page, 0);
        }
    } else {
        // The loop starts at the head itself, although DrawFirework starts its loop one later,
        // because the rising head is drawn there as a separate pixel.
        for (int r = fw.first; r < fw.first + fw.shellCount; ++r) Pixel(ctx, places[r], page, 0);
    }
    if (fw.state == Firework::kBurst) {
        for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; r += fw.segLen) {
            Line(ctx, places[r + 1], places[r + 2], page, 0);
            Line(ctx, places[r], places[r + 1], page, 0);
            if (fw.crackle != 0) {
                Plus(ctx, places[r], page, 0);
            } else if (Visible(places[r], page) && !Visible(places[r + 1], page)) {
                Pixel(ctx, places[r], page, 0);  // a head drawn without the line behind it
            }
        }
    }
    fw.drawn[static_cast<size_t>(page)] = 0;
}

void EraseFireworkBothPages(FireworksShow& show, Firework& fw) {
    vertexa::DisplayContext& ctx = show.links.view.display;
    // EraseFirework works on the active page alone, so the page is switched around the first call.
    // The second switch restores the page the caller was drawing on.
    ctx.FlipActivePage();
    EraseFirework(show, fw);
    ctx.FlipActivePage();
    EraseFirework(show, fw);
}

void DrawShow(FireworksShow& show) {
    for (int16_t i = 0; i < show.count; ++i)
        DrawFirework(show, *show.fireworks[static_cast<size_t>(i)]);
}

void EraseShow(FireworksShow& show) {
    for (int16_t i = 0; i < show.count; ++i) {
        EraseFirework(show, *show.fireworks[static_cast<size_t>(i)]);
    }
}

}  // namespace ember
