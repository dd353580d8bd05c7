// BIOS power-on, timer tick, time of day and serial services. The keyboard and
// video services are in bios_keyboard.cpp and bios_video.cpp.
#include "platform/bios/bios.h"

#include <array>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/devices/uart.h"

namespace platform {

namespace {
constexpr uint16_t kEquipmentBase = 0x0021;  // a diskette drive; 80 x 25 colour at start
constexpr uint16_t kMemorySize = 0x0013;     // conventional memory in KiB
constexpr uint16_t kAltKeypad = 0x0019;
constexpr uint16_t kPrinterBase = 0x0008;
constexpr uint16_t kPrinterTimeout = 0x0078;
constexpr uint16_t kSerialTimeout = 0x007C;
constexpr uint8_t kMasterMask = 0xB8;  // timer, keyboard, cascade and diskette open
constexpr uint8_t kSlaveMask = 0xBF;   // only the hard disk line open
constexpr uint64_t kTickUs = 54925;    // one timer tick, for the serial time-outs

// Serial port registers, by offset from the base.
constexpr uint16_t kThr = 0;
constexpr uint16_t kIer = 1;
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrErrors = 0x1E;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTimeout = 0x80;  // the BIOS's own bit in AH: nothing happened in time
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
// Divisors of the 115200 Hz UART clock for 110, 150, 300, ... 9600 baud.
constexpr std::array<uint16_t, 8> kBaudDivisors = {1047, 768, 384, 192, 96, 48, 24, 12};

uint8_t Bcd(unsigned v) {
    return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}
}  // namespace

Bios::Bios(Bus& bus, Memory& memory, const Clock& clock, Vga& vga, const Uart& uart)
    : bus_(bus), mem_(memory), clock_(clock), vga_(vga), uart_(uart) {}

void Bios::SerialPortAdded(int index) {
    if (!uart_.Present(index)) return;
    mem_.SetBda16(static_cast<uint16_t>(bda::kSerialBase + 2 * index),
                  Uart::kBases[static_cast<size_t>(index)]);
    uint16_t count = 0;
    for (int i = 0; i < Uart::kPorts; ++i) count = static_cast<uint16_t>(count + uart_.Present(i));
    const uint16_t equipment = mem_.Bda16(bda::kEquipment);
    mem_.SetBda16(bda::kEquipment, static_cast<uint16_t>((equipment & ~0x0E00) | (count << 9)));
}

void Bios::PowerOn() {
    Memory& mem = mem_;
    for (int i = 0; i < Uart::kPorts; ++i) {
        mem.SetBda16(static_cast<uint16_t>(bda::kSerialBase + 2 * i), 0);
        mem.SetBda16(static_cast<uint16_t>(kPrinterBase + 2 * i), 0);
        mem.SetBda8(static_cast<uint16_t>(kSerialTimeout + i), 1);
        mem.SetBda8(static_cast<uint16_t>(kPrinterTimeout + i), 20);
    }
    mem.SetBda16(bda::kEquipment, kEquipmentBase);
    for (int i = 0; i < Uart::kPorts; ++i) {
        if (uart_.Present(i)) SerialPortAdded(i);
    }
    mem.SetBda16(kMemorySize, 640);

    mem.SetBda8(bda::kShiftFlags, 0);
    mem.SetBda8(bda::kShiftFlags2, 0);
    mem.SetBda8(kAltKeypad, 0);
    mem.SetBda16(bda::kKbdBufStart, bda::kKbdBuffer);
    mem.SetBda16(bda::kKbdBufEnd, bda::kKbdBuffer + 32);
    mem.SetBda16(bda::kKbdHead, bda::kKbdBuffer);
    mem.SetBda16(bda::kKbdTail, bda::kKbdBuffer);
    mem.SetBda8(bda::kKbdFlags3, enhanced_ ? 0x10 : 0x00);
    mem.SetBda8(bda::kKbdFlags4, 0);
    mem.SetBda8(bda::kBreakFlag, 0);
    mem.SetBda8(bda::kMidnight, 0);
    e1Bytes_ = 0;

    bus_.Out(0x21, kMasterMask);
    bus_.Out(0xA1, kSlaveMask);
    bus_.Out(0x43, 0x36);  // timer 0: square wave, count 65536 (18.2 Hz)
    bus_.Out(0x40, 0);
    bus_.Out(0x40, 0);

    BuildRomFonts();
    Regs r;
    r.ax = 0x0003;
    Int10(r);
}

void Bios::SetEnhancedKeyboard(bool present) {
    enhanced_ = present;
    uint8_t flags = mem_.Bda8(bda::kKbdFlags3);
    mem_.SetBda8(bda::kKbdFlags3, static_cast<uint8_t>(present ? (flags | 0x10) : (flags & ~0x10)));
}

// Timer channel 2 at 1331 (896 Hz) for the given time, then the speaker
// gate as it was: the ROM waits in a loop, so the caller waits too.
void Bios::Beep(uint64_t us) {
    constexpr uint16_t kBeepDivisor = 0x0533;
    uint8_t gate = bus_.In(0x61);
    bus_.Out(0x43, 0xB6);
    bus_.Out(0x42, static_cast<uint8_t>(kBeepDivisor));
    bus_.Out(0x42, static_cast<uint8_t>(kBeepDivisor >> 8));
    bus_.Out(0x61, static_cast<uint8_t>(gate | 0x03));
    bus_.Sleep(us);
    bus_.Out(0x61, static_cast<uint8_t>(gate & ~0x03));
}

// Timer tick: count, wrap at midnight, the user hook 1Ch, end of interrupt.
void Bios::Int08(Regs&) {
    constexpr uint32_t tickAt = Linear(bda::kSegment, bda::kTickCount);
    uint32_t ticks = mem_.Read32(tickAt) + 1;
    if (ticks >= Clock::kTicksPerDay) {
        ticks = 0;
        mem_.SetBda8(bda::kMidnight, 1);
    }
    mem_.Write32(tickAt, ticks);
    Regs user;
    bus_.Int(0x1C, user);
    bus_.Out(0x20, 0x20);
}

// Disk services. The drives' contents are DOS's business (it reads them from
// its Drive); what reaches here is the call itself, which reports success for
// the first hard disk so that the resident programs that hook it see the
// transfers.
void Bios::Int13(Regs& r) {
    constexpr uint8_t kHardDisk = 0x80;
    constexpr uint8_t kBadCommand = 0x01;
    switch (r.ah()) {
        case 0x00:  // reset
        case 0x02:  // read sectors: AL of them
        case 0x03:  // write sectors
            if (r.dl() == kHardDisk) {
                r.set_ah(0);
                r.set_carry(false);
                return;
            }
            break;
        default:
            bus_.Unmodelled("int 13h function " + Hex(r.ah()));
            break;
    }
    r.set_ah(kBadCommand);
    r.set_carry(true);
}

void Bios::Int1A(Regs& r) {
    constexpr uint32_t tickAt = Linear(bda::kSegment, bda::kTickCount);
    switch (r.ah()) {
        case 0x00: {  // read tick count; the midnight flag is cleared by reading it
            bus_.TimePolled();
            uint32_t ticks = mem_.Read32(tickAt);
            r.cx = static_cast<uint16_t>(ticks >> 16);
            r.dx = static_cast<uint16_t>(ticks);
            r.set_al(mem_.Bda8(bda::kMidnight));
            mem_.SetBda8(bda::kMidnight, 0);
            return;
        }
        case 0x01:  // set tick count
            mem_.Write32(tickAt, (static_cast<uint32_t>(r.cx) << 16) | r.dx);
            mem_.SetBda8(bda::kMidnight, 0);
            return;
        case 0x02: {  // real-time clock time, BCD
            uint64_t s = clock_.UsOfDay() / 1'000'000;
            r.set_ch(Bcd(static_cast<unsigned>(s / 3600)));
            r.set_cl(Bcd(static_cast<unsigned>(s / 60 % 60)));
            r.set_dh(Bcd(static_cast<unsigned>(s % 60)));
            r.set_dl(0);
            r.set_carry(false);
            return;
        }
        case 0x04: {  // real-time clock date, BCD: the clock keeps local time
            const CivilDate d = clock_.LocalDate();
            r.set_ch(Bcd(static_cast<unsigned>(d.year / 100)));
            r.set_cl(Bcd(static_cast<unsigned>(d.year % 100)));
            r.set_dh(Bcd(d.month));
            r.set_dl(Bcd(d.day));
            r.set_carry(false);
            return;
        }
        default:
            bus_.Unmodelled("int 1Ah function " + Hex(r.ah()));
            return;
    }
}

// Waits, as the BIOS's status loops do, until the port shows the line status
// and modem status bits asked for, or the port's time-out runs out. lsr gets
// the last line status read, with every error bit seen while waiting (each
// read clears them in the port).
bool Bios::WaitSerial(uint16_t base, uint8_t port, uint8_t lsrMask, uint8_t msrMask, uint8_t& lsr) {
    uint64_t limit = mem_.Bda8(static_cast<uint16_t>(kSerialTimeout + port)) * kTickUs;
    uint64_t start = clock_.NowUs();
    uint8_t errors = 0;
    for (;;) {
        uint8_t msr = bus_.In(static_cast<uint16_t>(base + kMsr));
        lsr = bus_.In(static_cast<uint16_t>(base + kLsr));
        errors = static_cast<uint8_t>(errors | (lsr & kLsrErrors));
        lsr = static_cast<uint8_t>(lsr | errors);
        if ((msr & msrMask) == msrMask && (lsr & lsrMask) == lsrMask) return true;
        if (clock_.NowUs() - start >= limit) return false;
        bus_.Yield();
    }
}

void Bios::Int14(Regs& r) {
    if (r.dx >= Uart::kPorts) return;
    uint8_t port = static_cast<uint8_t>(r.dx);
    uint16_t base = mem_.Bda16(static_cast<uint16_t>(bda::kSerialBase + 2 * port));
    if (base == 0) return;  // no such port: registers come back unchanged
    auto status = [&]() {
        r.set_ah(bus_.In(static_cast<uint16_t>(base + kLsr)));
        r.set_al(bus_.In(static_cast<uint16_t>(base + kMsr)));
    };
    switch (r.ah()) {
        case 0x00: {  // initialise: AL = baud (7-5), parity (4-3), stop bits (2), length (1-0)
            uint16_t divisor = kBaudDivisors[r.al() >> 5];
            bus_.Out(static_cast<uint16_t>(base + kLcr), 0x80);
            bus_.Out(static_cast<uint16_t>(base + kThr), static_cast<uint8_t>(divisor));
            bus_.Out(static_cast<uint16_t>(base + kIer), static_cast<uint8_t>(divisor >> 8));
            bus_.Out(static_cast<uint16_t>(base + kLcr), r.al() & 0x1F);
            bus_.Out(static_cast<uint16_t>(base + kIer), 0);
            status();
            return;
        }
        case 0x01: {  // send AL: raise DTR and RTS, wait for DSR, CTS and an empty holding register
            uint8_t ch = r.al();
            bus_.Out(static_cast<uint16_t>(base + kMcr), kMcrDtr | kMcrRts);
            uint8_t lsr = 0;
            bool ok = WaitSerial(base, port, kLsrThrEmpty, kMsrDsr | kMsrCts, lsr);
            if (ok) bus_.Out(static_cast<uint16_t>(base + kThr), ch);
            r.set_ah(ok ? lsr : static_cast<uint8_t>(lsr | kLsrTimeout));
            return;
        }
        case 0x02: {  // receive into AL: raise DTR, wait for DSR and a received byte
            bus_.Out(static_cast<uint16_t>(base + kMcr), kMcrDtr);
            uint8_t lsr = 0;
            if (!WaitSerial(base, port, kLsrDataReady, kMsrDsr, lsr)) {
                r.set_ah(static_cast<uint8_t>(lsr | kLsrTimeout));
                return;
            }
            r.set_al(bus_.In(static_cast<uint16_t>(base + kThr)));
            r.set_ah(lsr & kLsrErrors);
            return;
        }
        case 0x03:  // status: AH line status, AL modem status
            status();
            return;
        default:
            bus_.Unmodelled("int 14h function " + Hex(r.ah()));
            return;
    }
}

}  // namespace platform
