// The window host's own window on a small desktop: a private Xvfb of
// 1366 x 768, without a window manager and under openbox. The first window
// fits and is centred, a picture of another size gets a window that fits and
// stays on the desktop, a window the user resized keeps its size with the
// picture centred between black bars, and full screen covers the desktop.
// What the X server shows is read back and compared with the program's picture
// while the program runs: its steps check from a connection of their own.
// Also the scale asked for, on a desktop large enough for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture.h"
#include "platform/host/sdl_host.h"
#include "platform/host/window_layout.h"
#include "platform/machine.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shown_picture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_server.h"

// Xlib last: its macros (None, Bool) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace platform::host {
namespace {

using emberfall::testsupport::ScopedEnv;
using emberfall::testsupport::ShownAtWholeScale;
using emberfall::testsupport::TempFolder;
using emberfall::testsupport::XServer;
using Clock = std::chrono::steady_clock;

std::string Text(const DesktopRect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// A picture in the mode with every pixel lit: colour 0 shows red, so that a
// black pixel on the screen is a bar, and the bytes differ along and across
// the lines, so that a picture shifted or scaled wrong does not match.
void Draw(Machine& m, uint16_t mode) {
    Regs r;
    r.ax = mode;
    m.Int(0x10, r);
    const int bytes = 80 * m.vga.Height();
    for (int i = 0; i < bytes; ++i)
        m.Write8(0xA000, static_cast<uint16_t>(i), static_cast<uint8_t>(i * 7 + i / 80));
    m.Out(0x3C8, 0);
    m.Out(0x3C9, 63);
    m.Out(0x3C9, 0);
    m.Out(0x3C9, 0);
}

// The desktop as the test's own X connection sees it.
class Desktop {
  public:
    Desktop() : d_(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return d_ != nullptr; }
    int Width() const { return DisplayWidth(d_, DefaultScreen(d_)); }
    int Height() const { return DisplayHeight(d_, DefaultScreen(d_)); }

    Window ParentOf(Window w) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        XQueryTree(d_, w, &root, &parent, &children, &n);
        if (children != nullptr) XFree(children);
        return parent;
    }

    // Whether a window manager takes windows in: a probe window mapped within
    // `limit` gets a frame (is no longer a child of the root).
    bool Managed(std::chrono::milliseconds limit) {
        const Window root = DefaultRootWindow(d_);
        const Window probe = XCreateSimpleWindow(d_, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d_, probe);
        XSync(d_, False);
        bool framed = false;
        for (const auto until = Clock::now() + limit; !framed && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            framed = ParentOf(probe) != root;
        }
        XDestroyWindow(d_, probe);
        XSync(d_, False);
        return framed;
    }

    struct Placed {
        Window id = 0;
        DesktopRect client;  // the window's own pixels
        DesktopRect frame;   // with what the window manager put around them
    };
    // The window titled `title`, if one is mapped.
    std::optional<Placed> Find(const char* title) {
        const Window w = Search(DefaultRootWindow(d_), title);
        if (w == 0) return std::nullopt;
        XWindowAttributes a{};
        if (XGetWindowAttributes(d_, w, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
        Placed p;
        p.id = w;
        Window child = 0;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &p.client.x, &p.client.y, &child);
        p.client.w = a.width;
        p.client.h = a.height;
        // The frame: the window's ancestor just below the root.
        Window top = w;
        for (;;) {
            const Window parent = ParentOf(top);
            if (parent == DefaultRootWindow(d_) || parent == 0) break;
            top = parent;
        }
        XWindowAttributes f{};
        XGetWindowAttributes(d_, top, &f);
        p.frame = {f.x, f.y, f.width + 2 * f.border_width, f.height + 2 * f.border_width};
        return p;
    }

    // The screen's pixels in r.
    Picture Grab(const DesktopRect& r) {
        Picture p;
        XImage* image = XGetImage(d_, DefaultRootWindow(d_), r.x, r.y, static_cast<unsigned>(r.w),
                                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (image == nullptr) return p;
        p.width = r.w;
        p.height = r.h;
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                p.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
            }
        }
        XDestroyImage(image);
        return p;
    }

    // As a user drags the window's corner.
    void Resize(Window w, int width, int height) {
        XResizeWindow(d_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(d_, False);
    }

  private:
    Window Search(Window w, const char* title) {
        char* name = nullptr;
        if (XFetchName(d_, w, &name) != 0 && name != nullptr) {
            const bool same = std::string(name) == title;
            XFree(name);
            if (same) return w;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d_, w, &root, &parent, &children, &n) == 0) return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && found == 0; ++i) found = Search(children[i], title);
        if (children != nullptr) XFree(children);
        return found;
    }

    Display* d_;
};

// What the window should be: its size, centred on the desktop or just on it,
// and showing the picture.
struct Want {
    int w = 0;
    int h = 0;
    bool centred = false;
};

// What is wrong with the window the host shows now; empty when nothing.
std::string Wrong(Desktop& desk, Machine& m, const Want& want) {
    const std::optional<Desktop::Placed> p = desk.Find("hosttest");
    if (!p) return "no window";
    const DesktopRect& f = p->frame;
    const std::string at = " (window " + Text(p->client) + ", frame " + Text(f) + ")";
    const int screenW = desk.Width();
    const int screenH = desk.Height();
    if (f.x < 0 || f.y < 0 || f.x + f.w > screenW || f.y + f.h > screenH) {
        return "off the desktop" + at;
    }
    if (p->client.w != want.w || p->client.h != want.h) return "size" + at;
    const bool centred =
        std::abs(2 * f.x + f.w - screenW) <= 1 && std::abs(2 * f.y + f.h - screenH) <= 1;
    if (want.centred && !centred) return "not centred" + at;
    Picture picture;
    CapturePicture(m, &picture);
    const Picture got = desk.Grab(p->client);
    const Picture shown = ShownAtWholeScale(picture, p->client.w, p->client.h);
    if (got.rgb.size() != shown.rgb.size()) return "no pixels" + at;
    int wrong = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) wrong += got.rgb[i] != shown.rgb[i] ? 1 : 0;
    if (wrong != 0) return std::to_string(wrong) + " pixels differ from the picture" + at;
    return "";
}

// Lets the program wait (the host shows its pictures and follows the window)
// until the window is as wanted, for at most 10 s; what was wrong last.
std::string Until(Desktop& desk, Machine& m, const Want& want) {
    std::string wrong;
    for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
        m.runtime.delay(50);
        wrong = Wrong(desk, m, want);
        if (wrong.empty()) break;
    }
    return wrong;
}

// The program's steps: each draws or acts, then waits for the window it
// wants and notes what was wrong (the runner holds standard output meanwhile).
using Step = std::function<std::string(Machine&, Desktop&)>;
std::vector<Step>* gSteps = nullptr;
std::vector<std::string>* gWrong = nullptr;

int RunSteps(Machine& m, int, char**) {
    Desktop desk;
    for (size_t i = 0; i < gSteps->size(); ++i) {
        const std::string wrong = (*gSteps)[i](m, desk);
        if (!wrong.empty()) gWrong->push_back("step " + std::to_string(i + 1) + ": " + wrong);
    }
    return 0;
}

// Runs the steps under the window host in a child process, so that each run
// has an SDL of its own on this test's X server (SDL keeps X11 state from one
// display's run to the next), and the steps an X connection of their own;
// what was wrong, one line each.
std::vector<std::string> RunWindowHost(std::vector<const char*> args, std::vector<Step> steps) {
    int fds[2];
    if (::pipe(fds) != 0) return {"no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ScopedEnv video("SDL_VIDEODRIVER", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
        std::vector<std::string> wrong;
        gSteps = &steps;
        gWrong = &wrong;
        args.insert(args.end(), {"--timeout", "120000"});
        const RunResult r = RunHost(args, RunSteps, "HOSTTEST", &CreateSdlHost);
        if (r.code != 0) wrong.push_back("exit " + std::to_string(r.code) + ": " + r.err);
        std::string text;
        for (const std::string& w : wrong) text += w + "\n";
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return {"cannot fork"};
    }
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> wrong;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        wrong.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) wrong.push_back("the run did not end");
    return wrong;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// A program on the PATH.
bool Installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The desktop with or without a window manager (openbox, in a HOME of its own).
class OwnWindow : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (!x_.ok()) GTEST_SKIP() << x_.error();
        ASSERT_TRUE(desk_.ok());
        if (!GetParam()) return;
        if (!Installed("openbox")) GTEST_SKIP() << "openbox is not installed (tools/setup.sh)";
        std::vector<std::string> env{"HOME=" + home_.dir().string()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char name[] = "openbox";
        char* argv[] = {name, nullptr};
        ASSERT_EQ(posix_spawnp(&wm_, "openbox", nullptr, nullptr, argv, envp.data()), 0);
        ASSERT_TRUE(desk_.Managed(std::chrono::seconds(10))) << "openbox did not start";
    }
    void TearDown() override {
        if (wm_ > 0) {
            ::kill(wm_, SIGTERM);
            ::waitpid(wm_, nullptr, 0);
        }
    }

    XServer x_{"1366x768x24"};  // a small laptop's screen
    Desktop desk_;
    TempFolder home_;
    pid_t wm_ = -1;
};

// On a 1366 x 768 desktop: a first window that fits, centred; one that fits
// the next picture; the user's size, kept when the picture changes.
std::vector<Step> FitAndFollowSteps() {
    return {
        [](Machine& m, Desktop& desk) {
            Draw(m, 0x12);  // the largest scale that fits: 1280 x 960 would not
            return Until(desk, m, {640, 480, true});
        },
        [](Machine& m, Desktop& desk) {
            Draw(m, 0x10);  // 640 x 350: at scale 2 it fits
            return Until(desk, m, {1280, 700, false});
        },
        [](Machine& m, Desktop& desk) {
            desk.Resize(desk.Find("hosttest")->id, 1000, 700);
            return Until(desk, m, {1000, 700, false});
        },
        [](Machine& m, Desktop& desk) {
            Draw(m, 0x12);  // the user's size stays; the picture between bars
            return Until(desk, m, {1000, 700, false});
        },
    };
}

TEST_P(OwnWindow, FitsTheDesktopAndFollowsThePictureAndTheUser) {
    const std::vector<std::string> wrong = RunWindowHost({}, FitAndFollowSteps());
    EXPECT_TRUE(wrong.empty()) << Joined(wrong);
}

TEST_P(OwnWindow, FullScreenCoversTheDesktop) {
    const std::vector<std::string> wrong =
        RunWindowHost({"--fullscreen"}, {[](Machine& m, Desktop& desk) {
                          Draw(m, 0x12);
                          return Until(desk, m, {1366, 768, true});
                      }});
    EXPECT_TRUE(wrong.empty()) << Joined(wrong);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, OwnWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Openbox" : "None";
                         });

// On a desktop large enough, the window is the picture at the scale asked for,
// and without --scale at the largest that fits (1920 x 1440 of 2000 x 1500).
TEST(OwnWindowScale, TheScaleAskedForWhereItFits) {
    XServer x("2000x1500x24");
    if (!x.ok()) GTEST_SKIP() << x.error();
    const struct {
        std::vector<const char*> options;
        int scale;
    } cases[] = {{{"--scale", "2"}, 2}, {{"--scale", "3"}, 3}, {{}, 3}};
    for (const auto& c : cases) {
        const int s = c.scale;
        const std::vector<std::string> wrong =
            RunWindowHost(c.options, {[s](Machine& m, Desktop& desk) {
                              Draw(m, 0x12);
                              return Until(desk, m, {640 * s, 480 * s, true});
                          }});
        EXPECT_TRUE(wrong.empty())
            << "scale " << s << " (" << c.options.size() << " options): " << Joined(wrong);
    }
}

// A server without shared memory (a remote one): the window's pixels go with
// each put, and the window shows the same pictures at each of its sizes.
TEST(OwnWindowWithoutSharedMemory, ShowsThePictureAtEachSizeOfTheWindow) {
    XServer x("1366x768x24", "MIT-SHM");
    if (!x.ok()) GTEST_SKIP() << x.error();
    const std::vector<std::string> wrong = RunWindowHost({}, FitAndFollowSteps());
    EXPECT_TRUE(wrong.empty()) << Joined(wrong);
}

}  // namespace
}  // namespace platform::host
