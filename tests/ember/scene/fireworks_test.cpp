// The fireworks show on the full-screen layout: how the records are shared,
// the low burst, the fountain, the linked show, the ground as the floor, the
// colours a streak is drawn in, erasing what each page showed, the tree
// lighting, and the heap failures of the show's creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "ember/scene/fireworks.h"
#include "tests/ember/scene/scene_fixture.h"
#include "tests/support/planes.h"

namespace ember {
namespace {

using scenetest::kPage1Base;
using vertexa::Fixed;
using vertexa::kFixedOne;
using vertexa::Point3;

// Drives the fireworks show on a simulated machine and checks its spark records, its steps from
// launch to burst and the pixels it leaves in video memory. All fireworks of a show share the
// places and states arrays: each one owns the records from first up to first + used, the shell's
// records first and then streaks of segLen records with the head in front. Create has to come
// before NewShow or NextShow, since show is null until then. AdvanceShow moves the whole show on
// by one step, while StepFirework moves a single firework, so a test can follow one alone.
class FireworksTest : public scenetest::SceneFixture {
  protected:
    // Set before Create, because the show is built from the settings. A test that needs other
    // values writes them first too.
    FireworksTest() { settings.sparks = 200; }
    // Also runs for tests that never call Create, which hand it a null show.
    ~FireworksTest() override { DestroyFireworksShow(show); }

    void Create() {
        show = CreateFireworksShow(links);
        ASSERT_NE(show, nullptr);
    }
    Firework& Fw(int i) { return *show->fireworks[static_cast<size_t>(i)]; }

    // A new show a second later than the last, so each draws from a new seed.
    void NextShow() {
        // The seed is the time in seconds, so a shorter sleep could launch the same show again.
        m.Sleep(1'000'000);
        NewShow(*show);
    }
    // Shows until one passes the test; false when none of 400 did.
    template <class Test>
    bool ShowUntil(Test test) {
        // What a show contains is drawn at random, so a wanted kind is searched for. The limit
        // makes a kind that never comes up fail the test instead of hanging it.
        for (int i = 0; i < 400; ++i) {
            NextShow();
            if (test()) return true;
        }
        return false;
    }

    // One frame as the program draws it, on the page after the visible one.
    void Frame() {
        ctx.FlipActivePage();
        EraseShow(*show);
        if (state.fireworksRunning != 0) AdvanceShow(*show);
        ProjectShow(*show);
        DrawShow(*show);
        ctx.ResetVgaRegisters();
        ctx.FlipVisualPage();
    }

    // Start address of the page being drawn, which is not the visible one between the two flips of
    // a frame.
    uint32_t ActiveBase() const { return ctx.activePage() == 0 ? 0 : kPage1Base; }
    emberfall::testsupport::Pixels Lit(uint32_t base) const {
        return emberfall::testsupport::LitPixels(m.vga, 640, 350, base);
    }

    FireworksShow* show = nullptr;
};

// 200 sparks over four fireworks are 50 records each. Only whole runs of 3 are used, so 48: a
// shell of 6 leaves 42 / 3 = 14 streaks, a shell of 9 leaves 39 / 3 = 13.
TEST_F(FireworksTest, TwoHundredSparksGiveFourFireworksFiftyRecordsEach) {
    Create();
    std::set<int> shells;
    std::set<int> streaks;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(ShowUntil([&] { return show->count == 4; }));
        for (int k = 0; k < 4; ++k) {
            const Firework& fw = Fw(k);
            EXPECT_EQ(fw.first, 50 * k);
            EXPECT_EQ(fw.sparkBudget, 50);
            EXPECT_EQ(fw.used, 48);
            EXPECT_EQ(fw.segLen, 3);
            // Collected over 160 fireworks, so that both shell sizes must turn up and no third one
            // may.
            shells.insert(fw.shellCount);
            streaks.insert((fw.used - fw.shellCount) / fw.segLen);
        }
    }
    EXPECT_EQ(shells, (std::set<int>{6, 9}));
    EXPECT_EQ(streaks, (std::set<int>{13, 14}));
}

TEST_F(FireworksTest, RecordsStayInsideTheArraysForAnySparksValue) {
    struct Case {
        int16_t maxSparks, sparks;
    };
    // Covers sparks below, at and above max_sparks, as well as zero and negative values, none of
    // which may lead outside the arrays.
    for (const Case& c : {Case{200, 10}, Case{200, 0}, Case{200, 3000}, Case{0, 500},
                          Case{2500, 2500}, Case{200, -5}}) {
        settings.max_sparks = c.maxSparks;
        settings.sparks = c.sparks;
        FireworksShow* s = CreateFireworksShow(links);
        ASSERT_NE(s, nullptr);
        // The arrays are sized by max_sparks, not by sparks, and never below 24 records:
        // max_sparks = 0 still gives 24.
        EXPECT_EQ(s->records, std::max<int16_t>(c.maxSparks, 24));
        for (int i = 0; i < 60; ++i) {
            m.Sleep(1'000'000);
            NewShow(*s);
            for (int k = 0; k < s->count; ++k) {
                const Firework& fw = *s->fireworks[static_cast<size_t>(k)];
                EXPECT_GE(fw.first, 0);
                // first + used is one past the last record, so it may equal the array size.
                EXPECT_LE(fw.first + fw.used, s->records) << c.sparks;
                EXPECT_LE(fw.shellCount, fw.used);
                // The shell takes at least one whole run of records.
                EXPECT_GE(fw.shellCount, fw.segLen);
            }
            for (int step = 0; step < 80; ++step) AdvanceShow(*s);
        }
        DestroyFireworksShow(s);
    }
}

TEST_F(FireworksTest, LowBurstWithNoRiseBurstsAtTheLaunchPointWithoutTheShellsVelocity) {
    Create();
    NewShow(*show);
    Firework& fw = Fw(0);
    bool found = false;
    for (int i = 0; i < 200 && !found; ++i) {
        // The rise is drawn at random, so the same firework is launched again until one has no
        // rise steps at all.
        Launch(*show, fw, 1, 0, 0, 0, 0, 0);
        found = fw.riseSteps == 0;
    }
    ASSERT_TRUE(found);
    std::vector<Point3> burstVelocities;
    for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; ++r) {
        // Kept before any step is taken; finding the same values after the burst shows that the
        // shell's own velocity was not added to them.
        burstVelocities.push_back(show->states[r].velocity);
    }
    while (fw.state == Firework::kWaiting) StepFirework(*show, fw);
    StepFirework(*show, fw);  // the first rising step
    ASSERT_EQ(fw.state, Firework::kBurst);
    const Point3 head = show->places[fw.first].position();
    // Positions are fixed-point, so the limits are scaled by kFixedOne: the burst lies within 60
    // units of the launch point in x and below a height of 40.
    EXPECT_LT(std::abs(head.x.raw - fw.launchPos.x.raw), 60 * kFixedOne.raw);
    EXPECT_LT(head.y, Fixed{40 * kFixedOne.raw});
    for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; ++r) {
        // Every streak record starts at the shell's head, so a streak has no length at the moment
        // of the burst.
        EXPECT_EQ(show->places[r].position(), head);
        EXPECT_EQ(show->states[r].velocity,
                  burstVelocities[static_cast<size_t>(r - fw.first - fw.shellCount)]);
    }
    EXPECT_EQ(fw.trailFadePeriod, 1);
}

TEST_F(FireworksTest, FountainClimbsStraightUpFallsBackAndBurstsFromItsLaunchPoint) {
    Create();
    NewShow(*show);
    Firework& fw = Fw(0);
    bool found = false;
    for (int i = 0; i < 400 && !found; ++i) {
        Launch(*show, fw, 0, 0, 0, 0, 0, 0);
        // Whether a launch becomes a fountain is random as well.
        found = fw.fountain == 1;
    }
    ASSERT_TRUE(found);
    // An elevation of 900 is straight up, which is why the x and z velocities are exactly zero and
    // the head keeps its launch x and z all the way.
    EXPECT_EQ(fw.elevation, 900);
    EXPECT_EQ(show->states[fw.first].velocity.x, Fixed{0});
    EXPECT_EQ(show->states[fw.first].velocity.z, Fixed{0});
    while (fw.state == Firework::kWaiting) StepFirework(*show, fw);

    Fixed peak{0};
    int rising = 0;
    // The step limit ends the loop if the firework never bursts; the state check after it then
    // fails.
    while (fw.state == Firework::kRising && rising < 500) {
        StepFirework(*show, fw);
        const SparkPlace& head = show->places[fw.first];
        EXPECT_EQ(head.x, fw.launchPos.x.raw);
        EXPECT_EQ(head.z, fw.launchPos.z.raw);
        peak = std::max(peak, head.height());
        ++rising;
    }
    ASSERT_EQ(fw.state, Firework::kBurst);
    EXPECT_GT(rising, fw.riseSteps);  // it rose past its rise steps
    EXPECT_GT(peak, Fixed{100 * kFixedOne.raw});
    for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; ++r) {
        // The streaks start from the launch point itself, not from wherever the head was when the
        // fountain burst.
        EXPECT_EQ(show->places[r].position(), fw.launchPos);
    }
}

TEST_F(FireworksTest, LinkedShowSplitsAfterItsRiseAndBurstsAfterHalfOfIt) {
    Create();
    NewShow(*show);  // the first show of a run is never linked
    ASSERT_TRUE(ShowUntil([&] { return Fw(0).linked == 1; }));
    ASSERT_EQ(show->count, 4);
    // Copied before the first step, because the split halves riseSteps and the expected times
    // below need the full value.
    const int16_t rise = Fw(0).riseSteps;
    for (int k = 0; k < 4; ++k) {
        const Firework& fw = Fw(k);
        EXPECT_EQ(fw.linked, 1);
        EXPECT_EQ(fw.launchPos, (Point3{Fixed{0}, kFixedOne, Fixed{0}}));
        EXPECT_EQ(fw.launchDelay, 1);
        EXPECT_EQ(fw.riseSteps, rise);
        EXPECT_EQ(fw.launchSpeed, Fw(0).launchSpeed);
        EXPECT_EQ(fw.elevation, Fw(0).elevation);
        EXPECT_EQ(fw.heading, Fw(0).heading);
    }
    int step = 0;
    // -1 means not seen yet, so only the first step at which each event shows is recorded.
    std::vector<int> splitAt(4, -1), burstAt(4, -1);
    std::vector<bool> grounded(4, false);  // burst early because the head came down
    while (step < 300 && burstAt[3] < 0) {
        AdvanceShow(*show);
        ++step;
        for (int k = 0; k < 4; ++k) {
            Firework& fw = Fw(k);
            if (fw.split == 1 && splitAt[k] < 0) splitAt[k] = step;
            if (fw.state == Firework::kBurst && burstAt[k] < 0) {
                burstAt[k] = step;
                grounded[k] = show->places[fw.first].y == 1;
                for (int r = fw.first; r < fw.first + fw.shellCount; ++r) {
                    EXPECT_EQ(show->states[r].colour, 0);  // the shell is gone
                }
                EXPECT_EQ(fw.trailFadeSteps, 0);
            }
            // Until the split the four heads share one position and look like a single shell.
            if (fw.state == Firework::kRising && fw.split == 0) {
                EXPECT_EQ(show->places[fw.first].position(), show->places[Fw(0).first].position());
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        // With a rise of 20 the split comes at step 1 + 20 + 1 = 22, and the burst (20 >> 1) + 1 =
        // 11 steps later, at step 33.
        EXPECT_EQ(splitAt[k], 1 + rise + 1) << k;  // launch, rise steps, the split
        if (grounded[k]) {
            // A head that came down early may only shorten the time to the burst, never lengthen
            // it.
            EXPECT_LE(burstAt[k] - splitAt[k], (rise >> 1) + 1) << k;
        } else {
            EXPECT_EQ(burstAt[k] - splitAt[k], (rise >> 1) + 1) << k;
        }
        EXPECT_EQ(Fw(k).riseSteps, rise >> 1);
    }
    // At least one firework must burst by its step count, or the exact timing above would go
    // unchecked.
    EXPECT_LT(std::count(grounded.begin(), grounded.end(), true), 4);
}

TEST_F(FireworksTest, NothingGoesBelowTheGroundAndHeadsThereBurnOn) {
    Create();
    NewShow(*show);
    bool sawGroundedBurner = false;
    for (int step = 0; step < 4000; ++step) {
        m.Sleep(100'000);
        AdvanceShow(*show);
        for (int k = 0; k < show->count; ++k) {
            const Firework& fw = Fw(k);
            for (int r = fw.first; r < fw.first + fw.used; ++r) {
                ASSERT_GE(show->places[r].y, 0) << step;
            }
            if (fw.state != Firework::kBurst) continue;
            // Stepping by segLen visits the streak heads only, skipping the shell and the tail
            // records.
            for (int r = fw.first + fw.shellCount; r < fw.first + fw.used; r += fw.segLen) {
                const SparkState& head = show->states[r];
                // On the ground, still burning and with more than one step left: landing has not
                // put the streak out.
                if (show->places[r].y == 0 && (head.flags & SparkState::kBurning) != 0 &&
                    head.countdown > 1) {
                    sawGroundedBurner = true;
                }
            }
        }
    }
    EXPECT_TRUE(sawGroundedBurner);
}

TEST_F(FireworksTest, AStreakBurnsTwiceItsLifeThenDimsThenGoesDarkDownTheRun) {
    Create();
    NewShow(*show);
    Firework& fw = Fw(0);
    Launch(*show, fw, 1, 0, 0, 1, 0, 0);
    while (fw.state != Firework::kBurst) StepFirework(*show, fw);
    const int r = fw.first + fw.shellCount;
    const uint8_t colour = show->states[r].colour;
    const int life = show->states[r].life;
    // With a life of 10 the colour holds for steps 1 to 19, and step 20 is the one that dims it.
    for (int s = 1; s < 2 * life; ++s) {
        StepFirework(*show, fw);
        ASSERT_EQ(show->states[r].colour, colour) << s;
    }
    StepFirework(*show, fw);  // countdown ends: head and record 1 dim
    EXPECT_EQ(show->states[r].flags & SparkState::kBurning, 0);
    EXPECT_EQ(show->states[r].colour, colour - 1);
    EXPECT_EQ(show->states[r + 1].colour, colour - 1);
    EXPECT_EQ(show->states[r + 2].colour, colour);
    StepFirework(*show, fw);
    // Darkness follows one record at a time from the head, so the record behind it is still dim
    // here and the whole run is dark two steps later.
    EXPECT_EQ(show->states[r].colour, 0);
    EXPECT_EQ(show->states[r + 1].colour, colour - 1);
    StepFirework(*show, fw);
    StepFirework(*show, fw);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(show->states[r + i].colour, 0);
}

// A burst firework whose first streak alone is lit, with its three records at
// chosen places of the drawing page.
class StreakDrawTest : public FireworksTest {
  protected:
    void SetUp() override {
        Create();
        NewShow(*show);
        // Leaves one firework in the show, so nothing else can put pixels on the page.
        show->count = 1;
        Firework& fw = Fw(0);
        Launch(*show, fw, 1, 0, 0, 1, 0, 0);
        while (fw.state != Firework::kBurst) StepFirework(*show, fw);
        // Without crackle the head is a single pixel; tests that want the plus shape turn it on
        // themselves.
        fw.crackle = 0;
        fw.crackleDelay = 0;
        for (int r = fw.first; r < fw.first + fw.used; ++r) {
            // Darkens and hides every record first, so that only the three placed below can be
            // drawn.
            show->states[r].colour = 0;
            show->places[r].screen[0].visible = 0;
        }
        head = fw.first + fw.shellCount;
        // Ten pixels apart on one row, so x = 105 and x = 115 sample the middle of each tail
        // segment.
        Place(head, 100, 50);
        Place(head + 1, 110, 50);
        Place(head + 2, 120, 50);
        for (int i = 0; i < 3; ++i) show->states[head + i].colour = 10;
    }
    void Place(int r, int16_t x, int16_t y) {
        // Entry 0 belongs to page 0, the page being drawn and the one Pixel reads.
        show->places[r].screen[0] = {x, y, 1};
        // Just above the ground, because a height of 0 changes how a crackling head is coloured.
        show->places[r].y = kFixedOne.raw;
    }
    int Pixel(int x, int y) const { return emberfall::testsupport::PlanePixel(m.vga, x, y); }

    int head = 0;
};

TEST_F(StreakDrawTest, BrightRecordsDrawTheTailDimAndTheHeadWhite) {
    DrawFirework(*show, Fw(0));
    EXPECT_EQ(Pixel(100, 50), 15);
    EXPECT_EQ(Pixel(105, 50), 10);
    // The far segment is drawn one colour lower than the near one, 9 against 10, and ends exactly
    // at x = 120.
    EXPECT_EQ(Pixel(115, 50), 9);
    EXPECT_EQ(Pixel(120, 50), 9);
    EXPECT_EQ(Pixel(121, 50), 0);
    EraseFirework(*show, Fw(0));
    EXPECT_TRUE(Lit(0).empty());
}

TEST_F(StreakDrawTest, HeadColourOfEachKindOfFirework) {
    struct Case {
        int16_t crackle, delay, onGround;
        uint8_t headColour;
        std::set<int> allowed;
    };
    // Without crackle a lit head is white and a dark one draws nothing. With crackle a head in the
    // air stays dark during the delay and then flickers between several colours, while one on the
    // ground keeps its own colour even during the delay.
    for (const Case& c :
         {Case{0, 0, 0, 10, {15}}, Case{0, 0, 0, 0, {0}}, Case{1, 3, 0, 10, {0}},
          Case{1, 0, 0, 10, {0, 5, 15}}, Case{1, 0, 1, 10, {10}}, Case{1, 3, 1, 12, {12}}}) {
        emberfall::testsupport::FillPlanes(m.vga, 0);
        Firework& fw = Fw(0);
        fw.crackle = c.crackle;
        fw.crackleDelay = c.delay;
        show->states[head].colour = c.headColour;
        show->places[head].y = c.onGround ? 0 : kFixedOne.raw;
        Place(head + 1, 130, 80);  // the tail away from the head
        Place(head + 2, 140, 80);
        DrawFirework(*show, fw);
        // A set, because the colour of a crackling head is random; the other cases allow one value
        // only.
        EXPECT_EQ(c.allowed.count(Pixel(100, 50)), 1u) << c.crackle << c.delay << c.onGround;
        if (c.crackle != 0) {
            // A plus: all four arms in the head's colour.
            for (auto [dx, dy] :
                 {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                EXPECT_EQ(Pixel(100 + dx, 50 + dy), Pixel(100, 50));
            }
        } else {
            EXPECT_EQ(Pixel(101, 50), 0);
        }
        EraseFirework(*show, fw);
        EXPECT_TRUE(Lit(0).empty()) << c.crackle << c.delay << c.onGround;
    }
}

TEST_F(StreakDrawTest, AHeadWhoseTailIsNotVisibleIsStillErased) {
    // Hides only the record behind the head: the head is still drawn, so erasing it must not
    // depend on the tail being visible.
    show->places[head + 1].screen[0].visible = 0;
    DrawFirework(*show, Fw(0));
    EXPECT_EQ(Pixel(100, 50), 15);
    EraseFirework(*show, Fw(0));
    EXPECT_TRUE(Lit(0).empty());
}

TEST_F(FireworksTest, EachPageIsBlankAgainOnceItsFireworksAreErased) {
    Create();
    // The first show of a run is never linked, so this lets linked shows come from the start.
    orbit.firstShow = 0;
    NewShow(*show);
    std::set<int> kinds;
    for (int frame = 0; frame < 3000; ++frame) {
        m.Sleep(50'000);
        // The page to draw on is chosen first and erased before the show moves on, since the erase
        // needs the positions that page was last drawn with, and projecting replaces them.
        ctx.FlipActivePage();
        EraseShow(*show);
        ASSERT_TRUE(Lit(ActiveBase()).empty()) << frame;
        AdvanceShow(*show);
        ProjectShow(*show);
        DrawShow(*show);
        ctx.ResetVgaRegisters();
        ctx.FlipVisualPage();
        for (int k = 0; k < show->count; ++k) {
            const Firework& fw = Fw(k);
            // Packs the kind into bits: linked 8, fountain 4, crackle 2, low burst 1. A linked
            // show that crackles is 8 + 2 = 10, which is why the checks below accept 8 or 10, and
            // 4 or 6.
            kinds.insert(fw.linked * 8 + fw.fountain * 4 + fw.crackle * 2 + (fw.riseSteps < 2));
        }
    }
    EXPECT_TRUE(kinds.count(8) + kinds.count(10));  // linked shows
    EXPECT_TRUE(kinds.count(4) + kinds.count(6));   // fountains
    EXPECT_TRUE(kinds.count(2));                    // crackle
    EXPECT_TRUE(kinds.count(1));                    // low bursts
}

TEST_F(FireworksTest, ManyBurningSparksLightTheTrees) {
    settings.sparks = 500;
    ComputeBrightness(palette, 6, 500);
    Create();
    bool lit = false;
    bool dark = false;
    NewShow(*show);
    for (int step = 0; step < 2000; ++step) {
        m.Sleep(100'000);
        AdvanceShow(*show);
        // Strictly more burning sparks than the threshold; exactly the threshold still leaves the
        // trees dark.
        const bool over = show->burning > palette.threshold;
        // Each part of the scene has a pair of colours, the lit one being one above the dark one.
        EXPECT_EQ(colours.trunk, over ? 2 : 1);
        EXPECT_EQ(colours.branch, over ? 4 : 3);
        EXPECT_EQ(colours.ground, over ? 6 : 5);
        (over ? lit : dark) = true;
    }
    // Both states must have occurred, or the colour checks would have covered only one half of
    // each pair.
    EXPECT_TRUE(lit);
    EXPECT_TRUE(dark);
}

TEST_F(FireworksTest, ShowSignalsTheOrbitAtEachShowLaunchAndBurst) {
    Create();
    NewShow(*show);
    EXPECT_EQ(orbit.firstShow, 0);
    EXPECT_EQ(orbit.newShow, 1);
    EXPECT_EQ(orbit.armed, 0);
    orbit.newShow = 0;
    // Any value but zero would do: it makes the reset at the burst visible.
    orbit.pauseCount = 7;
    while (Fw(0).state != Firework::kBurst) AdvanceShow(*show);
    EXPECT_EQ(orbit.armed, 1);
    EXPECT_EQ(orbit.pauseCount, 0);
}

TEST_F(FireworksTest, EveryFailedAllocationReportsOutOfMemoryAndFreesTheRest) {
    const size_t before = rt().BlocksInUse();
    // Creating a show takes seven allocations, so n from 0 to 6 fails each of them once, and a
    // limit of 7 lets the creation through.
    for (long n = 0; n < 7; ++n) {
        // Emptied each time, so that the check below proves exactly one message per failure.
        fatal.messages.clear();
        rt().FailAllocationsAfter(n);
        FireworksShow* s = CreateFireworksShow(links);
        // -1 switches the forced failure off again before anything else allocates.
        rt().FailAllocationsAfter(-1);
        EXPECT_EQ(s, nullptr) << n;
        EXPECT_EQ(fatal.messages, (std::vector<std::string>{"Out of memory"})) << n;
        // Back at the starting count, so the blocks allocated before the failing one were freed.
        EXPECT_EQ(rt().BlocksInUse(), before) << n;
    }
    rt().FailAllocationsAfter(7);
    FireworksShow* s = CreateFireworksShow(links);
    rt().FailAllocationsAfter(-1);
    ASSERT_NE(s, nullptr);
    DestroyFireworksShow(s);
    EXPECT_EQ(rt().BlocksInUse(), before);
}

TEST_F(FireworksTest, SparkArraysHoldMaxSparksRecordsOfTheirSizes) {
    settings.max_sparks = 1000;
    const size_t before = rt().BytesInUse();
    Create();
    EXPECT_EQ(show->records, 1000);
    // One record takes 22 + 16 bytes over the two arrays, so 1000 records need at least 38,000
    // bytes; the show's other blocks may add to that.
    EXPECT_GE(rt().BytesInUse() - before, 1000u * (22 + 16));
    show->places[999].z = 5;  // the last record of each array is there
    show->states[999].life = 5;
}

}  // namespace
}  // namespace ember
