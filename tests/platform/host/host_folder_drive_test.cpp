// The host folder drive's program-file writes against a kill: the copy a
// write goes through cannot be left behind, copies that dead processes left
// are swept at the next write, an untouched copy is dropped, and a replaced
// program keeps its mode bits.
#include "platform/host/host_folder_drive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;
namespace fs = std::filesystem;

// The 07777 mask drops the file type bits and keeps the permission, set-id and sticky bits: a
// regular file's 0100755 comes back as 0755. The struct starts zeroed, so a path that cannot be
// read gives 0.
unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A process that has ended and been reaped: its id names no process.
pid_t DeadPid() {
    pid_t pid = ::fork();
    // _exit rather than exit: the child is a copy of the test runner and must not flush its
    // buffers or run its exit handlers.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The directory object is gone when this returns, so the file has to work without it. A failed
// open is only recorded here; callers check the pointer themselves.
std::unique_ptr<DriveFile> OpenForWriting(Drive& drive, const std::string& name) {
    auto root = drive.Root();
    auto opened = root->Open(name, DriveDir::Access::kReadWrite, false);
    EXPECT_TRUE(opened.ok()) << name;
    return std::move(opened.value);
}

// The child signals over a pipe once its half write has returned, so the kill lands while the file
// is open and changed but not closed.
TEST(HostFolderDrive, AKillDuringAProgramWriteLeavesNothingButTheProgram) {
    DriveFolder folder;
    const std::string program(200000, 'p');
    // The old program is all 'p' and the new bytes all 'n', at half the length, so any part of the
    // write that reached the program shows up in the comparison.
    folder.Put("ember", program, 0755);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // Half the program written through its copy, then held open.
        auto drive = OpenHostFolderDrive(folder.Drive().string());
        auto file = drive ? OpenForWriting(*drive, "ember") : nullptr;
        if (file != nullptr) file->Write(0, std::string(100000, 'n').data(), 100000);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's write end closed, a child that dies early makes this read return 0 and
    // fail the test instead of blocking.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{"ember"});
    EXPECT_EQ(folder.Get("ember"), program);
    EXPECT_EQ(ModeOf(folder.Drive() / "ember"), 0755u);
}

TEST(HostFolderDrive, CopiesLeftByProcessesThatNoLongerRunGoAtTheNextWrite) {
    DriveFolder folder;
    folder.Put("ember", "program", 0755);
    folder.Put("HERON.EXE", "heron", 0755);
    const std::string dead = std::to_string(DeadPid());
    // This process must live until the write is over, since its id is what protects one of the
    // planted copies.
    pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string alive = std::to_string(sleeper);
    struct Planted {
        std::string name;
        // Whether the write to ember must remove this file. The HERON.EXE copy goes too, so the
        // sweep covers the folder and not just the program being written.
        bool swept;
    } planted[] = {
        {".ember." + dead + "-0", true},   {".HERON.EXE." + dead + "-3", true},
        {".ember." + alive + "-0", false},  // its process still writes
        {".notes." + dead + "-0", false},   // no file `notes` beside it: not a copy
        {".ember." + dead + "-x", false},   // not the staged form
        {".ember." + dead, false},
    };
    for (const Planted& p : planted) folder.Put(p.name, "stale");
    fs::create_directory(folder.Drive() / (".ember." + dead + "-1"));  // only files go

    auto drive = OpenHostFolderDrive(folder.Drive().string());
    ASSERT_NE(drive, nullptr);
    auto file = OpenForWriting(*drive, "ember");
    ASSERT_NE(file, nullptr);
    // One byte at offset 0 turns "program" into "Program": the other six must survive the trip
    // through the copy.
    EXPECT_EQ(file->Write(0, "P", 1), 1u);
    EXPECT_TRUE(file->Close());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    for (const Planted& p : planted)
        EXPECT_EQ(fs::exists(folder.Drive() / p.name), !p.swept) << p.name;
    EXPECT_TRUE(fs::is_directory(folder.Drive() / (".ember." + dead + "-1")));
    EXPECT_EQ(folder.Get("ember"), "Program");
}

TEST(HostFolderDrive, AProgramOpenedForWritingAndNotWrittenStaysTheSameFile) {
    DriveFolder folder;
    folder.Put("ember", "program", 0755);
    struct stat before {
    }, after{};
    ::stat((folder.Drive() / "ember").c_str(), &before);
    auto drive = OpenHostFolderDrive(folder.Drive().string());
    auto file = OpenForWriting(*drive, "ember");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Close());
    ::stat((folder.Drive() / "ember").c_str(), &after);
    // A copy renamed over the program would bring its own inode, so an equal number means the
    // original was never replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{"ember"});
}

TEST(HostFolderDrive, AReplacedProgramKeepsItsModeBitsAnOtherFileTakesTheNewOnes) {
    struct Case {
        // The target's execute bits decide, not its name: HERON.EXE at 0755 keeps 0755 over a 0644
        // file, but at 0644 it takes the newcomer's 0600.
        unsigned targetMode;
        unsigned newMode;
        unsigned expected;
    } cases[] = {
        {0755, 0644, 0755},
        {0700, 0666, 0700},
        {0644, 0600, 0600},
    };
    for (const Case& c : cases) {
        DriveFolder folder;
        folder.Put("HERON.EXE", "old", c.targetMode);
        folder.Put("HERON.TMP", "new", c.newMode);
        auto drive = OpenHostFolderDrive(folder.Drive().string());
        auto root = drive->Root();
        EXPECT_EQ(root->Rename("HERON.TMP", *root, "HERON.EXE", true), DriveError::kNone);
        EXPECT_EQ(folder.Get("HERON.EXE"), "new");
        EXPECT_EQ(ModeOf(folder.Drive() / "HERON.EXE"), c.expected) << std::oct << c.targetMode;
    }
}

}  // namespace
}  // namespace platform
