// Four 8250/16450 serial ports behind the BIOS base addresses at 0040:0000
// (COM1..COM4 at 3F8h, 2F8h, 3E8h, 2E8h). None is present until a host or test
// adds it. Each port has the usual registers: receive/transmit holding, divisor
// latch (DLAB), interrupt enable and identification, line and modem control,
// line status, modem status and scratch. There is no FIFO: a byte received
// while the previous one is unread replaces it and sets the overrun bit; reading
// the line status clears the error bits. The port's interrupt output is high
// while an enabled condition is pending and OUT2 is set; its rising edge raises
// IRQ 4 (COM1, COM3) or IRQ 3 (COM2, COM4) at the interrupt controller, so a
// handler serves conditions until the identification reads "none". No real line sits behind a
// port: hosts and tests feed bytes and modem lines, and the most recent
// transmitted bytes are logged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/recent_log.h"

namespace platform {
class Machine;

class Uart {
  public:
    static constexpr int kPorts = 4;
    static constexpr size_t kLogBytes = 4096;
    static constexpr std::array<uint16_t, kPorts> kBases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

    // Line status register bits.
    static constexpr uint8_t kDataReady = 0x01;
    static constexpr uint8_t kOverrun = 0x02;
    static constexpr uint8_t kParityError = 0x04;
    static constexpr uint8_t kFramingError = 0x08;
    static constexpr uint8_t kBreak = 0x10;
    static constexpr uint8_t kThrEmpty = 0x20;
    static constexpr uint8_t kTransmitterEmpty = 0x40;
    static constexpr uint8_t kErrorBits = kOverrun | kParityError | kFramingError | kBreak;
    // Modem status register line bits (the low nibble holds their change bits).
    static constexpr uint8_t kCts = 0x10;
    static constexpr uint8_t kDsr = 0x20;
    static constexpr uint8_t kRing = 0x40;
    static constexpr uint8_t kDcd = 0x80;

    explicit Uart(Machine& m);
    bool Claims(uint16_t port) const;
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    // Host side. index 0..3 is COM1..COM4. AddPort also writes the port's base
    // address into the BIOS data area and the count into the equipment word.
    void AddPort(int index);
    bool Present(int index) const;
    void Receive(int index, uint8_t byte);
    // A received character that arrived damaged (parity, framing) or a break.
    void LineError(int index, uint8_t lsrBits);
    // CTS, DSR, RI, DCD in their modem status bit positions (4-7).
    void SetModemLines(int index, uint8_t lines);
    // The most recent kLogBytes bytes the program sent, oldest first.
    std::vector<uint8_t> Transmitted(int index) const;
    // Programmed speed from the divisor latch, 0 when the divisor is 0.
    uint32_t Baud(int index) const;

  private:
    struct Port {
        bool present = false;
        uint8_t rbr = 0;
        uint8_t ier = 0;
        uint8_t lcr = 0;
        uint8_t mcr = 0;
        uint8_t lsr = kThrEmpty | kTransmitterEmpty;
        uint8_t msr = 0;
        uint8_t scratch = 0;
        uint16_t divisor = 0;
        bool thrInterrupt = false;  // THR-empty interrupt pending until IIR read or THR write
        bool line = false;          // the interrupt output, as the controller sees it
        RecentLog<uint8_t, kLogBytes> sent;
    };
    int PortOf(uint16_t port) const;
    uint8_t Register(int index, uint16_t port);
    void SetRegister(int index, uint16_t port, uint8_t v);
    void Deliver(int index, uint8_t byte);
    static int IrqOf(int index);
    // Brings the interrupt line to what the port's state asks; a rising edge
    // raises the request at the interrupt controller.
    void UpdateLine(int index);
    void LowerLine(int index);
    static uint8_t Pending(const Port& p);
    uint8_t Identify(Port& p);

    Machine& m_;
    std::array<Port, kPorts> ports_{};
};
}  // namespace platform
