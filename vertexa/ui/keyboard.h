// Keys as the toolkit and its programs see them: one 32-bit key code per key,
// read through the BIOS keyboard service with the state of Shift, Ctrl and Alt
// added. Knows the BIOS calls and the data byte that tells which keyboard is
// fitted; knows nothing of widgets or of what a key means to a program.
#pragma once

#include <cstdint>

namespace platform {
class Pc;
}

namespace vertexa {

// Bits of a key code above the BIOS word (character low, scan code high).
namespace keycode {
constexpr int32_t kShift = 0x40000;
constexpr int32_t kCtrl = 0x80000;
constexpr int32_t kAlt = 0x100000;

constexpr int32_t kEsc = 0x011b;
constexpr int32_t kBackspace = 0x0e08;
constexpr int32_t kTab = 0x0f09;
constexpr int32_t kShiftTab = 0x40f00;
constexpr int32_t kEnter = 0x1c0d;
constexpr int32_t kKeypadEnter = 0xe00d;
constexpr int32_t kSpace = 0x3920;
constexpr int32_t kUp = 0x4800;
constexpr int32_t kDown = 0x5000;
constexpr int32_t kLeft = 0x4b00;
constexpr int32_t kRight = 0x4d00;
constexpr int32_t kSeparateLeft = 0x4be0;
constexpr int32_t kPageUp = 0x4900;
constexpr int32_t kPageDown = 0x5100;
constexpr int32_t kF1 = 0x3b00;
constexpr int32_t kF11 = 0x8500;
}  // namespace keycode

// The key code of one BIOS key word under the given modifier bits (0x400 Shift,
// 0x800 Ctrl, 0x1000 Alt): a digit, letter or punctuation character comes as
// the character alone; every other key keeps scan code, character and modifiers.
int32_t ReduceKey(uint16_t biosKey, uint16_t modifiers);

class Keyboard {
  public:
    static constexpr uint16_t kShiftHeld = 0x400;
    static constexpr uint16_t kCtrlHeld = 0x800;
    static constexpr uint16_t kAltHeld = 0x1000;

    explicit Keyboard(platform::Pc& m) : m_(m) {}

    // 1 when a key is waiting; also takes the modifiers from the shift flags.
    int16_t hasKey();
    // Reads one key, throws away any type-ahead behind it, and makes its code the
    // pending one. Uses the modifiers of the last hasKey; call that first.
    int32_t read();

    uint16_t raw = 0;        // last BIOS key word
    uint16_t modifiers = 0;  // modifier bits as found by the last hasKey
    int32_t pending = 0;     // code of the last key read; 0 when none is pending

  private:
    bool Enhanced();
    bool KeyWaiting();
    uint16_t ReadBiosKey();

    platform::Pc& m_;
};

}  // namespace vertexa
