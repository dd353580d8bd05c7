// Hooking and restoring the three vectors and DOS's break state, in the order
// the saver's start and end use.
#include "ember/app/system_key_guard.h"

#include "platform/pc.h"

namespace ember {

namespace {
constexpr uint8_t kKeyboardIntercept = 0x15;
constexpr uint8_t kBiosBreak = 0x1B;
constexpr uint8_t kDosBreak = 0x23;
constexpr uint8_t kSysReqCall = 0x85;  // AH of int 15h: the SysReq key went down or up
constexpr uint16_t kSwapBreakState = 0x3302;
constexpr uint16_t kSetBreakState = 0x3301;
}  // namespace

void SystemKeyGuard::install() {
    if (installed_) return;
    old15_ = m_.GetVector(kKeyboardIntercept);
    own15_ = m_.RegisterHandler([this](platform::Regs& r) {
        if (r.ah() == kSysReqCall) return;
        m_.CallFar(old15_, r);
    });
    m_.SetVector(kKeyboardIntercept, own15_);

    old1B_ = m_.GetVector(kBiosBreak);
    own1B_ = m_.RegisterHandler([this](platform::Regs&) { breakSeen_ = true; });
    m_.SetVector(kBiosBreak, own1B_);

    platform::Regs r;
    r.ax = kSwapBreakState;
    r.set_dl(0);
    m_.Int(0x21, r);
    savedBreakState_ = r.dl();

    old23_ = m_.GetVector(kDosBreak);
    own23_ = m_.RegisterHandler([this](platform::Regs& regs) {
        breakSeen_ = true;
        regs.set_carry(false);  // the program goes on
    });
    m_.SetVector(kDosBreak, own23_);
    installed_ = true;
}

void SystemKeyGuard::remove() {
    if (!installed_) return;
    m_.SetVector(kKeyboardIntercept, old15_);
    m_.SetVector(kBiosBreak, old1B_);
    platform::Regs r;
    r.ax = kSetBreakState;
    r.set_dl(savedBreakState_);
    m_.Int(0x21, r);
    m_.SetVector(kDosBreak, old23_);
    m_.UnregisterHandler(own15_);
    m_.UnregisterHandler(own1B_);
    m_.UnregisterHandler(own23_);
    installed_ = false;
}

}  // namespace ember
