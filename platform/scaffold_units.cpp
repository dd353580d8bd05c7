// Temporary bodies so the tree builds while the units are written; each unit's
// own source replaces its part of this file.
#include "platform/machine.h"
namespace platform {
// Gives the machine's hardware, firmware and library units bodies that do no work. Constructors
// keep what they are handed, register and memory reads answer 0, and writes and interrupt handlers
// return with the caller's registers untouched. No state passes between the units here.
Pic::Pic(Machine& m) : m_(m) {}
uint8_t Pic::In(uint16_t) { return 0; }
void Pic::Out(uint16_t, uint8_t) {}
// No interrupt line counts as masked, whatever was written to the mask ports.
bool Pic::Masked(int) const { return false; }
Vga::Vga(Clock& c) : clock_(c) {}
uint8_t Vga::In(uint16_t) { return 0; }
void Vga::Out(uint16_t, uint8_t) {}
uint8_t Vga::ReadMem(uint32_t) { return 0; }
void Vga::WriteMem(uint32_t, uint8_t) {}
// The number is dropped, so mode() goes on returning its initial 03h.
void Vga::SetMode(uint8_t) {}
Speaker::Speaker(Machine& m) : m_(m) {}
uint8_t Speaker::In(uint16_t) { return 0; }
void Speaker::Out(uint16_t, uint8_t) {}
KeyboardController::KeyboardController(Machine& m) : m_(m) {}
uint8_t KeyboardController::In(uint16_t) { return 0; }
void KeyboardController::Out(uint16_t, uint8_t) {}
void KeyboardController::Latch(uint8_t) {}
Uart::Uart(Machine& m) : m_(m) {}
bool Uart::Claims(uint16_t) const { return false; }
uint8_t Uart::In(uint16_t) { return 0; }
void Uart::Out(uint16_t, uint8_t) {}
MouseDriver::MouseDriver(Machine& m) : m_(m) {}
void MouseDriver::Int33(Regs&) {}
Bios::Bios(Machine& m) : m_(m) {}
void Bios::PowerOn() {}
void Bios::Int08(Regs&) {}
void Bios::Int09(Regs&) {}
void Bios::Int10(Regs&) {}
void Bios::Int14(Regs&) {}
void Bios::Int16(Regs&) {}
void Bios::Int1A(Regs&) {}
Bgi::Bgi(Machine& m) : m_(m) {}
// The string is taken by value so that it can be moved into the member without a second copy.
Dos::Dos(Machine& m, std::string c) : m_(m), driveC_(std::move(c)) {}
void Dos::Int1B(Regs&) {}
void Dos::Int21(Regs&) {}
void Dos::Int23(Regs&) {}
void Dos::Int24(Regs&) {}
Runtime::Runtime(Machine& m) : m_(m) {}
}  // namespace platform
