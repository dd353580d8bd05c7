// The two 8259 interrupt controllers, as far as programs touch them: the mask
// registers (ports 21h, A1h) and end-of-interrupt (20h, A0h).
#pragma once
#include <cstdint>
namespace platform {
class Machine;
class Pic {
  public:
    explicit Pic(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    bool Masked(int irq) const;

  private:
    Machine& m_;
};
}  // namespace platform
