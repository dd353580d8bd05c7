// The wait on SDL's X11 connection: events Xlib has queued already count as
// waiting; otherwise a poll of the connection's socket with a timeout.
#include "platform/host/x11_wait.h"

#include <poll.h>

#include <ctime>
#include <utility>

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform::host {

struct X11Wait::Connection {
    Display* display = nullptr;
    int fd = -1;
    unsigned long flushedBefore = 0;  // the serial of the request after the last flush
};

X11Wait::X11Wait(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
X11Wait::~X11Wait() = default;

std::unique_ptr<X11Wait> X11Wait::For(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return nullptr;
    }
    auto c = std::make_unique<Connection>();
    c->display = info.info.x11.display;
    c->fd = ConnectionNumber(c->display);
    return std::unique_ptr<X11Wait>(new X11Wait(std::move(c)));
}

bool X11Wait::Wait(int64_t ns) {
    if (XEventsQueued(c_->display, QueuedAlready) > 0) return true;
    // Requests still buffered go out first, as SDL's own wait does. A flush
    // reads the socket too, so it is done only when a request was made since
    // the last one.
    const unsigned long next = XNextRequest(c_->display);
    if (next != c_->flushedBefore) {
        XFlush(c_->display);
        c_->flushedBefore = next;
    }
    pollfd p{c_->fd, POLLIN, 0};
    if (ns < 0) ns = 0;
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    const int ready = ppoll(&p, 1, &timeout, nullptr);
    return ready > 0;
}

}  // namespace platform::host
