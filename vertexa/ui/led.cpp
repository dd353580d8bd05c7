// Drawing of the LED read-out.
#include "vertexa/ui/led.h"

#include <cstdio>

#include "platform/pc.h"
#include "vertexa/ui/heap.h"

namespace vertexa {

// Draws a number over a face image with a caption above, and owns the caption's heap copy. init
// fixes the rectangle, colour and width, and a later draw uses them. A whole draw paints the face
// before it asks redraw for the number, which would otherwise be covered. The destructor returns
// the caption to the runtime heap it came from.
Led::~Led() {
    if (label) m_.runtime.free(label);
}

void Led::init(const uint8_t* face, int16_t x, int16_t y, int16_t colour, int16_t width,
               const char* text) {
    if (face) background = face;
    if (text) {
        // The new copy is made before the old label is freed, so a failed allocation leaves the
        // old caption in place if Fatal returns.
        char* copy = HeapCopyText(m_.runtime, text);
        if (!copy) {
            fatal_.Fatal("Mem:Led");
        } else {
            if (label) m_.runtime.free(label);
            label = copy;
        }
    }
    // A face 4 bytes wide gives 32 pixels, so x = 10 ends at 42; without a face the rectangle
    // shrinks to a point.
    int16_t w = background ? static_cast<int16_t>(8 * planar::BytesPerRow(background)) : 0;
    int16_t h = background ? static_cast<int16_t>(planar::Rows(background)) : 0;
    setRect(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h));
    valueColour = colour;
    digits = width;
}

void Led::draw(int16_t mode) {
    if (!context) return;
    if (mode == drawmode::kWhole) {
        if (background) PutImage(*context, background, x1, y1, 0);
        if (hasValue && enabled) redraw(drawmode::kPart);
        if (label && letterFont) {
            int16_t dx = labelDx == -1 ? int16_t{3} : labelDx;
            int16_t dy = labelDy == -1 ? int16_t{15} : labelDy;
            DrawBitmapText(*letterFont, label, static_cast<int16_t>(x1 + dx),
                           static_cast<int16_t>(y1 - dy));
        }
        return;
    }
    if (mode != drawmode::kPart) return;
    context->SetTextBackground(0);
    m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
    bool whole = divisor == 1;
    int16_t dx = valueDx != -1 ? valueDx : (whole ? int16_t{4} : int16_t{6});
    int16_t dy = valueDy != -1 ? valueDy : (whole ? int16_t{4} : int16_t{2});
    auto vx = static_cast<int16_t>(x1 + dx);
    auto vy = static_cast<int16_t>(y1 + pageRowOffset() + dy);
    char format[24];
    if (whole) {
        std::snprintf(format, sizeof format, "%c%dld", '%', digits);
        context->DrawTextBox(vx, vy, valueColour, format, static_cast<long>(value));
    } else {
        // Digits 5 and decimals 2 build "%5.2f", so value 1234 with divisor 100 shows 12.34.
        std::snprintf(format, sizeof format, "%c%d.%df", '%', digits, decimals);
        // A zero divisor would divide by zero; it shows the value undivided.
        double number = divisor != 0 ? static_cast<double>(value) / divisor : value;
        context->DrawTextBox(vx, vy, valueColour, format, number);
    }
}

}  // namespace vertexa
