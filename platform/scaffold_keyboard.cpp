// Temporary: replaced by the unit's own source.
#include "platform/keyboard.h"
namespace platform {
KeyboardController::KeyboardController(Machine& m) : m_(m) {}
uint8_t KeyboardController::In(uint16_t) {
    return 0;
}
void KeyboardController::Out(uint16_t, uint8_t) {}
void KeyboardController::Latch(uint8_t) {}
}  // namespace platform
