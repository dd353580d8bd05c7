// Four 8250/16550 serial ports behind the BIOS base addresses at 0040:0000. None
// is present until a host or test adds it.
#pragma once

#include <cstdint>

namespace platform {
class Machine;

class Uart {
  public:
    explicit Uart(Machine& m);
    bool Claims(uint16_t port) const;
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    // Host side. index 0..3 is COM1..COM4 (bases 3F8h, 2F8h, 3E8h, 2E8h).
    void AddPort(int index);
    bool Present(int index) const;
    void Receive(int index, uint8_t byte);

  private:
    Machine& m_;
};
}  // namespace platform
