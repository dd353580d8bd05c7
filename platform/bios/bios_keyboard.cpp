// BIOS keyboard: interrupt 09h turns the scan codes at port 60h into the
// character/scan words of a US keyboard and keeps the shift state; interrupt
// 16h hands the words out of the ring buffer in the BIOS data area. The
// enhanced services (10h-12h) see every key of the 101-key keyboard; the old
// ones (00h-02h) see only keys an 84-key keyboard could make, in the form it
// made them.
#include <array>

#include "platform/bios/bios.h"
#include "platform/bios/bios_keys.h"
#include "platform/core/bus.h"

namespace platform {
using namespace bioskeys;

// --- Ring buffer: offsets in segment 40h; one slot always stays free. ---

bool Bios::BufferEmpty() const {
    return mem_.Bda16(bda::kKbdHead) == mem_.Bda16(bda::kKbdTail);
}

uint16_t Bios::PeekKey() const {
    return mem_.Bda16(mem_.Bda16(bda::kKbdHead));
}

void Bios::PopKey() {
    uint16_t head = static_cast<uint16_t>(mem_.Bda16(bda::kKbdHead) + 2);
    if (head >= mem_.Bda16(bda::kKbdBufEnd)) head = mem_.Bda16(bda::kKbdBufStart);
    mem_.SetBda16(bda::kKbdHead, head);
}

bool Bios::PushKey(uint16_t key) {
    uint16_t tail = mem_.Bda16(bda::kKbdTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= mem_.Bda16(bda::kKbdBufEnd)) next = mem_.Bda16(bda::kKbdBufStart);
    if (next == mem_.Bda16(bda::kKbdHead)) return false;  // full: the key is lost
    mem_.SetBda16(tail, key);
    mem_.SetBda16(bda::kKbdTail, next);
    return true;
}

// --- Interrupt 09h ---

// A typed key goes into the ring; when it is full the key is lost with a beep.
void Bios::StoreTyped(uint16_t key) {
    if (!PushKey(key)) Beep(kFullBeepUs);
}

void Bios::Int09(Regs&) {
    uint8_t code = bus_.In(0x60);
    // The keyboard intercept: a handler of interrupt 15h function 4Fh may change
    // the scan code in AL or clear the carry to make the BIOS ignore it.
    Regs hook;
    hook.ax = static_cast<uint16_t>(0x4F00 | code);
    hook.set_carry(true);
    bus_.Int(0x15, hook);
    bool paused = false;
    if (hook.carry()) {
        bool wasPaused = (mem_.Bda8(bda::kShiftFlags2) & kPaused) != 0;
        ScanCode(hook.al());
        paused = !wasPaused && (mem_.Bda8(bda::kShiftFlags2) & kPaused) != 0;
    }
    bus_.Out(0x20, 0x20);
    // Pause holds the program inside this interrupt until the next key, which a
    // host delivers while we wait. Without a host no key could ever come.
    if (paused && bus_.HasHost()) {
        while (mem_.Bda8(bda::kShiftFlags2) & kPaused) WaitForKeyboard();
    }
}

void Bios::ScanCode(uint8_t code) {
    Memory& mem = mem_;
    uint8_t f3 = mem.Bda8(bda::kKbdFlags3);
    if (e1Bytes_ > 0) {
        // Pause sends E1 1D 45 on press and E1 9D C5 at once after it.
        --e1Bytes_;
        if (e1Bytes_ == 0) {
            mem.SetBda8(bda::kKbdFlags3, static_cast<uint8_t>(f3 & ~kLastE1));
            if (code == kScanNum) {
                mem.SetBda8(bda::kShiftFlags2,
                            static_cast<uint8_t>(mem.Bda8(bda::kShiftFlags2) | kPaused));
            }
        }
        return;
    }
    if (code == 0xE0) {
        mem.SetBda8(bda::kKbdFlags3, static_cast<uint8_t>(f3 | kLastE0));
        return;
    }
    if (code == 0xE1) {
        mem.SetBda8(bda::kKbdFlags3, static_cast<uint8_t>(f3 | kLastE1));
        e1Bytes_ = 2;
        return;
    }
    bool extended = (f3 & kLastE0) != 0;
    mem.SetBda8(bda::kKbdFlags3, static_cast<uint8_t>(f3 & ~(kLastE0 | kLastE1)));
    uint8_t scan = code & 0x7F;
    if (code & 0x80) {
        BreakKey(scan, extended);
        return;
    }
    uint8_t f2 = mem.Bda8(bda::kShiftFlags2);
    if ((f2 & kPaused) && !IsShiftOrLock(scan)) {
        mem.SetBda8(bda::kShiftFlags2, static_cast<uint8_t>(f2 & ~kPaused));  // swallowed
        return;
    }
    MakeKey(scan, extended);
}

void Bios::UpdateLeds() {
    uint8_t flags = mem_.Bda8(bda::kShiftFlags);
    uint8_t leds = mem_.Bda8(bda::kKbdFlags4);
    mem_.SetBda8(bda::kKbdFlags4, static_cast<uint8_t>((leds & ~0x07) | ((flags >> 4) & 0x07)));
}

void Bios::CtrlBreak() {
    Memory& mem = mem_;
    mem.SetBda8(bda::kBreakFlag, static_cast<uint8_t>(mem.Bda8(bda::kBreakFlag) | 0x80));
    uint16_t start = mem.Bda16(bda::kKbdBufStart);
    mem.SetBda16(bda::kKbdHead, start);
    mem.SetBda16(bda::kKbdTail, start);
    Regs r;
    bus_.Int(0x1B, r);
    PushKey(0x0000);
}

void Bios::MakeKey(uint8_t scan, bool extended) {
    Memory& mem = mem_;
    uint8_t flags = mem.Bda8(bda::kShiftFlags);
    uint8_t f2 = mem.Bda8(bda::kShiftFlags2);
    uint8_t f3 = mem.Bda8(bda::kKbdFlags3);
    bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    bool ctrl = (flags & kCtrl) != 0;
    bool alt = (flags & kAlt) != 0;
    auto store = [&]() {
        mem.SetBda8(bda::kShiftFlags, flags);
        mem.SetBda8(bda::kShiftFlags2, f2);
        mem.SetBda8(bda::kKbdFlags3, f3);
    };
    // Toggles a lock or Insert once per press, not on typematic repeats.
    auto toggle = [&](uint8_t down, uint8_t on) {
        if (f2 & down) return false;
        f2 = static_cast<uint8_t>(f2 | down);
        flags = static_cast<uint8_t>(flags ^ on);
        return true;
    };
    if (scan == kScanDelete && ctrl && alt) {
        bus_.Unmodelled("Ctrl+Alt+Del restart");
        return;
    }

    uint16_t key = 0;
    if (extended) {
        switch (scan) {
            case kScanLeftShift:
            case kScanRightShift:
                return;  // the keyboard's own shift bracketing of a separate key
            case kScanCtrl:
                flags |= kCtrl;
                f3 |= kRightCtrlDown;
                store();
                return;
            case kScanAlt:
                flags |= kAlt;
                f3 |= kRightAltDown;
                store();
                return;
            case kScanScroll:  // Ctrl+Pause
                if (ctrl) CtrlBreak();
                return;
            case kScanPrintScreen:
                if (ctrl) {
                    StoreTyped(0x7200);
                } else {
                    Regs r;
                    bus_.Int(0x05, r);
                }
                return;
            default:
                break;
        }
        const ExtEntry* e = nullptr;
        for (const ExtEntry& x : kExtKeys) {
            if (x.scan == scan) e = &x;
        }
        if (e == nullptr) return;
        key = alt ? e->alt : ctrl ? e->ctrl : e->normal;
        if (key == 0x52E0) {
            if (!toggle(kInsertDown, kInsertOn)) return;
            store();
        }
        StoreTyped(key);
        return;
    }

    switch (scan) {
        case kScanLeftShift:
            flags |= kLeftShift;
            store();
            return;
        case kScanRightShift:
            flags |= kRightShift;
            store();
            return;
        case kScanCtrl:
            flags |= kCtrl;
            f2 |= kLeftCtrlDown;
            store();
            return;
        case kScanAlt:
            flags |= kAlt;
            f2 |= kLeftAltDown;
            store();
            return;
        case kScanCaps:
            if (toggle(kCapsDown, kCapsOn)) {
                store();
                UpdateLeds();
            }
            return;
        case kScanNum:
            if (toggle(kNumDown, kNumOn)) {
                store();
                UpdateLeds();
            }
            return;
        case kScanScroll:
            if (ctrl) {
                CtrlBreak();  // the 84-key keyboard's Break
                return;
            }
            if (toggle(kScrollDown, kScrollOn)) {
                store();
                UpdateLeds();
            }
            return;
        case kScanSysReq:
            if (!(f2 & kSysReqDown)) {
                f2 |= kSysReqDown;
                store();
                Regs r;
                r.ax = 0x8500;
                bus_.Int(0x15, r);
            }
            return;
        default:
            break;
    }
    if (scan >= kKeys.size()) return;
    const Entry& e = kKeys[scan];
    switch (e.kind) {
        case Kind::kNone:
            return;
        case Kind::kLetter:
            key = alt                                   ? e.alt
                  : ctrl                                ? e.ctrl
                  : (shift != ((flags & kCapsOn) != 0)) ? e.shift
                                                        : e.normal;
            break;
        case Kind::kKeypad:
            if (alt) {
                int digit = KeypadDigit(scan);
                if (digit >= 0) {
                    uint8_t n = mem.Bda8(kAltKeypad);
                    mem.SetBda8(kAltKeypad, static_cast<uint8_t>(n * 10 + digit));
                }
                return;
            }
            key = ctrl ? e.ctrl : (shift != ((flags & kNumOn) != 0)) ? e.shift : e.normal;
            break;
        case Kind::kKey:
            key = alt ? e.alt : ctrl ? e.ctrl : shift ? e.shift : e.normal;
            break;
    }
    if (key == 0) return;
    if (scan == kScanInsert && key == 0x5200) {
        if (!toggle(kInsertDown, kInsertOn)) return;
        store();
    }
    StoreTyped(key);
}

void Bios::BreakKey(uint8_t scan, bool extended) {
    Memory& mem = mem_;
    uint8_t flags = mem.Bda8(bda::kShiftFlags);
    uint8_t f2 = mem.Bda8(bda::kShiftFlags2);
    uint8_t f3 = mem.Bda8(bda::kKbdFlags3);
    bool altReleased = false;
    switch (scan) {
        case kScanLeftShift:
            if (!extended) flags &= static_cast<uint8_t>(~kLeftShift);
            break;
        case kScanRightShift:
            if (!extended) flags &= static_cast<uint8_t>(~kRightShift);
            break;
        case kScanCtrl:
            if (extended) {
                f3 &= static_cast<uint8_t>(~kRightCtrlDown);
            } else {
                f2 &= static_cast<uint8_t>(~kLeftCtrlDown);
            }
            break;
        case kScanAlt:
            if (extended) {
                f3 &= static_cast<uint8_t>(~kRightAltDown);
            } else {
                f2 &= static_cast<uint8_t>(~kLeftAltDown);
            }
            altReleased = true;
            break;
        case kScanCaps:
            f2 &= static_cast<uint8_t>(~kCapsDown);
            break;
        case kScanNum:
            f2 &= static_cast<uint8_t>(~kNumDown);
            break;
        case kScanScroll:
            f2 &= static_cast<uint8_t>(~kScrollDown);
            break;
        case kScanInsert:
            f2 &= static_cast<uint8_t>(~kInsertDown);
            break;
        case kScanSysReq:
            if (f2 & kSysReqDown) {
                f2 &= static_cast<uint8_t>(~kSysReqDown);
                mem.SetBda8(bda::kShiftFlags2, f2);
                Regs r;
                r.ax = 0x8501;
                bus_.Int(0x15, r);
            }
            break;
        default:
            return;
    }
    // Ctrl and Alt in 0017h stay set while either key of the pair is down.
    flags = static_cast<uint8_t>(flags & ~(kCtrl | kAlt));
    if ((f2 & kLeftCtrlDown) || (f3 & kRightCtrlDown)) flags |= kCtrl;
    if ((f2 & kLeftAltDown) || (f3 & kRightAltDown)) flags |= kAlt;
    mem.SetBda8(bda::kShiftFlags, flags);
    mem.SetBda8(bda::kShiftFlags2, f2);
    mem.SetBda8(bda::kKbdFlags3, f3);
    if (altReleased) {
        uint8_t n = mem.Bda8(kAltKeypad);
        mem.SetBda8(kAltKeypad, 0);
        if (n != 0) StoreTyped(n);  // the typed character code, scan code 0
    }
}

// --- Interrupt 16h ---

// One pass of a wait for a key. A key can only come with the host's next turn,
// so in real time the wait idles until then instead of spinning on a core;
// a virtual clock moves by one poll, as before.
void Bios::WaitForKeyboard() {
    bus_.WaitForInput();
}

void Bios::Int16(Regs& r) {
    Memory& mem = mem_;
    switch (r.ah()) {
        case 0x00:  // wait for a key and take it
        case 0x10: {
            bool enhanced = r.ah() == 0x10;
            for (;;) {
                while (BufferEmpty()) WaitForKeyboard();
                uint16_t key = PeekKey();
                PopKey();
                if (Translate(key, enhanced)) {
                    r.ax = key;
                    return;
                }
            }
        }
        case 0x01:  // is a key waiting? ZF clear and AX = the key, which stays
        case 0x11: {
            bool enhanced = r.ah() == 0x11;
            bus_.Yield();
            while (!BufferEmpty()) {
                uint16_t key = PeekKey();
                if (Translate(key, enhanced)) {
                    r.ax = key;
                    r.set_zero(false);
                    return;
                }
                PopKey();  // a key this service cannot report is removed
            }
            r.set_zero(true);
            return;
        }
        case 0x02:  // shift flags
            bus_.Yield();
            r.set_al(mem.Bda8(bda::kShiftFlags));
            return;
        case 0x12: {  // extended shift flags
            bus_.Yield();
            uint8_t f2 = mem.Bda8(bda::kShiftFlags2);
            uint8_t f3 = mem.Bda8(bda::kKbdFlags3);
            uint8_t ah = static_cast<uint8_t>((f2 & (kLeftCtrlDown | kLeftAltDown)) |
                                              (f3 & (kRightCtrlDown | kRightAltDown)) |
                                              (f2 & (kScrollDown | kNumDown | kCapsDown)));
            if (f2 & kSysReqDown) ah |= 0x80;
            r.set_al(mem.Bda8(bda::kShiftFlags));
            r.set_ah(ah);
            return;
        }
        case 0x03:  // typematic rate: the host's key repeat stands
            return;
        case 0x05:  // store CX as if typed; AL = 1 when the buffer is full
            r.set_al(PushKey(r.cx) ? 0 : 1);
            return;
        case 0x0A:  // keyboard identification
            r.bx = (mem.Bda8(bda::kKbdFlags3) & kEnhancedPresent) ? 0x41AB : 0x0000;
            return;
        default:
            bus_.Unmodelled("int 16h function " + Hex(r.ah()));
            return;
    }
}

}  // namespace platform
