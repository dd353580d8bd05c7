// The virtual PC's 8 x 8 character set: this project's own design of every
// character of code page 437 (00h and FFh are blank). Box-drawing lines run to
// the cell's edges (single on row 3 and column 3, double on rows 2 and 4 and
// columns 2 and 4), so neighbouring cells join. The graphics library draws it as its default font, scaled by
// whole numbers; the BIOS loads it (rows doubled) as the text-mode character
// generator. It is plain data and knows nothing of either user.
#pragma once

#include <cstdint>

namespace platform {

// Glyph of character c: kFont8x8[c][row], row 0 at the top, bit 7 leftmost.
// Capitals and digits fill rows 0-6 and columns 0-6; row 7 holds only
// descenders and the underscore, so stacked lines stay apart.
extern const uint8_t kFont8x8[256][8];

}  // namespace platform
