// The emberdos executable in a pseudo-terminal: it takes the terminal into raw
// mode for the session and gives it back as it was when a signal ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::PseudoTerminal;
using emberfall::testsupport::TempFolder;

TEST(Emberdos, TerminalIsGivenBackWhenASignalEndsTheSession) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        TempFolder drive;
        PseudoTerminal t(EMBERDOS, {"emberdos", "--drive", drive.dir().string()});
        ASSERT_TRUE(t.started());
        const termios before = t.ModesBefore();
        ASSERT_NE(before.c_lflag & ICANON, 0u);

        EXPECT_TRUE(t.ReadUntil("C:\\>", 10000)) << sig << ": " << t.out;
        EXPECT_EQ(t.Modes().c_lflag & (ICANON | ECHO | ISIG), 0u) << sig;

        t.Signal(sig);
        const int status = t.Wait();
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        t.ReadUntil("\x1b[?1049l", 2000);
        EXPECT_NE(t.out.find("\x1b[?1049l"), std::string::npos) << sig;  // the screen given back

        const termios after = t.Modes();
        EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << sig;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << sig;
        EXPECT_EQ(after.c_cflag, before.c_cflag) << sig;
    }
}

// EXIT ends the session with the terminal as it was.
TEST(Emberdos, ExitLeavesTheTerminalAsItWas) {
    TempFolder drive;
    PseudoTerminal t(EMBERDOS, {"emberdos", "--drive", drive.dir().string()});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.ReadUntil("C:\\>", 10000)) << t.out;
    // The line's output and the next prompt are drawn before EXIT is typed.
    const size_t mark = t.out.size();
    t.Type("echo hello\r");
    EXPECT_TRUE(t.ReadUntil("C:\\>", 5000, mark)) << t.out;
    t.Type("exit\r");
    const int status = t.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    t.ReadUntil("\x1b[?1049l", 2000);
    const termios after = t.Modes();
    EXPECT_EQ(after.c_lflag, t.ModesBefore().c_lflag);
    EXPECT_EQ(after.c_iflag, t.ModesBefore().c_iflag);
}

// A terminal's screen as the bytes written to it leave it: the cursor
// positioning, erase-display and attribute sequences the terminal host sends,
// and characters (UTF-8, one cell each).
struct TerminalModel {
    int columns, rows;
    std::vector<std::string> cells;
    int row = 0, col = 0;
    size_t fed = 0;  // bytes of the transcript taken in

    TerminalModel(int c, int r) : columns(c), rows(r), cells(static_cast<size_t>(c * r), " ") {}

    void Feed(const std::string& all) {
        for (size_t i = fed; i < all.size();) {
            const auto b = static_cast<unsigned char>(all[i]);
            if (b == 0x1B) {
                size_t j = i + 1;
                if (j >= all.size()) break;
                if (all[j] != '[') {
                    i = j + 1;
                    continue;
                }
                ++j;
                std::string params;
                while (j < all.size() && (std::isdigit(static_cast<unsigned char>(all[j])) ||
                                          all[j] == ';' || all[j] == '?')) {
                    params += all[j++];
                }
                if (j >= all.size()) break;
                const char f = all[j];
                if (f == 'H') {
                    int r = 1, c = 1;
                    std::sscanf(params.c_str(), "%d;%d", &r, &c);
                    row = r - 1;
                    col = c - 1;
                } else if (f == 'J' && params == "2") {
                    for (auto& cell : cells) cell = " ";
                }
                i = j + 1;
                continue;
            }
            size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (i + n > all.size()) break;
            if (b >= 0x20 && row < rows && col < columns) {
                cells[static_cast<size_t>(row * columns + col)] = all.substr(i, n);
                ++col;
            }
            i += n;
        }
        fed = all.size();
    }
    std::string Line(int r) const {
        std::string out;
        for (int c = 0; c < columns; ++c) out += cells[static_cast<size_t>(r * columns + c)];
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

// Reads until the model's screen holds `want` in a line (or as a whole line),
// or the time is up.
bool Shows(PseudoTerminal& t, TerminalModel& m, const std::string& want, int ms = 10000,
           bool whole = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        m.Feed(t.out);
        for (int r = 0; r < m.rows; ++r) {
            const std::string line = m.Line(r);
            if (whole ? line == want : line.find(want) != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        t.Settle(50);
    }
}

// What comes within ms, into a model of the terminal's new size.
void Settle(PseudoTerminal& t, TerminalModel& m, int ms) {
    t.Settle(ms);
    m.Feed(t.out);
}

// Keys come faster than the program takes them: a pasted line longer than the
// BIOS's 15-key buffer arrives whole, and keys typed while DOS rings the bell
// at a full input line are not lost.
TEST(Emberdos, PastedKeysArriveWhole) {
    TempFolder drive;
    PseudoTerminal s(EMBERDOS, {"emberdos", "--drive", drive.dir().string()});
    TerminalModel t(80, 25);
    ASSERT_TRUE(Shows(s, t, "C:\\>")) << s.out;
    const std::string word = "abcdefghijklmnopqrstuvwxyz012345678";  // 35 characters
    s.Type("echo " + word + "\r");
    EXPECT_TRUE(Shows(s, t, "C:\\>echo " + word)) << s.out;
    EXPECT_TRUE(Shows(s, t, word, 5000, true)) << s.out;  // the line ECHO printed
    s.Type("cls\r");
    ASSERT_TRUE(Shows(s, t, "C:\\>", 5000));
    // The line holds 127 characters; two more ring the bell, then the keys
    // typed at once take two back and end the line.
    const std::string full = "echo " + std::string(122, 'x');
    s.Type(full + "yy\b\bzz\r");
    // ECHO's line of 120 x's and zz: 80 on one row, the rest on the next.
    EXPECT_TRUE(Shows(s, t, std::string(40, 'x') + "zz", 5000, true)) << s.out;
}

// A terminal smaller than 80 x 25 shows the rows with the cursor and says on
// its last line that it is too small; a resize draws the whole screen again;
// a larger terminal shows the screen at its top left.
TEST(Emberdos, TheScreenFitsTheTerminalAndFollowsItsSize) {
    TempFolder drive;
    PseudoTerminal s(EMBERDOS, {"emberdos", "--drive", drive.dir().string()}, 60, 20);
    TerminalModel small(60, 20);
    ASSERT_TRUE(Shows(s, small, "C:\\>")) << s.out;
    EXPECT_NE(small.Line(19).find("the window is too small"), std::string::npos) << small.Line(19);
    // Ten commands: 30 lines, so the DOS screen scrolls and its cursor ends on row 24.
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        s.Type("echo line" + std::to_string(i) + "\r");
        lines.push_back("C:\\>echo line" + std::to_string(i));
        lines.push_back("line" + std::to_string(i));
        lines.push_back("");
    }
    lines.push_back("C:\\>");
    ASSERT_TRUE(Shows(s, small, "line9"));
    Settle(s, small, 300);
    std::vector<std::string> dos(lines.end() - 25, lines.end());
    for (int r = 0; r < 19; ++r) {
        EXPECT_EQ(small.Line(r), dos[static_cast<size_t>(6 + r)]) << "row " << r;
    }

    s.Resize(80, 25);
    TerminalModel grown(80, 25);
    grown.fed = s.out.size();
    Settle(s, grown, 500);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(grown.Line(r), dos[static_cast<size_t>(r)]) << r;

    s.Resize(100, 30);
    TerminalModel large(100, 30);
    large.fed = s.out.size();
    Settle(s, large, 500);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(large.Line(r), dos[static_cast<size_t>(r)]) << r;
    for (int r = 25; r < 30; ++r) EXPECT_EQ(large.Line(r), "") << r;

    s.Resize(60, 20);
    TerminalModel shrunk(60, 20);
    shrunk.fed = s.out.size();
    Settle(s, shrunk, 500);
    for (int r = 0; r < 19; ++r) {
        EXPECT_EQ(shrunk.Line(r), dos[static_cast<size_t>(6 + r)]) << "row " << r;
    }
    EXPECT_NE(shrunk.Line(19).find("the window is too small"), std::string::npos);
}

}  // namespace
