// Temporary: replaced by the unit's own source.
#include "platform/speaker.h"
namespace platform {
Speaker::Speaker(Machine& m) : m_(m) {}
uint8_t Speaker::In(uint16_t) {
    return 0;
}
void Speaker::Out(uint16_t, uint8_t) {}
}  // namespace platform
