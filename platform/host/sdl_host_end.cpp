// The SDL2 window host's ends asked from outside: SIGTERM and SIGINT counted
// (told apart from the window's close), a first one or the close asking the
// program to end with one ESC (in a locker's window: to end now), a second
// one or a first unanswered for long asking it to end now, and a program that
// does not end then ended. It knows nothing of the window's size, its events
// nor of how a present draws.
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/host/headless_host.h"
#include "platform/host/keynames.h"
#include "platform/host/sdl_host_internal.h"
#include "platform/machine.h"

namespace platform::host::sdl {

// SIGTERM and SIGINT, counted here rather than turned into SDL's quit event,
// so that they are told apart from the window's close.
std::atomic<int> gEndSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

namespace {

// A SIGTERM that asked and was not answered in this time ends the run.
constexpr int64_t kAskedEndLimitUs = 30'000'000;
// A program asked to end now that is still running after this is ended.
constexpr int64_t kEndGraceUs = 3'000'000;

std::atomic<int> gLastEndSignal{SIGTERM};

extern "C" void CountEndSignal(int signal) {
    gLastEndSignal.store(signal, std::memory_order_relaxed);
    gEndSignals.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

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
// key presses nothing. In a locker's window the locker, not the user, ends the
// run, and there is nothing to ask (no password there, no settings the user
// changed): the run ends now, also from the title's hold.
void SdlHost::AskToEnd(Machine& m) {
    if (foreign_ != nullptr) {
        EndNow(m, gLastEndSignal.load(std::memory_order_relaxed));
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

}  // namespace platform::host::sdl
