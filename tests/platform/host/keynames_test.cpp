// Key names, typed characters and USB usages to PC set-1 keys, and the scan codes
// a chord sends to the keyboard port.
#include "platform/host/keynames.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform::host {
namespace {

// Table-driven checks turn names, characters and USB usages into set-1 keys, then follow one chord
// onto the keyboard port. The conversion tests are plain calls: a row holds an input and its
// expected key, or an input that must be refused with an empty optional. Name parsing also gives a
// message, which the refusal table compares word for word. The chord test needs a Machine, because
// the bytes are collected by an interrupt 9 handler while PressChord runs.
struct NameCase {
    const char* name;
    // After the key come Shift, Ctrl and Alt, and rows leave out trailing ones that are false:
    // {Plain(0x2E), false, true} is Ctrl+C.
    KeyChord chord;
};

constexpr PcKey Plain(uint8_t s) {
    return PcKey{s, false};
}
// The flag is the E0 prefix, which tells apart two keys with one scan code: Plain(0x1C) is the
// main Enter, E0(0x1C) the keypad's.
constexpr PcKey E0(uint8_t s) {
    return PcKey{s, true};
}

TEST(KeyNames, NamesGiveTheirKeysAndModifiers) {
    // Names ignore case, and a bare navigation name such as UP is the keypad's key, without the
    // prefix. A plus sign both joins modifiers and names a key: Ctrl++ is Ctrl with the +
    // character, which itself needs Shift, so both flags are set.
    const NameCase cases[] = {
        {"ESC", {Plain(0x01)}},
        {"esc", {Plain(0x01)}},
        {"ENTER", {Plain(0x1C)}},
        {"ENTER.E0", {E0(0x1C)}},
        {"KPENTER", {E0(0x1C)}},
        {"TAB", {Plain(0x0F)}},
        {"SPACE", {Plain(0x39)}},
        {"BACKSPACE", {Plain(0x0E)}},
        {"UP", {Plain(0x48)}},
        {"UP.E0", {E0(0x48)}},
        {"up.e0", {E0(0x48)}},
        {"DOWN.E0", {E0(0x50)}},
        {"LEFT.E0", {E0(0x4B)}},
        {"RIGHT.E0", {E0(0x4D)}},
        {"PGUP", {Plain(0x49)}},
        {"PGDN.E0", {E0(0x51)}},
        {"HOME.E0", {E0(0x47)}},
        {"END", {Plain(0x4F)}},
        {"INS.E0", {E0(0x52)}},
        {"DEL.E0", {E0(0x53)}},
        {"CTRL.E0", {E0(0x1D)}},
        {"ALT.E0", {E0(0x38)}},
        {"F1", {Plain(0x3B)}},
        {"F10", {Plain(0x44)}},
        {"F11", {Plain(0x57)}},
        {"F12", {Plain(0x58)}},
        {"KP0", {Plain(0x52)}},
        {"KP5", {Plain(0x4C)}},
        {"KP9", {Plain(0x49)}},
        {"KP+", {Plain(0x4E)}},
        {"KP/", {E0(0x35)}},
        {"/.E0", {E0(0x35)}},
        {"a", {Plain(0x1E)}},
        {"A", {Plain(0x1E)}},  // a letter names the key; Shift only by prefix
        {"x", {Plain(0x2D)}},
        {"1", {Plain(0x02)}},
        {"!", {Plain(0x02), true}},  // other characters as typed on a US layout
        {"?", {Plain(0x35), true}},
        {"/", {Plain(0x35)}},
        {"+", {Plain(0x0D), true}},
        {"Shift+A", {Plain(0x1E), true}},
        {"Alt+X", {Plain(0x2D), false, false, true}},
        {"alt+q", {Plain(0x10), false, false, true}},
        {"Ctrl+C", {Plain(0x2E), false, true}},
        {"Ctrl+Alt+DEL.E0", {E0(0x53), false, true, true}},
        {"Shift+Ctrl+Alt+F1", {Plain(0x3B), true, true, true}},
        {"Shift+TAB", {Plain(0x0F), true}},
        {"Ctrl++", {Plain(0x0D), true, true}},
        {"Ctrl+KP+", {Plain(0x4E), false, true}},
        {"Ctrl+Break", {E0(0x46), false, true}},
        {"ALT", {Plain(0x38)}},
        {"Shift", {Plain(0x2A)}},
    };
    for (const NameCase& c : cases) {
        std::string error;
        std::optional<KeyChord> got = ParseKeyName(c.name, &error);
        // An ASSERT, as the next line dereferences the optional; it ends the test at the first
        // name that fails to parse.
        ASSERT_TRUE(got.has_value()) << c.name << ": " << error;
        EXPECT_EQ(*got, c.chord) << c.name;
    }
}

// The message quotes the whole name as given, so Meta+X is reported in full and the empty name
// leaves a trailing space. KP8.E0 is refused although UP.E0 is accepted with the scan code of
// keypad 8.
TEST(KeyNames, BadNamesSayWhy) {
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"ESCAPE", "unknown key ESCAPE"},
        {"F13", "unknown key F13"},
        {"KP10", "unknown key KP10"},
        {"Meta+X", "unknown key Meta+X"},
        {"Shift+", "unknown key Shift+"},
        {"F1.E0", "key F1 has no E0 form"},
        {"a.E0", "key a has no E0 form"},
        {"KP8.E0", "key KP8 has no E0 form"},
        {"", "unknown key "},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseKeyName(c.name, &error).has_value()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Here case matters, unlike in key names: 'A' gives Shift with 0x1E, while the name "A" gives 0x1E
// alone.
TEST(KeyNames, CharactersAsAUsKeyboardTypesThem) {
    const struct {
        char c;
        uint8_t scan;
        bool shift;
    } cases[] = {
        {'a', 0x1E, false}, {'A', 0x1E, true},   {'z', 0x2C, false},  {'M', 0x32, true},
        {'0', 0x0B, false}, {')', 0x0B, true},   {'@', 0x03, true},   {'-', 0x0C, false},
        {'_', 0x0C, true},  {'=', 0x0D, false},  {'[', 0x1A, false},  {'}', 0x1B, true},
        {';', 0x27, false}, {':', 0x27, true},   {'\'', 0x28, false}, {'"', 0x28, true},
        {'`', 0x29, false}, {'~', 0x29, true},   {'\\', 0x2B, false}, {'|', 0x2B, true},
        {',', 0x33, false}, {'<', 0x33, true},   {'.', 0x34, false},  {'>', 0x34, true},
        {' ', 0x39, false}, {'\t', 0x0F, false},
    };
    for (const auto& c : cases) {
        std::optional<KeyChord> got = KeyForCharacter(c.c);
        ASSERT_TRUE(got.has_value()) << c.c;
        // The extra parentheses keep the macro from splitting its argument at the comma, since
        // braces do not group for the preprocessor.
        EXPECT_EQ(*got, (KeyChord{PcKey{c.scan, false}, c.shift})) << c.c;
    }
    // Tab has a key above, but newline and carriage return are refused. The cast 0xE9 is negative
    // where char is signed, so a lookup must not use it as an index unchecked.
    for (char c : {'\n', '\r', '\x7F', '\x01', static_cast<char>(0xE9)}) {
        EXPECT_FALSE(KeyForCharacter(c).has_value()) << static_cast<int>(c);
    }
}

// Usages run through the letters in alphabetical order while scan codes follow the keyboard's
// rows, so no fixed offset fits: A is 0x04 to 0x1E, Z is 0x1D to 0x2C. Up and keypad 8 share 0x48
// and differ in the prefix.
TEST(KeyNames, UsbUsagesMapToSetOneKeys) {
    const struct {
        int usage;
        PcKey key;
    } cases[] = {
        {0x04, Plain(0x1E)},  // A
        {0x1D, Plain(0x2C)},  // Z
        {0x1E, Plain(0x02)},  // 1
        {0x27, Plain(0x0B)},  // 0
        {0x28, Plain(0x1C)},  // Enter
        {0x29, Plain(0x01)},  // Escape
        {0x2C, Plain(0x39)},  // Space
        {0x3A, Plain(0x3B)},  // F1
        {0x44, Plain(0x57)},  // F11
        {0x45, Plain(0x58)},  // F12
        {0x49, E0(0x52)},     // Insert
        {0x4A, E0(0x47)},     // Home
        {0x4C, E0(0x53)},     // Delete
        {0x4E, E0(0x51)},     // Page Down
        {0x52, E0(0x48)},     // Up
        {0x54, E0(0x35)},     // keypad /
        {0x58, E0(0x1C)},     // keypad Enter
        {0x59, Plain(0x4F)},  // keypad 1
        {0x60, Plain(0x48)},  // keypad 8
        {0x62, Plain(0x52)},  // keypad 0
        {0x64, Plain(0x56)},  // the 102nd key
        {0xE0, Plain(0x1D)},  // left Ctrl
        {0xE1, Plain(0x2A)},  // left Shift
        {0xE2, Plain(0x38)},  // left Alt
        {0xE4, E0(0x1D)},     // right Ctrl
        {0xE5, Plain(0x36)},  // right Shift
        {0xE6, E0(0x38)},     // right Alt
    };
    for (const auto& c : cases) {
        std::optional<PcKey> got = KeyForUsbUsage(c.usage);
        ASSERT_TRUE(got.has_value()) << c.usage;
        EXPECT_EQ(*got, c.key) << c.usage;
    }
    // Print Screen and Pause send longer sequences than a PcKey's one scan code and flag can
    // express. The other values include both ends of the range and a negative number.
    for (int usage : {0, 3, 0x46 /* Print Screen */, 0x48 /* Pause */, 0x68, 0xE3, 0xFF, -1}) {
        EXPECT_FALSE(KeyForUsbUsage(usage).has_value()) << usage;
    }
}

// Every byte the keyboard sends reaches port 60h and raises interrupt 9.
TEST(KeyNames, ChordSendsModifiersAroundTheKey) {
    Machine m;
    std::vector<uint8_t> sent;
    // In the BIOS's place the handler acknowledges each interrupt, as it must.
    m.SetVector(0x09, m.RegisterHandler([&](Regs&) {
        sent.push_back(m.In(0x60));
        // This is the end-of-interrupt command to the first interrupt controller; without it the
        // keyboard's interrupt stays in service and holds back the bytes that follow.
        m.Out(0x20, 0x20);
    }));
    PressChord(m, KeyChord{E0(0x53), true, true, true});
    // Shift, Ctrl and Alt go down in that order and come up in reverse. A release is the press
    // code plus 0x80, so 0x53 ends as 0xD3, and the prefix is sent again before it as a byte of
    // its own.
    EXPECT_EQ(sent,
              (std::vector<uint8_t>{0x2A, 0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D, 0xAA}));
    sent.clear();
    PressChord(m, KeyChord{Plain(0x01)});
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x01, 0x81}));
}

}  // namespace
}  // namespace platform::host
