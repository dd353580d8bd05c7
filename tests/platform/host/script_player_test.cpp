// Scripted keys as a program's input layer sees them: the script player of the
// headless host presses keys into a virtual PC while a frame loop reads them
// through the toolkit's Keyboard, as a button group's poll does. Also the
// bytes the keyboard sends and when a chord's modifiers go up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/headless_host.h"
#include "platform/machine.h"
#include "vertexa/ui/keyboard.h"

namespace platform::host {
namespace {

namespace keycode = vertexa::keycode;

// A virtual PC with the headless host playing a script.
class ScriptedPc {
  public:
    explicit ScriptedPc(const std::string& text)
        : script_(ParseScript(text, "t")), player_(script_.events, "t"), host_(player_, {}) {
        m.SetHost(&host_);
    }
    bool ok() const { return script_.ok(); }
    const std::string& error() const { return script_.error; }

    // Frames of frameUs until machine time untilMs; each frame takes a waiting
    // key as ButtonGroup::pendingKey does.
    std::vector<int32_t> ReadKeys(uint64_t untilMs, uint64_t frameUs = 10'000) {
        std::vector<int32_t> codes;
        while (m.clock.NowUs() < untilMs * 1000) {
            if (keys.hasKey()) codes.push_back(keys.read());
            m.Sleep(frameUs);
        }
        return codes;
    }
    // The modifiers as the input layer sees them now.
    uint16_t Modifiers() {
        keys.hasKey();
        return keys.modifiers;
    }

    Machine m;
    vertexa::Keyboard keys{m};

  private:
    Script script_;
    ScriptPlayer player_;
    HeadlessHost host_;
};

constexpr uint16_t kAllHeld =
    vertexa::Keyboard::kShiftHeld | vertexa::Keyboard::kCtrlHeld | vertexa::Keyboard::kAltHeld;

TEST(ScriptPlayer, ChordsReachTheInputLayerWithTheirModifiers) {
    const struct {
        const char* script;
        std::vector<int32_t> codes;
    } cases[] = {
        {"at 10 key Alt+X", {keycode::kAlt | 0x2d00}},
        {"at 10 key Alt+Z", {keycode::kAlt | 0x2c00}},
        {"at 10 key Ctrl+Break", {keycode::kCtrl}},  // the BIOS's Break word is 0000h
        {"at 10 key Shift+TAB", {keycode::kShiftTab}},
        {"at 10 key Shift+UP.E0", {keycode::kShift | 0x48e0}},
        {"at 10 key Ctrl+ENTER", {keycode::kCtrl | 0x1c0a}},
        {"at 10 key Shift+Ctrl+Alt+F1",
         {keycode::kShift | keycode::kCtrl | keycode::kAlt | 0x6800}},
        {"at 10 key Alt+F4\nat 30 key Shift+F11",
         {keycode::kAlt | 0x6b00, keycode::kShift | 0x8700}},
        {"at 10 key F1", {keycode::kF1}},
        // A held modifier over several keys, and keydown/key/keyup as one chord.
        {"at 10 keydown Alt\nat 20 key X\nat 30 keyup Alt", {keycode::kAlt | 0x2d00}},
        {"at 10 keydown Shift\nat 20 key TAB\nat 40 key TAB\nat 60 keyup Shift",
         {keycode::kShiftTab, keycode::kShiftTab}},
        {"at 10 keydown Ctrl\nat 20 key Shift+TAB\nat 40 key TAB\nat 60 keyup Ctrl",
         {keycode::kCtrl | keycode::kShift | 0x9400, keycode::kCtrl | 0x9400}},
        // Characters come bare, whatever the Shift that typed them.
        {"at 10 type H!", {'H', '!'}},
    };
    for (const auto& c : cases) {
        ScriptedPc pc(c.script);
        ASSERT_TRUE(pc.ok()) << c.script << ": " << pc.error();
        EXPECT_EQ(pc.ReadKeys(300), c.codes) << c.script;
        EXPECT_EQ(pc.Modifiers(), 0) << c.script;
    }
}

// A program that takes a key one frame after it came: the modifiers are down
// while it reads and the key's word is gone, and go up at the host's next turn.
TEST(ScriptPlayer, ModifiersGoUpOnceTheProgramHasTakenTheKey) {
    ScriptedPc pc("at 10 key Shift+Ctrl+Alt+F1");
    pc.m.Sleep(15'000);
    ASSERT_TRUE(pc.keys.hasKey());
    EXPECT_EQ(pc.keys.modifiers, kAllHeld);
    pc.keys.read();
    EXPECT_EQ(pc.Modifiers(), kAllHeld);  // the host has not had its turn yet
    pc.m.Sleep(2'000);
    EXPECT_EQ(pc.Modifiers(), 0);
}

// A program that never reads: the modifiers stay down until the next event or
// for ScriptPlayer::kHoldUs, whichever ends first.
TEST(ScriptPlayer, ModifiersOfAKeyNotTakenGoUpAtTheNextEventOrAfterTheHoldTime) {
    const struct {
        const char* script;
        uint64_t downUntilMs;  // first whole millisecond with the modifiers up
    } cases[] = {
        {"at 10 key Alt+X", 110},
        {"at 10 key Alt+X\nat 40 mouse move 1 1", 40},
        {"at 10 key Alt+X\nat 300 key Y", 110},
        {"at 10 key Alt+KP5", 110},  // Alt-keypad entry stores nothing until Alt goes up
    };
    for (const auto& c : cases) {
        ScriptedPc pc(c.script);
        ASSERT_TRUE(pc.ok()) << c.script << ": " << pc.error();
        pc.m.Sleep(12'000);
        EXPECT_EQ(pc.Modifiers(), vertexa::Keyboard::kAltHeld) << c.script;
        pc.m.Sleep((c.downUntilMs - 14) * 1000);
        EXPECT_EQ(pc.Modifiers(), vertexa::Keyboard::kAltHeld) << c.script;
        pc.m.Sleep(3'000);
        EXPECT_EQ(pc.Modifiers(), 0) << c.script;
    }
}

// Every byte the keyboard sends, as interrupt 9 finds it at port 60h before
// the BIOS handles it.
std::vector<uint8_t> SentBytes(const std::string& script, bool read) {
    ScriptedPc pc(script);
    std::vector<uint8_t> sent;
    FarPtr bios = pc.m.GetVector(0x09);
    pc.m.SetVector(0x09, pc.m.RegisterHandler([&](Regs& r) {
        sent.push_back(pc.m.In(0x60));
        pc.m.CallFar(bios, r);
    }));
    if (read) {
        pc.ReadKeys(1000);
    } else {
        pc.m.Sleep(1'000'000);
    }
    return sent;
}

TEST(ScriptPlayer, KeysGoDownAndUpThroughThePortInPressOrder) {
    const struct {
        const char* script;
        bool read;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"at 10 key Shift+Ctrl+Alt+F1", true, {0x2A, 0x1D, 0x38, 0x3B, 0xBB, 0xB8, 0x9D, 0xAA}},
        {"at 10 key Ctrl+UP.E0", false, {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}},
        {"at 10 keydown Ctrl\nat 20 key Ctrl+A\nat 30 keyup Ctrl",
         true,
         {0x1D, 0x1E, 0x9E, 0x9D}},  // a held modifier is not pressed again
        {"at 10 keydown Shift+A\nat 20 keyup A\nat 30 keyup Shift",
         false,
         {0x2A, 0x1E, 0x9E, 0xAA}},
        {"at 10 keydown Shift+A\nat 20 keyup Shift+A", false, {0x2A, 0x1E, 0x9E, 0xAA}},
        // A held key sends its make once; a second keydown is a repeat.
        {"at 10 keydown A\nat 900 keyup A", false, {0x1E, 0x9E}},
        {"at 10 keydown A\nat 20 keydown A\nat 900 keyup A", false, {0x1E, 0x1E, 0x9E}},
        // Keys still down when the script ends go up, last pressed first.
        {"at 10 keydown Alt\nat 20 keydown Ctrl.E0", false, {0x38, 0xE0, 0x1D, 0xE0, 0x9D, 0xB8}},
        {"at 10 keydown Alt\nat 20 key X", true, {0x38, 0x2D, 0xAD, 0xB8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SentBytes(c.script, c.read), c.bytes) << c.script;
    }
}

TEST(ScriptPlayer, HeldKeysDoNotRepeatAndNothingStaysDownAfterTheScript) {
    const char* scripts[] = {
        "at 10 keydown a\nat 800 keyup a",
        "at 10 keydown Shift+a",
        "at 10 keydown Ctrl\nat 20 keydown Alt\nat 30 key Z",
        "at 10 keydown Alt\nat 20 keydown Alt.E0",
    };
    for (const char* script : scripts) {
        ScriptedPc pc(script);
        ASSERT_TRUE(pc.ok()) << script << ": " << pc.error();
        std::vector<int32_t> codes = pc.ReadKeys(1000);
        EXPECT_LE(codes.size(), 1u) << script;
        EXPECT_EQ(pc.Modifiers(), 0) << script;
        // Nor do the BIOS's own records of which Ctrl and Alt are down.
        EXPECT_EQ(pc.m.memory.Bda8(bda::kShiftFlags2) & 0x03, 0) << script;
        EXPECT_EQ(pc.m.memory.Bda8(bda::kKbdFlags3) & 0x0C, 0) << script;
    }
}

}  // namespace
}  // namespace platform::host
