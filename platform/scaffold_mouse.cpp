// Temporary: replaced by the unit's own source.
#include "platform/mouse.h"
namespace platform {
MouseDriver::MouseDriver(Machine& m) : m_(m) {}
void MouseDriver::Int33(Regs&) {}
}  // namespace platform
