// The Wayland overlay host's connection: the compositor's globals, the
// outputs as they come and go, the surfaces that cover them (or the window
// that stands in), the run loop that reads the compositor's events, and the
// end of the run on a lost connection or a stop signal. The seat's input and
// the drawing of the buffers are the other sources' part.
#include "platform/host/wayland_host.h"

#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/host/headless_host.h"
#include "platform/host/protocols/layer_shell.h"
#include "platform/host/protocols/xdg_output.h"
#include "platform/host/protocols/xdg_shell.h"
#include "platform/host/wayland_host_internal.h"
#include "platform/machine.h"

namespace platform::host {

namespace overlay {

namespace {

constexpr int64_t kQuitEscIntervalUs = 500'000;  // ESC again while the program runs on
// All four edges at once: with opposite edges anchored, the layer shell lets a surface ask for
// size 0 and be given the output's full extent, which Cover relies on.
constexpr uint32_t kAnchorAll =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

// Written in the signal handler and read in Service, hence volatile and sig_atomic_t, the type
// that can be written whole from a handler.
volatile sig_atomic_t gStopSignal = 0;

// Sets the flag and nothing else, since neither the Wayland client calls nor the machine may be
// entered from a signal handler. Service turns the flag into RequestQuit on its next turn.
void OnStopSignal(int) {
    gStopSignal = 1;
}

// Binds a global at the lower of the two versions. Asking for more than the compositor offers is a
// protocol error, and going above the wanted version could bring events the listener tables have
// no entry for. Offered 3 with 4 wanted binds 3; offered 6 with 4 wanted binds 4.
template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

const wl_registry_listener WaylandHost::kRegistry = {
    [](void* self, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
        static_cast<WaylandHost*>(self)->Global(name, interface, version);
    },
    [](void* self, wl_registry*, uint32_t name) {
        static_cast<WaylandHost*>(self)->GlobalRemoved(name);
    },
};

const wl_output_listener WaylandHost::kOutput = {
    [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t) {},
    [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output*, int32_t factor) {
        auto* o = static_cast<Output*>(data);
        // A factor below 1 is raised to 1, so that the scale can serve as a multiplier or divisor.
        o->scale = std::max(1, factor);
        if (o->surface != nullptr) o->surface->damageAll = true;
    },
    [](void* data, wl_output*, const char* name) {
        auto* o = static_cast<Output*>(data);
        // The name from wl_output only fills an empty label, while the xdg-output name below
        // overwrites it. The xdg-output name therefore wins whichever of the two events comes
        // first.
        if (o->label.empty()) o->label = name;
    },
    [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener WaylandHost::kXdgOutput = {
    [](void*, zxdg_output_v1*, int32_t, int32_t) {},
    [](void*, zxdg_output_v1*, int32_t, int32_t) {},
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->label = name; },
    [](void*, zxdg_output_v1*, const char*) {},
};

// The surface's scale follows the output it is on (the window's may move).
const wl_surface_listener WaylandHost::kSurface = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* s = static_cast<Surface*>(data);
        for (const auto& o : s->host->outputs_) {
            if (o->output == output && o->scale != s->scale) {
                s->scale = o->scale;
                s->damageAll = true;
            }
        }
    },
    [](void*, wl_surface*, wl_output*) {},
};

const zwlr_layer_surface_v1_listener WaylandHost::kLayerSurface = {
    [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
        auto* s = static_cast<Surface*>(data);
        // The configure has to be acknowledged before the next commit that answers it, so this
        // comes ahead of the size handling.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (static_cast<int>(w) != s->width || static_cast<int>(h) != s->height) {
            s->width = static_cast<int>(w);
            s->height = static_cast<int>(h);
            s->damageAll = true;
        }
        // A size with a zero side leaves the surface unconfigured, as there is no area to make a
        // buffer for.
        s->configured = s->width > 0 && s->height > 0;
    },
    // The compositor took the surface away (its output went, or it was
    // turned off): nothing more is drawn there.
    [](void* data, zwlr_layer_surface_v1*) {
        auto* s = static_cast<Surface*>(data);
        WaylandHost* host = s->host;
        // pointerOn_ is a bare pointer to a Surface that the next line destroys, so it is cleared
        // first. After the reset s is gone too, and nothing may follow that uses it.
        if (host->pointerOn_ == s) host->pointerOn_ = nullptr;
        if (s->output != nullptr) s->output->surface.reset();
    },
};

// The compositor pings to see whether the client still answers; without the pong it may treat the
// window as hung.
const xdg_wm_base_listener WaylandHost::kWmBase = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

// A window's configure comes in two parts: the toplevel event leaves a size in pendingWidth and
// pendingHeight, then this event closes the sequence and puts it into effect.
const xdg_surface_listener WaylandHost::kXdgSurface = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        auto* s = static_cast<Surface*>(data);
        xdg_surface_ack_configure(surface, serial);
        // A size of 0 leaves it to the client: the desktop's pick is unknown,
        // so keep the last, or the picture at twice its size.
        int w = s->pendingWidth > 0 ? s->pendingWidth : s->width;
        int h = s->pendingHeight > 0 ? s->pendingHeight : s->height;
        // One missing side replaces both: a pending 1920 by 0 on a window that has no height yet
        // becomes 1280 by 960, not 1920 by 960.
        if (w <= 0 || h <= 0) {
            w = 1280;
            h = 960;
        }
        if (w != s->width || h != s->height) {
            s->width = w;
            s->height = h;
            s->damageAll = true;
        }
        s->configured = true;
    },
};

const xdg_toplevel_listener WaylandHost::kToplevel = {
    [](void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
        auto* s = static_cast<Surface*>(data);
        // Only stored here, and possibly 0; the size counts once the xdg_surface configure that
        // follows applies it.
        s->pendingWidth = w;
        s->pendingHeight = h;
    },
    [](void* data, xdg_toplevel*) { static_cast<Surface*>(data)->host->RequestQuit(); },
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// Tears down in reverse order of dependence: outputs and surfaces before the shell and compositor
// objects they were made from, and the connection last. Each member is tested for null because
// Open may have failed part way.
WaylandHost::~WaylandHost() {
    outputs_.clear();
    window_.reset();
    if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
    if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (layerShell_ != nullptr) zwlr_layer_shell_v1_destroy(layerShell_);
    if (outputManager_ != nullptr) zxdg_output_manager_v1_destroy(outputManager_);
    if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) {
        // Disconnecting does not send what is still buffered, so the destroy requests are flushed
        // first.
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
    // The old signal actions are only filled in once Open has set started_; restoring them earlier
    // would install blank ones.
    if (started_) {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
    }
}

// Connects, collects the globals, puts up the surfaces and takes over the stop signals. On failure
// it returns false with *error set and leaves the cleaning up to the destructor.
bool WaylandHost::Open(std::string* error) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        *error = "--overlay needs a Wayland compositor, and none answers at $WAYLAND_DISPLAY";
        return false;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    // The globals, then what binding the outputs and the seat brought.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        *error = "the Wayland compositor closed the connection";
        return false;
    }
    if (compositor_ == nullptr || shm_ == nullptr) {
        *error = "the Wayland compositor offers no shared-memory surfaces";
        return false;
    }
    if (layerShell_ != nullptr) {
        // Outputs announced during the round trips are covered here and not in AddOutput, because
        // the layer shell may be announced after them.
        for (const auto& o : outputs_) Cover(*o);
    } else if (wmBase_ != nullptr) {
        std::fprintf(stderr,
                     "%s: --overlay: the compositor keeps no layers over its windows; a "
                     "full-screen window on the current output instead\n",
                     setup_.programName.c_str());
        OpenWindow();
    } else {
        *error = "the Wayland compositor offers neither layers nor windows";
        return false;
    }
    // From here on AddOutput covers new outputs itself, and the destructor puts the signal actions
    // back, even if the last round trip below fails.
    started_ = true;
    struct sigaction stop {};
    stop.sa_handler = &OnStopSignal;
    sigemptyset(&stop.sa_mask);
    // Cleared before the handlers go in, so that a stop meant for an earlier host does not end
    // this run.
    gStopSignal = 0;
    sigaction(SIGTERM, &stop, &oldTerm_);
    sigaction(SIGINT, &stop, &oldInt_);
    // Brings in the first configure events, which give the new surfaces their sizes.
    if (wl_display_roundtrip(display_) < 0) {
        *error = "the Wayland compositor closed the connection";
        return false;
    }
    return true;
}

// Called once for each global, in whatever order the compositor announces them, so no branch may
// count on another having run. Globals of other kinds are ignored.
void WaylandHost::Global(uint32_t name, const char* interface, uint32_t version) {
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name) {
        compositor_ = Bind<wl_compositor>(registry_, name, &wl_compositor_interface, version, 4);
    } else if (i == wl_shm_interface.name) {
        shm_ = Bind<wl_shm>(registry_, name, &wl_shm_interface, version, 1);
    } else if (i == wl_seat_interface.name && seat_ == nullptr) {
        seat_ = Bind<wl_seat>(registry_, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(seat_, &kSeat, this);
    } else if (i == wl_output_interface.name) {
        AddOutput(name, version);
    } else if (i == zwlr_layer_shell_v1_interface.name) {
        layerShell_ =
            Bind<zwlr_layer_shell_v1>(registry_, name, &zwlr_layer_shell_v1_interface, version, 4);
    } else if (i == zxdg_output_manager_v1_interface.name) {
        outputManager_ = Bind<zxdg_output_manager_v1>(
            registry_, name, &zxdg_output_manager_v1_interface, version, 3);
        // Outputs announced before the manager have no xdg-output yet and get it here; later ones
        // get it in AddOutput. The null test keeps an output from getting two.
        for (const auto& o : outputs_) {
            if (o->xdgOutput != nullptr) continue;
            o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, o->output);
            zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutput, o.get());
        }
    } else if (i == xdg_wm_base_interface.name) {
        wmBase_ = Bind<xdg_wm_base>(registry_, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(wmBase_, &kWmBase, this);
    }
}

void WaylandHost::AddOutput(uint32_t name, uint32_t version) {
    auto o = std::make_unique<Output>();
    o->host = this;
    o->name = name;
    o->output = Bind<wl_output>(registry_, name, &wl_output_interface, version, 4);
    wl_output_add_listener(o->output, &kOutput, o.get());
    if (outputManager_ != nullptr) {
        o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, o->output);
        zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutput, o.get());
    }
    // The reference outlives the move: the Output stays at its place on the heap while the vector
    // grows. The listeners' data pointers and Surface::output depend on that fixed address.
    Output& added = *o;
    outputs_.push_back(std::move(o));
    if (started_ && layerShell_ != nullptr) Cover(added);
}

// The name may belong to a global of another kind, in which case nothing matches and nothing
// happens. Erasing the output takes its surface along, so pointerOn_ is cleared first if it points
// there.
void WaylandHost::GlobalRemoved(uint32_t name) {
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
        if ((*it)->name != name) continue;
        if ((*it)->surface != nullptr && pointerOn_ == (*it)->surface.get()) pointerOn_ = nullptr;
        outputs_.erase(it);
        return;
    }
}

// A layer surface over the whole output, over every other surface's
// exclusive zone too, that takes every key.
void WaylandHost::Cover(Output& o) {
    auto s = std::make_unique<Surface>();
    s->host = this;
    s->output = &o;
    s->scale = o.scale;
    s->surface = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(s->surface, &kSurface, s.get());
    s->layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell_, s->surface, o.output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "emberfall");
    zwlr_layer_surface_v1_add_listener(s->layer, &kLayerSurface, s.get());
    // Size 0 by 0 leaves both sides to the compositor, which is allowed only together with the
    // anchors set next.
    zwlr_layer_surface_v1_set_size(s->layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(s->layer, kAnchorAll);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        s->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    // This commit carries no buffer on purpose: it asks for the first configure, and attaching a
    // buffer before that has been acknowledged is a protocol error.
    wl_surface_commit(s->surface);
    o.surface = std::move(s);
}

void WaylandHost::OpenWindow() {
    auto s = std::make_unique<Surface>();
    s->host = this;
    s->surface = wl_compositor_create_surface(compositor_);
    wl_surface_add_listener(s->surface, &kSurface, s.get());
    s->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, s->surface);
    xdg_surface_add_listener(s->xdgSurface, &kXdgSurface, s.get());
    s->toplevel = xdg_surface_get_toplevel(s->xdgSurface);
    xdg_toplevel_add_listener(s->toplevel, &kToplevel, s.get());
    xdg_toplevel_set_title(s->toplevel, setup_.windowTitle.c_str());
    xdg_toplevel_set_app_id(s->toplevel, "emberfall");
    // The null output lets the compositor choose where the window goes full screen.
    xdg_toplevel_set_fullscreen(s->toplevel, nullptr);
    wl_surface_commit(s->surface);
    window_ = std::move(s);
}

// Returns null for a surface that is not, or no longer, among the host's own; callers must allow
// for that.
Surface* WaylandHost::Find(wl_surface* surface) {
    for (Surface* s : Surfaces()) {
        if (s->surface == surface) return s;
    }
    return nullptr;
}

// The pointers are borrowed from outputs_ and window_. Dispatching events can destroy a surface,
// so the list must not be kept across a Pump.
std::vector<Surface*> WaylandHost::Surfaces() {
    std::vector<Surface*> all;
    for (const auto& o : outputs_) {
        if (o->surface != nullptr) all.push_back(o->surface.get());
    }
    if (window_ != nullptr) all.push_back(window_.get());
    return all;
}

// Dating the last ESC one interval back makes the next Service send one at once: asked at
// 2,000,000 us it stores 1,500,000, and 500,000 have already passed. Repeated calls must return
// early, since Service calls this every turn once a stop signal has come, and each call would
// otherwise bring another ESC.
void WaylandHost::RequestQuit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    lastQuitEscUs_ = NowUs() - kQuitEscIntervalUs;
}

int64_t WaylandHost::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

// Waits up to timeoutMs for the compositor's events and runs their listeners, which may add,
// resize or destroy surfaces. A timeout of 0 only takes what is there.
void WaylandHost::Pump(int timeoutMs) {
    if (lost_) {
        // With no connection left to wait on, the time is still slept away, so that Idle does not
        // turn into a busy loop.
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return;
    }
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // Requests go out before the wait; otherwise the compositor might never see the one whose
    // answer is awaited.
    wl_display_flush(display_);
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0) {
        wl_display_read_events(display_);
    } else {
        // A prepared read must be ended by reading or by cancelling. This branch takes a timeout
        // as well as a poll broken off by a signal, which lets a stop signal cut a wait short.
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0) {
        // The compositor went (or dropped us): nothing to show on, the run ends.
        lost_ = true;
        RequestQuit();
    }
}

// One turn of the run loop. Events and the stop flag come before the ESC check, so a close request
// is acted on in the same turn, and input reaches the machine before the picture is presented.
void WaylandHost::Service(Machine& m) {
    Pump(0);
    if (gStopSignal != 0) RequestQuit();
    setup_.player.Play(m);
    const int64_t now = NowUs();
    if (quitRequested_ && now - lastQuitEscUs_ >= kQuitEscIntervalUs) {
        lastQuitEscUs_ = now;
        PressChord(m, KeyChord{PcKey{scan::kEsc, false}});
    }
    Present(m, plan_.Due(m, now, &rows_));
    // Sends what Present has queued now, not at the next Pump.
    if (!lost_) wl_display_flush(display_);
    CheckTimeLimit(m, setup_.options.timeoutMs);
}

// The program waits: block on the compositor's events instead of polling
// them, waking when a present may fall due and every service interval while a
// script still plays.
void WaylandHost::Idle(Machine& m, uint64_t us) {
    const int64_t untilDue = plan_.UsUntilDue(m, NowUs());
    const uint64_t refresh = m.vga.FrameNs() / 1000;
    // With no present due at a known time, the wait is capped at one refresh of the virtual
    // monitor.
    uint64_t wait =
        std::min<uint64_t>(us, untilDue > 0 ? static_cast<uint64_t>(untilDue) : refresh);
    if (!setup_.player.Done()) wait = std::min<uint64_t>(wait, Machine::kServiceUs);
    const bool forPresent = wait < us && untilDue > 0 && static_cast<uint64_t>(untilDue) == wait;
    // A wait for a present rounds up, so as not to wake just before it is due: 4,300 us becomes 5
    // ms. Other waits round down to stay within the time asked for: 2,500 us becomes 2 ms.
    const uint64_t ms = forPresent ? (wait + 999) / 1000 : wait / 1000;
    // Less than a millisecond is too short for poll's timeout, so the machine's clock sleeps it
    // instead, and events wait for the next Pump.
    if (ms == 0) {
        m.clock.Sleep(wait);
        return;
    }
    Pump(static_cast<int>(ms));
}

}  // namespace overlay

std::unique_ptr<platform::Host> CreateWaylandHost(platform::Machine& m, HostSetup setup,
                                                  std::string* error) {
    auto host = std::make_unique<overlay::WaylandHost>(m, setup);
    // When Open fails, leaving the function destroys the host, which undoes whatever had been set
    // up; *error already says why.
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace platform::host
