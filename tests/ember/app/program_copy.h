// The built saver executable, copied into a fresh drive folder and run there
// headless as a person would start it, with a script of timed input: the copy
// is the running program, so a password change rewrites the file of a program
// that is running. After a run the test reads the copy's bytes, its patch area
// at the anchor the build stamped, the settings file and the snapshots. Knows
// nothing of what a test checks.
#pragma once

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ember/app/patch_area.h"
#include "ember/patch_anchor.h"
#include "platform/host/png_writer.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace ember::apptest {

class ProgramCopy {
  public:
    static constexpr int kTimedOut = 3;

    // A copy of the built program as "ember" (DOS sees EMBER.EXE) with mode,
    // and the settings file when given.
    explicit ProgramCopy(const std::optional<std::string>& ini = std::nullopt,
                         unsigned mode = 0755) {
        std::filesystem::copy_file(EMBER_EXECUTABLE, Program());
        ::chmod(Program().c_str(), mode);
        if (ini) drive.Put("EMBER.INI", *ini);
    }

    std::filesystem::path Program() const { return drive.Drive() / "ember"; }
    std::string Folder() const { return drive.Drive().string() + "/"; }

    // Runs the copy with the script ("@" stands for the drive folder) and the
    // program's arguments; the exit code, kTimedOut when the run was stopped.
    int Run(std::string script, const std::vector<std::string>& args = {},
            uint64_t timeoutMs = 30000) {
        for (size_t at; (at = script.find('@')) != std::string::npos;) {
            script.replace(at, 1, Folder());
        }
        const std::filesystem::path scriptFile = drive.Outside() / "script.txt";
        {
            std::FILE* f = std::fopen(scriptFile.c_str(), "wb");
            std::fwrite(script.data(), 1, script.size(), f);
            std::fclose(f);
        }
        std::vector<std::string> line{Program().string(),
                                      "--headless",
                                      "--drive",
                                      drive.Drive().string(),
                                      "--script",
                                      scriptFile.string(),
                                      "--timeout",
                                      std::to_string(timeoutMs),
                                      "--"};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : line) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string Bytes() const { return drive.Get("ember").value_or(""); }
    // The patch area of the copy as it is now on disk.
    PatchArea Area() const {
        PatchArea a{};
        const std::string bytes = Bytes();
        const size_t at = kBuiltAnchorOffset - offsetof(PatchArea, firstMarker);
        if (bytes.size() >= at + sizeof a) std::memcpy(&a, bytes.data() + at, sizeof a);
        return a;
    }
    // Names in the drive folder besides the program, its settings and snapshots.
    std::vector<std::string> Others() const {
        std::vector<std::string> out;
        for (const std::string& n : emberfall::testsupport::DriveFolder::Names(drive.Drive())) {
            if (n != "ember" && n != "EMBER.INI" && !n.ends_with(".png")) out.push_back(n);
        }
        return out;
    }
    std::optional<platform::host::Picture> Shot(const std::string& name) const {
        if (!drive.Get(name)) return std::nullopt;
        std::string error;
        return platform::host::ReadPng(drive.Drive().string() + "/" + name, &error);
    }

    emberfall::testsupport::DriveFolder drive;
};

// The top left of the scene, where the lock's prompts, messages and the
// masked entry stand.
inline platform::host::Picture PromptBand(const platform::host::Picture& shot) {
    platform::host::Picture band;
    band.width = 320;
    band.height = 32;
    for (int y = 0; y < band.height; ++y) {
        for (int x = 0; x < band.width; ++x) band.rgb.push_back(shot.At(x, y));
    }
    return band;
}

// The prompt band of a snapshot against tests/ember/app/data/NAME.png; on a
// mismatch NAME-ACTUAL.png is written beside it.
inline void ExpectPrompt(const std::optional<platform::host::Picture>& shot,
                         const std::string& name) {
    ASSERT_TRUE(shot.has_value()) << name << ": no snapshot";
    EXPECT_EQ(platform::host::CompareWithReference(
                  PromptBand(*shot), std::string(EMBERFALL_TEST_DATA) + "/" + name + ".png"),
              "")
        << name;
}

}  // namespace ember::apptest
