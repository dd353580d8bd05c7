// A proportional letter font made of four-plane bitmaps: a glyph table of
// records (advance width, then a 1-byte by 13-row image), the colours the
// glyphs currently carry, and the drawing of a text letter by letter. Also the
// library's own 52-letter table (A to Z, then a to z, 8 x 13 cells). The font
// recolours the table it is given in place, so a program hands it a copy it
// owns. Knows nothing of widgets or of where the text goes beyond the window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vertexa {

class DisplayContext;

inline constexpr size_t kGlyphRows = 13;
// Advance width (16-bit), then the image header and four planes of 13 bytes.
inline constexpr size_t kGlyphRecordSize = 2 + 4 + 4 * kGlyphRows;
inline constexpr int16_t kLetterGlyphCount = 52;

using LetterGlyphTable = std::array<uint8_t, kLetterGlyphCount * kGlyphRecordSize>;

// Colour 15 on colour 0, with the advance widths the letter layout expects.
extern const LetterGlyphTable kLetterGlyphs;

class BitmapFont {
  public:
    // glyphs: glyphCount records of kGlyphRecordSize bytes, changed by
    // SetBitmapFontColours.
    BitmapFont(DisplayContext& ctx, uint8_t* glyphs, int16_t glyphCount);

    DisplayContext& displayContext() const { return ctx_; }
    int16_t glyphCount() const { return glyphCount_; }
    int16_t previousForeground() const { return previousForeground_; }
    int16_t previousBackground() const { return previousBackground_; }
    int16_t foreground() const { return foreground_; }
    int16_t background() const { return background_; }
    int16_t spacing() const { return spacing_; }
    void setSpacing(int16_t spacing) { spacing_ = spacing; }

    int16_t AdvanceWidth(int16_t glyph) const;
    uint8_t* GlyphImage(int16_t glyph) const;

  private:
    friend void SetBitmapFontColours(BitmapFont& font, int16_t foreground, int16_t background);

    DisplayContext& ctx_;
    uint8_t* glyphs_;
    int16_t glyphCount_;
    int16_t previousForeground_ = 15;
    int16_t previousBackground_ = 0;
    int16_t foreground_ = 15;
    int16_t background_ = 0;
    int16_t spacing_ = 2;
};

// Every glyph pixel of the old foreground becomes the new foreground, every
// other pixel the new background.
void SetBitmapFontColours(BitmapFont& font, int16_t foreground, int16_t background);

// Window-relative; upper-case letters pick glyphs 0 to 25, every other code
// minus 71 (a to z give 26 to 51). Spaces and codes outside the table advance
// by three spacings.
void DrawBitmapText(BitmapFont& font, const char* text, int16_t x, int16_t y);

}  // namespace vertexa
