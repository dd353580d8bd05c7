// Key codes as the Keyboard makes them from keys typed on the virtual PC.
#include "vertexa/ui/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace vertexa {
namespace {

struct Stroke {
    uint8_t scan;
    bool extended;
};

constexpr uint8_t kLeftShiftScan = 0x2A, kCtrlScan = 0x1D, kAltScan = 0x38;

// Holds the modifiers down, strikes the key, asks hasKey (which samples the
// modifiers) while they are still down, reads, then lets everything go.
int32_t Type(platform::Machine& m, Keyboard& kb, const std::vector<uint8_t>& held, Stroke key) {
    for (uint8_t s : held) m.KeyEvent(s, false, false);
    m.KeyEvent(key.scan, key.extended, false);
    m.KeyEvent(key.scan, key.extended, true);
    int32_t code = kb.hasKey() ? kb.read() : -1;
    for (uint8_t s : held) m.KeyEvent(s, false, true);
    return code;
}

TEST(Keyboard, KeysBecomeKeyCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> held;
        Stroke key;
        int32_t code;
    };
    const Case cases[] = {
        {"A", {}, {0x1E, false}, 0x61},
        {"Shift+A is the bare character", {kLeftShiftScan}, {0x1E, false}, 0x41},
        {"Alt+A keeps scan code and Alt", {kAltScan}, {0x1E, false}, 0x101e00},
        {"Alt+X", {kAltScan}, {0x2D, false}, 0x102d00},
        {"Shift+TAB", {kLeftShiftScan}, {0x0F, false}, 0x40f00},
        {"TAB", {}, {0x0F, false}, 0x0f09},
        {"ESC", {}, {0x01, false}, 0x011b},
        {"space keeps its scan code", {}, {0x39, false}, 0x3920},
        {"8 on the top row", {}, {0x09, false}, 0x38},
        {"punctuation", {kLeftShiftScan}, {0x02, false}, 0x21},  // "!"
        {"F1", {}, {0x3B, false}, 0x3b00},
        {"Ctrl+ENTER keeps Ctrl", {kCtrlScan}, {0x1C, false}, 0x80000 | 0x1c0a},
        {"separate cursor up", {}, {0x48, true}, 0x48e0},
        {"keypad ENTER", {}, {0x1C, true}, 0xe00d},
    };
    for (const Case& c : cases) {
        platform::Machine m;
        Keyboard kb(m);
        EXPECT_EQ(Type(m, kb, c.held, c.key), c.code) << c.what;
        EXPECT_EQ(kb.pending, c.code) << c.what;
    }
}

TEST(Keyboard, PlainServicesWithoutTheEnhancedKeyboard) {
    // With bit 4 of 0040:0096 clear the plain services are used, which give the
    // separate cursor key as its keypad twin.
    platform::Machine m;
    uint8_t flags = m.Read8(platform::bda::kSegment, platform::bda::kKbdFlags3);
    m.Write8(platform::bda::kSegment, platform::bda::kKbdFlags3,
             static_cast<uint8_t>(flags & 0xEF));
    Keyboard kb(m);
    EXPECT_EQ(Type(m, kb, {}, {0x48, true}), 0x4800);
    EXPECT_EQ(Type(m, kb, {kLeftShiftScan}, {0x1E, false}), 0x41);
}

TEST(Keyboard, ReadDiscardsTypeAhead) {
    platform::Machine m;
    Keyboard kb(m);
    for (uint8_t scan : {uint8_t{0x1E}, uint8_t{0x30}, uint8_t{0x2E}}) {  // a, b, c
        m.KeyEvent(scan, false, false);
        m.KeyEvent(scan, false, true);
    }
    ASSERT_EQ(kb.hasKey(), 1);
    EXPECT_EQ(kb.read(), 0x61);
    EXPECT_EQ(kb.hasKey(), 0);
    EXPECT_EQ(kb.pending, 0x61);  // stays until its owner clears it
}

TEST(Keyboard, HasKeySamplesTheModifiers) {
    platform::Machine m;
    Keyboard kb(m);
    EXPECT_EQ(kb.hasKey(), 0);
    EXPECT_EQ(kb.modifiers, 0);
    m.KeyEvent(kLeftShiftScan, false, false);
    m.KeyEvent(kCtrlScan, false, false);
    m.KeyEvent(kAltScan, false, false);
    EXPECT_EQ(kb.hasKey(), 0);
    EXPECT_EQ(kb.modifiers, Keyboard::kShiftHeld | Keyboard::kCtrlHeld | Keyboard::kAltHeld);
    m.KeyEvent(kCtrlScan, false, true);
    kb.hasKey();
    EXPECT_EQ(kb.modifiers, Keyboard::kShiftHeld | Keyboard::kAltHeld);
}

}  // namespace
}  // namespace vertexa
