// The text screen as the VGA shows it: the characters and attributes of the
// page the CRT controller starts at, the hardware cursor, whether the
// attribute's top bit blinks and whether attributes are monochrome ones. Read from the planes
// without touching the latches, so a host may look as often as it likes. Used by the terminal host
// to draw and by the headless host for text snapshots; it knows no terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Machine;
}

namespace platform::host {

struct TextCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const TextCell&) const = default;
};

struct TextScreen {
    int columns = 0;
    int rows = 0;
    std::vector<TextCell> cells;  // row by row
    bool cursorVisible = false;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool blink = true;  // attribute bit 7 blinks; the background has 8 colours
    // Monochrome attributes (mode 07h): each nibble is black (0, 8), normal (1-7)
    // or bright (9-15); foreground 1 on background 0 is underlined.
    bool monochrome = false;

    const TextCell& At(int row, int col) const {
        return cells[static_cast<size_t>(row * columns + col)];
    }
};

// Whether the attribute controller is in a text mode.
bool InTextMode(const Machine& m);

// The shown text page (columns and rows as the BIOS data area keeps them).
void CaptureTextScreen(const Machine& m, TextScreen* out);

// A code page 437 character as UTF-8; NUL shows as a blank.
std::string CharacterUtf8(uint8_t ch);

// The screen's characters as UTF-8 text, a line a row with its trailing blanks
// removed, each ending in a line feed.
std::string TextSnapshot(const TextScreen& screen);

}  // namespace platform::host
