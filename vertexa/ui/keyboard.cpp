// Key reading through interrupt 16h and the reduction of keys to key codes.
#include "vertexa/ui/keyboard.h"

#include "platform/pc.h"

namespace vertexa {

namespace {
// Interrupt 16h functions: plain set and the enhanced (101/102-key) set.
constexpr uint8_t kReadKey = 0x00, kKeyWaiting = 0x01, kShiftState = 0x02;
constexpr uint8_t kEnhancedOffset = 0x10;
// BIOS data byte 0040:0096, bit 4: an enhanced keyboard is fitted.
constexpr uint8_t kEnhancedKeyboard = 0x10;
// Shift-flag bits of 0040:0017 as function 02h/12h returns them in AL.
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;

bool IsPlainCharacter(uint8_t c) {
    return c > 0x20 && c < 0x7F;  // digits, letters and punctuation
}
}  // namespace

int32_t ReduceKey(uint16_t biosKey, uint16_t modifiers) {
    uint8_t c = static_cast<uint8_t>(biosKey & 0xFF);
    if (IsPlainCharacter(c)) return c;
    return static_cast<int32_t>(modifiers) * 256 | biosKey;
}

bool Keyboard::Enhanced() {
    return (m_.Read8(platform::bda::kSegment, platform::bda::kKbdFlags3) & kEnhancedKeyboard) != 0;
}

bool Keyboard::KeyWaiting() {
    platform::Regs r;
    r.set_ah(static_cast<uint8_t>(kKeyWaiting + (Enhanced() ? kEnhancedOffset : 0)));
    m_.Int(0x16, r);
    return !r.zero();
}

uint16_t Keyboard::ReadBiosKey() {
    platform::Regs r;
    r.set_ah(static_cast<uint8_t>(kReadKey + (Enhanced() ? kEnhancedOffset : 0)));
    m_.Int(0x16, r);
    return r.ax;
}

int16_t Keyboard::hasKey() {
    bool waiting = KeyWaiting();
    platform::Regs r;
    r.set_ah(static_cast<uint8_t>(kShiftState + (Enhanced() ? kEnhancedOffset : 0)));
    m_.Int(0x16, r);
    uint8_t flags = r.al();
    modifiers = 0;
    if (flags & (kRightShift | kLeftShift)) modifiers |= kShiftHeld;
    if (flags & kCtrl) modifiers |= kCtrlHeld;
    if (flags & kAlt) modifiers |= kAltHeld;
    return waiting ? 1 : 0;
}

int32_t Keyboard::read() {
    raw = ReadBiosKey();
    while (KeyWaiting()) ReadBiosKey();
    pending = ReduceKey(raw, modifiers);
    return pending;
}

}  // namespace vertexa
