// VGA adapter model. Placeholder interface; see the vga unit.
#pragma once
#include <cstdint>
#include "platform/clock.h"
namespace platform {
class Vga {
public:
    explicit Vga(Clock& clock);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    uint8_t ReadMem(uint32_t offset);  // offset from A0000
    void WriteMem(uint32_t offset, uint8_t v);
    void SetMode(uint8_t mode);
private:
    Clock& clock_;
};
}  // namespace platform
