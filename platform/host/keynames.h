// Names of PC keys and their set-1 scan codes, shared by the script parser and the
// window host: key names as scripts write them ("ESC", "Shift+F1", "UP.E0"),
// characters as a US keyboard types them, and USB HID keyboard usages (the
// numbering SDL scancodes use) to PC keys. It also delivers a key stroke to a
// Machine. It knows nothing of SDL, scripts or files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Machine;
}

namespace platform::host {

// One physical key: its set-1 make code and whether the keyboard sends E0 before it
// (the separate cursor block, Insert/Delete/Home/End/PgUp/PgDn, keypad Enter and
// keypad /, right Ctrl and right Alt of the 101-key keyboard).
struct PcKey {
    uint8_t scan = 0;
    bool extended = false;
    bool operator==(const PcKey&) const = default;
};

// A key with the modifiers held around it.
struct KeyChord {
    PcKey key;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool operator==(const KeyChord&) const = default;
};

namespace scan {
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kAlt = 0x38;
}  // namespace scan

// Parses a key name: an optional chain of "Shift+", "Ctrl+", "Alt+" (any order,
// any case) and then one key. A key is a named key (ESC, ENTER, TAB, SPACE,
// BACKSPACE, UP, DOWN, LEFT, RIGHT, PGUP, PGDN, HOME, END, INS, DEL, F1-F12,
// KP0-KP9, KP., KP+, KP-, KP*, KP/, KPENTER, SHIFT, RSHIFT, CTRL, ALT, CAPSLOCK,
// NUMLOCK, SCROLLLOCK, and BREAK: the E0 46 the Pause key sends with Ctrl held;
// any case), optionally with ".E0" for the 101-key keyboard's separate key of
// the same name (UP.E0, ENTER.E0 = keypad Enter, /.E0 = keypad /, CTRL.E0 and
// ALT.E0 the right ones), or one character. A letter names its key whatever its
// case (Shift only by prefix); any other character is the key that types it on
// a US layout, with Shift added where it needs one ("!" is Shift+1). Without
// ".E0", UP, HOME etc. are the keypad keys (the 84-key keyboard's only ones).
// Returns nothing and sets *error for a name it does not know.
std::optional<KeyChord> ParseKeyName(std::string_view name, std::string* error);

// The key and Shift state that type an ASCII character on a US layout (space,
// tab and printable characters); nothing for other characters.
std::optional<KeyChord> KeyForCharacter(char c);

// The PC key behind a USB HID keyboard usage (SDL_Scancode values are these);
// nothing for keys a PC keyboard of the time did not have.
std::optional<PcKey> KeyForUsbUsage(int usage);

// The modifier keys a chord holds, in the order they go down: left Shift, left
// Ctrl, left Alt.
std::vector<PcKey> ModifierKeys(const KeyChord& chord);

// Presses and releases a chord at one instant: modifier makes, key make, key
// break, modifier breaks in reverse order.
void PressChord(Machine& m, const KeyChord& chord);

}  // namespace platform::host
