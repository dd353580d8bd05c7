// Reading the text page out of the VGA's planes, and code page 437 as Unicode.
#include "platform/host/text_screen.h"

#include "platform/machine.h"

namespace platform::host {

namespace {
// Attribute controller mode control (index 10h): bit 0 graphics, bit 1
// monochrome attributes, bit 3 blink.
constexpr uint8_t kAttrModeControl = 0x10;
constexpr uint8_t kAttrGraphics = 0x01;
constexpr uint8_t kAttrMonochrome = 0x02;
// Chooses what attribute bit 7 means: blinking when set, a bright background when clear.
constexpr uint8_t kAttrBlink = 0x08;
// CRT controller: cursor start (bit 5 hides it) and the cursor location.
constexpr uint8_t kCrtcCursorStart = 0x0A;
constexpr uint8_t kCursorOff = 0x20;
// Two halves of one 16-bit location, counted in characters from the start of video memory, not
// from the top of the screen.
constexpr uint8_t kCrtcCursorHigh = 0x0E;
constexpr uint8_t kCrtcCursorLow = 0x0F;

// The characters 00h-1Fh and 7Fh-FFh of code page 437; the rest are ASCII.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
// Indexed by code minus 7Fh, so its 129 entries run to FFh: DBh is entry 92, the full block
// U+2588.
constexpr char32_t kHigh[129] = {
    U'\u2302', U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5',
    U'\u00E7', U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4',
    U'\u00C5', U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB',
    U'\u00F9', U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7',
    U'\u0192', U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA',
    U'\u00BA', U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB',
    U'\u00BB', U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562',
    U'\u2556', U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B',
    U'\u2510', U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E',
    U'\u255F', U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C',
    U'\u2567', U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553',
    U'\u256B', U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590',
    U'\u2580', U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5',
    U'\u03C4', U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5',
    U'\u2229', U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7',
    U'\u2248', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0',
    U'\u00A0'};

// Writes one to three bytes, enough for the tables above, whose values all lie below U+10000.
// U+00C7 becomes C3 87 and U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

// Asks the video hardware state and not the BIOS mode number, so a program that sets the registers
// itself is followed too.
bool InTextMode(const Machine& m) {
    return (m.vga.Attr(kAttrModeControl) & kAttrGraphics) == 0;
}

// Fills out with the page now displayed, replacing its former contents. The size comes from the
// BIOS data area, the rest from the VGA's registers and planes.
void CaptureTextScreen(const Machine& m, TextScreen* out) {
    const Memory& mem = m.memory;
    out->columns = mem.Bda16(bda::kColumns);
    // The BIOS keeps the number of the last row, so 24 means 25 rows.
    out->rows = mem.Bda8(bda::kRows) + 1;
    out->cells.resize(static_cast<size_t>(out->columns * out->rows));
    out->blink = (m.vga.Attr(kAttrModeControl) & kAttrBlink) != 0;
    out->monochrome = (m.vga.Attr(kAttrModeControl) & kAttrMonochrome) != 0;
    // Text modes address words: character in plane 0, attribute in plane 1.
    const uint32_t start = m.vga.StartAddress();
    const uint8_t* chars = m.vga.Plane(0);
    const uint8_t* attrs = m.vga.Plane(1);
    for (size_t i = 0; i < out->cells.size(); ++i) {
        // Doubling turns a character position into a plane offset, and the mask wraps it within
        // the 64K plane. With start 800h, cell 5 is read at 100Ah.
        uint32_t a = ((start + i) * 2) & 0xFFFF;
        out->cells[i] = TextCell{chars[a], attrs[a]};
    }
    const uint32_t cursor =
        static_cast<uint32_t>(m.vga.Crtc(kCrtcCursorHigh) << 8 | m.vga.Crtc(kCrtcCursorLow));
    // Makes the location relative to the displayed page. A cursor just before the page wraps to a
    // number near 65535, which the size test below rejects on an ordinary screen. With 80 columns,
    // cell 245 is row 3, column 5.
    const uint32_t cell = (cursor - start) & 0xFFFF;
    out->cursorVisible = (m.vga.Crtc(kCrtcCursorStart) & kCursorOff) == 0 &&
                         cell < out->cells.size() && out->columns > 0;
    // A column count of zero would divide by zero, so the cursor then rests at 0, 0 and is marked
    // hidden above.
    out->cursorRow = out->columns > 0 ? static_cast<int>(cell) / out->columns : 0;
    out->cursorColumn = out->columns > 0 ? static_cast<int>(cell) % out->columns : 0;
}

std::string CharacterUtf8(uint8_t ch) {
    std::string out;
    AppendUtf8(out, ch < 0x20 ? kLow[ch] : ch < 0x7F ? char32_t{ch} : kHigh[ch - 0x7F]);
    return out;
}

// One line for each row, with trailing blanks cut; a blank row leaves just its newline.
std::string TextSnapshot(const TextScreen& screen) {
    std::string text;
    for (int row = 0; row < screen.rows; ++row) {
        std::string line;
        // The length of the line up to its last visible character, in bytes and not columns, since
        // a character may take up to three: 'A' and a full block give 4.
        size_t kept = 0;
        for (int col = 0; col < screen.columns; ++col) {
            uint8_t ch = screen.At(row, col).ch;
            // 00h and FFh look blank on the screen, so both become plain spaces; FFh would
            // otherwise come out as a no-break space.
            line += ch == 0 || ch == 0xFF ? std::string(" ") : CharacterUtf8(ch);
            if (ch != ' ' && ch != 0 && ch != 0xFF) kept = line.size();
        }
        line.resize(kept);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace platform::host
