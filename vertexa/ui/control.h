// The base of every widget and the push buttons. A widget is a rectangle in one
// window of the display context that draws itself on request, into one page,
// into the panel's base page or onto both display pages. Widgets hold their
// look and state only; the button group decides when they are pressed,
// released or redrawn. Knows the display context and the graphics library;
// knows nothing of programs or of input.
#pragma once

#include <cstdint>

#include "vertexa/display/bitmap_font.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"
#include "vertexa/ui/fatal.h"

namespace platform {
class Pc;
}

namespace vertexa {

// Drawing modes every widget understands (each class documents its own).
namespace drawmode {
constexpr int16_t kWhole = 0;
constexpr int16_t kPart = 1;  // read-out number, radio marks, prompt cursor blink
constexpr int16_t kUp = 2;
constexpr int16_t kDown = 3;
constexpr int16_t kDisabled = 4;
}  // namespace drawmode

class Control {
  public:
    Control(platform::Pc& m, UiFatalSink& fatal);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual void draw(int16_t mode) = 0;
    virtual ~Control() = default;

    // The only way widgets are drawn: honours shown, the widget's window and its
    // page flags.
    void redraw(int16_t mode);
    // 144 on page 0 of a widget on both pages of the base-page layout; else 0.
    // Library drawing adds it to y; images and bitmap letters do not.
    int16_t pageRowOffset() const;

    void setContext(DisplayContext* c) { context = c; }
    void setLetterFont(BitmapFont* f) { letterFont = f; }
    void setTextStyle(int16_t font, int16_t size) {
        textFont = font;
        textSize = size;
    }
    void setPageFlags(int16_t both, int16_t base) {
        bothPages = both;
        basePage = base;
    }
    void setShown(int16_t flag) { shown = flag; }
    void setRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
    int16_t contains(int16_t px, int16_t py) const;

    int16_t enabled = 1;
    int16_t bothPages = 0;
    int16_t basePage = 0;
    DisplayContext* context = nullptr;
    BitmapFont* letterFont = nullptr;
    int16_t textFont = 0;
    int16_t textSize = 0;
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t window = 0;
    int16_t shown = 1;

  protected:
    // Runs paint under the redraw rules: nothing unless shown, in the widget's
    // window, on both pages (hidden one first) or on the base page.
    template <class Paint>
    void DrawWithRules(Paint&& paint);

    // Graphics-library helpers; y is taken as given (callers add pageRowOffset).
    void Bar(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour);
    void Line(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t colour);
    void Outline(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour);

    platform::Pc& m_;
    UiFatalSink& fatal_;
};

// Button kinds.
namespace buttonkind {
constexpr int16_t kHold = 0;   // down while held
constexpr int16_t kClick = 1;  // springs back 40 ms after going down
constexpr int16_t kLatch = 2;  // one activation latches it, the next releases it
}  // namespace buttonkind

class PushButton : public Control {
  public:
    using Control::Control;

    // Modes 2 up, 3 down, 4 disabled.
    void draw(int16_t mode) override = 0;
    virtual void setImages(const uint8_t* upImage, const uint8_t* downImage,
                           const uint8_t* disabledImage) = 0;
    virtual void setLabel(const char* text, int16_t dx, int16_t dy) = 0;
    virtual void setColours(int16_t text, int16_t face, int16_t shade, int16_t highlight) = 0;

    // x2 = x + width - 1, y2 = y + height - 1; stores the kind.
    void place(int16_t px, int16_t py, int16_t width, int16_t height, int16_t buttonKind);
    void enable();
    void disable();

    int16_t pressed = 0;
    int16_t kind = buttonkind::kHold;
    int16_t latched = 0;
};

// A bevelled face with a text label, drawn with the graphics library.
class TextButton : public PushButton {
  public:
    static constexpr int kLabelSize = 50;

    TextButton(platform::Pc& m, UiFatalSink& fatal);

    void draw(int16_t mode) override;
    void setImages(const uint8_t*, const uint8_t*, const uint8_t*) override {}
    // A given text is copied (cut to 49 characters) and resets the colours to
    // text 0, the default face and shade colours and highlight 15; the offsets
    // are stored in every case.
    void setLabel(const char* text, int16_t dx, int16_t dy) override;
    void setColours(int16_t text, int16_t face, int16_t shade, int16_t highlight) override;

    int16_t textColour = 0;
    int16_t faceColour = 0;
    int16_t shadeColour = 0;
    int16_t highlightColour = 15;
    char label[kLabelSize] = {};
    int16_t labelDx = 0, labelDy = 0;

  private:
    void DrawLabel(int16_t lx, int16_t ly);
};

// A button drawn from up, down and (optionally) disabled images.
class ImageButton : public PushButton {
  public:
    using PushButton::PushButton;

    void draw(int16_t mode) override;
    void setImages(const uint8_t* upImage, const uint8_t* downImage,
                   const uint8_t* disabledImage) override;
    void setLabel(const char*, int16_t, int16_t) override {}
    void setColours(int16_t, int16_t, int16_t, int16_t) override {}

    const uint8_t* up = nullptr;
    const uint8_t* down = nullptr;
    const uint8_t* disabledLook = nullptr;
};

template <class Paint>
void Control::DrawWithRules(Paint&& paint) {
    if (!shown || !context) return;
    int16_t previousWindow = context->currentWindow();
    bool switched = previousWindow != window;
    if (switched) context->SelectWindow(window);
    if (bothPages) {
        // Hidden page first, then the page that was active, which stays active.
        context->FlipActivePage();
        paint();
        context->FlipActivePage();
        paint();
    } else {
        if (basePage) context->SelectBasePage();
        paint();
    }
    if (switched) context->SelectWindow(previousWindow);
}

}  // namespace vertexa
