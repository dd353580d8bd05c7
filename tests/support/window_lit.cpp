// Prints how many pixels of an X11 window are not black, its size and a hash
// of its pixels (to tell a picture that moves): "LIT WIDTH HEIGHT HASH". Exit
// code 1 when the display or the window cannot be
// read (a window not mapped has no pixels to read).
//
//   window_lit DISPLAY WINDOW-ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool failed = false;

int NoteError(Display*, XErrorEvent*) {
    failed = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_lit DISPLAY WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (display == nullptr) {
        std::fprintf(stderr, "window_lit: cannot open display %s\n", argv[1]);
        return 1;
    }
    XSetErrorHandler(NoteError);
    const Window window = std::strtoul(argv[2], nullptr, 0);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || failed) return 1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    XSync(display, False);
    if (image == nullptr || failed) return 1;
    long lit = 0;
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (pixel != 0) ++lit;
            hash = (hash ^ pixel) * 1099511628211ull;
        }
    }
    std::printf("%ld %d %d %016llx\n", lit, attributes.width, attributes.height, hash);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
