// BIOS video services (interrupt 10h) for the modes the virtual PC has: 03h
// (80 x 25 text), 07h (80 x 25 monochrome text at B000h), 10h (640 x 350, 16
// colours, two pages) and 12h (640 x 480, 16 colours). Mode set, pages,
// cursor, text output in text mode, the ROM character sets and the
// recalculation of rows for another character height (as 1112h makes 80 x 50
// of a 25-line mode), and the adapter identification calls; the palette and
// character generator functions are in bios_video_sets.cpp.
// Registers are reached through the vga's ports, as the ROM does; character
// sets go into plane 2 through the vga's font load.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/bios/font8x8.h"
#include "platform/core/bus.h"
#include "platform/vga/vga.h"

namespace platform {

namespace {
struct ModeInfo {
    uint8_t mode;
    uint8_t columns;
    uint8_t rows;
    uint8_t charHeight;
    uint16_t pageSize;  // bytes of video memory per page, as the data area keeps it
    uint8_t pages;
    bool text;
    bool mono;  // CRT controller at 3B4h, text at B000h
};
constexpr std::array<ModeInfo, 4> kModes = {{
    {0x03, 80, 25, 16, 0x1000, 8, true, false},
    {0x07, 80, 25, 16, 0x1000, 8, true, true},
    {0x10, 80, 25, 14, 0x8000, 2, false, false},
    {0x12, 80, 30, 16, 0xA000, 1, false, false},
}};

const ModeInfo* FindMode(uint8_t mode) {
    for (const ModeInfo& m : kModes) {
        if (m.mode == mode) return &m;
    }
    return nullptr;
}

// Data-area bytes of the video state not named in memory.h.
constexpr uint16_t kCursorType = 0x0060;
constexpr uint16_t kCgaPalette = 0x0066;
constexpr uint16_t kVideoControl = 0x0087;  // bit 7: memory kept at the last mode set
// Equipment word bits 4-5: the initial video mode, 10b 80-column colour, 11b monochrome.
constexpr uint16_t kEquipmentVideo = 0x0030;
constexpr uint16_t kEquipmentColour80 = 0x0020;
constexpr uint16_t kEquipmentMono = 0x0030;

// CRT controller registers the character height recalculation writes.
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcMaxScanLine = 0x09;
constexpr uint8_t kCrtcCursorStart = 0x0A;
constexpr uint8_t kCrtcCursorEnd = 0x0B;
constexpr uint8_t kCrtcRetraceEnd = 0x11;
constexpr uint8_t kCrtcDisplayEnd = 0x12;
constexpr uint8_t kCrtcUnderline = 0x14;
constexpr uint8_t kCrtcProtect = 0x80;
constexpr uint8_t kOvfDisplayEnd8 = 0x02;
constexpr uint8_t kOvfDisplayEnd9 = 0x40;
constexpr uint8_t kScanLinesMask = 0x1F;

}  // namespace

bool Bios::TextMode() const {
    const ModeInfo* info = FindMode(mem_.Bda8(bda::kVideoMode));
    return info != nullptr && info->text;
}

uint16_t Bios::TextSegment() const {
    const ModeInfo* info = FindMode(mem_.Bda8(bda::kVideoMode));
    return info != nullptr && info->mono ? 0xB000 : 0xB800;
}

uint8_t Bios::CrtcRead(uint8_t index) {
    uint16_t base = mem_.Bda16(bda::kCrtcBase);
    bus_.Out(base, index);
    return bus_.In(static_cast<uint16_t>(base + 1));
}

void Bios::Crtc(uint8_t index, uint8_t v) {
    uint16_t base = mem_.Bda16(bda::kCrtcBase);
    bus_.Out(base, index);
    bus_.Out(static_cast<uint16_t>(base + 1), v);
}

void Bios::SetVideoMode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    const ModeInfo* info = FindMode(mode);
    if (info == nullptr) {
        bus_.Unmodelled("video mode " + Hex(mode));
        return;
    }
    vga_.SetMode(al);
    Memory& mem = mem_;
    mem.SetBda8(bda::kVideoMode, mode);
    mem.SetBda16(bda::kColumns, info->columns);
    mem.SetBda16(bda::kPageSize, info->pageSize);
    mem.SetBda16(bda::kPageStart, 0);
    for (uint16_t i = 0; i < 8; ++i) {
        mem.SetBda16(static_cast<uint16_t>(bda::kCursorPos + 2 * i), 0);
    }
    mem.SetBda16(kCursorType, info->mono ? 0x0B0C : 0x0607);
    mem.SetBda8(bda::kActivePage, 0);
    mem.SetBda16(bda::kCrtcBase, info->mono ? 0x3B4 : 0x3D4);
    const uint16_t equipment = mem.Bda16(bda::kEquipment);
    mem.SetBda16(bda::kEquipment,
                 static_cast<uint16_t>((equipment & ~kEquipmentVideo) |
                                       (info->mono ? kEquipmentMono : kEquipmentColour80)));
    if (info->text) {
        mem.SetBda8(bda::kModeControl, 0x29);
        mem.SetBda8(kCgaPalette, 0x30);
    }
    mem.SetBda8(bda::kRows, static_cast<uint8_t>(info->rows - 1));
    mem.SetBda8(bda::kCharHeight, info->charHeight);
    mem.SetBda8(kVideoControl, static_cast<uint8_t>(0x60 | (al & 0x80)));
    // The graphics character table follows the character height of the mode.
    bus_.SetVector(0x43, info->charHeight == 14   ? kFont8x14
                         : info->charHeight == 16 ? kFont8x16
                                                  : kFont8x8Low);
    if (info->text) {
        LoadRomFont(0, 16);
        SyncHardwareCursor();
    }
}

void Bios::SetActivePage(uint8_t page) {
    const ModeInfo* info = FindMode(mem_.Bda8(bda::kVideoMode));
    if (info == nullptr) return;
    // Text pages follow the data area's page size, which a character height
    // change moves (80 x 50 has four pages in the 32 KiB window).
    const uint16_t size = info->text ? mem_.Bda16(bda::kPageSize) : info->pageSize;
    const unsigned pages = info->text && size != 0 ? 0x8000u / size : info->pages;
    if (page >= pages) return;
    uint16_t start = static_cast<uint16_t>(page * size);
    mem_.SetBda8(bda::kActivePage, page);
    mem_.SetBda16(bda::kPageStart, start);
    // Text modes count the start address in character cells, graphics in bytes.
    uint16_t address = info->text ? static_cast<uint16_t>(start / 2) : start;
    Crtc(0x0C, static_cast<uint8_t>(address >> 8));
    Crtc(0x0D, static_cast<uint8_t>(address));
    SyncHardwareCursor();
}

void Bios::SetCursor(uint8_t page, uint8_t row, uint8_t col) {
    if (page > 7) return;
    mem_.SetBda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page),
                  static_cast<uint16_t>(row << 8 | col));
    if (page == mem_.Bda8(bda::kActivePage)) SyncHardwareCursor();
}

void Bios::SyncHardwareCursor() {
    if (!TextMode()) return;
    Memory& mem = mem_;
    uint8_t page = mem.Bda8(bda::kActivePage);
    uint16_t pos = mem.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
    uint16_t cell = static_cast<uint16_t>(mem.Bda16(bda::kPageStart) / 2 +
                                          (pos >> 8) * mem.Bda16(bda::kColumns) + (pos & 0xFF));
    Crtc(0x0E, static_cast<uint8_t>(cell >> 8));
    Crtc(0x0F, static_cast<uint8_t>(cell));
}

// Copies a ROM character set (8 x height) into character generator block `block`.
void Bios::LoadRomFont(uint8_t block, int height) {
    FarPtr rom = height == 14 ? kFont8x14 : height == 16 ? kFont8x16 : kFont8x8Low;
    std::vector<uint8_t> glyphs(static_cast<size_t>(256 * height));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = mem_.Read8(rom.Linear() + static_cast<uint32_t>(i));
    }
    vga_.LoadFont(glyphs.data(), 256, height, 0, block & 7);
}

void Bios::BuildRomFonts() {
    // The 8 x 8 set, and the 14- and 16-row sets made from it by repeating rows.
    for (uint32_t ch = 0; ch < 256; ++ch) {
        for (uint32_t row = 0; row < 8; ++row) {
            mem_.Write8(kFont8x8Low.Linear() + ch * 8 + row, kFont8x8[ch][row]);
        }
        for (uint32_t row = 0; row < 14; ++row) {
            mem_.Write8(kFont8x14.Linear() + ch * 14 + row, kFont8x8[ch][row * 8 / 14]);
        }
        for (uint32_t row = 0; row < 16; ++row) {
            mem_.Write8(kFont8x16.Linear() + ch * 16 + row, kFont8x8[ch][row / 2]);
        }
    }
    bus_.SetVector(0x1F, kFont8x8High);
}

// Functions 1110h-1114h after the font load: the character rows of the
// current text mode follow the new character height. The scan lines shown
// stay (400 in the text modes); as many whole rows as fit are shown, the
// display end moves to their last line, the cursor to the cell's last two
// lines, the underline (monochrome) to its last line, and the data area gets
// the rows, the height and a page size of rows x columns x 2 rounded up to
// 256 bytes. The active page goes back to 0, as after a mode set.
void Bios::SetCharHeight(int height) {
    if (!TextMode()) {
        bus_.Unmodelled("int 10h 11h character height in a graphics mode");
        return;
    }
    if (height < 1 || height > 32) return;
    Memory& mem = mem_;
    const auto h = static_cast<unsigned>(height);
    const uint8_t overflow = CrtcRead(kCrtcOverflow);
    const unsigned lines = CrtcRead(kCrtcDisplayEnd) +
                           ((overflow & kOvfDisplayEnd8) ? 0x100u : 0u) +
                           ((overflow & kOvfDisplayEnd9) ? 0x200u : 0u) + 1u;
    const unsigned rows = lines / h;
    const unsigned end = rows * h - 1;

    const uint8_t retraceEnd = CrtcRead(kCrtcRetraceEnd);
    Crtc(kCrtcRetraceEnd, static_cast<uint8_t>(retraceEnd & ~kCrtcProtect));
    Crtc(kCrtcOverflow, static_cast<uint8_t>((overflow & ~(kOvfDisplayEnd8 | kOvfDisplayEnd9)) |
                                             ((end & 0x100) ? kOvfDisplayEnd8 : 0) |
                                             ((end & 0x200) ? kOvfDisplayEnd9 : 0)));
    Crtc(kCrtcRetraceEnd, retraceEnd);
    Crtc(kCrtcDisplayEnd, static_cast<uint8_t>(end));
    Crtc(kCrtcMaxScanLine,
         static_cast<uint8_t>((CrtcRead(kCrtcMaxScanLine) & ~kScanLinesMask) | (h - 1)));
    const auto cursorStart = static_cast<uint8_t>(h >= 2 ? h - 2 : 0);
    const auto cursorEnd = static_cast<uint8_t>(h - 1);
    Crtc(kCrtcCursorStart, cursorStart);
    Crtc(kCrtcCursorEnd, cursorEnd);
    mem.SetBda16(kCursorType, static_cast<uint16_t>(cursorStart << 8 | cursorEnd));
    if (mem.Bda16(bda::kCrtcBase) == 0x3B4) {
        Crtc(kCrtcUnderline,
             static_cast<uint8_t>((CrtcRead(kCrtcUnderline) & ~kScanLinesMask) | (h - 1)));
    }
    mem.SetBda8(bda::kRows, static_cast<uint8_t>(rows - 1));
    mem.SetBda8(bda::kCharHeight, static_cast<uint8_t>(h));
    const unsigned bytes = rows * mem.Bda16(bda::kColumns) * 2u;
    mem.SetBda16(bda::kPageSize, static_cast<uint16_t>((bytes + 0xFF) & ~0xFFu));
    SetActivePage(0);
}

void Bios::Teletype(uint8_t ch, uint8_t page) {
    Memory& mem = mem_;
    const uint16_t seg = TextSegment();
    if (page > 7) page = mem.Bda8(bda::kActivePage);
    uint16_t pos = mem.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
    int row = pos >> 8;
    int col = pos & 0xFF;
    int columns = mem.Bda16(bda::kColumns);
    int rows = mem.Bda8(bda::kRows) + 1;
    uint16_t base = static_cast<uint16_t>(page * mem.Bda16(bda::kPageSize));
    auto cellAt = [&](int rr, int cc) {
        return static_cast<uint16_t>(base + 2 * (rr * columns + cc));
    };
    switch (ch) {
        case 0x07:
            Beep(500'000);
            break;
        case 0x08:
            if (col > 0) --col;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            col = 0;
            break;
        default:
            bus_.Write8(seg, cellAt(row, col), ch);
            if (++col >= columns) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row >= rows) {
        // Scroll the page up one line; the new line takes the attribute under the cursor.
        uint8_t attr = bus_.Read8(seg, static_cast<uint16_t>(cellAt(rows - 1, col) + 1));
        for (int rr = 0; rr + 1 < rows; ++rr) {
            for (int cc = 0; cc < columns; ++cc) {
                uint16_t from = cellAt(rr + 1, cc);
                uint16_t to = cellAt(rr, cc);
                bus_.Write8(seg, to, bus_.Read8(seg, from));
                bus_.Write8(seg, static_cast<uint16_t>(to + 1),
                            bus_.Read8(seg, static_cast<uint16_t>(from + 1)));
            }
        }
        for (int cc = 0; cc < columns; ++cc) {
            bus_.Write8(seg, cellAt(rows - 1, cc), ' ');
            bus_.Write8(seg, static_cast<uint16_t>(cellAt(rows - 1, cc) + 1), attr);
        }
        row = rows - 1;
    }
    SetCursor(page, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

// Functions 06h (up) and 07h (down): scroll a window of the active page by AL
// lines (0: clear it), filling with blanks in attribute BH.
void Bios::Scroll(Regs& r, bool up) {
    Memory& mem = mem_;
    const uint16_t seg = TextSegment();
    int columns = mem.Bda16(bda::kColumns);
    int rows = mem.Bda8(bda::kRows) + 1;
    int top = r.ch(), left = r.cl();
    int bottom = std::min<int>(r.dh(), rows - 1);
    int right = std::min<int>(r.dl(), columns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int lines = r.al() == 0 || r.al() > height ? height : r.al();
    uint16_t base = mem.Bda16(bda::kPageStart);
    auto cellAt = [&](int rr, int cc) {
        return static_cast<uint16_t>(base + 2 * (rr * columns + cc));
    };
    for (int i = 0; i < height; ++i) {
        int rr = up ? top + i : bottom - i;
        int src = up ? rr + lines : rr - lines;
        bool fill = up ? src > bottom : src < top;
        for (int cc = left; cc <= right; ++cc) {
            uint16_t to = cellAt(rr, cc);
            if (fill) {
                bus_.Write8(seg, to, ' ');
                bus_.Write8(seg, static_cast<uint16_t>(to + 1), r.bh());
            } else {
                uint16_t from = cellAt(src, cc);
                bus_.Write8(seg, to, bus_.Read8(seg, from));
                bus_.Write8(seg, static_cast<uint16_t>(to + 1),
                            bus_.Read8(seg, static_cast<uint16_t>(from + 1)));
            }
        }
    }
}

// Functions 09h (character and attribute) and 0Ah (character only): CX copies
// of AL from the cursor of page BH on; the cursor does not move.
void Bios::WriteCharAttr(Regs& r, bool withAttr) {
    Memory& mem = mem_;
    const uint16_t seg = TextSegment();
    uint8_t page = r.bh() & 7;
    uint16_t pos = mem.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
    int columns = mem.Bda16(bda::kColumns);
    int cells = columns * (mem.Bda8(bda::kRows) + 1);
    int cell = (pos >> 8) * columns + (pos & 0xFF);
    uint16_t base = static_cast<uint16_t>(page * mem.Bda16(bda::kPageSize));
    for (int i = 0; i < r.cx && cell + i < cells; ++i) {
        uint16_t at = static_cast<uint16_t>(base + 2 * (cell + i));
        bus_.Write8(seg, at, r.al());
        if (withAttr) bus_.Write8(seg, static_cast<uint16_t>(at + 1), r.bl());
    }
}

void Bios::Int10(Regs& r) {
    Memory& mem = mem_;
    switch (r.ah()) {
        case 0x00:  // set mode AL (bit 7: keep video memory)
            SetVideoMode(r.al());
            return;
        case 0x01:  // cursor shape: CH start line (bit 5: hidden), CL end line
            mem.SetBda16(kCursorType, r.cx);
            Crtc(0x0A, r.ch());
            Crtc(0x0B, r.cl());
            return;
        case 0x02:  // cursor position of page BH: DH row, DL column
            SetCursor(r.bh(), r.dh(), r.dl());
            return;
        case 0x03:  // DX = cursor position of page BH, CX = cursor shape
            r.dx = mem.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * (r.bh() & 7)));
            r.cx = mem.Bda16(kCursorType);
            return;
        case 0x05:  // active page AL
            SetActivePage(r.al());
            return;
        case 0x06:
        case 0x07:
            if (TextMode()) {
                Scroll(r, r.ah() == 0x06);
            } else {
                bus_.Unmodelled("int 10h scroll in graphics mode");
            }
            return;
        case 0x08: {  // AH attribute, AL character at the cursor of page BH
            if (!TextMode()) {
                bus_.Unmodelled("int 10h read character in graphics mode");
                return;
            }
            const uint16_t seg = TextSegment();
            uint8_t page = r.bh() & 7;
            uint16_t pos = mem.Bda16(static_cast<uint16_t>(bda::kCursorPos + 2 * page));
            uint16_t at =
                static_cast<uint16_t>(page * mem.Bda16(bda::kPageSize) +
                                      2 * ((pos >> 8) * mem.Bda16(bda::kColumns) + (pos & 0xFF)));
            r.set_al(bus_.Read8(seg, at));
            r.set_ah(bus_.Read8(seg, static_cast<uint16_t>(at + 1)));
            return;
        }
        case 0x09:
        case 0x0A:
            if (TextMode()) {
                WriteCharAttr(r, r.ah() == 0x09);
            } else {
                bus_.Unmodelled("int 10h character output in graphics mode");
            }
            return;
        case 0x0E:  // teletype AL on page BH
            if (TextMode()) {
                Teletype(r.al(), r.bh());
            } else {
                bus_.Unmodelled("int 10h teletype in graphics mode");
            }
            return;
        case 0x0F:  // AL mode, AH columns, BH active page
            r.set_al(
                static_cast<uint8_t>(mem.Bda8(bda::kVideoMode) | (mem.Bda8(kVideoControl) & 0x80)));
            r.set_ah(static_cast<uint8_t>(mem.Bda16(bda::kColumns)));
            r.set_bh(mem.Bda8(bda::kActivePage));
            return;
        case 0x10:
            Palette(r);
            return;
        case 0x11:
            Font(r);
            return;
        case 0x12:
            if (r.bl() == 0x10) {  // adapter information: colour or mono, 256 KiB, no features
                r.bx = mem.Bda16(bda::kCrtcBase) == 0x3B4 ? 0x0103 : 0x0003;
                r.cx = 0x0009;
                return;
            }
            bus_.Unmodelled("int 10h function 12h BL=" + Hex(r.bl()));
            return;
        case 0x1C:
            VideoState(r);
            return;
        case 0x1A:  // display combination: VGA with colour display, nothing else
            if (r.al() == 0x00) r.bx = 0x0008;
            r.set_al(0x1A);
            return;
        default:
            bus_.Unmodelled("int 10h function " + Hex(r.ah()));
            return;
    }
}

}  // namespace platform
