// The parts of DOS that are not files: break checking and int 23h, console
// input through the BIOS keyboard services, console output to a log, the
// multiplex chain, date and time from the clock, and termination (the register
// interface is in dos_int21.cpp). It knows nothing of the drive beyond what the
// file functions report.
#include "platform/dos/dos.h"

#include <algorithm>
#include <vector>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
constexpr uint8_t kCtrlC = 0x03;
}  // namespace

Dos::Dos(Bus& bus, Memory& memory, const Clock& clock, std::shared_ptr<Drive> driveC)
    : bus_(bus), mem_(memory), clock_(clock), drive_(std::move(driveC)) {
    InitMemory();
    ResetHandles();
}

Dos::~Dos() = default;

// ---- break ----------------------------------------------------------------

void Dos::Int1B(Regs&) {
    breakPending_ = true;
}

void Dos::Int20(Regs&) {
    Terminate(0);
}

// DispatchBreak reads the carry flag after int 23h: set ends the program, clear lets the
// interrupted call go on.
void Dos::Int23(Regs& r) {
    r.set_carry(true);  // the default: end the program
}

void Dos::Int24(Regs& r) {
    r.set_al(3);  // fail the call that met the error
}

void Dos::FlushKeyboard() {
    pendingScan_.reset();
    for (int guard = 0; guard < 64; ++guard) {
        Regs r;
        r.set_ah(0x01);
        r.set_zero(true);
        bus_.Int(0x16, r);
        if (r.zero()) return;
        Regs take;
        bus_.Int(0x16, take);  // AH 00h
    }
}

void Dos::DispatchBreak() {
    ++breaks_;
    ConsoleWrite("^C\r\n");
    Regs r;  // carry clear: a handler that leaves it so lets the program go on
    bus_.Int(0x23, r);
    if (r.carry()) Terminate(0);
}

void Dos::CheckBreak() {
    if (breakPending_) {
        breakPending_ = false;
        FlushKeyboard();
        DispatchBreak();
        return;
    }
    Regs r;
    r.set_ah(0x01);
    r.set_zero(true);
    bus_.Int(0x16, r);
    if (!r.zero() && r.al() == kCtrlC) {
        Regs take;
        bus_.Int(0x16, take);
        DispatchBreak();
    }
}

// ---- console ---------------------------------------------------------------

bool Dos::KeyAvailable() {
    bus_.Yield();
    CheckBreak();
    if (pendingScan_) return true;
    Regs r;
    r.set_ah(0x01);
    r.set_zero(true);
    bus_.Int(0x16, r);
    return !r.zero();
}

uint8_t Dos::ReadKey(bool checkBreak) {
    if (pendingScan_) {
        uint8_t scan = *pendingScan_;
        pendingScan_.reset();
        return scan;
    }
    for (;;) {
        if (checkBreak) CheckBreak();
        // Polls the BIOS, and between polls calls int 28h: DOS is busy but
        // idle, a time when a resident program may use it.
        Regs peek;
        peek.set_ah(0x01);
        peek.set_zero(true);
        bus_.Int(0x16, peek);
        if (peek.zero()) {
            Regs idle;
            bus_.Int(0x28, idle);
            if (!clock_.IsVirtual()) bus_.Sleep(Bus::kServiceUs);
            continue;
        }
        Regs r;  // AH 00h: takes the key that is there
        bus_.Int(0x16, r);
        if (checkBreak && (breakPending_ || r.al() == kCtrlC)) {
            breakPending_ = false;
            FlushKeyboard();
            DispatchBreak();
            continue;
        }
        if (r.al() == 0) pendingScan_ = r.ah();
        return r.al();
    }
}

// Reads and echoes a line until Enter. The capacity includes the carriage return that the caller
// adds, so the returned text is at most capacity - 1 characters long; a capacity of 0 returns at
// once without reading a key.
std::string Dos::ReadLine(uint8_t capacity) {
    constexpr uint8_t kBackspace = 0x08, kEnter = 0x0D, kEsc = 0x1B, kBell = 0x07;
    std::string line;
    if (capacity == 0) return line;
    for (;;) {
        // ReadKey handles a break inside itself and then returns a later key, so comparing the
        // counter is how this loop finds out that the text typed so far was abandoned.
        const uint32_t breaksBefore = breaks_;
        uint8_t c = ReadKey(true);
        if (breaks_ != breaksBefore) line.clear();  // ^C and a new line were echoed
        if (c == 0) {
            ReadKey(false);  // the scan code of a key without a character
            continue;
        }
        switch (c) {
            case kEnter:
                ConsoleWrite("\r");
                return line;
            case kBackspace:
                if (!line.empty()) {
                    // A control character was shown as two cells.
                    bool control = static_cast<uint8_t>(line.back()) < 0x20;
                    ConsoleWrite(control ? "\b\b  \b\b" : "\b \b");
                    line.pop_back();
                }
                continue;
            case kEsc:
                // Esc leaves the old text on the screen, marks it with a backslash and starts over
                // on the next line.
                ConsoleWrite("\\\r\n");
                line.clear();
                continue;
            default:
                break;
        }
        // Keeps one place for the carriage return. With capacity 5 the fifth character only rings
        // the bell, and with capacity 1 the line can only be empty.
        if (line.size() + 1 >= capacity) {
            ConsoleWrite(std::string(1, static_cast<char>(kBell)));
            continue;
        }
        line += static_cast<char>(c);
        if (c < 0x20) {
            // Control characters are shown as a caret and a letter, so 01h appears as ^A. The line
            // itself keeps the single byte, which is why backspace has to erase two cells for it.
            ConsoleWrite(std::string{'^', static_cast<char>(c + 0x40)});
        } else {
            ConsoleWrite(std::string(1, static_cast<char>(c)));
        }
    }
}

void Dos::ConsoleWrite(std::string_view text) {
    console_.append(text);
    if (sink_ != nullptr) sink_->Write(text);
    ConsoleToScreen(text);
}

// The BIOS's teletype covers the text modes only; a graphics program's console
// output stays in the log and the sink.
void Dos::ConsoleToScreen(std::string_view text) {
    const uint8_t mode = mem_.Bda8(bda::kVideoMode);
    if (mode > 0x03 && mode != 0x07) return;
    const uint8_t page = mem_.Bda8(bda::kActivePage);
    auto teletype = [&](char c) {
        Regs r;
        r.set_ah(0x0E);
        r.set_al(static_cast<uint8_t>(c));
        r.set_bh(page);
        bus_.Int(0x10, r);
    };
    for (char c : text) {
        if (c != '\t') {
            teletype(c);
            continue;
        }
        uint16_t pos = mem_.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
        int spaces = 8 - (pos & 0xFF) % 8;
        for (int i = 0; i < spaces; ++i) teletype(' ');
    }
}

// ---- multiplex -----------------------------------------------------------------

void Dos::Int2F(Regs& r) {
    // The end of the multiplex chain: nobody answered.
    switch (r.ax) {
        case kStartBroadcast:  // CX stays 0: no one objects to the start
        case kEndBroadcast:
            return;
        default:
            break;
    }
    if (r.al() == 0x00) return;  // an installation check: AL 0, not installed
    bus_.Unmodelled("int 2Fh function " + Hex(r.ax));
}

Regs Dos::BroadcastStart(uint16_t version, bool standardMode) {
    Regs r;
    r.ax = kStartBroadcast;
    r.dx = standardMode ? 0x0001 : 0x0000;  // bit 0 set: standard mode
    r.di = version;
    bus_.Int(0x2F, r);
    return r;
}

void Dos::BroadcastEnd(bool standardMode) {
    Regs r;
    r.ax = kEndBroadcast;
    r.dx = standardMode ? 0x0001 : 0x0000;
    bus_.Int(0x2F, r);
}

// ---- date, time, termination -----------------------------------------------

Dos::Date Dos::GetDate() const {
    const CivilDate d = clock_.LocalDate();
    return {static_cast<uint16_t>(d.year), static_cast<uint8_t>(d.month),
            static_cast<uint8_t>(d.day), static_cast<uint8_t>(d.weekday)};
}

Dos::Time Dos::GetTime() const {
    uint64_t us = clock_.UsOfDay();
    uint64_t s = us / 1'000'000;
    return {static_cast<uint8_t>(s / 3600), static_cast<uint8_t>(s / 60 % 60),
            static_cast<uint8_t>(s % 60), static_cast<uint8_t>(us % 1'000'000 / 10'000)};
}

// Does not return: it throws ProgramExit, and callers such as functions 00h and 4Ch in Int21 rely
// on that to leave their switch case. Files are closed and the termination is counted only when
// running_ is empty.
void Dos::Terminate(uint8_t code) {
    search_.reset();
    pendingScan_.reset();
    // A child's files close when exec has its run-time library flushed.
    if (running_.empty()) {
        CloseAllFiles();
        ++terminations_;
    }
    throw ProgramExit{code};
}

// Ends the program like Terminate but closes no files and counts no termination. The exception
// carries the resident flag and the number of paragraphs to keep.
void Dos::StayResident(uint8_t code, uint16_t paragraphs) {
    search_.reset();
    pendingScan_.reset();
    throw ProgramExit{code, true, paragraphs};
}

}  // namespace platform
