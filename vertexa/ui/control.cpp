// Control's drawing rules and the text and image push buttons.
#include "vertexa/ui/control.h"

#include <cstring>

#include "platform/pc.h"

namespace vertexa {

namespace {
// Library drawing on page 0 of a both-pages base-page widget lands 144 rows
// lower: the scene's page 0 starts below the shared panel strip.
constexpr int16_t kPanelRows = 144;
}  // namespace

Control::Control(platform::Pc& m, UiFatalSink& fatal) : m_(m), fatal_(fatal) {}

void Control::redraw(int16_t mode) {
    // The painting is deferred to DrawWithRules, which may run draw twice, once per display page.
    // Each draw must therefore give the same result when repeated and ask for pageRowOffset
    // afresh, because the active page differs between the two passes.
    DrawWithRules([&] { draw(mode); });
}

int16_t Control::pageRowOffset() const {
    // Read at paint time, so one redraw can see both values: a widget with y1 = 20 puts its
    // library drawing at row 164 while page 0 is active and at row 20 otherwise.
    if (basePage && bothPages && context && context->activePage() == 0) return kPanelRows;
    return 0;
}

void Control::setRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    x1 = left;
    y1 = top;
    x2 = right;
    y2 = bottom;
}

int16_t Control::contains(int16_t px, int16_t py) const {
    // All four edges count as inside. The test uses the stored rectangle without pageRowOffset, so
    // py must be in unshifted rows.
    return (px >= x1 && px <= x2 && py >= y1 && py <= y2) ? 1 : 0;
}

void Control::Bar(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour) {
    m_.bgi.setfillstyle(platform::bgi::SOLID_FILL, colour);
    m_.bgi.bar(left, top, right, bottom);
}

void Control::Line(int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t colour) {
    m_.bgi.setcolor(colour);
    m_.bgi.line(ax, ay, bx, by);
}

void Control::Outline(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t colour) {
    Line(left, top, right, top, colour);
    Line(right, top, right, bottom, colour);
    Line(right, bottom, left, bottom, colour);
    Line(left, bottom, left, top, colour);
}

void PushButton::place(int16_t px, int16_t py, int16_t width, int16_t height, int16_t buttonKind) {
    // The far corner is inclusive: px = 10 with width 30 gives x2 = 39, which is what contains
    // expects.
    setRect(px, py, static_cast<int16_t>(px + width - 1), static_cast<int16_t>(py + height - 1));
    kind = buttonKind;
}

void PushButton::enable() {
    enabled = 1;
    redraw(drawmode::kUp);
    // Repeated here because redraw paints nothing for a hidden widget or one without a context,
    // and then draw never clears the flag.
    pressed = 0;
}

void PushButton::disable() {
    enabled = 0;
    redraw(drawmode::kDisabled);
    // The disabled branches of draw leave pressed alone, so it has to be cleared here. The latched
    // state is not touched.
    pressed = 0;
}

TextButton::TextButton(platform::Pc& m, UiFatalSink& fatal) : PushButton(m, fatal) {}

void TextButton::setLabel(const char* text, int16_t dx, int16_t dy) {
    // A null text keeps the old label and colours and only moves the label. Since a real text
    // resets the colours, custom ones must be set after this call, and the context before it if
    // its face and shade are to replace 7 and 8.
    if (text) {
        std::strncpy(label, text, kLabelSize - 1);
        label[kLabelSize - 1] = '\0';
        textColour = 0;
        faceColour = context ? context->drawState().widgetFace : 7;
        shadeColour = context ? context->drawState().widgetShade : 8;
        highlightColour = 15;
    }
    labelDx = dx;
    labelDy = dy;
}

void TextButton::setColours(int16_t text, int16_t face, int16_t shade, int16_t highlight) {
    textColour = text;
    faceColour = face;
    shadeColour = shade;
    highlightColour = highlight;
}

void TextButton::DrawLabel(int16_t lx, int16_t ly) {
    m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
    // The text box gets the face colour as its background so that it blends into the button, then
    // the background goes back to 0 for later text. The context is used unchecked; draw has
    // already returned if it is null.
    context->SetTextBackground(faceColour);
    context->DrawTextBox(lx, ly, textColour, "%s", label);
    context->SetTextBackground(0);
}

void TextButton::draw(int16_t mode) {
    if (!context) return;
    int16_t off = pageRowOffset();
    int16_t t = static_cast<int16_t>(y1 + off);
    int16_t b = static_cast<int16_t>(y2 + off);
    auto at = [](int v, int d) { return static_cast<int16_t>(v + d); };
    m_.bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, 1);
    switch (mode) {
        case drawmode::kUp:
            // The fill leaves room for the bevel: with x1 = 10 and x2 = 39 it covers columns 11 to
            // 37, and the shadow takes 38 and 39.
            Bar(at(x1, 1), at(t, 1), at(x2, -2), at(b, -2), faceColour);
            // Two-pixel shadow right and bottom, one-pixel highlight left and top.
            Line(at(x2, -1), at(t, 1), at(x2, -1), at(b, -1), shadeColour);
            Line(x2, t, x2, b, shadeColour);
            Line(at(x1, 1), at(b, -1), at(x2, -1), at(b, -1), shadeColour);
            Line(x1, b, x2, b, shadeColour);
            Line(x1, t, at(x2, -1), t, highlightColour);
            Line(x1, t, x1, at(b, -1), highlightColour);
            DrawLabel(at(x1, labelDx), at(t, labelDy));
            // This frame lies one pixel outside the rectangle, so neighbouring widgets need that
            // margin. It also paints over the colour 8 frame left by a latched button.
            Outline(at(x1, -1), at(t, -1), at(x2, 1), at(b, 1), 0);
            pressed = 0;
            break;
        case drawmode::kDown:
            Bar(at(x1, 1), at(t, 1), x2, b, faceColour);
            Line(x1, t, x2, t, shadeColour);
            Line(x1, t, x1, b, shadeColour);
            // Moving the label one pixel right and two down from its raised position makes the
            // face appear to sink.
            DrawLabel(at(x1, labelDx + 1), at(t, labelDy + 2));
            if (kind == buttonkind::kLatch) Outline(at(x1, -1), at(t, -1), at(x2, 1), at(b, 1), 8);
            pressed = 1;
            break;
        case drawmode::kDisabled:
            Bar(x1, t, x2, b, shadeColour);
            m_.bgi.settextstyle(textFont, platform::bgi::HORIZ_DIR, textSize);
            // outtextxy follows the library's current justification, so it is set here to make the
            // label offsets count from the top left corner.
            m_.bgi.settextjustify(platform::bgi::LEFT_TEXT, platform::bgi::TOP_TEXT);
            m_.bgi.setcolor(textColour);
            m_.bgi.outtextxy(at(x1, labelDx), at(t, labelDy), label);
            Outline(at(x1, -1), at(t, -1), at(x2, 1), at(b, 1), 0);
            break;
        default:
            break;
    }
}

void ImageButton::setImages(const uint8_t* upImage, const uint8_t* downImage,
                            const uint8_t* disabledImage) {
    // Only the pointers are kept, so the image data must stay valid as long as the button can be
    // drawn. A null image is skipped by draw.
    up = upImage;
    down = downImage;
    disabledLook = disabledImage;
}

void ImageButton::draw(int16_t mode) {
    if (!context) return;
    int16_t off = pageRowOffset();
    int16_t left = static_cast<int16_t>(x1 - 1), right = static_cast<int16_t>(x2 + 1);
    int16_t top = static_cast<int16_t>(y1 + off - 1), bottom = static_cast<int16_t>(y2 + off + 1);
    m_.bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, 1);
    switch (mode) {
        case drawmode::kUp:
            // The image gets the plain y1, whereas the outline, drawn by the graphics library,
            // uses rows that already include the page offset.
            if (up) PutImage(*context, up, x1, y1, 0);
            Outline(left, top, right, bottom, 0);
            pressed = 0;
            break;
        case drawmode::kDown:
            if (down) PutImage(*context, down, x1, y1, 0);
            if (kind == buttonkind::kLatch) Outline(left, top, right, bottom, 8);
            pressed = 1;
            break;
        case drawmode::kDisabled:
            // Without a disabled image the previous look stays on screen and just the frame is
            // redrawn.
            if (disabledLook) PutImage(*context, disabledLook, x1, y1, 0);
            Outline(left, top, right, bottom, 0);
            break;
        default:
            break;
    }
}

}  // namespace vertexa
