// The activator's resident kernel: the text-screen primitives and the
// attribute mark-up every text goes through, the interrupt hooks, the tick
// scheduler, the two tasks on the shared resident stack with their waiting for
// DOS, and the swap area. Plain routines over the resident-state record
// (embertsr/tid.h); the decisions the tasks make live in embertsr/tic.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "embertsr/tid.h"

namespace platform {
class Machine;
}

namespace embertsr {

// ---- text screen -----------------------------------------------------------------
namespace vtype {
constexpr uint8_t kMono = 1;
constexpr uint8_t kCga = 2;
constexpr uint8_t kEga = 3;
constexpr uint8_t kVga = 4;
}  // namespace vtype

// The four attributes of the full-screen texts, and their monochrome form.
inline constexpr uint8_t kColourTable[4] = {0x1B, 0x1E, 0x1F, 0x19};
inline constexpr uint8_t kMonoAttribute = 0x70;

// Re-reads mode, adapter, geometry and page from the video BIOS and its data area.
void chk_video(platform::Machine& m, ScreenState& s);
// Video memory cells, through one set of accesses that wait for the
// horizontal retrace on CGA. Cells are counted from the start of the page.
void put_cell(platform::Machine& m, const ScreenState& s, uint16_t cell, uint16_t word);
uint16_t get_cell(platform::Machine& m, const ScreenState& s, uint16_t cell);
void fill_cells(platform::Machine& m, const ScreenState& s, uint16_t cell, uint16_t word,
                uint16_t count);
void put_bytes(platform::Machine& m, const ScreenState& s, uint16_t cell, const uint8_t* bytes,
               uint16_t count, uint8_t attribute);
void move_cells(platform::Machine& m, const ScreenState& s, uint16_t from, uint16_t to,
                uint16_t count);
// Exchanges cells with a buffer of words in memory at seg:off.
void exchange_cells(platform::Machine& m, const ScreenState& s, uint16_t cell, uint16_t seg,
                    uint16_t off, uint16_t count);

// Where "p" codes of the mark-up store positions: column and row words.
struct PositionRecord {
    uint16_t* words;
    int capacity;  // in positions
    int used;
};
// Shows a mark-up text at the output position with an attribute table of up
// to 16 entries.
void dspf(platform::Machine& m, ScreenState& s, std::string_view text, const uint8_t* attrs,
          int attrCount, PositionRecord* positions = nullptr);
// Clears the screen and shows a full-screen mark-up text in the banner colours.
void msg_screen(platform::Machine& m, ScreenState& s, std::string_view text);
// Formatted output at the output position in vid_atr (%s, %d), with line
// breaks, scrolling and the hardware cursor moved after.
void _printf(platform::Machine& m, ScreenState& s, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Plain text at the output position in vid_atr.
void dsp(platform::Machine& m, ScreenState& s, std::string_view text);
void mv_crs(platform::Machine& m, ScreenState& s);

}  // namespace embertsr
