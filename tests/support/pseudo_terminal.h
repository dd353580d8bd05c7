// A program run in a pseudo-terminal for the terminal tests: the child gets
// the terminal as its controlling terminal and standard streams; the test
// types into it, resizes it, reads what it writes (kept whole in `out`) and
// looks at the terminal's modes through the slave side, which stays open
// after the child ends. The destructor kills a child still running. Knows
// nothing of what the program shows.
#pragma once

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
#include <string_view>
#include <vector>

namespace emberfall::testsupport {

class PseudoTerminal {
  public:
    // Starts `path` with `args` (argv[0] first) in a terminal of the given size.
    PseudoTerminal(const char* path, const std::vector<std::string>& args,
                   unsigned short columns = 80, unsigned short rows = 25) {
        winsize size{rows, columns, 0, 0};
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        ::tcgetattr(slave_, &before_);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::execv(path, argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) ADD_FAILURE() << "fork failed";
    }
    ~PseudoTerminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool started() const { return master_ >= 0 && pid_ > 0; }
    pid_t pid() const { return pid_; }

    void Type(std::string_view bytes) const {
        EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The child, as leader of its session, gets SIGWINCH.
    void Resize(unsigned short columns, unsigned short rows) const {
        winsize size{rows, columns, 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Reads until `want` shows in `out` after `from`, or the time is up.
    bool ReadUntil(const std::string& want, int ms, size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.find(want, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            if (!ReadSome(static_cast<int>(left))) return out.find(want, from) != std::string::npos;
        }
        return true;
    }
    // Reads whatever comes within ms.
    void Settle(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (!ReadSome(20)) break;
        }
    }

    // The terminal's modes now, and as they were before the child started.
    termios Modes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave_, &t), 0);
        return t;
    }
    const termios& ModesBefore() const { return before_; }

    void Signal(int sig) const { ::kill(pid_, sig); }
    // Waits for the child to end and returns its wait status.
    int Wait() {
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        ended_ = true;
        return status;
    }

    std::string out;  // everything the child wrote so far

  private:
    // One poll of up to ms; false when the terminal has nothing more to give.
    bool ReadSome(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    termios before_{};
};

}  // namespace emberfall::testsupport
