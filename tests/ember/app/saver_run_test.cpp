// Whole saver runs, headless: the start in both views, the end on ESC with the
// settings file rewritten only where something changed, the command-line
// options, the serial-port listing of -P1 -TEST, and a failed allocation at
// every start-up object ending the run through the one exit path.
#include <gtest/gtest.h>

#include "ember/settings/settings_file.h"
#include "tests/ember/app/ember_run.h"
#include "tests/support/run_program.h"

namespace ember::apptest {
namespace {

TEST(EmberRunTest, PanelViewRunsUntilEscAndLeavesTheSettingsAsTheyWere) {
    EmberRun run;
    const int code = run.Run(WithArgs({}, "at 2000 snapshot @panel.png\nat 2100 key ESC\n"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.Ini(), DefaultIni());
    EXPECT_EQ(run.IniValue("running"), "n");
    EXPECT_EQ(run.IniValue("errors"), "");
    EXPECT_EQ(run.VideoMode(), 3);
    ExpectReference(run.Shot("panel.png"), "panel-view");
}

TEST(EmberRunTest, OnlyChangedKeysAreRewritten) {
    // A comment of the user's and a value of the user's survive; the run
    // changes the view (-S0 keeps it full screen), so only panel changes.
    std::string ini = WithValue(DefaultIni(), "zoom", "120");
    ini.insert(0, "; my own note\r\n");
    EmberRun run;
    EXPECT_EQ(run.Run(WithArgs({"-S0"}, "at 1500 key ESC\n"), ini), 0);
    EXPECT_EQ(run.Ini(), WithValue(ini, "panel", "n"));
}

TEST(EmberRunTest, FullScreenViewWithTheLockedPanel) {
    EmberRun run;
    const int code = run.Run(WithArgs({"-S0"},
                                      "at 2000 snapshot @full.png\n"
                                      "at 2100 key SPACE\n"
                                      "at 2500 snapshot @still-full.png\n"
                                      "at 2600 key ESC\n"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.IniValue("panel"), "n");
    ExpectReference(run.Shot("full.png"), "full-screen-view");
    // View changes nothing while the panel is locked away.
    ASSERT_TRUE(run.Shot("still-full.png"));
    EXPECT_EQ(run.Shot("still-full.png")->width, 640);
    EXPECT_EQ(run.Shot("still-full.png")->height, 350);
}

struct LockCase {
    const char* option;
    const char* panelBefore;  // in the file
    int height;               // of the picture, before and after SPACE
    const char* panelAfter;
};

TEST(EmberRunTest, ALockedViewStaysWhateverTheFileOrTheSpaceBarSays) {
    const LockCase cases[] = {
        {"-S0", "y", 350, "n"},
        {"-S1", "n", 480, "y"},
        {"-s1", "n", 480, "y"},
        {"-SX", "n", 480, "y"},
    };
    const std::string base = DefaultIni();
    for (const LockCase& c : cases) {
        EmberRun run;
        const int code = run.Run(WithArgs({c.option},
                                          "at 1000 snapshot @before.png\n"
                                          "at 1100 key SPACE\n"
                                          "at 1500 snapshot @after.png\n"
                                          "at 1600 key ESC\n"),
                                 WithValue(base, "panel", c.panelBefore));
        EXPECT_EQ(code, 0) << c.option;
        ASSERT_TRUE(run.Shot("before.png") && run.Shot("after.png")) << c.option;
        EXPECT_EQ(run.Shot("before.png")->height, c.height) << c.option;
        EXPECT_EQ(run.Shot("after.png")->height, c.height) << c.option;
        EXPECT_EQ(run.IniValue("panel"), c.panelAfter) << c.option;
    }
}

// The run is cut off by the time limit, so no exit path writes the flag: what
// the file holds is what the start wrote.
TEST(EmberRunTest, RWritesRunningAsNoAtOnce) {
    const struct {
        std::vector<std::string> args;
        const char* running;
    } cases[] = {{{}, "y"}, {{"-R"}, "n"}, {{"-r"}, "n"}, {{"-T0", "-R", "-M1"}, "n"}};
    for (const auto& c : cases) {
        EmberRun run;
        RunSetup setup = WithArgs(c.args, "");
        setup.timeoutMs = 500;
        EXPECT_EQ(run.Run(setup), EmberRun::kTimedOut);
        EXPECT_EQ(run.IniValue("running"), c.running) << c.args.size();
    }
}

TEST(EmberRunTest, SetValuesShowForTheRunAndLeaveTheFileAlone) {
    // The file asks for the panel view; --set panel=n gives the full-screen
    // view for this run, and the file ends as it was.
    const std::string ini = DefaultIni();
    EmberRun run;
    RunSetup setup = WithArgs({}, "at 2000 snapshot @full.png\nat 2100 key ESC\n");
    setup.overrides = {{"panel", "n"}, {"zoom", "60"}};
    EXPECT_EQ(run.Run(setup, ini), 0);
    ExpectReference(run.Shot("full.png"), "full-screen-view-zoom-60");
    EXPECT_EQ(run.Ini(), ini);

    // Changed in the run (SPACE switches the view back): saved.
    EmberRun changed;
    setup.script = "at 1500 key SPACE\nat 1600 key ESC\n";
    EXPECT_EQ(changed.Run(setup, ini), 0);
    EXPECT_EQ(changed.Ini(), ini);  // back at the file's panel=y: same text
    setup.overrides = {{"panel", "y"}};
    EXPECT_EQ(changed.Run(setup, ini), 0);
    EXPECT_EQ(changed.Ini(), WithValue(ini, "panel", "n"));
}

TEST(EmberRunTest, ALockersWindowShowsTheFullScreenViewUnlessThePanelIsAskedFor) {
    const struct {
        std::vector<platform::SettingOverride> overrides;
        int height;  // of the picture
    } cases[] = {{{}, 350}, {{{"zoom", "60"}}, 350}, {{{"panel", "y"}}, 480}};
    const std::string ini = DefaultIni();  // panel=y
    for (const auto& c : cases) {
        EmberRun run;
        RunSetup setup = WithArgs({}, "at 1500 snapshot @shown.png\nat 1600 key ESC\n");
        setup.overrides = c.overrides;
        setup.lockerWindow = true;
        setup.mouse = false;
        EXPECT_EQ(run.Run(setup, ini), 0);
        ASSERT_TRUE(run.Shot("shown.png"));
        EXPECT_EQ(run.Shot("shown.png")->height, c.height) << c.overrides.size();
        EXPECT_EQ(run.Ini(), ini);  // the file's view stays the user's
    }
}

struct OptionCase {
    std::vector<std::string> args;
    std::string titleBefore;   // the title value in the file before the run
    std::string title, panel;  // after the run
};

TEST(EmberRunTest, OptionsOverrideTheFileInTheOrderGiven) {
    const OptionCase cases[] = {
        {{"-T0"}, "y", "n", "y"},   {{"-t0"}, "y", "n", "y"},
        {{"-T"}, "n", "y", "y"},    {{"-TX"}, "n", "y", "y"},
        {{"-TEST"}, "n", "y", "y"}, {{"-T0", "-T1"}, "y", "y", "y"},
        {{"-S"}, "y", "y", "y"},    {{"-s0"}, "y", "y", "n"},
        {{"-S5"}, "y", "y", "y"},   {{"-m1", "-p0", "-r"}, "y", "y", "y"},
    };
    const std::string base = DefaultIni();
    for (const OptionCase& c : cases) {
        EmberRun run;
        // After the title box, for the options that turn it on.
        const int code =
            run.Run(WithArgs(c.args, "at 6000 key ESC\n"), WithValue(base, "title", c.titleBefore));
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(code, 0) << label;
        EXPECT_EQ(run.IniValue("title"), c.title) << label;
        EXPECT_EQ(run.IniValue("panel"), c.panel) << label;
        EXPECT_EQ(run.IniValue("running"), "n") << label;
    }
}

TEST(EmberRunTest, TestOptionWithP1ListsTheSerialPortsAndEndsWithoutGraphics) {
    emberfall::testsupport::DriveFolder drive;
    const std::string folder = drive.Drive().string();
    platform::host::RunResult r =
        platform::host::RunHost({"--headless", "--timeout", "5000", "--drive", folder.c_str(),
                                 "--serial", "1", "--serial", "3", "-p1", "-test"},
                                EmberMain, "EMBER");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "3f8\n0\n3e8\n0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(drive.Get("EMBER.INI").value_or("").find("\r\nrunning=n\r\n"), std::string::npos);

    // -TEST alone runs the saver.
    EmberRun run;
    EXPECT_EQ(run.Run(WithArgs({"-TEST"}, "at 500 snapshot @shown.png\nat 600 key ESC\n")), 0);
    EXPECT_TRUE(run.Shot("shown.png"));
}

// Every allocation of the start, made to fail in turn: the run still ends with
// exit code 0 in text mode, and once the settings file exists it records the
// failure.
TEST(EmberRunTest, AFailedAllocationAtStartEndsTheRunThroughShutDown) {
    int recorded = 0;
    for (long n = 0;; ++n) {
        EmberRun run;
        RunSetup setup = WithArgs({"-T0"}, "at 300 key ESC\n");
        setup.failAllocationsAfter = n;
        setup.freshDrive = true;
        const int code = run.Run(setup);
        ASSERT_EQ(code, 0) << n;
        EXPECT_EQ(run.VideoMode(), 3) << n;
        const std::optional<std::string> errors = run.IniValue("errors");
        if (errors && errors->empty()) {
            // The first run that got through its whole start.
            EXPECT_GT(n, 20);
            break;
        }
        if (!errors) continue;  // the settings file was never made
        EXPECT_EQ(run.IniValue("running"), "n") << n;
        EXPECT_TRUE(*errors == "Out of memory" || errors->starts_with("Mem:") ||
                    errors->starts_with("Not enough memory"))
            << n << ": " << *errors;
        ++recorded;
        ASSERT_LT(n, 5000) << "the start never got through";
    }
    EXPECT_GT(recorded, 10);
}

}  // namespace
}  // namespace ember::apptest
