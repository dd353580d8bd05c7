// Keyboard controller ports 60h, 61h, 64h.
#pragma once
#include <cstdint>
namespace platform {
class Machine;
class KeyboardController {
  public:
    explicit KeyboardController(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    void Latch(uint8_t scanCode);

  private:
    Machine& m_;
};
}  // namespace platform
