// Mouse driver (interrupt 33h) working from the relative motion and buttons a
// host reports. The program sees position, buttons, press and release counts and
// ranges; the host draws the driver's pointer over the picture while it is shown.
#pragma once

#include <cstdint>

#include "platform/regs.h"

namespace platform {
class Machine;

class MouseDriver {
  public:
    explicit MouseDriver(Machine& m);

    // Interrupt 33h entry point (installed by the Machine when a mouse is present).
    void Int33(Regs& r);

    // Host side.
    void Motion(int dx, int dy);         // mickeys
    void Button(int button, bool down);  // 0 left, 1 right, 2 middle
    bool PointerShown() const;           // show counter at 0
    int X() const;                       // position in driver coordinates
    int Y() const;
    // Draws the driver's pointer over a scanned-out picture of width x height.
    void DrawPointer(uint32_t* rgb, int width, int height) const;

  private:
    Machine& m_;
};
}  // namespace platform
