// Window pixels put to an X11 window through a connection of our own: shared
// memory where it can be, the completion of a picture's last put awaited only
// before its pixels are drawn into again.
#include "platform/host/x11_presenter.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

// Xlib's extension last: its macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace platform::host {

namespace {

// While an image is attached or a window looked at, an X error on our
// connection answers the request instead of ending the process. Only this
// connection is synced meanwhile, so every error seen is ours.
bool caught = false;
int CatchError(Display*, XErrorEvent*) {
    caught = true;
    return 0;
}

// Syncs d with errors caught; whether none came.
bool SyncWithoutErrors(Display* d) {
    caught = false;
    XErrorHandler previous = XSetErrorHandler(CatchError);
    XSync(d, False);
    XSetErrorHandler(previous);
    return !caught;
}

// Shared memory only reaches a server on this machine: one over a Unix socket.
bool LocalConnection(Display* d) {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    return getsockname(ConnectionNumber(d), reinterpret_cast<sockaddr*>(&a), &size) == 0 &&
           a.ss_family == AF_UNIX;
}

constexpr int kNativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

}  // namespace

struct X11Presenter::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    bool shmUsable = false;  // the server has MIT-SHM and is on this machine

    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;      // image's pixels are in shm
    std::vector<uint32_t> own;  // else here
    SDL_Surface* surface = nullptr;
    int width = 0;
    int height = 0;
    bool awaiting = false;      // a shared put the server may not have read yet
    unsigned long lastPut = 0;  // its request's serial

    ~State() {
        Free();
        if (display != nullptr) {
            if (gc != nullptr) XFreeGC(display, gc);
            // Closing syncs: what was put reaches the window first.
            XCloseDisplay(display);
        }
    }

    void Free() {
        if (surface != nullptr) SDL_FreeSurface(surface);
        surface = nullptr;
        if (image != nullptr) {
            if (attached) {
                XShmDetach(display, &shm);
                XDestroyImage(image);
                shmdt(shm.shmaddr);
            } else {
                image->data = nullptr;  // own's
                XDestroyImage(image);
            }
        }
        image = nullptr;
        attached = false;
        own.clear();
        own.shrink_to_fit();
        width = 0;
        height = 0;
    }

    // A shared image of w x h, attached; false (nothing left made) when the
    // server cannot attach it.
    bool MakeShared(int w, int h) {
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                &shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (image == nullptr) return false;
        bool ok = image->bits_per_pixel == 32 && image->byte_order == kNativeByteOrder;
        if (ok) {
            const auto bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
            shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            ok = shm.shmid >= 0;
        }
        if (ok) {
            shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
            ok = shm.shmaddr != reinterpret_cast<char*>(-1);
            if (ok) {
                image->data = shm.shmaddr;
                shm.readOnly = True;  // the server only reads the pixels
                ok = XShmAttach(display, &shm) != 0 && SyncWithoutErrors(display);
                if (!ok) shmdt(shm.shmaddr);
            }
            // Marked for removal at once: the segment goes with the last
            // detach, also when the process dies.
            shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        if (!ok) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        attached = true;
        return true;
    }

    bool MakeOwn(int w, int h) {
        own.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(own.data()), static_cast<unsigned>(w),
                             static_cast<unsigned>(h), 32, w * 4);
        if (image == nullptr) return false;
        if (image->bits_per_pixel != 32 || image->byte_order != kNativeByteOrder) {
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        return true;
    }

    bool Make(int w, int h) {
        Free();
        if (shmUsable && !MakeShared(w, h)) shmUsable = false;  // not now, so not later either
        if (image == nullptr && !MakeOwn(w, h)) return false;
        surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, w, h, 32, image->bytes_per_line,
                                                     SDL_PIXELFORMAT_RGB888);
        if (surface == nullptr) {
            Free();
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // Until the server read the last shared put: its completion event (or an
    // error about it, the window being gone) carries its serial or a later one.
    void AwaitLastPut() {
        if (!awaiting) return;
        for (;;) {
            XEventsQueued(display, QueuedAfterReading);
            while (QLength(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
            if (LastKnownRequestProcessed(display) >= lastPut) break;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 100);
        }
        awaiting = false;
    }

    void PutRect(int x, int y, int w, int h, bool last) {
        if (attached) {
            if (last) lastPut = NextRequest(display);
            XShmPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w),
                         static_cast<unsigned>(h), last ? True : False);
            if (last) awaiting = true;
        } else {
            XPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h));
        }
    }
};

X11Presenter::X11Presenter(std::unique_ptr<State> s) : s_(std::move(s)) {}
X11Presenter::~X11Presenter() = default;

std::unique_ptr<X11Presenter> X11Presenter::For(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return nullptr;
    }
    // The window exists at the server before another connection looks at it.
    XSync(info.info.x11.display, False);
    auto s = std::make_unique<State>();
    s->display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (s->display == nullptr) return nullptr;
    s->window = info.info.x11.window;
    XWindowAttributes a{};
    caught = false;
    XErrorHandler previous = XSetErrorHandler(CatchError);
    const bool found = XGetWindowAttributes(s->display, s->window, &a) != 0 && !caught;
    XSetErrorHandler(previous);
    // DirectColor (a virtual server's default) takes the same pixels, through
    // its colour map, as SDL's own surface writes them.
    if (!found || a.visual == nullptr ||
        (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) ||
        a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 ||
        a.visual->blue_mask != 0xFF || a.depth != 24) {
        return nullptr;
    }
    // Pixels of the window's depth are 32 bits in this machine's byte order.
    int formats = 0;
    XPixmapFormatValues* f = XListPixmapFormats(s->display, &formats);
    bool whole = false;
    for (int i = 0; i < formats; ++i) {
        if (f[i].depth == a.depth) whole = f[i].bits_per_pixel == 32;
    }
    if (f != nullptr) XFree(f);
    if (!whole || ImageByteOrder(s->display) != kNativeByteOrder) return nullptr;
    s->visual = a.visual;
    s->depth = a.depth;
    XGCValues values{};
    values.graphics_exposures = False;
    s->gc = XCreateGC(s->display, s->window, GCGraphicsExposures, &values);
    if (s->gc == nullptr) return nullptr;
    s->shmUsable = XShmQueryExtension(s->display) != 0 && LocalConnection(s->display);
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(s)));
}

SDL_Surface* X11Presenter::Pixels(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    s_->AwaitLastPut();
    if ((w != s_->width || h != s_->height || s_->surface == nullptr) && !s_->Make(w, h)) {
        return nullptr;
    }
    return s_->surface;
}

void X11Presenter::Put(const SDL_Rect* rects, int count) {
    if (s_->image == nullptr) return;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (rects[i].w > 0 && rects[i].h > 0) last = i;
    }
    for (int i = 0; i <= last; ++i) {
        const SDL_Rect& r = rects[i];
        if (r.w > 0 && r.h > 0) s_->PutRect(r.x, r.y, r.w, r.h, i == last);
    }
    XFlush(s_->display);
}

void X11Presenter::PutAll() {
    const SDL_Rect all{0, 0, s_->width, s_->height};
    Put(&all, 1);
}

}  // namespace platform::host
