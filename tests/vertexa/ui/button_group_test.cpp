// The button group polled on the virtual PC: keys typed through the BIOS,
// clicks through the mouse driver, time on the virtual clock, and what the
// group returns and leaves on the planes.
#include "vertexa/ui/button_group.h"

#include <map>

#include "screen_fixture.h"
#include "test_images.h"

namespace vertexa {
namespace {

using namespace testimages;

// A screen of the simplest kind: keys map to commands by a table; with
// promptKeys every other key goes to the focused prompt.
class TableGroup : public ButtonGroup {
  public:
    using ButtonGroup::ButtonGroup;
    // The tests add their widgets themselves, so a group starts empty.
    void build() override {}
    void show() override { drawAll(); }
    // A key is taken off the keyboard only when this group uses it. A key that is not in the table
    // stays pending and gives kNone, which lets another group polled in the same step still see
    // it.
    int32_t keyCommand() override {
        int32_t key = pendingKey();
        if (key == 0) return command::kNone;
        auto it = keys.find(key);
        if (it != keys.end()) {
            clearPendingKey();
            return it->second;
        }
        if (promptKeys) {
            clearPendingKey();
            // The offset keeps typed characters apart from the small command numbers: 'a' is 97
            // and comes back as 1097.
            return key + command::kPromptKeyBase;
        }
        return command::kNone;
    }
    // Key code to command. The table is searched before promptKeys is considered, so a key listed
    // here never reaches the prompt.
    std::map<int32_t, int32_t> keys;
    bool promptKeys = false;
};

// Adds a keyboard and a mouse to the panel screen and offers helpers that work at the hardware
// level. A test sets up an input, then calls poll() to let the group notice it; nothing reaches
// the group in between.
class GroupTest : public PanelScreen {
  protected:
    GroupTest() {
        mouse.reset();
        mouse.setRange(0, 0, 639, 479);
    }

    // A group in the panel strip like the control panel: base page, one page.
    std::unique_ptr<TableGroup> MakeGroup(int16_t buttons = 8, int16_t leds = 2, int16_t radios = 1,
                                          int16_t prompts = 1) {
        return std::make_unique<TableGroup>(m, fatal, ctx, mouse, keyboard, nullptr, buttons, leds,
                                            radios, prompts, 0, 1);
    }

    // Sends the press and the release together, so by the time poll() runs the key is waiting to
    // be read but is no longer down.
    void Key(uint8_t scan) {
        m.KeyEvent(scan, false, false);
        m.KeyEvent(scan, false, true);
    }
    // The button stays down until Release(), so each poll() in between sees it held.
    void Press(int x, int y) {
        mouse.setPosition(static_cast<int16_t>(x), static_cast<int16_t>(y));
        m.mouse.Button(0, true);
    }
    void Release() { m.mouse.Button(0, false); }

    Keyboard keyboard{m};
    Mouse mouse{m, ctx};
};

constexpr uint8_t kScanC = 0x2E;  // 'c'
constexpr uint8_t kScanA = 0x1E;
constexpr uint8_t kScanEnter = 0x1C;

// Three buttons, one of each kind, whose index, kind and command number are all the same: 0 holds,
// 1 clicks, 2 latches.
class ButtonPollTest : public GroupTest {
  protected:
    ButtonPollTest() {
        // The kind also sets the place: 100 + 30 * kind puts the left edges at 100, 130 and 160,
        // which is why the tests press at x 105, 135 and 165. Reordering the kinds would break the
        // key table, Face() and those positions.
        for (int16_t kind : {buttonkind::kHold, buttonkind::kClick, buttonkind::kLatch}) {
            group->addImageButton(static_cast<int16_t>(100 + 30 * kind), 20, 16, 16,
                                  kUp.bytes.data(), kDown.bytes.data(), kGrey.bytes.data(), kind);
        }
        group->keys = {{'a', 0}, {'c', 1}, {'l', 2}};
        group->drawAll();
    }
    // The face colour of button i: 3 up, 4 down, 8 disabled.
    int Face(int i) const { return Pixel(108 + 30 * i, 28); }

    // Declared in the derived fixture, so it is destroyed before the mouse, keyboard and machine
    // it was built on.
    std::unique_ptr<TableGroup> group = MakeGroup();
};

// A hold button gives its command on every poll while the mouse button is down. The release is
// only noticed by the next poll, which puts the up face back and returns -1, no command.
TEST_F(ButtonPollTest, HoldRepeatsWhileHeldAndReleasesOnRelease) {
    Press(105, 25);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group->poll(), 0);
        EXPECT_EQ(Face(0), 4);
    }
    Release();
    EXPECT_EQ(group->poll(), -1);
    EXPECT_EQ(Face(0), 3);
    EXPECT_EQ(group->buttons[0]->pressed, 0);
    EXPECT_EQ(group->poll(), -1);
}

// Records the face of the click button whenever the machine lets time pass.
struct FaceWatcher : platform::Host {
    explicit FaceWatcher(GroupTest& t, std::function<int()> face) : face_(std::move(face)) {
        (void)t;
    }
    // A set is enough: the test asks whether the down face was ever visible during the wait, not
    // how often it was sampled.
    void Service(platform::Machine&) override { seen.insert(face_()); }
    std::set<int> seen;
    std::function<int()> face_;
};

TEST_F(ButtonPollTest, ClickIsDownForFortyMilliseconds) {
    struct Case {
        const char* how;
        bool byKey;
    };
    for (Case c : {Case{"key", true}, Case{"mouse", false}}) {
        // A new watcher for each case, so a face seen in the key case cannot satisfy the mouse
        // case.
        FaceWatcher watcher(*this, [&] { return Face(1); });
        m.SetHost(&watcher);
        uint64_t before = m.clock.NowUs();
        if (c.byKey) {
            Key(kScanC);
        } else {
            Press(135, 25);
        }
        EXPECT_EQ(group->poll(), 1) << c.how;
        // The watcher is local to the loop body and must be detached before it goes out of scope,
        // or the machine would keep a pointer to a dead object.
        m.SetHost(nullptr);
        // The clock counts microseconds, and the start was read before the input was sent, so this
        // is a lower bound of 40 ms and not an exact duration.
        EXPECT_GE(m.clock.NowUs() - before, 40'000u) << c.how;
        EXPECT_TRUE(watcher.seen.count(4)) << c.how;  // down while waiting
        EXPECT_EQ(Face(1), 3) << c.how;               // and up again
        if (!c.byKey) {
            EXPECT_EQ(group->poll(), 1) << c.how;  // still held: the command again
            Release();
        }
        EXPECT_EQ(group->poll(), -1) << c.how;
        EXPECT_EQ(Face(1), 3) << c.how;
    }
}

// The first press latches the button and the second frees it. Each pass of two rounds therefore
// ends unlatched, which is the state the mouse case needs to start from.
TEST_F(ButtonPollTest, LatchTwice) {
    struct Case {
        const char* how;
        bool byKey;
    };
    for (Case c : {Case{"key", true}, Case{"mouse", false}}) {
        for (int round = 0; round < 2; ++round) {
            if (c.byKey) {
                Key(0x26);  // 'l'
            } else {
                Press(165, 25);
            }
            EXPECT_EQ(group->poll(), 2) << c.how << round;
            if (!c.byKey) {
                Release();
                // Letting go of the mouse must not undo the latch; only another press does.
                EXPECT_EQ(group->poll(), -1) << c.how << round;
            }
            EXPECT_EQ(group->poll(), -1) << c.how << round;  // no key: a latch stays
            bool latched = round == 0;
            EXPECT_EQ(group->buttons[2]->latched, latched ? 1 : 0) << c.how << round;
            EXPECT_EQ(Face(2), latched ? 4 : 3) << c.how << round;
        }
    }
}

// A key has no release for the group to see, so the next poll without a key lifts the button
// again.
TEST_F(ButtonPollTest, KeyPressedHoldButtonShowsDownForOnePoll) {
    Key(kScanA);
    EXPECT_EQ(group->poll(), 0);
    EXPECT_EQ(Face(0), 4);
    EXPECT_EQ(group->poll(), -1);
    EXPECT_EQ(Face(0), 3);
}

TEST_F(ButtonPollTest, DisabledButton) {
    group->disableButton(1);
    EXPECT_EQ(Face(1), 8);
    // Taken after disabling, so the grey face is part of the reference and any later redraw that
    // changes it is caught.
    Planes before = Snapshot();
    Press(135, 25);
    EXPECT_EQ(group->poll(), -1);  // a click on it is nothing
    Release();
    EXPECT_EQ(group->poll(), -1);
    Key(kScanC);
    EXPECT_EQ(group->poll(), 1);  // its key still gives the command, without drawing
    EXPECT_EQ(Snapshot(), before);
}

// The release arrives when the button can no longer react to it. The group still has to forget the
// held button, or the later press on button 1 would be ignored, and it must not paint the up face
// over the grey one.
TEST_F(ButtonPollTest, DisabledWhileHeldDoesNotBlockLaterClicks) {
    Press(105, 25);
    EXPECT_EQ(group->poll(), 0);
    group->disableButton(0);
    Release();
    EXPECT_EQ(group->poll(), -1);
    EXPECT_EQ(group->mouseHeld, 0);
    EXPECT_EQ(Face(0), 8);
    Press(135, 25);
    EXPECT_EQ(group->poll(), 1);
    Release();
    EXPECT_EQ(group->poll(), -1);
}

TEST_F(ButtonPollTest, InjectedCommandComesFirst) {
    Key(kScanC);
    group->injectedCommand = 5;
    EXPECT_EQ(group->poll(), 5);
    // Reset as it is delivered; otherwise the next poll would return 5 again instead of reaching
    // the waiting 'c'.
    EXPECT_EQ(group->injectedCommand, -1);
    EXPECT_EQ(keyboard.hasKey(), 1);  // the key was not looked at
    EXPECT_EQ(group->poll(), 1);
}

// Both groups read the same keyboard. The other group has an empty table and no promptKeys, so its
// keyCommand() leaves the key for the group that maps 'a' to 0.
TEST_F(ButtonPollTest, EveryGroupOfAStepSeesThePendingKey) {
    auto other = MakeGroup();
    Key(kScanA);
    EXPECT_EQ(other->keyCommand(), -1);  // the other group has no use for it
    EXPECT_EQ(other->pendingKey(), 'a');
    EXPECT_EQ(group->poll(), 0);
    EXPECT_EQ(group->pendingKey(), 0);  // taken
}

TEST_F(ButtonPollTest, PressingHidesTheDrawnPointer) {
    mouse.setDrawnMode(1);
    mouse.setHotSpot(kCrossHotX, kCrossHotY);
    mouse.setImage(kCrossPointer.bytes.data());
    Planes clean = Snapshot();
    mouse.setPosition(138, 28);  // over button 1
    mouse.track();
    EXPECT_NE(Snapshot(), clean);
    group->disableButton(1);
    // Disabling redraws the button under the pointer, so the pointer has to come off first.
    // Otherwise erasing it later could bring back pixels of the old face.
    EXPECT_EQ(mouse.pointerDrawn, 0);
    Planes disabled = Snapshot();
    mouse.track();  // back on screen over the new look
    mouse.erasePointer();
    EXPECT_EQ(Snapshot(), disabled);  // no trace of the pointer
    EXPECT_EQ(Face(1), 8);
}

TEST_F(GroupTest, RadioClickGivesItsCommandAndRedrawsTheMarks) {
    auto group = MakeGroup();
    group->addRadioGroup(464, 89 - 40, kLit.bytes.data(), kRing.bytes.data(), 5, 0, nullptr, 0, 0,
                         0, 0, -1, 10, 15, orientation::kRow, 3, 2, 12, 22, 2, 4);
    group->drawAll();
    // Wipes the first drawing, so what is lit afterwards was drawn by the click alone.
    Clear();
    // Items are 15 pixels apart, so item 3 starts at 464 + 3 * 15 = 509. The command is 100 plus
    // the item's index.
    Press(464 + 45 + 5, 49 + 10);  // inside item 3
    EXPECT_EQ(group->poll(), 103);
    EXPECT_EQ(group->radioGroups[0]->selected, 3);
    Pixels marks = Lit();
    // A ring has 28 lit pixels and the filled square 64, so 4 * 28 + 64 = 176. The total shows
    // that the unselected marks are redrawn too, not just the item that changed.
    EXPECT_EQ(marks.size(), 5u * 28 + 64 - 28);  // four rings and one lit square
    EXPECT_TRUE(marks.count({464 + 45, 49}));
    EXPECT_EQ(group->poll(), 103);  // held
    Release();
    EXPECT_EQ(group->poll(), -1);
}

TEST_F(GroupTest, PromptTakesKeysAndEnterConfirms) {
    auto group = MakeGroup();
    group->promptKeys = true;
    char text[26] = "old";
    group->addPrompt(20, 70, 200, 12, text, 25, 11, 4, 1, 10, 2, 2, 0, 2, 4);
    group->drawAll();
    // The click only gives the prompt the focus; it is not a command, hence -1. The first key
    // typed after it replaces "old" instead of extending it.
    Press(30, 75);
    EXPECT_EQ(group->poll(), -1);
    EXPECT_EQ(group->activePrompt, 0);
    Release();
    EXPECT_EQ(group->poll(), -1);

    Key(kScanA);
    EXPECT_EQ(group->poll(), 1000 + 'a');
    EXPECT_STREQ(text, "a");
    Key(kScanEnter);
    // Enter returns -3 in place of a code based on 1000, and leaves the text as typed.
    EXPECT_EQ(group->poll(), -3);
    EXPECT_STREQ(text, "a");
}

// Commands are 16-bit: a key code + 1000 that needs more comes back cut to
// 16 bits, while the prompt is handed the key from the whole value.
TEST_F(GroupTest, PromptKeysWiderThanACommand) {
    struct Case {
        const char* what;
        std::vector<uint8_t> held;
        uint8_t scan;
        int32_t code;
    };
    // Alt+A: 0x101e00 + 1000 is 1057256, of which the low 16 bits are 8680. F11: 0x8500 + 1000 is
    // 35048, which as a signed 16-bit value is -30488. lastResult keeps the uncut sum in both
    // cases.
    const Case cases[] = {
        {"Alt+A", {0x38}, kScanA, 0x101e00},
        {"F11", {}, 0x57, 0x8500},
    };
    for (const Case& c : cases) {
        auto group = MakeGroup();
        group->promptKeys = true;
        char text[26] = "old";
        group->addPrompt(20, 70, 200, 12, text, 25, 11, 4, 1, 10, 2, 2, 0, 2, 4);
        // Sets by hand the state that a click on the prompt would leave, so the key under test is
        // the first input the group gets.
        group->activePrompt = 0;
        group->prompts[0]->focus();
        for (uint8_t s : c.held) m.KeyEvent(s, false, false);
        Key(c.scan);
        EXPECT_EQ(group->poll(), static_cast<int16_t>(c.code + 1000)) << c.what;
        for (uint8_t s : c.held) m.KeyEvent(s, false, true);
        EXPECT_EQ(group->lastResult, c.code + 1000) << c.what;
        EXPECT_STREQ(text, "") << c.what;  // the first key replaced the text
    }
}

TEST_F(GroupTest, AddLedWithArrows) {
    auto group = MakeGroup(8, 3, 0, 0);
    struct Case {
        int16_t arrows;
        std::vector<std::array<int16_t, 2>> corners;  // decrease first
    };
    const Case cases[] = {
        {ledarrows::kNone, {}},
        {ledarrows::kSideBySide, {{{55, 29}}, {{75, 29}}}},
        {ledarrows::kStacked, {{{55, 39}}, {{55, 20}}}},
    };
    for (const Case& c : cases) {
        // The cases share one group and its buttons pile up, so each case looks only at those
        // added since this count.
        int16_t first = group->buttonCount;
        group->addLed(kFace.bytes.data(), 10, 27, 15, 5, 2, 4, c.arrows, "Height");
        ASSERT_EQ(group->buttonCount - first, static_cast<int>(c.corners.size()));
        for (size_t i = 0; i < c.corners.size(); ++i) {
            const PushButton& b = *group->buttons[first + static_cast<int>(i)];
            EXPECT_EQ((std::array{b.x1, b.y1}), c.corners[i]) << c.arrows;
            // The second corner is inclusive: a difference of 15 means a button 16 pixels wide and
            // high.
            EXPECT_EQ((std::array{b.x2 - b.x1, b.y2 - b.y1}), (std::array{15, 15}));
            EXPECT_EQ(b.kind, buttonkind::kHold);
        }
    }
    // The second LED added, the one with its arrows side by side.
    const Led& led = *group->leds[1];
    EXPECT_EQ(led.valueDx, -1);
    EXPECT_EQ(led.labelDy, -1);
    EXPECT_EQ(led.textFont, 2);
    EXPECT_EQ(led.basePage, 1);
}

TEST_F(GroupTest, SetShownHidesEverything) {
    auto group = MakeGroup();
    group->addImageButton(100, 20, 16, 16, kUp.bytes.data(), kDown.bytes.data(), nullptr, 0);
    group->addLed(kFace.bytes.data(), 10, 27, 15, 5, 2, 4, ledarrows::kSideBySide, nullptr);
    group->addRadioGroup(300, 40, kLit.bytes.data(), kRing.bytes.data(), 3, 0, nullptr, 0, 0, 0, 0,
                         0, 10, 15, orientation::kRow, 3, 2, 12, 22, 2, 4);
    // Nothing has been drawn yet, so the empty screen below shows that drawAll() skips hidden
    // widgets, not that setShown() erases them.
    group->setShown(0);
    group->drawAll();
    EXPECT_EQ(Lit(), Pixels{});
    group->setShown(1);
    group->drawAll();
    EXPECT_NE(Lit(), Pixels{});
}

TEST_F(GroupTest, FocusRectangle) {
    auto group = MakeGroup();
    group->addImageButton(100, 20, 16, 16, kUp.bytes.data(), kDown.bytes.data(), nullptr, 0);
    group->addImageButton(130, 30, 16, 16, kUp.bytes.data(), kDown.bytes.data(), nullptr, 0);
    group->highlight(1);  // no key controls: nothing
    EXPECT_EQ(Lit(), Pixels{});
    // The table of key controls has to exist before setKeyControl() can fill an entry.
    ASSERT_TRUE(group->createKeyControls(1));
    ASSERT_TRUE(
        group->setKeyControl(0, KeyControl::kPair, group->buttons[0], group->buttons[1], {0, 1}));
    group->focusColour = 10;
    // Colour 0 is the background here, so drawing the rectangle in the idle colour is what removes
    // it in highlight(0).
    group->idleFocusColour = 0;
    group->highlight(1);
    // The two buttons cover 100..115 x 20..35 and 130..145 x 30..45. Their common bounds, 100..145
    // x 20..45, widened by 2 on each side give 98..147 x 18..47.
    Pixels rect;
    for (int x = 98; x <= 147; ++x) rect.insert({x, 18}), rect.insert({x, 47});
    for (int y = 18; y <= 47; ++y) rect.insert({98, y}), rect.insert({147, y});
    EXPECT_EQ(Lit(), rect);
    EXPECT_EQ(Pixel(98, 18), 10);
    group->highlight(0);
    EXPECT_EQ(Lit(), Pixels{});
}

// Every allocation the group and its widgets make, failed in turn: the text
// reported, and a group that stays sound and frees what it holds.
TEST_F(GroupTest, AllocationFailures) {
    // Once the heap refuses, it refuses every further allocation of the step,
    // and each refusal is reported.
    struct Case {
        const char* step;
        long succeed;  // allocations of the step that succeed before the heap refuses
        std::vector<std::string> messages;
    };
    // The count picks the allocation that fails first. A stacked LED makes four: two of its own,
    // then one for each arrow button, so with 1 succeeding its second and both buttons are
    // reported. A radio group of three makes its object, the item array and one per item, so 5
    // fails the one after the last item.
    const Case cases[] = {
        {"group", 0, {"Mem:btns", "Mem:leds", "Mem:rgrps", "Mem:prompts"}},
        {"group", 2, {"Mem:rgrps", "Mem:prompts"}},
        {"group", 3, {"Mem:prompts"}},
        {"button", 0, {"Mem:btn"}},
        {"text button", 0, {"Mem:btn"}},
        {"led", 0, {"Mem:led"}},
        {"led", 1, {"Mem:Led", "Mem:btn", "Mem:btn"}},
        {"led", 2, {"Mem:btn", "Mem:btn"}},
        {"led", 3, {"Mem:btn"}},
        {"radio", 0, {"Mem:radio"}},
        {"radio", 1, {"code 0", "Mem:rgti"}},  // the item array
        {"radio", 3, {"code 0", "Mem:rgti"}},  // the second item
        {"radio", 5, {"Mem:rgti"}},
        {"radio label", 0, {"Mem:radstr"}},
        {"prompt", 0, {"Mem:prompt"}},
        {"key controls", 0, {"Out of memory"}},
        {"key controls", 1, {"Out of memory"}},
    };
    for (const Case& c : cases) {
        fatal.messages.clear();
        // Counted before the group exists, to compare once it has been destroyed.
        size_t blocks = m.runtime.BlocksInUse();
        {
            // Runs one step of the build with only its allocations failing.
            auto step = [&](const char* name, auto&& run) {
                // Compared as strings, because the two pointers need not be equal for equal text.
                bool failing = std::string(name) == c.step;
                if (failing) m.runtime.FailAllocationsAfter(c.succeed);
                run();
                if (failing) m.runtime.FailAllocationsAfter(-1);
            };
            std::unique_ptr<TableGroup> group;
            char text[9] = "x";
            // When the widget arrays could not be allocated, the later steps still try to add
            // widgets. They must be turned away without a report, since the expected messages name
            // only the arrays.
            step("group", [&] { group = MakeGroup(); });
            step("button", [&] {
                group->addImageButton(100, 20, 16, 16, kUp.bytes.data(), kDown.bytes.data(),
                                      nullptr, 0);
            });
            step("text button",
                 [&] { group->addTextButton(200, 20, 40, 16, "OK", 5, 1, 0, 7, 8, 15, 2, 4, 1); });
            step("led", [&] {
                group->addLed(kFace.bytes.data(), 10, 27, 15, 5, 2, 4, ledarrows::kStacked,
                              "Height");
            });
            step("radio", [&] {
                group->addRadioGroup(300, 40, kLit.bytes.data(), kRing.bytes.data(), 3, 0, "Title",
                                     0, -15, 6, 0, 0, 10, 15, orientation::kRow, 3, 2, 12, 22, 2,
                                     4);
            });
            step("radio label", [&] {
                // An earlier failure in the radio step can leave no group, or a group without
                // items, and then there is nothing to label.
                if (group->radioGroupCount > 0 && group->radioGroups[0]->itemCount > 0) {
                    group->radioGroups[0]->items[0]->setLabel("Slow", 6, 0);
                }
            });
            step("prompt",
                 [&] { group->addPrompt(20, 70, 200, 12, text, 8, 11, 4, 1, 10, 2, 2, 0, 2, 4); });
            step("key controls", [&] {
                // The table is the first allocation and the entry the second, so the two failing
                // cases stop at different calls. The button may be missing if its own step failed.
                if (group->createKeyControls(2) && group->buttonCount > 0) {
                    group->setKeyControl(0, KeyControl::kSingle, group->buttons[0],
                                         group->buttons[0], {0});
                }
            });
            EXPECT_EQ(fatal.messages, c.messages) << c.step << " " << c.succeed;
            // Draws, clicks inside the first radio item, polls and highlights, so that code
            // walking the widget arrays meets whatever gaps the failure left.
            group->drawAll();
            Press(305, 45);
            group->poll();
            Release();
            group->poll();
            group->highlight(1);
        }
        // The group went out of scope with the inner block, so a block still in use here was
        // leaked by a partly built widget.
        EXPECT_EQ(m.runtime.BlocksInUse(), blocks) << c.step << " " << c.succeed;
    }
}

}  // namespace
}  // namespace vertexa
