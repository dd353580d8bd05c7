// Pieces the run-time library's sources share and nothing else: the stream
// record, the call of a DOS function through the int 21h vector, and printf
// formatting. It knows nothing of DOS beyond its register interface.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/bus.h"
#include "platform/dos/runtime.h"

namespace platform {

struct DosFile {
    enum class State { kIdle, kReading, kWriting };
    static constexpr size_t kBufferSize = 512;

    uint16_t handle = 0;
    uint32_t generation = 0;  // Dos::Terminations() when opened
    bool canRead = false;
    bool canWrite = false;
    bool append = false;
    bool text = true;
    bool eof = false;
    bool error = false;
    State state = State::kIdle;
    size_t pos = 0;  // reading: next byte in buf
    size_t len = 0;  // bytes held in buf (read ahead, or waiting to be written)
    std::array<uint8_t, kBufferSize> buf{};
};

namespace rtl {
// A DOS function through the int 21h vector; the registers it left.
inline Regs CallDos(Bus& bus, Regs r) {
    bus.Int(0x21, r);
    return r;
}

inline DosError ErrorOf(const Regs& r) {
    return r.carry() ? static_cast<DosError>(r.ax) : DosError::kNone;
}

// vsnprintf into a string of the right size.
std::string Format(const char* fmt, va_list ap);
}  // namespace rtl

}  // namespace platform
