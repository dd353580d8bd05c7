// A private X server for the desktop tests: Xvfb on a display it picks itself,
// which DISPLAY names while the object lives, so the tests' windows and the
// programs they start never reach the user's desktop. When Xvfb cannot be
// started, ok() is false and error() says why (the tests skip). The screen is
// 640 x 480 unless the test asks for another ("1366x768x24"); `without` names
// an extension the server leaves out ("MIT-SHM").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace emberfall::testsupport {

class XServer {
  public:
    explicit XServer(const char* screen = "640x480x24", const char* without = nullptr) {
        if (const char* d = ::getenv("DISPLAY")) previous_ = d;
        int fds[2];
        if (::pipe(fds) != 0) {
            error_ = "no pipe for Xvfb";
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (without != nullptr) {
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
                         "0", screen, "-extension", without, static_cast<char*>(nullptr));
            } else {
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
                         "0", screen, static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            error_ = "cannot fork for Xvfb";
            return;
        }
        // Xvfb writes its display number when it is ready for clients.
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb could not be started (is the xvfb package installed?)";
            Stop();
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ok_ = true;
    }
    ~XServer() {
        Stop();
        if (ok_) {
            if (previous_) {
                ::setenv("DISPLAY", previous_->c_str(), 1);
            } else {
                ::unsetenv("DISPLAY");
            }
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

  private:
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    bool ok_ = false;
    std::string error_;
    std::optional<std::string> previous_;
};

}  // namespace emberfall::testsupport
