// The two cascaded 8259 interrupt controllers, as far as programs touch them:
// the mask registers (ports 21h, A1h), end-of-interrupt and the other operation
// commands (20h, A0h), and the initialisation sequence a program may replay.
// The Machine asks Masked() before it raises a hardware interrupt; requests are
// delivered at once, so nothing is ever pending or in service for long. This
// unit knows no device; it calls nothing back.
#pragma once

#include <array>
#include <cstdint>

namespace platform {
class Machine;

class Pic {
  public:
    static constexpr int kCascadeIrq = 2;  // the slave's output enters the master here

    explicit Pic(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    // True when the request line irq (0..15) cannot reach the CPU: its mask bit is
    // set, or for 8..15 the master masks the cascade line.
    bool Masked(int irq) const;

    // Interrupt mask register of controller 0 (master) or 1 (slave).
    uint8_t Mask(int controller) const { return chip_[controller & 1].imr; }
    // End-of-interrupt commands each controller has accepted since power-on.
    unsigned EoiCount(int controller) const { return chip_[controller & 1].eois; }

  private:
    struct Chip {
        uint8_t imr = 0;
        uint8_t vectorBase = 0;
        int initStep = 0;       // 0: ready; 2..4: waiting for that ICW
        bool needIcw3 = false;  // ICW1 bit 1 clear: cascaded
        bool needIcw4 = false;  // ICW1 bit 0
        bool readIsr = false;   // OCW3 read register select
        unsigned eois = 0;
    };
    void Command(Chip& c, uint8_t v);
    void Data(Chip& c, uint8_t v);

    Machine& m_;
    std::array<Chip, 2> chip_{};
};
}  // namespace platform
