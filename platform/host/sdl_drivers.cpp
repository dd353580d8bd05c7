// SDL's video and audio drivers, and the GPU probe.
#include "platform/host/sdl_drivers.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/present_plan.h"
#include "platform/host/renderer_probe.h"

namespace platform::host {

namespace {

// Picks SDL's video and audio drivers by trying them in a fixed order, unless the environment
// names one, and finds out whether the accelerated renderer is a hardware one. InitVideo reports
// failure in one message that lists what was tried. HardwareRenderer runs InitVideo and the
// renderer test in a forked child, so the calling process's own SDL state stays untouched, and
// reads the answer from the child's exit status.
constexpr unsigned kGlRenderer = 0x1F01;  // glGetString's name for the rasteriser
constexpr const char* kHeadlessHint = "; use --headless to run without one";

// "X display ":0"" for DISPLAY=:0, as X programs name a display they tried.
std::string Named(const char* what, const char* variable) {
    // The variable must be set: getenv's null cannot be added to a string, so callers test it
    // first.
    return std::string(what) + " \"" + std::getenv(variable) + "\"";
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// Needs SDL video to be up already. A window or renderer that cannot be made counts as no
// hardware.
bool HardwareRendererHere() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (probe == nullptr) return false;
    bool hardware = false;
    if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        const std::string_view name = info.name != nullptr ? info.name : "";
        // The prefix also covers SDL's "opengles" and "opengles2" renderers.
        if (name.substr(0, 6) == "opengl") {
            using GetString = const unsigned char* (*)(unsigned);
            auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* what = getString != nullptr ? getString(kGlRenderer) : nullptr;
            // An accelerated OpenGL renderer may still draw on the CPU, so the rasteriser's own
            // name decides. It is read while the renderer, and with it the GL context, still
            // exists.
            hardware =
                what != nullptr && !IsSoftwareRasteriser(reinterpret_cast<const char*>(what));
        } else {
            hardware = name != "software";
        }
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return hardware;
}

}  // namespace

bool InitVideo(std::string* error) {
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    // SDL reads this variable itself and it outranks a hint set below, so there is one attempt and
    // no fallback.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        std::string tried = std::string("SDL_VIDEODRIVER=") + driver;
        if (std::strcmp(driver, "x11") == 0) {
            tried += x11 ? ", " + Named("X display", "DISPLAY") : ", DISPLAY is not set";
        } else if (std::strcmp(driver, "wayland") == 0) {
            tried += wayland ? ", " + Named("Wayland display", "WAYLAND_DISPLAY")
                             : ", WAYLAND_DISPLAY is not set";
        }
        *error = "cannot open a display (" + tried + ": " + SDL_GetError() + ")" + kHeadlessHint;
        return false;
    }
    bool opened = false;
    for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
        // Wayland is skipped without its variable; the other two are tried regardless.
        if (std::strcmp(driver, "wayland") == 0 && !wayland) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        opened = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (opened) break;
    }
    // Otherwise the last driver tried would stay forced for later SDL calls.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (opened) return true;
    std::vector<std::string> tried;
    std::vector<std::string> unset;
    if (x11) {
        tried.push_back(Named("X display", "DISPLAY"));
    } else {
        unset.emplace_back("DISPLAY");
    }
    if (wayland) {
        tried.push_back(Named("Wayland display", "WAYLAND_DISPLAY"));
    } else {
        unset.emplace_back("WAYLAND_DISPLAY");
    }
    tried.emplace_back("the console");
    // With only DISPLAY=:0 set this gives: tried X display ":0", the console; WAYLAND_DISPLAY is
    // not set.
    std::string what = "tried " + Joined(tried, ", ");
    if (!unset.empty()) {
        what += "; " + Joined(unset, " and ") + (unset.size() == 1 ? " is" : " are") + " not set";
    }
    *error = "cannot open a display (" + what + ")" + kHeadlessHint;
    return false;
}

bool HardwareRenderer() {
    if (!GpuDevicePresent()) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // True when X would be the first choice: a display is named and no other driver is forced.
    // Only then is a kept answer used or stored.
    const bool x11 =
        std::getenv("DISPLAY") != nullptr && (driver == nullptr || std::strcmp(driver, "x11") == 0);
    if (x11) {
        if (const std::optional<bool> kept = KeptRendererAnswer()) return *kept;
    }
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::string error;
        const bool hardware = InitVideo(&error) && HardwareRendererHere();
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice. Status 0 means hardware.
        _exit(hardware ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait; it is then taken up again so the child is reaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal, as when a graphics driver crashes, counts as no hardware.
    const bool hardware = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (x11) KeepRendererAnswer(hardware);
    return hardware;
}

bool InitAudio() {
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::error_code ec;
    // With an error_code, exists returns false on failure instead of throwing.
    const bool soundDevices = std::filesystem::exists("/dev/snd", ec);
    bool opened = false;
    for (const char* driver : {"pipewire", "pulseaudio", "alsa"}) {
        // ALSA needs the kernel's sound devices, while the two sound servers are reached without
        // them.
        if (std::strcmp(driver, "alsa") == 0 && !soundDevices) continue;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (opened) break;
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return opened;
}

}  // namespace platform::host
