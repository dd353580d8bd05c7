// The window's size and place on the desktop.
#include "platform/host/window_layout.h"

#include <algorithm>

namespace platform::host {

namespace {

// The first coordinate of a span `length` long (frame included) that starts
// near `wanted` and lies within [lo, lo + room), or starts at lo when it
// cannot.
int KeptInside(int wanted, int length, int lo, int room) {
    return std::max(lo, std::min(wanted, lo + room - length));
}

}  // namespace

DesktopRect WindowSize(int w, int h, int scale, bool aspect) {
    DesktopRect r;
    r.w = w * scale;
    r.h = aspect ? r.w * 3 / 4 : h * scale;
    return r;
}

int FittingScale(int w, int h, int wanted, bool aspect, const DesktopRect& usable,
                 const WindowFrame& frame) {
    const int roomW = usable.w - frame.left - frame.right;
    const int roomH = usable.h - frame.top - frame.bottom;
    for (int scale = wanted; scale > 1; --scale) {
        const DesktopRect s = WindowSize(w, h, scale, aspect);
        if (s.w <= roomW && s.h <= roomH) return scale;
    }
    return 1;
}

DesktopRect CentredWindow(const DesktopRect& size, const DesktopRect& usable,
                          const WindowFrame& frame) {
    const int outerW = size.w + frame.left + frame.right;
    const int outerH = size.h + frame.top + frame.bottom;
    DesktopRect r = size;
    r.x = KeptInside(usable.x + (usable.w - outerW) / 2, outerW, usable.x, usable.w) + frame.left;
    r.y = KeptInside(usable.y + (usable.h - outerH) / 2, outerH, usable.y, usable.h) + frame.top;
    return r;
}

DesktopRect ResizedWindow(const DesktopRect& now, const DesktopRect& size,
                          const DesktopRect& usable, const WindowFrame& frame) {
    const int outerW = size.w + frame.left + frame.right;
    const int outerH = size.h + frame.top + frame.bottom;
    // The frame's corner that keeps the window's centre.
    const int x = now.x + (now.w - size.w) / 2 - frame.left;
    const int y = now.y + (now.h - size.h) / 2 - frame.top;
    DesktopRect r = size;
    r.x = KeptInside(x, outerW, usable.x, usable.w) + frame.left;
    r.y = KeptInside(y, outerH, usable.y, usable.h) + frame.top;
    return r;
}

}  // namespace platform::host
