// 8259 programming model: ICW1-ICW4, OCW1 (mask), OCW2 (end of interrupt,
// non-specific or specific), OCW3 (register read select), with fixed priority
// and the slave cascaded on the master's line 2. The CPU takes an interrupt
// as soon as the controller lets it through, so a request waits only while a
// mask or an interrupt in service holds it back.
#include "platform/devices/pic.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {
// Port 20h/A0h command byte.
constexpr uint8_t kIcw1 = 0x10;  // bit 4: start of initialisation
constexpr uint8_t kIcw1NeedIcw4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;        // no cascade: no ICW3
constexpr uint8_t kOcw3 = 0x08;              // bit 3 (with bit 4 clear): OCW3, else OCW2
constexpr uint8_t kOcw3ReadRegister = 0x02;  // bit 1: bit 0 selects the register
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kOcw2Eoi = 0x20;       // bit 5: end of interrupt
constexpr uint8_t kOcw2Specific = 0x40;  // bit 6: for the line in bits 2-0
constexpr uint8_t kOcw2Level = 0x07;

constexpr int kCascadeLine = Pic::kCascadeIrq;

// Priority rank of a line, 0 the highest: the slave's lines take the cascade's
// place, and the cascade line itself ranks as the first of them.
int Rank(int irq) {
    if (irq <= kCascadeLine) return irq;
    if (irq >= 8) return kCascadeLine + (irq - 8);
    return irq + 8;  // 3..7 after the eight slave lines
}
}  // namespace

Pic::Pic(Deliver deliver) : deliver_(std::move(deliver)) {
    chip_[0].vectorBase = 0x08;
    chip_[1].vectorBase = 0x70;
}

uint8_t Pic::In(uint16_t port) {
    Chip& c = chip_[(port & 0x80) ? 1 : 0];
    if (port & 1) return c.imr;
    return c.readIsr ? c.isr : c.irr;
}

void Pic::Out(uint16_t port, uint8_t v) {
    Chip& c = chip_[(port & 0x80) ? 1 : 0];
    if (port & 1) {
        Data(c, v);
    } else {
        Command(c, v);
    }
    Dispatch();  // an unmasked line or an end of interrupt may let a request through
}

void Pic::Command(Chip& c, uint8_t v) {
    if (v & kIcw1) {
        // A new initialisation clears the mask and the in-service state and
        // waits for ICW2 (and 3, 4).
        c.imr = 0;
        c.isr = 0;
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
    if (!(v & kOcw2Eoi)) return;  // rotation commands: fixed priority stays
    ++c.eois;
    if (v & kOcw2Specific) {
        c.isr = static_cast<uint8_t>(c.isr & ~(1u << (v & kOcw2Level)));
        return;
    }
    // Non-specific: the highest-priority line in service ends.
    for (int line = 0; line < 8; ++line) {
        if (c.isr & (1u << line)) {
            c.isr = static_cast<uint8_t>(c.isr & ~(1u << line));
            return;
        }
    }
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

void Pic::Raise(int irq) {
    if (irq < 0 || irq > 15) return;
    Chip& c = chip_[irq < 8 ? 0 : 1];
    c.irr = static_cast<uint8_t>(c.irr | (1u << (irq & 7)));
    Dispatch();
}

void Pic::Withdraw(int irq) {
    if (irq < 0 || irq > 15) return;
    Chip& c = chip_[irq < 8 ? 0 : 1];
    c.irr = static_cast<uint8_t>(c.irr & ~(1u << (irq & 7)));
}

int Pic::NextDeliverable() const {
    // The rank of the highest-priority interrupt in service bounds what may
    // interrupt it; the master's cascade bit stands for a slave line until
    // the master too has had its end of interrupt.
    int bound = 16;
    for (int irq = 0; irq < 16; ++irq) {
        const Chip& c = chip_[irq < 8 ? 0 : 1];
        if (c.isr & (1u << (irq & 7))) bound = std::min(bound, Rank(irq));
    }
    int best = -1;
    for (int irq = 0; irq < 16; ++irq) {
        if (irq == kCascadeIrq) continue;
        const Chip& c = chip_[irq < 8 ? 0 : 1];
        if (!(c.irr & (1u << (irq & 7))) || Masked(irq) || Rank(irq) >= bound) continue;
        if (best < 0 || Rank(irq) < Rank(best)) best = irq;
    }
    return best;
}

void Pic::Dispatch() {
    for (int irq = NextDeliverable(); irq >= 0; irq = NextDeliverable()) {
        Chip& c = chip_[irq < 8 ? 0 : 1];
        const auto bit = static_cast<uint8_t>(1u << (irq & 7));
        c.irr = static_cast<uint8_t>(c.irr & ~bit);
        c.isr = static_cast<uint8_t>(c.isr | bit);
        if (irq >= 8) chip_[0].isr = static_cast<uint8_t>(chip_[0].isr | (1u << kCascadeIrq));
        deliver_(static_cast<uint8_t>(c.vectorBase + (irq & 7)));
    }
}

}  // namespace platform
