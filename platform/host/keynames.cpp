// Key name, character and USB usage tables of the PC keyboard (set-1 scan codes).
#include "platform/host/keynames.h"

#include <array>
#include <cctype>

#include "platform/machine.h"

namespace platform::host {

namespace {

// Turns key names, typed characters and USB usage numbers into set-1 keys, and plays a chord into
// a Machine as makes and breaks. ParseKeyName peels modifier prefixes and an .E0 suffix off the
// text, then sends a single character through KeyForCharacter and anything longer through the
// named table. KeyForUsbUsage indexes two arrays directly and shares no code with the name path.
// The tables are constant and no state is kept between calls, so lookups can come in any order. A
// scan code of 0 marks a missing key only in the USB tables.
struct NamedKey {
    std::string_view name;
    uint8_t scan;
    bool extended;  // the name itself means the E0 key
    bool e0Twin;    // NAME.E0 is the separate key of the 101-key keyboard
};

// BREAK is the E0 46 the Pause key sends while Ctrl is down; alone it means nothing.
constexpr std::array kNamedKeys = {
    NamedKey{"ESC", 0x01, false, false},     NamedKey{"BACKSPACE", 0x0E, false, false},
    NamedKey{"TAB", 0x0F, false, false},     NamedKey{"ENTER", 0x1C, false, true},
    NamedKey{"CTRL", 0x1D, false, true},     NamedKey{"SHIFT", 0x2A, false, false},
    NamedKey{"RSHIFT", 0x36, false, false},  NamedKey{"ALT", 0x38, false, true},
    NamedKey{"SPACE", 0x39, false, false},   NamedKey{"CAPSLOCK", 0x3A, false, false},
    NamedKey{"F1", 0x3B, false, false},      NamedKey{"F2", 0x3C, false, false},
    NamedKey{"F3", 0x3D, false, false},      NamedKey{"F4", 0x3E, false, false},
    NamedKey{"F5", 0x3F, false, false},      NamedKey{"F6", 0x40, false, false},
    NamedKey{"F7", 0x41, false, false},      NamedKey{"F8", 0x42, false, false},
    NamedKey{"F9", 0x43, false, false},      NamedKey{"F10", 0x44, false, false},
    NamedKey{"NUMLOCK", 0x45, false, false}, NamedKey{"SCROLLLOCK", 0x46, false, false},
    NamedKey{"HOME", 0x47, false, true},     NamedKey{"UP", 0x48, false, true},
    NamedKey{"PGUP", 0x49, false, true},     NamedKey{"LEFT", 0x4B, false, true},
    NamedKey{"RIGHT", 0x4D, false, true},    NamedKey{"END", 0x4F, false, true},
    NamedKey{"DOWN", 0x50, false, true},     NamedKey{"PGDN", 0x51, false, true},
    NamedKey{"INS", 0x52, false, true},      NamedKey{"DEL", 0x53, false, true},
    NamedKey{"F11", 0x57, false, false},     NamedKey{"F12", 0x58, false, false},
    NamedKey{"KP7", 0x47, false, false},     NamedKey{"KP8", 0x48, false, false},
    NamedKey{"KP9", 0x49, false, false},     NamedKey{"KP-", 0x4A, false, false},
    NamedKey{"KP4", 0x4B, false, false},     NamedKey{"KP5", 0x4C, false, false},
    NamedKey{"KP6", 0x4D, false, false},     NamedKey{"KP+", 0x4E, false, false},
    NamedKey{"KP1", 0x4F, false, false},     NamedKey{"KP2", 0x50, false, false},
    NamedKey{"KP3", 0x51, false, false},     NamedKey{"KP0", 0x52, false, false},
    NamedKey{"KP.", 0x53, false, false},     NamedKey{"KP*", 0x37, false, false},
    NamedKey{"KP/", 0x35, true, false},      NamedKey{"KPENTER", 0x1C, true, false},
    NamedKey{"BREAK", 0x46, true, false},
};

// The main block of a US keyboard: each key's unshifted and shifted character.
struct CharKey {
    // Tested before shifted, so space and tab, which have the same character in both fields, come
    // out without Shift.
    char plain;
    char shifted;
    uint8_t scan;
};

// Only main block keys stand here, so '7' gives 0x08 and never the keypad's 0x47; keypad keys are
// reached by name, such as KP7.
constexpr std::array kCharKeys = {
    CharKey{'`', '~', 0x29},   CharKey{'1', '!', 0x02},  CharKey{'2', '@', 0x03},
    CharKey{'3', '#', 0x04},   CharKey{'4', '$', 0x05},  CharKey{'5', '%', 0x06},
    CharKey{'6', '^', 0x07},   CharKey{'7', '&', 0x08},  CharKey{'8', '*', 0x09},
    CharKey{'9', '(', 0x0A},   CharKey{'0', ')', 0x0B},  CharKey{'-', '_', 0x0C},
    CharKey{'=', '+', 0x0D},   CharKey{'q', 'Q', 0x10},  CharKey{'w', 'W', 0x11},
    CharKey{'e', 'E', 0x12},   CharKey{'r', 'R', 0x13},  CharKey{'t', 'T', 0x14},
    CharKey{'y', 'Y', 0x15},   CharKey{'u', 'U', 0x16},  CharKey{'i', 'I', 0x17},
    CharKey{'o', 'O', 0x18},   CharKey{'p', 'P', 0x19},  CharKey{'[', '{', 0x1A},
    CharKey{']', '}', 0x1B},   CharKey{'\\', '|', 0x2B}, CharKey{'a', 'A', 0x1E},
    CharKey{'s', 'S', 0x1F},   CharKey{'d', 'D', 0x20},  CharKey{'f', 'F', 0x21},
    CharKey{'g', 'G', 0x22},   CharKey{'h', 'H', 0x23},  CharKey{'j', 'J', 0x24},
    CharKey{'k', 'K', 0x25},   CharKey{'l', 'L', 0x26},  CharKey{';', ':', 0x27},
    CharKey{'\'', '"', 0x28},  CharKey{'z', 'Z', 0x2C},  CharKey{'x', 'X', 0x2D},
    CharKey{'c', 'C', 0x2E},   CharKey{'v', 'V', 0x2F},  CharKey{'b', 'B', 0x30},
    CharKey{'n', 'N', 0x31},   CharKey{'m', 'M', 0x32},  CharKey{',', '<', 0x33},
    CharKey{'.', '>', 0x34},   CharKey{'/', '?', 0x35},  CharKey{' ', ' ', 0x39},
    CharKey{'\t', '\t', 0x0F},
};

// USB HID keyboard page usages 0 .. 0x67 to set-1 keys; scan 0: no PC key.
constexpr PcKey N{0, false};
// Builds a key sent without the E0 prefix, which for codes such as 0x47 to 0x53 means the keypad
// key.
constexpr PcKey K(uint8_t s) {
    return PcKey{s, false};
}
// Builds a key sent with the E0 prefix: E(0x48) is the separate Up arrow, while K(0x48) is keypad
// 8.
constexpr PcKey E(uint8_t s) {
    return PcKey{s, true};
}
// The position is the usage number, so an entry may be changed but not inserted or dropped without
// shifting all that follow. Usage 0x04 is the fifth entry, K(0x1E), the A key. Usages 0x31 and
// 0x32 both lead to 0x2B, so the table cannot be inverted into a unique usage for each key.
constexpr std::array<PcKey, 0x68> kUsbKeys = {
    N,       N,       N,       N,       K(0x1E), K(0x30), K(0x2E), K(0x20),  // 00 .. 07
    K(0x12), K(0x21), K(0x22), K(0x23), K(0x17), K(0x24), K(0x25), K(0x26),  // 08 .. 0F
    K(0x32), K(0x31), K(0x18), K(0x19), K(0x10), K(0x13), K(0x1F), K(0x14),  // 10 .. 17
    K(0x16), K(0x2F), K(0x11), K(0x2D), K(0x15), K(0x2C), K(0x02), K(0x03),  // 18 .. 1F
    K(0x04), K(0x05), K(0x06), K(0x07), K(0x08), K(0x09), K(0x0A), K(0x0B),  // 20 .. 27
    K(0x1C), K(0x01), K(0x0E), K(0x0F), K(0x39), K(0x0C), K(0x0D), K(0x1A),  // 28 .. 2F
    K(0x1B), K(0x2B), K(0x2B), K(0x27), K(0x28), K(0x29), K(0x33), K(0x34),  // 30 .. 37
    K(0x35), K(0x3A), K(0x3B), K(0x3C), K(0x3D), K(0x3E), K(0x3F), K(0x40),  // 38 .. 3F
    K(0x41), K(0x42), K(0x43), K(0x44), K(0x57), K(0x58), N,       K(0x46),  // 40 .. 47
    N,       E(0x52), E(0x47), E(0x49), E(0x53), E(0x4F), E(0x51), E(0x4D),  // 48 .. 4F
    E(0x4B), E(0x50), E(0x48), K(0x45), E(0x35), K(0x37), K(0x4A), K(0x4E),  // 50 .. 57
    E(0x1C), K(0x4F), K(0x50), K(0x51), K(0x4B), K(0x4C), K(0x4D), K(0x47),  // 58 .. 5F
    K(0x48), K(0x49), K(0x52), K(0x53), K(0x56), N,       N,       N,        // 60 .. 67
};
// Modifier usages E0h .. E7h: left Ctrl, Shift, Alt, GUI, then the right ones.
constexpr std::array<PcKey, 8> kUsbModifiers = {K(0x1D), K(0x2A), K(0x38), N,
                                                E(0x1D), K(0x36), E(0x38), N};

// The casts to unsigned char matter because std::toupper is undefined for negative values other
// than EOF, which a plain char above 0x7F may become.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The size test has to come first: with a shorter string the subtraction would wrap around and
// substr would throw.
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// Takes the first entry that holds the character in either column; a match in the shifted column
// sets Shift. '1' gives scan 0x02 alone and '!' gives 0x02 with Shift.
std::optional<KeyChord> KeyForCharacter(char c) {
    for (const CharKey& k : kCharKeys) {
        if (c == k.plain) return KeyChord{PcKey{k.scan, false}, false, false, false};
        if (c == k.shifted) return KeyChord{PcKey{k.scan, false}, true, false, false};
    }
    return std::nullopt;
}

// Modifiers collect in chord while rest shrinks from both ends until only the key itself is left.
// "Ctrl+UP.E0" sets ctrl, leaves "UP.E0", drops the suffix and ends as scan 0x48 with E0.
std::optional<KeyChord> ParseKeyName(std::string_view name, std::string* error) {
    KeyChord chord;
    std::string_view rest = name;
    // Modifier prefixes; a '+' that is the whole rest or its last character is a key.
    for (;;) {
        size_t plus = rest.find('+');
        // This is what keeps '+' usable as a key: "Shift++" loses its prefix and leaves "+", where
        // the sign is at position 0, and "KP+" stops because the sign is last. It also means that
        // a removed prefix always leaves at least one character.
        if (plus == std::string_view::npos || plus == 0 || plus + 1 == rest.size()) break;
        std::string_view mod = rest.substr(0, plus);
        if (EqualsIgnoreCase(mod, "Shift")) {
            chord.shift = true;
        } else if (EqualsIgnoreCase(mod, "Ctrl")) {
            chord.ctrl = true;
        } else if (EqualsIgnoreCase(mod, "Alt")) {
            chord.alt = true;
        } else {
            // Text before a '+' that is no modifier is left in place for the lookups below.
            // "KP+.E0" stops here, and is then refused because KP+ has no E0 twin.
            break;
        }
        rest = rest.substr(plus + 1);
    }

    // Quotes the whole name as given, prefixes included, since rest may already be cut down.
    auto unknown = [&]() -> std::optional<KeyChord> {
        if (error != nullptr) *error = "unknown key " + std::string(name);
        return std::nullopt;
    };
    auto noTwin = [&](std::string_view base) -> std::optional<KeyChord> {
        if (error != nullptr) *error = "key " + std::string(base) + " has no E0 form";
        return std::nullopt;
    };

    bool e0 = false;
    // The length must exceed 3, so a bare ".E0" is not stripped to nothing but fails as an unknown
    // name.
    if (rest.size() > 3 && EndsWithIgnoreCase(rest, ".E0")) {
        e0 = true;
        rest = rest.substr(0, rest.size() - 3);
    }
    if (rest.empty()) return unknown();

    if (rest.size() == 1) {
        char c = rest[0];
        // Slash is the one single-character key with an E0 form. It is settled here because the
        // character table yields only keys without E0.
        if (e0) {
            if (c != '/') return noTwin(rest);
            chord.key = PcKey{0x35, true};
            return chord;
        }
        // Without this folding 'A' would match the shifted column and bring in Shift; a letter
        // gets Shift only from a prefix.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::optional<KeyChord> typed = KeyForCharacter(c);
        // Space and tab are in the character table for typed text, but as key names they must be
        // spelled SPACE and TAB.
        if (!typed || c == ' ' || c == '\t') return unknown();
        chord.key = typed->key;
        // Shift from the prefix and Shift from the character merge, so "Shift+!" equals "!", and
        // "Ctrl+!" holds both Ctrl and Shift on scan 0x02.
        chord.shift = chord.shift || typed->shift;
        return chord;
    }

    for (const NamedKey& k : kNamedKeys) {
        if (!EqualsIgnoreCase(rest, k.name)) continue;
        if (e0 && !k.e0Twin) return noTwin(rest);
        // KPENTER is extended by its table entry and ENTER.E0 by its suffix, so both give the same
        // key, 0x1C with E0.
        chord.key = PcKey{k.scan, k.extended || e0};
        return chord;
    }
    return unknown();
}

// Negative usages, those from 0x68 to 0xDF and those above 0xE7 match neither range and keep the
// empty key, so they end like a table hole. Usage 0xE4 takes modifier entry 4, the right Ctrl.
std::optional<PcKey> KeyForUsbUsage(int usage) {
    PcKey key = N;
    if (usage >= 0 && usage < static_cast<int>(kUsbKeys.size())) {
        key = kUsbKeys[static_cast<size_t>(usage)];
    } else if (usage >= 0xE0 && usage <= 0xE7) {
        key = kUsbModifiers[static_cast<size_t>(usage - 0xE0)];
    }
    if (key.scan == 0) return std::nullopt;
    return key;
}

// PressChord spells out the same order on its own, so a change to the order here has to be made
// there too.
std::vector<PcKey> ModifierKeys(const KeyChord& chord) {
    std::vector<PcKey> keys;
    if (chord.shift) keys.push_back(PcKey{scan::kLeftShift, false});
    if (chord.ctrl) keys.push_back(PcKey{scan::kCtrl, false});
    if (chord.alt) keys.push_back(PcKey{scan::kAlt, false});
    return keys;
}

// Modifiers go down before the key so that it is already modified when its make arrives, and come
// up only after its break. Shift+F1 sends 0x2A make, 0x3B make, 0x3B break, 0x2A break.
void PressChord(Machine& m, const KeyChord& chord) {
    if (chord.shift) m.KeyEvent(scan::kLeftShift, false, false);
    if (chord.ctrl) m.KeyEvent(scan::kCtrl, false, false);
    if (chord.alt) m.KeyEvent(scan::kAlt, false, false);
    m.KeyEvent(chord.key.scan, chord.key.extended, false);
    m.KeyEvent(chord.key.scan, chord.key.extended, true);
    if (chord.alt) m.KeyEvent(scan::kAlt, false, true);
    if (chord.ctrl) m.KeyEvent(scan::kCtrl, false, true);
    if (chord.shift) m.KeyEvent(scan::kLeftShift, false, true);
}

}  // namespace platform::host
