// Whole saver runs driven by the mouse: a control becomes the active one when
// the pointer moves over it, clicks on buttons and radio items, and the pointer
// crossing between the help window and the panel with the keyboard focus.
//
// The pointer starts at (380, 461) on the screen; the driver moves it a pixel
// for every mickey across and every two mickeys down.
#include <gtest/gtest.h>

#include "tests/ember/app/ember_run.h"

namespace ember::apptest {
namespace {

struct HoverCase {
    const char* move;  // mickeys to a point over the control
    const char* key;   // a key that steps the active control
    const char* iniKey;
    const char* value;
};

TEST(EmberPointerTest, MovingOverAControlMakesItTheOneTheKeysStep) {
    // Before the move Height is active: the keys would change viewer_y.
    const HoverCase cases[] = {
        {"-90 -176", "RIGHT", "zoom", "105"},  // Zoom's arrows at (290, 373)
        {"23 -178", "UP", "trees", "8"},       // Trees' arrows at (403, 372)
        {"148 -66", "LEFT", "controls", "1"},  // the sensitivity switch at (528, 428)
    };
    for (const HoverCase& c : cases) {
        EmberRun run;
        const std::string script = std::string("at 500 mouse move ") + c.move + "\nat 800 key " +
                                   c.key + "\nat 1200 key ESC\n";
        EXPECT_EQ(run.Run(WithArgs({}, script)), 0) << c.iniKey;
        EXPECT_EQ(run.IniValue(c.iniKey), c.value) << c.iniKey;
        EXPECT_EQ(run.IniValue("viewer_y"), "34") << c.iniKey;
    }
}

struct ClickCase {
    const char* name;
    const char* before;  // script lines before the click
    const char* move;    // mickeys from the start to the control
    int holdMs;
    const char* iniKey;
    const char* value;
};

TEST(EmberPointerTest, ClicksOnButtonsAndRadioItems) {
    const ClickCase cases[] = {
        // Item 4 of the sensitivity switch: command 104.
        {"radio item", "", "148 -66", 60, "controls", "4"},
        // Reset (a click button) after Zoom was stepped by key.
        {"Reset", "at 300 key Alt+Z\nat 400 key RIGHT\n", "-222 -60", 60, "zoom", "100"},
        // Exit: the run ends on the click, long before the ESC of the script.
        {"Exit", "at 300 key F8\n", "233 -58", 60, "frame_delay", "16"},
    };
    for (const ClickCase& c : cases) {
        EmberRun run;
        const std::string script = std::string(c.before) + "at 500 mouse move " + c.move +
                                   "\nat 700 mouse down left\nat " +
                                   std::to_string(700 + c.holdMs) +
                                   " mouse up left\nat 3000 snapshot @late.png\nat 3100 key ESC\n";
        EXPECT_EQ(run.Run(WithArgs({}, script)), 0) << c.name;
        EXPECT_EQ(run.IniValue(c.iniKey), c.value) << c.name;
        EXPECT_EQ(run.IniValue("running"), "n") << c.name;
        EXPECT_EQ(run.Shot("late.png").has_value(), std::string(c.name) != "Exit") << c.name;
    }
}

TEST(EmberPointerTest, HoldingAnArrowButtonRepeatsUntilTheRelease) {
    EmberRun run;
    // Zoom's increase arrow at (298, 373), held for 100 ms: a step a frame.
    const int code = run.Run(WithArgs({},
                                      "at 500 mouse move -82 -176\n"
                                      "at 700 mouse down left\n"
                                      "at 800 mouse up left\n"
                                      "at 1500 key ESC\n"));
    EXPECT_EQ(code, 0);
    const int zoom = std::stoi(run.IniValue("zoom").value_or("0"));
    EXPECT_GT(zoom, 110);
    EXPECT_LT(zoom, 150);  // the release stopped it short of the limit
    EXPECT_EQ(zoom % 5, 0);
}

TEST(EmberPointerTest, ThePointerCarriesTheFocusAcrossTheHelpWindowsEdge) {
    EmberRun run;
    const int code = run.Run(WithArgs({},
                                      "at 500 key F1\n"  // the pointer at (454, 305) in the window
                                      "at 700 snapshot @help.png\n"
                                      "at 800 mouse move 0 60\n"  // down out of the window
                                      "at 1000 snapshot @panel.png\n"
                                      "at 1100 mouse move -164 50\n"  // over Zoom's arrows
                                      "at 1300 key RIGHT\n"
                                      "at 1400 mouse move 100 -60\n"  // up out of the panel
                                      "at 1600 snapshot @help-again.png\n"
                                      "at 1700 key ENTER\n"  // NEXT, the help's active button
                                      "at 1900 snapshot @page1.png\n"
                                      "at 2000 key ESC\n"
                                      "at 2200 key ESC\n"));
    EXPECT_EQ(code, 0);
    // The key reached the panel only while the pointer was in it.
    EXPECT_EQ(run.IniValue("zoom"), "105");
    const auto help = run.Shot("help.png"), panel = run.Shot("panel.png"),
               again = run.Shot("help-again.png"), page1 = run.Shot("page1.png");
    ASSERT_TRUE(help && panel && again && page1);
    // The help window's frame (its top left corner) and the panel's frame
    // (its top edge) change colour with the focus.
    const auto helpFrame = [](const Picture& p) { return p.At(328, 9); };
    const auto panelFrame = [](const Picture& p) { return p.At(100, 338); };
    EXPECT_NE(helpFrame(*help), helpFrame(*panel));
    EXPECT_NE(panelFrame(*help), panelFrame(*panel));
    EXPECT_EQ(helpFrame(*again), helpFrame(*help));
    EXPECT_EQ(panelFrame(*again), panelFrame(*help));
    // ENTER went to the help window: page 1's first heading is on line 0 too,
    // but its text differs from page 0's in the second line.
    bool pageTurned = false;
    for (int y = 80; y < 100 && !pageTurned; ++y) {
        for (int x = 338; x < 630 && !pageTurned; ++x)
            pageTurned = again->At(x, y) != page1->At(x, y);
    }
    EXPECT_TRUE(pageTurned);
}

}  // namespace
}  // namespace ember::apptest
