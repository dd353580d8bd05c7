// A foreign X11 window's id, size and fate, seen through a connection of our own.
#include "platform/host/foreign_window.h"

#include <poll.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

// Xlib last: its macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xlib.h>

namespace platform::host {

namespace {

// While a window is looked up, an error about it (it does not exist) is
// answered by the failed call's status instead of ending the process.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The window drawn into. Its owner may destroy it at any time (a locker ends
// the hack so): a drawing request on it that fails then is no reason to end
// the process before the destruction's event ends the run in order. Other
// errors go to the handler that was there before.
std::atomic<unsigned long> drawnWindow{0};
XErrorHandler beforeUs = nullptr;

int DrawingError(Display* d, XErrorEvent* e) {
    const unsigned long drawn = drawnWindow.load();
    if (drawn != 0 && e->resourceid == drawn) return 0;
    return beforeUs != nullptr ? beforeUs(d, e) : 0;
}

}  // namespace

struct ForeignWindow::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

std::optional<uint64_t> ParseLockerWindow(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::string_view s = text;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    uint64_t id = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), id, base);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || id == 0) {
        return std::nullopt;
    }
    return id;
}

ForeignWindow::ForeignWindow(std::unique_ptr<Connection> c, uint64_t id, std::string name,
                             int width, int height)
    : c_(std::move(c)), id_(id), name_(std::move(name)), width_(width), height_(height) {}

ForeignWindow::~ForeignWindow() = default;

std::unique_ptr<ForeignWindow> ForeignWindow::Open(std::optional<uint64_t> id,
                                                   std::string_view idText, std::string* error) {
    auto c = std::make_unique<Connection>();
    c->display = XOpenDisplay(nullptr);
    if (c->display == nullptr) {
        const char* display = std::getenv("DISPLAY");
        *error = display != nullptr && display[0] != '\0'
                     ? std::string("cannot open X display \"") + display +
                           "\" for the screen locker's window"
                     : std::string(
                           "cannot open an X display for the screen locker's window "
                           "(DISPLAY is not set)");
        return nullptr;
    }
    std::string name = "window " + std::string(idText);
    if (!id) {
        const char* named = std::getenv("XSCREENSAVER_WINDOW");
        id = ParseLockerWindow(named);
        if (!id && named != nullptr && named[0] != '\0') {
            *error = std::string("XSCREENSAVER_WINDOW is not a window id: ") + named;
            return nullptr;
        }
        if (id) {
            name = std::string("window ") + named;
        } else {
            id = XDefaultRootWindow(c->display);
            name = "root window";
        }
    }
    if (name == "window ") name += std::to_string(*id);
    const auto window = static_cast<Window>(*id);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes a{};
    const bool found = XGetWindowAttributes(c->display, window, &a) != 0;
    // Size changes and destruction arrive as structure events, lost pictures as
    // exposures; neither mask is one that only a single client may select.
    if (found) XSelectInput(c->display, window, StructureNotifyMask | ExposureMask);
    XSync(c->display, False);
    XSetErrorHandler(previous);
    if (!found) {
        *error = "no X11 " + name + " to draw into";
        return nullptr;
    }
    return std::unique_ptr<ForeignWindow>(
        new ForeignWindow(std::move(c), *id, std::move(name), a.width, a.height));
}

void ForeignWindow::QuietenDrawingErrors() const {
    drawnWindow.store(static_cast<unsigned long>(id_));
    XErrorHandler previous = XSetErrorHandler(DrawingError);
    if (previous != DrawingError) beforeUs = previous;
}

ForeignWindow::Changes ForeignWindow::Poll() {
    Changes changes;
    Display* d = c_->display;
    // A look at the socket first: XPending reads it (and flushes) each time,
    // and the window's events are rare.
    if (XEventsQueued(d, QueuedAlready) == 0) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return changes;
    }
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.xany.window != static_cast<Window>(id_)) continue;
        switch (e.type) {
            case ConfigureNotify:
                if (e.xconfigure.width != width_ || e.xconfigure.height != height_) {
                    width_ = e.xconfigure.width;
                    height_ = e.xconfigure.height;
                    changes.resized = true;
                }
                break;
            case Expose:
                changes.exposed = true;
                break;
            case DestroyNotify:
                changes.destroyed = true;
                break;
            default:
                break;
        }
    }
    return changes;
}

}  // namespace platform::host
