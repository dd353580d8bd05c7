// The SDL2 window host's opening and closing: SDL started for a window of its
// own (its renderer chosen, sized to fit the desktop or full screen, the
// pointer held) or for a screen locker's window, the speaker's sink set, and
// at the end a locker's window left with the last picture; and the choice
// between this host and the Wayland overlay's. It knows nothing of how events
// are taken, of the ends asked from outside nor of how a present draws.
#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/sdl_drivers.h"
#include "platform/host/sdl_host_internal.h"
#include "platform/host/wayland_host.h"
#include "platform/host/window_layout.h"
#include "platform/machine.h"

namespace platform::host {

namespace sdl {

SdlHost::~SdlHost() {
    // A locker's window outlives the run: it keeps the picture the program left.
    if (foreign_ != nullptr && !foreignGone_ && window_ != nullptr) {
        repaint_ = true;
        plan_.Invalidate();
        if (plan_.Due(m_, NowUs() + static_cast<int64_t>(m_.vga.FrameNs() / 1000), &rows_,
                      &blocks_)) {
            Present(m_);
        }
    }
    // Before the window goes, and while X errors about a locker's window are
    // still quietened (SDL's end puts back the handler that ends the process).
    presenter_.reset();
    RestoreEndSignals();
    m_.speaker.SetSink(nullptr);
    speaker_.Close();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool SdlHost::Open(std::string* error) {
    InstallEndSignals();
    if (setup_.options.moduleMode()) return OpenForeign(error);
    const bool hardware = setup_.options.renderer == Renderer::kAuto && HardwareRenderer();
    if (!InitVideo(error)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The window's surface goes to the display as it is, never through a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    switch (setup_.options.renderer) {
        case Renderer::kAuto:
            gpu_ = hardware;
            break;
        case Renderer::kSurface:
            gpu_ = false;
            break;
        case Renderer::kGpu:
            gpu_ = true;
            break;
    }
    const int w = std::max(m_.vga.Width(), 320);
    const int h = std::max(m_.vga.Height(), 200);
    const char* title = setup_.windowTitle.c_str();
    if (setup_.options.fullscreen) {
        // Also at the desktop's place and size, without a frame: where no
        // window manager makes it full screen, it covers the desktop anyway.
        SDL_Rect d{};
        SDL_GetDisplayBounds(0, &d);
        window_ = SDL_CreateWindow(title, d.x, d.y, d.w, d.h,
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    } else {
        // First without the frame, which is known once the window is shown.
        SDL_Rect u{};
        SDL_GetDisplayUsableBounds(0, &u);
        const DesktopRect usable{u.x, u.y, u.w, u.h};
        const bool aspect = setup_.options.aspect;
        const int scale = FittingScale(w, h, WantedScale(), aspect, usable, {});
        const DesktopRect r = CentredWindow(WindowSize(w, h, scale, aspect), usable, {});
        window_ = SDL_CreateWindow(title, r.x, r.y, r.w, r.h, SDL_WINDOW_RESIZABLE);
        asked_.emplace_back(r.w, r.h);
        if (window_ != nullptr) FitWindow(w, h, true);
    }
    if (window_ == nullptr) {
        *error = std::string("cannot open a window (") + SDL_GetError() +
                 "); use --headless to run without one";
        return false;
    }
    // The window's pixels put through X11 directly where it can; SDL's window
    // surface is then never made. A window with no pixels of its own
    // (Wayland's) is drawn through a renderer, a software one where there is
    // nothing better.
    if (!gpu_) presenter_ = X11Presenter::For(window_);
    Uint32 rendererFlags = SDL_RENDERER_ACCELERATED;
    if (!gpu_ && presenter_ == nullptr && SDL_GetWindowSurface(window_) == nullptr) {
        gpu_ = true;
        rendererFlags = 0;
    }
    if (gpu_) {
        renderer_ = SDL_CreateRenderer(window_, -1, rendererFlags);
        if (renderer_ == nullptr) {
            *error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
            return false;
        }
    }
    // The desktop pointer stays hidden and held over the window; motion is relative.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) SDL_ShowCursor(SDL_DISABLE);
    x11Wait_ = X11Wait::For(window_);
    m_.speaker.SetSink(&speaker_);
    return true;
}

// A screen locker's window: found and watched through X11, drawn into through
// SDL's X11 driver (the window id means nothing to another), into pixels put
// through X11 directly where it can. The desktop's pointer and keyboard belong
// to the locker.
bool SdlHost::OpenForeign(std::string* error) {
    foreign_ = ForeignWindow::Open(setup_.options.windowId, setup_.options.windowIdText, error);
    if (foreign_ == nullptr) return false;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // The hack is the screen saver: it keeps the desktop's saver and locker
    // timers as they are, as a window of our own does not.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!opened) {
        *error = std::string("cannot open the X display (") + SDL_GetError() + ")";
        return false;
    }
    foreign_->QuietenDrawingErrors();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    gpu_ = false;
    FollowForeignWindow();
    if (window_ == nullptr) {
        *error = "cannot draw into X11 " + foreign_->Name() + " (" + SDL_GetError() + ")";
        return false;
    }
    presenter_ = X11Presenter::For(window_);
    x11Wait_ = X11Wait::For(window_);
    m_.speaker.SetSink(&speaker_);
    return true;
}

int64_t SdlHost::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

}  // namespace sdl

std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& m, HostSetup setup,
                                              std::string* error) {
    auto host = std::make_unique<sdl::SdlHost>(m, setup);
    if (!host->Open(error)) return nullptr;
    return host;
}

int RunProgram(int argc, char** argv, const ProgramInfo& info) {
    // --overlay is the Wayland host's; every other window is SDL's.
    return RunProgramWith(argc, argv, info, [](Machine& m, HostSetup setup, std::string* error) {
        return setup.options.overlay ? CreateWaylandHost(m, setup, error)
                                     : CreateSdlHost(m, setup, error);
    });
}

}  // namespace platform::host
