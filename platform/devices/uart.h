// Four 16550A serial ports behind the BIOS base addresses at 0040:0000
// (COM1..COM4 at 3F8h, 2F8h, 3E8h, 2E8h). None is present until a host or test
// adds it. Each port has the usual registers: receive/transmit holding, divisor
// latch (DLAB), interrupt enable and identification, FIFO control, line and
// modem control, line status, modem status and scratch. With the FIFOs off
// (as after power-on) a port behaves as an 8250/16450: a byte received while
// the previous one is unread replaces it and sets the overrun bit. With them
// on, received bytes queue in a 16-byte FIFO; the received-data interrupt
// waits for the trigger level (1, 4, 8 or 14 bytes), and bytes below it raise
// the character timeout once four character times (at the programmed speed
// and frame) pass with none received or read; a byte arriving with the FIFO
// full is lost and sets the overrun bit. Reading the line status clears the
// error bits. The port's interrupt output is high
// while an enabled condition is pending and OUT2 is set; its rising edge raises
// IRQ 4 (COM1, COM3) or IRQ 3 (COM2, COM4) at the interrupt controller, so a
// handler serves conditions until the identification reads "none". No real
// line sits behind a port: hosts and tests feed bytes and modem lines, and the
// most recent transmitted bytes are logged. It knows the interrupt controller
// and the clock, and nothing of the BIOS's records of the ports.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/recent_log.h"

namespace platform {
class Clock;
class Pic;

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
    static constexpr uint8_t kFifoError = 0x80;  // FIFO mode: an error came with a queued byte
    static constexpr uint8_t kErrorBits = kOverrun | kParityError | kFramingError | kBreak;
    // Modem status register line bits (the low nibble holds their change bits).
    static constexpr uint8_t kCts = 0x10;
    static constexpr uint8_t kDsr = 0x20;
    static constexpr uint8_t kRing = 0x40;
    static constexpr uint8_t kDcd = 0x80;

    static constexpr size_t kFifoSize = 16;

    Uart(Pic& pic, const Clock& clock);
    bool Claims(uint16_t port) const;
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    // Host side. index 0..3 is COM1..COM4. A port added tells whoever keeps
    // the records of the ports (the BIOS data area's bases and equipment word).
    void AddPort(int index);
    void OnPortAdded(std::function<void(int index)> fn) { portAdded_ = std::move(fn); }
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
    // Time passed: raises the character timeouts that are due. The board
    // calls it as it delivers timer ticks.
    void Catchup();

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
        // FIFO mode: the receive queue, its trigger level, and the timeout.
        bool fifo = false;
        std::array<uint8_t, kFifoSize> rx{};
        size_t rxHead = 0;
        size_t rxCount = 0;
        size_t trigger = 1;
        bool timeout = false;   // character timeout pending until a byte is read
        uint64_t rxLastUs = 0;  // last byte received or read: the timeout counts from here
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
    uint8_t ReadReceived(Port& p);
    void FifoControl(Port& p, uint8_t v);
    // Sets the timeout when four character times passed since rxLastUs.
    void CheckTimeout(Port& p);
    static uint64_t CharacterUs(const Port& p);

    Pic& pic_;
    const Clock& clock_;
    std::function<void(int)> portAdded_;
    std::array<Port, kPorts> ports_{};
};
}  // namespace platform
