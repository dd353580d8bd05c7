// SDL2 window, keyboard, mouse and audio for the virtual PC.
#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/headless_host.h"
#include "platform/host/keynames.h"
#include "platform/host/picture.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

// SDL scancodes are USB HID keyboard usages; the key tables rely on it.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RALT == 0xE6);

constexpr int64_t kPresentIntervalUs = 16'667;   // at most 60 pictures a second
constexpr int64_t kQuitEscIntervalUs = 500'000;  // ESC again while the program runs on
constexpr int kAudioRate = 48000;
constexpr int16_t kAudioAmplitude = 3000;

class SdlHost final : public Host, public SpeakerSink {
  public:
    SdlHost(Machine& m, HostSetup setup) : m_(m), setup_(setup) {}
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool Open(std::string* error);
    void Service(Machine& m) override;
    void Tone(uint32_t hz) override { hz_.store(hz, std::memory_order_relaxed); }

  private:
    static void AudioCallback(void* self, Uint8* stream, int len);
    void OpenAudio();
    void HandleEvent(Machine& m, const SDL_Event& e);
    void Key(Machine& m, SDL_Scancode code, bool released);
    void ReleaseHeldKeys(Machine& m);
    void Present(Machine& m);
    int64_t NowUs() const;

    Machine& m_;
    HostSetup setup_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0;
    int textureH_ = 0;
    int shownScale_ = 1;  // window pixels per VGA pixel as last presented
    Picture picture_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t lastPresentUs_ = -kPresentIntervalUs;

    std::bitset<512> held_;  // scan code + 256 for E0 keys, made and not yet broken
    int restX_ = 0;          // motion not yet passed on, in mickeys x scale
    int restY_ = 0;
    bool quitRequested_ = false;
    int64_t lastQuitEscUs_ = 0;

    SDL_AudioDeviceID audio_ = 0;
    int audioRate_ = kAudioRate;
    std::atomic<uint32_t> hz_{0};
    uint32_t phase_ = 0;  // audio thread only
};

SdlHost::~SdlHost() {
    m_.speaker.SetSink(nullptr);
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

// Starts SDL's video on a real display. A driver named in SDL_VIDEODRIVER is
// used as it is; otherwise only display drivers are tried, since SDL would fall
// back to its invisible offscreen driver, and Wayland only when a Wayland session
// is there (its probe prints to stderr without one).
bool InitVideo(std::string* error) {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        *error = std::string("cannot open a display (") + SDL_GetError() +
                 "); use --headless to run without one";
        return false;
    }
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    bool opened = false;
    for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
        if (std::strcmp(driver, "wayland") == 0 && !wayland) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        opened = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (opened) break;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (opened) return true;
    *error =
        "cannot open a display (no X11, Wayland or console display found); use --headless "
        "to run without one";
    return false;
}

bool SdlHost::Open(std::string* error) {
    if (!InitVideo(error)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    int w = std::max(m_.vga.Width(), 320);
    int h = std::max(m_.vga.Height(), 200);
    Uint32 flags = setup_.options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    window_ =
        SDL_CreateWindow(setup_.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         w * setup_.options.scale, h * setup_.options.scale, flags);
    if (window_ == nullptr) {
        *error = std::string("cannot open a window (") + SDL_GetError() +
                 "); use --headless to run without one";
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        *error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
        return false;
    }
    // The desktop pointer stays hidden and held over the window; motion is relative.
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) SDL_ShowCursor(SDL_DISABLE);
    OpenAudio();
    return true;
}

// Starts SDL's audio, quietly: a driver named in SDL_AUDIODRIVER is used as it
// is; otherwise the sound servers, then ALSA only where there are sound devices
// (without them the ALSA library prints its failures to stderr).
bool InitAudio() {
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::error_code ec;
    const bool soundDevices = std::filesystem::exists("/dev/snd", ec);
    bool opened = false;
    for (const char* driver : {"pipewire", "pulseaudio", "alsa"}) {
        if (std::strcmp(driver, "alsa") == 0 && !soundDevices) continue;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (opened) break;
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return opened;
}

void SdlHost::OpenAudio() {
    // No audio device is no failure: the speaker stays silent.
    if (!InitAudio()) return;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlHost::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_ == 0) return;
    audioRate_ = have.freq;
    m_.speaker.SetSink(this);
    SDL_PauseAudioDevice(audio_, 0);
}

// A square wave from a 32-bit phase accumulator: the top bit is the speaker cone.
void SdlHost::AudioCallback(void* self, Uint8* stream, int len) {
    auto* host = static_cast<SdlHost*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
    uint32_t hz = host->hz_.load(std::memory_order_relaxed);
    if (hz == 0 || hz >= static_cast<uint32_t>(host->audioRate_ / 2)) {
        std::fill(out, out + samples, int16_t{0});
        return;
    }
    uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 32) /
                                          static_cast<uint64_t>(host->audioRate_));
    for (size_t i = 0; i < samples; ++i) {
        out[i] = (host->phase_ & 0x80000000u) != 0 ? kAudioAmplitude
                                                   : static_cast<int16_t>(-kAudioAmplitude);
        host->phase_ += step;
    }
}

int64_t SdlHost::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

void SdlHost::Service(Machine& m) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) HandleEvent(m, e);
    setup_.player.Play(m);
    int64_t now = NowUs();
    if (quitRequested_ && now - lastQuitEscUs_ >= kQuitEscIntervalUs) {
        lastQuitEscUs_ = now;
        PressChord(m, KeyChord{PcKey{scan::kEsc, false}});
    }
    if (now - lastPresentUs_ >= kPresentIntervalUs) {
        lastPresentUs_ = now;
        Present(m);
    }
    CheckTimeLimit(m, setup_.options.timeoutMs);
}

void SdlHost::HandleEvent(Machine& m, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:  // window closed, or SIGTERM/SIGINT (SDL turns them into this)
            if (!quitRequested_) {
                quitRequested_ = true;
                lastQuitEscUs_ = NowUs() - kQuitEscIntervalUs;
            }
            break;
        case SDL_KEYDOWN:  // a repeat is another make, as the keyboard's typematic sends
            Key(m, e.key.keysym.scancode, false);
            break;
        case SDL_KEYUP:
            Key(m, e.key.keysym.scancode, true);
            break;
        case SDL_MOUSEMOTION: {
            // One VGA pixel for each shownScale_ window pixels, at the driver's
            // default ratios of 8 mickeys per 8 pixels across and 16 down.
            restX_ += e.motion.xrel;
            restY_ += 2 * e.motion.yrel;
            int dx = restX_ / shownScale_;
            int dy = restY_ / shownScale_;
            restX_ -= dx * shownScale_;
            restY_ -= dy * shownScale_;
            if (dx != 0 || dy != 0) m.mouse.Motion(dx, dy);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                         : e.button.button == SDL_BUTTON_RIGHT  ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
            if (button >= 0) m.mouse.Button(button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            // Keys let go outside the window never send their break.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys(m);
            break;
        default:
            break;
    }
}

void SdlHost::Key(Machine& m, SDL_Scancode code, bool released) {
    std::optional<PcKey> key = KeyForUsbUsage(static_cast<int>(code));
    if (!key) return;
    size_t bit = key->scan + (key->extended ? 256u : 0u);
    if (released && !held_.test(bit)) return;
    held_.set(bit, !released);
    m.KeyEvent(key->scan, key->extended, released);
}

void SdlHost::ReleaseHeldKeys(Machine& m) {
    for (size_t bit = 0; bit < held_.size(); ++bit) {
        if (!held_.test(bit)) continue;
        m.KeyEvent(static_cast<uint8_t>(bit & 0xFF), bit >= 256, true);
    }
    held_.reset();
}

void SdlHost::Present(Machine& m) {
    CapturePicture(m, &picture_);
    int w = picture_.width;
    int h = picture_.height;
    if (w <= 0 || h <= 0) return;
    if (w != textureW_ || h != textureH_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture_ == nullptr) return;
        textureW_ = w;
        textureH_ = h;
        if (!setup_.options.fullscreen) {
            SDL_SetWindowSize(window_, w * setup_.options.scale, h * setup_.options.scale);
        }
    }
    SDL_UpdateTexture(texture_, nullptr, picture_.rgb.data(), w * 4);

    // The largest whole-number scale that fits; a smaller output than the picture
    // gets the picture shrunk to fit, keeping its shape.
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    int scale = std::min(outW / w, outH / h);
    SDL_Rect dest{};
    if (scale >= 1) {
        dest.w = w * scale;
        dest.h = h * scale;
    } else if (outW * h < outH * w) {
        dest.w = outW;
        dest.h = outW * h / w;
    } else {
        dest.w = outH * w / h;
        dest.h = outH;
    }
    dest.x = (outW - dest.w) / 2;
    dest.y = (outH - dest.h) / 2;
    shownScale_ = std::max(scale, 1);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

}  // namespace

std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& m, HostSetup setup,
                                              std::string* error) {
    auto host = std::make_unique<SdlHost>(m, setup);
    if (!host->Open(error)) return nullptr;
    return host;
}

int RunProgram(int argc, char** argv, const ProgramInfo& info) {
    return RunProgramWith(argc, argv, info, &CreateSdlHost);
}

}  // namespace platform::host
