// A wait on the X11 display connection SDL draws a window through, to the
// nanosecond and in one system call: SDL's own wait counts whole milliseconds
// and looks at the connection several times each time it is called. No SDL or
// X11 header here, so the SDL host's source does not meet Xlib's macros.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace platform::host {

class X11Wait {
  public:
    // For a window SDL made through its X11 driver; nothing for any other.
    static std::unique_ptr<X11Wait> For(SDL_Window* window);
    ~X11Wait();
    X11Wait(const X11Wait&) = delete;
    X11Wait& operator=(const X11Wait&) = delete;

    // Waits up to ns for something to read on the connection. True when events
    // may be waiting (queued already, or arriving); false when the time ran out
    // or a signal came.
    bool Wait(int64_t ns);

  private:
    struct Connection;
    explicit X11Wait(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> c_;
};

}  // namespace platform::host
