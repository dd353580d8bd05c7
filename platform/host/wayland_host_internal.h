// What the Wayland overlay host's sources share and nothing else sees: the
// records of a shared-memory buffer, a surface and an output, and the host
// that owns them, with its listeners of the protocol's events. Each source
// defines its own part of the host: the connection, outputs, surfaces and run
// loop; the seat's keys and pointer; the buffers and the present. It knows
// nothing of what the machine runs nor of how a picture is painted.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <wayland-client.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/picture_painter.h"
#include "platform/host/present_plan.h"
#include "platform/host/protocols/layer_shell.h"
#include "platform/host/protocols/xdg_output.h"
#include "platform/host/protocols/xdg_shell.h"
#include "platform/host/runner.h"
#include "platform/machine.h"

namespace platform::host::overlay {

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

}  // namespace platform::host::overlay
