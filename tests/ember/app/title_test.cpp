// The title box in whole runs: its fades end exactly on their targets, a key
// during the fade-in or the hold shortens it, ESC during it ends the run
// without saving, and -T0 leaves it out; the tick timer across midnight.
#include <gtest/gtest.h>

#include "tests/ember/app/ember_run.h"

namespace ember::apptest {
namespace {

constexpr uint32_t kTitleWhite = 0xFFFFFF;   // (63, 63, 63)
constexpr uint32_t kNoticeGreen = 0x00AA00;  // (0, 42, 0)

// Pixels of that colour in the title's lines, and lit pixels of the panel.
int InTitle(const Picture& p, uint32_t rgb) {
    int n = 0;
    for (int y = 165; y < 210; ++y) {
        for (int x = 200; x < 440; ++x) n += p.At(x, y) == rgb ? 1 : 0;
    }
    return n;
}
int LitInTitle(const Picture& p) {
    int n = 0;
    for (int y = 165; y < 210; ++y) {
        for (int x = 200; x < 440; ++x) n += p.At(x, y) != 0 ? 1 : 0;
    }
    return n;
}
int LitInPanel(const Picture& p) {
    int n = 0;
    for (int y = 340; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) n += p.At(x, y) != 0 ? 1 : 0;
    }
    return n;
}

// With title = y in the file.
std::string TitleIni() {
    return WithValue(DefaultIni(), "title", "y");
}

TEST(TitleTest, TheFadesEndExactlyOnTheirTargetsAndTheSceneFollows) {
    EmberRun run;
    ASSERT_EQ(run.Run(WithArgs({},
                               "at 400 snapshot @fading-in.png\n"
                               "at 1500 snapshot @held.png\n"
                               "at 4000 snapshot @faded-out.png\n"
                               "at 4500 snapshot @scene.png\n"
                               "at 6000 key ESC\n"),
                      TitleIni()),
              0);
    const auto fading = run.Shot("fading-in.png");
    const auto held = run.Shot("held.png");
    const auto out = run.Shot("faded-out.png");
    const auto scene = run.Shot("scene.png");
    ASSERT_TRUE(fading && held && out && scene);
    // On the way the text is neither black nor at its target.
    EXPECT_GT(LitInTitle(*fading), 0);
    EXPECT_EQ(InTitle(*fading, kTitleWhite) + InTitle(*fading, kNoticeGreen), 0);
    // Held: every pixel of the text in exactly one of the two targets.
    EXPECT_GT(InTitle(*held, kTitleWhite), 0);
    EXPECT_GT(InTitle(*held, kNoticeGreen), 0);
    EXPECT_EQ(InTitle(*held, kTitleWhite) + InTitle(*held, kNoticeGreen), LitInTitle(*held));
    EXPECT_EQ(LitInPanel(*held), 0);
    // Faded out, in the pause before the clear: exactly black.
    EXPECT_EQ(LitInTitle(*out), 0);
    EXPECT_EQ(LitInPanel(*out), 0);
    EXPECT_GT(LitInPanel(*scene), 0);
    EXPECT_EQ(run.IniValue("running"), "n");
}

TEST(TitleTest, AKeyDuringTheFadeInClearsAtOnceAndOneDuringTheHoldEndsTheFadeOut) {
    // Without a key the scene comes after the fade-out and its pause, past 4 s.
    EmberRun none;
    ASSERT_EQ(none.Run(WithArgs({}, "at 3400 snapshot @at3400.png\nat 6000 key ESC\n"), TitleIni()),
              0);
    ASSERT_TRUE(none.Shot("at3400.png"));
    EXPECT_EQ(LitInPanel(*none.Shot("at3400.png")), 0);

    EmberRun early;
    ASSERT_EQ(early.Run(WithArgs({},
                                 "at 300 key SPACE\nat 400 snapshot @cleared.png\n"
                                 "at 600 snapshot @scene.png\nat 3000 key ESC\n"),
                        TitleIni()),
              0);
    ASSERT_TRUE(early.Shot("cleared.png") && early.Shot("scene.png"));
    EXPECT_EQ(LitInTitle(*early.Shot("cleared.png")), 0);
    EXPECT_GT(LitInPanel(*early.Shot("scene.png")), 0);

    // Not seen during the hold; the fade-out's first step takes it and the
    // screen is cleared without the pause.
    EmberRun held;
    ASSERT_EQ(held.Run(WithArgs({},
                                "at 1500 key SPACE\nat 2500 snapshot @held.png\n"
                                "at 3400 snapshot @at3400.png\nat 6000 key ESC\n"),
                       TitleIni()),
              0);
    ASSERT_TRUE(held.Shot("held.png") && held.Shot("at3400.png"));
    EXPECT_GT(InTitle(*held.Shot("held.png"), kTitleWhite), 0);
    EXPECT_EQ(LitInTitle(*held.Shot("at3400.png")), 0);
    EXPECT_GT(LitInPanel(*held.Shot("at3400.png")), 0);
}

TEST(TitleTest, EscDuringTheTitleEndsTheRunWithoutSavingTheSettings) {
    for (int at : {300, 1500, 3500}) {
        EmberRun run;
        // -T turns the title on for this run; an orderly end would save title = y.
        const std::string script = "at " + std::to_string(at) + " key ESC\n";
        EXPECT_EQ(run.Run(WithArgs({"-T"}, script)), 0) << at;
        EXPECT_EQ(run.IniValue("title"), "n") << at;
        EXPECT_EQ(run.IniValue("running"), "n") << at;
        EXPECT_EQ(run.IniValue("errors"), "") << at;
        EXPECT_EQ(run.VideoMode(), 3) << at;
    }
}

TEST(TitleTest, MinusT0LeavesTheTitleOut) {
    EmberRun run;
    ASSERT_EQ(
        run.Run(WithArgs({"-T0"}, "at 300 snapshot @scene.png\nat 1000 key ESC\n"), TitleIni()), 0);
    ASSERT_TRUE(run.Shot("scene.png"));
    EXPECT_GT(LitInPanel(*run.Shot("scene.png")), 0);
}

struct TickCase {
    int32_t start, now;
    double seconds;
};

TEST(TickTimerTest, ElapsedTimeGoesOnAcrossMidnight) {
    constexpr int32_t kDay = TickTimer::kTicksPerDay;
    const TickCase cases[] = {
        {0, 182, 10.0}, {1000, 1000, 0.0}, {kDay - 91, 91, 10.0}, {kDay - 1, 0, 1 / 18.2}};
    for (const TickCase& c : cases) {
        TickTimer t;
        t.startTicks = c.start;
        t.nowTicks = c.now;
        EXPECT_DOUBLE_EQ(t.elapsed(), c.seconds) << c.start << " " << c.now;
    }
}

}  // namespace
}  // namespace ember::apptest
