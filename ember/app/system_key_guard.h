// The system-key guard: while the saver runs, Ctrl-Break, Ctrl-C and SysReq
// must not interrupt it. It hooks the keyboard intercept (int 15h: SysReq's
// calls are swallowed, every other call goes on to the handler it replaced),
// the BIOS break (int 1Bh) and DOS's Ctrl-C (int 23h), which only record that
// a break was seen, and turns DOS break checking off. Installed once at the
// start and removed by every end of the run, restoring what it replaced; the
// destructor removes it too, for an end that unwinds past the exit path.
// Knows nothing of the saver.
#pragma once

#include <cstdint>

#include "platform/core/regs.h"

namespace platform {
class Pc;
}

namespace ember {

class SystemKeyGuard {
  public:
    explicit SystemKeyGuard(platform::Pc& m) : m_(m) {}
    ~SystemKeyGuard() { remove(); }
    SystemKeyGuard(const SystemKeyGuard&) = delete;
    SystemKeyGuard& operator=(const SystemKeyGuard&) = delete;

    // A second install does nothing; remove does nothing unless installed.
    void install();
    void remove();
    bool installed() const { return installed_; }
    // A Ctrl-Break or Ctrl-C arrived while the guard was in place.
    bool breakSeen() const { return breakSeen_; }

  private:
    platform::Pc& m_;
    bool installed_ = false;
    bool breakSeen_ = false;  // the only thing the handlers share with the program
    uint8_t savedBreakState_ = 0;
    platform::FarPtr old15_, old1B_, old23_;
    platform::FarPtr own15_, own1B_, own23_;
};

}  // namespace ember
