// Temporary: replaced by the unit's own source.
#include "platform/bios.h"
namespace platform {
Bios::Bios(Machine& m) : m_(m) {}
void Bios::PowerOn() {}
void Bios::Int08(Regs&) {}
void Bios::Int09(Regs&) {}
void Bios::Int10(Regs&) {}
void Bios::Int14(Regs&) {}
void Bios::Int16(Regs&) {}
void Bios::Int1A(Regs&) {}
}  // namespace platform
