// Temporary: replaced by the unit's own source.
#include "platform/pic.h"
namespace platform {
Pic::Pic(Machine& m) : m_(m) {}
uint8_t Pic::In(uint16_t) {
    return 0;
}
void Pic::Out(uint16_t, uint8_t) {}
bool Pic::Masked(int) const {
    return false;
}
}  // namespace platform
