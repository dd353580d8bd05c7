// Text output straight into the text page: adapter sensing, the cell
// accesses (retrace-synchronised on CGA to avoid snow), the mark-up language of
// the full-screen texts, formatted messages and the hardware cursor. Never
// goes through DOS, so nothing of it can be redirected.
#include <cstdio>

#include "embertsr/calls.h"
#include "embertsr/trap.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::Pc;
using platform::Regs;
namespace bda = platform::bda;

constexpr uint8_t kRetraceBit = 0x01;  // CRT status: horizontal retrace
constexpr uint8_t kCrtcCursorHigh = 0x0E;
constexpr uint8_t kCrtcCursorLow = 0x0F;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint8_t kMonoMode = 7;
constexpr uint8_t kDefaultAttr = 0x07;
// A cell word holds the character in its low byte and the attribute in its high byte, so 0x0720 is
// a space in attribute 0x07.
constexpr uint16_t kBlank = 0x0720;
constexpr char kMark = '`';

// On CGA an access waits until the current retrace has ended and the next begun.
void WaitRetrace(Pc& m, const ScreenState& s) {
    if (s.retrace == 0) return;
    // Sits out a retrace already under way. Without this loop an access could start in the last
    // moments of that retrace and run into the visible part of the line.
    while ((m.In(s.vid_port) & kRetraceBit) != 0) {
    }
    while ((m.In(s.vid_port) & kRetraceBit) == 0) {
    }
}

uint16_t CellOffset(uint16_t cell) {
    return static_cast<uint16_t>(cell * 2u);
}
}  // namespace

// Fills the ScreenState fields that the cell functions, the mark-up and mv_crs work from, so it
// has to run before them. msg_screen calls it itself; dspf, dsp and scr_printf rely on an earlier
// call. The output position is left as it is.
void chk_video(Pc& m, ScreenState& s) {
    platform::Memory& mem = m.memory;
    s.vid_mode = static_cast<uint8_t>(Video(m, 0x0F00).al() & 0x7F);  // bit 7: memory kept
    // The newest adapter is asked for first, because a VGA also answers the EGA call. AL comes
    // back as 0x1A if the display code call exists. An EGA BIOS replaces the 0x10 in BL, so an
    // unchanged BL means an older card.
    Regs dcc = Video(m, 0x1A00);
    if (dcc.al() == 0x1A && (dcc.bl() == 0x07 || dcc.bl() == 0x08)) {
        s.vid_type = vtype::kVga;
    } else if (Video(m, 0x1200, 0x0010).bl() != 0x10) {
        s.vid_type = vtype::kEga;
    } else {
        s.vid_type = s.vid_mode == kMonoMode ? vtype::kMono : vtype::kCga;
    }
    s.retrace = s.vid_type == vtype::kCga ? 0xFF : 0x00;
    // The page start is a byte offset: divided by 16 it moves the segment, divided by 2 it counts
    // cells. In a colour mode, 0x1000 gives segment 0xB900 and page_offset 2048.
    const uint16_t pageStart = mem.Bda16(bda::kPageStart);
    s.vid_seg = static_cast<uint16_t>((s.vid_mode == kMonoMode ? kMonoSegment : kColourSegment) +
                                      pageStart / 16);
    s.page_offset = static_cast<uint16_t>(pageStart / 2);
    // The CRT status port lies 6 above the CRTC index port, for example 0x3D4 + 6 = 0x3DA. mv_crs
    // subtracts the 6 again.
    s.vid_port = static_cast<uint16_t>(mem.Bda16(bda::kCrtcBase) + 6);
    s.scr_width = mem.Bda16(bda::kColumns);
    const uint8_t rows = mem.Bda8(bda::kRows);
    // The BIOS keeps the number of the last row, so 49 means 50 rows. A value outside 8 to 69,
    // such as 0, counts as 25 rows.
    s.scr_len = rows >= 8 && rows <= 69 ? static_cast<uint16_t>(rows + 1) : 25;
    s.scr_words = static_cast<uint16_t>(s.scr_width * s.scr_len);
    s.scr_bytes = static_cast<uint16_t>(s.scr_words * 2);
    // Attribute 0 would be black on black. A nonzero attribute chosen earlier survives a new
    // sensing.
    if (s.vid_atr == 0) s.vid_atr = kDefaultAttr;
}

// Cells count from the top left of the page, as vid_seg already includes the page start.
void put_cell(Pc& m, const ScreenState& s, uint16_t cell, uint16_t word) {
    WaitRetrace(m, s);
    m.Write16(s.vid_seg, CellOffset(cell), word);
}

uint16_t get_cell(Pc& m, const ScreenState& s, uint16_t cell) {
    WaitRetrace(m, s);
    return m.Read16(s.vid_seg, CellOffset(cell));
}

void fill_cells(Pc& m, const ScreenState& s, uint16_t cell, uint16_t word, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) put_cell(m, s, static_cast<uint16_t>(cell + i), word);
}

void put_bytes(Pc& m, const ScreenState& s, uint16_t cell, const uint8_t* bytes, uint16_t count,
               uint8_t attribute) {
    for (uint16_t i = 0; i < count; ++i) {
        put_cell(m, s, static_cast<uint16_t>(cell + i),
                 static_cast<uint16_t>(bytes[i] | (attribute << 8)));
    }
}

void move_cells(Pc& m, const ScreenState& s, uint16_t from, uint16_t to, uint16_t count) {
    // The direction keeps overlapping ranges intact. Moving cells 0 to 1919 down to 80 in forward
    // order would overwrite cell 80 before it was read, so that case runs from the end.
    if (to <= from) {
        for (uint16_t i = 0; i < count; ++i) {
            put_cell(m, s, static_cast<uint16_t>(to + i),
                     get_cell(m, s, static_cast<uint16_t>(from + i)));
        }
    } else {
        // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0
        // and a count of 0 moves nothing.
        for (uint16_t i = count; i-- > 0;) {
            put_cell(m, s, static_cast<uint16_t>(to + i),
                     get_cell(m, s, static_cast<uint16_t>(from + i)));
        }
    }
}

// Swaps page cells with a buffer of words at seg:off, so a second call with the same arguments
// puts both back.
void exchange_cells(Pc& m, const ScreenState& s, uint16_t cell, uint16_t seg, uint16_t off,
                    uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const auto at = static_cast<uint16_t>(off + 2 * i);
        const uint16_t kept = m.Read16(seg, at);
        const auto c = static_cast<uint16_t>(cell + i);
        m.Write16(seg, at, get_cell(m, s, c));
        put_cell(m, s, c, kept);
    }
}

namespace {
// The output position as a cell of the page.
uint16_t Here(const ScreenState& s) {
    return static_cast<uint16_t>(s.crs_y * s.scr_width + s.crs_x);
}

// BIOS function 6 scrolls the window from row 0, column 0 to the last cell up by one row; for 80 x
// 25, DX is 0x184F. The new row takes vid_atr.
void ScrollByBios(Pc& m, const ScreenState& s) {
    Video(m, 0x0601, static_cast<uint16_t>(s.vid_atr << 8), 0,
          static_cast<uint16_t>(((s.scr_len - 1) << 8) | (s.scr_width - 1)));
}

// Scrolls by moving video memory: the last row gets spaces in vid_atr.
void ScrollByMemory(Pc& m, const ScreenState& s) {
    move_cells(m, s, s.scr_width, 0, static_cast<uint16_t>(s.scr_words - s.scr_width));
    fill_cells(m, s, static_cast<uint16_t>(s.scr_words - s.scr_width),
               static_cast<uint16_t>(' ' | (s.vid_atr << 8)), s.scr_width);
}

// What one dspf call remembers besides ScreenState: left is the column that `m and `w return to,
// right the column that `r and `w fill up to.
struct Markup {
    Pc& m;
    ScreenState& s;
    int left = 0;
    int right = -1;  // unset
    // Fills from the output position up to, but not including, the target column; a target already
    // reached writes nothing.
    void Repeat(uint8_t c, int target) {
        if (target <= s.crs_x) return;
        fill_cells(m, s, Here(s), static_cast<uint16_t>(c | (s.vid_atr << 8)),
                   static_cast<uint16_t>(target - s.crs_x));
        s.crs_x = static_cast<uint16_t>(target);
    }
    void NewLine(int column) {
        // Unless `] has set it, the first line end fixes the right edge. If that line ends at
        // column 60, a later `w at column 20 fills columns 20 to 59.
        if (right < 0) right = s.crs_x;
        if (s.crs_y + 1 >= s.scr_len) {
            ScrollByBios(m, s);
        } else {
            ++s.crs_y;
        }
        s.crs_x = static_cast<uint16_t>(column);
    }
    void Run(const uint8_t* bytes, size_t n) {
        if (n == 0) return;
        put_bytes(m, s, Here(s), bytes, static_cast<uint16_t>(n), s.vid_atr);
        s.crs_x = static_cast<uint16_t>(std::min<size_t>(s.crs_x + n, s.scr_width));
    }
};
}  // namespace

// Prints plain runs and carries out the code after each backquote. Changes to vid_atr outlast the
// call, and the hardware cursor stays put until mv_crs is called.
void dspf(Pc& m, ScreenState& s, std::string_view text, const uint8_t* attrs, int attrCount,
          PositionRecord* positions) {
    Markup mk{m, s};
    mk.left = s.crs_x;
    size_t loopMark = 0;
    int loopCount = 0;
    bool saved = false;
    uint16_t savedX = 0, savedY = 0;
    auto at = [&](size_t i) -> uint8_t {
        return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    size_t runFrom = 0;  // a literal backquote begins the next run
    bool literal = false;
    for (;;) {
        // A doubled backquote prints one: in "a``b" the next run starts at index 2, the second
        // mark, and the search resumes at 3, so the mark is printed instead of being read as a
        // code.
        size_t start = literal ? runFrom : i;
        if (literal) i = runFrom + 1;
        literal = false;
        while (at(i) != 0 && at(i) != kMark) ++i;
        mk.Run(bytes + start, i - start);
        if (at(i) == 0) break;
        // The fill codes repeat the byte just before the mark, so "-`e" draws dashes to the end of
        // the row.
        const uint8_t before = i > 0 ? at(i - 1) : ' ';
        const uint8_t code = at(i + 1);
        if (code == 0) break;
        i += 2;
        if (code == kMark) {
            runFrom = i - 1;
            literal = true;
        } else if (code >= 0x01 && code <= 0x2F) {
            mk.Repeat(' ', s.crs_x + code);
        } else if (code >= 0x30 && code <= 0x3F) {
            const int k = code & 0x0F;
            if (k < attrCount) s.vid_atr = attrs[k];
        } else if (code == 0x40) {
            loopMark = i;
            loopCount = 0;
        } else if (code >= 'A' && code <= 'Z') {
            // The letter gives the extra passes: "`@x`C" prints x four times. The first meeting
            // loads 3 and jumps back, later ones count down. At 0 the loop start moves here, so a
            // further letter repeats what follows this one.
            if (loopCount == 0) {
                loopCount = code - 0x40;
                i = loopMark;
            } else if (--loopCount != 0) {
                i = loopMark;
            } else {
                loopMark = i;
            }
        } else if (code == '[') {
            mk.left = s.crs_x;
        } else if (code == '\\') {
            if (at(i) != 0) {
                const uint8_t c = at(i);
                mk.Run(&c, 1);
                ++i;
            }
        } else if (code == ']') {
            mk.right = s.crs_x;
        } else if (code == 'c') {
            saved = true;
            savedX = s.crs_x;
            savedY = s.crs_y;
        } else if (code == 'g') {
            if (saved) {
                s.crs_x = savedX;
                s.crs_y = savedY;
            }
        } else if (code == 'p') {
            // Each `p appends a column and row pair after those already in the record; once it is
            // full, further positions are dropped.
            if (positions != nullptr && positions->used < positions->capacity) {
                positions->words[2 * positions->used] = s.crs_x;
                positions->words[2 * positions->used + 1] = s.crs_y;
                ++positions->used;
            }
        } else if (code == 'e') {
            mk.Repeat(before, s.scr_width);
        } else if (code == 'r') {
            if (mk.right >= 0) mk.Repeat(before, mk.right);
        } else if (code == 'm') {
            mk.NewLine(mk.left);
        } else if (code == 'n') {
            mk.NewLine(0);
        } else if (code == 'w') {
            if (mk.right >= 0) mk.Repeat(before, mk.right);
            mk.NewLine(mk.left);
        } else if (code >= 0x80 && code <= 0xCF) {
            // The low seven bits are the number of further copies: a dash followed by code 0x85
            // gives six dashes.
            mk.Repeat(before, s.crs_x + (code & 0x7F));
        } else if (code >= 0xD0) {
            // The target is counted back from the right edge: with 80 columns, 0xD2 fills up to
            // column 78.
            mk.Repeat(before, s.scr_width - ((code & 0x7F) - 0x50));
        }
    }
    if (saved) {
        s.crs_x = savedX;
        s.crs_y = savedY;
    }
}

void msg_screen(Pc& m, ScreenState& s, std::string_view text) {
    chk_video(m, s);
    uint8_t attrs[4];
    for (int k = 0; k < 4; ++k) {
        attrs[k] = s.vid_mode == kMonoMode ? kMonoAttribute : kColourTable[k];
    }
    s.vid_atr = kDefaultAttr;
    fill_cells(m, s, 0, kBlank, s.scr_words);
    s.crs_x = 0;
    s.crs_y = 0;
    dspf(m, s, text, attrs, 4);
    // The texts end with a line end: the cursor row is the one after them.
    if (s.crs_x != 0) {
        s.crs_x = 0;
        if (s.crs_y + 1 < s.scr_len) ++s.crs_y;
    }
    s.vid_atr = kDefaultAttr;
    // The column is 0 here, so the whole cursor row is blanked in the default attribute.
    fill_cells(m, s, Here(s), kBlank, static_cast<uint16_t>(s.scr_width - s.crs_x));
    mv_crs(m, s);
}

namespace {
// Works like a terminal for scr_printf and dsp. A newline also returns to column 0, a backspace
// moves without erasing, and filling the last cell of the page scrolls at once.
void PutChar(Pc& m, ScreenState& s, uint8_t c) {
    auto nextRow = [&] {
        s.crs_x = 0;
        if (s.crs_y + 1 >= s.scr_len) {
            ScrollByMemory(m, s);
        } else {
            ++s.crs_y;
        }
    };
    switch (c) {
        case '\r':
            s.crs_x = 0;
            return;
        case '\n':
            nextRow();
            return;
        case '\t':
            // Writes at least one space: column 5 goes to 8, column 8 to 16. A wrap to column 0
            // also ends the loop.
            do {
                PutChar(m, s, ' ');
            } while (s.crs_x % 8 != 0);
            return;
        case '\b':
            if (s.crs_x > 0) --s.crs_x;
            return;
        case '\a':
            Video(m, 0x0E07);
            return;
        default:
            break;
    }
    // dspf can leave the column at scr_width, so the wrap is needed before the write as well as
    // after it.
    if (s.crs_x >= s.scr_width) nextRow();
    put_cell(m, s, Here(s), static_cast<uint16_t>(c | (s.vid_atr << 8)));
    ++s.crs_x;
    if (s.crs_x >= s.scr_width) nextRow();
}
}  // namespace

void scr_printf(Pc& m, ScreenState& s, const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    // Longer results are cut to 255 characters, and the text is always terminated.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    for (const char* p = text; *p != '\0'; ++p) PutChar(m, s, static_cast<uint8_t>(*p));
    mv_crs(m, s);
}

void dsp(Pc& m, ScreenState& s, std::string_view text) {
    for (char c : text) PutChar(m, s, static_cast<uint8_t>(c));
    mv_crs(m, s);
}

void mv_crs(Pc& m, ScreenState& s) {
    platform::Memory& mem = m.memory;
    // The CRTC counts cells from the start of video memory, so the page start is added in cells.
    // Row 2, column 5 of an 80-column page at 0x1000 gives 2213, or 0x08A5: high byte 0x08, low
    // byte 0xA5.
    const auto location = static_cast<uint16_t>(s.crs_y * mem.Bda16(bda::kColumns) + s.crs_x +
                                                mem.Bda16(bda::kPageStart) / 2);
    const auto crtc = static_cast<uint16_t>(s.vid_port - 6);
    m.Out(crtc, kCrtcCursorHigh);
    m.Out(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(location >> 8));
    m.Out(crtc, kCrtcCursorLow);
    m.Out(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(location));
    const uint8_t page = mem.Bda8(bda::kActivePage);
    // The BIOS keeps a column and row byte pair for each page; updating it lets later BIOS output
    // continue from the same place.
    const auto at = static_cast<uint16_t>(bda::kCursorPos + 2 * page);
    mem.SetBda8(at, static_cast<uint8_t>(s.crs_x));
    mem.SetBda8(static_cast<uint16_t>(at + 1), static_cast<uint8_t>(s.crs_y));
}

}  // namespace embertsr
