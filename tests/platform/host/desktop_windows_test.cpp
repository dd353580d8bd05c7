// The desktop back end of the Windows calls without an X server: host paths
// from DOS-style ones, profile files in host folders, WinExec's program part,
// folder, arguments and errors, the environment, message boxes in a headless
// run, and the runner of the launcher executables.
#include "platform/host/desktop_windows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host/windows_runner.h"
#include "tests/support/temp_folder.h"

namespace platform::host {
namespace {

using emberfall::testsupport::TempFolder;
namespace fs = std::filesystem;

// A script that records its folder and arguments in STARTED.TXT.
constexpr char kRecorder[] =
    "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } >STARTED.TXT\n";

// Polls for the file a started script writes, since WinExec is not expected to wait for it. Up to
// 500 tries with 10 ms sleeps give it about five seconds.
std::optional<std::string> WaitFor(const TempFolder& folder, const std::string& rel) {
    for (int i = 0; i < 500; ++i) {
        // The shell creates STARTED.TXT before it writes any output, so an empty file, or one
        // whose last line has no line feed yet, counts as not ready.
        if (auto text = folder.Get(rel); text && !text->empty() && text->back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Running out of tries is reported as an empty optional, which callers check with ASSERT_TRUE
    // before they dereference it.
    return std::nullopt;
}

TEST(DesktopWindows, DosPathsFindHostFilesAndExecutables) {
    TempFolder folder;
    folder.Put("ember", kRecorder, 0755);
    folder.Put("Ember.ini", "");
    folder.Put("notes", "", 0644);
    DesktopWindows win(folder.dir().string(), true);
    const std::string dir = folder.dir().string();
    // Backslashes become slashes, case is ignored and .EXE may be missing on the host, so
    // EMBER.EXE finds the script `ember`.
    EXPECT_EQ(win.HostPath(dir + "\\EMBER.EXE"), dir + "/ember");
    // Other extensions stay part of the name, and the result carries the spelling found on disk.
    EXPECT_EQ(win.HostPath(dir + "\\EMBER.INI"), dir + "/Ember.ini");
    EXPECT_EQ(win.HostPath(dir + "/ember"), dir + "/ember");
    EXPECT_EQ(win.HostPath(dir + "\\NOTES.EXE"), "") << "not executable";
    EXPECT_EQ(win.HostPath(dir + "\\HERON.EXE"), "");
    EXPECT_TRUE(win.FileExists((dir + "\\EMBER.EXE").c_str()));
    // A missing folder in the middle of the path gives plain false, like a missing file.
    EXPECT_FALSE(win.FileExists((dir + "\\NOPE\\EMBER.EXE").c_str()));
}

TEST(DesktopWindows, WindowsDirectoryAndProfileFiles) {
    TempFolder folder;
    folder.Put("SAVERS/ember.ini", "[win_settings]\r\nrunning=y\r\n");
    DesktopWindows win(folder.dir().string(), true);
    char small[4] = "abc";
    // Too small a buffer is left untouched, and the result is the size needed with the terminating
    // null, hence the + 1. When the path fits, the result is its length without the null.
    EXPECT_EQ(win.GetWindowsDirectory(small, sizeof small), folder.dir().string().size() + 1);
    EXPECT_STREQ(small, "abc");
    char buf[512];
    EXPECT_EQ(win.GetWindowsDirectory(buf, sizeof buf), folder.dir().string().size());
    EXPECT_EQ(buf, folder.dir().string());

    const std::string ini = folder.dir().string() + "\\SAVERS\\EMBER.INI";
    // Section and key match without regard to case, as does the path. The result is the number of
    // characters copied, 1 for "y", not the buffer size.
    EXPECT_EQ(win.GetPrivateProfileString("WIN_SETTINGS", "Running", "n", buf, 8, ini.c_str()), 1);
    EXPECT_STREQ(buf, "y");
    EXPECT_TRUE(win.WritePrivateProfileString("win_settings", "running", "n", ini.c_str()));
    // The rewrite goes into the existing lower-case file, with its line ends and the spelling of
    // its section and key kept.
    EXPECT_EQ(folder.Get("SAVERS/ember.ini"), "[win_settings]\r\nrunning=n\r\n");
    // A name without a folder belongs to the Windows directory, here the test folder. Missing
    // file, section and key are created in one call.
    EXPECT_TRUE(win.WritePrivateProfileString("a", "b", "c", "NEW.INI"));
    EXPECT_EQ(folder.Get("NEW.INI"), "[a]\r\nb=c\r\n");
    EXPECT_EQ(TempFolder::Names(folder.dir()), (std::vector<std::string>{"NEW.INI", "SAVERS"}));
}

TEST(DesktopWindows, LinksAreNotFilesNeitherReadNorWrittenThrough) {
    TempFolder folder;
    folder.Put("outside/secret.ini", "[win_settings]\r\ncommand_line=-outside\r\n");
    folder.Put("outside/target", "untouched");
    folder.Put("outside/ember", kRecorder, 0755);
    folder.Put("drive/HERON.INI", "[win_settings]\r\nrunning=y\r\n");
    const fs::path drive = folder.path("drive");
    fs::create_symlink(folder.path("outside/secret.ini"), drive / "EMBER.INI");
    // Two links occupy likely names for a temporary copy, with and without the leading dot. A
    // rewrite that opened either one would change outside/target.
    fs::create_symlink(folder.path("outside/target"), drive / "HERON.INI.new");
    fs::create_symlink(folder.path("outside/target"), drive / ".HERON.INI.new");
    fs::create_symlink(folder.path("outside/ember"), drive / "ember");
    DesktopWindows win(drive.string(), true);
    char buf[64];
    // The link is treated as a missing file, so the default "none" is copied and its length, 4,
    // comes back.
    EXPECT_EQ(win.GetPrivateProfileString("win_settings", "command_line", "none", buf, sizeof buf,
                                          "EMBER.INI"),
              4);
    EXPECT_STREQ(buf, "none");
    EXPECT_FALSE(win.FileExists((drive.string() + "\\EMBER.EXE").c_str()));
    EXPECT_FALSE(win.FileExists((drive.string() + "\\EMBER.INI").c_str()));
    // A link in the file's place is left alone and the write refused.
    EXPECT_FALSE(win.WritePrivateProfileString("win_settings", "running", "n", "EMBER.INI"));
    // Links planted at names a rewrite might use are never written through.
    EXPECT_TRUE(win.WritePrivateProfileString("win_settings", "running", "n", "HERON.INI"));
    EXPECT_EQ(folder.Get("drive/HERON.INI"), "[win_settings]\r\nrunning=n\r\n");
    EXPECT_FALSE(fs::is_symlink(drive / "HERON.INI"));
    EXPECT_EQ(folder.Get("outside/target"), "untouched");
    EXPECT_EQ(folder.Get("outside/secret.ini"), "[win_settings]\r\ncommand_line=-outside\r\n");
    // Both planted links are still there and no further file was left behind. The names are in
    // byte order: the dot first, capitals before small letters.
    EXPECT_EQ(TempFolder::Names(drive),
              (std::vector<std::string>{".HERON.INI.new", "EMBER.INI", "HERON.INI", "HERON.INI.new",
                                        "ember"}));
}

TEST(DesktopWindows, AQuotedProgramIsExactlyThatFileWhateverItsBlanks) {
    // Unquoted, the shortest part ending at a blank that names a program
    // would be `Saver`, beside the folder.
    TempFolder folder;
    // If this program were picked by mistake and run in its own folder, it would leave WRONG
    // there, which the test looks for below.
    folder.Put("Saver", "#!/bin/sh\ntouch WRONG\n", 0755);
    folder.Put("Saver Folder/ember", kRecorder, 0755);
    DesktopWindows win(folder.dir().string(), true);
    const std::string dir = folder.path("Saver Folder").string();
    const std::string cmd = "\"" + dir + "\\EMBER.EXE\" -t0 -m1";
    EXPECT_GE(win.WinExec(cmd.c_str(), win16::kSwShowNa), win16::kExecFirstSuccess);
    auto started = WaitFor(folder, "Saver Folder/STARTED.TXT");
    ASSERT_TRUE(started.has_value());
    const std::string real = fs::canonical(dir).string();
    // The recorder writes its working folder, then one argument a line. WinExec puts --drive, the
    // program's folder and -- before the caller's own arguments. The folder is compared in
    // canonical form, because the temporary directory may itself lie behind a symbolic link.
    EXPECT_EQ(*started, real + "\n--drive\n" + real + "\n--\n-t0\n-m1\n");
    EXPECT_FALSE(folder.Has("WRONG"));
    // A quoted name that matches nothing is an error; there is no falling back to the shorter
    // `Saver`.
    EXPECT_EQ(win.WinExec(("\"" + dir + "\\HERON.EXE\" -t0").c_str(), win16::kSwShowNa),
              win16::kExecFileNotFound);
    EXPECT_EQ(win.WinExec("\"unclosed -t0", win16::kSwShowNa), win16::kExecFileNotFound);
}

TEST(DesktopWindows, WinExecStartsTheProgramInItsFolderWithItsDosArguments) {
    TempFolder folder;
    folder.Put("My Savers/ember", kRecorder, 0755);
    const std::string dir = folder.path("My Savers").string();
    DesktopWindows win(folder.dir().string(), true);
    // Without quotes the blank in "My Savers" must not end the program part. The double blank
    // before -m1 must not produce an empty argument.
    const std::string cmd = dir + "\\EMBER.EXE -t0 --headless  -m1";
    EXPECT_GE(win.WinExec(cmd.c_str(), win16::kSwShowNa), win16::kExecFirstSuccess);
    auto started = WaitFor(folder, "My Savers/STARTED.TXT");
    ASSERT_TRUE(started.has_value());
    const std::string real = fs::canonical(dir).string();
    // --headless comes after the -- separator, so it reaches the program as one of its own
    // arguments.
    EXPECT_EQ(*started, real + "\n--drive\n" + real + "\n--\n-t0\n--headless\n-m1\n");
}

TEST(DesktopWindows, WinExecErrors) {
    TempFolder folder;
    folder.Put("heron", "not a program", 0644);
    DesktopWindows win(folder.dir().string(), true);
    const std::string dir = folder.dir().string();
    EXPECT_EQ(win.WinExec((dir + "\\EMBER.EXE -t0").c_str(), win16::kSwShowNa),
              win16::kExecFileNotFound);
    // Now a file of exactly that name exists but cannot be executed, which gives a different error
    // from a program that is not found.
    folder.Put("HERON.EXE", "MZ", 0644);
    EXPECT_EQ(win.WinExec((dir + "\\HERON.EXE").c_str(), win16::kSwShowNa),
              win16::kExecInvalidFormat);
    EXPECT_EQ(win.WinExec("", win16::kSwShowNa), win16::kExecFileNotFound);
}

TEST(DesktopWindows, PathIsGivenWithSemicolonsAndMessagesGoToStderrHeadless) {
    TempFolder folder;
    DesktopWindows win(folder.dir().string(), true);
    const char* old = ::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ASSERT_NE(win.GetEnv("PATH"), nullptr);
    EXPECT_STREQ(win.GetEnv("PATH"), "/usr/bin;/bin");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(win.GetEnv("EMBERFALL_NOT_SET_ANYWHERE"), nullptr);

    ::testing::internal::CaptureStderr();
    // Headless, the call returns at once with the OK answer and writes title, colon and text as
    // one line.
    EXPECT_EQ(win.MessageBox(0, "Cannot find: EMBER.EXE", "Emberfall 1.2", win16::kMbOk),
              win16::kIdOk);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Emberfall 1.2: Cannot find: EMBER.EXE\n");
}

TEST(DesktopWindows, NoXServerMeansNoWindow) {
    TempFolder folder;
    const char* old = ::getenv("DISPLAY");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("DISPLAY", ":32767", 1);
    DesktopWindows win(folder.dir().string(), true);
    EXPECT_EQ(win.FindWindow(nullptr, "anything"), 0);
    // An unset DISPLAY differs from an empty one, so it is removed again rather than set to "".
    // The environment is shared with the other tests in this process.
    if (old != nullptr) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

TEST(DesktopWindows, ProcessesByNameWithoutCaseOrExtension) {
    // At least one rather than exactly one, since another copy of the test program may be running.
    EXPECT_GE(DesktopWindows::ProcessesNamed("PLATFORM_HOST_TESTS.EXE"), 1) << "this test program";
    EXPECT_EQ(DesktopWindows::ProcessesNamed("no-such-program-here"), 0);
    EXPECT_EQ(DesktopWindows::ProcessesNamed(""), 0);
}

TEST(WindowsRunner, OptionsAndTheCommandLine) {
    TempFolder folder;
    std::string seenLine, seenDir;
    WindowsProgramInfo info{"winsaver-test", "Emberfall", "SCRNSAVE :Emberfall",
                            [&](win16::Windows& w, const char* cmdLine) {
                                // Both values are copied into strings of the test, so they can be
                                // checked after the runner has returned.
                                seenLine = cmdLine;
                                char dir[512];
                                w.GetWindowsDirectory(dir, sizeof dir);
                                seenDir = dir;
                                return 1;
                            }};
    // Builds an argument vector like the one main receives: program name first, null pointer last.
    // The arguments are taken by value, so their strings stay alive and writable during the call.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "winsaver-test");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return RunWindowsProgram(static_cast<int>(args.size()), argv.data(), info);
    };
    // /s is no option of the runner, so it and what follows are joined with blanks into the
    // command line. The result 1 is the callback's return value.
    EXPECT_EQ(run({"--drive", folder.dir().string(), "/s", "1234"}), 1);
    EXPECT_EQ(seenLine, "/s 1234");
    EXPECT_EQ(seenDir, folder.dir().string());
    // The drive may also follow an equals sign, and its trailing slash is dropped. After -- even
    // --x is passed on instead of being refused as unknown.
    EXPECT_EQ(run({"--headless", "--drive=" + folder.dir().string() + "/", "--", "--x"}), 1);
    EXPECT_EQ(seenLine, "--x");
    EXPECT_EQ(seenDir, folder.dir().string());

    ::testing::internal::CaptureStdout();
    // The result is 0, not the callback's 1: describing prints the two text fields of `info`, one
    // a line.
    EXPECT_EQ(run({"--describe"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Emberfall\nSCRNSAVE :Emberfall\n");
    ::testing::internal::CaptureStderr();
    // Unknown options and a missing drive folder both give 2, apart from the callback's 1. One
    // capture covers both runs, so the text is searched rather than compared whole.
    EXPECT_EQ(run({"--nope"}), 2);
    EXPECT_EQ(run({"--drive", folder.path("missing").string()}), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("unknown option --nope"),
              std::string::npos);
}

}  // namespace
}  // namespace platform::host
