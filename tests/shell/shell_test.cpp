// COMMAND.COM in a headless DOS session: lines typed by a script, the text
// screen read back from a snapshot.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/runner.h"
#include "platform/machine.h"
#include "shell/command.h"
#include "shell/note.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;
using platform::host::ProgramInfo;

// A program the shell can run: prints its arguments, ends with code 3.
int ShowArguments(platform::Machine& m, int argc, char** argv) {
    // argv[0] is printed too, so a test sees the full path under which the shell found the
    // program: `c:\bin\showargs x` prints [C:\BIN\SHOWARGS.EXE][x].
    for (int i = 0; i < argc; ++i) m.runtime.printf("[%s]", argv[i]);
    m.runtime.printf("\n");
    return 3;
}

// Ends with the code its argument names.
int ExitWith(platform::Machine&, int argc, char** argv) {
    // Without an argument the code is 0, and so it is for a word that does not start with a
    // number, as atoi gives 0 there. `exitwith 3` ends with 3, which the batch files test with IF
    // ERRORLEVEL.
    return argc > 1 ? std::atoi(argv[1]) : 0;
}

// What one run of RunLines leaves to check. The screen shows a single moment, while out holds the
// whole run, so text that scrolled off or was cleared has to be sought in out.
struct Session {
    // Stays -1 until RunSession has returned, which no test expects as a result.
    int code = -1;
    std::string screen;  // the text snapshot after the last line
    std::string out;     // all the console output, CR LF as LF
    // Shown in the failure messages when the exit code is not the expected one.
    std::string err;
};

// Types each line and ENTER (a line "key NAME" presses that key instead),
// takes a text snapshot (at the line "snapshot", else after the last line),
// then types EXIT. Extra words go to COMMAND.COM.
Session RunLines(const TempFolder& drive, const std::vector<std::string>& lines,
                 const std::vector<std::string>& shellArgs = {}) {
    // The whole script is written before the session starts. Every step carries its own time, so
    // the steps depend on t growing and not on the shell being ready for them.
    std::ostringstream script;
    uint64_t t = 100;
    // The snapshot file lies in the folder that is the session's drive C. It is written after the
    // commands before it have run, so a DIR typed earlier does not list it.
    std::string shot = (drive.dir() / "screen.txt").string();
    bool shotTaken = false;
    for (const std::string& line : lines) {
        // Nothing is typed for this line. Once it was seen, the snapshot after the last line is
        // left out, so that it cannot overwrite this one.
        if (line == "snapshot") {
            script << "at " << t << " snapshot " << shot << "\n";
            shotTaken = true;
            t += 50;
            continue;
        }
        // The line already has the form of a script command and is passed on as it is. No ENTER
        // follows, so several key lines in a row build up one input line.
        if (line.rfind("key ", 0) == 0) {
            script << "at " << t << " " << line << "\n";
            t += 100;
            continue;
        }
        // An empty line types nothing but still presses ENTER, which is how a test gives an empty
        // answer to a prompt such as DATE's.
        if (!line.empty()) script << "at " << t << " type " << line << "\n";
        // Leaves time for the typing, 10 for each character and 50 more, before ENTER. With `cls`
        // typed at 100, ENTER comes at 180 and the next line starts at 280.
        t += 10 * line.size() + 50;
        script << "at " << t << " key ENTER\n";
        t += 100;
    }
    // With no lines at all, as in the /C runs, this is due at 100. Those tests look only at the
    // exit code.
    if (!shotTaken) script << "at " << t << " snapshot " << shot << "\n";
    // EXIT comes after the default snapshot, so the compared screen ends with an empty prompt. The
    // word does reach out, as it is typed in the same session.
    script << "at " << t + 50 << " type exit\nat " << t + 150 << " key ENTER\n";
    // Placed beside the drive folder and not in it, so that DIR and patterns such as *.txt do not
    // meet it. The folder's own name is part of the file name, which keeps the scripts of
    // different drives apart.
    std::string scriptFile =
        (drive.dir().parent_path() / (drive.dir().filename().string() + "-script.txt")).string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // RunSession is given its name.
    std::ofstream(scriptFile) << script.str();

    // Needs a name of its own: args keeps a pointer into it until the session is over.
    std::string folder = drive.dir().string();
    // Holds bare pointers into folder, scriptFile and shellArgs. None of these may change or go
    // before RunSession returns.
    std::vector<const char*> args = {"emberdos", "--headless",       "--drive",   folder.c_str(),
                                     "--script", scriptFile.c_str(), "--timeout", "60000"};
    for (const std::string& a : shellArgs) args.push_back(a.c_str());
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    // The null pointer ends argv as in main and is not counted, which is why argc is taken from
    // args and not from argv.
    argv.push_back(nullptr);
    // The programs that can be run by name in the session. The expected DIR listing shows them on
    // the drive as .EXE files, so a change here also changes that case.
    const std::vector<ProgramInfo> programs = {
        {"SHOWARGS", &ShowArguments},
        {"EXITWITH", &ExitWith},
        {"NOTE", &shell::NoteMain, nullptr, ".EXE", shell::kNoteMaxParagraphs}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Session s;
    s.code = platform::host::RunSession(
        static_cast<int>(args.size()), argv.data(),
        {"COMMAND", &shell::CommandMain, nullptr, ".COM", shell::kCommandParagraphs}, programs,
        nullptr);
    // Fetching the output also ends the capture. This has to happen before the next RunLines,
    // since googletest allows one capture of a stream at a time.
    for (char c : ::testing::internal::GetCapturedStdout()) {
        if (c != '\r') s.out += c;
    }
    s.err = ::testing::internal::GetCapturedStderr();
    // A session that ended before its snapshot gives this text, so a failed comparison says so
    // instead of showing an empty screen.
    s.screen = TempFolder::Read(shot).value_or("(no snapshot)");
    std::filesystem::remove(scriptFile);
    // Some tests run several sessions on one drive. A file left here would show up in the next
    // session's folder, and could be read as its screen if that session took no snapshot.
    std::filesystem::remove(shot);
    return s;
}

// The screen's lines, without the blank ones at the end.
std::string Lines(std::initializer_list<const char*> lines) {
    // The last line gets its LF too, so the expected text ends with exactly one, the form Top
    // gives the real screen.
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
}

// Cuts the empty rows below the last text down to one LF: "C:\>\n\n\n" becomes "C:\>\n". Blank
// lines between the texts stay and must be in the expected screen.
std::string Top(const std::string& screen) {
    std::string s = screen;
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\n\n") == 0) s.pop_back();
    return s;
}

// Sets a host file's change time to a fixed local time, so DIR's line is known.
void Stamp(const TempFolder& f, const char* rel) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 94, 2 and 7 are 7 March 1994, which DIR
    // shows as 03-07-94 with the time 3:04p.
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 15;
    t.tm_min = 4;
    // Lets mktime find out whether summer time applies on that day, so the file gets 15:04 local
    // time in whatever zone the tests run.
    t.tm_isdst = -1;
    // The two values are the access time and the change time.
    utimbuf times{std::mktime(&t), std::mktime(&t)};
    ::utime(f.path(rel).c_str(), &times);
}

// Compares the whole screen, blank lines and prompts included, so a change in the spacing after a
// command fails here even when its text is right.
TEST(Shell, CommandsShowWhatDosHas) {
    // The lines of one case share a session, so later ones see what earlier ones did: after `cd
    // sub` the prompt is C:\SUB>, and after `path ;` the answer is No Path.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string screen;
    } cases[] = {
        {"prompt and echo",
         {"echo Hello, world", "ECHO", "echo.", "rem nothing"},
         Lines({"C:\\>echo Hello, world", "Hello, world", "", "C:\\>ECHO", "ECHO is on", "",
                "C:\\>echo.", "", "", "C:\\>rem nothing", "", "C:\\>"})},
        {"type and cd",
         {"type notes.txt", "cd sub", "cd", "type ..\\notes.txt", "cd \\", "cd nowhere"},
         Lines({"C:\\>type notes.txt", "first line", "second line", "", "C:\\>cd sub", "",
                "C:\\SUB>cd", "C:\\SUB", "", "C:\\SUB>type ..\\notes.txt", "first line",
                "second line", "", "C:\\SUB>cd \\", "", "C:\\>cd nowhere", "Invalid directory", "",
                "C:\\>"})},
        {"errors",
         {"type missing.txt", "type", "bogus", "d:", "set novalue"},
         Lines({"C:\\>type missing.txt", "File not found", "", "C:\\>type",
                "Required parameter missing", "", "C:\\>bogus", "Bad command or file name", "",
                "C:\\>d:", "Invalid drive", "", "C:\\>set novalue", "Syntax error", "", "C:\\>"})},
        {"set and path",
         {"set colour=blue", "set", "path c:\\bin;c:\\", "path", "set colour=", "path ;", "path"},
         Lines({"C:\\>set colour=blue",
                "",
                "C:\\>set",
                "COMSPEC=C:\\COMMAND.COM",
                "PATH=C:\\",
                "COLOUR=blue",
                "",
                "C:\\>path c:\\bin;c:\\",
                "",
                "C:\\>path",
                "PATH=C:\\BIN;C:\\",
                "",
                "C:\\>set colour=",
                "",
                "C:\\>path ;",
                "",
                "C:\\>path",
                "No Path",
                "",
                "C:\\>"})},
        {"programs with arguments",
         {"showargs one \"two words\"", "SHOWARGS.EXE", "c:\\bin\\showargs x", "sub\\showargs"},
         Lines({"C:\\>showargs one \"two words\"", "[C:\\SHOWARGS.EXE][one][two words]", "",
                "C:\\>SHOWARGS.EXE", "[C:\\SHOWARGS.EXE]", "", "C:\\>c:\\bin\\showargs x",
                "[C:\\BIN\\SHOWARGS.EXE][x]", "", "C:\\>sub\\showargs", "Bad command or file name",
                "", "C:\\>"})},
        {"batch files",
         {"greet world", "sub\\deep"},
         Lines({"C:\\>greet world", "", "C:\\>echo hello world from greet",
                "hello world from greet", "", "C:\\>sub\\deep", "deep down", "", "C:\\>"})},
        {"dir",
         {"dir"},
         Lines({"C:\\>dir", "", " Volume in drive C has no label", " Directory of C:\\", "",
                "BIN          <DIR>      03-07-94   3:04p",
                "COMMAND  COM         32 03-07-94   3:04p",
                "EXITWITH EXE         33 03-07-94   3:04p",
                "GREET    BAT         23 03-07-94   3:04p",
                "NOTE     EXE         29 03-07-94   3:04p",
                "NOTES    TXT         32 03-07-94   3:04p",
                "SHOWARGS EXE         33 03-07-94   3:04p",
                "SUB          <DIR>      03-07-94   3:04p",
                "        8 file(s)            182 bytes", "", "C:\\>"})},
        {"dir of a folder",
         {"dir sub"},
         Lines({"C:\\>dir sub", "", " Volume in drive C has no label", " Directory of C:\\SUB", "",
                ".            <DIR>", "..           <DIR>",
                "DEEP     BAT         27 03-07-94   3:04p",
                "        3 file(s)             27 bytes", "", "C:\\>"})},
        {"dir with a pattern",
         {"dir *.bat", "dir *.xyz"},
         Lines({"C:\\>dir *.bat", "", " Volume in drive C has no label", " Directory of C:\\", "",
                "GREET    BAT         23 03-07-94   3:04p",
                "        1 file(s)             23 bytes", "", "C:\\>dir *.xyz", "",
                " Volume in drive C has no label", " Directory of C:\\", "", "File not found", "",
                "C:\\>"})},
    };
    // A fresh drive for each case, so that no case depends on the order of the table.
    for (const auto& c : cases) {
        TempFolder drive;
        // The byte 1A ends a text for TYPE, so "hidden" must not appear. DIR still counts it: 12 +
        // 13 + 1 + 6 gives the 32 bytes in the listing.
        drive.Put("NOTES.TXT", "first line\r\nsecond line\r\n\x1Ahidden");
        // Has no @ or ECHO OFF, so the line itself is shown with %1 and %0 already replaced, and
        // then its output. Its length is the 23 bytes DIR shows.
        drive.Put("GREET.BAT", "echo hello %1 from %0\r\n");
        drive.Put("SUB/DEEP.BAT", "@echo off\r\necho deep down\r\n");
        // The program files the session would put there, and a copy in BIN.
        for (const char* f : {"COMMAND.COM", "EXITWITH.EXE", "NOTE.EXE", "SHOWARGS.EXE"}) {
            // Written before the session starts so that Stamp can set their times. The listed
            // sizes come from this text and add up with the two other files to 182 bytes.
            drive.Put(f, platform::ProgramFileText(f));
            Stamp(drive, f);
        }
        // Lets `c:\bin\showargs` be found by its path. SUB gets no copy, so `sub\showargs` must
        // fail even though the program is in the root folder.
        drive.Put("BIN/SHOWARGS.EXE", platform::ProgramFileText("SHOWARGS.EXE"));
        // The folders come last: putting a file into a folder changes the folder's time, which
        // would undo an earlier stamp.
        for (const char* f : {"NOTES.TXT", "GREET.BAT", "SUB/DEEP.BAT", "SUB", "BIN"}) {
            Stamp(drive, f);
        }
        Session s = RunLines(drive, c.lines);
        // Also holds for the case made of wrong commands, because the EXIT that RunLines types
        // ends the shell with 0.
        EXPECT_EQ(s.code, 0) << c.what << "\n" << s.err;
        EXPECT_EQ(Top(s.screen), c.screen) << c.what;
    }
}

// The three sessions use the same drive, so AUTOEXEC.BAT runs at the start of each one.
TEST(Shell, ClsAndAutoexecAndMem) {
    TempFolder drive;
    drive.Put("AUTOEXEC.BAT", "@echo off\r\nset where=autoexec\r\necho started by %where%\r\n");
    Session s = RunLines(drive, {"echo one", "cls", "echo after cls"});
    // Neither AUTOEXEC's line nor the output of `echo one` may be left, and the prompt after CLS
    // stands in the top row.
    EXPECT_EQ(Top(s.screen), Lines({"C:\\>echo after cls", "after cls", "", "C:\\>"}));

    s = RunLines(drive, {"echo %where%", "set"});
    EXPECT_NE(s.out.find("started by autoexec\n"), std::string::npos) << s.out;
    // A variable set in the batch file is still there at the prompt. Its name is stored in
    // capitals while the value keeps its case.
    EXPECT_NE(s.out.find("WHERE=autoexec\n"), std::string::npos) << s.out;

    // MEM lists the chain: the primary shell, this shell and its environment,
    // and the free rest; the largest free block is the last one.
    s = RunLines(drive, {"mem"});
    EXPECT_NE(s.out.find("Segment   Size      Owner     Type\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("COMMAND   program\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("COMMAND   environment\n"), std::string::npos) << s.out;
    size_t free = s.screen.find(" free\n");
    ASSERT_NE(free, std::string::npos) << s.out;
    EXPECT_NE(s.out.find("bytes in the largest free block"), std::string::npos);
}

// What a session's lines leave on the drive and say on the screen.
TEST(Shell, FileCommandsChangeTheDriveThroughDos) {
    // The lines of a case build on each other. In the first, `copy a.txt c.txt` makes a third .txt
    // file, so the later `copy *.txt sub\*.bak` reports 3 files.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        // A null content means that the path must be a folder.
        std::vector<std::pair<const char*, const char*>> files;  // path, content
        std::vector<const char*> gone;
        // Each text is sought on its own anywhere in the output, so the order between two entries
        // is not checked. What must follow directly belongs in one string.
        std::vector<const char*> said;
    } cases[] = {
        {"copy one file, into a folder, by a pattern",
         {"copy a.txt c.txt", "copy a.txt sub", "copy *.txt sub\\*.bak"},
         {{"C.TXT", "alpha"},
          {"SUB/A.TXT", "alpha"},
          {"SUB/A.BAK", "alpha"},
          {"SUB/B.BAK", "bravo\r\n"},
          {"SUB/C.BAK", "alpha"}},
         {},
         {"        1 file(s) copied\n", "        3 file(s) copied\n"}},
        {"copy joins several files into one",
         {"copy *.txt all.dat"},
         {{"ALL.DAT", "alphabravo\r\n"}},
         {},
         {"A.TXT\nB.TXT\n        1 file(s) copied\n"}},
        {"copy errors",
         {"copy", "copy none.txt x.txt", "copy a.txt", "copy a.txt a.txt"},
         {{"A.TXT", "alpha"}},
         {"X.TXT"},
         {"Required parameter missing\n", "File not found - none.txt\n        0 file(s) copied\n",
          "File cannot be copied onto itself\n"}},
        {"del and erase",
         {"del a.txt", "erase sub\\*.*", "y", "del a.txt", "del"},
         {{"B.TXT", "bravo\r\n"}},
         {"A.TXT", "SUB/KEEP.DAT"},
         {"All files in directory will be deleted!\nAre you sure (Y/N)?y\n", "File not found\n",
          "Required parameter missing\n"}},
        {"del asks before all files and keeps them on no",
         {"del *.*", "n"},
         {{"A.TXT", "alpha"}, {"B.TXT", "bravo\r\n"}},
         {},
         {"Are you sure (Y/N)?n\n"}},
        {"read-only files are not deleted",
         {"del ro.dat"},
         {{"RO.DAT", "locked"}},
         {},
         {"Access denied\n"}},
        {"ren, also by a pattern",
         {"ren a.txt first.txt", "ren *.txt *.old", "ren nothing.txt x.txt", "ren b.old first.old"},
         {{"FIRST.OLD", "alpha"}, {"B.OLD", "bravo\r\n"}},
         {"A.TXT", "B.TXT", "FIRST.TXT"},
         {"Duplicate file name or file not found\n"}},
        {"md and rd",
         {"md new", "md new", "md new\\deeper", "rd new", "rd new\\deeper", "rd new", "rd new",
          "mkdir made", "cd sub", "rd \\sub"},
         {{"MADE", nullptr}},
         {"NEW"},
         {"Unable to create directory\n", "Invalid path, not directory,\nor directory not empty\n",
          "Attempt to remove current directory - \\sub\n"}},
    };
    for (const auto& c : cases) {
        TempFolder drive;
        // Has no line end, so the joined file shows that COPY puts nothing between its sources:
        // alpha and bravo become "alphabravo".
        drive.Put("A.TXT", "alpha");
        drive.Put("B.TXT", "bravo\r\n");
        // Gives `erase sub\*.*` something to delete. It also makes SUB exist before the session,
        // as a target for COPY and CD.
        drive.Put("SUB/KEEP.DAT", "keep");
        // Mode 0444 makes the host file read-only, which DEL has to report as Access denied while
        // the content stays.
        drive.Put("RO.DAT", "locked", 0444);
        Session s = RunLines(drive, c.lines);
        EXPECT_EQ(s.code, 0) << c.what << "\n" << s.err;
        for (const auto& [path, content] : c.files) {
            if (content == nullptr) {
                EXPECT_TRUE(std::filesystem::is_directory(drive.path(path))) << c.what << path;
            } else {
                // A missing file reads as "(none)", which differs from every content in the table
                // and names the cause in the message.
                EXPECT_EQ(TempFolder::Read(drive.path(path)).value_or("(none)"), content)
                    << c.what << ": " << path;
            }
        }
        for (const char* path : c.gone) {
            EXPECT_FALSE(std::filesystem::exists(drive.path(path))) << c.what << ": " << path;
        }
        for (const char* text : c.said) {
            EXPECT_NE(s.out.find(text), std::string::npos) << c.what << ": " << text << "\n"
                                                           << s.out;
        }
    }
}

TEST(Shell, VerDateTimeAndPause) {
    TempFolder drive;
    // Entries after `date` and `time` are answers to their prompts, not commands. A refused answer
    // brings the prompt back, so each wrong value needs a further entry; the empty one leaves the
    // date alone, and `key x` ends PAUSE without an ENTER.
    Session s = RunLines(drive, {"ver", "date", "13-45-99", "01-02-2027", "time", "25:00", "10:30p",
                                 "date", "", "pause", "key x", "echo after"});
    EXPECT_NE(s.out.find("\nEmberfall DOS Version 5.00\n"), std::string::npos) << s.out;
    // Only the fixed words are compared, since the date that follows depends on the day of the
    // run.
    EXPECT_NE(s.out.find("C:\\>date\nCurrent date is "), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Enter new date (mm-dd-yy): 13-45-99\nInvalid date\n"
                         "Enter new date (mm-dd-yy): 01-02-2027\n"
                         "The date cannot be set on this PC\n"),
              std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("C:\\>time\nCurrent time is "), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Enter new time: 25:00\nInvalid time\nEnter new time: 10:30p\n"
                         "The time cannot be set on this PC\n"),
              std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("Enter new date (mm-dd-yy): \n\nC:\\>pause\n"
                         "Press any key to continue . . .\n\nC:\\>echo after\nafter\n"),
              std::string::npos)
        << s.out;
}

// A batch file's control: IF in its three forms, GOTO, SHIFT, CALL, and a
// batch file named without CALL taking the place of the one that named it.
TEST(Shell, BatchFilesBranchShiftAndCall) {
    TempFolder drive;
    // For `flow one two`, %1 is one, then two, then empty, which ends the loop. The two SHIFTs
    // also move %0, so `call inner %0` passes two. Without arguments nothing is shifted and INNER
    // gets flow. The quotes keep the comparison whole when %1 is empty.
    drive.Put("FLOW.BAT",
              "@echo off\r\n"
              "exitwith 3\r\n"
              "if errorlevel 3 echo level 3 or more\r\n"
              "if errorlevel 4 echo level 4 or more\r\n"
              "if not errorlevel 4 echo below 4\r\n"
              "if exist a.txt echo a.txt is there\r\n"
              "if not exist none.txt echo none.txt is not\r\n"
              "if exist sub echo a folder is no file\r\n"
              "if \"%1\"==\"\" goto noargs\r\n"
              ":loop\r\n"
              "if \"%1\"==\"\" goto done\r\n"
              "echo arg %1\r\n"
              "shift\r\n"
              "goto LOOP\r\n"
              ":noargs\r\n"
              "echo no arguments\r\n"
              ":done\r\n"
              "call inner %0\r\n"
              "echo back from inner\r\n"
              "if %2==x echo never\r\n"
              "chained\r\n"
              "echo not reached\r\n");
    drive.Put("INNER.BAT", "@echo off\r\necho inner of %1\r\nexitwith 0\r\n");
    // FLOW names this one without CALL, so its end leads back to the prompt and FLOW's last line
    // is not run.
    drive.Put("CHAINED.BAT", "@echo chained\r\n");
    // A missing label ends the batch file: the expected output goes from the message straight to
    // the prompt, without "after".
    drive.Put("JUMP.BAT", "@goto nowhere\r\n@echo after\r\n");
    drive.Put("A.TXT", "alpha");
    // Makes SUB exist as a folder, for which IF EXIST must be false.
    drive.Put("SUB/KEEP.DAT", "keep");
    Session s = RunLines(drive, {"flow one two", "flow", "jump", "if errorlevel x echo y",
                                 "if a==a echo same", "if not a==b echo differ", "if a == b"});
    // One unbroken block, so an extra line anywhere in the run fails too. The code 3 of EXITWITH
    // meets level 3 but not level 4, hence the first two lines.
    EXPECT_NE(s.out.find("C:\\>flow one two\n"
                         "level 3 or more\n"
                         "below 4\n"
                         "a.txt is there\n"
                         "none.txt is not\n"
                         "arg one\n"
                         "arg two\n"
                         "inner of two\n"
                         "back from inner\n"
                         "chained\n"
                         "\nC:\\>"),
              std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("none.txt is not\nno arguments\ninner of flow\n"), std::string::npos)
        << s.out;
    // FLOW turns ECHO off, so its lines are not shown themselves. These words could appear only if
    // the commands had run.
    EXPECT_EQ(s.out.find("not reached"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("never"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("a folder is no file"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("C:\\>jump\nLabel not found\n\nC:\\>"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("C:\\>if errorlevel x echo y\nSyntax error\n"), std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("C:\\>if a==a echo same\nsame\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("C:\\>if not a==b echo differ\ndiffer\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("C:\\>if a == b\nSyntax error\n"), std::string::npos) << s.out;
}

// COMMAND /C ends with the exit code of what it ran last; EXIT ends with 0;
// Ctrl+C at the prompt shows ^C and a fresh prompt.
TEST(Shell, ExitCodesAndCtrlC) {
    TempFolder drive;
    // Two different codes in a row show that the last one counts: /C must end with 4, not 9.
    drive.Put("TWO.BAT", "@exitwith 9\r\n@exitwith 4\r\n");
    // No lines are typed here; the words after /C are the command and its arguments.
    EXPECT_EQ(RunLines(drive, {}, {"/C", "exitwith", "7"}).code, 7);
    EXPECT_EQ(RunLines(drive, {}, {"/C", "two"}).code, 4);
    EXPECT_EQ(RunLines(drive, {}, {"/C", "echo", "hi"}).code, 0);
    EXPECT_EQ(RunLines(drive, {}, {"/C", "exit"}).code, 0);
    Session s = RunLines(drive, {"exitwith 5"});
    // The 5 of the program does not carry over: the shell ends by the typed EXIT, which gives 0.
    EXPECT_EQ(s.code, 0);

    // The letters are pressed without ENTER, so Ctrl+C finds an unfinished line. It has to drop
    // "ab", or the next line would be read as `abecho fresh`.
    s = RunLines(drive, {"key a", "key b", "key Ctrl+C", "echo fresh"});
    EXPECT_EQ(Top(s.screen), Lines({"C:\\>ab^C", "C:\\>echo fresh", "fresh", "", "C:\\>"}));
}

// NOTE's status line counts the bytes the file will have: CR LF is two.
TEST(Shell, NoteCountsTheBytesOfTheSavedFile) {
    TempFolder drive;
    // The snapshot is taken after F2 has saved and before ESC, while the status line is still on
    // the screen. The default one would come after ESC.
    Session s = RunLines(drive, {"note doc.txt", "key a", "key b", "key ENTER", "key ENTER",
                                 "key c", "key F2", "snapshot", "key ESC"});
    EXPECT_EQ(drive.Get("DOC.TXT").value_or("(none)"), "ab\r\n\r\nc");
    EXPECT_NE(s.screen.find(" Ln 3  Col 2  7 bytes  Saved"), std::string::npos) << s.screen;
}

}  // namespace
