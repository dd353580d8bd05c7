// The emberdos executable in a pseudo-terminal: it takes the terminal into raw
// mode for the session and gives it back as it was when a signal ends it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;

// Reads what the child wrote until `want` shows after `from` or the time is up.
bool ReadUntil(int master, std::string& out, const std::string& want, int ms, size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(want, from) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return out.find(want, from) != std::string::npos;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

TEST(Emberdos, TerminalIsGivenBackWhenASignalEndsTheSession) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        TempFolder drive;
        int master = -1;
        int slave = -1;
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ASSERT_NE(before.c_lflag & ICANON, 0u);

        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(master);
            ::execl(EMBERDOS, "emberdos", "--drive", drive.dir().c_str(), nullptr);
            ::_exit(127);
        }
        std::string out;
        EXPECT_TRUE(ReadUntil(master, out, "C:\\>", 10000)) << sig << ": " << out;
        termios during{};
        ASSERT_EQ(::tcgetattr(slave, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << sig;

        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        ReadUntil(master, out, "\x1b[?1049l", 2000);
        EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << sig;  // the screen given back

        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << sig;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << sig;
        EXPECT_EQ(after.c_cflag, before.c_cflag) << sig;
        ::close(master);
        ::close(slave);
    }
}

// EXIT ends the session with the terminal as it was.
TEST(Emberdos, ExitLeavesTheTerminalAsItWas) {
    TempFolder drive;
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execl(EMBERDOS, "emberdos", "--drive", drive.dir().c_str(), nullptr);
        ::_exit(127);
    }
    std::string out;
    ASSERT_TRUE(ReadUntil(master, out, "C:\\>", 10000)) << out;
    // The line's output and the next prompt are drawn before EXIT is typed.
    const size_t mark = out.size();
    const char line[] = "echo hello\r";
    ASSERT_EQ(::write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    EXPECT_TRUE(ReadUntil(master, out, "C:\\>", 5000, mark)) << out;
    const char leave[] = "exit\r";
    ASSERT_EQ(::write(master, leave, sizeof leave - 1), static_cast<ssize_t>(sizeof leave - 1));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ReadUntil(master, out, "\x1b[?1049l", 2000);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
    ::close(slave);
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

// emberdos in a pseudo-terminal of a given size.
struct PtySession {
    int master = -1;
    pid_t pid = -1;
    std::string out;
    TempFolder drive;

    PtySession(unsigned short columns, unsigned short rows) {
        int slave = -1;
        winsize size{rows, columns, 0, 0};
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
        pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(master);
            ::execl(EMBERDOS, "emberdos", "--drive", drive.dir().c_str(), nullptr);
            ::_exit(127);
        }
        ::close(slave);
    }
    ~PtySession() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(master);
    }
    void Type(std::string_view bytes) const {
        EXPECT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void Resize(unsigned short columns, unsigned short rows) const {
        winsize size{rows, columns, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &size);  // the session's leader gets SIGWINCH
    }
    // Reads until the model's screen holds `want` in a line (or as a whole
    // line), or the time is up.
    bool Shows(TerminalModel& t, const std::string& want, int ms = 10000, bool whole = false) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            t.Feed(out);
            for (int r = 0; r < t.rows; ++r) {
                const std::string line = t.Line(r);
                if (whole ? line == want : line.find(want) != std::string::npos) return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return false;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    // Reads what comes within ms.
    void Settle(TerminalModel& t, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        t.Feed(out);
    }
};

// Keys come faster than the program takes them: a pasted line longer than the
// BIOS's 15-key buffer arrives whole, and keys typed while DOS rings the bell
// at a full input line are not lost.
TEST(Emberdos, PastedKeysArriveWhole) {
    PtySession s(80, 25);
    TerminalModel t(80, 25);
    ASSERT_TRUE(s.Shows(t, "C:\\>")) << s.out;
    const std::string word = "abcdefghijklmnopqrstuvwxyz012345678";  // 35 characters
    s.Type("echo " + word + "\r");
    EXPECT_TRUE(s.Shows(t, "C:\\>echo " + word)) << s.out;
    EXPECT_TRUE(s.Shows(t, word, 5000, true)) << s.out;  // the line ECHO printed
    s.Type("cls\r");
    ASSERT_TRUE(s.Shows(t, "C:\\>", 5000));
    // The line holds 127 characters; two more ring the bell, then the keys
    // typed at once take two back and end the line.
    const std::string full = "echo " + std::string(122, 'x');
    s.Type(full + "yy\b\bzz\r");
    // ECHO's line of 120 x's and zz: 80 on one row, the rest on the next.
    EXPECT_TRUE(s.Shows(t, std::string(40, 'x') + "zz", 5000, true)) << s.out;
}

// A terminal smaller than 80 x 25 shows the rows with the cursor and says on
// its last line that it is too small; a resize draws the whole screen again;
// a larger terminal shows the screen at its top left.
TEST(Emberdos, TheScreenFitsTheTerminalAndFollowsItsSize) {
    PtySession s(60, 20);
    TerminalModel small(60, 20);
    ASSERT_TRUE(s.Shows(small, "C:\\>")) << s.out;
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
    ASSERT_TRUE(s.Shows(small, "line9"));
    s.Settle(small, 300);
    std::vector<std::string> dos(lines.end() - 25, lines.end());
    for (int r = 0; r < 19; ++r) {
        EXPECT_EQ(small.Line(r), dos[static_cast<size_t>(6 + r)]) << "row " << r;
    }

    s.Resize(80, 25);
    TerminalModel grown(80, 25);
    grown.fed = s.out.size();
    s.Settle(grown, 500);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(grown.Line(r), dos[static_cast<size_t>(r)]) << r;

    s.Resize(100, 30);
    TerminalModel large(100, 30);
    large.fed = s.out.size();
    s.Settle(large, 500);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(large.Line(r), dos[static_cast<size_t>(r)]) << r;
    for (int r = 25; r < 30; ++r) EXPECT_EQ(large.Line(r), "") << r;

    s.Resize(60, 20);
    TerminalModel shrunk(60, 20);
    shrunk.fed = s.out.size();
    s.Settle(shrunk, 500);
    for (int r = 0; r < 19; ++r) {
        EXPECT_EQ(shrunk.Line(r), dos[static_cast<size_t>(6 + r)]) << "row " << r;
    }
    EXPECT_NE(shrunk.Line(19).find("the window is too small"), std::string::npos);
}

}  // namespace
