// The window manager's frame around an SDL window on X11.
#include "platform/host/window_frame.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::host {

WindowFrame FrameOf(SDL_Window* window) {
    WindowFrame frame;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return frame;
    }
    Display* d = info.info.x11.display;
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", True);
    if (extents == 0) return frame;  // no window manager ever named it
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(d, info.info.x11.window, extents, 0, 4, False, XA_CARDINAL,
                                       &type, &format, &count, &after, &data);
    if (got == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Format 32 comes as longs: left, right, top, bottom.
        long v[4];
        std::memcpy(v, data, sizeof v);
        frame = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                 static_cast<int>(v[3])};
    }
    if (data != nullptr) XFree(data);
    return frame;
}

}  // namespace platform::host
