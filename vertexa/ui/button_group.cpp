// Button groups: widget ownership, drawing as a whole, and the poll that turns
// keys and mouse clicks into commands.
#include "vertexa/ui/button_group.h"

#include <algorithm>

#include "platform/pc.h"
#include "vertexa/ui/heap.h"

namespace vertexa {

// Keeps heap arrays of pointers to buttons, read-outs, radio groups and prompts, creates the
// widgets in them and turns input into command numbers. The constructor fixes the capacities; an
// add call then appends its widget, passes on the group's context, font and page flags, and
// returns the widget's index, or -1. A button's index doubles as its command number. A program
// fills the group and then calls poll repeatedly, which looks at an injected command first, then a
// key, then the mouse. mouseDownId, mouseHeld and activePrompt carry a press or the focus from one
// poll to the next.
template <class T>
T** ButtonGroup::AllocArray(int16_t capacity, const char* failure) {
    // A capacity of 0 allocates nothing and raises no fatal error, so a group can do without a
    // kind of widget. The slots of a new array are uninitialised, so only those below the matching
    // count may be read.
    if (capacity <= 0) return nullptr;
    auto** array = static_cast<T**>(m_.runtime.malloc(sizeof(T*) * static_cast<size_t>(capacity)));
    if (!array) fatal_.Fatal(failure);
    return array;
}

ButtonGroup::ButtonGroup(platform::Pc& m, UiFatalSink& fatal, DisplayContext& displayContext,
                         Mouse& pointer, Keyboard& keys, BitmapFont* font, int16_t buttonCapacity,
                         int16_t ledCapacity, int16_t radioGroupCapacity, int16_t promptCapacity,
                         int16_t onBothPages, int16_t onBasePage)
    : Control(m, fatal), mouse(pointer), keyboard(keys) {
    context = &displayContext;
    letterFont = font;
    // Each capacity counts only once its array exists, so that a failed
    // allocation leaves a group that adds nothing but stays sound.
    buttons = AllocArray<PushButton>(buttonCapacity, "Mem:btns");
    if (buttons) buttonCapacity_ = buttonCapacity;
    leds = AllocArray<Led>(ledCapacity, "Mem:leds");
    if (leds) ledCapacity_ = ledCapacity;
    radioGroups = AllocArray<RadioGroup>(radioGroupCapacity, "Mem:rgrps");
    if (radioGroups) radioGroupCapacity_ = radioGroupCapacity;
    prompts = AllocArray<Prompt>(promptCapacity, "Mem:prompts");
    if (prompts) promptCapacity_ = promptCapacity;
    // Taken once, when the group is created; a later change of the default shade in the drawing
    // state does not alter it.
    idleFocusColour = displayContext.drawState().widgetShade;
    shown = 1;
    bothPages = onBothPages;
    basePage = onBasePage;
}

// Deletes the widgets in the body, before the group's own members go, so the arrow images held in
// the group still exist while the buttons that were given them are being deleted.
ButtonGroup::~ButtonGroup() {
    FreeKeyControls();
    auto freeAll = [&](auto** array, int16_t n) {
        if (!array) return;
        for (int16_t i = 0; i < n; ++i) m_.runtime.Delete(array[i]);
        m_.runtime.free(array);
    };
    freeAll(prompts, promptCount);
    freeAll(radioGroups, radioGroupCount);
    freeAll(leds, ledCount);
    freeAll(buttons, buttonCount);
}

// Each entry owns its command list but only refers to its two controls, so the lists are freed
// here and the controls are not. Clearing the pointer and the count makes a second call return at
// once, which matters because both createKeyControls and the destructor call this.
void ButtonGroup::FreeKeyControls() {
    if (!keyControls) return;
    for (int16_t i = 0; i < keyControlCount; ++i) {
        if (keyControls[i].commands) m_.runtime.free(keyControls[i].commands);
    }
    m_.runtime.free(keyControls);
    keyControls = nullptr;
    keyControlCount = 0;
}

// The widget gets the values the group holds at the time of adding, so whatever the widgets are to
// share must be set in the group before the add call.
template <class T>
void ButtonGroup::Adopt(T& widget) {
    widget.setContext(context);
    widget.setLetterFont(letterFont);
    widget.setPageFlags(bothPages, basePage);
    widget.window = window;
}

// Creates a widget on the heap and hands it to the group at once, so that a
// fatal call that unwinds (the program's exit) leaves nothing behind.
template <class T, class Slot>
T* ButtonGroup::AddWidget(Slot** slots, int16_t& count, int16_t capacity, const char* failure) {
    // A full array is not a fatal error: the caller just gets null and returns -1. Only a failed
    // allocation reports through the fatal sink, and since that call may return, null follows
    // there too.
    if (count >= capacity) return nullptr;
    auto* widget = m_.runtime.New<T>(m_, fatal_);
    if (!widget) {
        fatal_.Fatal(failure);
        return nullptr;
    }
    slots[count++] = widget;
    Adopt(*widget);
    return widget;
}

int16_t ButtonGroup::addImageButton(int16_t x, int16_t y, int16_t width, int16_t height,
                                    const uint8_t* up, const uint8_t* down, const uint8_t* disabled,
                                    int16_t kind) {
    auto* button = AddWidget<ImageButton>(buttons, buttonCount, buttonCapacity_, "Mem:btn");
    if (!button) return -1;
    button->place(x, y, width, height, kind);
    button->setImages(up, down, disabled);
    return static_cast<int16_t>(buttonCount - 1);
}

int16_t ButtonGroup::addTextButton(int16_t x, int16_t y, int16_t width, int16_t height,
                                   const char* label, int16_t labelDx, int16_t labelDy,
                                   int16_t textColour, int16_t faceColour, int16_t shadeColour,
                                   int16_t highlightColour, int16_t font, int16_t size,
                                   int16_t kind) {
    auto* button = AddWidget<TextButton>(buttons, buttonCount, buttonCapacity_, "Mem:btn");
    if (!button) return -1;
    const int16_t index = static_cast<int16_t>(buttonCount - 1);
    button->place(x, y, width, height, kind);
    button->setLabel(label, labelDx, labelDy);
    button->setTextStyle(font, size);
    button->setColours(textColour, faceColour, shadeColour, highlightColour);
    return index;
}

// Besides the read-out this can append two hold buttons to the button array, and their indexes are
// not returned. They take the next two: with 5 buttons present, side-by-side arrows become left 5
// and right 6, stacked ones down 5 and up 6. If the button array is full, an arrow is left out
// while the read-out's index is still returned.
int16_t ButtonGroup::addLed(const uint8_t* background, int16_t x, int16_t y, int16_t valueColour,
                            int16_t digits, int16_t font, int16_t size, int16_t arrows,
                            const char* label) {
    auto* led = AddWidget<Led>(leds, ledCount, ledCapacity_, "Mem:led");
    if (!led) return -1;
    const int16_t index = static_cast<int16_t>(ledCount - 1);
    led->init(background, x, y, valueColour, digits, label);
    led->setTextStyle(font, size);
    led->setValueOffsets(-1, -1);
    led->setLabelOffsets(-1, -1);

    auto arrowButton = [&](int16_t dx, int16_t dy, ArrowDirection direction) {
        const ArrowLooks& looks = arrowImages_.looks[direction];
        addImageButton(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy),
                       ArrowImages::kSize, ArrowImages::kSize, looks.up.bytes.data(),
                       looks.down.bytes.data(), looks.disabled.bytes.data(), buttonkind::kHold);
    };
    if (arrows == ledarrows::kSideBySide) {
        arrowButton(45, 2, kArrowLeft);
        arrowButton(65, 2, kArrowRight);
    } else if (arrows == ledarrows::kStacked) {
        // With arrows 16 pixels high, the lower one starts 12 rows below y and the upper one
        // covers rows -7 to 8, which leaves three rows between them.
        arrowButton(45, 12, kArrowDown);
        arrowButton(45, -7, kArrowUp);
    }
    return index;
}

int16_t ButtonGroup::addRadioGroup(int16_t x, int16_t y, const uint8_t* selectedImage,
                                   const uint8_t* unselectedImage, int16_t itemCount,
                                   int16_t selectedItem, const char* title, int16_t titleDx,
                                   int16_t titleDy, int16_t titleColour, int16_t titleBackground,
                                   int16_t itemTextDx, int16_t itemTextDy, int16_t spacing,
                                   int16_t orientation, int16_t marginLeft, int16_t marginTop,
                                   int16_t marginRight, int16_t marginBottom, int16_t font,
                                   int16_t size) {
    // The context comes first: new items take the default shade colour from it.
    auto* group =
        AddWidget<RadioGroup>(radioGroups, radioGroupCount, radioGroupCapacity_, "Mem:radio");
    if (!group) return -1;
    const int16_t index = static_cast<int16_t>(radioGroupCount - 1);
    group->createItems(x, y, itemCount, selectedItem);
    group->setMargins(marginLeft, marginTop, marginRight, marginBottom);
    group->layout(selectedImage, unselectedImage, spacing, orientation, itemTextDx, itemTextDy);
    group->setTitle(title, titleDx, titleDy, titleColour, titleBackground);
    group->setTextStyle(font, size);
    return index;
}

int16_t ButtonGroup::addPrompt(int16_t x, int16_t y, int16_t width, int16_t height, char* target,
                               int16_t maxLength, int16_t cursorDy, int16_t cursorWidth,
                               int16_t cursorGap, int16_t activeColour, int16_t inactiveColour,
                               int16_t cursorColour, int16_t eraseColour, int16_t font,
                               int16_t size) {
    auto* prompt = AddWidget<Prompt>(prompts, promptCount, promptCapacity_, "Mem:prompt");
    if (!prompt) return -1;
    const int16_t index = static_cast<int16_t>(promptCount - 1);
    // The rectangle takes inclusive corners, hence the -1: x = 10 with width 50 gives a right edge
    // of 59.
    prompt->setRect(x, y, static_cast<int16_t>(x + width - 1),
                    static_cast<int16_t>(y + height - 1));
    prompt->setTarget(target, maxLength);
    prompt->setCursor(cursorDy, cursorWidth, cursorGap);
    prompt->setColours(activeColour, inactiveColour, cursorColour, eraseColour);
    prompt->setTextStyle(font, size);
    return index;
}

// Reads the keyboard only while no key is pending, and does not clear the key it returns. Repeated
// calls therefore see the same key until other code sets pending back to 0.
int32_t ButtonGroup::pendingKey() {
    if (keyboard.pending == 0 && keyboard.hasKey()) keyboard.read();
    return keyboard.pending;
}

// A pointer in drawn mode is erased from the picture before the driver's own is hidden. Call it
// before drawing and pair it with showPointer afterwards, so that widget pixels are not mixed up
// with the pointer's.
void ButtonGroup::hidePointer() {
    if (!mouse.present) return;
    if (mouse.drawnMode) mouse.erasePointer();
    mouse.hideDriverPointer();
}

void ButtonGroup::showPointer() {
    if (mouse.present) mouse.showDriverPointer();
}

void ButtonGroup::pressButton(int16_t i) {
    if (i < 0 || i >= buttonCount) return;
    hidePointer();
    buttons[i]->redraw(drawmode::kDown);
    showPointer();
}

void ButtonGroup::releaseButton(int16_t i) {
    if (i < 0 || i >= buttonCount) return;
    hidePointer();
    buttons[i]->redraw(drawmode::kUp);
    showPointer();
}

void ButtonGroup::disableButton(int16_t i) {
    if (i < 0 || i >= buttonCount) return;
    hidePointer();
    buttons[i]->disable();
    showPointer();
}

void ButtonGroup::drawAll() {
    for (int16_t i = 0; i < buttonCount; ++i) buttons[i]->redraw(drawmode::kUp);
    for (int16_t i = 0; i < ledCount; ++i) leds[i]->redraw(drawmode::kWhole);
    for (int16_t i = 0; i < radioGroupCount; ++i) radioGroups[i]->redraw(drawmode::kWhole);
    for (int16_t i = 0; i < promptCount; ++i) {
        // Focusing and then unfocusing leaves the prompt drawn in its inactive state. activePrompt
        // is not touched.
        prompts[i]->focus();
        prompts[i]->unfocus();
    }
}

void ButtonGroup::setShown(int16_t flag) {
    shown = flag;
    for (int16_t i = 0; i < buttonCount; ++i) buttons[i]->setShown(flag);
    for (int16_t i = 0; i < ledCount; ++i) leds[i]->setShown(flag);
    for (int16_t i = 0; i < radioGroupCount; ++i) radioGroups[i]->setShown(flag);
    for (int16_t i = 0; i < promptCount; ++i) prompts[i]->setShown(flag);
}

// Draws the frame around the active key control in the focus colour for mode 1 and in the idle
// colour for any other mode, so moving the focus means a call with another mode before
// activeKeyControl changes and one with 1 after. An entry needs both its controls; a single widget
// is framed by giving it as both.
void ButtonGroup::highlight(int16_t mode) {
    if (!keyControls || keyControlCount <= 0 || activeKeyControl < 0 ||
        activeKeyControl >= keyControlCount) {
        return;
    }
    const KeyControl& k = keyControls[activeKeyControl];
    if (!k.first || !k.second) return;
    DrawWithRules([&] {
        int16_t off = pageRowOffset();
        // The frame encloses both controls whichever order they come in. With x ranges 10..25 and
        // 60..75 and side margins of 3, it runs from 10 - 3 - 2 = 5 to 75 + 3 + 2 = 80. The page
        // offset goes to the rows only.
        int left = std::min(k.first->x1, k.second->x1);
        int top = std::min(k.first->y1, k.second->y1);
        int right = std::max(k.first->x2, k.second->x2);
        int bottom = std::max(k.first->y2, k.second->y2);
        m_.bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, 1);
        Outline(static_cast<int16_t>(left - k.marginLeft - 2),
                static_cast<int16_t>(top + off - k.marginTop - 2),
                static_cast<int16_t>(right + k.marginRight + 2),
                static_cast<int16_t>(bottom + k.marginBottom + off + 2),
                mode == 1 ? focusColour : idleFocusColour);
    });
}

// Replaces the whole table. The old entries are gone even when the new allocation fails, and a
// count of 0 or less just removes them and counts as success.
bool ButtonGroup::createKeyControls(int16_t count) {
    FreeKeyControls();
    if (count <= 0) return true;
    auto* array = static_cast<KeyControl*>(
        m_.runtime.malloc(sizeof(KeyControl) * static_cast<size_t>(count)));
    if (!array) {
        fatal_.Fatal("Out of memory");
        return false;
    }
    // malloc gives raw memory, so each entry is constructed in place; setKeyControl and
    // FreeKeyControls test the commands pointer and would otherwise free a garbage address.
    for (int16_t i = 0; i < count; ++i) new (&array[i]) KeyControl{};
    keyControls = array;
    keyControlCount = count;
    return true;
}

// Fills one entry of the table made by createKeyControls, which must come first, and copies the
// commands into a list the entry owns. The controls are only referred to, so they must outlive
// their use here.
bool ButtonGroup::setKeyControl(int16_t index, int16_t kind, Control* first, Control* second,
                                std::initializer_list<int16_t> commandList,
                                int16_t radioGroupIndex) {
    if (!keyControls || index < 0 || index >= keyControlCount) return false;
    KeyControl& k = keyControls[index];
    auto n = static_cast<int16_t>(commandList.size());
    auto* list =
        n > 0 ? static_cast<int16_t*>(m_.runtime.malloc(sizeof(int16_t) * commandList.size()))
              : nullptr;
    // The old list is still in place at this point, so a failed allocation leaves the entry as it
    // was.
    if (n > 0 && !list) {
        fatal_.Fatal("Out of memory");
        return false;
    }
    std::copy(commandList.begin(), commandList.end(), list);
    if (k.commands) m_.runtime.free(k.commands);
    k.first = first;
    k.second = second;
    k.kind = kind;
    k.commands = list;
    k.commandCount = n;
    k.radioGroupIndex = radioGroupIndex;
    return true;
}

// Gives a button chosen by key the same effect as a mouse press. The index is not checked here;
// PollKeyCommand has done that. A click button goes down and up within the call, which blocks for
// kClickMs, and a latch button changes state on each activation. A hold button that is already
// down is left alone, so a repeating key does not redraw it.
void ButtonGroup::ActivateButton(int16_t i) {
    PushButton& b = *buttons[i];
    if (!b.pressed) {
        pressButton(i);
        if (b.kind == buttonkind::kClick) {
            m_.runtime.delay(kClickMs);
            releaseButton(i);
        } else if (b.kind == buttonkind::kLatch) {
            b.latched = 1;
            b.pressed = 1;
        }
        // A hold button stays down; the next poll without a key releases it.
    } else if (b.latched) {
        releaseButton(i);
        b.latched = 0;
    }
}

// Acts on the command that poll has stored in lastResult. A value below buttonCount is a button
// index; one from kPromptKeyBase up carries a key for the focused prompt. Other values, and prompt
// keys while no prompt has the focus, are returned unchanged.
int32_t ButtonGroup::PollKeyCommand(Prompt* focused) {
    if (lastResult >= 0 && lastResult < buttonCount) {
        auto i = static_cast<int16_t>(lastResult);
        // A disabled button's command is returned all the same, without drawing.
        if (buttons[i]->enabled) ActivateButton(i);
    } else if (lastResult >= command::kPromptKeyBase && focused) {
        // Taking off the base gives back the key: kPromptKeyBase + 65 hands 65 to the prompt. Only
        // a confirming key changes the result that the caller sees.
        auto key = static_cast<int16_t>(lastResult - command::kPromptKeyBase);
        if (focused->key(key) == promptkey::kConfirmed) lastResult = command::kPromptConfirmed;
    }
    return lastResult;
}

// Called only while mouseDownId is -1, so a press that hits no button or radio item returns -1.
// That includes a click on a prompt, which moves the focus but gives no command.
int16_t ButtonGroup::PollMousePress() {
    if (!mouse.pressInfo(0)) return command::kNone;
    int16_t px = mouse.x, py = mouse.y;
    for (int16_t i = 0; i < buttonCount; ++i) {
        PushButton& b = *buttons[i];
        if (!b.enabled || !b.contains(px, py)) continue;
        if (!b.pressed && !mouseHeld) {
            pressButton(i);
            mouseDownId = i;
            mouseHeld = 1;
            if (b.kind == buttonkind::kClick) {
                m_.runtime.delay(kClickMs);
                releaseButton(i);
            } else if (b.kind == buttonkind::kLatch) {
                b.latched = 1;
                b.pressed = 1;
                mouseDownId = i;
                // The latched state now keeps the button down, so the hold ends at once.
                // mouseDownId stays set, so later polls wait for the mouse button to come up and
                // one press cannot latch and unlatch again.
                mouseHeld = 0;
            }
        } else if (b.pressed && b.latched && !mouseHeld) {
            mouseDownId = i;
            releaseButton(i);
            b.latched = 0;
        }
    }
    for (int16_t g = 0; g < radioGroupCount; ++g) {
        RadioGroup& group = *radioGroups[g];
        if (!group.enabled) continue;
        for (int16_t i = 0; i < group.itemCount; ++i) {
            if (!group.items[i]->contains(px, py)) continue;
            hidePointer();
            group.select(i);
            group.redraw(drawmode::kPart);
            showPointer();
            // The first group starts at kRadioBase, which keeps radio commands apart from button
            // indexes as long as there are fewer than kRadioBase buttons. Item 2 of group 1 gives
            // 2 * kRadioBase + 2. A group needs fewer than kRadioBase items, or its numbers run
            // into the next group's.
            mouseDownId = static_cast<int16_t>(command::kRadioBase * (g + 1) + i);
        }
    }
    for (int16_t j = 0; j < promptCount; ++j) {
        Prompt& prompt = *prompts[j];
        if (!prompt.enabled || !prompt.contains(px, py)) continue;
        // The old prompt loses the focus before the new one gains it, so only one is left active;
        // clicking the active prompt again takes it through both steps.
        if (activePrompt >= 0 && activePrompt < promptCount) prompts[activePrompt]->unfocus();
        activePrompt = j;
        prompt.focus();
    }
    return mouseDownId;
}

// While the mouse button is still down this returns the same command at each poll, which is how a
// held arrow keeps repeating. Once it comes up the result is -1 and the next poll looks for a new
// press.
int16_t ButtonGroup::PollMouseRelease() {
    if (!mouse.releaseInfo(0)) return mouseDownId;
    // Radio commands are no index into buttons, so both limits are tested before the array is
    // read. A latched button stays down when the mouse button comes up.
    if (mouseDownId < command::kRadioBase && mouseDownId < buttonCount) {
        PushButton& b = *buttons[mouseDownId];
        if (b.enabled && b.pressed && !b.latched) releaseButton(mouseDownId);
    }
    // The hold ends with the mouse button, also when the widget was disabled
    // while it was held; otherwise no button could be pressed again.
    mouseHeld = 0;
    mouseDownId = -1;
    return mouseDownId;
}

// Returns at most one command per call and must be called steadily, since prompt blinking, the
// release of hold buttons and the end of a mouse press all happen here. A key command returns
// before the mouse is looked at, so a press or release waits for a poll without one.
int16_t ButtonGroup::poll() {
    if (injectedCommand != -1) {
        int16_t c = injectedCommand;
        // An injected command is delivered once; -1 marks the slot as empty. No input is read and
        // no prompt blinks in that poll.
        injectedCommand = -1;
        return c;
    }
    Prompt* focused =
        activePrompt >= 0 && activePrompt < promptCount ? prompts[activePrompt] : nullptr;
    if (focused) focused->blink();
    lastResult = keyCommand();
    if (lastResult != command::kNone) return static_cast<int16_t>(PollKeyCommand(focused));
    // No key command came in this poll, so a hold button pressed by key goes up again. While the
    // mouse holds a button this is skipped, as PollMouseRelease ends that press; latched buttons
    // stay down.
    if (!mouseHeld) {
        for (int16_t i = 0; i < buttonCount; ++i) {
            PushButton& b = *buttons[i];
            if (b.pressed && b.enabled && !b.latched) releaseButton(i);
        }
    }
    if (!mouse.present) return command::kNone;
    if (mouseDownId == -1) return PollMousePress();
    return PollMouseRelease();
}

}  // namespace vertexa
