// The small stroked font: this project's own design of printable ASCII and the
// small filled square FEh, each glyph a list of pen moves and draws on a small
// grid with its advance width. The graphics library scales and draws it (1:1
// at character size 4); this file is plain data plus the reader of its
// stroke lists and knows nothing of pixels.
#pragma once

#include <cstdint>

namespace platform::font_small {

// Metrics in grid units. Glyph rows run from 0 (top of capitals and digits)
// through 2 (top of lower case) and 6 (baseline) to 8 (bottom of descenders).
// Text drawn with its top at y has its capitals kCapTop rows lower, so the
// baseline sits kHeight rows below y, which is what the text height reports.
constexpr int kCapTop = 2;
constexpr int kBaseline = 6;
constexpr int kHeight = kCapTop + kBaseline;
// Advance of a code that has no glyph: it draws nothing but takes a space.
constexpr int kBlankAdvance = 4;

// A glyph's strokes: points of two digits (x then y, in grid units from the
// glyph's left edge and the capital top), separated by spaces; consecutive
// points are joined by the pen, "|" lifts it. A point standing alone is a dot.
struct Glyph {
    uint8_t advance;
    const char* strokes;
};

// The glyph of a character code, or nullptr for a code the font does not have.
const Glyph* Find(uint8_t code);

// One pen command of a stroke list.
struct Step {
    int x = 0;
    int y = 0;
    bool draw = false;  // false: move the pen up to (x, y); true: draw to it
};

// Reads a stroke list as pen commands. A dot reads as a move and a draw to
// the same point, so every point that carries ink is drawn.
class StrokeReader {
  public:
    explicit StrokeReader(const char* strokes) : p_(strokes) {}
    bool Next(Step& step);

  private:
    void SkipSpaces();

    const char* p_;
    bool penDown_ = false;
    bool dotPending_ = false;
    Step last_;
};

}  // namespace platform::font_small
