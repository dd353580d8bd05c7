// The password lock end to end on copies of the built saver, each run a
// separate process started headless from its own folder: a password set with
// F2 is written into the running program's file and asked for at once and in
// every later run, also of a copy in another folder; wrong and cancelled
// entries let the run go on; an empty password turns the lock off; a program
// file that cannot be written or has lost its block is left byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include "ember/app/password_digest.h"
#include "tests/ember/app/ember_run.h"
#include "tests/ember/app/program_copy.h"

namespace ember::apptest {
namespace {

// F2 from 1000 ms: the current password when one is set, then the new one twice.
std::string ChangeScript(const std::string& current, const std::string& first,
                         const std::string& second) {
    std::string s = "at 1000 key F2\n";
    int at = 1200;
    if (!current.empty()) {
        s += "at 1200 type " + current + "\nat 1500 key ENTER\n";
        at = 1700;
    }
    if (!first.empty()) s += "at " + std::to_string(at) + " type " + first + "\n";
    s += "at " + std::to_string(at + 300) + " key ENTER\n";
    if (!second.empty()) s += "at " + std::to_string(at + 500) + " type " + second + "\n";
    s += "at " + std::to_string(at + 800) + " key ENTER\n";
    return s;
}

bool AllZero(const uint8_t* bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets "Secret" on a copy, typed the second time in other capitals; the new
// password applies in the same run.
void SetSecret(ProgramCopy& copy) {
    const int code = copy.Run(ChangeScript("", "Secret", "sECRET") +
                              "at 2300 snapshot @updated.png\n"
                              "at 4000 key ESC\n"
                              "at 4300 snapshot @asked.png\n"
                              "at 4500 type SECRET\n"
                              "at 4800 key ENTER\n");
    EXPECT_EQ(code, 0);
    ExpectPrompt(copy.Shot("updated.png"), "prompt-updated");
    ExpectPrompt(copy.Shot("asked.png"), "prompt-enter-current");
}

TEST(PasswordRunTest, APasswordSetInTheRunningProgramIsAskedForInEveryLaterRun) {
    ProgramCopy copy(DefaultIni());
    const std::string before = copy.Bytes();
    SetSecret(copy);

    // Only the block and the length changed; the salt and digest fill the
    // block's start, the rest is zero; the mode bits stayed; no copy is left.
    const std::string after = copy.Bytes();
    ASSERT_EQ(after.size(), before.size());
    const PatchArea area = copy.Area();
    EXPECT_EQ(area.anchorOffset, kBuiltAnchorOffset);
    EXPECT_EQ(area.storedLength, 6);
    EXPECT_FALSE(AllZero(area.passwordBlock, kSaltBytes + kDigestBytes));
    EXPECT_TRUE(AllZero(area.passwordBlock + kSaltBytes + kDigestBytes,
                        kPasswordBlockSize - kSaltBytes - kDigestBytes));
    const size_t blockAt = kBuiltAnchorOffset + kSecondMarkerDistance + kSecondMarkerSize;
    for (size_t i = 0; i < before.size(); ++i) {
        if (i >= blockAt && i < blockAt + kPasswordBlockSize + 2) continue;
        ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
    EXPECT_EQ(ModeOf(copy.Program()), 0755u);
    EXPECT_EQ(copy.Others(), std::vector<std::string>{});

    // A wrong entry: the message stays through the alarm's pause and the run
    // goes on; a cancelled one: "not entered"; then the password in other
    // capitals ends the run, which saves its settings.
    const int code = copy.Run(
        "at 1000 key ESC\n"
        "at 1200 type nope\n"
        "at 1400 key ENTER\n"
        "at 1500 snapshot @incorrect.png\n"
        "at 2500 snapshot @still-incorrect.png\n"
        "at 3500 snapshot @gone.png\n"
        "at 4000 key ESC\n"
        "at 4300 key ESC\n"
        "at 4500 snapshot @not-entered.png\n"
        "at 7000 key ESC\n"
        "at 7300 type sEcReT\n"
        "at 7600 key ENTER\n");
    EXPECT_EQ(code, 0);
    ExpectPrompt(copy.Shot("incorrect.png"), "prompt-incorrect");
    ExpectPrompt(copy.Shot("still-incorrect.png"), "prompt-incorrect");
    ExpectPrompt(copy.Shot("gone.png"), "prompt-clear");
    ExpectPrompt(copy.Shot("not-entered.png"), "prompt-not-entered");
    EXPECT_NE(copy.drive.Get("EMBER.INI").value_or("").find("\r\nrunning=n\r\n"),
              std::string::npos);

    // The password travels with a copy of the program to another folder.
    ProgramCopy moved(DefaultIni());
    std::filesystem::copy_file(copy.Program(), moved.Program(),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(moved.Run("at 1000 key ESC\nat 1300 snapshot @asked.png\n", {}, 5000),
              ProgramCopy::kTimedOut);
    ExpectPrompt(moved.Shot("asked.png"), "prompt-enter-current");
    EXPECT_EQ(moved.Run("at 1000 key ESC\nat 1200 type secret\nat 1500 key ENTER\n"), 0);
}

TEST(PasswordRunTest, AnEmptyPasswordTurnsTheLockOffAndEverySetGetsItsOwnSalt) {
    ProgramCopy copy(DefaultIni());
    SetSecret(copy);
    ProgramCopy other(DefaultIni());
    SetSecret(other);
    EXPECT_NE(
        std::string(reinterpret_cast<const char*>(copy.Area().passwordBlock), kPasswordBlockSize),
        std::string(reinterpret_cast<const char*>(other.Area().passwordBlock), kPasswordBlockSize));

    EXPECT_EQ(copy.Run(ChangeScript("secret", "", "") + "at 2800 snapshot @disabled.png\n" +
                       "at 4500 key ESC\n"),
              0);
    ExpectPrompt(copy.Shot("disabled.png"), "prompt-disabled");
    EXPECT_EQ(copy.Area().storedLength, 0);
    EXPECT_TRUE(AllZero(copy.Area().passwordBlock, kPasswordBlockSize));
    // Without a password ESC ends the run at once.
    EXPECT_EQ(copy.Run("at 1000 key ESC\n", {}, 1500), 0);
}

struct UnwritableCase {
    const char* name;
    unsigned mode;
    bool damage;  // the block's marker overwritten
};

TEST(PasswordRunTest, AProgramFileThatCannotTakeTheBlockIsLeftAsItWas) {
    const UnwritableCase cases[] = {{"read-only", 0555, false}, {"damaged", 0755, true}};
    for (const UnwritableCase& c : cases) {
        ProgramCopy copy(DefaultIni(), c.mode);
        if (c.damage) {
            ::chmod(copy.Program().c_str(), 0755);
            std::string bytes = copy.Bytes();
            bytes[kBuiltAnchorOffset + kSecondMarkerDistance] ^= 0x20;
            copy.drive.Put("ember", bytes, c.mode);
        }
        const std::string before = copy.Bytes();
        // Nothing is shown after the second entry, and the run, still without
        // a password, ends on ESC.
        EXPECT_EQ(copy.Run(ChangeScript("", "abc", "abc") + "at 2200 snapshot @after.png\n" +
                           "at 3000 key ESC\n"),
                  0)
            << c.name;
        ExpectPrompt(copy.Shot("after.png"), "prompt-clear");
        EXPECT_EQ(copy.Bytes(), before) << c.name;
        EXPECT_EQ(ModeOf(copy.Program()), c.mode) << c.name;
        EXPECT_EQ(copy.Others(), std::vector<std::string>{}) << c.name;
    }
}

TEST(PasswordRunTest, AProgramFileWriteThatFailsSaysPasswordNotChanged) {
    // A file size limit of half the program's makes its copy fail part way,
    // as a full disk does; the signal of the limit is ignored, so the write
    // only comes back short.
    ProgramCopy copy(DefaultIni());
    const std::string before = copy.Bytes();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const struct rlimit limited { static_cast<rlim_t>(before.size() / 2), old.rlim_max };
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int code =
        copy.Run(ChangeScript("", "abc", "abc") + "at 2200 snapshot @after.png\nat 4000 key ESC\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, 0);  // ESC ends the run: no password was set
    ExpectPrompt(copy.Shot("after.png"), "prompt-not-changed");
    EXPECT_EQ(copy.Bytes(), before);
    EXPECT_EQ(copy.Others(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ember::apptest
