// Radio groups: a row or column of items, each marked with a selected or an
// unselected image, with optional item labels and a group title. The group
// draws its items; only what changed is drawn after a selection. Knows the
// display context; knows nothing of what the items select.
#pragma once

#include <cstdint>

#include "vertexa/ui/control.h"

namespace vertexa {

class RadioItem : public Control {
  public:
    RadioItem(platform::Pc& m, UiFatalSink& fatal) : Control(m, fatal) {}
    ~RadioItem() override;

    void draw(int16_t) override {}  // the group draws its items

    // Copies the label ("Mem:radstr" when the heap is exhausted).
    void setLabel(const char* text, int16_t colour, int16_t background);

    char* label = nullptr;
    int16_t labelColour = 0;
    int16_t labelBackground = 8;
};

namespace orientation {
constexpr int16_t kRow = 0;
constexpr int16_t kColumn = 1;
}  // namespace orientation

class RadioGroup : public Control {
  public:
    RadioGroup(platform::Pc& m, UiFatalSink& fatal) : Control(m, fatal) {}
    ~RadioGroup() override;

    // Mode 0: title, every mark and label; mode 1: every mark; any other mode:
    // the marks of the previous and the selected item only.
    void draw(int16_t mode) override;

    // count new items; (x, y) becomes the group's anchor. A failed allocation
    // ends the run through the fatal call by code 0.
    void createItems(int16_t x, int16_t y, int16_t count, int16_t initiallySelected);
    void setMargins(int16_t left, int16_t top, int16_t right, int16_t bottom);
    // Stores the look and places item j at the anchor plus j x spacing along
    // the orientation, its rectangle the anchor widened by the margins.
    void layout(const uint8_t* selectedMark, const uint8_t* unselectedMark, int16_t gap,
                int16_t direction, int16_t textDx, int16_t textDy);
    // Copies the title ("Mem:rgti" when the heap is exhausted).
    void setTitle(const char* text, int16_t dx, int16_t dy, int16_t colour, int16_t background);
    // Draws nothing.
    void select(int16_t i) {
        previous = selected;
        selected = i;
    }

    char* title = nullptr;
    int16_t titleDx = 0, titleDy = 0;
    int16_t itemTextDx = 0, itemTextDy = 0;
    const uint8_t* selectedImage = nullptr;
    const uint8_t* unselectedImage = nullptr;
    int16_t spacing = 0;
    int16_t orientation = orientation::kRow;
    int16_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int16_t titleColour = 0, titleBackground = 0;
    RadioItem** items = nullptr;
    int16_t itemCount = 0;
    int16_t previous = 0;
    int16_t selected = 0;

  private:
    void FreeItems();
    void DrawMark(int16_t i, const uint8_t* mark);
    void DrawItemLabel(int16_t i);
    int16_t AnchorX(int16_t i) const;
    int16_t AnchorY(int16_t i) const;
};

}  // namespace vertexa
