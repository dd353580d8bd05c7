// What the SDL2 window host's sources share and nothing else sees: the host
// class, with its window, renderer, present state, held keys and the state of
// the ends asked from outside, and the count of end signals. Each source
// defines its own part of the host: opening and closing; the window's events,
// keys and the wait; the ends asked by signals and the window's close; the
// window's size and a locker's window followed; the present. It knows nothing
// of what the machine runs nor of how the VGA makes its picture.
#pragma once

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/foreign_window.h"
#include "platform/host/present_plan.h"
#include "platform/host/runner.h"
#include "platform/host/sdl_present.h"
#include "platform/host/sdl_speaker.h"
#include "platform/host/x11_presenter.h"
#include "platform/host/x11_wait.h"
#include "platform/machine.h"

namespace platform::host::sdl {

// In a locker's window, ESC again while the program runs on: no prompt of the
// program's can be open there.
inline constexpr int64_t kQuitEscIntervalUs = 500'000;
inline constexpr int64_t kPumpUs = 4000;  // the least time between two looks at the window's events
// The longest SDL goes unpumped on X11 while nothing arrives: its own clocks
// (a focus change it holds back, the screen blanker it keeps awake) run in
// its pump.
inline constexpr int64_t kIdlePumpUs = 100'000;

// SIGTERMs and SIGINTs counted so far (sdl_host_end.cpp).
extern std::atomic<int> gEndSignals;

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
    // Pumps SDL once and handles what it queued; whether there was anything.
    bool TakeEvents(Machine& m);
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
    // The window's pixels put through X11 directly, where it can; else SDL's
    // window surface.
    std::unique_ptr<X11Presenter> presenter_;
    std::unique_ptr<X11Wait> x11Wait_;  // SDL's X11 connection, waited on directly
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    std::bitset<512> held_;  // scan code + 256 for E0 keys, made and not yet broken
    int restX_ = 0;          // motion not yet passed on, in mickeys x scale
    int restY_ = 0;
    bool quitRequested_ = false;  // a locker's window: ESC until the run ends
    int64_t lastQuitEscUs_ = 0;
    int64_t lastPumpUs_ = -kPumpUs;  // the last look at the window's events
    int64_t lastTakeUs_ = 0;         // the last pump of SDL's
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

}  // namespace platform::host::sdl
