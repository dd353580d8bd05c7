// Whole saver runs driven by keys: every panel command reaching its limit with
// one message and one beep, Reset, the help window's pages and its
// ESC-then-exit rule, and the ends on mouse movement and serial traffic.
#include <gtest/gtest.h>

#include "tests/ember/app/ember_run.h"

namespace ember::apptest {
namespace {

constexpr uint32_t kBeepHz = 200;

// `count` presses of key, `gap` ms apart after the first key, then ESC.
std::string Presses(const std::string& first, const std::string& key, int count, int gap = 40) {
    std::string s = "at 500 key " + first + "\n";
    int at = 600;
    for (int i = 0; i < count; ++i, at += gap)
        s += "at " + std::to_string(at) + " key " + key + "\n";
    return s + "at " + std::to_string(at + 500) + " key ESC\n";
}

struct LimitCase {
    const char* select;  // the key that makes the control active
    const char* key;     // the key that steps it
    int presses;
    int gap;  // ms between presses: longer than a frame, shorter than a message
    const char* iniKey;
    const char* value;  // in EMBER.INI after the run
};

TEST(EmberCommandsTest, EveryCommandStopsAtItsLimitWithOneMessageAndOneBeep) {
    // Med sensitivity: height and pitch step 10, zoom 5, sparks 10, trees 3,
    // ground 4, frame delay 4. Pressing on past the limit while the message is
    // shown neither shows nor sounds another.
    const LimitCase cases[] = {
        {"Alt+H", "UP", 200, 40, "viewer_y", "2000"}, {"Alt+H", "DOWN", 16, 40, "viewer_y", "-100"},
        {"Alt+P", "UP", 45, 40, "pitch", "800"},      {"Alt+P", "DOWN", 50, 40, "pitch", "-100"},
        {"Alt+Z", "RIGHT", 12, 40, "zoom", "150"},    {"Alt+Z", "LEFT", 12, 40, "zoom", "50"},
        {"Alt+S", "LEFT", 32, 40, "sparks", "200"},   {"Alt+T", "UP", 10, 40, "trees", "30"},
        {"Alt+T", "DOWN", 3, 40, "trees", "0"},       {"Alt+G", "RIGHT", 8, 40, "ground", "50"},
        {"Alt+G", "LEFT", 8, 40, "ground", "0"},      {"Alt+B", "RIGHT", 6, 40, "brightness", "10"},
        {"Alt+B", "LEFT", 7, 40, "brightness", "1"},  {"F7", "F7", 3, 40, "frame_delay", "0"},
        {"F8", "F8", 18, 200, "frame_delay", "80"},
    };
    for (const LimitCase& c : cases) {
        EmberRun run;
        const int code = run.Run(WithArgs({}, Presses(c.select, c.key, c.presses, c.gap)));
        const std::string label = std::string(c.select) + " " + c.key;
        EXPECT_EQ(code, 0) << label;
        EXPECT_EQ(run.IniValue(c.iniKey), c.value) << label;
        EXPECT_EQ(run.Tones(kBeepHz), 1) << label;
    }
}

// Without the automatic orbit, so that the viewer stays on its axis.
std::string StillIni() {
    return WithValue(DefaultIni(), "auto_orbit", "n");
}

TEST(EmberCommandsTest, DistanceRefusesToComeCloserThan250) {
    EmberRun run;
    EXPECT_EQ(run.Run(WithArgs({}, Presses("Alt+D", "LEFT", 90)), StillIni()), 0);
    // The eye stops where the next step would cross the limit.
    const int x = std::stoi(run.IniValue("viewer_x").value_or("0"));
    EXPECT_GE(x, 250);
    EXPECT_LT(x, 260);
    EXPECT_EQ(run.IniValue("viewer_z"), "0");
    EXPECT_GE(run.Tones(kBeepHz), 1);
}

TEST(EmberCommandsTest, SensitivityHighAndResetBringBackTheStartValues) {
    EmberRun run;
    std::string script =
        "at 500 key Alt+C\n"
        "at 600 key RIGHT\n"
        "at 700 key RIGHT\n"  // High: zoom step 20
        "at 800 key Alt+Z\n"
        "at 900 key RIGHT\n"  // zoom 120
        "at 1000 key Alt+H\n"
        "at 1100 key UP\n"  // height step 40
        "at 1500 key ESC\n";
    EXPECT_EQ(run.Run(WithArgs({}, script), StillIni()), 0);
    EXPECT_EQ(run.IniValue("controls"), "4");
    EXPECT_EQ(run.IniValue("zoom"), "120");
    EXPECT_EQ(run.IniValue("viewer_y"), "74");

    EmberRun reset;
    script.replace(script.find("at 1500 key ESC"), 15, "at 1200 key Alt+E\nat 1500 key ESC");
    EXPECT_EQ(reset.Run(WithArgs({}, script), StillIni()), 0);
    EXPECT_EQ(reset.IniValue("controls"), "2");
    EXPECT_EQ(reset.IniValue("zoom"), "100");
    // Back at the start height and distance, turned to bearing 0 (minus z).
    EXPECT_EQ(reset.IniValue("viewer_x"), "0");
    EXPECT_EQ(reset.IniValue("viewer_y"), "34");
    EXPECT_EQ(reset.IniValue("viewer_z"), "-1000");
}

TEST(EmberCommandsTest, HelpWindowTurnsItsPagesAndTheFirstEscOnlyClosesIt) {
    EmberRun run;
    const int code = run.Run(WithArgs({},
                                      "at 500 key F1\n"
                                      "at 700 snapshot @page0.png\n"
                                      "at 800 key PGDN\n"
                                      "at 1100 snapshot @page1.png\n"
                                      "at 1200 key Alt+N\n"
                                      "at 1500 snapshot @page2.png\n"
                                      "at 1600 key ESC\n"
                                      "at 2000 snapshot @closed.png\n"
                                      "at 2100 key ESC\n"));
    EXPECT_EQ(code, 0);
    // Page 0 as the window opens, its heading's lamp on both display pages.
    ExpectReference(run.Shot("page0.png"), "help-page-0");
    ExpectReference(run.Shot("page1.png"), "help-page-1");
    ExpectReference(run.Shot("page2.png"), "help-page-2");
    // The run went on after the first ESC.
    EXPECT_TRUE(run.Shot("closed.png"));
    EXPECT_EQ(run.IniValue("running"), "n");
}

TEST(EmberCommandsTest, ViewPressedDuringALimitMessageSwitchesOnceItIsGone) {
    EmberRun run;
    const int code = run.Run(WithArgs({},
                                      "at 500 key Alt+B\n"
                                      "at 600 key RIGHT\n"
                                      "at 640 key RIGHT\n"
                                      "at 680 key RIGHT\n"
                                      "at 720 key RIGHT\n"
                                      "at 760 key RIGHT\n"  // MAXIMUM Brightness
                                      "at 850 key SPACE\n"
                                      "at 870 snapshot @during.png\n"
                                      "at 1500 snapshot @after.png\n"
                                      "at 1600 key ESC\n"));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(run.Shot("during.png") && run.Shot("after.png"));
    EXPECT_EQ(run.Shot("during.png")->height, 480);
    EXPECT_EQ(run.Shot("after.png")->height, 350);
    EXPECT_EQ(run.IniValue("panel"), "n");
}

TEST(EmberCommandsTest, MouseEndsTheFullScreenRunOnlyAfterTheGraceFrames) {
    EmberRun run;
    const int code = run.Run(WithArgs({"-M1", "-S0"},
                                      "at 100 mouse move 40 40\n"
                                      "at 1500 snapshot @still.png\n"
                                      "at 2000 mouse move 40 40\n"));
    EXPECT_EQ(code, 0);  // not the timeout
    EXPECT_TRUE(run.Shot("still.png"));
    EXPECT_EQ(run.IniValue("running"), "n");

    // In the panel view the mouse never ends the run.
    EmberRun panel;
    EXPECT_EQ(panel.Run(WithArgs({"-M1"},
                                 "at 2000 mouse move 40 40\n"
                                 "at 2500 snapshot @moved.png\n"
                                 "at 2600 key ESC\n")),
              0);
    EXPECT_TRUE(panel.Shot("moved.png"));

    // A click in the full-screen view ends it at once.
    EmberRun click;
    RunSetup setup = WithArgs({"-M1", "-S0"}, "at 100 mouse down left\nat 150 mouse up left\n");
    setup.timeoutMs = 2000;
    EXPECT_EQ(click.Run(setup), 0);
}

TEST(EmberCommandsTest, SerialOverrunEndsTheRunWithoutSavingTheSettings) {
    EmberRun run;
    RunSetup setup = WithArgs({"-P1"},
                              "at 500 key F8\n"
                              "at 1000 serial 1 0x41\n"
                              "at 1500 snapshot @one.png\n"
                              "at 2000 serial 1 0x42\n");
    setup.serialPorts = {1};
    setup.timeoutMs = 5000;
    EXPECT_EQ(run.Run(setup), 0);
    EXPECT_TRUE(run.Shot("one.png"));  // one character is not an overrun
    EXPECT_EQ(run.IniValue("frame_delay"), "12");
    EXPECT_EQ(run.IniValue("running"), "n");
    EXPECT_EQ(run.IniValue("errors"), "");
}

// A serial mouse's driver, say, that takes every character COM1 receives from
// its interrupt, so the port never overruns.
void InstallReceiveDriver(platform::Machine& m, int& taken) {
    constexpr uint16_t kCom1 = 0x3F8;
    const platform::FarPtr handler = m.RegisterHandler([&m, &taken](platform::Regs&) {
        m.In(kCom1);  // the received character
        ++taken;
        m.Out(0x20, 0x20);  // end of interrupt
    });
    m.SetVector(0x0C, handler);                             // IRQ 4
    m.Out(kCom1 + 1, 0x01);                                 // interrupt on received data
    m.Out(kCom1 + 4, 0x08);                                 // OUT2 lets the interrupt through
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~0x10));  // unmask IRQ 4
}

TEST(EmberCommandsTest, ASerialPortThatADriverReadsNeverEndsTheRun) {
    EmberRun run;
    int taken = 0;
    RunSetup setup = WithArgs({"-P1"},
                              "at 500 key F8\n"
                              "at 1000 serial 1 0x41\n"
                              "at 1100 serial 1 0x42\n"
                              "at 1200 serial 1 0x43\n"
                              "at 1300 serial 1 0x44\n"
                              "at 1800 snapshot @still.png\n"
                              "at 1900 key ESC\n");
    setup.serialPorts = {1};
    setup.timeoutMs = 5000;
    setup.prepare = [&taken](platform::Machine& m) { InstallReceiveDriver(m, taken); };
    EXPECT_EQ(run.Run(setup), 0);
    EXPECT_EQ(taken, 4);
    EXPECT_TRUE(run.Shot("still.png"));
    // Ended by ESC, so the settings were saved.
    EXPECT_EQ(run.IniValue("frame_delay"), "16");
    EXPECT_EQ(run.IniValue("running"), "n");
}

}  // namespace
}  // namespace ember::apptest
