// The BIOS keyboard as programs meet it: keys typed through the Machine's
// keyboard path (port 60h and interrupt 9) and read back with interrupt 16h.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

// Drives the keyboard BIOS from the hardware side and looks at the outcome from the program side.
// Scan codes go in through KeyEvent, or byte by byte through the keyboard controller, and
// interrupt 9 turns them into key words in the ring buffer or into shift state in the BIOS data
// area. The tests then take the words out with interrupt 16h, or read the data area directly.
// Tables of cases build a new Machine for each row, because lock state and waiting keys would
// otherwise carry over into the next one. Tests about waiting attach a host that types while the
// BIOS call is still running.
struct Key {
    uint8_t scan;
    bool extended = false;
};

// Left and right Ctrl share scan code 1Dh, and the two Alts share 38h; the extended flag is what
// tells them apart. The two Shifts have codes of their own.
constexpr Key kLShift{0x2A}, kRShift{0x36}, kLCtrl{0x1D}, kRCtrl{0x1D, true}, kLAlt{0x38},
    kRAlt{0x38, true}, kCaps{0x3A}, kNum{0x45}, kScroll{0x46}, kIns{0x52};

// Pressing a key again with no Release in between stands for the keyboard's automatic repeat;
// several tests rely on that.
void Press(Machine& m, Key k) {
    m.KeyEvent(k.scan, k.extended, false);
}
void Release(Machine& m, Key k) {
    m.KeyEvent(k.scan, k.extended, true);
}
void Tap(Machine& m, Key k) {
    Press(m, k);
    Release(m, k);
}

// Interrupt 16h function 01h or 11h: the waiting key, if any.
std::optional<uint16_t> Peek(Machine& m, uint8_t fn) {
    Regs r;
    // The function number belongs in AH, so 11h becomes AX = 1100h.
    r.ax = static_cast<uint16_t>(fn << 8);
    m.Int(0x16, r);
    // The zero flag means that no key waits. An empty optional keeps this apart from a waiting
    // word of 0000h, which Ctrl+Break really stores.
    if (r.zero()) return std::nullopt;
    return r.ax;
}

// Takes the next key out of the buffer. With an empty buffer the call waits, so a test has to type
// first or attach a host that will.
uint16_t Read(Machine& m, uint8_t fn) {
    Regs r;
    r.ax = static_cast<uint16_t>(fn << 8);
    m.Int(0x16, r);
    return r.ax;
}

// Key words carry the scan code in the high byte and the character in the low byte: 1E61h is scan
// code 1Eh with 'a' (61h).
struct KeyCase {
    const char* name;
    std::vector<Key> locks;  // tapped first (Caps, Num)
    std::vector<Key> held;   // held around the key
    Key key;
    uint16_t enhanced;            // through 10h/11h
    std::optional<uint16_t> old;  // through 00h/01h; none: that service never reports it
};

// Locks are tapped before the held keys go down, since a held Ctrl can change what a lock key
// does: Ctrl+Scroll Lock is a Break. The held keys come up last, so their releases are also part
// of what must add no word to the buffer.
void Type(Machine& m, const KeyCase& c) {
    for (Key k : c.locks) Tap(m, k);
    for (Key k : c.held) Press(m, k);
    Tap(m, c.key);
    for (Key k : c.held) Release(m, k);
}

TEST(BiosKeyboard, KeysArriveAsAPcDeliversThem) {
    // The two last columns differ where the old services translate or refuse a word: the separate
    // up arrow is 48E0h through 10h but 4800h through 00h, keypad ENTER is E00Dh against 1C0Dh,
    // and F11 is 8500h against nothing.
    const std::vector<KeyCase> cases = {
        {"a", {}, {}, {0x1E}, 0x1E61, 0x1E61},
        {"Shift+a", {}, {kLShift}, {0x1E}, 0x1E41, 0x1E41},
        {"right Shift+a", {}, {kRShift}, {0x1E}, 0x1E41, 0x1E41},
        {"Ctrl+a", {}, {kLCtrl}, {0x1E}, 0x1E01, 0x1E01},
        {"right Ctrl+a", {}, {kRCtrl}, {0x1E}, 0x1E01, 0x1E01},
        {"Alt+a", {}, {kLAlt}, {0x1E}, 0x1E00, 0x1E00},
        {"right Alt+a", {}, {kRAlt}, {0x1E}, 0x1E00, 0x1E00},
        {"Caps Lock a", {kCaps}, {}, {0x1E}, 0x1E41, 0x1E41},
        {"Caps Lock Shift+a", {kCaps}, {kLShift}, {0x1E}, 0x1E61, 0x1E61},
        {"Caps Lock leaves digits", {kCaps}, {}, {0x02}, 0x0231, 0x0231},
        {"Shift+1", {}, {kLShift}, {0x02}, 0x0221, 0x0221},
        {"Alt+1", {}, {kLAlt}, {0x02}, 0x7800, 0x7800},
        {"Alt+=", {}, {kLAlt}, {0x0D}, 0x8300, 0x8300},
        {"Ctrl+2 is NUL", {}, {kLCtrl}, {0x03}, 0x0300, 0x0300},
        {"Ctrl+C", {}, {kLCtrl}, {0x2E}, 0x2E03, 0x2E03},
        {"Alt+X", {}, {kLAlt}, {0x2D}, 0x2D00, 0x2D00},
        {"Alt+Q", {}, {kLAlt}, {0x10}, 0x1000, 0x1000},
        {"ESC", {}, {}, {0x01}, 0x011B, 0x011B},
        {"ENTER", {}, {}, {0x1C}, 0x1C0D, 0x1C0D},
        {"Ctrl+ENTER", {}, {kLCtrl}, {0x1C}, 0x1C0A, 0x1C0A},
        {"keypad ENTER", {}, {}, {0x1C, true}, 0xE00D, 0x1C0D},
        {"keypad /", {}, {}, {0x35, true}, 0xE02F, 0x352F},
        {"TAB", {}, {}, {0x0F}, 0x0F09, 0x0F09},
        {"Shift+TAB", {}, {kLShift}, {0x0F}, 0x0F00, 0x0F00},
        {"Ctrl+TAB", {}, {kLCtrl}, {0x0F}, 0x9400, std::nullopt},
        {"BACKSPACE", {}, {}, {0x0E}, 0x0E08, 0x0E08},
        {"space", {}, {}, {0x39}, 0x3920, 0x3920},
        {"F1", {}, {}, {0x3B}, 0x3B00, 0x3B00},
        {"F10", {}, {}, {0x44}, 0x4400, 0x4400},
        {"Shift+F1", {}, {kLShift}, {0x3B}, 0x5400, 0x5400},
        {"Ctrl+F1", {}, {kLCtrl}, {0x3B}, 0x5E00, 0x5E00},
        {"Alt+F10", {}, {kLAlt}, {0x44}, 0x7100, 0x7100},
        {"F11", {}, {}, {0x57}, 0x8500, std::nullopt},
        {"F12", {}, {}, {0x58}, 0x8600, std::nullopt},
        {"Shift+F11", {}, {kLShift}, {0x57}, 0x8700, std::nullopt},
        {"Alt+F12", {}, {kLAlt}, {0x58}, 0x8C00, std::nullopt},
        {"keypad up", {}, {}, {0x48}, 0x4800, 0x4800},
        {"separate up", {}, {}, {0x48, true}, 0x48E0, 0x4800},
        {"separate up with Num Lock", {kNum}, {}, {0x48, true}, 0x48E0, 0x4800},
        {"keypad 8 with Num Lock", {kNum}, {}, {0x48}, 0x4838, 0x4838},
        {"Shift+keypad up with Num Lock", {kNum}, {kLShift}, {0x48}, 0x4800, 0x4800},
        {"Shift+keypad 8 without Num Lock", {}, {kLShift}, {0x48}, 0x4838, 0x4838},
        {"keypad 5 without Num Lock", {}, {}, {0x4C}, 0x4C00, std::nullopt},
        {"PGUP", {}, {}, {0x49}, 0x4900, 0x4900},
        {"separate PGDN", {}, {}, {0x51, true}, 0x51E0, 0x5100},
        {"Ctrl+separate Home", {}, {kLCtrl}, {0x47, true}, 0x77E0, 0x7700},
        {"Ctrl+separate up", {}, {kLCtrl}, {0x48, true}, 0x8DE0, std::nullopt},
        {"Alt+separate up", {}, {kLAlt}, {0x48, true}, 0x9800, std::nullopt},
        {"Alt+ESC", {}, {kLAlt}, {0x01}, 0x0100, std::nullopt},
        {"Alt+[", {}, {kLAlt}, {0x1A}, 0x1A00, std::nullopt},
        {"Alt+keypad ENTER", {}, {kLAlt}, {0x1C, true}, 0xA600, std::nullopt},
        {"Ctrl+PrtSc", {}, {kLCtrl}, {0x37, true}, 0x7200, 0x7200},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine enhanced;
        Type(enhanced, c);
        // Looking must not consume: the same word has to come out of 10h afterwards, and then the
        // buffer has to be empty, which shows that one keystroke stored exactly one word.
        EXPECT_EQ(Peek(enhanced, 0x11), c.enhanced);
        EXPECT_EQ(Read(enhanced, 0x10), c.enhanced);
        EXPECT_EQ(Peek(enhanced, 0x11), std::nullopt);

        // A second machine is needed because reading through 10h has already used up the key on
        // the first.
        Machine old;
        Type(old, c);
        EXPECT_EQ(Peek(old, 0x01), c.old);
        // Without a key that 00h can report, Read would wait for one, so it is called just for the
        // cases that have an old word.
        if (c.old) {
            EXPECT_EQ(Read(old, 0x00), *c.old);
        }
        // Whatever 01h could not report it has removed.
        EXPECT_EQ(Peek(old, 0x11), std::nullopt);
    }
}

// The 0 in the enhanced column is a filler that this loop does not look at; the check is that 11h
// finds nothing once all keys are up again.
TEST(BiosKeyboard, CombinationsThatMakeNothingStoreNothing) {
    const std::vector<KeyCase> cases = {
        {"Ctrl+1", {}, {kLCtrl}, {0x02}, 0, std::nullopt},
        {"Ctrl+;", {}, {kLCtrl}, {0x27}, 0, std::nullopt},
        {"shift keys alone", {}, {kLShift, kRCtrl, kLAlt}, {0x36}, 0, std::nullopt},
        {"Alt+keypad . (not a digit)", {}, {kLAlt}, {0x53}, 0, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        Type(m, c);
        EXPECT_EQ(Peek(m, 0x11), std::nullopt);
    }
}

TEST(BiosKeyboard, AltAndKeypadDigitsTypeACharacterCode) {
    Machine m;
    Press(m, kLAlt);
    Tap(m, {0x4B});  // 4
    Tap(m, {0x4C});  // 5
    Tap(m, {0x48});  // 8  -> 458 wraps to 202 (CAh)
    // The digits are collected while Alt is down and none of them may show up as a key of its own.
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
    Release(m, kLAlt);
    // Letting go of Alt delivers the collected number as the character, with scan code 0 because
    // no single key stands for it.
    EXPECT_EQ(Read(m, 0x10), 0x00CA);
    // Alt alone types nothing.
    Tap(m, kLAlt);
    // The collected number must be cleared on delivery, or this second release of Alt would type
    // CAh again.
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
}

// All of press goes down in order before release comes up. A key listed several times in press is
// therefore a repeat, not several taps.
struct FlagCase {
    const char* name;
    std::vector<Key> press;
    std::vector<Key> release;
    uint8_t flags;     // 0040:0017
    uint8_t extended;  // AH of function 12h
};

// The flags byte has one bit for both Ctrls (04h) and one for both Alts (08h), while function
// 12h's AH tells the sides apart. With both Ctrls down and the left let go, 04h must stay set in
// the flags, and AH goes from 05h to 04h.
TEST(BiosKeyboard, ShiftStateFollowsHeldKeys) {
    const std::vector<FlagCase> cases = {
        {"left Shift", {kLShift}, {}, 0x02, 0x00},
        {"right Shift", {kRShift}, {}, 0x01, 0x00},
        {"both Shifts", {kLShift, kRShift}, {}, 0x03, 0x00},
        {"left Ctrl", {kLCtrl}, {}, 0x04, 0x01},
        {"right Ctrl", {kRCtrl}, {}, 0x04, 0x04},
        {"left Alt", {kLAlt}, {}, 0x08, 0x02},
        {"right Alt", {kRAlt}, {}, 0x08, 0x08},
        {"both Ctrls, left let go", {kLCtrl, kRCtrl}, {kLCtrl}, 0x04, 0x04},
        {"both Alts, right let go", {kLAlt, kRAlt}, {kRAlt}, 0x08, 0x02},
        {"Shift released", {kLShift}, {kLShift}, 0x00, 0x00},
        {"Caps Lock held", {kCaps}, {}, 0x40, 0x40},
        {"Caps Lock tapped", {kCaps}, {kCaps}, 0x40, 0x00},
        {"Num Lock tapped", {kNum}, {kNum}, 0x20, 0x00},
        {"Scroll Lock held", {kScroll}, {}, 0x10, 0x10},
        {"Caps Lock held and repeating", {kCaps, kCaps, kCaps}, {}, 0x40, 0x40},
        {"Insert tapped", {kIns}, {kIns}, 0x80, 0x00},
        {"fake shift of a separate key", {{0x2A, true}}, {}, 0x00, 0x00},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        for (Key k : c.press) Press(m, k);
        for (Key k : c.release) Release(m, k);
        // The same byte is checked three ways, in memory and as AL of functions 02h and 12h,
        // because programs use all of them.
        EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags), c.flags);
        Regs r;
        r.ax = 0x0200;
        m.Int(0x16, r);
        EXPECT_EQ(r.al(), c.flags);
        // AX is loaded again because the previous call returned its result there.
        r.ax = 0x1200;
        m.Int(0x16, r);
        EXPECT_EQ(r.al(), c.flags);
        EXPECT_EQ(r.ah(), c.extended);
    }
}

TEST(BiosKeyboard, LocksToggleOncePerPressAndLightTheirLeds) {
    Machine m;
    Tap(m, kCaps);
    Tap(m, kNum);
    Tap(m, kScroll);
    // Scroll Lock 10h, Num Lock 20h and Caps Lock 40h add up to 70h. The LED bits have another
    // order, with Num Lock at 02h, so switching it off gives 50h here and 05h there.
    EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags), 0x70);
    EXPECT_EQ(m.memory.Bda8(bda::kKbdFlags4) & 0x07, 0x07);
    Tap(m, kNum);
    EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags), 0x50);
    EXPECT_EQ(m.memory.Bda8(bda::kKbdFlags4) & 0x07, 0x05);
    // Insert toggles once however long it repeats, and each press is also a key.
    Press(m, kIns);
    // A repeat: a second toggle here would clear bit 80h again.
    Press(m, kIns);
    Release(m, kIns);
    EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags) & 0x80, 0x80);
    // One word is expected for the press and its repeat together; the next Peek finds nothing.
    EXPECT_EQ(Read(m, 0x10), 0x5200);
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
}

TEST(BiosKeyboard, RingBufferHoldsFifteenKeysAndDropsTheRestWithABeep) {
    Machine m;
    // Ten keys from q to p and seven from a to j make 17, two more than fit.
    const uint8_t letters[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                               0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24};
    for (uint8_t s : letters) Tap(m, {s});
    // Two keys lost, two beeps; the speaker is silent again afterwards.
    ASSERT_EQ(m.speaker.Log().size(), 2u);
    EXPECT_EQ(m.speaker.Log()[0].hz, 896u);
    EXPECT_GT(m.speaker.Log()[0].durationUs, 0u);
    EXPECT_EQ(m.speaker.Hz(), 0u);
    std::string got;
    while (auto k = Peek(m, 0x11)) got += static_cast<char>(Read(m, 0x10) & 0xFF);
    // The oldest 15 keys survive; the late ones, h and j, are dropped rather than overwriting what
    // waits.
    EXPECT_EQ(got, "qwertyuiopasdfg");
    // Room again once read.
    Tap(m, {0x24});
    EXPECT_EQ(Read(m, 0x10), 0x246A);
}

TEST(BiosKeyboard, FunctionOneLeavesTheKeyAndSkipsWhatItCannotReport) {
    Machine m;
    Tap(m, {0x57});        // F11: only 10h can report it
    Tap(m, {0x48, true});  // separate up
    Tap(m, {0x1E});
    // F11 is at the front, so 01h has to throw it away to reach the arrow. It reports the arrow as
    // 4800h without changing the stored 48E0h, which is why asking twice gives the same answer.
    EXPECT_EQ(Peek(m, 0x01), 0x4800);
    EXPECT_EQ(Peek(m, 0x01), 0x4800);
    // F11 was removed by 01h; the separate up is still in its enhanced form.
    EXPECT_EQ(Read(m, 0x10), 0x48E0);
    EXPECT_EQ(Read(m, 0x00), 0x1E61);
}

TEST(BiosKeyboard, DiscardingWaitingKeysByEmptyingTheRing) {
    Machine m;
    Tap(m, {0x1E});
    Tap(m, {0x30});
    // As a program throws type-ahead away: head := tail.
    m.memory.SetBda16(bda::kKbdHead, m.memory.Bda16(bda::kKbdTail));
    // Equal head and tail mean empty. The BIOS has to go by these two words in the data area; keys
    // held anywhere else would still turn up here.
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
    Tap(m, {0x2E});
    EXPECT_EQ(Read(m, 0x10), 0x2E63);
}

TEST(BiosKeyboard, CtrlBreakEmptiesTheBufferAndCallsTheBreakHandler) {
    Machine m;
    int breaks = 0;
    // Interrupt 1Bh is the Break hook that a program may take over; this handler just counts its
    // calls.
    m.SetVector(0x1B, m.RegisterHandler([&](Regs&) { ++breaks; }));
    Tap(m, {0x1E});
    Tap(m, {0x30});
    Press(m, kLCtrl);
    Tap(m, {0x46, true});  // Ctrl+Pause sends E0 46
    Release(m, kLCtrl);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(m.memory.Bda8(bda::kBreakFlag) & 0x80, 0x80);
    // The waiting a and b are gone, and a single word 0000h has taken their place.
    EXPECT_EQ(Read(m, 0x10), 0x0000);
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
    // Ctrl+Scroll Lock is the same Break; it does not toggle Scroll Lock.
    Press(m, kLCtrl);
    Tap(m, kScroll);
    EXPECT_EQ(breaks, 2);
    EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags) & 0x10, 0);
}

TEST(BiosKeyboard, StoreKeyFillsTheBufferLikeTyping) {
    Machine m;
    Regs r;
    for (int i = 0; i < 15; ++i) {
        r.ax = 0x0500;
        // The words run from 1E61h to 1E6Fh, all different, so the last check can tell which one
        // is at the front.
        r.cx = static_cast<uint16_t>(0x1E61 + i);
        m.Int(0x16, r);
        EXPECT_EQ(r.al(), 0);
    }
    r.ax = 0x0500;
    r.cx = 0x3920;
    m.Int(0x16, r);
    // AL = 1 reports a full buffer: the sixteenth word is refused and the first is still the next
    // to be read.
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(Read(m, 0x10), 0x1E61);
}

TEST(BiosKeyboard, KeyboardInterceptCanChangeOrSwallowAScanCode) {
    Machine m;
    // Turn 'a' into 'b' and swallow 'c' (make and break).
    m.SetVector(0x15, m.RegisterHandler([](Regs& r) {
        // Interrupt 15h serves other functions too, so anything but the 4Fh keyboard call is left
        // untouched.
        if (r.ah() != 0x4F) return;
        // Bit 7 marks a release and is kept, so 1Eh becomes 30h and 9Eh becomes B0h; press and
        // release stay a matching pair.
        if ((r.al() & 0x7F) == 0x1E) r.set_al(static_cast<uint8_t>((r.al() & 0x80) | 0x30));
        // Clearing carry tells interrupt 9 to drop the scan code. For other keys carry stays as it
        // came in, and the key is processed.
        if ((r.al() & 0x7F) == 0x2E) r.set_carry(false);
    }));
    Tap(m, {0x1E});
    Tap(m, {0x2E});
    EXPECT_EQ(Read(m, 0x10), 0x3062);
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
}

TEST(BiosKeyboard, SysReqGoesToTheInterceptNotTheBuffer) {
    Machine m;
    std::vector<uint16_t> calls;
    m.SetVector(0x15, m.RegisterHandler([&](Regs& r) {
        if (r.ah() == 0x85) calls.push_back(r.ax);
    }));
    Press(m, {0x54});
    Press(m, {0x54});  // repeat: no second call
    Release(m, {0x54});
    // AL is 00h for the press and 01h for the release.
    EXPECT_EQ(calls, (std::vector<uint16_t>{0x8500, 0x8501}));
    EXPECT_EQ(Peek(m, 0x11), std::nullopt);
}

TEST(BiosKeyboard, EveryKeyboardInterruptEndsWithEndOfInterrupt) {
    Machine m;
    unsigned before = m.pic.EoiCount(0);
    Tap(m, {0x48, true});  // four bytes: E0 48 E0 C8
    // Interrupt 9 runs once for each byte, prefixes included, and must acknowledge each one. The
    // count is compared with its value before the tap, so earlier acknowledgements do not matter.
    EXPECT_EQ(m.pic.EoiCount(0) - before, 4u);
}

TEST(BiosKeyboard, EnhancedKeyboardIsAnOption) {
    Machine m;
    // Bit 10h announces the enhanced keyboard in the data area, and function 0Ah gives its
    // identification in BX. Both have to follow the option.
    EXPECT_EQ(m.memory.Bda8(bda::kKbdFlags3) & 0x10, 0x10);
    Regs r;
    r.ax = 0x0A00;
    m.Int(0x16, r);
    EXPECT_EQ(r.bx, 0x41AB);
    m.bios.SetEnhancedKeyboard(false);
    EXPECT_EQ(m.memory.Bda8(bda::kKbdFlags3) & 0x10, 0);
    r.ax = 0x0A00;
    m.Int(0x16, r);
    EXPECT_EQ(r.bx, 0x0000);
    m.bios.PowerOn();  // the option survives a restart
    EXPECT_EQ(m.memory.Bda8(bda::kKbdFlags3) & 0x10, 0);
}

// A host that types one key per turn from a script once its time has come.
class TypingHost : public Host {
  public:
    TypingHost(uint64_t atUs, std::vector<Key> keys) : atUs_(atUs), keys_(std::move(keys)) {}
    // Types at most one key per call, so the code that waits gets control back between two keys of
    // the script.
    void Service(Machine& m) override {
        // Also guards the index below: once the script has run out, further turns do nothing.
        if (m.clock.NowUs() < atUs_ || next_ >= keys_.size()) return;
        // next_ moves on before Tap starts, so a turn taken during the tap would not type the same
        // key again.
        Tap(m, keys_[next_++]);
    }

  private:
    // A point on the machine's clock in microseconds, not a delay counted from the first turn.
    uint64_t atUs_;
    std::vector<Key> keys_;
    size_t next_ = 0;
};

TEST(BiosKeyboard, WaitingForAKeyGivesTheHostItsTurn) {
    Machine m;
    TypingHost host(50'000, {{0x1E}});
    m.SetHost(&host);
    // Nothing has been typed yet. The call can return only if its wait both moves the virtual
    // clock to 50 ms and lets the host take a turn.
    EXPECT_EQ(Read(m, 0x00), 0x1E61);
    EXPECT_GE(m.clock.NowUs(), 50'000u);
}

TEST(BiosKeyboard, WaitingInRealTimeSleepsBetweenTheHostsTurns) {
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    TypingHost host(60'000, {{0x1E}});
    m.SetHost(&host);
    // std::clock counts processor time, which hardly grows while the process sleeps; the machine's
    // clock supplies the elapsed time to compare it with.
    const std::clock_t cpuBefore = std::clock();
    EXPECT_EQ(Read(m, 0x00), 0x1E61);
    const auto cpuUs = static_cast<uint64_t>(std::clock() - cpuBefore) * 1'000'000 / CLOCKS_PER_SEC;
    const uint64_t waitedUs = m.clock.NowUs();
    EXPECT_GE(waitedUs, 60'000u);
    // For a wait of 60,000 us the limit is 15,000 us of processor time.
    EXPECT_LT(cpuUs, waitedUs / 4);  // a spinning wait burns all of it
}

TEST(BiosKeyboard, PauseHoldsUntilTheNextKeyWhichIsSwallowed) {
    Machine m;
    // The first turn at or after 200 ms types 'a', the next one 'b'.
    TypingHost host(200'000, {{0x1E}, {0x30}});
    m.SetHost(&host);
    // Pause sends its whole sequence at once, with prefix E1h and no separate release, so the
    // bytes are latched one at a time and interrupt 9 is called by hand.
    for (uint8_t b : {uint8_t{0xE1}, uint8_t{0x1D}, uint8_t{0x45}, uint8_t{0xE1}, uint8_t{0x9D},
                      uint8_t{0xC5}}) {
        m.kbc.Latch(b);
        Regs r;
        // One of these calls does not return until the host has typed a key, which is how the
        // clock gets to 200 ms inside the loop.
        m.Int(0x09, r);
    }
    EXPECT_GE(m.clock.NowUs(), 200'000u);
    // Bit 08h marks a pause in progress and must be clear again once the pause has ended.
    EXPECT_EQ(m.memory.Bda8(bda::kShiftFlags2) & 0x08, 0);
    EXPECT_EQ(Read(m, 0x10), 0x3062);  // 'a' ended the pause; 'b' is typed
}

}  // namespace
}  // namespace platform
