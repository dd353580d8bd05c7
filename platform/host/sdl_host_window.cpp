// The SDL2 window host's window: its own window sized for the picture at the
// largest scale that fits the desktop with its frame, and a screen locker's
// window taken afresh from SDL when it changes size, painted again when it
// loses its pixels and let go when it goes. It knows nothing of the events,
// of the ends asked from outside nor of how a present draws.
#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/host/foreign_window.h"
#include "platform/host/sdl_host_internal.h"
#include "platform/host/window_frame.h"
#include "platform/host/window_layout.h"

namespace platform::host::sdl {

// SDL takes a foreign window's size once, when it is handed the window; after
// a change it gets the window afresh (which leaves the X11 window itself as it
// is) and the next present sends everything at the new size.
void SdlHost::FollowForeignWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    surface_ = nullptr;
    window_ =
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(foreign_->Id())));
    plan_.Invalidate();
}

// Sizes the window for a picture of w x h at the largest scale up to --scale
// at which it fits the usable area of its display with its frame: centred
// there, or keeping its centre (and on the desktop) when the picture changed.
void SdlHost::FitWindow(int w, int h, bool centre) {
    SDL_Rect u{};
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &u) != 0) {
        return;
    }
    const DesktopRect usable{u.x, u.y, u.w, u.h};
    const WindowFrame frame = FrameOf(window_);
    const bool aspect = setup_.options.aspect;
    const int scale = FittingScale(w, h, WantedScale(), aspect, usable, frame);
    const DesktopRect size = WindowSize(w, h, scale, aspect);
    DesktopRect now;
    SDL_GetWindowPosition(window_, &now.x, &now.y);
    SDL_GetWindowSize(window_, &now.w, &now.h);
    const DesktopRect to =
        centre ? CentredWindow(size, usable, frame) : ResizedWindow(now, size, usable, frame);
    if (to.w != now.w || to.h != now.h) {
        if (asked_.size() >= 4) asked_.erase(asked_.begin());
        asked_.emplace_back(to.w, to.h);
        SDL_SetWindowSize(window_, to.w, to.h);
    }
    if (to.x != now.x || to.y != now.y) {
        // SDL puts the frame's corner where it is asked to put the window
        // until it learns of the frame (just after the window was made): the
        // part of the frame it does not know of yet is ours to take off.
        int top = 0;
        int left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_SetWindowPosition(window_, to.x - (frame.left - left), to.y - (frame.top - top));
    }
}

// A locker's window that went, changed size or lost its pixels.
void SdlHost::FollowForeignChanges() {
    if (foreign_ == nullptr || foreignGone_) return;
    const ForeignWindow::Changes changes = foreign_->Poll();
    if (changes.destroyed) {
        // The locker took its window away: nothing to draw into, the run ends.
        foreignGone_ = true;
        if (!quitRequested_) {
            quitRequested_ = true;
            lastQuitEscUs_ = NowUs() - kQuitEscIntervalUs;
        }
    } else if (changes.resized) {
        FollowForeignWindow();
    } else if (changes.exposed) {
        // The locker's X server painted the window's background over what
        // was lost: the bars too need painting again.
        repaint_ = true;
        plan_.Invalidate();
    }
}

}  // namespace platform::host::sdl
