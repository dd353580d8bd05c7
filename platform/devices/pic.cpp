// 8259 programming model: ICW1-ICW4, OCW1 (mask), OCW2 (end of interrupt),
// OCW3 (register read select). Interrupts are delivered synchronously by the
// Machine, so the request and in-service registers always read back as 0.
#include "platform/devices/pic.h"

namespace platform {

namespace {
// Port 20h/A0h command byte.
constexpr uint8_t kIcw1 = 0x10;  // bit 4: start of initialisation
constexpr uint8_t kIcw1NeedIcw4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;        // no cascade: no ICW3
constexpr uint8_t kOcw3 = 0x08;              // bit 3 (with bit 4 clear): OCW3, else OCW2
constexpr uint8_t kOcw3ReadRegister = 0x02;  // bit 1: bit 0 selects the register
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kOcw2Eoi = 0x20;  // bit 5: end of interrupt (specific or not)
}  // namespace

Pic::Pic(Machine& m) : m_(m) {
    (void)m_;
    chip_[0].vectorBase = 0x08;
    chip_[1].vectorBase = 0x70;
}

uint8_t Pic::In(uint16_t port) {
    Chip& c = chip_[(port & 0x80) ? 1 : 0];
    if (port & 1) return c.imr;
    return 0;  // IRR or ISR: nothing waits, nothing is in service
}

void Pic::Out(uint16_t port, uint8_t v) {
    Chip& c = chip_[(port & 0x80) ? 1 : 0];
    if (port & 1) {
        Data(c, v);
    } else {
        Command(c, v);
    }
}

void Pic::Command(Chip& c, uint8_t v) {
    if (v & kIcw1) {
        // A new initialisation clears the mask and waits for ICW2 (and 3, 4).
        c.imr = 0;
        c.readIsr = false;
        c.needIcw3 = (v & kIcw1Single) == 0;
        c.needIcw4 = (v & kIcw1NeedIcw4) != 0;
        c.initStep = 2;
        return;
    }
    if (v & kOcw3) {
        if (v & kOcw3ReadRegister) c.readIsr = (v & kOcw3ReadIsr) != 0;
        return;
    }
    if (v & kOcw2Eoi) ++c.eois;
}

void Pic::Data(Chip& c, uint8_t v) {
    switch (c.initStep) {
        case 2:
            c.vectorBase = static_cast<uint8_t>(v & 0xF8);
            c.initStep = c.needIcw3 ? 3 : (c.needIcw4 ? 4 : 0);
            return;
        case 3:
            c.initStep = c.needIcw4 ? 4 : 0;
            return;
        case 4:
            c.initStep = 0;
            return;
        default:
            c.imr = v;  // OCW1
            return;
    }
}

bool Pic::Masked(int irq) const {
    if (irq < 0 || irq > 15) return true;
    if (irq < 8) return (chip_[0].imr >> irq) & 1;
    if ((chip_[0].imr >> kCascadeIrq) & 1) return true;
    return (chip_[1].imr >> (irq - 8)) & 1;
}

}  // namespace platform
