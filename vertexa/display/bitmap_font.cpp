// Recolouring and drawing of the bitmap letter font. Each glyph is drawn as a
// four-plane image in replace mode; nothing here allocates or uses floating
// point.
#include "vertexa/display/bitmap_font.h"

#include "vertexa/display/display_context.h"
#include "vertexa/display/plane_draw.h"

namespace vertexa {

// The table is borrowed, not copied, so it must outlive the font. It must also arrive drawn in
// colour 15, the starting foreground_, or the first recolouring finds no ink. A negative count
// becomes 0, which makes every code draw as a gap.
BitmapFont::BitmapFont(DisplayContext& ctx, uint8_t* glyphs, int16_t glyphCount)
    : ctx_(ctx), glyphs_(glyphs), glyphCount_(glyphCount < 0 ? int16_t{0} : glyphCount) {}

int16_t BitmapFont::AdvanceWidth(int16_t glyph) const {
    // Records are 58 bytes, so glyph 2 starts at byte 116. The index is not checked here; callers
    // keep it within 0 to glyphCount - 1.
    const uint8_t* record = glyphs_ + static_cast<size_t>(glyph) * kGlyphRecordSize;
    return static_cast<int16_t>(record[0] | (record[1] << 8));
}

uint8_t* BitmapFont::GlyphImage(int16_t glyph) const {
    return glyphs_ + static_cast<size_t>(glyph) * kGlyphRecordSize + 2;
}

void SetBitmapFontColours(BitmapFont& font, int16_t foreground, int16_t background) {
    // The old foreground is the only key to the letter shapes, so it is saved before being
    // replaced. Foreground and background must differ in their low four bits, or the next call
    // cannot tell ink from paper.
    font.previousForeground_ = font.foreground_;
    font.previousBackground_ = font.background_;
    font.foreground_ = foreground;
    font.background_ = background;
    for (int16_t glyph = 0; glyph < font.glyphCount_; ++glyph) {
        uint8_t* image = font.GlyphImage(glyph);
        const int size = planar::PlaneSize(image);
        uint8_t* planes = image + planar::kHeaderSize;
        for (int i = 0; i < size; ++i) {
            // Per bit: ink where all four planes spell the old foreground.
            uint8_t ink = 0xFF;
            for (int p = 0; p < 4; ++p) {
                uint8_t bits = planes[p * size + i];
                // For old foreground 5, planes 0 and 2 are taken as they are and planes 1 and 3
                // inverted; a bit stays set only where all four agree.
                ink = static_cast<uint8_t>(ink &
                                           (((font.previousForeground_ >> p) & 1) ? bits : ~bits));
            }
            for (int p = 0; p < 4; ++p) {
                uint8_t bits = 0;
                if ((foreground >> p) & 1) bits = static_cast<uint8_t>(bits | ink);
                if ((background >> p) & 1) bits = static_cast<uint8_t>(bits | ~ink);
                planes[p * size + i] = bits;
            }
        }
    }
}

void DrawBitmapText(BitmapFont& font, const char* text, int16_t x, int16_t y) {
    int16_t advance = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // The unsigned cast keeps codes above 127 positive, so 200 gives glyph 129, past a
        // 52-letter table, and becomes a gap.
        const int code = static_cast<unsigned char>(*c);
        const int glyph = code >= 'A' && code <= 'Z' ? code - 'A' : code - 71;
        if (code == ' ' || glyph < 0 || glyph >= font.glyphCount()) {
            advance = static_cast<int16_t>(advance + 3 * font.spacing());
            continue;
        }
        const int16_t g = static_cast<int16_t>(glyph);
        // Mode 0 replaces, so the background pixels of the cell overwrite the picture too.
        PutImage(font.displayContext(), font.GlyphImage(g), static_cast<int16_t>(x + advance), y,
                 0);
        advance = static_cast<int16_t>(advance + font.AdvanceWidth(g) + font.spacing());
    }
}

}  // namespace vertexa
