// SDL2 window, keyboard, mouse and audio for the virtual PC.
#include "platform/host/sdl_host.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/foreign_window.h"
#include "platform/host/headless_host.h"
#include "platform/host/keynames.h"
#include "platform/host/present_plan.h"
#include "platform/host/sdl_drivers.h"
#include "platform/host/sdl_present.h"
#include "platform/host/sdl_speaker.h"
#include "platform/host/wayland_host.h"
#include "platform/host/window_frame.h"
#include "platform/host/window_layout.h"
#include "platform/host/x11_wait.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

// SDL scancodes are USB HID keyboard usages; the key tables rely on it.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RALT == 0xE6);

// In a locker's window, ESC again while the program runs on: no prompt of the
// program's can be open there.
constexpr int64_t kQuitEscIntervalUs = 500'000;
constexpr int64_t kPumpUs = 4000;  // the least time between two looks at the window's events
// A SIGTERM that asked and was not answered in this time ends the run.
constexpr int64_t kAskedEndLimitUs = 30'000'000;
// A program asked to end now that is still running after this is ended.
constexpr int64_t kEndGraceUs = 3'000'000;

// SIGTERM and SIGINT, counted here rather than turned into SDL's quit event,
// so that they are told apart from the window's close.
std::atomic<int> gEndSignals{0};
std::atomic<int> gLastEndSignal{SIGTERM};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void CountEndSignal(int signal) {
    gLastEndSignal.store(signal, std::memory_order_relaxed);
    gEndSignals.fetch_add(1, std::memory_order_relaxed);
}

class SdlHost final : public Host {
  public:
    SdlHost(Machine& m, HostSetup setup) : m_(m), setup_(setup) {}
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool Open(std::string* error);
    bool OpenForeign(std::string* error);
    void Service(Machine& m) override;
    void Idle(Machine& m, uint64_t us) override;

  private:
    void HandleEvent(Machine& m, const SDL_Event& e);
    void Key(Machine& m, SDL_Scancode code, bool released);
    void ReleaseHeldKeys(Machine& m);
    PictureLayout Place(int w, int h, int outW, int outH) const;
    void FitWindow(int w, int h, bool centre);
    // The scale a window of our own is sized for, where it fits: --scale, or
    // without it the largest there is.
    int WantedScale() const { return setup_.options.scaleGiven ? setup_.options.scale : kMaxScale; }
    void FollowForeignWindow();
    void FollowForeignChanges();
    void Present(Machine& m);
    void PresentSurface(Machine& m, int w, int h);
    void PresentGpu(Machine& m, int w, int h);
    int64_t NowUs() const;
    // Ends of the run asked from outside. The window's close and a first
    // SIGTERM ask the program to end as ESC does; a second SIGTERM, or the
    // first one unanswered after kAskedEndLimitUs, ends the run now.
    void InstallEndSignals();
    void RestoreEndSignals();
    void ServiceEndRequests(Machine& m, int64_t now);
    void AskToEnd(Machine& m);
    void EndNow(Machine& m, int signal);

    Machine& m_;
    HostSetup setup_;
    bool gpu_ = false;  // the accelerated renderer, else the window's surface
    // A screen locker's window, drawn into at 4:3 and followed in size; null
    // for a window of our own.
    std::unique_ptr<ForeignWindow> foreign_;
    bool foreignGone_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0;
    int textureH_ = 0;
    SDL_Surface* surface_ = nullptr;  // the window's pixels as last drawn into
    int surfaceW_ = 0;
    int surfaceH_ = 0;
    int pictureW_ = 0;  // picture size the window was last sized for
    int pictureH_ = 0;
    int shownScale_ = 1;  // window pixels per VGA pixel as last presented
    // The window's sizes as this host last asked for them: a size change to
    // any other is the user's (or the window manager's), and the window then
    // keeps its size when the picture changes.
    std::vector<std::pair<int, int>> asked_;
    bool userSized_ = false;
    bool repaint_ = false;  // the window's pixels were lost: the next present sends all
    PresentPlan plan_;
    Vga::LineSet rows_;           // picture rows the present sends
    Vga::ColumnBlocks blocks_{};  // and their column blocks that changed
    SurfaceDrawing drawing_;
    std::unique_ptr<X11Wait> x11Wait_;  // SDL's X11 connection, waited on directly
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    std::bitset<512> held_;  // scan code + 256 for E0 keys, made and not yet broken
    int restX_ = 0;          // motion not yet passed on, in mickeys x scale
    int restY_ = 0;
    bool quitRequested_ = false;  // a locker's window: ESC until the run ends
    int64_t lastQuitEscUs_ = 0;
    int64_t lastPumpUs_ = -kPumpUs;
    bool signalsInstalled_ = false;
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
    int signalsSeen_ = 0;
    int64_t firstSignalUs_ = -1;  // when the first SIGTERM asked
    int64_t endNowUs_ = -1;       // when the program was asked to end now
    int endSignal_ = SIGTERM;
    // The BIOS keyboard buffer's tail after the last ask's ESC: while no key
    // has come since and the program waits for one, its prompt is open.
    std::optional<uint16_t> askTail_;

    SdlSpeaker speaker_;
};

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
    // A window with no pixels of its own (Wayland's) is drawn through a
    // renderer, a software one where there is nothing better.
    Uint32 rendererFlags = SDL_RENDERER_ACCELERATED;
    if (!gpu_ && SDL_GetWindowSurface(window_) == nullptr) {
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
// SDL's X11 driver (the window id means nothing to another), into its own
// pixels. The desktop's pointer and keyboard belong to the locker.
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
    x11Wait_ = X11Wait::For(window_);
    m_.speaker.SetSink(&speaker_);
    return true;
}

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

PictureLayout SdlHost::Place(int w, int h, int outW, int outH) const {
    return foreign_ != nullptr || setup_.options.aspect ? FitFourByThree(w, h, outW, outH)
                                                        : FitWholeScale(w, h, outW, outH);
}

int64_t SdlHost::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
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

void SdlHost::Service(Machine& m) {
    // The window's events at most once a pump interval: each look costs the
    // display connection a few system calls, and a waiting program takes
    // them as they come (Idle).
    const int64_t start = NowUs();
    if (start - lastPumpUs_ >= kPumpUs) {
        lastPumpUs_ = start;
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) HandleEvent(m, e);
    }
    FollowForeignChanges();
    setup_.player.Play(m);
    speaker_.StartWhenSounding();
    int64_t now = NowUs();
    ServiceEndRequests(m, now);
    if (plan_.Due(m, now, &rows_, &blocks_)) Present(m);
    CheckTimeLimit(m, setup_.options.timeoutMs);
}

// The program waits: block on the window's events instead of polling them,
// waking for the refresh tick when a changed picture is due (so that pictures
// go out evenly, one a refresh, each the newest page), and every service
// interval while a script still plays. The wait counts whole milliseconds; a
// wake for a tick sleeps the rest of the way to it, presents, and waits on.
void SdlHost::Idle(Machine& m, uint64_t us) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(us);
    const int signals = gEndSignals.load(std::memory_order_relaxed);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        const auto leftUs = static_cast<uint64_t>(left.count());
        const int64_t untilDue = plan_.UsUntilDue(m, NowUs());
        uint64_t wait = leftUs;
        bool forTick = untilDue >= 0 && static_cast<uint64_t>(untilDue) < leftUs;
        if (forTick) wait = static_cast<uint64_t>(untilDue);
        if (!setup_.player.Done() && wait > Machine::kServiceUs) {
            wait = Machine::kServiceUs;
            forTick = false;
        }
        const Clock::time_point waitEnd = Clock::now() + std::chrono::microseconds(wait);
        const uint64_t ms = wait / 1000;
        // An event that ends the wait is taken here: left queued, it would end
        // every wait until the next service.
        SDL_Event e;
        if (x11Wait_ != nullptr) {
            // Events SDL queued already, then the display connection.
            bool any = false;
            const bool ready =
                SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                x11Wait_->Wait(static_cast<int64_t>(wait) * 1000);
            if (ready) {
                lastPumpUs_ = NowUs();
                while (SDL_PollEvent(&e) != 0) {
                    HandleEvent(m, e);
                    any = true;
                }
                if (any) return;
                continue;
            }
            if (Clock::now() < waitEnd) return;  // a signal came
        } else if (ms > 0) {
            const bool event = SDL_WaitEventTimeout(&e, static_cast<int>(ms)) != 0;
            lastPumpUs_ = NowUs();
            if (event) {
                do {
                    HandleEvent(m, e);
                } while (SDL_PollEvent(&e) != 0);
                return;
            }
        }
        if (x11Wait_ == nullptr && (ms == 0 || forTick)) std::this_thread::sleep_until(waitEnd);
        if (!forTick) return;
        // The tick: present, then wait on for the rest unless asked to end.
        FollowForeignChanges();
        if (plan_.Due(m, NowUs(), &rows_, &blocks_)) Present(m);
        if (gEndSignals.load(std::memory_order_relaxed) != signals || foreignGone_) return;
    }
}

void SdlHost::HandleEvent(Machine& m, const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:  // the window closed (signals are counted, not turned into this)
            AskToEnd(m);
            break;
        case SDL_KEYDOWN:  // a repeat is another make, as the keyboard's typematic sends
            if (foreign_ == nullptr) Key(m, e.key.keysym.scancode, false);
            break;
        case SDL_KEYUP:
            if (foreign_ == nullptr) Key(m, e.key.keysym.scancode, true);
            break;
        case SDL_MOUSEMOTION: {
            if (foreign_ != nullptr) break;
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
            if (button >= 0 && foreign_ == nullptr)
                m.mouse.Button(button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            // Keys let go outside the window never send their break.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys(m);
            // The window's pixels are gone or moved: the next present paints all.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                repaint_ = true;
                plan_.Invalidate();
            }
            if (e.window.event == SDL_WINDOWEVENT_RESIZED &&
                std::find(asked_.begin(), asked_.end(),
                          std::pair{e.window.data1, e.window.data2}) == asked_.end()) {
                userSized_ = true;
            }
            break;
        default:
            break;
    }
}

void SdlHost::InstallEndSignals() {
    if (signalsInstalled_) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction count {};
    count.sa_handler = &CountEndSignal;
    sigemptyset(&count.sa_mask);
    count.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &count, &oldTerm_);
    ::sigaction(SIGINT, &count, &oldInt_);
    signalsSeen_ = gEndSignals.load(std::memory_order_relaxed);
    signalsInstalled_ = true;
}

void SdlHost::RestoreEndSignals() {
    if (!signalsInstalled_) return;
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGINT, &oldInt_, nullptr);
    signalsInstalled_ = false;
}

void SdlHost::ServiceEndRequests(Machine& m, int64_t now) {
    const int signals = gEndSignals.load(std::memory_order_relaxed);
    for (; signalsSeen_ != signals; ++signalsSeen_) {
        const int signal = gLastEndSignal.load(std::memory_order_relaxed);
        if (firstSignalUs_ < 0) {
            firstSignalUs_ = now;
            AskToEnd(m);
        } else if (endNowUs_ < 0) {
            EndNow(m, signal);
        }
    }
    if (firstSignalUs_ >= 0 && endNowUs_ < 0 && now - firstSignalUs_ >= kAskedEndLimitUs) {
        EndNow(m, gLastEndSignal.load(std::memory_order_relaxed));
    }
    if (endNowUs_ >= 0 && now - endNowUs_ >= kEndGraceUs) throw RunEnded{endSignal_};
    if (quitRequested_ && now - lastQuitEscUs_ >= kQuitEscIntervalUs) {
        lastQuitEscUs_ = now;
        PressChord(m, KeyChord{PcKey{scan::kEsc, false}});
    }
}

// ESC, once: a prompt it opens (the password's) stays until it is answered,
// so an ask while no key came since the last one and the program waits for a
// key presses nothing. A locker's window has no prompt of the program's (it
// asks for no password there): ESC goes on until the run ends.
void SdlHost::AskToEnd(Machine& m) {
    if (foreign_ != nullptr) {
        if (!quitRequested_) {
            quitRequested_ = true;
            lastQuitEscUs_ = NowUs() - kQuitEscIntervalUs;
        }
        return;
    }
    const uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    if (askTail_ == tail && m.WaitingForInput()) return;
    PressChord(m, KeyChord{PcKey{scan::kEsc, false}});
    askTail_ = m.memory.Bda16(bda::kKbdTail);
}

// The program is told to end through its exit path without asking, and ESC
// wakes it from a wait for a key; one that does not end is ended.
void SdlHost::EndNow(Machine& m, int signal) {
    endNowUs_ = NowUs();
    endSignal_ = signal;
    m.RequestEnd();
    PressChord(m, KeyChord{PcKey{scan::kEsc, false}});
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
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (w <= 0 || h <= 0 || window_ == nullptr || foreignGone_) return;
    if (w != pictureW_ || h != pictureH_) {
        // The picture moves in the window: what it covered before is bars now.
        repaint_ = true;
        if (!setup_.options.fullscreen && foreign_ == nullptr && !userSized_)
            FitWindow(w, h, false);
    }
    pictureW_ = w;
    pictureH_ = h;
    if (gpu_) {
        PresentGpu(m, w, h);
    } else {
        PresentSurface(m, w, h);
    }
}

// Straight into the window's pixels: the changed rectangles are scanned out
// at the window's scale where they show (or into a staging buffer converted to
// the window's pixel format), and only they go to the display.
void SdlHost::PresentSurface(Machine& m, int w, int h) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return;
    const bool fresh = repaint_ || s != surface_ || s->w != surfaceW_ || s->h != surfaceH_;
    repaint_ = false;
    if (fresh) {
        // A new surface, or one whose pixels were lost: black bars and every row.
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        surface_ = s;
        surfaceW_ = s->w;
        surfaceH_ = s->h;
        for (int y = 0; y < h; ++y) rows_.set(static_cast<size_t>(y));
        std::fill_n(blocks_.begin(), h, ~uint64_t{0});
    }
    const PictureLayout l = Place(w, h, s->w, s->h);
    shownScale_ = std::max({l.scale, l.w / w, 1});
    const std::vector<SDL_Rect>& rects = drawing_.Draw(m, s, l, rows_, blocks_);
    if (fresh) {
        SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

// Through the accelerated renderer: the changed rows go into a streaming
// texture at the picture's own size, which the renderer scales.
void SdlHost::PresentGpu(Machine& m, int w, int h) {
    if (w != textureW_ || h != textureH_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture_ == nullptr) return;
        textureW_ = w;
        textureH_ = h;
        for (int y = 0; y < h; ++y) rows_.set(static_cast<size_t>(y));
    }
    for (auto [first, end] : LineRuns(rows_, h)) {
        const SDL_Rect band{0, first, w, end - first};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) continue;
        auto* out = static_cast<uint32_t*>(pixels);
        const auto stride = static_cast<size_t>(pitch) / 4;
        m.vga.ScanOut(out, stride, 1, first, end - first);
        m.mouse.DrawPointer(out, stride, 1, w, h, first, end - first);
        SDL_UnlockTexture(texture_);
    }
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const PictureLayout l = Place(w, h, outW, outH);
    shownScale_ = std::max({l.scale, l.w / w, 1});
    const SDL_Rect dest{l.x, l.y, l.w, l.h};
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
    // --overlay is the Wayland host's; every other window is SDL's.
    return RunProgramWith(argc, argv, info, [](Machine& m, HostSetup setup, std::string* error) {
        return setup.options.overlay ? CreateWaylandHost(m, setup, error)
                                     : CreateSdlHost(m, setup, error);
    });
}

}  // namespace platform::host
