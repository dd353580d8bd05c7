// A Wayland client for the overlay's tests: with a title, an ordinary window
// of that title filled with one colour (0xRRGGBB, red unless given); with
// --pointer, a virtual pointer device on the seat, so that a compositor
// without hardware has a pointer to move. Prints "ready" once the window is
// drawn (or the pointer made) and runs until its standard input closes.
//
// usage: wayland_client [--pointer] [--title TITLE [COLOUR]]
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host/protocols/virtual_pointer.h"
#include "platform/host/protocols/xdg_shell.h"

namespace {

// The state that main and the listeners share. Each listener that needs it gets its address as
// user data, so it has to outlive the connection. A global the compositor does not announce stays
// null, and main checks the ones it needs before using them.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    // The size last proposed by the compositor. 0 means that the client may choose, and Draw then
    // takes 300 x 200.
    int width = 0;
    int height = 0;
    uint32_t colour = 0xFF0000;
    // Set by the first Draw; main dispatches events until then.
    bool drawn = false;
};

// A compositor may take a client that leaves pings unanswered for hung, so the pong goes back with
// the same serial.
const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

// Fills a new buffer of the current size and shows it. It runs on each configure of the surface,
// so a resize paints the window again.
void Draw(Client& c) {
    const int w = c.width > 0 ? c.width : 300;
    const int h = c.height > 0 ? c.height : 200;
    // Four bytes a pixel: the default 300 x 200 needs 240000.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // An anonymous file that the compositor can map too. It starts out empty, so it must get its
    // length before the pixels are written through the mapping.
    const int fd = memfd_create("wayland-client-test", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::exit(1);
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) std::exit(1);
    auto* px = static_cast<uint32_t*>(map);
    // XRGB8888 ignores the top byte, so 0xRRGGBB goes in as it is.
    for (size_t i = 0; i < bytes / 4; ++i) px[i] = c.colour;
    munmap(map, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(bytes));
    if (c.buffer != nullptr) wl_buffer_destroy(c.buffer);
    c.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the request carries its own duplicate of the
    // descriptor, so both can go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attach and damage are only pending until the commit applies them together.
    wl_surface_attach(c.surface, c.buffer, 0, 0);
    wl_surface_damage_buffer(c.surface, 0, 0, w, h);
    wl_surface_commit(c.surface);
    c.drawn = true;
}

const xdg_surface_listener kXdgSurface = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        // The acknowledgement must come before the commit that answers this configure, and Draw
        // makes that commit.
        xdg_surface_ack_configure(surface, serial);
        Draw(*static_cast<Client*>(data));
    },
};

const xdg_toplevel_listener kToplevel = {
    [](void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
        // This event comes ahead of the surface's own configure, so Draw finds the new size here.
        // The empty handler after it ignores requests to close: standard input decides when the
        // program ends.
        auto* c = static_cast<Client*>(data);
        c->width = w;
        c->height = h;
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
        auto* c = static_cast<Client*>(data);
        // As a string_view, so that == compares the text and not the pointers.
        const std::string_view i = interface;
        if (i == wl_compositor_interface.name) {
            // Version 4 is the first whose surfaces know wl_surface_damage_buffer, which Draw
            // uses.
            c->compositor =
                static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
        } else if (i == wl_shm_interface.name) {
            c->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        } else if (i == wl_seat_interface.name && c->seat == nullptr) {
            // The first seat announced is kept; later ones are passed over.
            c->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        } else if (i == xdg_wm_base_interface.name) {
            c->wmBase =
                static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
            xdg_wm_base_add_listener(c->wmBase, &kWmBase, c);
        } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
            c->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

int main(int argc, char** argv) {
    bool pointer = false;
    const char* title = nullptr;
    Client c;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pointer") == 0) {
            pointer = true;
        } else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
            title = argv[++i];
            // The colour is optional: after a title, an argument that does not start with '-' is
            // read as hex, so "--title a 00FF00" is green and "--title a --pointer" stays red.
            if (i + 1 < argc && argv[i + 1][0] != '-')
                c.colour = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else {
            std::fprintf(stderr, "usage: wayland_client [--pointer] [--title TITLE [COLOUR]]\n");
            return 2;
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_client: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &c);
    // The registry's announcements are handled before this returns, so the globals can be tested
    // from here on.
    wl_display_roundtrip(display);
    if (pointer) {
        if (c.pointers == nullptr) {
            std::fprintf(stderr, "wayland_client: the compositor makes no virtual pointers\n");
            return 1;
        }
        c.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointers, c.seat);
    }
    if (title != nullptr) {
        if (c.compositor == nullptr || c.shm == nullptr || c.wmBase == nullptr) return 1;
        c.surface = wl_compositor_create_surface(c.compositor);
        c.xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, c.surface);
        xdg_surface_add_listener(c.xdgSurface, &kXdgSurface, &c);
        c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
        xdg_toplevel_add_listener(c.toplevel, &kToplevel, &c);
        xdg_toplevel_set_title(c.toplevel, title);
        // A commit without a buffer asks for the first configure. Attaching a buffer before that
        // configure would be a protocol error.
        wl_surface_commit(c.surface);
        while (!c.drawn && wl_display_dispatch(display) >= 0) {
        }
    }
    // Waits until the compositor has worked through the requests so far, so that "ready" does not
    // run ahead of them.
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd fds[2] = {{0, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    for (;;) {
        // Requests made in callbacks, such as pongs, sit in the client's queue; they must go out
        // before poll sleeps without a limit.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents != 0) {
            // What arrives is thrown away; only the end of the input counts.
            char buf[64];
            if (read(0, buf, sizeof buf) <= 0) break;
        }
        if (fds[1].revents != 0 && wl_display_dispatch(display) < 0) break;
    }
    // Objects go before what they were made from: the toplevel, its xdg_surface, then the
    // wl_surface, and the globals last. The null tests cover a run with only a pointer or only a
    // window.
    if (c.pointer != nullptr) zwlr_virtual_pointer_v1_destroy(c.pointer);
    if (c.toplevel != nullptr) xdg_toplevel_destroy(c.toplevel);
    if (c.xdgSurface != nullptr) xdg_surface_destroy(c.xdgSurface);
    if (c.surface != nullptr) wl_surface_destroy(c.surface);
    if (c.buffer != nullptr) wl_buffer_destroy(c.buffer);
    if (c.pointers != nullptr) zwlr_virtual_pointer_manager_v1_destroy(c.pointers);
    if (c.wmBase != nullptr) xdg_wm_base_destroy(c.wmBase);
    if (c.seat != nullptr) wl_seat_destroy(c.seat);
    if (c.shm != nullptr) wl_shm_destroy(c.shm);
    if (c.compositor != nullptr) wl_compositor_destroy(c.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
