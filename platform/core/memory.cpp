// Byte store of the real-mode address space; wraps at 1 MiB like an 8086 with
// the A20 line off, so far pointers near FFFF:FFFF stay inside the array.
#include "platform/core/memory.h"

namespace platform {

Memory::Memory() : bytes_(new uint8_t[kSize]()) {}

uint16_t Memory::Read16(uint32_t linear) const {
    return static_cast<uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
}

void Memory::Write16(uint32_t linear, uint16_t v) {
    Write8(linear, static_cast<uint8_t>(v));
    Write8(linear + 1, static_cast<uint8_t>(v >> 8));
}

uint32_t Memory::Read32(uint32_t linear) const {
    return Read16(linear) | (static_cast<uint32_t>(Read16(linear + 2)) << 16);
}

void Memory::Write32(uint32_t linear, uint32_t v) {
    Write16(linear, static_cast<uint16_t>(v));
    Write16(linear + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace platform
