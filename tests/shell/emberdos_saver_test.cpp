// The saver in a DOS session, run by exec from its file on drive C: (a copy of
// the built saver as EMBER.EXE): F2 there writes the password into that file,
// and a later run asks for it, as a run of the saver alone does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ember/settings/patch_markers.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;

// Runs emberdos headless on the folder with a script; its exit code.
int Session(const TempFolder& drive, const std::string& script, const char* timeoutMs) {
    const std::string file = drive.dir().string() + "-script.txt";
    std::ofstream(file) << script;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(EMBERDOS, "emberdos", "--headless", "--drive", drive.dir().c_str(), "--script",
                file.c_str(), "--timeout", timeoutMs, nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::filesystem::remove(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The stored password's length in the patch area of the program file.
int StoredLength(const TempFolder& drive) {
    const std::string bytes = TempFolder::Read(drive.path("EMBER.EXE")).value_or("");
    const size_t marker = bytes.find(std::string(ember::kFirstMarker, ember::kFirstMarkerSize));
    constexpr size_t kLengthAfterMarker = 94 - 4;  // storedLength, after anchorOffset
    if (marker == std::string::npos || marker + kLengthAfterMarker + 2 > bytes.size()) return -1;
    return static_cast<uint8_t>(bytes[marker + kLengthAfterMarker]) |
           static_cast<uint8_t>(bytes[marker + kLengthAfterMarker + 1]) << 8;
}

TEST(EmberdosSaver, ThePasswordLivesInTheFileTheSaverRanFrom) {
    TempFolder drive;
    std::filesystem::copy_file(EMBER_PROGRAM, drive.path("EMBER.EXE"));
    ASSERT_EQ(StoredLength(drive), 0);
    // F2, the new password twice; ESC asks for it and it is typed; EXIT.
    EXPECT_EQ(Session(drive,
                      "at 100 type ember -t0\nat 300 key ENTER\n"
                      "at 1500 key F2\nat 1700 type Secret\nat 2000 key ENTER\n"
                      "at 2200 type Secret\nat 2500 key ENTER\n"
                      "at 4500 key ESC\nat 4800 type Secret\nat 5100 key ENTER\n"
                      "at 6000 type exit\nat 6200 key ENTER\n",
                      "20000"),
              0);
    EXPECT_EQ(StoredLength(drive), 6);
    // A later run: ESC alone does not end it (the session runs into its limit);
    // with the password it ends and EXIT ends the session.
    EXPECT_EQ(Session(drive,
                      "at 100 type ember -t0\nat 300 key ENTER\nat 1500 key ESC\n"
                      "at 3000 type exit\nat 3200 key ENTER\n",
                      "8000"),
              3);
    EXPECT_EQ(Session(drive,
                      "at 100 type ember -t0\nat 300 key ENTER\nat 1500 key ESC\n"
                      "at 1800 type Secret\nat 2100 key ENTER\n"
                      "at 3000 type exit\nat 3200 key ENTER\n",
                      "8000"),
              0);
}

}  // namespace
