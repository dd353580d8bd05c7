// Radio items and groups: layout and drawing.
#include "vertexa/ui/radio.h"

#include "platform/pc.h"
#include "vertexa/ui/heap.h"

namespace vertexa {

// Lays out and draws a group of labelled marks of which one is shown as selected. createItems
// allocates the items and sets the group's origin, layout then derives each item's rectangle from
// that origin and the margins, and draw works back from the rectangles to place marks and labels.
// The group owns its items and title, each item owns its label, and all of them live on the
// runtime heap.
RadioItem::~RadioItem() {
    if (label) m_.runtime.free(label);
}

void RadioItem::setLabel(const char* text, int16_t colour, int16_t background) {
    if (text) {
        // Copied first and freed afterwards, so the old label survives a failed allocation. A null
        // text keeps the label and changes just the colours.
        char* copy = HeapCopyText(m_.runtime, text);
        if (!copy) {
            fatal_.Fatal("Mem:radstr");
        } else {
            if (label) m_.runtime.free(label);
            label = copy;
        }
    }
    labelColour = colour;
    labelBackground = background;
}

RadioGroup::~RadioGroup() {
    FreeItems();
    if (title) m_.runtime.free(title);
}

void RadioGroup::FreeItems() {
    if (!items) return;
    // Items go before the array that holds their pointers; Delete pairs with the New in
    // createItems, and the item's destructor frees its label.
    for (int16_t i = 0; i < itemCount; ++i) m_.runtime.Delete(items[i]);
    m_.runtime.free(items);
    items = nullptr;
    itemCount = 0;
}

void RadioGroup::createItems(int16_t x, int16_t y, int16_t count, int16_t initiallySelected) {
    // A count of zero or less leaves the existing items untouched.
    if (count <= 0) return;
    FreeItems();
    items = static_cast<RadioItem**>(m_.runtime.malloc(sizeof(RadioItem*) * count));
    if (!items) {
        fatal_.FatalByCode(0);
        return;
    }
    int16_t shade = context ? context->drawState().widgetShade : int16_t{8};
    for (int16_t i = 0; i < count; ++i) {
        RadioItem* item = m_.runtime.New<RadioItem>(m_, fatal_);
        if (!item) {
            fatal_.FatalByCode(0);
            break;
        }
        item->labelBackground = shade;
        items[i] = item;
        // The array starts out uninitialised, so the count grows only after a slot is filled. If
        // the third of five items fails, itemCount stays 2 and neither drawing nor FreeItems
        // reaches an unset pointer.
        itemCount = static_cast<int16_t>(i + 1);
    }
    selected = initiallySelected;
    // Only the corner matters here: layout measures every item from x1, y1, so it has to run after
    // this call.
    setRect(x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1));
}

void RadioGroup::setMargins(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    marginLeft = left;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
}

void RadioGroup::layout(const uint8_t* selectedMark, const uint8_t* unselectedMark, int16_t gap,
                        int16_t direction, int16_t textDx, int16_t textDy) {
    selectedImage = selectedMark;
    unselectedImage = unselectedMark;
    spacing = gap;
    orientation = direction;
    itemTextDx = textDx;
    itemTextDy = textDy;
    for (int16_t j = 0; j < itemCount; ++j) {
        // With x1 = 100, spacing 20 and a left margin of 3, item 2 of a row has its anchor at 140
        // and its rectangle starts at 137. Any other orientation puts all items on the same spot.
        int ax = x1, ay = y1;
        if (orientation == orientation::kRow) ax += j * spacing;
        if (orientation == orientation::kColumn) ay += j * spacing;
        items[j]->setRect(
            static_cast<int16_t>(ax - marginLeft), static_cast<int16_t>(ay - marginTop),
            static_cast<int16_t>(ax + marginRight), static_cast<int16_t>(ay + marginBottom));
    }
}

void RadioGroup::setTitle(const char* text, int16_t dx, int16_t dy, int16_t colour,
                          int16_t background) {
    if (text) {
        char* copy = HeapCopyText(m_.runtime, text);
        if (!copy) {
            fatal_.Fatal("Mem:rgti");
        } else {
            if (title) m_.runtime.free(title);
            title = copy;
        }
    }
    titleDx = dx;
    titleDy = dy;
    titleColour = colour;
    titleBackground = background;
}

int16_t RadioGroup::AnchorX(int16_t i) const {
    // Undoes the subtraction in layout, 137 + 3 = 140 again, so changing the margins without a new
    // layout would shift marks and labels.
    return static_cast<int16_t>(items[i]->x1 + marginLeft);
}

int16_t RadioGroup::AnchorY(int16_t i) const {
    return static_cast<int16_t>(items[i]->y1 + marginTop);
}

void RadioGroup::DrawMark(int16_t i, const uint8_t* mark) {
    // An index outside the items, such as -1 for no selection, draws nothing, so draw can pass
    // selected and previous unchecked.
    if (i < 0 || i >= itemCount) return;
    PutImage(*context, mark, AnchorX(i), AnchorY(i), 0);
}

void RadioGroup::DrawItemLabel(int16_t i) {
    const RadioItem& item = *items[i];
    if (!item.label) return;
    m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
    context->SetTextBackground(item.labelBackground);
    context->DrawTextBox(static_cast<int16_t>(AnchorX(i) + itemTextDx),
                         static_cast<int16_t>(AnchorY(i) + itemTextDy + pageRowOffset()),
                         item.labelColour, "%s", item.label);
    // Back to 0, since the background belongs to the context and Prompt draws its text without
    // setting one.
    context->SetTextBackground(0);
}

void RadioGroup::draw(int16_t mode) {
    // Both mark images come from layout, so nothing appears before it has run.
    if (!context || !items || !selectedImage || !unselectedImage) return;
    auto markOf = [&](int16_t i) -> const uint8_t* {
        return i == selected ? selectedImage : unselectedImage;
    };
    if (mode == drawmode::kWhole) {
        if (title && letterFont) {
            SetBitmapFontColours(*letterFont, titleColour, titleBackground);
            DrawBitmapText(*letterFont, title, static_cast<int16_t>(x1 + titleDx),
                           static_cast<int16_t>(y1 + titleDy + pageRowOffset()));
        }
        for (int16_t i = 0; i < itemCount; ++i) {
            DrawMark(i, markOf(i));
            DrawItemLabel(i);
        }
    } else if (mode == drawmode::kPart) {
        // Repaints every mark but no text; the remaining modes touch just the two marks that a
        // change of selection affects.
        for (int16_t i = 0; i < itemCount; ++i) DrawMark(i, markOf(i));
    } else {
        // The previous mark first, so that selecting the selected item again
        // leaves it marked.
        if (previous != selected) DrawMark(previous, unselectedImage);
        DrawMark(selected, selectedImage);
    }
}

}  // namespace vertexa
