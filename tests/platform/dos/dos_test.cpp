// DOS on a host folder: names, handles, the escape guard, rename and replace,
// directories and search.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/dos/dos_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each path goes through ReadDos, and its error is compared in every row; contents are compared
// only where a row gives them. The host files have mixed case on purpose, so a lookup by exact
// spelling would miss them.
TEST_F(DosTest, NamesAreCaseInsensitiveTruncatedAndValidated) {
    folder.Put("Ember.Ini", "settings");
    folder.Put("LONGFILE.TXT", "long");
    folder.Put("Sub/Deep/Note.Txt", "deep");
    struct Case {
        const char* path;
        DosError error;
        const char* content;
    };
    // Long parts are cut before the lookup: EMBER.INIX becomes EMBER.INI, and LONGFILENAME becomes
    // LONGFILE. A second dot is not cut but refused, as in EMBER.INI.BAK. A well-formed name that
    // is absent from an existing directory gives kFileNotFound, while a missing directory or a
    // malformed name gives kPathNotFound.
    const Case cases[] = {
        {"C:\\EMBER.INI", DosError::kNone, "settings"},
        {"c:\\ember.ini", DosError::kNone, "settings"},
        {"ember.ini", DosError::kNone, "settings"},
        {"\\eMbEr.InI", DosError::kNone, "settings"},
        {"C:/ember.ini", DosError::kNone, "settings"},
        {"C:EMBER.INI", DosError::kNone, "settings"},
        {"C:\\EMBER.INIX", DosError::kNone, "settings"},    // extension cut to 3
        {"C:\\LONGFILENAME.TXT", DosError::kNone, "long"},  // name cut to 8
        {"C:\\SUB\\DEEP\\NOTE.TXT", DosError::kNone, "deep"},
        {"C:\\sub/deep\\note.txt", DosError::kNone, "deep"},
        {"C:\\SUB\\.\\DEEP\\..\\DEEP\\NOTE.TXT", DosError::kNone, "deep"},
        {"C:\\SUB\\DEEP\\", DosError::kAccessDenied, nullptr},  // a directory
        {"C:\\MISSING.INI", DosError::kFileNotFound, nullptr},
        {"C:\\NODIR\\NOTE.TXT", DosError::kPathNotFound, nullptr},
        {"C:\\EMBER.INI\\X", DosError::kPathNotFound, nullptr},  // a file is no directory
        {"C:\\EM*ER.INI", DosError::kPathNotFound, nullptr},
        {"C:\\EMBER?.INI", DosError::kPathNotFound, nullptr},
        {"C:\\A<B.INI", DosError::kPathNotFound, nullptr},
        {"C:\\A|B", DosError::kPathNotFound, nullptr},
        {"C:\\A\"B", DosError::kPathNotFound, nullptr},
        {"C:\\EMBER INI", DosError::kPathNotFound, nullptr},
        {"C:\\EMBER.INI.BAK", DosError::kPathNotFound, nullptr},
        {"C:\\.INI", DosError::kPathNotFound, nullptr},
        {"C:\\\\EMBER.INI", DosError::kPathNotFound, nullptr},
        {"D:\\EMBER.INI", DosError::kInvalidDrive, nullptr},
        {"a:ember.ini", DosError::kInvalidDrive, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DosError err = DosError::kNone;
        auto got = ReadDos(c.path, &err);
        EXPECT_EQ(err, c.error);
        if (c.content != nullptr) {
            // The fallback text turns a failed read into an ordinary mismatch, so an empty result
            // is not dereferenced.
            EXPECT_EQ(got.value_or("<none>"), c.content);
        }
    }
}

// Two rules meet here: a name DOS creates is stored in upper case, and a name that already exists
// on the host is found without regard to case and keeps its spelling.
TEST_F(DosTest, NewNamesAreUpperCaseAndExistingNamesKeepTheirHostSpelling) {
    ASSERT_EQ(CreateDos("C:\\ember.ini", "a"), DosError::kNone);
    ASSERT_EQ(m.dos.MakeDir("c:\\saves"), DosError::kNone);
    // The name is cut to eight and three characters before the file is made, so longername.text
    // must appear as LONGERNA.TEX.
    ASSERT_EQ(CreateDos("c:\\saves\\longername.text", "b"), DosError::kNone);
    folder.Put("Mixed.Txt", "old contents");
    ASSERT_EQ(CreateDos("C:\\MIXED.TXT", "new"), DosError::kNone);  // truncates in place

    // The whole listing is compared, so a second file MIXED.TXT beside Mixed.Txt would fail here
    // even if its contents were right.
    EXPECT_EQ(DriveFolder::Names(folder.Drive()),
              (std::vector<std::string>{"EMBER.INI", "Mixed.Txt", "SAVES"}));
    EXPECT_EQ(DriveFolder::Names(folder.Drive() / "SAVES"),
              (std::vector<std::string>{"LONGERNA.TEX"}));
    EXPECT_EQ(folder.Get("Mixed.Txt"), "new");
    // The directory made as c:\saves is found again under its upper-case name, and making it twice
    // is an error rather than a quiet success.
    EXPECT_EQ(m.dos.MakeDir("C:\\SAVES"), DosError::kAccessDenied);
}

// A request for NAME.EXE can be met by a host file called name with no extension, provided it has
// execute permission. The modes passed to Put are therefore part of the test: 0755 qualifies and
// 0644 does not.
TEST_F(DosTest, ExeNameFindsTheHostExecutable) {
    folder.Put("ember", "program", 0755);
    folder.Put("notes", "not executable", 0644);
    folder.Put("heron", "host build", 0755);
    // This file has no execute bit and is still the one read for HERON.EXE, so the permission
    // matters only for the file without an extension.
    folder.Put("HERON.EXE", "dos build", 0644);
    EXPECT_EQ(ReadDos("C:\\EMBER.EXE"), "program");
    EXPECT_EQ(ReadDos("c:\\ember.exe"), "program");
    EXPECT_EQ(ReadDos("C:\\HERON.EXE"), "dos build");  // a real NAME.EXE wins
    DosError err = DosError::kNone;
    // The file notes exists, but without execute permission it does not stand in for NOTES.EXE,
    // and the answer is the same as for no file at all.
    EXPECT_FALSE(ReadDos("C:\\NOTES.EXE", &err));
    EXPECT_EQ(err, DosError::kFileNotFound);
    EXPECT_EQ(ReadDos("C:\\EMBER"), "program");  // its own name is a valid DOS name too
}

// The paths try to get out in two ways, by climbing with .. or an absolute host path, and by
// following links placed inside the drive. Each is tried as the source of every operation, then
// two links are tried as targets.
TEST_F(DosTest, NoPathLeavesTheDriveFolder) {
    std::ofstream(folder.Outside() / "secret") << "outside";
    fs::create_directory_symlink(folder.Outside(), folder.Drive() / "LINK");
    fs::create_symlink(folder.Outside() / "secret", folder.Drive() / "SECRET");
    // The target of this link does not exist. A Create that followed it would make the file in the
    // outside folder, which the comparison with the earlier listing would show.
    fs::create_symlink(folder.Outside() / "made", folder.Drive() / "DANGLE.TXT");
    const std::string escapes[] = {
        "..\\secret",     "C:\\..\\outside\\secret", "C:\\..\\..\\etc\\passwd",
        "/etc/passwd",    "C:\\LINK\\SECRET",        "C:\\SECRET",
        "C:\\DANGLE.TXT", "..\\outside\\made",       "C:\\LINK\\MADE",
    };
    auto before = DriveFolder::Names(folder.Outside());
    for (const std::string& path : escapes) {
        SCOPED_TRACE(path);
        DosError err = DosError::kNone;
        EXPECT_FALSE(ReadDos(path, &err));
        // Either error will do, because the paths fail at different points: some at a directory on
        // the way, others at the last name.
        EXPECT_TRUE(err == DosError::kFileNotFound || err == DosError::kPathNotFound);
        EXPECT_FALSE(m.dos.Create(path).ok());
        EXPECT_NE(m.dos.Delete(path), DosError::kNone);
        EXPECT_NE(m.dos.ChangeDir(path), DosError::kNone);
        EXPECT_NE(m.dos.MakeDir(path), DosError::kNone);
        // The target is a plain name inside the drive, so a refusal can only come from the source
        // path. STOLEN must not exist at the end.
        EXPECT_NE(m.dos.Rename(path, "C:\\STOLEN"), DosError::kNone);
        EXPECT_NE(m.dos.ReplaceFile(path, "C:\\STOLEN"), DosError::kNone);
    }
    // Now the source is an ordinary file and the target is the way out, once through a linked
    // directory and once onto a linked file.
    folder.Put("MINE.TXT", "mine");
    EXPECT_NE(m.dos.Rename("C:\\MINE.TXT", "C:\\LINK\\MINE.TXT"), DosError::kNone);
    EXPECT_NE(m.dos.ReplaceFile("C:\\MINE.TXT", "C:\\SECRET"), DosError::kNone);
    EXPECT_EQ(DriveFolder::Names(folder.Outside()), before);
    EXPECT_EQ(DriveFolder::Read(folder.Outside() / "secret"), "outside");
    // The links themselves must survive too. Deleting or replacing a link would leave the outside
    // folder untouched and still change the drive, which the checks above would not notice.
    EXPECT_TRUE(fs::is_symlink(folder.Drive() / "DANGLE.TXT"));
    EXPECT_TRUE(fs::is_symlink(folder.Drive() / "SECRET"));
    EXPECT_EQ(folder.Get("MINE.TXT"), "mine");
    EXPECT_FALSE(fs::exists(folder.Drive() / "STOLEN"));
    EXPECT_EQ(m.dos.CurrentDir(), "");
}

TEST_F(DosTest, ARunningHostProgramIsWrittenThroughACopyThatTakesItsPlace) {
    // Linux refuses to open a running executable for writing; the program's own
    // file (NAME.EXE as `name`) must still take a patch, as on DOS.
    fs::copy_file("/bin/sleep", folder.Drive() / "ember");
    // The mode is set explicitly because the program must be executable to be started here and to
    // be found as EMBER.EXE; the last check compares against the same value.
    fs::permissions(folder.Drive() / "ember", fs::perms(0755));
    std::string exe = (folder.Drive() / "ember").string();
    std::string arg = "30";
    char* argv[] = {exe.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    std::string proc = "/proc/" + std::to_string(pid) + "/exe";
    std::error_code ec;
    // Waits about five seconds at most, in steps of one millisecond, until the process link names
    // the copied program. With the error code overload a failed read gives an empty path, which
    // differs from exe, so the loop simply tries again.
    for (int i = 0; i < 5000 && fs::read_symlink(proc, ec) != exe; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // until it runs
    }
    // Read before the handle is opened, so it can serve both as the unchanged contents while the
    // handle is open and as the base of the expected patch.
    std::string original = *folder.Get("ember");

    auto h = m.dos.Open("C:\\EMBER.EXE", Dos::Access::kReadWrite);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(DriveFolder::Names(folder.Drive()).size(), 1u);  // the copy has no name yet
    // The search sees one program under its DOS name and then ends, so the pending copy does not
    // show up in DOS listings either.
    EXPECT_EQ(m.dos.FindFirst("*.*", 0).value.name, "EMBER.EXE");
    EXPECT_EQ(m.dos.FindNext().error, DosError::kNoMoreFiles);
    // Starting at offset 1 leaves the first byte alone; the two letters replace bytes 1 and 2.
    // Reading four bytes from the start through the same handle must then show them at back[1] and
    // back[2].
    m.dos.Seek(h.value, 1, Dos::SeekFrom::kStart);
    EXPECT_EQ(m.dos.Write(h.value, "ZZ", 2).value, 2);
    char back[4] = {};
    m.dos.Seek(h.value, 0, Dos::SeekFrom::kStart);
    EXPECT_EQ(m.dos.Read(h.value, back, 4).value, 4);
    EXPECT_EQ(std::string(back + 1, 2), "ZZ");
    EXPECT_EQ(folder.Get("ember"), original);  // not yet in place
    // Closing is the step that puts the copy in place, and it must succeed while the program is
    // still running, since the process is killed only afterwards.
    EXPECT_EQ(m.dos.Close(h.value), DosError::kNone);

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string patched = original;
    patched.replace(1, 2, "ZZ");
    EXPECT_EQ(folder.Get("ember"), patched);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{"ember"});
    // The copy must take over the mode as well as the contents: without execute permission the
    // file would no longer answer to EMBER.EXE.
    EXPECT_EQ(fs::status(folder.Drive() / "ember").permissions() & fs::perms::all, fs::perms(0755));
}

TEST_F(DosTest, RenameRefusesAnExistingTargetReplaceFileDoesNot) {
    folder.Put("ember.ini", "old");
    folder.Put("EMBER.TMP", "new");
    // The target is ember.ini on the host, so the clash is found without regard to case. Both
    // files must be unchanged after the refusal.
    EXPECT_EQ(m.dos.Rename("C:\\EMBER.TMP", "C:\\EMBER.INI"), DosError::kAccessDenied);
    EXPECT_EQ(folder.Get("ember.ini"), "old");
    EXPECT_EQ(folder.Get("EMBER.TMP"), "new");

    // The contents come from the source, but the name left on the host is the target's old
    // spelling, ember.ini, and the source name is gone.
    EXPECT_EQ(m.dos.ReplaceFile("C:\\EMBER.TMP", "C:\\EMBER.INI"), DosError::kNone);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), (std::vector<std::string>{"ember.ini"}));
    EXPECT_EQ(folder.Get("ember.ini"), "new");

    // The pattern of the settings rewrite: delete, then rename.
    folder.Put("EMBER.TMP", "newer");
    EXPECT_EQ(m.dos.Delete("C:\\EMBER.INI"), DosError::kNone);
    // The delete removed the old spelling along with the file, so this is a new name and is stored
    // as EMBER.INI although it was given in lower case.
    EXPECT_EQ(m.dos.Rename("C:\\EMBER.TMP", "C:\\ember.ini"), DosError::kNone);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), (std::vector<std::string>{"EMBER.INI"}));
    EXPECT_EQ(folder.Get("EMBER.INI"), "newer");

    EXPECT_EQ(m.dos.Delete("C:\\EMBER.TMP"), DosError::kFileNotFound);
    EXPECT_EQ(m.dos.Rename("C:\\EMBER.TMP", "C:\\X"), DosError::kFileNotFound);
    EXPECT_EQ(m.dos.ReplaceFile("C:\\EMBER.TMP", "C:\\X"), DosError::kFileNotFound);
    ASSERT_EQ(m.dos.MakeDir("C:\\DIR"), DosError::kNone);
    // A rename may also move a file into another directory of the same drive, under a new name.
    EXPECT_EQ(m.dos.Rename("C:\\EMBER.INI", "C:\\DIR\\MOVED.INI"), DosError::kNone);
    EXPECT_EQ(folder.Get("DIR/MOVED.INI"), "newer");
    EXPECT_EQ(m.dos.ReplaceFile("C:\\DIR\\MOVED.INI", "C:\\DIR"), DosError::kAccessDenied);
}

// Host mode 0444 appears as the read-only attribute, and that attribute blocks opening for
// writing, creating over the file, deleting it and replacing it, while reading still works.
TEST_F(DosTest, ReadOnlyFilesCannotBeWrittenDeletedOrReplaced) {
    folder.Put("LOCKED.DAT", "keep", 0444);
    folder.Put("OTHER.DAT", "other");
    EXPECT_EQ(m.dos.GetAttributes("C:\\LOCKED.DAT").value, Dos::kReadOnly | Dos::kArchive);
    EXPECT_EQ(m.dos.Open("C:\\LOCKED.DAT", Dos::Access::kReadWrite).error, DosError::kAccessDenied);
    EXPECT_EQ(m.dos.Open("C:\\LOCKED.DAT", Dos::Access::kWrite).error, DosError::kAccessDenied);
    EXPECT_EQ(m.dos.Create("C:\\LOCKED.DAT").error, DosError::kAccessDenied);
    EXPECT_EQ(m.dos.Delete("C:\\LOCKED.DAT"), DosError::kAccessDenied);
    // OTHER.DAT is writable, so the refusal comes from the target. The read that follows shows
    // that neither this call nor Create has emptied the file.
    EXPECT_EQ(m.dos.ReplaceFile("C:\\OTHER.DAT", "C:\\LOCKED.DAT"), DosError::kAccessDenied);
    EXPECT_EQ(ReadDos("C:\\LOCKED.DAT"), "keep");

    // The given attributes replace the old ones: passing kArchive alone drops read-only, and the
    // same delete that failed above now succeeds.
    EXPECT_EQ(m.dos.SetAttributes("C:\\LOCKED.DAT", Dos::kArchive), DosError::kNone);
    EXPECT_EQ(m.dos.GetAttributes("C:\\LOCKED.DAT").value, Dos::kArchive);
    EXPECT_EQ(m.dos.Delete("C:\\LOCKED.DAT"), DosError::kNone);
    EXPECT_EQ(m.dos.SetAttributes("C:\\OTHER.DAT", Dos::kDirectory), DosError::kAccessDenied);
    ASSERT_EQ(m.dos.MakeDir("C:\\D"), DosError::kNone);
    EXPECT_EQ(m.dos.GetAttributes("C:\\D").value, Dos::kDirectory);
}

// One file is followed through writing, seeking, cutting and duplicating, so each expected
// position depends on the calls before it.
TEST_F(DosTest, HandlesReadWriteSeekAndTruncate) {
    auto h = m.dos.Create("C:\\DATA.BIN");
    ASSERT_TRUE(h.ok());
    EXPECT_GE(h.value, Dos::kFirstFileHandle);
    EXPECT_EQ(m.dos.Write(h.value, "0123456789", 10).value, 10);
    EXPECT_EQ(m.dos.Seek(h.value, 0, Dos::SeekFrom::kCurrent).value, 10u);
    // The file has ten bytes, so four before the end is position 6. The read asks for eight bytes
    // and gets the four that are left.
    EXPECT_EQ(m.dos.Seek(h.value, -4, Dos::SeekFrom::kEnd).value, 6u);
    char buf[8] = {};
    EXPECT_EQ(m.dos.Read(h.value, buf, 8).value, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(m.dos.Read(h.value, buf, 8).value, 0);  // end of file
    EXPECT_EQ(m.dos.Seek(h.value, 3, Dos::SeekFrom::kStart).value, 3u);
    EXPECT_EQ(m.dos.Write(h.value, nullptr, 0).value, 0);  // cuts the file at 3
    EXPECT_EQ(m.dos.Seek(h.value, -1, Dos::SeekFrom::kStart).error, DosError::kSeek);
    EXPECT_EQ(m.dos.Seek(h.value, 0, Dos::SeekFrom::kCurrent).value, 3u);  // unchanged

    // A duplicate shares the position; closing one leaves the other open.
    auto d = m.dos.Duplicate(h.value);
    ASSERT_TRUE(d.ok());
    // Moving the duplicate to 1 also moves the original. After the original is closed, the
    // duplicate reads on from there: the file was cut to three bytes, so only two remain.
    m.dos.Seek(d.value, 1, Dos::SeekFrom::kStart);
    EXPECT_EQ(m.dos.Seek(h.value, 0, Dos::SeekFrom::kCurrent).value, 1u);
    EXPECT_EQ(m.dos.Close(h.value), DosError::kNone);
    EXPECT_EQ(m.dos.Close(h.value), DosError::kInvalidHandle);
    EXPECT_EQ(m.dos.Read(d.value, buf, 8).value, 2);
    EXPECT_EQ(m.dos.Close(d.value), DosError::kNone);
    EXPECT_EQ(folder.Get("DATA.BIN"), "012");

    auto r = m.dos.Open("C:\\DATA.BIN", Dos::Access::kRead);
    EXPECT_EQ(m.dos.Write(r.value, "x", 1).error, DosError::kAccessDenied);
    auto w = m.dos.Open("C:\\DATA.BIN", Dos::Access::kWrite);
    EXPECT_EQ(m.dos.Read(w.value, buf, 1).error, DosError::kAccessDenied);
    // Counts just r and w, so the two handles closed earlier must have left the table. A refused
    // read or write does not close its handle.
    EXPECT_EQ(m.dos.OpenFileCount(), 2);
    m.dos.CloseAllFiles();
    EXPECT_EQ(m.dos.OpenFileCount(), 0);
    EXPECT_EQ(m.dos.Read(99, buf, 1).error, DosError::kInvalidHandle);
}

// The same file is opened until DOS refuses, so the limit is on handles rather than on distinct
// files. The expected number is the table size less the slots below the first file handle.
TEST_F(DosTest, HandleTableHoldsFifteenFilesBesideTheDevices) {
    folder.Put("F.TXT", "f");
    std::vector<uint16_t> open;
    for (;;) {
        auto h = m.dos.Open("C:\\F.TXT", Dos::Access::kRead);
        if (!h.ok()) {
            EXPECT_EQ(h.error, DosError::kTooManyOpenFiles);
            break;
        }
        open.push_back(h.value);
    }
    EXPECT_EQ(open.size(), static_cast<size_t>(Dos::kHandles - Dos::kFirstFileHandle));
    // Giving back one handle must be enough for another open to succeed.
    m.dos.Close(open.back());
    EXPECT_TRUE(m.dos.Open("C:\\F.TXT", Dos::Access::kRead).ok());
}

TEST_F(DosTest, DevicesAreNotFiles) {
    // The drive has no SUB directory, yet the open succeeds: a device name is recognised whatever
    // directories come before it.
    auto con = m.dos.Open("C:\\SUB\\..\\CON", Dos::Access::kWrite);
    ASSERT_TRUE(con.ok());
    m.dos.Write(con.value, "to the console", 14);
    // The extension does not matter, so NUL.TXT is the null device. It reports all four bytes as
    // written and keeps none.
    auto nul = m.dos.Create("NUL.TXT");
    ASSERT_TRUE(nul.ok());
    EXPECT_EQ(m.dos.Write(nul.value, "gone", 4).value, 4);
    // Handle 1 works without being opened and feeds the same console text as the CON handle, in
    // the order of the calls.
    EXPECT_EQ(m.dos.Write(1, "!", 1).value, 1);
    EXPECT_EQ(m.dos.ConsoleOutput(), "to the console!");
    // Bit 7 of the device information word tells a device from a file.
    EXPECT_EQ(m.dos.DeviceInfo(con.value).value & 0x80, 0x80);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{});
}

TEST_F(DosTest, DirectoriesAndTheCurrentDirectory) {
    ASSERT_EQ(m.dos.MakeDir("C:\\GAMES"), DosError::kNone);
    ASSERT_EQ(m.dos.MakeDir("C:\\GAMES\\SAVER"), DosError::kNone);
    EXPECT_EQ(m.dos.MakeDir("C:\\NONE\\SAVER"), DosError::kPathNotFound);
    // The path is relative and in lower case; the current directory is reported from the root in
    // upper case, without drive letter or leading backslash.
    ASSERT_EQ(m.dos.ChangeDir("games\\saver"), DosError::kNone);
    EXPECT_EQ(m.dos.CurrentDir(), "GAMES\\SAVER");
    ASSERT_EQ(CreateDos("here.txt", "x"), DosError::kNone);
    EXPECT_EQ(folder.Get("GAMES/SAVER/HERE.TXT"), "x");
    EXPECT_EQ(ReadDos("..\\SAVER\\HERE.TXT"), "x");
    EXPECT_EQ(ReadDos("C:\\GAMES\\SAVER\\HERE.TXT"), "x");
    EXPECT_EQ(m.dos.RemoveDir("C:\\GAMES\\SAVER"), DosError::kCurrentDirectory);
    // The current directory is two levels deep, so the third .. would climb above the root. The
    // change is refused as a whole, not stopped at the root.
    EXPECT_EQ(m.dos.ChangeDir("..\\..\\.."), DosError::kPathNotFound);
    EXPECT_EQ(m.dos.CurrentDir(), "GAMES\\SAVER");
    // Going back to the root comes first, because DOS will not remove the current directory; after
    // that the only obstacle left is the file inside.
    ASSERT_EQ(m.dos.ChangeDir("\\"), DosError::kNone);
    EXPECT_EQ(m.dos.CurrentDir(), "");
    EXPECT_EQ(m.dos.ChangeDir("C:\\GAMES\\SAVER\\HERE.TXT"), DosError::kPathNotFound);
    EXPECT_EQ(m.dos.RemoveDir("C:\\GAMES\\SAVER"), DosError::kAccessDenied);  // not empty
    EXPECT_EQ(m.dos.Delete("C:\\GAMES\\SAVER\\HERE.TXT"), DosError::kNone);
    EXPECT_EQ(m.dos.RemoveDir("C:\\GAMES\\SAVER"), DosError::kNone);
    EXPECT_EQ(m.dos.RemoveDir("C:\\GAMES\\SAVER"), DosError::kPathNotFound);
    EXPECT_EQ(m.dos.Delete("C:\\GAMES"), DosError::kAccessDenied);  // a directory
}

TEST_F(DosTest, FindFirstAndNextListMatchingDosNames) {
    folder.Put("EMBER.INI", "");
    folder.Put("ember.tmp", "");
    folder.Put("ember", "", 0755);
    folder.Put("Heron.Dat", "12345");
    folder.Put("readme.markdown", "");  // no 8.3 name: invisible
    fs::create_directory(folder.Drive() / "Saves");
    fs::create_symlink(folder.Outside(), folder.Drive() / "OUT");
    // Collects one search to its end. FindNext takes no argument and continues the search that
    // FindFirst left in m.dos, so the calls must not be mixed with another search.
    auto list = [&](const char* pattern, uint8_t attributes) {
        std::vector<std::string> names;
        for (auto e = m.dos.FindFirst(pattern, attributes); e.ok(); e = m.dos.FindNext()) {
            names.push_back(e.value.name);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(list("*.*", 0), (Names{"EMBER.EXE", "EMBER.INI", "EMBER.TMP", "HERON.DAT"}));
    // The directory attribute adds directories to the ordinary files instead of selecting only
    // them. OUT links to a folder outside the drive and stays hidden even so.
    EXPECT_EQ(list("*.*", Dos::kDirectory),
              (Names{"EMBER.EXE", "EMBER.INI", "EMBER.TMP", "HERON.DAT", "SAVES"}));
    // Each question mark stands for one character: INI has N in the middle, while EXE and TMP do
    // not.
    EXPECT_EQ(list("EMBER.?N?", 0), (Names{"EMBER.INI"}));
    // A lone star covers the name but not an extension, so only SAVES, which has none, matches.
    EXPECT_EQ(list("*", Dos::kDirectory), (Names{"SAVES"}));
    EXPECT_EQ(list("C:\\SAVES\\*.*", Dos::kDirectory), (Names{".", ".."}));
    EXPECT_EQ(list("*.XYZ", 0), Names{});
    EXPECT_EQ(m.dos.FindFirst("*.XYZ", 0).error, DosError::kNoMoreFiles);
    EXPECT_EQ(m.dos.FindFirst("HERON.DAT", 0).value.size, 5u);
}

// The second path names no drive and fails the same way, since it falls back to the missing drive
// C.
TEST_F(DosTest, NoDriveWithoutAFolder) {
    Machine bare;
    EXPECT_FALSE(bare.dos.HasDriveC());
    EXPECT_EQ(bare.dos.Open("C:\\EMBER.INI", Dos::Access::kRead).error, DosError::kInvalidDrive);
    EXPECT_EQ(bare.dos.Create("EMBER.INI").error, DosError::kInvalidDrive);
}

}  // namespace
}  // namespace platform
