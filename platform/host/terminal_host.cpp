// Raw terminal, ANSI drawing of the text screen, the terminal's key sequences,
// and the hand-over to the window host for graphics modes.
#include "platform/host/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/host/headless_host.h"
#include "platform/host/text_screen.h"
#include "platform/machine.h"

namespace platform::host {

namespace {

// Least time between two looks at the text page, in microseconds, so at most about 100 draws a
// second however often Service is called.
constexpr int64_t kDrawIntervalUs = 10'000;
constexpr char kEsc = '\x1b';

// ---- keys ----------------------------------------------------------------------

KeyChord Named(const char* name) {
    // A name the parser rejects gives an empty chord and its error text is dropped, so the
    // literals passed in must be ones ParseKeyName accepts.
    std::string error;
    return ParseKeyName(name, &error).value_or(KeyChord{});
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
KeyChord WithModifiers(KeyChord k, int parameter) {
    // 0 (no parameter sent) and 1 (no modifier) leave the chord as it is. For 6, bits is 5: Shift
    // and Ctrl.
    if (parameter > 1) {
        int bits = parameter - 1;
        k.shift = (bits & 1) != 0;
        k.alt = (bits & 2) != 0;
        k.ctrl = (bits & 4) != 0;
    }
    return k;
}

// The key of a CSI or SS3 sequence's final byte and first parameter.
const char* SequenceKey(char final, int number) {
    // Letters name the key by themselves. Only '~' leaves the switch, to have its number looked up
    // below; an unknown final byte gives null, which the caller treats as no key.
    switch (final) {
        case 'A':
            return "UP.E0";
        case 'B':
            return "DOWN.E0";
        case 'C':
            return "RIGHT.E0";
        case 'D':
            return "LEFT.E0";
        case 'H':
            return "HOME.E0";
        case 'F':
            return "END.E0";
        case 'P':
            return "F1";
        case 'Q':
            return "F2";
        case 'R':
            return "F3";
        case 'S':
            return "F4";
        case '~':
            break;
        default:
            return nullptr;
    }
    // Indexed by the number before '~', with null at the gaps in the numbering: ESC [ 15 ~ is F5
    // and ESC [ 17 ~ is F6, while 16 is nothing. HOME and END appear twice because terminals
    // differ in the number they send.
    static constexpr std::array<const char*, 25> kTilde = {
        nullptr, "HOME.E0", "INS.E0", "DEL.E0", "END.E0", "PGUP.E0", "PGDN.E0", "HOME.E0", "END.E0",
        nullptr, nullptr,   "F1",     "F2",     "F3",     "F4",      "F5",      nullptr,   "F6",
        "F7",    "F8",      "F9",     "F10",    nullptr,  "F11",     "F12"};
    return number >= 0 && number < static_cast<int>(kTilde.size()) ? kTilde[number] : nullptr;
}

// ---- the terminal's settings -------------------------------------------------

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Undoes kEnterScreen: plain attributes, the cursor shown, then back from the alternate screen to
// the user's own contents.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The settings to give back. A signal handler can reach nothing but static
// storage, so this is the one record of the terminal in the process (there is
// one controlling terminal); everything else lives in the host object.
struct SavedTerminal {
    termios settings{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t resized = 0;  // SIGWINCH came: measure and draw everything again
};
SavedTerminal saved;

void NoteResize(int) {
    saved.resized = 1;
}

// The order matters: previous_ in TerminalHost holds the old action for the signal at the same
// index.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// Only async-signal-safe calls: it runs in signal handlers.
void RestoreTerminal() {
    if (saved.active == 0) return;
    // Cleared before the work, so that a signal arriving in the middle, or the later destructor
    // and atexit calls, do not restore twice.
    saved.active = 0;
    // The length leaves out the literal's closing NUL, which is not for the terminal.
    ssize_t ignored = ::write(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
    (void)ignored;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved.settings);
}

void RestoreAndResignal(int sig) {
    RestoreTerminal();
    // The handler was reset on entry (SA_RESETHAND): the signal now does what
    // it does by default, ending the process as it would have.
    ::raise(sig);
}

// Repeats until everything is out, since write may take only part of a long frame. An error or a
// zero count drops the rest instead of looping on a terminal that has gone away.
void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// ---- the host ------------------------------------------------------------------

class TerminalHost final : public Host {
  public:
    TerminalHost(HostSetup setup, WindowHostFactory window) : setup_(setup), window_(window) {}
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    bool Open(std::string* error);
    void Service(Machine& m) override;

  private:
    int64_t NowUs() const;
    void ReadKeys(Machine& m);
    void DeliverKeys(Machine& m);
    void Draw(const Machine& m);
    void MeasureTerminal();
    void EnterGraphics(Machine& m);

    HostSetup setup_;
    WindowHostFactory window_;
    std::unique_ptr<Host> windowHost_;
    bool graphics_ = false;
    std::array<struct sigaction, std::size(kEndingSignals)> previous_{};
    struct sigaction previousWinch_ {};
    TerminalKeyDecoder keys_;
    std::deque<KeyChord> queue_;  // keys read and not yet taken by the keyboard
    bool delivering_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t lastDrawUs_ = -kDrawIntervalUs;
    TextScreen screen_;
    TextScreen shown_;  // what the terminal shows; empty: draw everything
    int termColumns_ = 80;
    int termRows_ = 25;
    TerminalView view_;
};

bool TerminalHost::Open(std::string* error) {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        *error = "standard input and output must be a terminal (use --headless with a script)";
        return false;
    }
    if (::tcgetattr(STDIN_FILENO, &saved.settings) != 0) {
        *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    std::atexit(&RestoreTerminal);  // a second registration finds nothing to restore
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = &RestoreAndResignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    struct sigaction winch {};
    winch.sa_handler = &NoteResize;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, &previousWinch_);
    termios raw = saved.settings;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    saved.active = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        *error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        RestoreTerminal();
        return false;
    }
    WriteAll(kEnterScreen);
    MeasureTerminal();
    return true;
}

void TerminalHost::MeasureTerminal() {
    saved.resized = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        termColumns_ = size.ws_col;
        termRows_ = size.ws_row;
    }
}

TerminalHost::~TerminalHost() {
    windowHost_.reset();
    RestoreTerminal();
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGWINCH, &previousWinch_, nullptr);
}

int64_t TerminalHost::NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

// One turn of the host: keys first, then any change between text and graphics, then either the
// window host or the script, drawing and time limit here. Keys are read in both modes, so typing
// in the terminal reaches the program even while a window shows it.
void TerminalHost::Service(Machine& m) {
    ReadKeys(m);
    const bool text = InTextMode(m);
    if (!text && !graphics_) {
        graphics_ = true;
        EnterGraphics(m);
    } else if (text && graphics_) {
        graphics_ = false;
        windowHost_.reset();
        // The terminal is about to be cleared, so the record of what it shows is emptied too;
        // otherwise Draw would skip cells it believes are still there.
        shown_ = TextScreen{};
        WriteAll("\x1b[0m\x1b[2J");
    }
    if (windowHost_ != nullptr) {
        windowHost_->Service(m);  // it plays the script and keeps the time limit
        // Going on would play the script and check the limit a second time in the same turn.
        return;
    }
    setup_.player.Play(m);
    int64_t now = NowUs();
    // With no window in a graphics mode the drawing stops, which leaves the notice from
    // EnterGraphics on the screen; script and time limit carry on.
    if (!graphics_ && now - lastDrawUs_ >= kDrawIntervalUs) {
        lastDrawUs_ = now;
        Draw(m);
    }
    CheckTimeLimit(m, setup_.options.timeoutMs);
}

void TerminalHost::ReadKeys(Machine& m) {
    std::vector<KeyChord> chords;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const auto now = static_cast<uint64_t>(NowUs());
    while (::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0) {
        char buf[256];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        std::vector<KeyChord> got = keys_.Feed(std::string_view(buf, static_cast<size_t>(n)), now);
        chords.insert(chords.end(), got.begin(), got.end());
    }
    std::vector<KeyChord> esc = keys_.Flush(now);
    chords.insert(chords.end(), esc.begin(), esc.end());
    static const KeyChord kBreak = Named("Ctrl+BREAK");
    for (const KeyChord& k : chords) {
        // Ctrl+Break empties the buffer and reaches the program at once, as
        // it does on the PC; it drops what waits here too.
        if (k == kBreak) {
            queue_.clear();
            PressChord(m, k);
        } else {
            queue_.push_back(k);
        }
    }
    DeliverKeys(m);
}

// As many keys as the keyboard buffer has room for; the rest wait for the
// program to take some. A key's press may run program code that gives the
// host a turn again: that turn delivers nothing.
void TerminalHost::DeliverKeys(Machine& m) {
    if (delivering_) return;
    delivering_ = true;
    while (!queue_.empty() && KeyboardRoom(m) > 0) {
        const KeyChord k = queue_.front();
        queue_.pop_front();
        PressChord(m, k);
    }
    delivering_ = false;
}

void TerminalHost::EnterGraphics(Machine& m) {
    // The reason shown when there is no factory; one that fails puts its own here.
    std::string error = "this build has no window host";
    if (window_ != nullptr) windowHost_ = window_(m, setup_, &error);
    std::string text = "\x1b[0m\x1b[2J\x1b[H";
    if (windowHost_ != nullptr) {
        text += setup_.programName + ": the program is in a graphics mode; it shows in its window.";
    } else {
        text += setup_.programName + ": the program switched to a graphics mode, and no window ";
        text += "can show it:\r\n  " + error + "\r\n";
        text += "Keys typed here still reach it; the DOS screen returns with text mode.";
    }
    WriteAll(text);
}

void TerminalHost::Draw(const Machine& m) {
    CaptureTextScreen(m, &screen_);
    bool full = shown_.cells.size() != screen_.cells.size() || shown_.columns != screen_.columns ||
                shown_.blink != screen_.blink || shown_.monochrome != screen_.monochrome;
    if (saved.resized != 0) {
        MeasureTerminal();
        full = true;
    }
    const TerminalView view = PlanTerminalView(termColumns_, termRows_, screen_.columns,
                                               screen_.rows, screen_.cursorRow, view_.top);
    if (view.top != view_.top || view.rows != view_.rows || view.columns != view_.columns ||
        view.tooSmall != view_.tooSmall) {
        full = true;
    }
    view_ = view;
    std::string out;
    if (full) out += "\x1b[0m\x1b[2J";
    int atRow = -1;
    int atCol = -1;
    int attr = -1;
    // Cells outside the terminal are not drawn: writing there would scroll it.
    for (int line = 0; line < view.rows; ++line) {
        const int row = view.top + line;
        for (int col = 0; col < view.columns; ++col) {
            const TextCell& cell = screen_.At(row, col);
            if (!full && shown_.At(row, col) == cell) continue;
            if (line != atRow || col != atCol) {
                out += kEsc;
                out += '[' + std::to_string(line + 1) + ';' + std::to_string(col + 1) + 'H';
            }
            if (cell.attr != attr) {
                out += TerminalSgr(cell.attr, screen_.blink, screen_.monochrome);
                attr = cell.attr;
            }
            out += CharacterUtf8(cell.ch);
            atRow = line;
            atCol = col + 1 < termColumns_ ? col + 1 : -1;  // the last column leaves no place
        }
    }
    if (full && view.tooSmall) {
        // Once a size, on the last line, short of its last column.
        std::string note = setup_.programName + ": the window is too small for the " +
                           std::to_string(screen_.columns) + " x " + std::to_string(screen_.rows) +
                           " screen";
        note.resize(std::min<size_t>(note.size(), static_cast<size_t>(termColumns_ - 1)));
        out += "\x1b[0;7m\x1b[" + std::to_string(termRows_) + ";1H" + note + "\x1b[0m";
    }
    const bool cursorMoved = full || shown_.cursorVisible != screen_.cursorVisible ||
                             shown_.cursorRow != screen_.cursorRow ||
                             shown_.cursorColumn != screen_.cursorColumn;
    if (out.empty() && !cursorMoved) return;
    std::string frame = "\x1b[?25l" + out;
    const int cursorLine = screen_.cursorRow - view.top;
    if (screen_.cursorVisible && cursorLine >= 0 && cursorLine < view.rows &&
        screen_.cursorColumn < view.columns) {
        frame += kEsc;
        frame += '[' + std::to_string(cursorLine + 1) + ';' +
                 std::to_string(screen_.cursorColumn + 1) + 'H';
        frame += "\x1b[?25h";
    }
    WriteAll(frame);
    shown_ = screen_;
}

}  // namespace

// ---- attributes --------------------------------------------------------------------

namespace {
// CGA colour numbers (blue, green, red bits) to ANSI's (red, green, blue).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Leaves out bits 3 and 7, so 01h, 09h and 81h are all underlined.
constexpr uint8_t kUnderlineMask = 0x77;  // foreground 1 on background 0
constexpr uint8_t kUnderlined = 0x01;

// A monochrome nibble: 0 black, 1 normal, 2 bright.
int MonoLevel(int nibble) {
    // The intensity bit alone does not light anything: nibble 8 is black as well.
    if ((nibble & 7) == 0) return 0;
    return (nibble & 8) != 0 ? 2 : 1;
}
}  // namespace

std::string TerminalSgr(uint8_t attr, bool blink, bool monochrome) {
    const int fg = attr & 0x0F;
    // When bit 7 means blinking it is dropped from the background. 9Eh then gives 0;93;44, bright
    // yellow on blue; without blink the background is 9 and its code 104.
    const int bg = (attr >> 4) & (blink ? 0x07 : 0x0F);
    std::string out = "\x1b[0;";
    if (monochrome) {
        constexpr int kFg[3] = {30, 37, 97};
        constexpr int kBg[3] = {40, 47, 107};
        if ((attr & kUnderlineMask) == kUnderlined) out += "4;";
        out += std::to_string(kFg[MonoLevel(fg)]);
        out += ';';
        out += std::to_string(kBg[MonoLevel(bg)]);
    } else {
        out += std::to_string(kAnsiColour[fg & 7] + ((fg & 8) != 0 ? 90 : 30));
        out += ';';
        out += std::to_string(kAnsiColour[bg & 7] + ((bg & 8) != 0 ? 100 : 40));
    }
    out += 'm';
    return out;
}

// ---- key decoding ------------------------------------------------------------------

std::vector<KeyChord> TerminalKeyDecoder::Feed(std::string_view bytes, uint64_t nowUs) {
    // The wait is timed from the first byte left over, so bytes added to an unfinished sequence do
    // not extend it.
    if (pending_.empty()) pendingSinceUs_ = nowUs;
    pending_.append(bytes);
    return Decode(false);
}

std::vector<KeyChord> TerminalKeyDecoder::Flush(uint64_t nowUs) {
    if (pending_.empty() || nowUs - pendingSinceUs_ < kEscWaitUs) return {};
    return Decode(true);
}

// Decodes pending_ as far as it goes; an unfinished escape sequence waits for
// more bytes unless final.
std::vector<KeyChord> TerminalKeyDecoder::Decode(bool final) {
    std::vector<KeyChord> out;
    size_t i = 0;
    const std::string& p = pending_;
    while (i < p.size()) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == 0x1B) {
            if (i + 1 >= p.size()) {
                // Leaves the loop with i still on the ESC, so the erase at the end keeps it for
                // the next call. The other waits below work the same way.
                if (!final) break;
                out.push_back(Named("ESC"));
                ++i;
                continue;
            }
            const char next = p[i + 1];
            if (next == '[' || next == 'O') {
                // CSI / SS3: parameters, then a final byte from 40h to 7Eh. The
                // Linux console's F1-F5 are CSI [ A-E.
                size_t j = i + 2;
                // For example ESC [ [ A is F1. Another letter after the second bracket is consumed
                // without a key.
                if (next == '[' && j < p.size() && p[j] == '[') {
                    if (j + 1 >= p.size()) {
                        if (!final) break;
                        i = p.size();
                        continue;
                    }
                    char f = p[j + 1];
                    if (f >= 'A' && f <= 'E') {
                        static constexpr const char* kF[] = {"F1", "F2", "F3", "F4", "F5"};
                        out.push_back(Named(kF[f - 'A']));
                    }
                    i = j + 2;
                    continue;
                }
                // Starts with one zero, so params[0] exists even for a bare ESC [ A; an empty
                // parameter counts as 0.
                std::vector<int> params{0};
                while (j < p.size() && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';')) {
                    if (p[j] == ';') {
                        params.push_back(0);
                    } else {
                        params.back() = params.back() * 10 + (p[j] - '0');
                    }
                    ++j;
                }
                if (j >= p.size()) {
                    if (!final) break;
                    i = p.size();  // cut off: dropped
                    continue;
                }
                const char f = p[j];
                int number = params[0];
                int modifiers = params.size() > 1 ? params[1] : 0;
                // Some terminals put the modifier first: ESC O 5 A has the one parameter 5,
                // meaning Ctrl+Up. With '~' the first number is the key itself, so it is left
                // alone. ESC [ 1;5 A takes its 5 from the second parameter.
                if (f != '~' && number > 1 && params.size() == 1) modifiers = number;  // SS3 5A
                if (const char* name = SequenceKey(f, number)) {
                    out.push_back(WithModifiers(Named(name), modifiers));
                }
                i = j + 1;
                continue;
            }
            if (next == 0x1B) {  // ESC ESC: the first is the key
                out.push_back(Named("ESC"));
                // Steps over one ESC only; the second may begin a sequence, so ESC ESC [ A gives
                // ESC and then Up.
                ++i;
                continue;
            }
            // ESC and a character: the character with Alt.
            if (std::optional<KeyChord> k = KeyForCharacter(next)) {
                k->alt = true;
                out.push_back(*k);
            }
            i += 2;
            continue;
        }
        ++i;
        // Enter, Backspace and Tab are tested before the control letters, because their bytes are
        // also Ctrl+M, J, H and I.
        if (c == '\r' || c == '\n') {
            out.push_back(Named("ENTER"));
        } else if (c == 0x7F || c == 0x08) {
            out.push_back(Named("BACKSPACE"));
        } else if (c == '\t') {
            out.push_back(Named("TAB"));
        } else if (c >= 0x01 && c <= 0x1A) {
            // Byte 03h becomes 'a' + 2, the letter c, and is sent as Ctrl+C.
            KeyChord k = KeyForCharacter(static_cast<char>('a' + c - 1)).value_or(KeyChord{});
            k.ctrl = true;
            out.push_back(k);
        } else if (c >= 0x20 && c < 0x7F) {
            if (std::optional<KeyChord> k = KeyForCharacter(static_cast<char>(c))) {
                out.push_back(*k);
            }
        }
        // Anything else (other control bytes, UTF-8) has no PC key here.
    }
    // Removes what was decoded; an unfinished sequence stays at the front of pending_.
    pending_.erase(0, i);
    return out;
}

TerminalView PlanTerminalView(int termColumns, int termRows, int screenColumns, int screenRows,
                              int cursorRow, int previousTop) {
    TerminalView v;
    v.tooSmall = termColumns < screenColumns || termRows < screenRows;
    v.columns = std::min(termColumns, screenColumns);
    // The last line of a small terminal says so; the rest show the screen.
    v.rows = std::min(v.tooSmall && termRows >= 2 ? termRows - 1 : termRows, screenRows);
    v.rows = std::max(v.rows, 0);
    int top = std::clamp(previousTop, 0, std::max(screenRows - v.rows, 0));
    if (cursorRow < top) top = cursorRow;
    if (cursorRow >= top + v.rows) top = cursorRow - v.rows + 1;
    v.top = std::clamp(top, 0, std::max(screenRows - v.rows, 0));
    return v;
}

int KeyboardRoom(const platform::Machine& m) {
    const Memory& mem = m.memory;
    const int start = mem.Bda16(bda::kKbdBufStart);
    const int end = mem.Bda16(bda::kKbdBufEnd);
    const int head = mem.Bda16(bda::kKbdHead);
    const int tail = mem.Bda16(bda::kKbdTail);
    const int size = end - start;
    if (size <= 2) return 0;
    const int used = ((tail - head) % size + size) % size;
    return (size - 2 - used) / 2;  // one word always stays empty
}

std::unique_ptr<platform::Host> CreateTerminalHost(platform::Machine&, HostSetup setup,
                                                   WindowHostFactory window, std::string* error) {
    auto host = std::make_unique<TerminalHost>(setup, window);
    // On failure the host is destroyed here, and its destructor gives back whatever Open had
    // taken.
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace platform::host
