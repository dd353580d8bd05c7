// What the window manager put around an SDL window, read from the window's
// _NET_FRAME_EXTENTS on X11 (SDL's own border query stays at zero there). No
// frame that can be known (no window manager, another video driver): zeros.
// Apart from the SDL host's source, so that source does not meet Xlib's macros.
#pragma once

#include "platform/host/window_layout.h"

struct SDL_Window;

namespace platform::host {

WindowFrame FrameOf(SDL_Window* window);

}  // namespace platform::host
