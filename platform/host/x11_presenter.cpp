// Window pixels put to an X11 window through a connection of our own, spoken
// through XCB: shared memory where it can be, the completion of a picture's
// last put awaited only before its pixels are drawn into again. A put costs
// one write to the socket; the completion is read with the next picture.
#include "platform/host/x11_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

// Xlib last, for SDL's own connection only: its macros must not meet the headers above.
#include <X11/Xlib.h>

namespace platform::host {

namespace {

constexpr uint8_t kDepth = 24;
constexpr uint8_t kNativeByteOrder = std::endian::native == std::endian::little
                                         ? XCB_IMAGE_ORDER_LSB_FIRST
                                         : XCB_IMAGE_ORDER_MSB_FIRST;

// Shared memory only reaches a server on this machine: one over a Unix socket.
bool LocalConnection(xcb_connection_t* c) {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&a), &size) == 0 &&
           a.ss_family == AF_UNIX;
}

// The reply of a request, freed with it.
template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* r) : p(r) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Whether the window's visual takes 0x00RRGGBB in 32-bit pixels of this
// machine's byte order: TrueColor, or DirectColor (a virtual server's
// default), which takes the same pixels through its colour map.
bool TakesOurPixels(const xcb_setup_t* setup, xcb_visualid_t visual, uint8_t depth) {
    if (depth != kDepth || setup->image_byte_order != kNativeByteOrder) return false;
    bool whole = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) whole = f.data->bits_per_pixel == 32;
    }
    if (!whole) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                const xcb_visualtype_t& t = *v.data;
                if (t.visual_id != visual) continue;
                return (t._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                        t._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                       t.red_mask == 0xFF0000 && t.green_mask == 0xFF00 && t.blue_mask == 0xFF;
            }
        }
    }
    return false;
}

}  // namespace

struct X11Presenter::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    bool shmUsable = false;      // the server has MIT-SHM and is on this machine
    uint8_t completionType = 0;  // the response type of MIT-SHM's completion event
    size_t maxRequestBytes = 0;

    // The pixels: in a segment the server has attached, or our own.
    xcb_shm_seg_t seg = 0;
    uint32_t* shared = nullptr;
    std::vector<uint32_t> own;
    std::vector<uint32_t> band;  // rows of an unshared put, packed
    SDL_Surface* surface = nullptr;
    int width = 0;
    int height = 0;
    bool awaiting = false;  // a shared put the server may not have read yet
    uint32_t lastPut = 0;   // its request's sequence number

    ~State() {
        Free();
        if (c == nullptr) return;
        if (gc != 0) xcb_free_gc(c, gc);
        // A round trip before closing: what was put reaches the window first.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    uint32_t* Data() { return shared != nullptr ? shared : own.data(); }

    void Free() {
        if (surface != nullptr) SDL_FreeSurface(surface);
        surface = nullptr;
        if (shared != nullptr) {
            AwaitLastPut();
            xcb_shm_detach(c, seg);
            xcb_flush(c);
            shmdt(shared);
            shared = nullptr;
        }
        own.clear();
        own.shrink_to_fit();
        width = 0;
        height = 0;
    }

    // A shared segment of w x h pixels, attached; false (nothing left made)
    // when the server cannot attach it.
    bool MakeShared(int w, int h) {
        const auto bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* at = shmat(id, nullptr, 0);
        bool ok = at != reinterpret_cast<void*>(-1);
        if (ok) {
            seg = xcb_generate_id(c);
            // The server only reads the pixels.
            xcb_generic_error_t* e =
                xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(id), 1));
            ok = e == nullptr;
            std::free(e);
            if (!ok) shmdt(at);
        }
        // Marked for removal at once: the segment goes with the last detach,
        // also when the process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (ok) shared = static_cast<uint32_t*>(at);
        return ok;
    }

    bool Make(int w, int h) {
        Free();
        if (shmUsable && !MakeShared(w, h)) shmUsable = false;  // not now, so not later either
        if (shared == nullptr) own.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        surface =
            SDL_CreateRGBSurfaceWithFormatFrom(Data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
        if (surface == nullptr) {
            Free();
            return false;
        }
        width = w;
        height = h;
        return true;
    }

    // Until the server read the last shared put: its completion event (or an
    // error about it, the window being gone) carries its sequence number or a
    // later one. Events read already count first, then one read of the socket;
    // only then does it block.
    void AwaitLastPut() {
        while (awaiting) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (e == nullptr) e = xcb_wait_for_event(c);
            if (e == nullptr) break;  // the connection is gone
            const uint8_t type = e->response_type & 0x7F;
            if ((type == 0 || type == completionType) &&
                static_cast<int32_t>(e->full_sequence - lastPut) >= 0) {
                awaiting = false;
            }
            std::free(e);
        }
        awaiting = false;
    }

    void PutShared(int x, int y, int w, int h, bool last) {
        const auto cookie = xcb_shm_put_image(
            c, window, gc, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
            static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
            static_cast<uint16_t>(h), static_cast<int16_t>(x), static_cast<int16_t>(y), kDepth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0, seg, 0);
        if (last) {
            lastPut = cookie.sequence;
            awaiting = true;
        }
    }

    // Without shared memory the pixels go in the requests: as many whole rows
    // of the rectangle a request as the server takes.
    void PutOwn(int x, int y, int w, int h) {
        const size_t rowBytes = static_cast<size_t>(w) * 4;
        constexpr size_t kHeaderBytes = 28;  // with a big request's longer length
        const int rows = static_cast<int>(std::clamp<size_t>(
            (maxRequestBytes - kHeaderBytes) / rowBytes, 1, static_cast<size_t>(h)));
        for (int top = y; top < y + h; top += rows) {
            const int n = std::min(rows, y + h - top);
            band.resize(static_cast<size_t>(w) * static_cast<size_t>(n));
            for (int r = 0; r < n; ++r) {
                std::memcpy(band.data() + static_cast<size_t>(r) * static_cast<size_t>(w),
                            own.data() + static_cast<size_t>(top + r) * static_cast<size_t>(width) +
                                static_cast<size_t>(x),
                            rowBytes);
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(n), static_cast<int16_t>(x),
                          static_cast<int16_t>(top), 0, kDepth,
                          static_cast<uint32_t>(rowBytes * static_cast<size_t>(n)),
                          reinterpret_cast<const uint8_t*>(band.data()));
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
    s->c = xcb_connect(XDisplayString(info.info.x11.display), nullptr);
    if (xcb_connection_has_error(s->c) != 0) return nullptr;  // the State disconnects
    s->window = static_cast<xcb_window_t>(info.info.x11.window);
    const Reply attributes(
        xcb_get_window_attributes_reply(s->c, xcb_get_window_attributes(s->c, s->window), nullptr));
    const Reply geometry(xcb_get_geometry_reply(s->c, xcb_get_geometry(s->c, s->window), nullptr));
    if (!attributes || !geometry ||
        !TakesOurPixels(xcb_get_setup(s->c), attributes->visual, geometry->depth)) {
        return nullptr;
    }
    s->gc = xcb_generate_id(s->c);
    const uint32_t noExposures = 0;
    xcb_create_gc(s->c, s->gc, s->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    s->maxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(s->c)) * 4;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(s->c, &xcb_shm_id);
    if (shm != nullptr && shm->present != 0 && LocalConnection(s->c)) {
        s->shmUsable = true;
        s->completionType = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    }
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
    if (s_->surface == nullptr) return;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (rects[i].w > 0 && rects[i].h > 0) last = i;
    }
    for (int i = 0; i <= last; ++i) {
        const SDL_Rect& r = rects[i];
        if (r.w <= 0 || r.h <= 0) continue;
        if (s_->shared != nullptr) {
            s_->PutShared(r.x, r.y, r.w, r.h, i == last);
        } else {
            s_->PutOwn(r.x, r.y, r.w, r.h);
        }
    }
    xcb_flush(s_->c);
}

void X11Presenter::PutAll() {
    const SDL_Rect all{0, 0, s_->width, s_->height};
    Put(&all, 1);
}

}  // namespace platform::host
