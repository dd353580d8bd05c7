// The two cascaded 8259 interrupt controllers: the request, in-service and
// mask registers of each, end-of-interrupt and the other operation commands
// (ports 20h, A0h), the mask (21h, A1h) and the initialisation sequence a
// program may replay. Devices raise their request lines here (Raise) and only
// here; the controller decides, by mask and fixed priority (0, 1, 8-15, 3-7),
// whether the CPU takes the interrupt now or the request waits, and hands the
// vector to the CPU's side (a callback the board gives it) when it does. A
// handler that never sends the end of interrupt keeps its line and every lower
// one blocked, as on a PC. This unit knows no device and no vector table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace platform {

class Pic {
  public:
    static constexpr int kCascadeIrq = 2;  // the slave's output enters the master here

    // The CPU takes the interrupt of this vector now.
    using Deliver = std::function<void(uint8_t vector)>;

    explicit Pic(Deliver deliver);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    // True when the request line irq (0..15) cannot reach the CPU: its mask bit is
    // set, or for 8..15 the master masks the cascade line.
    bool Masked(int irq) const;

    // An edge on request line irq (0..15). The request is latched (one per
    // line); the CPU takes it at once unless a mask or an interrupt of the same
    // or higher priority in service holds it back, and then at the end of
    // interrupt or unmasking that lets it through.
    void Raise(int irq);
    // The device dropped its line before the CPU took the request.
    void Withdraw(int irq);

    // Interrupt mask, request and in-service registers of controller 0
    // (master) or 1 (slave).
    uint8_t Mask(int controller) const { return chip_[controller & 1].imr; }
    uint8_t Requests(int controller) const { return chip_[controller & 1].irr; }
    uint8_t InService(int controller) const { return chip_[controller & 1].isr; }
    // End-of-interrupt commands each controller has accepted since power-on.
    unsigned EoiCount(int controller) const { return chip_[controller & 1].eois; }

  private:
    struct Chip {
        uint8_t imr = 0;
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t vectorBase = 0;
        int initStep = 0;       // 0: ready; 2..4: waiting for that ICW
        bool needIcw3 = false;  // ICW1 bit 1 clear: cascaded
        bool needIcw4 = false;  // ICW1 bit 0
        bool readIsr = false;   // OCW3 read register select
        unsigned eois = 0;
    };
    void Command(Chip& c, uint8_t v);
    void Data(Chip& c, uint8_t v);
    // Takes every request that may reach the CPU now, highest priority first.
    void Dispatch();
    int NextDeliverable() const;

    Deliver deliver_;
    std::array<Chip, 2> chip_{};
};
}  // namespace platform
