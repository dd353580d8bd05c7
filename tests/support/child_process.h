// A child process for the whole-program tests: started with this process's
// environment plus some, its standard input a pipe that closes when the
// object goes (so helpers that run until then end), its standard output read
// line by line; killed at the end if it is still running.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace emberfall::testsupport {

// The strings as the null-ended array of pointers exec and spawn take (argv,
// envp); valid while `strings` lives unchanged.
inline std::vector<char*> NullEnded(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The exit code of child `pid` (128 + the signal when one ended it), once it
// ends within limit.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ChildProcess {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ChildProcess(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        std::vector<std::string> env = std::move(extraEnv);
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> argv = NullEnded(args);
        std::vector<char*> envp = NullEnded(env);
        int in[2];
        int out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ChildProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        if (pid_ > 0 && !code_ && !Wait(std::chrono::milliseconds(500))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fromChild_ >= 0) ::close(fromChild_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its standard output, if one comes within limit.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        std::string line;
        while (Clock::now() < until) {
            pollfd p{fromChild_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
            char c;
            if (::read(fromChild_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
        return std::nullopt;
    }

    // The exit code, once the child ended within limit.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (!code_ && pid_ > 0) code_ = WaitForExit(pid_, limit);
        return code_;
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::optional<int> code_;
};

}  // namespace emberfall::testsupport
