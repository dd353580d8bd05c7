// The lock's dialogues in whole runs without a stored password: F2 asks for the
// new password twice, the masked entry's limits (25 characters, backspace and
// cursor left, the beeps), the failed changes with their alarms, the alarm
// switch of F3 and password_beep 0, which keeps every pause but sounds
// nothing; and the system-key guard, which keeps Ctrl-C and Ctrl-Break from
// ending the run and gives back what it replaced.
#include <gtest/gtest.h>

#include "tests/ember/app/ember_run.h"
#include "tests/ember/app/program_copy.h"

namespace ember::apptest {
namespace {

constexpr uint32_t kBeepHz = 1800, kAlarmHz = 300;

// Tones near hz: the timer's divisor makes 1800 Hz sound at 1802.
int TonesNear(const EmberRun& run, uint32_t hz) {
    int n = 0;
    const auto& log = run.machine->speaker.Log();
    for (size_t i = 0; i < log.size(); ++i) {
        n += log[i].hz + 5 >= hz && log[i].hz <= hz + 5 ? 1 : 0;
    }
    return n;
}

struct EntryCase {
    const char* name;
    std::string first;   // script lines of the first entry from 1200 ms, before its ENTER
    std::string second;  // the second entry from 1700 ms
    int beeps;           // F2's own beep included
    int alarms;
};

TEST(PasswordDialogTest, TheMaskedEntryKeepsAtMost25LowerCaseCharacters) {
    const EntryCase cases[] = {
        {"equal", "at 1200 type abc\n", "at 1700 type ABC\n", 1, 0},
        {"26th refused", "at 1200 type abcdefghijklmnopqrstuvwxyz\n",
         "at 1700 type abcdefghijklmnopqrstuvwxy\n", 2, 0},
        {"backspace on empty", "at 1200 key BACKSPACE\nat 1250 type ab\nat 1300 key BACKSPACE\n",
         "at 1700 type a\n", 2, 0},
        {"cursor left", "at 1200 type ab\nat 1300 key LEFT\n", "at 1700 type a\n", 1, 0},
        {"differ", "at 1200 type ab\n", "at 1700 type ac\n", 1, 2},
        {"first cancelled", "at 1200 key ESC\n", "", 1, 1},
        {"second cancelled", "at 1200 type ab\n", "at 1700 key ESC\n", 1, 1},
    };
    for (const EntryCase& c : cases) {
        EmberRun run;
        const std::string script = "at 1000 key F2\n" + c.first + "at 1500 key ENTER\n" + c.second +
                                   "at 2100 key ENTER\nat 6000 key ESC\n";
        EXPECT_EQ(run.Run(WithArgs({}, script)), 0) << c.name;
        EXPECT_EQ(TonesNear(run, kBeepHz), c.beeps) << c.name;
        EXPECT_EQ(TonesNear(run, kAlarmHz), c.alarms) << c.name;
        EXPECT_EQ(run.IniValue("running"), "n") << c.name;
    }
}

TEST(PasswordDialogTest, WithoutAPasswordF2AsksForTheNewOneTwiceWithTheEntryMasked) {
    EmberRun run;
    EXPECT_EQ(run.Run(WithArgs({},
                               "at 1000 key F2\n"
                               "at 1200 snapshot @asked.png\n"
                               "at 1300 type Ab\n"
                               "at 1400 snapshot @masked.png\n"
                               "at 1500 key ENTER\n"
                               "at 1600 snapshot @again.png\n"
                               "at 1700 key ESC\n"
                               "at 4000 key ESC\n")),
              0);
    ExpectPrompt(run.Shot("asked.png"), "prompt-enter-new");
    ExpectPrompt(run.Shot("masked.png"), "prompt-enter-new-masked");
    ExpectPrompt(run.Shot("again.png"), "prompt-enter-new-again");
}

// Different entries: "don't match", then "not changed", each through the
// alarm's pause, with password_beep 1 and 0 alike; only the tones differ.
TEST(PasswordDialogTest, TheAlarmPausesAlsoWithoutItsTone) {
    for (const char* beep : {"y", "n"}) {
        EmberRun run;
        const std::string script =
            "at 1000 key F2\nat 1200 type ab\nat 1400 key ENTER\n"
            "at 1600 type ac\nat 1800 key ENTER\n"
            "at 2400 snapshot @no-match.png\n"
            "at 3600 snapshot @not-changed.png\n"
            "at 4800 snapshot @clear.png\n"
            "at 5500 key ESC\n";
        EXPECT_EQ(run.Run(WithArgs({}, script), WithValue(DefaultIni(), "password_beep", beep)), 0);
        ExpectPrompt(run.Shot("no-match.png"), "prompt-no-match");
        ExpectPrompt(run.Shot("not-changed.png"), "prompt-not-changed");
        ExpectPrompt(run.Shot("clear.png"), "prompt-clear");
        const bool tones = std::string(beep) == "y";
        EXPECT_EQ(TonesNear(run, kBeepHz), tones ? 1 : 0) << beep;
        EXPECT_EQ(TonesNear(run, kAlarmHz), tones ? 2 : 0) << beep;
    }
}

struct AlarmCase {
    const char* before;
    const char* after;
    const char* prompt;
    int beeps;
};

TEST(PasswordDialogTest, F3SwitchesTheAlarmAndTheRunSavesIt) {
    const AlarmCase cases[] = {{"y", "n", "prompt-alarm-disabled", 0},
                               {"n", "y", "prompt-alarm-enabled", 1}};
    for (const AlarmCase& c : cases) {
        EmberRun run;
        EXPECT_EQ(run.Run(WithArgs({},
                                   "at 1000 key F3\nat 1500 snapshot @switched.png\n"
                                   "at 2800 snapshot @clear.png\nat 3000 key ESC\n"),
                          WithValue(DefaultIni(), "password_beep", c.before)),
                  0);
        ExpectPrompt(run.Shot("switched.png"), c.prompt);
        ExpectPrompt(run.Shot("clear.png"), "prompt-clear");
        EXPECT_EQ(run.IniValue("password_beep"), c.after);
        EXPECT_EQ(TonesNear(run, kBeepHz), c.beeps);
    }
}

TEST(SystemKeyGuardTest, CtrlCAndCtrlBreakDoNotEndTheRunAndTheVectorsComeBack) {
    platform::Machine fresh;
    EmberRun run;
    // During the title, whose fades ask DOS for keys, and in the frame loop.
    const int code = run.Run(WithArgs({"-T"},
                                      "at 300 key Ctrl+C\n"
                                      "at 500 key Ctrl+BREAK\n"
                                      "at 5000 key Ctrl+BREAK\n"
                                      "at 5200 key Ctrl+C\n"
                                      "at 6000 key ESC\n"));
    EXPECT_EQ(code, 0);
    // The run went to its orderly end: the settings were saved.
    EXPECT_EQ(run.IniValue("running"), "n");
    EXPECT_EQ(run.IniValue("title"), "y");
    for (int vector : {0x15, 0x1B, 0x23}) {
        const auto n = static_cast<uint8_t>(vector);
        EXPECT_EQ(run.machine->GetVector(n), fresh.GetVector(n)) << vector;
    }
    EXPECT_EQ(run.machine->dos.BreakChecking(), fresh.dos.BreakChecking());
}

}  // namespace
}  // namespace ember::apptest
