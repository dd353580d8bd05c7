// Scan-out: the picture the adapter shows now, as 0x00RRGGBB pixels. It walks
// the CRT controller's address counter line by line (start address, offset,
// scan lines a row, line compare restarting at address 0), fetches the plane
// bytes as the display does and sends each 4-bit pixel through the attribute
// controller and the DAC. Everything comes from registers and memory; the
// mode number is never looked at. It does not know how memory was written.
#include <bit>
#include <cstring>

#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

namespace {

// Byte b of one plane spread over the 8 pixels it covers: pixel i (i = 0 the
// leftmost, from bit 7) gets the byte's bit in bit 4i. Four planes shifted by
// 0-3 and ORed give the 4-bit colour of each pixel in one nibble each.
constexpr std::array<uint32_t, 256> kSpread8 = [] {
    std::array<uint32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned i = 0; i < 8; ++i) {
            if ((b & (0x80u >> i)) != 0) t[b] |= 1u << (4 * i);
        }
    }
    return t;
}();

// Two pixels as one 8-byte store: first at the lower address.
constexpr uint64_t Pair(uint64_t first, uint64_t second) {
    return std::endian::native == std::endian::little ? first | second << 32 : first << 32 | second;
}

}  // namespace

struct Vga::Frame {
    int width = 0;
    int height = 0;
    int columns = 0;  // character clocks shown a line
    int dots = 8;     // pixels a character clock
    bool text = false;
    bool blank = false;
    uint32_t start = 0;
    uint32_t rowAdvance = 0;    // counter steps from one character row to the next
    unsigned addressShift = 0;  // 0 byte, 1 word, 2 doubleword addressing
    unsigned wrapBit = 13;      // counter bit that word addressing moves into bit 0
    uint32_t lineCompare = 0;
    uint32_t scanLines = 1;   // scan lines a character row
    uint32_t doubleScan = 1;  // 2: every line shown twice

    // Plane address that the counter value c reads.
    uint32_t Address(uint32_t c) const {
        c &= 0xFFFF;
        switch (addressShift) {
            case 0:
                return c;
            case 1:
                return ((c << 1) | (c >> wrapBit & 1u)) & 0xFFFF;
            default:
                return ((c << 2) | (c >> 14)) & 0xFFFF;
        }
    }

    // Counter value at the start of scan line y and the line's scan line within
    // its character row. Past the line compare line the display starts again at
    // address 0 with row 0.
    uint32_t LineStart(uint32_t y, uint32_t& rowLine) const {
        uint32_t base = start;
        if (y > lineCompare) {
            base = 0;
            y -= lineCompare + 1;
        }
        const uint32_t scan = y / doubleScan;
        rowLine = scan % scanLines;
        return base + scan / scanLines * rowAdvance;
    }
};

Vga::Frame Vga::Geometry() const {
    Frame f;
    const uint8_t ovf = crtc_[crtc::kOverflow];
    const uint8_t msl = crtc_[crtc::kMaxScanLine];
    f.text = (attr_[attr::kModeControl] & attr::kGraphics) == 0;
    f.columns = crtc_[crtc::kHorizontalDisplayEnd] + 1;
    f.dots = f.text && (seq_[seq::kClockingMode] & seq::kDots8) == 0 ? 9 : 8;
    f.width = f.columns * f.dots;
    f.height = crtc_[crtc::kVerticalDisplayEnd] + ((ovf & crtc::kOvfDisplayEnd8) != 0 ? 0x100 : 0) +
               ((ovf & crtc::kOvfDisplayEnd9) != 0 ? 0x200 : 0) + 1;
    f.blank = (seq_[seq::kClockingMode] & seq::kScreenOff) != 0 ||
              (attrIndex_ & attr::kPaletteSource) == 0;
    f.start = StartAddress();
    f.rowAdvance = crtc_[crtc::kOffset] * 2u;
    if ((crtc_[crtc::kUnderline] & crtc::kDwordMode) != 0) {
        f.addressShift = 2;
    } else {
        f.addressShift = (crtc_[crtc::kModeControl] & crtc::kByteMode) != 0 ? 0 : 1;
    }
    f.wrapBit = (crtc_[crtc::kModeControl] & crtc::kAddressWrap) != 0 ? 15 : 13;
    f.lineCompare = LineCompare();
    f.scanLines = (msl & crtc::kScanLines) + 1u;
    f.doubleScan = (msl & crtc::kDoubleScan) != 0 ? 2 : 1;
    return f;
}

int Vga::Width() const {
    return Geometry().width;
}

int Vga::Height() const {
    return Geometry().height;
}

void Vga::ScanOut(uint32_t* rgb) const {
    const Frame f = Geometry();
    if (f.blank) {
        std::memset(rgb, 0, static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4);
    } else if (f.text) {
        ScanOutText(f, rgb);
    } else {
        ScanOutGraphics(f, rgb);
    }
}

// 16-colour graphics: each character clock fetches one byte of each plane,
// 8 pixels. The colours of all 256 pixel pairs are resolved once per frame, so
// the inner loop is four table look-ups and four 8-byte stores per byte.
void Vga::ScanOutGraphics(const Frame& f, uint32_t* rgb) const {
    const uint8_t planeEnable = attr_[attr::kColourPlaneEnable] & attr::kPlaneMask;
    std::array<uint32_t, 16> colour{};
    for (unsigned i = 0; i < 16; ++i)
        colour[i] = PaletteColour(static_cast<uint8_t>(i & planeEnable));
    std::array<uint64_t, 256> pair{};
    for (unsigned i = 0; i < 256; ++i) {
        pair[i] = Pair(colour[i & 15], colour[i >> 4]);
    }

    const size_t width = static_cast<size_t>(f.width);
    const uint32_t columns = static_cast<uint32_t>(f.columns);
    uint32_t previous = 0;
    bool havePrevious = false;
    for (uint32_t y = 0; y < static_cast<uint32_t>(f.height); ++y) {
        uint32_t* out = rgb + y * width;
        uint32_t rowLine = 0;
        const uint32_t counter = f.LineStart(y, rowLine);
        if (havePrevious && counter == previous) {
            std::memcpy(out, out - width, width * 4);
            continue;
        }
        previous = counter;
        havePrevious = true;

        auto put8 = [&pair](uint32_t* o, uint32_t v) {
            std::memcpy(o, &pair[v & 0xFF], 8);
            std::memcpy(o + 2, &pair[v >> 8 & 0xFF], 8);
            std::memcpy(o + 4, &pair[v >> 16 & 0xFF], 8);
            std::memcpy(o + 6, &pair[v >> 24], 8);
        };
        const uint32_t first = counter & 0xFFFF;
        if (f.addressShift == 0 && first + columns <= kPlaneSize) {
            const uint8_t* p0 = planes_[0].data() + first;
            const uint8_t* p1 = planes_[1].data() + first;
            const uint8_t* p2 = planes_[2].data() + first;
            const uint8_t* p3 = planes_[3].data() + first;
            for (uint32_t k = 0; k < columns; ++k) {
                put8(out + 8 * k, kSpread8[p0[k]] | kSpread8[p1[k]] << 1 | kSpread8[p2[k]] << 2 |
                                      kSpread8[p3[k]] << 3);
            }
        } else {
            for (uint32_t k = 0; k < columns; ++k) {
                const uint32_t a = f.Address(counter + k);
                put8(out + 8 * k, kSpread8[planes_[0][a]] | kSpread8[planes_[1][a]] << 1 |
                                      kSpread8[planes_[2][a]] << 2 | kSpread8[planes_[3][a]] << 3);
            }
        }
    }
}

// Text: each character clock fetches a character (plane 0) and its attribute
// (plane 1); the glyph's byte for this scan line comes from the character
// generator in plane 2, 32 bytes a glyph, in map A when attribute bit 3 is set
// and map B otherwise. Foreground is attribute bits 0-3, background bits 4-7
// (bits 4-6 when the blink bit is set; nothing blinks). The 9th dot of a
// 9-dot cell is background, except that with line graphics on, characters
// C0h-DFh repeat their 8th dot.
void Vga::ScanOutText(const Frame& f, uint32_t* rgb) const {
    const uint8_t planeEnable = attr_[attr::kColourPlaneEnable] & attr::kPlaneMask;
    std::array<uint32_t, 16> colour{};
    for (unsigned i = 0; i < 16; ++i)
        colour[i] = PaletteColour(static_cast<uint8_t>(i & planeEnable));
    const uint8_t modeControl = attr_[attr::kModeControl];
    const bool lineGraphics = (modeControl & attr::kLineGraphics) != 0;
    const unsigned backgroundMask =
        (modeControl & attr::kBlink) != 0 ? text::kBackgroundBlinking : text::kBackground;
    const uint8_t mapSelect = seq_[seq::kCharMapSelect];
    const uint32_t mapA = seq::CharMapBase(seq::MapA(mapSelect));
    const uint32_t mapB = seq::CharMapBase(seq::MapB(mapSelect));
    const uint8_t* font = planes_[2].data();

    const size_t width = static_cast<size_t>(f.width);
    const uint32_t columns = static_cast<uint32_t>(f.columns);
    for (uint32_t y = 0; y < static_cast<uint32_t>(f.height); ++y) {
        uint32_t* out = rgb + y * width;
        uint32_t rowLine = 0;
        const uint32_t counter = f.LineStart(y, rowLine);
        for (uint32_t k = 0; k < columns; ++k) {
            const uint32_t a = f.Address(counter + k);
            const uint8_t ch = planes_[0][a];
            const uint8_t at = planes_[1][a];
            const uint32_t glyphAt = ((at & text::kFontSelect) != 0 ? mapA : mapB) +
                                     ch * text::kGlyphSlot + rowLine % text::kGlyphSlot;
            const unsigned bits = font[glyphAt];
            const uint32_t fg = colour[at & text::kForeground];
            const uint32_t bg = colour[(at >> text::kBackgroundShift) & backgroundMask];
            // Two pixels at a time: the glyph's bit pairs pick one of four colour pairs.
            const uint64_t two[4] = {Pair(bg, bg), Pair(bg, fg), Pair(fg, bg), Pair(fg, fg)};
            std::memcpy(out, &two[bits >> 6], 8);
            std::memcpy(out + 2, &two[bits >> 4 & 3], 8);
            std::memcpy(out + 4, &two[bits >> 2 & 3], 8);
            std::memcpy(out + 6, &two[bits & 3], 8);
            if (f.dots == 9) {
                const bool repeat = lineGraphics && ch >= text::kLineGraphicsFirst &&
                                    ch <= text::kLineGraphicsLast && (bits & 1) != 0;
                out[8] = repeat ? fg : bg;
            }
            out += f.dots;
        }
    }
}

}  // namespace platform
