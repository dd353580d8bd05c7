// A set of widgets that belong together on one screen, drawn as a whole and
// turning mouse and keyboard into command numbers: one poll per frame step
// gives at most one command. A derived class says which widgets exist (build),
// how its screen is drawn (show) and how keys map to commands (keyCommand).
// Knows the widgets, the mouse and keyboard objects and the display context;
// knows nothing of what any command does.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vertexa/ui/arrow_images.h"
#include "vertexa/ui/control.h"
#include "vertexa/ui/keyboard.h"
#include "vertexa/ui/led.h"
#include "vertexa/ui/mouse.h"
#include "vertexa/ui/prompt.h"
#include "vertexa/ui/radio.h"

namespace vertexa {

// Commands of poll besides button indexes, 100 x (g + 1) + i for radio items
// and key code + 1000 for the focused prompt.
namespace command {
constexpr int32_t kNone = -1;
constexpr int32_t kPromptConfirmed = -3;
constexpr int32_t kRadioBase = 100;
constexpr int32_t kPromptKeyBase = 1000;
}  // namespace command

// Arrow buttons addLed puts beside a read-out.
namespace ledarrows {
constexpr int16_t kNone = 0;
constexpr int16_t kSideBySide = 1;  // decrease (left) at x + 45, increase (right) at x + 65
constexpr int16_t kStacked = 2;     // decrease (down) at y + 12, increase (up) at y - 7
}  // namespace ledarrows

// One keyboard-selectable control.
struct KeyControl {
    enum Kind : int16_t { kPair = 0, kSingle = 1, kRadio = 3 };

    Control* first = nullptr;   // pair: decrease button; single: the button; radio: first item
    Control* second = nullptr;  // pair: increase button; single: the button; radio: last item
    int16_t kind = kSingle;
    int16_t* commands = nullptr;  // owned: pair decrease, increase; single one; radio one per item
    int16_t commandCount = 0;
    int16_t radioGroupIndex = 0;
    int8_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

class ButtonGroup : public Control {
  public:
    static constexpr uint32_t kClickMs = 40;

    // fatal must outlive the group. A capacity of 0 or less allocates nothing.
    ButtonGroup(platform::Pc& m, UiFatalSink& fatal, DisplayContext& displayContext, Mouse& pointer,
                Keyboard& keys, BitmapFont* font, int16_t buttonCapacity, int16_t ledCapacity,
                int16_t radioGroupCapacity, int16_t promptCapacity, int16_t onBothPages,
                int16_t onBasePage);
    ~ButtonGroup() override;

    void draw(int16_t) override {}  // the group itself draws nothing
    virtual void build() = 0;
    virtual void show() = 0;
    virtual int32_t keyCommand() = 0;

    // Each returns the new widget's index, or -1 when it could not be added.
    int16_t addImageButton(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* up,
                           const uint8_t* down, const uint8_t* disabled, int16_t kind);
    int16_t addTextButton(int16_t x, int16_t y, int16_t width, int16_t height, const char* label,
                          int16_t labelDx, int16_t labelDy, int16_t textColour, int16_t faceColour,
                          int16_t shadeColour, int16_t highlightColour, int16_t font, int16_t size,
                          int16_t kind);
    int16_t addLed(const uint8_t* background, int16_t x, int16_t y, int16_t valueColour,
                   int16_t digits, int16_t font, int16_t size, int16_t arrows, const char* label);
    int16_t addRadioGroup(int16_t x, int16_t y, const uint8_t* selectedImage,
                          const uint8_t* unselectedImage, int16_t itemCount, int16_t selectedItem,
                          const char* title, int16_t titleDx, int16_t titleDy, int16_t titleColour,
                          int16_t titleBackground, int16_t itemTextDx, int16_t itemTextDy,
                          int16_t spacing, int16_t orientation, int16_t marginLeft,
                          int16_t marginTop, int16_t marginRight, int16_t marginBottom,
                          int16_t font, int16_t size);
    // A text entry field over (x, y)-(x + width - 1, y + height - 1) editing
    // target (maxLength + 1 characters); "Mem:prompt" when the heap is exhausted.
    int16_t addPrompt(int16_t x, int16_t y, int16_t width, int16_t height, char* target,
                      int16_t maxLength, int16_t cursorDy, int16_t cursorWidth, int16_t cursorGap,
                      int16_t activeColour, int16_t inactiveColour, int16_t cursorColour,
                      int16_t eraseColour, int16_t font, int16_t size);

    // At most one command per call: see the command namespace and kNone.
    // Commands are 16-bit; a wider keyCommand result (a key code + 1000) comes
    // back cut to 16 bits, while the focused prompt is handed the key from the
    // whole value kept in lastResult.
    int16_t poll();

    // The keyboard's pending key, read now if none is pending and one waits.
    int32_t pendingKey();
    void clearPendingKey() { keyboard.pending = 0; }

    // With the pointer hidden: button i drawn down, up, or disabled.
    void pressButton(int16_t i);
    void releaseButton(int16_t i);
    void disableButton(int16_t i);

    // Every widget in its whole look; prompts in their inactive look.
    void drawAll();
    void setShown(int16_t flag);
    // The focus rectangle of the active key control: mode 1 active colour,
    // any other the idle colour (which removes an active one).
    void highlight(int16_t mode);

    // Key controls for the derived class; both report "Out of memory".
    bool createKeyControls(int16_t count);
    bool setKeyControl(int16_t index, int16_t kind, Control* first, Control* second,
                       std::initializer_list<int16_t> commandList, int16_t radioGroupIndex = 0);

    // Hides the pointer around widget drawing: the drawn one is erased, the
    // driver's one switched off; showPointer switches the driver's one on.
    void hidePointer();
    void showPointer();

    // The arrow images of addLed; a derived class may recolour them.
    ArrowImages& arrowImages() { return arrowImages_; }

    int16_t buttonCount = 0;
    int16_t ledCount = 0;
    int16_t radioGroupCount = 0;
    Mouse& mouse;
    PushButton** buttons = nullptr;
    Led** leds = nullptr;
    RadioGroup** radioGroups = nullptr;
    Prompt** prompts = nullptr;
    Keyboard& keyboard;
    int32_t lastResult = command::kNone;
    int16_t mouseDownId = -1;
    int16_t injectedCommand = -1;
    int16_t mouseHeld = 0;
    KeyControl* keyControls = nullptr;
    int16_t keyControlCount = 0;
    int16_t promptCount = 0;
    int16_t activeKeyControl = 0;
    int16_t activePrompt = -1;
    int16_t focusColour = 15;
    int16_t idleFocusColour = 8;

  private:
    template <class T>
    T** AllocArray(int16_t capacity, const char* failure);
    template <class T>
    void Adopt(T& widget);
    template <class T, class Slot>
    T* AddWidget(Slot** slots, int16_t& count, int16_t capacity, const char* failure);
    void FreeKeyControls();
    int32_t PollKeyCommand(Prompt* focused);
    int16_t PollMousePress();
    int16_t PollMouseRelease();
    void ActivateButton(int16_t i);

    ArrowImages arrowImages_;
    int16_t buttonCapacity_ = 0;
    int16_t ledCapacity_ = 0;
    int16_t radioGroupCapacity_ = 0;
    int16_t promptCapacity_ = 0;
};

}  // namespace vertexa
