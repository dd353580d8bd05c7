// A software interrupt or a far call from a test, with the registers it
// names: AX, BX, CX and DX in (the rest zero), or a whole register set; the
// registers as the call left them come back. Test files name their services
// over these (Video, Ems, Call for int 21h...). Knows nothing of the services.
#pragma once

#include <cstdint>

#include "platform/core/regs.h"
#include "platform/machine.h"

namespace emberfall::testsupport {

inline platform::Regs CallInt(platform::Machine& m, uint8_t vector, platform::Regs r) {
    m.Int(vector, r);
    return r;
}

inline platform::Regs CallInt(platform::Machine& m, uint8_t vector, uint16_t ax, uint16_t bx = 0,
                              uint16_t cx = 0, uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return CallInt(m, vector, r);
}

inline platform::Regs CallFar(platform::Machine& m, platform::FarPtr at, platform::Regs r) {
    m.CallFar(at, r);
    return r;
}

}  // namespace emberfall::testsupport
