// Where the window host's own window goes on the desktop and how large it is:
// the picture at a whole-number scale (the one asked for, or the largest that
// lets the window and its frame fit the desktop's usable area, at least 1),
// centred there at first, and kept on the desktop when the picture changes
// size. Knows no window system, so it is tested without a display.
#pragma once

#include <vector>

namespace platform::host {

// A rectangle in desktop pixels.
struct DesktopRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const DesktopRect&) const = default;
};

// What a window manager adds around a window's own pixels (title bar, borders).
struct WindowFrame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The size of the window's own pixels for a picture of w x h at `scale`: the
// picture scaled, or 4:3 on the scaled width with `aspect`.
DesktopRect WindowSize(int w, int h, int scale, bool aspect);

// The largest whole-number scale up to `wanted` at which the window for a
// picture of w x h, with its frame, fits inside `usable`; at least 1.
int FittingScale(int w, int h, int wanted, bool aspect, const DesktopRect& usable,
                 const WindowFrame& frame);

// The window's own pixels of `size` placed so that the window with its frame
// is centred in `usable`; a window larger than `usable` keeps its top left
// corner (the title bar) there.
DesktopRect CentredWindow(const DesktopRect& size, const DesktopRect& usable,
                          const WindowFrame& frame);

// A window now at `now` resized to `size`: its centre stays where it is,
// except that the window with its frame is moved as far as needed to stay in
// `usable` (its top left corner first when it is larger).
DesktopRect ResizedWindow(const DesktopRect& now, const DesktopRect& size,
                          const DesktopRect& usable, const WindowFrame& frame);

}  // namespace platform::host
