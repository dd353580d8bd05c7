// The activator's calls into DOS (int 21h), the expanded memory manager (int
// 67h) and the video BIOS (int 10h), shared by its modules: the registers in,
// the registers out.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace embertsr {

// Registers with AX set, the rest zero.
inline platform::Regs Ax(uint16_t ax) {
    platform::Regs r;
    r.ax = ax;
    return r;
}

inline platform::Regs Dos(platform::Pc& m, platform::Regs r) {
    m.Int(0x21, r);
    return r;
}

inline platform::Regs Ems(platform::Pc& m, platform::Regs r) {
    m.Int(0x67, r);
    return r;
}

inline platform::Regs Video(platform::Pc& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                            uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.Int(0x10, r);
    return r;
}

}  // namespace embertsr
