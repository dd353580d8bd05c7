// The launcher on the virtual Windows: the switch forms, the settings request
// of both products, the app, window and running checks, where the program is
// found and which copy starts, the defaults of a missing INI file, the
// messages, and values longer than the buffers.
#include "winsaver/launcher.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/windows_pc.h"

namespace winsaver {
namespace {

using emberfall::testsupport::WindowsPc;
using platform::win16::kMbIconExclamation;
using platform::win16::kMbOk;

// A PC with EMBER.EXE and HERON.EXE in the Windows directory.
struct Launch : WindowsPc {
    // Both steps are needed for a start. The file is what the launcher's search finds, and
    // Register is what lets DOS run it: with the file alone, as in
    // AFailedWinExecShowsTheFourLineMessage, WinExec fails and a message appears.
    Launch() {
        Register("EMBER.EXE");
        Register("HERON.EXE");
        folder.Put("WINDOWS/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
        folder.Put("WINDOWS/HERON.EXE", platform::ProgramFileText("HERON.EXE"));
    }
    // The result is 0 when a check (window, app or running) stops the start. It is 1 after a
    // start, but also after a message, so a test that expects 1 has to look at StartedPrograms()
    // or Messages() as well.
    int Run(const LauncherBuild& build, const char* cmdLine) {
        return WinSaverMain(*win, build, cmdLine);
    }
    // The command tail of the one program started, or "(none)".
    std::string Tail() const {
        // Two starts give "(none)" too, so comparing with a real tail also proves that the program
        // was started just once.
        if (win->StartedPrograms().size() != 1) return "(none)";
        return win->StartedPrograms()[0].tail;
    }
};

// The part up to -s0 comes from the launcher; "-S0 -t0 -m1" is the default for a missing
// command_line key. With command_line=-windows the tail is " -t0 -m1 -p0 -s0 -windows" instead.
constexpr char kRunTail[] = " -t0 -m1 -p0 -s0 -S0 -t0 -m1";
// A settings request differs from a run in two switches, -m0 for -m1 and -s1 for -s0. The default
// options after them are the same.
constexpr char kSettingsTail[] = " -t0 -m0 -p0 -s1 -S0 -t0 -m1";

struct SwitchCase {
    const char* cmdLine;
    bool run;
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, SRunsTheSaverAnythingElseIsASettingsRequest) {
    Launch pc;
    // With no command_line key the default options apply, which both expected tails contain. The
    // flag is already n, so the running check cannot stop the start.
    pc.folder.Put("WINDOWS/EMBER.INI", "[win_settings]\r\nrunning=n\r\n");
    EXPECT_EQ(pc.Run(kEmberfall, GetParam().cmdLine), 1);
    EXPECT_EQ(pc.Tail(), GetParam().run ? kRunTail : kSettingsTail);
    EXPECT_TRUE(pc.win->Messages().empty());
}

// At most one leading / or - is passed over, then the next character decides, in either case, and
// the rest is ignored. "S 1234" is a run; "//s" is not, because after the first slash comes
// another slash and not an s.
INSTANTIATE_TEST_SUITE_P(Forms, SwitchTest,
                         ::testing::Values(SwitchCase{"/s", true}, SwitchCase{"-S", true},
                                           SwitchCase{"s", true}, SwitchCase{"S 1234", true},
                                           SwitchCase{"/c", false}, SwitchCase{"", false},
                                           SwitchCase{"/", false}, SwitchCase{"-c:1234", false},
                                           SwitchCase{"x", false}, SwitchCase{"//s", false}));

TEST(Launcher, DuskHeronSettingsRequestClearsRunningAndShowsTheMessage) {
    Launch pc;
    pc.folder.Put("WINDOWS/HERON.INI", "[win_settings]\r\nrunning=y\r\n");
    // Both builds use the same HERON.INI: the first pass turns y into n, the second finds n and
    // leaves the file the same. Each pass shows its message, hence the two messages below.
    for (const LauncherBuild* build : {&kDuskHeron, &kDuskHeronNoApps}) {
        EXPECT_EQ(pc.Run(*build, "/c"), 1);
    }
    EXPECT_EQ(pc.folder.Get("WINDOWS/HERON.INI"), "[win_settings]\r\nrunning=n\r\n");
    EXPECT_TRUE(pc.win->StartedPrograms().empty());
    ASSERT_EQ(pc.win->Messages().size(), 2u);
    EXPECT_EQ(pc.win->Messages()[0].text,
              "To make changes to the settings in Dusk Heron,\n"
              "press F1 while the program is running.");
    EXPECT_EQ(pc.win->Messages()[0].caption, "Dusk Heron 3.4");
    EXPECT_EQ(pc.win->Messages()[0].style, kMbOk);
}

TEST(Launcher, DuskHeronRunStartsHeronWithItsOptions) {
    Launch pc;
    // A key that is present but empty means no options, not the default ones. The tail then ends
    // in the blank that separates the fixed switches from the options.
    pc.folder.Put("WINDOWS/HERON.INI", "[win_settings]\r\ncommand_line=\r\n");
    EXPECT_EQ(pc.Run(kDuskHeron, "/s"), 1);
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, "C:\\WINDOWS\\HERON.EXE");
    EXPECT_EQ(pc.Tail(), " -t0 -m1 -p0 -s ");
}

TEST(Launcher, EmberfallSettingsRequestClearsRunningAndStartsTheSettingsRun) {
    Launch pc;
    pc.folder.Put("WINDOWS/EMBER.INI",
                  "[disturb_not]\r\nwin=\r\n[win_settings]\r\nrunning=y\r\ncommand_line=-R\r\n");
    EXPECT_EQ(pc.Run(kEmberfall, "/c"), 1);
    // The running line is replaced where it stands, and the other section, the other key and their
    // order survive the write.
    EXPECT_EQ(pc.folder.Get("WINDOWS/EMBER.INI"),
              "[disturb_not]\r\nwin=\r\n[win_settings]\r\nrunning=n\r\ncommand_line=-R\r\n");
    EXPECT_EQ(pc.Tail(), " -t0 -m0 -p0 -s1 -R");
    ASSERT_EQ(pc.runs.size(), 1u);
    // The tail is a single string; here it is checked as the program receives it, split at the
    // blanks after the program's full path.
    EXPECT_EQ(pc.runs[0], (std::vector<std::string>{"C:\\WINDOWS\\EMBER.EXE", "-t0", "-m0", "-p0",
                                                    "-s1", "-R"}));
}

TEST(Launcher, EmberfallSettingsRunKeepsTheChecks) {
    Launch pc;
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\nwin=Backup\r\n");
    pc.win->AddWindow("Cls", "Backup");
    EXPECT_EQ(pc.Run(kEmberfall, ""), 0);
    EXPECT_EQ(pc.Tail(), "(none)");
    // The flag is written although the listed window stops the start. The file had no
    // [win_settings] section, so one is added at its end.
    EXPECT_EQ(pc.folder.Get("WINDOWS/EMBER.INI"),
              "[disturb_not]\r\nwin=Backup\r\n[win_settings]\r\nrunning=n\r\n");
}

enum class WindowState { kActive, kInactive, kHidden };

class ListedWindowTest : public ::testing::TestWithParam<WindowState> {};

TEST_P(ListedWindowTest, AListedWindowStopsTheStartWhateverItsState) {
    Launch pc;
    // The title to be found stands behind an empty entry, so a scan that ended at the empty one
    // would miss the window and start the saver. The blanks inside "Terminal - ssh" belong to the
    // title.
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\nwin=Other,,Terminal - ssh,\r\n");
    pc.win->AddWindow("Main", "Program Manager");
    auto w = pc.win->AddWindow("Term", "Terminal - ssh", GetParam() != WindowState::kHidden);
    if (GetParam() == WindowState::kActive) pc.win->SetActiveWindow(w);
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 0);
    EXPECT_EQ(pc.Tail(), "(none)");
    EXPECT_TRUE(pc.win->Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(States, ListedWindowTest,
                         ::testing::Values(WindowState::kActive, WindowState::kInactive,
                                           WindowState::kHidden));

TEST(Launcher, ListEntriesAreNotTrimmed) {
    Launch pc;
    // The blank after the comma stays in the entry, so the launcher looks for " Backup" and the
    // window titled "Backup" does not stop it.
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\nwin=Terminal, Backup\r\n");
    pc.win->AddWindow("Cls", "Backup");
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1);
    EXPECT_EQ(pc.Tail(), kRunTail);
}

struct AppCase {
    const LauncherBuild* build;
    bool started;
};

class AppCheckTest : public ::testing::TestWithParam<AppCase> {};

TEST_P(AppCheckTest, OneLoadedModuleOfTwoStopsOnlyTheBuildsWithTheCheck) {
    Launch pc;
    // Both products get the same list, so the outcome depends on the build alone. NOTEPAD is not
    // loaded; the match is the second entry, and one is enough.
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\napp=NOTEPAD,CLOCK\r\n");
    pc.folder.Put("WINDOWS/HERON.INI", "[disturb_not]\r\napp=NOTEPAD,CLOCK\r\n");
    pc.win->AddModule("CLOCK", "C:\\WINDOWS\\CLOCK.EXE", 1);
    pc.win->AddModule("IDLE", "C:\\WINDOWS\\IDLE.EXE", 0);
    EXPECT_EQ(pc.Run(*GetParam().build, "/s"), GetParam().started ? 1 : 0);
    EXPECT_EQ(pc.win->StartedPrograms().size(), GetParam().started ? 1u : 0u);
}

// The two NoApps builds start although CLOCK is loaded and listed, since they leave the app list
// out of account.
INSTANTIATE_TEST_SUITE_P(Builds, AppCheckTest,
                         ::testing::Values(AppCase{&kEmberfall, false},
                                           AppCase{&kEmberfallNoApps, true},
                                           AppCase{&kDuskHeron, false},
                                           AppCase{&kDuskHeronNoApps, true}));

// The check goes by the number of instances, not by the module being known: CLOCK with 1 stops the
// start in AppCheckTest, IDLE with 0 does not here.
TEST(Launcher, AModuleWithNoInstancesDoesNotStopTheStart) {
    Launch pc;
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\napp=IDLE\r\n");
    pc.win->AddModule("IDLE", "C:\\WINDOWS\\IDLE.EXE", 0);
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1);
    EXPECT_EQ(pc.Tail(), kRunTail);
}

struct RunningCase {
    // The text after running= before the launcher starts.
    const char* value;
    bool saverRuns;  // the saver's module is there
    bool started;
    const char* after;  // running= in the file afterwards
};

class RunningTest : public ::testing::TestWithParam<RunningCase> {};

// The first character decides, so "yes" counts like "y", while "Y" does not count even with the
// saver's module there. The file changes in one case, a y without the module, which becomes n; the
// other values stay as they were.
TEST_P(RunningTest, OnlyALowerCaseYOfASaverThatRunsMeansRunning) {
    Launch pc;
    pc.folder.Put("WINDOWS/EMBER.INI",
                  std::string("[win_settings]\r\nrunning=") + GetParam().value + "\r\n");
    if (GetParam().saverRuns) pc.win->AddModule("EMBER", "C:\\WINDOWS\\EMBER.EXE");
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), GetParam().started ? 1 : 0);
    EXPECT_EQ(pc.win->StartedPrograms().size(), GetParam().started ? 1u : 0u);
    EXPECT_EQ(pc.folder.Get("WINDOWS/EMBER.INI"),
              std::string("[win_settings]\r\nrunning=") + GetParam().after + "\r\n");
}

// A flag without its saver is what a killed run leaves: cleared, and the saver starts.
INSTANTIATE_TEST_SUITE_P(
    Values, RunningTest,
    ::testing::Values(RunningCase{"y", true, false, "y"}, RunningCase{"yes", true, false, "yes"},
                      RunningCase{"y", false, true, "n"}, RunningCase{"Y", true, true, "Y"},
                      RunningCase{"n", true, true, "n"}, RunningCase{"", false, true, ""}));

TEST(Launcher, FoundThroughAPathEntryWithATrailingBackslash) {
    // A plain WindowsPc, not Launch, which would put a copy in the Windows directory; here the
    // search has to get as far as PATH.
    WindowsPc pc;
    pc.Register("EMBER.EXE");
    pc.folder.Put("SAVERS/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    pc.folder.Put("SAVERS/EMBER.INI", "[win_settings]\r\ncommand_line=-found\r\n");
    // The empty entry between the two semicolons must not end the search, and the backslash after
    // SAVERS must not be doubled when the file name is joined on.
    pc.SetEnvironment({"PATH=C:\\DOS;;C:\\SAVERS\\;C:\\OTHER"});
    EXPECT_EQ(WinSaverMain(*pc.win, kEmberfall, "/c"), 1);
    // The section exists without a running key, so the key is added at the section's end. The INI
    // file used is the one beside the program that was found.
    EXPECT_EQ(pc.folder.Get("SAVERS/EMBER.INI"),
              "[win_settings]\r\ncommand_line=-found\r\nrunning=n\r\n");
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, "C:\\SAVERS\\EMBER.EXE");
    EXPECT_EQ(pc.win->StartedPrograms()[0].tail, " -t0 -m0 -p0 -s1 -found");
}

TEST(Launcher, TheCopyWhoseIniWasCheckedIsTheOneStarted) {
    // The bare name would start C:\EMBER.EXE (the current directory comes first
    // in WinExec's search), whose INI file nobody checked.
    Launch pc;
    pc.folder.Put("EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    pc.folder.Put("EMBER.INI", "[win_settings]\r\ncommand_line=-root\r\n");
    // The two INI files differ in command_line, so the tail tells which one was read, and the path
    // tells which copy was started. The two must agree.
    pc.folder.Put("WINDOWS/EMBER.INI", "[win_settings]\r\ncommand_line=-windows\r\n");
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1);
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, "C:\\WINDOWS\\EMBER.EXE");
    EXPECT_EQ(pc.Tail(), " -t0 -m1 -p0 -s0 -windows");
}

TEST(Launcher, TheCurrentDirectoryComesAfterTheWindowsDirectory) {
    WindowsPc pc;
    pc.Register("EMBER.EXE");
    // The Windows directory has no copy here, so the search goes on to the current directory. The
    // case where both have one is in TheCopyWhoseIniWasCheckedIsTheOneStarted.
    pc.folder.Put("WORK/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    ASSERT_EQ(pc.m->dos.ChangeDir("C:\\WORK"), platform::DosError::kNone);
    EXPECT_EQ(WinSaverMain(*pc.win, kEmberfall, "/s"), 1);
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, "C:\\WORK\\EMBER.EXE");
}

TEST(Launcher, AMissingIniFileGivesTheDefaultsAndARunWritesNothing) {
    Launch pc;
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1);
    EXPECT_EQ(pc.Tail(), kRunTail);
    // Unlike a settings request, which writes running=n even where the section is missing, a run
    // does not create the file.
    EXPECT_FALSE(pc.folder.Get("WINDOWS/EMBER.INI").has_value());
}

TEST(Launcher, ProgramNotFoundShowsCannotFindAndDoesNothingElse) {
    WindowsPc pc;
    // Registered but without a file, so the search itself fails and no WinExec is tried.
    pc.Register("HERON.EXE");
    pc.SetEnvironment({"PATH=C:\\DOS"});
    EXPECT_EQ(WinSaverMain(*pc.win, kDuskHeron, "/c"), 1);
    ASSERT_EQ(pc.win->Messages().size(), 1u);
    EXPECT_EQ(pc.win->Messages()[0].text, "Cannot find: HERON.EXE");
    EXPECT_EQ(pc.win->Messages()[0].caption, "Dusk Heron 3.4");
    EXPECT_EQ(pc.win->Messages()[0].style, kMbOk);
    // Even a settings request writes no flag when the program is not found, neither in the Windows
    // directory nor in the root.
    EXPECT_FALSE(pc.folder.Get("WINDOWS/HERON.INI").has_value());
    EXPECT_FALSE(pc.folder.Get("HERON.INI").has_value());
}

TEST(Launcher, AFailedWinExecShowsTheFourLineMessage) {
    WindowsPc pc;  // EMBER.EXE is a file there, but no program DOS can run
    pc.folder.Put("WINDOWS/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    EXPECT_EQ(WinSaverMain(*pc.win, kEmberfall, "/s"), 1);
    ASSERT_EQ(pc.win->Messages().size(), 1u);
    EXPECT_EQ(pc.win->Messages()[0].text,
              "Could not find EMBER.EXE in your WINDOWS directory.\n"
              "or in any other directory listed in your system PATH statement.\n\n"
              "Refer to the Emberfall MANUAL documentation for complete\n"
              "installation instructions.");
    EXPECT_EQ(pc.win->Messages()[0].caption, "Emberfall 1.2");
    // The failed start has the exclamation icon; the "Cannot find" message of a failed search has
    // the plain OK style.
    EXPECT_EQ(pc.win->Messages()[0].style, kMbIconExclamation | kMbOk);
}

TEST(Launcher, AListEntryIsCutTo143Characters) {
    Launch pc;
    // The entry is cut to 143 T's, and titles are compared whole: the window with 150 does not
    // match, the one with 143 added later does. The first start does not stop the second run, as
    // the file holds no running=y.
    const std::string title(150, 'T');
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\nwin=" + title + "\r\n");
    pc.win->AddWindow("Cls", title);
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1) << "the whole title is not what is looked for";
    pc.win->AddWindow("Cls", title.substr(0, 143));
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 0);
}

TEST(Launcher, AListIsReadUpTo511Characters) {
    Launch pc;
    // 507 x's and the comma make 508 characters, which leaves 3 of the 511 for "Bac".
    const std::string pad(507, 'x');
    pc.folder.Put("WINDOWS/EMBER.INI", "[disturb_not]\r\nwin=" + pad + ",Backup\r\n");
    pc.win->AddWindow("Cls", "Backup");
    pc.win->AddWindow("Cls", "Bac");
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 0) << "the list's cut end names Bac";
}

TEST(Launcher, CommandLineIsCutTo79Characters) {
    Launch pc;
    std::string value;
    // Each option takes 4 characters with its blank, 120 in all. The cut at 79 keeps 19 of them
    // (76 characters) and the "-x9" of the twentieth, without its blank.
    for (int i = 0; i < 30; ++i) value += "-x" + std::to_string(i % 10) + " ";
    pc.folder.Put("WINDOWS/EMBER.INI", "[win_settings]\r\ncommand_line=" + value + "\r\n");
    EXPECT_EQ(pc.Run(kEmberfall, "/s"), 1);
    EXPECT_EQ(pc.Tail(), std::string(" -t0 -m1 -p0 -s0 ") + value.substr(0, 79));
}

TEST(Launcher, APathEntryTooLongForTheBufferIsSkipped) {
    // Cut to 243 characters the first entry would name C:\WRONG. (DOS cannot
    // reach a path that long; the desktop test shows the cut one is not used.)
    WindowsPc pc;
    pc.Register("EMBER.EXE");
    pc.folder.Put("WRONG/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    pc.folder.Put("SAVERS/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    std::string longEntry = "C:\\WRONG";
    while (longEntry.size() < 243) longEntry += "\\.";
    // The loop adds two characters at a time to the 8 of C:\WRONG and stops at 244. Cut to 243,
    // the text ends in a backslash after 117 "\." steps, which stay in the same directory; with
    // \NOSUCH the entry has 250 characters.
    longEntry = longEntry.substr(0, 243) + "\\NOSUCH";
    // The search must go on to the entry after the long one, so skipping it may not end the walk
    // through PATH.
    pc.SetEnvironment({"PATH=" + longEntry + ";C:\\SAVERS\\"});
    EXPECT_EQ(WinSaverMain(*pc.win, kEmberfall, "/s"), 1);
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, "C:\\SAVERS\\EMBER.EXE");
}

}  // namespace
}  // namespace winsaver
