// The Wayland overlay host.
#include "platform/host/wayland_host.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/host/evdev_keys.h"
#include "platform/host/headless_host.h"
#include "platform/host/picture_painter.h"
#include "platform/host/present_plan.h"
#include "platform/host/protocols/layer_shell.h"
#include "platform/host/protocols/xdg_output.h"
#include "platform/host/protocols/xdg_shell.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

constexpr int64_t kQuitEscIntervalUs = 500'000;  // ESC again while the program runs on
constexpr size_t kMaxBuffers = 3;                // a surface's buffers: shown, queued, drawn
constexpr uint32_t kAnchorAll =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int) {
    gStopSignal = 1;
}

template <class T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

class WaylandHost;

// One shared-memory buffer of a surface: the picture as it stood when the
// buffer was last drawn, apart from the rows marked stale since.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;  // the compositor holds it
    Vga::LineSet stale;

    ~Buffer() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (pixels != nullptr) munmap(pixels, bytes);
    }
};

struct Output;

// A surface that shows the picture: an overlay layer surface of one output,
// or the stand-in full-screen window.
struct Surface {
    WaylandHost* host = nullptr;
    Output* output = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int width = 0;  // surface coordinates, as configured
    int height = 0;
    int pendingWidth = 0;  // a window's size until its configure ends
    int pendingHeight = 0;
    bool configured = false;
    int scale = 1;  // buffer pixels a surface coordinate
    wl_callback* frame = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;
    Buffer* shown = nullptr;  // the buffer of the last commit
    Vga::LineSet due;         // picture rows changed since the last commit
    bool damageAll = true;    // the next commit sends every pixel
    int pictureW = 0;         // the picture size the buffers hold
    int pictureH = 0;
    double shownScale = 1;  // surface coordinates a picture pixel

    ~Surface() {
        buffers.clear();
        if (frame != nullptr) wl_callback_destroy(frame);
        if (layer != nullptr) zwlr_layer_surface_v1_destroy(layer);
        if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
        if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
        if (surface != nullptr) wl_surface_destroy(surface);
    }
};

struct Output {
    WaylandHost* host = nullptr;
    uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string label;  // the compositor's name for it, once known
    int scale = 1;
    std::unique_ptr<Surface> surface;

    ~Output() {
        surface.reset();
        if (xdgOutput != nullptr) zxdg_output_v1_destroy(xdgOutput);
        if (output != nullptr) {
            if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
                wl_output_release(output);
            } else {
                wl_output_destroy(output);
            }
        }
    }
};

class WaylandHost final : public Host {
  public:
    WaylandHost(Machine& m, HostSetup setup) : m_(m), setup_(setup) {}
    ~WaylandHost() override;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    bool Open(std::string* error);
    void Service(Machine& m) override;
    void Idle(Machine& m, uint64_t us) override;

  private:
    // Listeners: the protocol's callbacks, each handing on to a member.
    static const wl_registry_listener kRegistry;
    static const wl_output_listener kOutput;
    static const zxdg_output_v1_listener kXdgOutput;
    static const wl_seat_listener kSeat;
    static const wl_keyboard_listener kKeyboard;
    static const wl_pointer_listener kPointer;
    static const wl_surface_listener kSurface;
    static const zwlr_layer_surface_v1_listener kLayerSurface;
    static const xdg_wm_base_listener kWmBase;
    static const xdg_surface_listener kXdgSurface;
    static const xdg_toplevel_listener kToplevel;
    static const wl_buffer_listener kBuffer;
    static const wl_callback_listener kFrame;

    void Global(uint32_t name, const char* interface, uint32_t version);
    void GlobalRemoved(uint32_t name);
    void AddOutput(uint32_t name, uint32_t version);
    void Cover(Output& o);
    void OpenWindow();
    void SeatCapabilities(uint32_t caps);
    void Key(uint32_t code, bool released);
    void ReleaseHeldKeys();
    void PointerEnter(uint32_t serial, wl_surface* surface, double x, double y);
    void PointerMotion(double x, double y);
    void Button(uint32_t button, bool down);
    void RequestQuit();
    Surface* Find(wl_surface* surface);
    std::vector<Surface*> Surfaces();

    // Sends what the vga changed to every surface and commits those whose
    // output is ready for a frame.
    void Present(Machine& m, bool fresh);
    void Draw(Machine& m, Surface& s);
    Buffer* FreeBuffer(Surface& s, int w, int h);
    PictureLayout Place(int w, int h, int outW, int outH) const;
    // Reads and dispatches what the compositor sent, waiting up to timeoutMs
    // (0: not at all) for something to come.
    void Pump(int timeoutMs);
    int64_t NowUs() const;

    Machine& m_;
    HostSetup setup_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    bool started_ = false;  // the first round of globals is in: new outputs get covered at once
    bool lost_ = false;     // the connection to the compositor is gone
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<Surface> window_;  // without layers: the full-screen window

    PresentPlan plan_;
    Vga::LineSet rows_;
    PicturePainter painter_;

    std::bitset<512> held_;  // scan code + 256 for E0 keys, made and not yet broken
    Surface* pointerOn_ = nullptr;
    double pointerX_ = 0;
    double pointerY_ = 0;
    double restX_ = 0;  // motion not yet passed on, in mickeys x shown scale
    double restY_ = 0;
    bool quitRequested_ = false;
    int64_t lastQuitEscUs_ = 0;
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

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
        o->scale = std::max(1, factor);
        if (o->surface != nullptr) o->surface->damageAll = true;
    },
    [](void* data, wl_output*, const char* name) {
        auto* o = static_cast<Output*>(data);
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

const wl_seat_listener WaylandHost::kSeat = {
    [](void* self, wl_seat*, uint32_t caps) {
        static_cast<WaylandHost*>(self)->SeatCapabilities(caps);
    },
    [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener WaylandHost::kKeyboard = {
    // The keymap is not needed: the key codes are the kernel's, whatever the layout.
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    // Keys let go while another surface has the keyboard never send their break.
    [](void* self, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandHost*>(self)->ReleaseHeldKeys();
    },
    [](void* self, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        static_cast<WaylandHost*>(self)->Key(key, state == WL_KEYBOARD_KEY_STATE_RELEASED);
    },
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_pointer_listener WaylandHost::kPointer = {
    [](void* self, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandHost*>(self)->PointerEnter(serial, surface, wl_fixed_to_double(x),
                                                      wl_fixed_to_double(y));
    },
    [](void* self, wl_pointer*, uint32_t, wl_surface*) {
        static_cast<WaylandHost*>(self)->pointerOn_ = nullptr;
    },
    [](void* self, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandHost*>(self)->PointerMotion(wl_fixed_to_double(x),
                                                       wl_fixed_to_double(y));
    },
    [](void* self, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        static_cast<WaylandHost*>(self)->Button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    },
    [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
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
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (static_cast<int>(w) != s->width || static_cast<int>(h) != s->height) {
            s->width = static_cast<int>(w);
            s->height = static_cast<int>(h);
            s->damageAll = true;
        }
        s->configured = s->width > 0 && s->height > 0;
    },
    // The compositor took the surface away (its output went, or it was
    // turned off): nothing more is drawn there.
    [](void* data, zwlr_layer_surface_v1*) {
        auto* s = static_cast<Surface*>(data);
        WaylandHost* host = s->host;
        if (host->pointerOn_ == s) host->pointerOn_ = nullptr;
        if (s->output != nullptr) s->output->surface.reset();
    },
};

const xdg_wm_base_listener WaylandHost::kWmBase = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener WaylandHost::kXdgSurface = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        auto* s = static_cast<Surface*>(data);
        xdg_surface_ack_configure(surface, serial);
        // A size of 0 leaves it to the client: the desktop's pick is unknown,
        // so keep the last, or the picture at twice its size.
        int w = s->pendingWidth > 0 ? s->pendingWidth : s->width;
        int h = s->pendingHeight > 0 ? s->pendingHeight : s->height;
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
        s->pendingWidth = w;
        s->pendingHeight = h;
    },
    [](void* data, xdg_toplevel*) { static_cast<Surface*>(data)->host->RequestQuit(); },
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const wl_buffer_listener WaylandHost::kBuffer = {
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

const wl_callback_listener WaylandHost::kFrame = {
    [](void* data, wl_callback* callback, uint32_t) {
        auto* s = static_cast<Surface*>(data);
        wl_callback_destroy(callback);
        s->frame = nullptr;
    },
};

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
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
    if (started_) {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
    }
}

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
    started_ = true;
    struct sigaction stop {};
    stop.sa_handler = &OnStopSignal;
    sigemptyset(&stop.sa_mask);
    gStopSignal = 0;
    sigaction(SIGTERM, &stop, &oldTerm_);
    sigaction(SIGINT, &stop, &oldInt_);
    if (wl_display_roundtrip(display_) < 0) {
        *error = "the Wayland compositor closed the connection";
        return false;
    }
    return true;
}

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
    Output& added = *o;
    outputs_.push_back(std::move(o));
    if (started_ && layerShell_ != nullptr) Cover(added);
}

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
    zwlr_layer_surface_v1_set_size(s->layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(s->layer, kAnchorAll);
    zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        s->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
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
    xdg_toplevel_set_fullscreen(s->toplevel, nullptr);
    wl_surface_commit(s->surface);
    window_ = std::move(s);
}

void WaylandHost::SeatCapabilities(uint32_t caps) {
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        ReleaseHeldKeys();
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointer, this);
    } else if (!pointer && pointer_ != nullptr) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerOn_ = nullptr;
    }
}

void WaylandHost::Key(uint32_t code, bool released) {
    std::optional<PcKey> key = KeyForEvdevCode(code);
    if (!key) return;
    const size_t bit = key->scan + (key->extended ? 256u : 0u);
    if (released && !held_.test(bit)) return;
    held_.set(bit, !released);
    m_.KeyEvent(key->scan, key->extended, released);
}

void WaylandHost::ReleaseHeldKeys() {
    for (size_t bit = 0; bit < held_.size(); ++bit) {
        if (held_.test(bit)) m_.KeyEvent(static_cast<uint8_t>(bit & 0xFF), bit >= 256, true);
    }
    held_.reset();
}

Surface* WaylandHost::Find(wl_surface* surface) {
    for (Surface* s : Surfaces()) {
        if (s->surface == surface) return s;
    }
    return nullptr;
}

std::vector<Surface*> WaylandHost::Surfaces() {
    std::vector<Surface*> all;
    for (const auto& o : outputs_) {
        if (o->surface != nullptr) all.push_back(o->surface.get());
    }
    if (window_ != nullptr) all.push_back(window_.get());
    return all;
}

// Over our surfaces the desktop's pointer is hidden; where it enters is the
// start of the motion, not motion.
void WaylandHost::PointerEnter(uint32_t serial, wl_surface* surface, double x, double y) {
    wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
    pointerOn_ = Find(surface);
    pointerX_ = x;
    pointerY_ = y;
}

void WaylandHost::PointerMotion(double x, double y) {
    const double scale = pointerOn_ != nullptr ? pointerOn_->shownScale : 1;
    // One VGA pixel for each shown picture pixel, at the driver's default
    // ratios of 8 mickeys per 8 pixels across and 16 down.
    restX_ += (x - pointerX_) / scale;
    restY_ += 2 * (y - pointerY_) / scale;
    pointerX_ = x;
    pointerY_ = y;
    const int dx = static_cast<int>(std::trunc(restX_));
    const int dy = static_cast<int>(std::trunc(restY_));
    restX_ -= dx;
    restY_ -= dy;
    if (dx != 0 || dy != 0) m_.mouse.Motion(dx, dy);
}

void WaylandHost::Button(uint32_t button, bool down) {
    const int b = button == BTN_LEFT ? 0 : button == BTN_RIGHT ? 1 : button == BTN_MIDDLE ? 2 : -1;
    if (b >= 0) m_.mouse.Button(b, down);
}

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

void WaylandHost::Pump(int timeoutMs) {
    if (lost_) {
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return;
    }
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0) {
        // The compositor went (or dropped us): nothing to show on, the run ends.
        lost_ = true;
        RequestQuit();
    }
}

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
    if (!lost_) wl_display_flush(display_);
    CheckTimeLimit(m, setup_.options.timeoutMs);
}

// The program waits: block on the compositor's events instead of polling
// them, waking when a present may fall due and every service interval while a
// script still plays.
void WaylandHost::Idle(Machine& m, uint64_t us) {
    const int64_t untilDue = plan_.UsUntilDue(m, NowUs());
    const uint64_t refresh = m.vga.FrameNs() / 1000;
    uint64_t wait =
        std::min<uint64_t>(us, untilDue > 0 ? static_cast<uint64_t>(untilDue) : refresh);
    if (!setup_.player.Done()) wait = std::min<uint64_t>(wait, Machine::kServiceUs);
    const bool forPresent = wait < us && untilDue > 0 && static_cast<uint64_t>(untilDue) == wait;
    const uint64_t ms = forPresent ? (wait + 999) / 1000 : wait / 1000;
    if (ms == 0) {
        m.clock.Sleep(wait);
        return;
    }
    Pump(static_cast<int>(ms));
}

PictureLayout WaylandHost::Place(int w, int h, int outW, int outH) const {
    if (!setup_.options.scaleGiven) return FitFourByThree(w, h, outW, outH);
    PictureLayout l = FitWholeScale(w, h, outW, outH);
    if (l.scale > setup_.options.scale) {
        l.scale = setup_.options.scale;
        l.w = w * l.scale;
        l.h = h * l.scale;
        l.x = (outW - l.w) / 2;
        l.y = (outH - l.h) / 2;
    }
    return l;
}

void WaylandHost::Present(Machine& m, bool fresh) {
    for (Surface* s : Surfaces()) {
        if (fresh) {
            s->due |= rows_;
            for (const auto& b : s->buffers) b->stale |= rows_;
        }
        if (s->configured && s->frame == nullptr && (s->due.any() || s->damageAll)) Draw(m, *s);
    }
}

Buffer* WaylandHost::FreeBuffer(Surface& s, int w, int h) {
    // Buffers of another size are of no more use.
    std::erase_if(s.buffers, [&](const std::unique_ptr<Buffer>& b) {
        if (b->width == w && b->height == h) return false;
        if (s.shown == b.get()) s.shown = nullptr;
        return true;
    });
    for (const auto& b : s.buffers) {
        if (!b->busy) return b.get();
    }
    if (s.buffers.size() >= kMaxBuffers) return nullptr;
    auto b = std::make_unique<Buffer>();
    b->width = w;
    b->height = h;
    const int stride = w * 4;
    b->bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
    const int fd = memfd_create("emberfall-picture", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* pixels = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // A fresh buffer is all zeros, which is black: the bars need no drawing.
    b->pixels = static_cast<uint32_t*>(pixels);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(b->bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBuffer, b.get());
    b->stale.set();
    s.buffers.push_back(std::move(b));
    return s.buffers.back().get();
}

void WaylandHost::Draw(Machine& m, Surface& s) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (w <= 0 || h <= 0) return;
    if (w != s.pictureW || h != s.pictureH) {
        // Another mode puts the picture elsewhere: the bars are drawn afresh.
        s.buffers.clear();
        s.shown = nullptr;
        s.pictureW = w;
        s.pictureH = h;
        s.damageAll = true;
    }
    const int bw = s.width * s.scale;
    const int bh = s.height * s.scale;
    Buffer* b = FreeBuffer(s, bw, bh);
    if (b == nullptr) return;  // the compositor holds them all: the next release
    if (s.damageAll) b->stale.set();
    const PictureLayout l = Place(w, h, bw, bh);
    s.shownScale = std::max(1.0, static_cast<double>(l.w) / w / s.scale);
    const auto stride = static_cast<size_t>(bw);
    Vga::LineSet paint = b->stale;
    if (s.shown != nullptr && s.shown != b && !s.damageAll) {
        // Rows that changed before the last commit stand in the buffer shown
        // then: copied from there rather than painted again.
        PicturePainter::CopyRows(l, h, s.shown->pixels, b->pixels, stride, b->stale & ~s.due);
        paint = b->stale & s.due;
    }
    PicturePainter::Bands bands;  // buffer rows that changed
    painter_.Paint(m, l, b->pixels, stride, paint, s.due, &bands);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    wl_surface_set_buffer_scale(s.surface, s.scale);
    if (s.damageAll) bands.assign(1, {0, bh});
    const bool bufferDamage = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >= 4;
    for (auto [first, end] : bands) {
        if (bufferDamage) {
            wl_surface_damage_buffer(s.surface, 0, first, bw, end - first);
        } else {
            wl_surface_damage(s.surface, 0, first / s.scale, s.width,
                              (end + s.scale - 1) / s.scale - first / s.scale);
        }
    }
    if (s.damageAll) {
        // Every pixel is drawn: the compositor need draw nothing under it.
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, s.width, s.height);
        wl_surface_set_opaque_region(s.surface, opaque);
        wl_region_destroy(opaque);
    }
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &kFrame, &s);
    wl_surface_commit(s.surface);
    b->busy = true;
    s.shown = b;
    b->stale.reset();
    s.due.reset();
    s.damageAll = false;
}

}  // namespace

std::unique_ptr<platform::Host> CreateWaylandHost(platform::Machine& m, HostSetup setup,
                                                  std::string* error) {
    auto host = std::make_unique<WaylandHost>(m, setup);
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace platform::host
