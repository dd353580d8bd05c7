// The virtual Windows: the Windows directory and its buffer rule, profile
// strings in files on drive C:, WinExec's program search and its errors, the
// module table and the window list, message boxes and the environment.
#include "platform/win16/virtual_windows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "tests/support/windows_pc.h"

namespace platform::win16 {
namespace {

using emberfall::testsupport::WindowsPc;

// A result below the size passed is the length copied, without the terminator. A larger one is the
// room needed, and nothing has been copied.
TEST(VirtualWindows, WindowsDirectoryIsCountedAndRefusedWhenItDoesNotFit) {
    WindowsPc pc;
    char buf[16];
    EXPECT_EQ(pc.win->GetWindowsDirectory(buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    // C:\WINDOWS is 10 characters and needs 11 bytes with its terminator, so a 10-byte buffer is
    // one short. The old text has to survive the refused call.
    char small[10] = "untouched";
    EXPECT_EQ(pc.win->GetWindowsDirectory(small, sizeof small), 11);
    EXPECT_STREQ(small, "untouched");
}

TEST(VirtualWindows, ProfileFilesLiveOnTheDriveAndABareNameInTheWindowsDirectory) {
    WindowsPc pc;
    // Section, key and path are each asked for below in another case than stored here, so the
    // lookups must ignore case.
    pc.folder.Put("SAVERS/EMBER.INI", "[Win_Settings]\r\nRunning=y\r\n");
    char buf[8];
    EXPECT_EQ(pc.win->GetPrivateProfileString("win_settings", "running", "n", buf, sizeof buf,
                                              "C:\\SAVERS\\EMBER.INI"),
              1);
    EXPECT_STREQ(buf, "y");
    EXPECT_TRUE(
        pc.win->WritePrivateProfileString("win_settings", "running", "n", "c:\\savers\\ember.ini"));
    // The write replaces the line in place: the key takes the caller's spelling, while the section
    // header keeps the one in the file.
    EXPECT_EQ(pc.folder.Get("SAVERS/EMBER.INI"), "[Win_Settings]\r\nrunning=n\r\n");

    EXPECT_TRUE(pc.win->WritePrivateProfileString("a", "b", "c", "NEW.INI"));
    EXPECT_EQ(pc.folder.Get("WINDOWS/NEW.INI"), "[a]\r\nb=c\r\n");
    EXPECT_EQ(pc.win->GetPrivateProfileString("a", "b", "", buf, sizeof buf, "new.ini"), 1);
    // With no such file the default is copied and counted like a found value: "dflt" gives 4.
    EXPECT_EQ(pc.win->GetPrivateProfileString("a", "b", "dflt", buf, sizeof buf, "NONE.INI"), 4);
    // A write creates a missing file, as NEW.INI above shows, but not a missing directory.
    EXPECT_FALSE(pc.win->WritePrivateProfileString("a", "b", "c", "C:\\NODIR\\X.INI"));
}

struct ExecCase {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<std::string> files;  // on drive C:, below its root
    const char* path;                // the DOS PATH, nullptr: not set
    const char* cmd;
    uint16_t error;     // 0: the program starts
    const char* found;  // the full path of what starts
};

class WinExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(WinExecTest, SearchesAndReports) {
    const ExecCase& c = GetParam();
    WindowsPc pc;
    // Only EMBER.EXE has a program behind it. HERON.EXE, put on the drive by one case, is found as
    // a file and still fails with kExecInvalidFormat.
    pc.Register("EMBER.EXE");
    for (const std::string& f : c.files) {
        pc.folder.Put(f, platform::ProgramFileText(std::filesystem::path(f).filename().string()));
    }
    if (c.path != nullptr) pc.SetEnvironment({std::string("PATH=") + c.path});
    uint16_t r = pc.win->WinExec(c.cmd, kSwShowNa);
    // A failed search must start nothing. The return skips the checks on `found`, which is empty
    // in these cases.
    if (c.error != 0) {
        EXPECT_EQ(r, c.error);
        EXPECT_TRUE(pc.runs.empty());
        return;
    }
    EXPECT_GE(r, kExecFirstSuccess);
    ASSERT_EQ(pc.win->StartedPrograms().size(), 1u);
    EXPECT_EQ(pc.win->StartedPrograms()[0].path, c.found);
    // The exit code is already there when WinExec returns, so the program has run to its end
    // inside the call.
    EXPECT_EQ(pc.win->StartedPrograms()[0].exitCode, 7);
    ASSERT_EQ(pc.runs.size(), 1u);
    EXPECT_EQ(pc.runs[0][0], c.found);
}

// The cases that start a program follow the search order: current directory (the root),
// C:\WINDOWS, its SYSTEM directory, then PATH. A later copy of the file in the first two shows
// that the earlier place wins. The PATH case has an empty entry, a directory without the file and
// a trailing backslash, which must not be doubled in the result. A command that names a directory
// is looked up only there: a missing directory gives kExecPathNotFound, a missing file
// kExecFileNotFound. "ember" shows that .EXE is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinExecTest,
    ::testing::Values(
        ExecCase{"CurrentDirectoryFirst",
                 {"EMBER.EXE", "WINDOWS/EMBER.EXE"},
                 nullptr,
                 "EMBER.EXE -t0",
                 0,
                 "C:\\EMBER.EXE"},
        ExecCase{"ThenTheWindowsDirectory",
                 {"WINDOWS/EMBER.EXE", "SAVERS/EMBER.EXE"},
                 "C:\\SAVERS",
                 "ember",
                 0,
                 "C:\\WINDOWS\\EMBER.EXE"},
        ExecCase{"ThenItsSystemDirectory",
                 {"WINDOWS/SYSTEM/EMBER.EXE"},
                 nullptr,
                 "EMBER.EXE",
                 0,
                 "C:\\WINDOWS\\SYSTEM\\EMBER.EXE"},
        ExecCase{"ThenThePath",
                 {"SAVERS/EMBER.EXE"},
                 ";C:\\DOS;C:\\SAVERS\\",
                 "EMBER.EXE",
                 0,
                 "C:\\SAVERS\\EMBER.EXE"},
        ExecCase{"ADirectoryIsTheOnlyPlace",
                 {"EMBER.EXE", "SAVERS/EMBER.EXE"},
                 nullptr,
                 "c:\\savers\\EMBER.EXE -x",
                 0,
                 "C:\\SAVERS\\EMBER.EXE"},
        ExecCase{"NotThere", {"SAVERS/EMBER.EXE"}, nullptr, "EMBER.EXE", kExecFileNotFound, ""},
        ExecCase{"NoSuchDirectory", {}, nullptr, "C:\\NODIR\\EMBER.EXE", kExecPathNotFound, ""},
        ExecCase{
            "NoProgramBehindTheFile", {"HERON.EXE"}, nullptr, "HERON.EXE", kExecInvalidFormat, ""},
        ExecCase{"EmptyCommand", {}, nullptr, "   ", kExecFileNotFound, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VirtualWindows, TheStartedProgramGetsTheTailAndIsAModuleWhileItRuns) {
    WindowsPc pc;
    pc.folder.Put("SAVERS/EMBER.EXE", platform::ProgramFileText("EMBER.EXE"));
    // Starts at -1 because GetModuleUsage gives 0 for a null handle: -1 would mean the program
    // never ran, 0 that its module was not found.
    int usageSeen = -1;
    // The program looks itself up while WinExec is still running it. Capturing locals by reference
    // works because the call ends before they do.
    pc.m->dos.RegisterProgram({"EMBER.EXE", [&](Machine&, int argc, char** argv) {
                                   pc.runs.emplace_back(argv, argv + argc);
                                   usageSeen =
                                       pc.win->GetModuleUsage(pc.win->GetModuleHandle("ember"));
                                   return 0;
                               }});
    EXPECT_GE(pc.win->WinExec("C:\\SAVERS\\EMBER.EXE -t0 -m1  -p0 ", kSwShowNa), kExecFirstSuccess);
    ASSERT_EQ(pc.runs.size(), 1u);
    EXPECT_EQ(pc.runs[0], (std::vector<std::string>{"C:\\SAVERS\\EMBER.EXE", "-t0", "-m1", "-p0"}));
    // The tail keeps its leading, double and trailing blanks as typed, while argv above is split
    // at them with no empty arguments.
    EXPECT_EQ(pc.win->StartedPrograms()[0].tail, " -t0 -m1  -p0 ");
    EXPECT_EQ(usageSeen, 1);
    EXPECT_EQ(pc.win->GetModuleHandle("EMBER"), 0) << "gone when it ended";
}

TEST(VirtualWindows, ModulesByNameOrFileName) {
    WindowsPc pc;
    Handle clock = pc.win->AddModule("Clock", "C:\\WINDOWS\\CLOCK.EXE", 2);
    pc.win->AddModule("Idle", "C:\\WINDOWS\\IDLE.EXE", 0);
    EXPECT_EQ(pc.win->GetModuleHandle("CLOCK"), clock);
    EXPECT_EQ(pc.win->GetModuleHandle("clock.exe"), clock);
    EXPECT_EQ(pc.win->GetModuleUsage(clock), 2);
    // A usage of 0 does not tell a module without users from a null handle, which gives 0 too.
    EXPECT_EQ(pc.win->GetModuleUsage(pc.win->GetModuleHandle("idle")), 0);
    // A name matches whole, by module name or by file name with its extension, so neither another
    // extension nor a longer name finds Clock.
    EXPECT_EQ(pc.win->GetModuleHandle("CLOCK.COM"), 0);
    EXPECT_EQ(pc.win->GetModuleHandle("CLOCKS"), 0);
    EXPECT_EQ(pc.win->GetModuleUsage(0), 0);
    pc.win->RemoveModule(clock);
    EXPECT_EQ(pc.win->GetModuleHandle("CLOCK"), 0);
}

TEST(VirtualWindows, FindWindowSeesHiddenWindowsByTitleAndClass) {
    WindowsPc pc;
    Handle shown = pc.win->AddWindow("Notepad", "Notepad - A.TXT", true);
    Handle hidden = pc.win->AddWindow("Secret", "Backup running", false);
    EXPECT_EQ(pc.win->FindWindow(nullptr, "Notepad - A.TXT"), shown);
    EXPECT_EQ(pc.win->FindWindow(nullptr, "Backup running"), hidden);
    EXPECT_EQ(pc.win->FindWindow("Secret", nullptr), hidden);
    // Both strings belong to existing windows, but not to the same one. A null argument matches
    // anything; when both are given, one window must fit both.
    EXPECT_EQ(pc.win->FindWindow("Notepad", "Backup running"), 0);
    // The trailing blank makes it another title: titles are compared whole.
    EXPECT_EQ(pc.win->FindWindow(nullptr, "Notepad - A.TXT "), 0);
    pc.win->RemoveWindow(hidden);
    EXPECT_EQ(pc.win->FindWindow(nullptr, "Backup running"), 0);
}

TEST(VirtualWindows, MessageBoxesAreRecordedAndTheEnvironmentIsTheProcesss) {
    WindowsPc pc;
    EXPECT_EQ(pc.win->MessageBox(0, "text", "caption", kMbIconExclamation), kIdOk);
    ASSERT_EQ(pc.win->Messages().size(), 1u);
    EXPECT_EQ(pc.win->Messages()[0].text, "text");
    EXPECT_EQ(pc.win->Messages()[0].caption, "caption");
    EXPECT_EQ(pc.win->Messages()[0].style, kMbIconExclamation);

    // PATHS comes first so that a lookup comparing only the leading letters would return the wrong
    // entry.
    pc.SetEnvironment({"PATHS=no", "PATH=C:\\DOS;C:\\SAVERS"});
    ASSERT_NE(pc.win->GetEnv("PATH"), nullptr);
    EXPECT_STREQ(pc.win->GetEnv("PATH"), "C:\\DOS;C:\\SAVERS");
    EXPECT_EQ(pc.win->GetEnv("TEMP"), nullptr);
    EXPECT_TRUE(pc.win->FileExists("C:\\WINDOWS\\WIN.INI"));
    // Without a drive or leading backslash the path is taken from the current directory, here the
    // root of C:.
    EXPECT_TRUE(pc.win->FileExists("windows\\win.ini"));
    EXPECT_FALSE(pc.win->FileExists("C:\\WINDOWS\\NONE.INI"));
}

}  // namespace
}  // namespace platform::win16
