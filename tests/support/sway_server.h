// A private Wayland compositor for the overlay's tests: a headless sway (no
// outputs but the ones it makes, pixels in memory, no input devices) with a
// runtime folder of its own, which WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
// SWAYSOCK name while the object lives. sway refuses to run as root, so a
// test run as root starts it as "nobody" (setpriv); root's clients still
// reach its socket. It ends with the test's process, even a killed one. Commands run against it
// with Run. When sway is missing or does not come up, ok() is false and error() says why (the tests
// skip).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace emberfall::testsupport {

struct CommandResult {
    int code = -1;
    std::string out;
};

// Runs argv (found on PATH) to its end with this process's environment and
// returns its exit code and standard output.
inline CommandResult RunCommand(std::vector<std::string> args) {
    CommandResult r;
    std::vector<char*> argv = NullEnded(args);
    int out[2];
    if (::pipe(out) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    if (!started) return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline bool OnPath(const std::string& program) {
    const char* path = ::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

class SwayServer {
  public:
    // One output, HEADLESS-1, of width x height.
    SwayServer(int width, int height) {
        for (const char* tool : {"sway", "swaymsg", "grim"}) {
            if (!OnPath(tool)) {
                error_ = std::string(tool) + " is not installed (tools/setup.sh installs it)";
                return;
            }
        }
        const bool root = ::geteuid() == 0;
        if (root && !OnPath("setpriv")) {
            error_ = "running as root, and setpriv is missing to start sway as another user";
            return;
        }
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "emberfall-sway-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            error_ = "no runtime folder for sway";
            return;
        }
        dir_ = tmpl;
        right_ = width;
        const std::string config = dir_ + "/config";
        {
            std::ofstream c(config);
            // sway ends with the test's process, even one that is killed.
            c << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
              << "default_border none\n"
              << "exec sh -c 'while [ -d /proc/" << ::getpid()
              << " ]; do sleep 0.5; done; swaymsg exit'\n";
        }
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (root) {
            const passwd* nobody = ::getpwnam("nobody");
            uid = nobody != nullptr ? nobody->pw_uid : 65534;
            gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (::chown(dir_.c_str(), uid, gid) != 0 || ::chown(config.c_str(), uid, gid) != 0) {
                error_ = "cannot hand the runtime folder to nobody";
                return;
            }
        }
        ::chmod(dir_.c_str(), 0700);

        std::vector<std::string> args;
        if (root) {
            args = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                    "--clear-groups"};
        }
        args.insert(args.end(), {"sway", "-c", config});
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_,   "HOME=" + dir_,
                                        "WLR_BACKENDS=headless",     "WLR_RENDERER=pixman",
                                        "WLR_LIBINPUT_NO_DEVICES=1", "PATH=/usr/bin:/bin"};
        std::vector<char*> argv = NullEnded(args);
        std::vector<char*> envp = NullEnded(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_ + "-sway.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ < 0) {
            error_ = "cannot start sway";
            return;
        }
        // Up once both its client socket and its command socket are there.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string display, ipc;
        while (std::chrono::steady_clock::now() < until && (display.empty() || ipc.empty())) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
                const std::string name = e.path().filename().string();
                if (!e.is_socket(ec)) continue;
                if (name.rfind("wayland-", 0) == 0) display = name;
                if (name.rfind("sway-ipc.", 0) == 0) ipc = e.path().string();
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error_ = "sway ended at its start (see " + log + ")";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (display.empty() || ipc.empty()) {
            error_ = "sway did not come up (see " + log + ")";
            Stop();
            return;
        }
        std::remove(log.c_str());
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SWAYSOCK", "DISPLAY"}) {
            const char* v = ::getenv(name);
            previous_.emplace_back(name,
                                   v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("SWAYSOCK", ipc.c_str(), 1);
        ::unsetenv("DISPLAY");  // no XWayland here: nothing is to reach an X server
        ok_ = true;
    }
    ~SwayServer() {
        Stop();
        for (const auto& [name, value] : previous_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // swaymsg with these arguments.
    CommandResult Msg(std::vector<std::string> args) const {
        args.insert(args.begin(), "swaymsg");
        return RunCommand(std::move(args));
    }
    // A further output of width x height, to the right of the others; its name.
    std::string AddOutput(int width, int height) {
        Msg({"create_output"});
        const std::string name = "HEADLESS-" + std::to_string(++outputs_);
        Msg({"output", name, "resolution", std::to_string(width) + "x" + std::to_string(height),
             "position", std::to_string(right_), "0"});
        right_ += width;
        return name;
    }
    // grim's picture of one output, written to path.
    bool Screenshot(const std::string& output, const std::string& path) const {
        return RunCommand({"grim", "-o", output, path}).code == 0;
    }

  private:
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    bool ok_ = false;
    std::string error_;
    std::string dir_;
    int outputs_ = 1;
    int right_ = 0;  // where the next output goes
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

}  // namespace emberfall::testsupport
