// Temporary: replaced by the unit's own source.
#include "platform/dos.h"
namespace platform {
Dos::Dos(Machine& m, std::string c) : m_(m), driveC_(std::move(c)) {}
void Dos::Int1B(Regs&) {}
void Dos::Int21(Regs&) {}
void Dos::Int23(Regs&) {}
void Dos::Int24(Regs&) {}
}  // namespace platform
