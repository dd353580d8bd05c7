// Temporary: replaced by the unit's own source.
#include "platform/vga.h"
namespace platform {
Vga::Vga(Clock& c) : clock_(c) {}
uint8_t Vga::In(uint16_t) {
    return 0;
}
void Vga::Out(uint16_t, uint8_t) {}
uint8_t Vga::ReadMem(uint32_t) {
    return 0;
}
void Vga::WriteMem(uint32_t, uint8_t) {}
void Vga::SetMode(uint8_t m) {
    mode_ = m;
}
}  // namespace platform
