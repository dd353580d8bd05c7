// The terminal host: a DOS session in the user's terminal. It shows the text
// screen (its characters, 16 colours or monochrome attributes, and cursor) with ANSI sequences,
// redrawing only the cells that changed, and takes the terminal's keys in raw mode as PC key
// strokes, held in a queue of its own and handed to the keyboard as the program takes them (a
// paste longer than the BIOS's 15-key buffer arrives whole). A terminal smaller than the text
// screen shows the part with the cursor's row and says on its last line that it is too small;
// SIGWINCH redraws everything. While the program is in a graphics mode it hands over to the window
// host (and says so in the terminal when no window can be had), and takes the screen back when the
// program returns to text.
//
// The terminal is always given back as it was: when the host goes, when the
// process exits, and on the signals that end a process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) or report a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), after which the signal takes its usual course. It knows no program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/keynames.h"
#include "platform/host/runner.h"

namespace platform::host {

// Turns the bytes a terminal sends into PC key strokes: printable characters,
// Enter, Backspace, Tab, Ctrl+letter, ESC followed by a character as Alt, and
// the cursor, editing and function keys' escape sequences (with their Shift,
// Alt and Ctrl parameter). A lone ESC is the ESC key once kEscWaitUs pass with
// nothing after it. Bytes of other characters (UTF-8) are dropped.
class TerminalKeyDecoder {
  public:
    static constexpr uint64_t kEscWaitUs = 50'000;

    // Takes bytes read at nowUs; returns the keys they complete.
    std::vector<KeyChord> Feed(std::string_view bytes, uint64_t nowUs);
    // The ESC key, when a lone ESC has waited long enough.
    std::vector<KeyChord> Flush(uint64_t nowUs);

  private:
    std::vector<KeyChord> Decode(bool final);

    std::string pending_;
    uint64_t pendingSinceUs_ = 0;
};

// The ANSI select-graphic-rendition sequence that shows a text attribute:
// 16 colours (bit 7 blinking, shown as a dark background, or a bright
// background), or with monochrome attributes black, normal and bright white
// with underline, as a monochrome display shows them.
std::string TerminalSgr(uint8_t attr, bool blink, bool monochrome);

// Which part of the text screen a terminal shows: rows from top (the cursor's row among them),
// and whether its last line says that the terminal is too small for the screen. A terminal as
// large as the screen or larger shows all of it at its top left.
struct TerminalView {
    int top = 0;      // the first screen row shown
    int rows = 0;     // screen rows shown, from the terminal's first line
    int columns = 0;  // screen columns shown, from the left
    bool tooSmall = false;
};
TerminalView PlanTerminalView(int termColumns, int termRows, int screenColumns, int screenRows,
                              int cursorRow, int previousTop);

// The keys the BIOS keyboard buffer has room for now.
int KeyboardRoom(const platform::Machine& m);

// Takes over the terminal on standard input and output. Returns nothing and
// sets *error when standard input is not a terminal.
std::unique_ptr<platform::Host> CreateTerminalHost(platform::Machine& m, HostSetup setup,
                                                   WindowHostFactory window, std::string* error);

}  // namespace platform::host
