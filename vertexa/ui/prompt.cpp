// The text entry field's drawing, focus, blinking and keys.
#include "vertexa/ui/prompt.h"

#include <cstring>

#include "platform/pc.h"

namespace vertexa {

namespace {
// Edits a private copy of a text and mirrors it to the caller's buffer after each key that does
// not cancel. focus loads the copy and starts the cursor, key changes it, blink toggles the
// underline from the BIOS tick count, and unfocus stops that. They paint through redraw with flag
// bits that draw decodes. setTarget must come before focus, because focus loads no more than
// maxLength characters.
constexpr int16_t kEsc = 0x011b;
constexpr int16_t kBackspace = 0x0e08;
constexpr int16_t kLeft = 0x4b00;
constexpr auto kSeparateLeft = static_cast<int16_t>(0x4be0);
constexpr int16_t kEnter = 0x1c0d;
// As a signed 16-bit value this is negative, just like the code that key receives, so the two
// compare equal; the plain int 0xe00d would never match.
constexpr auto kKeypadEnter = static_cast<int16_t>(0xe00d);
// The cursor toggles once more than 0.1 s has passed: 0.1 s is 1.82 ticks of
// 18.2 a second, compared in hundredths of a tick.
constexpr uint32_t kBlinkHundredthTicks = 182;
}  // namespace

void Prompt::setTarget(char* buffer, int16_t length) {
    target = buffer;
    // The cap of 60 leaves room for the terminator in the 61-byte text and previousText; a
    // negative length becomes 0, which accepts no characters.
    maxLength = length < 0 ? int16_t{0} : (length > kMaxLength ? kMaxLength : length);
}

uint32_t Prompt::Ticks() {
    uint16_t lo = m_.Read16(platform::bda::kSegment, platform::bda::kTickCount);
    uint16_t hi = m_.Read16(platform::bda::kSegment, platform::bda::kTickCount + 2);
    return static_cast<uint32_t>(hi) << 16 | lo;
}

int16_t Prompt::TextEnd(const char* s) {
    // textwidth measures in the current style, so the field's own font must be set first or the
    // cursor lands in the wrong column.
    m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
    return static_cast<int16_t>(x1 + m_.bgi.textwidth(s) + cursorGap);
}

void Prompt::Underline(int16_t colour) {
    auto uy = static_cast<int16_t>(y1 + pageRowOffset() + cursorDy);
    m_.bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, 1);
    m_.bgi.setcolor(colour);
    m_.bgi.line(cursorX, uy, static_cast<int16_t>(cursorX + cursorWidth), uy);
}

void Prompt::TextBox(const char* s, int16_t colour) {
    m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
    // No text background is set here, so the context's current one applies; Led and RadioGroup
    // leave it at 0 after their own text.
    context->DrawTextBox(x1, static_cast<int16_t>(y1 + pageRowOffset()), colour, "%s", s);
}

void Prompt::draw(int16_t flags) {
    if (!context) return;
    if (flags & promptdraw::kBlink) Underline(cursorOn ? cursorColour : int16_t{0});
    if (flags & promptdraw::kHideCursor) Underline(0);
    if (!(flags & promptdraw::kText)) return;
    if (flags & promptdraw::kFocusLook) {
        TextBox(text, activeColour);
        cursorX = TextEnd(text);
        blinkStart = Ticks();
        blinkStopped = 0;
        cursorOn = 1;
        redraw(promptdraw::kBlink);
    } else if (flags & promptdraw::kChanged) {
        // The old end and old text are wiped before the new text is drawn, because going from
        // "ABC" to "AB" would otherwise leave the C and its underline behind. The cursor itself
        // returns at the next blink.
        cursorX = TextEnd(previousText);
        Underline(0);
        TextBox(previousText, eraseColour);
        TextBox(text, activeColour);
        cursorX = TextEnd(text);
    } else if (flags & promptdraw::kUnfocusLook) {
        Underline(0);
        TextBox(text, inactiveColour);
        blinkStopped = 1;
        cursorOn = 0;
    }
}

void Prompt::focus() {
    m_.bgi.settextjustify(platform::bgi::LEFT_TEXT, platform::bgi::TOP_TEXT);
    replaceOnType = 1;
    std::memset(text, 0, sizeof text);
    // strncpy adds no terminator when the target fills maxLength; the cleared buffer supplies it.
    if (target) std::strncpy(text, target, static_cast<size_t>(maxLength));
    blinkStopped = 1;
    cursorX = TextEnd(text);
    redraw(promptdraw::kText | promptdraw::kFocusLook);
}

void Prompt::unfocus() {
    redraw(promptdraw::kHideCursor | promptdraw::kText | promptdraw::kUnfocusLook);
}

void Prompt::blink() {
    if (blinkStopped) return;
    blinkNow = Ticks();
    // Unsigned, so a tick count that wrapped at midnight toggles at once
    // instead of never again.
    blinkElapsed = blinkNow - blinkStart;
    // One elapsed tick gives 100 and does not toggle, two give 200 and do. The 64-bit product
    // keeps the huge difference after a midnight wrap from overflowing.
    if (uint64_t{blinkElapsed} * 100 > kBlinkHundredthTicks) {
        cursorOn = cursorOn ? 0 : 1;
        blinkStart = Ticks();
        redraw(promptdraw::kBlink);
    }
}

int16_t Prompt::key(int16_t code) {
    int16_t result = promptkey::kEdited;
    std::memcpy(previousText, text, sizeof text);
    auto len = static_cast<int16_t>(std::strlen(text));
    // Esc changes neither text nor target, but edits from earlier keys are already in the target,
    // so a caller that wants the old text back must keep its own copy.
    if (code == kEsc) {
        result = promptkey::kCancelled;
    } else if (code == kBackspace || code == kLeft || code == kSeparateLeft) {
        if (len > 0) {
            redraw(promptdraw::kHideCursor);
            // Erasing a character counts as editing, so the next one typed is appended instead of
            // replacing the text.
            replaceOnType = 0;
            text[len - 1] = '\0';
            redraw(promptdraw::kText | promptdraw::kChanged);
        }
    } else if (code == kEnter || code == kKeypadEnter) {
        redraw(promptdraw::kHideCursor);
        result = promptkey::kConfirmed;
        redraw(promptdraw::kText | promptdraw::kUnfocusLook);
    } else {
        if (replaceOnType) {
            redraw(promptdraw::kHideCursor);
            std::memset(text, 0, sizeof text);
            len = 0;
            redraw(promptdraw::kText | promptdraw::kChanged);
            replaceOnType = 0;
        }
        if (len < maxLength) {
            text[len] = static_cast<char>(code & 0xFF);
            text[len + 1] = '\0';
            redraw(promptdraw::kText | promptdraw::kChanged);
        }
    }
    // Fits the target because text stays within maxLength characters, for which the caller
    // provided length + 1 bytes.
    if (result != promptkey::kCancelled && target) std::strcpy(target, text);
    return result;
}

}  // namespace vertexa
