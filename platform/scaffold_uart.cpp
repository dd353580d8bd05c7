// Temporary: replaced by the unit's own source.
#include "platform/uart.h"
namespace platform {
Uart::Uart(Machine& m) : m_(m) {}
bool Uart::Claims(uint16_t) const {
    return false;
}
uint8_t Uart::In(uint16_t) {
    return 0;
}
void Uart::Out(uint16_t, uint8_t) {}
}  // namespace platform
