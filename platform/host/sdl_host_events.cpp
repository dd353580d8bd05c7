// The SDL2 window host's events and waits: the window's events taken at most
// once a pump interval while the program runs and waited on (SDL's X11
// connection directly where there is one) while it idles, presenting on the
// refresh tick; SDL keys turned into PC scan codes and let go when the window
// loses the keyboard, motion into mickeys at the shown scale, and buttons. It
// knows nothing of how the window is sized or drawn, nor of how an end is asked.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "platform/host/headless_host.h"
#include "platform/host/keynames.h"
#include "platform/host/sdl_host_internal.h"
#include "platform/machine.h"

namespace platform::host::sdl {

// SDL scancodes are USB HID keyboard usages; the key tables rely on it.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RALT == 0xE6);

void SdlHost::Service(Machine& m) {
    // The window's events at most once a pump interval: each look costs the
    // display connection a few system calls, and a waiting program takes
    // them as they come (Idle). On X11 the connection is looked at first (one
    // system call): SDL's own look reads the socket several times even when
    // nothing came; SDL is still pumped now and then for what it does on a
    // clock of its own. A locker's window is looked at as often, on its own
    // connection.
    const int64_t start = NowUs();
    const bool unpumped = start - lastTakeUs_ >= kIdlePumpUs;
    if (unpumped || start - lastPumpUs_ >= kPumpUs) {
        lastPumpUs_ = start;
        if (unpumped || x11Wait_ == nullptr || x11Wait_->Wait(0)) TakeEvents(m);
        FollowForeignChanges();
    }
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
            const bool ready =
                SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                x11Wait_->Wait(static_cast<int64_t>(wait) * 1000);
            lastPumpUs_ = NowUs();  // a look at the window's events
            if (ready) {
                if (TakeEvents(m)) return;
                continue;
            }
            if (Clock::now() < waitEnd) return;  // a signal came
        } else if (ms > 0) {
            const bool event = SDL_WaitEventTimeout(&e, static_cast<int>(ms)) != 0;
            lastPumpUs_ = NowUs();
            if (event) {
                HandleEvent(m, e);
                TakeEvents(m);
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

// One pump, then every event it queued: SDL_PollEvent would pump again for
// each event taken and once more to find the queue empty.
bool SdlHost::TakeEvents(Machine& m) {
    SDL_PumpEvents();
    lastTakeUs_ = NowUs();
    SDL_Event batch[16];
    bool any = false;
    for (;;) {
        const int n = SDL_PeepEvents(batch, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < n; ++i) HandleEvent(m, batch[i]);
        any = any || n > 0;
        if (n < 16) return any;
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

}  // namespace platform::host::sdl
