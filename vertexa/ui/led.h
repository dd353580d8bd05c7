// The LED-style numeric read-out: a face image with a number drawn on it with
// the graphics library, whole or as a decimal fraction, and a caption in the
// letter font above it. Knows the display context; knows nothing of what the
// number means.
#pragma once

#include <cstdint>

#include "vertexa/ui/control.h"

namespace vertexa {

class Led : public Control {
  public:
    Led(platform::Pc& m, UiFatalSink& fatal) : Control(m, fatal) {}
    ~Led() override;

    // Mode 0: face, number (once set) and caption; mode 1: the number alone,
    // over a cleared box so the old number disappears.
    void draw(int16_t mode) override;

    // A given face replaces the current one and sizes the rectangle, which ends
    // one pixel beyond the image; the label is copied ("Mem:Led" when the heap
    // is exhausted).
    void init(const uint8_t* face, int16_t x, int16_t y, int16_t colour, int16_t width,
              const char* text);
    // Draws nothing: the caller redraws with mode 1.
    void setValue(int32_t v) {
        value = v;
        hasValue = 1;
    }
    void setDivisor(int32_t d, int16_t places) {
        divisor = d;
        decimals = places;
    }
    void setValueOffsets(int16_t dx, int16_t dy) {
        valueDx = dx;
        valueDy = dy;
    }
    void setLabelOffsets(int16_t dx, int16_t dy) {
        labelDx = dx;
        labelDy = dy;
    }

    int32_t value = 0;
    int16_t hasValue = 0;
    const uint8_t* background = nullptr;
    int16_t valueColour = 0;
    int16_t digits = 0;
    int16_t decimals = 0;
    int32_t divisor = 1;
    int16_t valueDx = -1, valueDy = -1;  // -1: 4, 4 whole; 6, 2 decimal
    int16_t labelDx = -1, labelDy = -1;  // -1: 3, 15 (label above the face)
    char* label = nullptr;
};

}  // namespace vertexa
