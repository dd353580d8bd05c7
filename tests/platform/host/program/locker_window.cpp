// What the module tests use in the place of a screen locker: a program that
// makes an X11 window of the size its arguments give, maps it, prints its id
// (0x hex) on a line of its own and keeps the window until its standard input
// closes. Whoever wants to resize the window does so through the X server.
//
//   locker_window WIDTH HEIGHT
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: locker_window WIDTH HEIGHT\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "locker_window: no display\n");
        return 1;
    }
    const unsigned w = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned h = static_cast<unsigned>(std::atoi(argv[2]));
    const int screen = DefaultScreen(d);
    // A grey background, so that a picture drawn into it differs from the
    // window before anyone drew.
    Window win = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, w, h, 0, 0, 0x808080);
    XSelectInput(d, win, StructureNotifyMask);
    XMapWindow(d, win);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    std::printf("0x%lx\n", win);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    XDestroyWindow(d, win);
    XCloseDisplay(d);
    return 0;
}
