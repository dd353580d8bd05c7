// The graphics library's text: the 8 x 8 default font scaled by whole numbers,
// the small stroked font scaled by a quarter of the character size, text width
// and height, direction and justification. Glyphs come from font8x8 and
// font_small; pixels go through the drawing primitives, so text clips like
// everything else.
#include <cstring>

#include "platform/bgi/bgi.h"
#include "platform/bgi/font_small.h"
#include "platform/bios/font8x8.h"

namespace platform {

using namespace bgi;

namespace {

constexpr int kCellSize = 8;  // the default font's cell, in pixels at size 1
constexpr int kMinSize = 1;
constexpr int kMaxSize = 10;

// The stroked font scales by the character size over 4: size 4 draws the
// design grid one to one, size 8 twice as large.
constexpr int kStrokeUnitSize = 4;

int AdvanceUnits(uint8_t code) {
    const font_small::Glyph* g = font_small::Find(code);
    return g != nullptr ? g->advance : font_small::kBlankAdvance;
}

}  // namespace

void Bgi::settextstyle(int font, int direction, int charsize) {
    if (font == SMALL_FONT && !smallFontRegistered_) {
        result_ = grFontNotFound;  // nothing is loaded from disk
        font = DEFAULT_FONT;
    } else if (font != DEFAULT_FONT && font != SMALL_FONT) {
        result_ = grFontNotFound;
        font = DEFAULT_FONT;
    }
    if (direction != HORIZ_DIR && direction != VERT_DIR) {
        result_ = grError;
        direction = HORIZ_DIR;
    }
    if (charsize < kMinSize) charsize = kMinSize;
    if (charsize > kMaxSize) charsize = kMaxSize;
    text_.font = font;
    text_.direction = direction;
    text_.charsize = charsize;
}

void Bgi::settextjustify(int horiz, int vert) {
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        result_ = grError;
        return;
    }
    text_.horiz = horiz;
    text_.vert = vert;
}

void Bgi::gettextsettings(textsettingstype* settings) const {
    *settings = text_;
}

Bgi::Scale Bgi::StrokeScale() const {
    return {text_.charsize, kStrokeUnitSize};
}

int Bgi::textwidth(const char* text) const {
    if (text == nullptr) return 0;
    if (text_.font == DEFAULT_FONT) {
        return static_cast<int>(std::strlen(text)) * kCellSize * text_.charsize;
    }
    int units = 0;
    for (const char* c = text; *c != '\0'; ++c) units += AdvanceUnits(static_cast<uint8_t>(*c));
    return StrokeScale().Of(units);
}

int Bgi::textheight(const char* /*text*/) const {
    if (text_.font == DEFAULT_FONT) return kCellSize * text_.charsize;
    return StrokeScale().Of(font_small::kHeight);
}

// Horizontal text runs right from its origin, the top-left corner of its box.
// Vertical text is turned a quarter left: it reads upwards from its origin,
// with the tops of its glyphs towards the left.
void Bgi::TextRect(int ox, int oy, int u0, int v0, int u1, int v1, const Rect& clip) {
    if (text_.direction == HORIZ_DIR) {
        FillRect({ox + u0, oy + v0, ox + u1, oy + v1}, colour_, clip);
    } else {
        FillRect({ox + v0, oy - u1, ox + v1, oy - u0}, colour_, clip);
    }
}

void Bgi::TextStroke(int ox, int oy, int u0, int v0, int u1, int v1, const Rect& clip) {
    if (text_.direction == HORIZ_DIR) {
        DrawLine(ox + u0, oy + v0, ox + u1, oy + v1, colour_, 0xFFFF, NORM_WIDTH, clip);
    } else {
        DrawLine(ox + v0, oy - u0, ox + v1, oy - u1, colour_, 0xFFFF, NORM_WIDTH, clip);
    }
}

// Each glyph row is drawn as runs of ink, every font pixel a size x size block.
void Bgi::DrawBitmapText(int ox, int oy, const char* text, const Rect& clip) {
    const int n = text_.charsize;
    for (int i = 0; text[i] != '\0'; ++i) {
        const uint8_t* glyph = kFont8x8[static_cast<uint8_t>(text[i])];
        const int cellU = i * kCellSize * n;
        for (int row = 0; row < kCellSize; ++row) {
            const unsigned bits = glyph[row];
            int col = 0;
            while (col < kCellSize) {
                if ((bits & (0x80u >> col)) == 0) {
                    ++col;
                    continue;
                }
                const int start = col;
                while (col < kCellSize && (bits & (0x80u >> col)) != 0) ++col;
                TextRect(ox, oy, cellU + start * n, row * n, cellU + col * n - 1, row * n + n - 1,
                         clip);
            }
        }
    }
}

void Bgi::DrawStrokedText(int ox, int oy, const char* text, const Rect& clip) {
    const Scale s = StrokeScale();
    int units = 0;  // advance so far, in grid units, so rounding never accumulates
    for (const char* c = text; *c != '\0'; ++c) {
        const auto code = static_cast<uint8_t>(*c);
        if (const font_small::Glyph* g = font_small::Find(code)) {
            font_small::StrokeReader reader(g->strokes);
            font_small::Step step;
            int u = 0;
            int v = 0;
            while (reader.Next(step)) {
                const int nu = s.Of(units + step.x);
                const int nv = s.Of(font_small::kCapTop + step.y);
                if (step.draw) TextStroke(ox, oy, u, v, nu, nv, clip);
                u = nu;
                v = nv;
            }
        }
        units += AdvanceUnits(code);
    }
}

void Bgi::outtextxy(int x, int y, const char* text) {
    if (!open_ || text == nullptr) return;
    const int w = textwidth(text);
    const int h = textheight(text);
    int ox = viewport_.left + static_cast<int16_t>(x);
    int oy = viewport_.top + static_cast<int16_t>(y);
    if (text_.direction == HORIZ_DIR) {
        if (text_.horiz == CENTER_TEXT) ox -= w / 2;
        if (text_.horiz == RIGHT_TEXT) ox -= w;
        if (text_.vert == CENTER_TEXT) oy -= h / 2;
        if (text_.vert == BOTTOM_TEXT) oy -= h;
    } else {
        // Across the text (x) the box is h wide; along it (y) w long, and the
        // text starts at its lower end.
        if (text_.horiz == CENTER_TEXT) ox -= h / 2;
        if (text_.horiz == RIGHT_TEXT) ox -= h;
        if (text_.vert == CENTER_TEXT) oy += w / 2;
        if (text_.vert == TOP_TEXT) oy += w;
    }
    const Rect clip = ClipRect();
    if (text_.font == DEFAULT_FONT) {
        DrawBitmapText(ox, oy, text, clip);
    } else {
        DrawStrokedText(ox, oy, text, clip);
    }
}

}  // namespace platform
