// Serial port registers. Register offsets from the base:
//   0 RBR (read) / THR (write); DLL with LCR bit 7 (DLAB)
//   1 IER: bit 0 received data, 1 THR empty, 2 line status, 3 modem status; DLM with DLAB
//   2 IIR (read): bit 0 clear when an interrupt is pending, bits 3-1 its source
//     (bit 3: character timeout), bits 7-6 set while the FIFOs are on
//     FCR (write): bit 0 FIFOs on (a change empties both), bit 1 empty the
//     receive FIFO, bit 2 the transmit FIFO, bit 3 DMA mode (no effect here),
//     bits 7-6 receive trigger level 1, 4, 8, 14; with bit 0 clear the rest is
//     ignored
//   3 LCR: bits 1-0 data bits - 5, bit 2 two stop bits, bit 3 parity, bit 7 DLAB   4 MCR: bit 0
//   DTR, 1 RTS, 2 OUT1, 3 OUT2 (interrupt line enable), 4 loopback 5 LSR   6 MSR   7 scratch
#include "platform/devices/uart.h"

#include "platform/core/clock.h"
#include "platform/devices/pic.h"

namespace platform {

namespace {
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kIerTransmit = 0x02;
constexpr uint8_t kIerLine = 0x04;
constexpr uint8_t kIerModem = 0x08;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIirLine = 0x06;
constexpr uint8_t kIirReceive = 0x04;
constexpr uint8_t kIirTransmit = 0x02;
constexpr uint8_t kIirModem = 0x00;
constexpr uint8_t kIirTimeout = 0x0C;
constexpr uint8_t kIirFifosOn = 0xC0;
constexpr uint8_t kFcrEnable = 0x01;
constexpr uint8_t kFcrClearReceive = 0x02;
constexpr uint8_t kFcrTriggerShift = 6;
constexpr size_t kTriggerLevels[4] = {1, 4, 8, 14};
constexpr uint8_t kLcrDataBits = 0x03;
constexpr uint8_t kLcrTwoStop = 0x04;
constexpr uint8_t kLcrParity = 0x08;
constexpr uint64_t kTimeoutCharacters = 4;
constexpr uint8_t kMsrDeltas = 0x0F;
constexpr uint8_t kMsrLines = 0xF0;
constexpr uint32_t kUartClock = 115200;  // 1.8432 MHz / 16

// Modem status change bits: CTS, DSR and DCD flag any change, RI only its end.
uint8_t Deltas(uint8_t before, uint8_t after) {
    uint8_t changed = before ^ after;
    uint8_t d = 0;
    if (changed & Uart::kCts) d |= 0x01;
    if (changed & Uart::kDsr) d |= 0x02;
    if ((before & Uart::kRing) && !(after & Uart::kRing)) d |= 0x04;
    if (changed & Uart::kDcd) d |= 0x08;
    return d;
}
}  // namespace

Uart::Uart(Pic& pic, const Clock& clock) : pic_(pic), clock_(clock) {}

int Uart::PortOf(uint16_t port) const {
    for (int i = 0; i < kPorts; ++i) {
        uint16_t base = kBases[static_cast<size_t>(i)];
        if (ports_[static_cast<size_t>(i)].present && port >= base && port < base + 8) return i;
    }
    return -1;
}

bool Uart::Claims(uint16_t port) const {
    return PortOf(port) >= 0;
}

bool Uart::Present(int index) const {
    return index >= 0 && index < kPorts && ports_[static_cast<size_t>(index)].present;
}

void Uart::AddPort(int index) {
    if (index < 0 || index >= kPorts) return;
    ports_[static_cast<size_t>(index)].present = true;
    if (portAdded_) portAdded_(index);
}

uint8_t Uart::In(uint16_t port) {
    int index = PortOf(port);
    if (index < 0) return 0xFF;
    uint8_t v = Register(index, port);
    UpdateLine(index);
    return v;
}

uint8_t Uart::Register(int index, uint16_t port) {
    Port& p = ports_[static_cast<size_t>(index)];
    switch (port - kBases[static_cast<size_t>(index)]) {
        case 0:
            if (p.lcr & kDlab) return static_cast<uint8_t>(p.divisor);
            return ReadReceived(p);
        case 1:
            if (p.lcr & kDlab) return static_cast<uint8_t>(p.divisor >> 8);
            return p.ier;
        case 2:
            CheckTimeout(p);
            return Identify(p);
        case 3:
            return p.lcr;
        case 4:
            return p.mcr;
        case 5: {
            uint8_t v = p.lsr;
            p.lsr = static_cast<uint8_t>(p.lsr & ~(kErrorBits | kFifoError));
            return v;
        }
        case 6: {
            uint8_t v = p.msr;
            if (p.mcr & kMcrLoop) {
                // Loopback: the outputs of the modem control register come back as inputs.
                v = static_cast<uint8_t>(v & kMsrDeltas);
                if (p.mcr & kMcrRts) v |= kCts;
                if (p.mcr & kMcrDtr) v |= kDsr;
                if (p.mcr & kMcrOut1) v |= kRing;
                if (p.mcr & kMcrOut2) v |= kDcd;
            }
            p.msr = static_cast<uint8_t>(p.msr & kMsrLines);
            return v;
        }
        default:
            return p.scratch;
    }
}

void Uart::Out(uint16_t port, uint8_t v) {
    int index = PortOf(port);
    if (index < 0) return;
    SetRegister(index, port, v);
    UpdateLine(index);
}

void Uart::SetRegister(int index, uint16_t port, uint8_t v) {
    Port& p = ports_[static_cast<size_t>(index)];
    switch (port - kBases[static_cast<size_t>(index)]) {
        case 0:
            if (p.lcr & kDlab) {
                p.divisor = static_cast<uint16_t>((p.divisor & 0xFF00) | v);
                return;
            }
            // Sent at once: the holding register is empty again before the
            // program looks. Writing it cleared the THR-empty interrupt, so the
            // line drops and rises again for the next one.
            if (p.ier & kIerTransmit) LowerLine(index);
            p.thrInterrupt = true;
            if (p.mcr & kMcrLoop) {
                Deliver(index, v);
            } else {
                p.sent.push_back(v);
            }
            return;
        case 1:
            if (p.lcr & kDlab) {
                p.divisor = static_cast<uint16_t>((p.divisor & 0x00FF) | (v << 8));
                return;
            }
            // Enabling the THR-empty interrupt with the register empty raises it at once.
            if ((v & kIerTransmit) && !(p.ier & kIerTransmit)) p.thrInterrupt = true;
            p.ier = v & 0x0F;
            return;
        case 2:
            FifoControl(p, v);
            return;
        case 3:
            p.lcr = v;
            return;
        case 4:
            p.mcr = v & 0x1F;
            return;
        case 5:
        case 6:
            return;  // factory test writes
        default:
            p.scratch = v;
            return;
    }
}

uint8_t Uart::Pending(const Port& p) {
    if ((p.ier & kIerLine) && (p.lsr & kErrorBits)) return kIirLine;
    if (p.fifo) {
        if ((p.ier & kIerReceive) && p.rxCount >= p.trigger) return kIirReceive;
        if ((p.ier & kIerReceive) && p.timeout && p.rxCount > 0) return kIirTimeout;
    } else if ((p.ier & kIerReceive) && (p.lsr & kDataReady)) {
        return kIirReceive;
    }
    if ((p.ier & kIerTransmit) && p.thrInterrupt) return kIirTransmit;
    if ((p.ier & kIerModem) && (p.msr & kMsrDeltas)) return kIirModem;
    return kIirNone;
}

uint8_t Uart::Identify(Port& p) {
    uint8_t id = Pending(p);
    if (id == kIirTransmit) p.thrInterrupt = false;  // reading the identification clears it
    return static_cast<uint8_t>(id | (p.fifo ? kIirFifosOn : 0));
}

uint8_t Uart::ReadReceived(Port& p) {
    if (!p.fifo) {
        p.lsr = static_cast<uint8_t>(p.lsr & ~kDataReady);
        return p.rbr;
    }
    // An empty FIFO reads the last byte again, as the holding register does.
    if (p.rxCount > 0) {
        p.rbr = p.rx[p.rxHead];
        p.rxHead = (p.rxHead + 1) % kFifoSize;
        --p.rxCount;
    }
    if (p.rxCount == 0) p.lsr = static_cast<uint8_t>(p.lsr & ~kDataReady);
    p.timeout = false;
    p.rxLastUs = clock_.NowUs();
    return p.rbr;
}

void Uart::FifoControl(Port& p, uint8_t v) {
    const bool on = (v & kFcrEnable) != 0;
    if (on != p.fifo || (on && (v & kFcrClearReceive))) {
        p.rxHead = 0;
        p.rxCount = 0;
        p.timeout = false;
        p.lsr = static_cast<uint8_t>(p.lsr & ~(kDataReady | kFifoError));
    }
    p.fifo = on;
    if (on) p.trigger = kTriggerLevels[v >> kFcrTriggerShift];
    // The transmit FIFO is always empty: bytes leave as they are written.
}

// Start bit, 5-8 data bits, parity, one or two stop bits (1.5 with 5 data
// bits, counted as 2).
uint64_t Uart::CharacterUs(const Port& p) {
    if (p.divisor == 0) return 0;
    const uint64_t bits = 1 + 5 + (p.lcr & kLcrDataBits) + ((p.lcr & kLcrParity) ? 1 : 0) +
                          ((p.lcr & kLcrTwoStop) ? 2 : 1);
    return bits * 1'000'000 * p.divisor / kUartClock;
}

void Uart::CheckTimeout(Port& p) {
    if (!p.fifo || p.timeout || p.rxCount == 0) return;
    const uint64_t character = CharacterUs(p);
    if (character == 0) return;  // no speed programmed: the line never times out
    if (clock_.NowUs() - p.rxLastUs >= kTimeoutCharacters * character) p.timeout = true;
}

void Uart::Catchup() {
    for (int i = 0; i < kPorts; ++i) {
        Port& p = ports_[static_cast<size_t>(i)];
        if (!p.present || !p.fifo || p.timeout || p.rxCount == 0) continue;
        CheckTimeout(p);
        UpdateLine(i);
    }
}

void Uart::Deliver(int index, uint8_t byte) {
    Port& p = ports_[static_cast<size_t>(index)];
    if (p.fifo) {
        // A full FIFO keeps its bytes; the one in the shift register is lost.
        if (p.rxCount == kFifoSize) {
            p.lsr |= kOverrun;
        } else {
            p.rx[(p.rxHead + p.rxCount) % kFifoSize] = byte;
            ++p.rxCount;
            p.rxLastUs = clock_.NowUs();
        }
        p.lsr |= kDataReady;
    } else {
        if (p.lsr & kDataReady) p.lsr |= kOverrun;
        p.rbr = byte;
        p.lsr |= kDataReady;
    }
    UpdateLine(index);
}

void Uart::Receive(int index, uint8_t byte) {
    if (!Present(index)) return;
    Deliver(index, byte);
}

void Uart::LineError(int index, uint8_t lsrBits) {
    if (!Present(index)) return;
    Port& p = ports_[static_cast<size_t>(index)];
    p.lsr = static_cast<uint8_t>(p.lsr | (lsrBits & kErrorBits));
    if (p.fifo && (lsrBits & (kParityError | kFramingError | kBreak))) p.lsr |= kFifoError;
    UpdateLine(index);
}

void Uart::SetModemLines(int index, uint8_t lines) {
    if (!Present(index)) return;
    Port& p = ports_[static_cast<size_t>(index)];
    uint8_t before = p.msr & kMsrLines;
    uint8_t after = lines & kMsrLines;
    p.msr = static_cast<uint8_t>(after | (p.msr & kMsrDeltas) | Deltas(before, after));
    UpdateLine(index);
}

std::vector<uint8_t> Uart::Transmitted(int index) const {
    return ports_[static_cast<size_t>(index & 3)].sent.Items();
}

uint32_t Uart::Baud(int index) const {
    const Port& p = ports_[static_cast<size_t>(index & 3)];
    return p.divisor == 0 ? 0 : kUartClock / p.divisor;
}

int Uart::IrqOf(int index) {
    return (index % 2 == 0) ? 4 : 3;
}

void Uart::UpdateLine(int index) {
    // The port's interrupt output reaches the controller only through OUT2; the
    // controller sees a request at the line's rising edge.
    Port& p = ports_[static_cast<size_t>(index)];
    const bool high = (p.mcr & kMcrOut2) && Pending(p) != kIirNone;
    if (high == p.line) return;
    p.line = high;
    if (high) {
        pic_.Raise(IrqOf(index));
    } else {
        pic_.Withdraw(IrqOf(index));
    }
}

void Uart::LowerLine(int index) {
    Port& p = ports_[static_cast<size_t>(index)];
    if (!p.line) return;
    p.line = false;
    pic_.Withdraw(IrqOf(index));
}

}  // namespace platform
