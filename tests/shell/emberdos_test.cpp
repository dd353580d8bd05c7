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

#include <chrono>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;

// Reads what the child wrote until `want` shows after `from` or the time is up.
bool ReadUntil(int master, std::string& out, const std::string& want, int ms, size_t from = 0) {
    // The deadline is set once, so output that trickles in cannot stretch the wait; each poll gets
    // just the time that is left.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(want, from) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd p{master, POLLIN, 0};
        // A timeout and an interrupted poll both go round again, where the time check decides
        // whether to stop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return out.find(want, from) != std::string::npos;
        // Text is collected across reads, so a string split between two of them is still found,
        // and the caller keeps everything for later searches.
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
        // The terminal must start in line mode, or finding it switched off later would prove
        // nothing.
        ASSERT_NE(before.c_lflag & ICANON, 0u);

        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child starts its own session and makes the pseudo-terminal its controlling one
        // before it becomes emberdos on descriptors 0 to 2. If exec fails, _exit leaves without
        // running the test program's own cleanup. The parent keeps its slave descriptor open,
        // because it reads the terminal's settings through it even after the child is gone.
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
        // The prompt shows that the session is up. Reading the settings or sending the signal
        // earlier would race with the start.
        EXPECT_TRUE(ReadUntil(master, out, "C:\\>", 10000)) << sig << ": " << out;
        termios during{};
        ASSERT_EQ(::tcgetattr(slave, &during), 0);
        // With ISIG off, Ctrl-C arrives as a plain byte, so signals here come from kill and not
        // from the keyboard.
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << sig;

        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Restoring the terminal and then exiting normally is not enough: the parent must see
        // death by the very signal it sent.
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        // The sequence leaves the alternate screen. It may have been written just before the child
        // died, so what is still waiting in the terminal is read before the check.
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
    // Enter sends a carriage return in raw mode, hence \r and not \n. The sizes below subtract 1
    // to leave out the string's NUL.
    const char line[] = "echo hello\r";
    ASSERT_EQ(::write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    // The search starts at the mark, since the first prompt is already in out and would match at
    // once.
    EXPECT_TRUE(ReadUntil(master, out, "C:\\>", 5000, mark)) << out;
    const char leave[] = "exit\r";
    ASSERT_EQ(::write(master, leave, sizeof leave - 1), static_cast<ssize_t>(sizeof leave - 1));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Unlike the signal case, the process must end by itself with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ReadUntil(master, out, "\x1b[?1049l", 2000);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
    ::close(slave);
}

}  // namespace
