// The saver as a screen locker's hack, on a private X server: a window made by
// another process (locker_window), `ember -window-id` (or -root with
// XSCREENSAVER_WINDOW) drawing into it at 4:3, the picture read back from the X
// server and compared with a headless snapshot of the same run; a resize of
// that window followed; SIGTERM ending the run through the saver's own exit,
// with EMBER.INI saved, also with a password set (the locker locks). In a
// window of the saver's own with a password set, the close asks once and the
// prompt stays for the password; a second SIGTERM ends the run without
// saving. Skipped when Xvfb cannot be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture.h"
#include "platform/host/png_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/shown_picture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"

// Xlib last: its macros (None, Bool) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Runs the locker's window and the saver as real processes on one X server, then judges the saver
// by its pixels, its exit code and its settings file. A test opens the locker's window first,
// passes its id to the saver, and waits for the first drawing or the exit before it looks. The
// window belongs to the locker, so it outlives the saver and can still be read after the run.
// Expected pictures come from PNG snapshots, scaled here to the window's size.
extern char** environ;

namespace platform::host {
namespace {

using emberfall::testsupport::ShownAtFourByThree;
using emberfall::testsupport::TempFolder;
using emberfall::testsupport::XServer;
using Clock = std::chrono::steady_clock;

// A child process with the environment of this one plus `extra` ("NAME=value").
class Child {
  public:
    Child(std::vector<std::string> args, std::vector<std::string> extra = {},
          bool pipeStdio = false) {
        std::vector<std::string> env = std::move(extra);
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("LSAN_OPTIONS=suppressions=" EMBERFALL_LSAN_SUPPRESSIONS
                      ":print_suppressions=0");
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> argv = emberfall::testsupport::NullEnded(args);
        std::vector<char*> envp = emberfall::testsupport::NullEnded(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (pipeStdio && ::pipe(in) == 0 && ::pipe(out) == 0) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, in[1]);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        }
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (in[0] >= 0) {
            ::close(in[0]);
            ::close(out[1]);
            toChild_ = in[1];
            fromChild_ = out[0];
        }
    }
    ~Child() {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // One line of the child's standard output.
    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(fromChild_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The exit code, once the child ended within `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (!code_ && pid_ > 0) code_ = emberfall::testsupport::WaitForExit(pid_, limit);
        return code_;
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::optional<int> code_;
};

class ModuleWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves out the test body but still runs TearDown, which is why that checks
        // display_ for null.
        if (!x_.ok()) GTEST_SKIP() << x_.error();
        // A null name means the DISPLAY variable, which the children inherit too, so the test and
        // the programs meet on the same server.
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // Starts the locker's window at w x h and returns its id as text.
    std::string OpenLockerWindow(int w, int h) {
        locker_.emplace(
            std::vector<std::string>{EMBERFALL_LOCKER_WINDOW, std::to_string(w), std::to_string(h)},
            std::vector<std::string>{}, true);
        const std::string id = locker_->ReadLine();
        // The locker prints its id in hexadecimal. Waiting for that line also ensures the window
        // exists; an empty line, from a locker that failed to start, makes stoul throw.
        window_ = std::stoul(id, nullptr, 16);
        return id;
    }

    // The window's pixels as the X server holds them.
    Picture Grab() {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, window_, &a);
        Picture p;
        XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return p;
        p.width = a.width;
        p.height = a.height;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                // Assumes red, green and blue in bits 16-23, 8-15 and 0-7, the layout of Picture.
                // The masks drop the unused top byte: 0xFF123456 becomes 0x123456.
                const unsigned long px = XGetPixel(image, x, y);
                p.rgb.push_back(static_cast<uint32_t>(((px & image->red_mask) >> 16 << 16) |
                                                      (px & image->green_mask) |
                                                      (px & image->blue_mask)));
            }
        }
        XDestroyImage(image);
        return p;
    }

    // Waits until the saver has drawn: its first present blacks the window.
    bool WaitUntilDrawn(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            XImage* image = XGetImage(display_, window_, 0, 0, 1, 1, AllPlanes, ZPixmap);
            // One corner pixel is enough, provided that the locker's window does not start out
            // black there.
            const bool black = image != nullptr && (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0;
            if (image != nullptr) XDestroyImage(image);
            if (black) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    XServer x_;
    Display* display_ = nullptr;
    // Declared after the XServer, so it is destroyed, and the locker killed, before that object
    // goes.
    std::optional<Child> locker_;
    Window window_ = 0;
};

void ExpectSame(const Picture& got, const Picture& want, const std::string& what,
                const TempFolder& folder) {
    // The sizes must agree first, since the loop below indexes want by got's length. A failed
    // ASSERT leaves this function, not the calling test.
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    // Counting gives one failure with a total instead of up to 240,000 for a 600 x 400 window.
    int wrong = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) wrong += got.rgb[i] != want.rgb[i] ? 1 : 0;
    EXPECT_EQ(wrong, 0) << what;
    if (wrong != 0) {
        std::string error;
        WritePng(folder.path("window-ACTUAL.png").string(), got, &error);
        WritePng(folder.path("window-EXPECTED.png").string(), want, &error);
        std::fprintf(stderr, "pictures in %s\n", folder.dir().c_str());
    }
}

// The reason for a failed read is dropped, so callers check for a value before they use the
// picture.
std::optional<Picture> Png(const TempFolder& folder, const char* name) {
    std::string error;
    return ReadPng(folder.path(name).string(), &error);
}

TEST_F(ModuleWindow, DrawsTheHeadlessPictureAtFourByThree) {
    const struct {
        bool root;          // -root with XSCREENSAVER_WINDOW, else -window-id
        const char* panel;  // n: the 640 x 350 view, y: the 640 x 480 one, "": not given
        int width, height;  // of the locker's window
    } cases[] = {
        {false, "n", 600, 400},
        {true, "y", 400, 460},
        {false, "", 500, 300},  // a locker's window shows the full-screen view
    };
    for (const auto& c : cases) {
        const std::string id = OpenLockerWindow(c.width, c.height);
        TempFolder windowDrive;
        TempFolder headlessDrive;
        const bool given = c.panel[0] != '\0';
        const std::string panel = std::string("panel=") + (given ? c.panel : "n");
        // title=n: the scene at once, not the title box.
        std::vector<std::string> args{
            EMBERFALL_EMBER, "--virtual-time", "--timeout", "2500",
            "--set",         "title=n",        "--drive",   windowDrive.dir().string()};
        if (given) args.insert(args.end(), {"--set", panel});
        std::vector<std::string> env;
        if (c.root) {
            args.push_back("-root");
            env.push_back("XSCREENSAVER_WINDOW=" + id);
        } else {
            args.insert(args.end(), {"-window-id", id});
        }
        Child ember(args, env);
        EXPECT_EQ(ember.Wait(std::chrono::seconds(60)), 3);  // stopped by --timeout

        Child headless({EMBERFALL_EMBER, "--headless", "--no-mouse", "--timeout", "2500", "--set",
                        panel, "--set", "title=n", "--drive", headlessDrive.dir().string(),
                        "--snapshot", headlessDrive.path("want.png").string()});
        EXPECT_EQ(headless.Wait(std::chrono::seconds(60)), 3);
        const std::optional<Picture> want = Png(headlessDrive, "want.png");
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(want->height, c.panel[0] == 'y' ? 480 : 350);
        ExpectSame(Grab(), ShownAtFourByThree(*want, c.width, c.height), id, windowDrive);
        locker_.reset();
    }
}

TEST_F(ModuleWindow, FollowsTheWindowsSize) {
    OpenLockerWindow(320, 240);
    TempFolder drive;
    Child ember({EMBERFALL_EMBER, "-window-id", std::to_string(window_), "--timeout", "4000",
                 "--set", "panel=n", "--drive", drive.dir().string(), "--snapshot",
                 drive.path("end.png").string()});
    ASSERT_TRUE(WaitUntilDrawn(std::chrono::seconds(20)));
    XResizeWindow(display_, window_, 500, 460);
    XSync(display_, False);
    EXPECT_EQ(ember.Wait(std::chrono::seconds(60)), 3);
    const std::optional<Picture> end = Png(drive, "end.png");
    ASSERT_TRUE(end.has_value());
    ExpectSame(Grab(), ShownAtFourByThree(*end, 500, 460), "after the resize", drive);
}

// What the X server cleared (a dialog moved over the window) is painted again,
// the bars as well as the picture.
TEST_F(ModuleWindow, RepaintsWhatTheWindowLost) {
    OpenLockerWindow(600, 400);
    TempFolder drive;
    Child ember({EMBERFALL_EMBER, "-window-id", std::to_string(window_), "--timeout", "3000",
                 "--drive", drive.dir().string(), "--snapshot", drive.path("end.png").string()});
    ASSERT_TRUE(WaitUntilDrawn(std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XClearArea(display_, window_, 0, 0, 0, 0, True);  // the background again, and an exposure
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The bars are black long before the run ends.
    const Picture during = Grab();
    EXPECT_EQ(during.At(0, 0), 0u);
    EXPECT_EQ(during.At(599, 399), 0u);
    EXPECT_EQ(ember.Wait(std::chrono::seconds(60)), 3);
    const std::optional<Picture> end = Png(drive, "end.png");
    ASSERT_TRUE(end.has_value());
    ExpectSame(Grab(), ShownAtFourByThree(*end, 600, 400), "after the exposure", drive);
}

// Messages name the window and the display as they were given.
TEST_F(ModuleWindow, MessagesNameTheWindowAndTheDisplayAsGiven) {
    const struct {
        const char* env;
        const char* args;
        const char* message;
    } cases[] = {
        {"", "-window-id 0x12345", "ember: no X11 window 0x12345 to draw into\n"},
        {"", "-window-id 74565", "ember: no X11 window 74565 to draw into\n"},
        {"XSCREENSAVER_WINDOW=0x5555", "-root", "ember: no X11 window 0x5555 to draw into\n"},
        {"DISPLAY=:97", "-window-id 0x12345",
         "ember: cannot open X display \":97\" for the screen locker's window\n"},
    };
    TempFolder drive;
    for (const auto& c : cases) {
        const std::string command = std::string("env ") + c.env +
                                    " LSAN_OPTIONS=suppressions=" EMBERFALL_LSAN_SUPPRESSIONS
                                    " " EMBERFALL_EMBER " --drive '" +
                                    drive.dir().string() + "' " + c.args + " 2>&1";
        FILE* p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        EXPECT_EQ(out, c.message) << c.args;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.args;
    }
}

// The title is on (a new drive): the end comes from its hold too.
TEST_F(ModuleWindow, SigtermEndsTheRunAtOnceAndMarksItEnded) {
    OpenLockerWindow(320, 240);
    TempFolder drive;
    Child ember({EMBERFALL_EMBER, "--root", "--drive", drive.dir().string()},
                {"XSCREENSAVER_WINDOW=" + std::to_string(window_)});
    ASSERT_TRUE(WaitUntilDrawn(std::chrono::seconds(20)));
    const std::optional<std::string> during = drive.Get("EMBER.INI");
    ASSERT_TRUE(during.has_value());
    EXPECT_NE(during->find("\r\nrunning=y\r\n"), std::string::npos);
    const auto sent = Clock::now();
    ::kill(ember.pid(), SIGTERM);
    EXPECT_EQ(ember.Wait(std::chrono::seconds(10)), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    RecordProperty("sigterm_to_exit_ms", std::to_string(ms));
    const std::optional<std::string> after = drive.Get("EMBER.INI");
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->find("\r\nrunning=n\r\n"), std::string::npos);
    EXPECT_NE(after->find("\r\nerrors=\r\n"), std::string::npos);
}

TEST_F(ModuleWindow, ALockerThatTakesItsWindowAwayEndsTheRun) {
    OpenLockerWindow(320, 240);
    TempFolder drive;
    Child ember(
        {EMBERFALL_EMBER, "-window-id", std::to_string(window_), "--drive", drive.dir().string()});
    ASSERT_TRUE(WaitUntilDrawn(std::chrono::seconds(20)));
    locker_.reset();  // its window goes with it
    // Drawing to a destroyed window raises an X error, and Xlib's default handler for that exits
    // with 1. Code 0 and running=n show that the run ended through the saver's own exit instead.
    EXPECT_EQ(ember.Wait(std::chrono::seconds(10)), 0);
    const std::optional<std::string> after = drive.Get("EMBER.INI");
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->find("\r\nrunning=n\r\n"), std::string::npos);
}

// A copy of the saver as `ember` in `drive`, its password set to "abc" by a
// headless run of the copy itself.
std::string LockedCopy(const TempFolder& drive) {
    const std::string program = drive.path("ember").string();
    std::filesystem::copy_file(EMBERFALL_EMBER, program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    const std::string script = drive.path("set.txt").string();
    std::ofstream(script) << "at 1000 key F2\nat 1200 type abc\nat 1500 key ENTER\n"
                             "at 1700 type abc\nat 2000 key ENTER\nat 4000 key ESC\n"
                             "at 4500 type abc\nat 4800 key ENTER\n";
    Child set({program, "--headless", "--drive", drive.dir().string(), "--script", script,
               "--timeout", "30000", "--", "-t0"});
    EXPECT_EQ(set.Wait(std::chrono::seconds(60)), 0);
    // Set, the password block's length field in the program is no longer 0.
    EXPECT_NE(drive.Get("ember"), TempFolder::Read(EMBERFALL_EMBER)) << "no password was set";
    return program;
}

// The running flag and the alarm setting as the settings file has them now.
std::string Setting(const TempFolder& drive, const std::string& key) {
    const std::optional<std::string> ini = drive.Get("EMBER.INI");
    if (!ini) return "(no file)";
    const size_t at = ini->find("\r\n" + key + "=");
    if (at == std::string::npos) return "(none)";
    const size_t begin = at + key.size() + 3;
    return ini->substr(begin, ini->find('\r', begin) - begin);
}

bool WaitForSetting(const TempFolder& drive, const std::string& key, const std::string& value,
                    std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (Setting(drive, key) == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(ModuleWindow, WithAPasswordSigtermEndsTheRunAtOnceThereTheLockerLocks) {
    OpenLockerWindow(320, 240);
    TempFolder drive;
    const std::string program = LockedCopy(drive);
    Child ember({program, "-window-id", std::to_string(window_), "--drive", drive.dir().string(),
                 "--", "-t0"});
    ASSERT_TRUE(WaitUntilDrawn(std::chrono::seconds(20)));
    ASSERT_TRUE(WaitForSetting(drive, "running", "y", std::chrono::seconds(10)));
    const auto sent = Clock::now();
    ::kill(ember.pid(), SIGTERM);
    EXPECT_EQ(ember.Wait(std::chrono::seconds(10)), 0);
    RecordProperty(
        "sigterm_to_exit_ms",
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
    EXPECT_EQ(Setting(drive, "running"), "n");
}

// The saver's own window: the top-level window of process `pid`.
Window WindowOf(Display* d, pid_t pid, std::chrono::milliseconds limit) {
    const Atom netPid = XInternAtom(d, "_NET_WM_PID", False);
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        Window root = 0, parent = 0;
        Window* kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) != 0) {
            for (unsigned i = 0; i < n && found == 0; ++i) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(d, kids[i], netPid, 0, 1, False, XA_CARDINAL, &type, &format,
                                       &count, &after, &data) == Success &&
                    data != nullptr) {
                    if (count == 1 && format == 32 &&
                        static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                        found = kids[i];
                    }
                    XFree(data);
                }
            }
            if (kids != nullptr) XFree(kids);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// What a window manager's close button sends (to a window that may be gone).
void Close(Display* d, Window w) {
    XSetErrorHandler(&IgnoreXErrors);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    XSetErrorHandler(nullptr);
}

TEST_F(ModuleWindow, InItsOwnWindowTheCloseAsksOnceAndThePromptStaysForThePassword) {
    TempFolder drive;
    const std::string program = LockedCopy(drive);
    // The password typed slowly from 4 s on: an ESC pressed again while it is
    // typed would cancel the entry.
    const std::string script = drive.path("answer.txt").string();
    std::ofstream(script) << "at 4000 type@400 abc\nat 5600 key ENTER\n";
    const auto started = Clock::now();
    Child ember({program, "--drive", drive.dir().string(), "--script", script, "--", "-t0"});
    const Window w = WindowOf(display_, ember.pid(), std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window";
    ASSERT_TRUE(WaitForSetting(drive, "running", "y", std::chrono::seconds(10)));
    Close(display_, w);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Close(display_, w);  // while the prompt waits: nothing
    ASSERT_LT(Clock::now() - started, std::chrono::milliseconds(3500)) << "too slow to test";
    EXPECT_EQ(ember.Wait(std::chrono::seconds(15)), 0) << "the password did not end the run";
    EXPECT_EQ(Setting(drive, "running"), "n");
}

TEST_F(ModuleWindow, InItsOwnWindowASecondSigtermEndsTheRunWithoutSaving) {
    TempFolder drive;
    const std::string program = LockedCopy(drive);
    const std::string alarm = Setting(drive, "password_beep");
    const std::string script = drive.path("alarm.txt").string();
    std::ofstream(script) << "at 500 key F3\n";  // switches the alarm, which a save would keep
    Child ember({program, "--drive", drive.dir().string(), "--script", script, "--", "-t0"});
    ASSERT_TRUE(WaitForSetting(drive, "running", "y", std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ::kill(ember.pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(ember.pid(), SIGTERM);
    EXPECT_EQ(ember.Wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(Setting(drive, "running"), "n");
    EXPECT_EQ(Setting(drive, "password_beep"), alarm);
}

}  // namespace
}  // namespace platform::host
