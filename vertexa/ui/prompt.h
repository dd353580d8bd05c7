// The one-line text entry field: edits a copy of the caller's text, shows a
// blinking underline cursor while it has the focus, and copies every change
// back. Knows the display context, the graphics library's text and the BIOS
// tick count; knows nothing of which keys a program hands it.
#pragma once

#include <cstdint>

#include "vertexa/ui/control.h"

namespace vertexa {

// Flag bits of Prompt::draw, handled in this order: blink, hide cursor, then
// text with exactly one of the three looks.
namespace promptdraw {
constexpr int16_t kBlink = 0x01;
constexpr int16_t kText = 0x02;
constexpr int16_t kHideCursor = 0x08;
constexpr int16_t kFocusLook = 0x10;
constexpr int16_t kChanged = 0x20;
constexpr int16_t kUnfocusLook = 0x40;
}  // namespace promptdraw

// Results of Prompt::key.
namespace promptkey {
constexpr int16_t kCancelled = 0;
constexpr int16_t kConfirmed = 1;
constexpr int16_t kEdited = 2;
}  // namespace promptkey

class Prompt : public Control {
  public:
    static constexpr int16_t kMaxLength = 60;

    Prompt(platform::Pc& m, UiFatalSink& fatal) : Control(m, fatal) {}

    void draw(int16_t flags) override;

    // target must hold length + 1 characters; length is cut to 60.
    void setTarget(char* buffer, int16_t length);
    void setCursor(int16_t dy, int16_t width, int16_t gap) {
        cursorDy = dy;
        cursorWidth = width;
        cursorGap = gap;
    }
    void setColours(int16_t active, int16_t inactive, int16_t cursor, int16_t erase) {
        activeColour = active;
        inactiveColour = inactive;
        cursorColour = cursor;
        eraseColour = erase;
    }

    // Loads the target's text and draws the field in its focus look; the first
    // character typed then replaces the whole text.
    void focus();
    void unfocus();
    // Toggles the cursor when more than 0.1 s passed since the last toggle.
    void blink();
    // A key code as the group delivers it: 2 edited or ignored, 1 confirmed, 0
    // cancelled. Every change but a cancel is copied to the target.
    int16_t key(int16_t code);

    int16_t cursorOn = 0;
    int16_t cursorX = 0;
    int16_t cursorDy = 0;
    int16_t cursorWidth = 0;
    int16_t cursorGap = 0;
    int16_t blinkStopped = 1;
    int16_t activeColour = 15;
    int16_t inactiveColour = 7;
    int16_t cursorColour = 15;
    int16_t eraseColour = 0;
    int16_t maxLength = 0;
    int16_t replaceOnType = 0;
    uint32_t blinkStart = 0;
    uint32_t blinkNow = 0;
    uint32_t blinkElapsed = 0;  // ticks since the last toggle
    char* target = nullptr;
    char text[kMaxLength + 1] = {};
    char previousText[kMaxLength + 1] = {};

  private:
    uint32_t Ticks();
    int16_t TextEnd(const char* s);
    void Underline(int16_t colour);
    void TextBox(const char* s, int16_t colour);
};

}  // namespace vertexa
