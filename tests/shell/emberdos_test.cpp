// The emberdos executable in a pseudo-terminal: it takes the terminal into raw
// mode for the session and gives it back as it was when a signal ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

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

}  // namespace
