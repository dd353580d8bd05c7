// COMMAND.COM in a headless DOS session: lines typed by a script, the text
// screen read back from a snapshot.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/runner.h"
#include "platform/machine.h"
#include "shell/command.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;
using platform::host::ProgramInfo;

// A program the shell can run: prints its arguments, ends with code 3.
int ShowArguments(platform::Machine& m, int argc, char** argv) {
    // The brackets show where one argument ends, so "two words" in quotes can be told from two
    // arguments. The first one printed is the program's own path.
    for (int i = 0; i < argc; ++i) m.runtime.printf("[%s]", argv[i]);
    m.runtime.printf("\n");
    // A code other than 0 lets the table check that a program's result does not become the
    // session's, which is expected to be 0.
    return 3;
}

struct Session {
    int code = -1;
    std::string screen;  // the text snapshot after the last line
    std::string err;
};

// Types each line and ENTER, takes a text snapshot, then types EXIT.
Session RunLines(const TempFolder& drive, const std::vector<std::string>& lines) {
    // The script runs on times worked out in advance: 10 for each character typed, 50 before ENTER
    // and 100 for the command to finish. "cls" typed at 100 gets its ENTER at 180, and the next
    // line starts at 280. A command that needs longer would need a larger gap.
    std::ostringstream script;
    uint64_t t = 100;
    for (const std::string& line : lines) {
        // An empty line types nothing but still presses ENTER.
        if (!line.empty()) script << "at " << t << " type " << line << "\n";
        t += 10 * line.size() + 50;
        script << "at " << t << " key ENTER\n";
        t += 100;
    }
    std::string shot = (drive.dir() / "screen.txt").string();
    // The snapshot comes before EXIT is typed, so the expected screens end in a bare prompt.
    script << "at " << t << " snapshot " << shot << "\n";
    script << "at " << t + 50 << " type exit\nat " << t + 150 << " key ENTER\n";
    // The script lies beside the drive folder and not in it, since DIR would list it. The snapshot
    // may go on the drive because it is written after the last command has run.
    std::string scriptFile =
        (drive.dir().parent_path() / (drive.dir().filename().string() + "-script.txt")).string();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the session reads it.
    std::ofstream(scriptFile) << script.str();

    // args keeps a bare pointer into this string, as it does into scriptFile, so both must live
    // until RunSession returns.
    std::string folder = drive.dir().string();
    std::vector<const char*> args = {"emberdos", "--headless",       "--drive",   folder.c_str(),
                                     "--script", scriptFile.c_str(), "--timeout", "60000"};
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    // The terminating null is in argv but not in the count, which is taken from args.
    argv.push_back(nullptr);
    const std::vector<ProgramInfo> programs = {{"SHOWARGS", &ShowArguments}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The session runs inside this process, so its output is captured around the call. Standard
    // output is dropped, while standard error is kept for the failure message.
    Session s;
    s.code = platform::host::RunSession(
        static_cast<int>(args.size()), argv.data(),
        {"COMMAND", &CommandMain, nullptr, ".COM", kCommandParagraphs}, programs, nullptr);
    ::testing::internal::GetCapturedStdout();
    s.err = ::testing::internal::GetCapturedStderr();
    // If no snapshot was written, the text put in its place matches no expected screen, and the
    // failure explains itself.
    s.screen = TempFolder::Read(shot).value_or("(no snapshot)");
    std::filesystem::remove(scriptFile);
    // A test may run several sessions on one drive, so the snapshot must not be left for the next
    // one.
    std::filesystem::remove(shot);
    return s;
}

// The screen's lines, without the blank ones at the end.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
}

// Removes the blank rows below the last line but keeps one newline, because Lines ends every line
// with one: "C:\>" followed by three newlines becomes "C:\>" followed by one.
std::string Top(const std::string& screen) {
    std::string s = screen;
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\n\n") == 0) s.pop_back();
    return s;
}

// Sets a host file's change time to a fixed local time, so DIR's line is known.
void Stamp(const TempFolder& f, const char* rel) {
    // Years count from 1900 and months from 0, so this is 7 March 1994, 15:04, which DIR prints as
    // 03-07-94 and 3:04p. The -1 lets mktime work out daylight saving, so the local hour holds in
    // any time zone.
    std::tm t{};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_isdst = -1;
    utimbuf times{std::mktime(&t), std::mktime(&t)};
    ::utime(f.path(rel).c_str(), &times);
}

TEST(Shell, CommandsShowWhatDosHas) {
    // The expected screens hold the typed lines as well as the output, and a blank line comes
    // before each new prompt. DIR counts directories, and also the . and .. entries, as files: SUB
    // with its single batch file gives 3.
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
                "C:\\>d:", "Invalid drive", "", "C:\\>set novalue", "Syntax error",
                "", "C:\\>"})},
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
         {"showargs one \"two words\"", "SHOWARGS.EXE", "c:\\sub\\showargs x"},
         Lines({"C:\\>showargs one \"two words\"", "[C:\\SHOWARGS.EXE][one][two words]", "",
                "C:\\>SHOWARGS.EXE", "[C:\\SHOWARGS.EXE]", "", "C:\\>c:\\sub\\showargs x",
                "[C:\\SUB\\SHOWARGS.EXE][x]", "", "C:\\>"})},
        {"batch files",
         {"greet world", "sub\\deep"},
         Lines({"C:\\>greet world", "", "C:\\>echo hello world from greet",
                "hello world from greet", "", "C:\\>sub\\deep", "deep down", "", "C:\\>"})},
        {"dir",
         {"dir", "dir sub"},
         Lines({"C:\\>dir",
                "",
                " Volume in drive C has no label",
                " Directory of C:\\",
                "",
                "GREET    BAT         23 03-07-94   3:04p",
                "NOTES    TXT         32 03-07-94   3:04p",
                "SUB          <DIR>      03-07-94   3:04p",
                "        3 file(s)             55 bytes",
                "",
                "C:\\>dir sub",
                "",
                " Volume in drive C has no label",
                " Directory of C:\\SUB",
                "",
                ".            <DIR>",
                "..           <DIR>",
                "DEEP     BAT         27 03-07-94   3:04p",
                "        3 file(s)             27 bytes",
                "",
                "C:\\>"})},
        {"dir with a pattern",
         {"dir *.bat", "dir *.xyz"},
         Lines({"C:\\>dir *.bat", "", " Volume in drive C has no label", " Directory of C:\\", "",
                "GREET    BAT         23 03-07-94   3:04p",
                "        1 file(s)             23 bytes", "", "C:\\>dir *.xyz", "",
                " Volume in drive C has no label", " Directory of C:\\", "", "File not found", "",
                "C:\\>"})},
    };
    for (const auto& c : cases) {
        TempFolder drive;
        // The byte 1Ah ends the text for TYPE, so "hidden" must not appear, yet DIR counts it: 12
        // + 13 + 1 + 6 = 32 bytes.
        drive.Put("NOTES.TXT", "first line\r\nsecond line\r\n\x1Ahidden");
        // For "greet world", %1 becomes world and %0 the name as typed, greet. Echo is on, so the
        // expanded line is shown before its output.
        drive.Put("GREET.BAT", "echo hello %1 from %0\r\n");
        drive.Put("SUB/DEEP.BAT", "@echo off\r\necho deep down\r\n");
        // Stamping comes after all the files are made, because creating a file in SUB changes that
        // folder's own time.
        for (const char* f : {"NOTES.TXT", "GREET.BAT", "SUB/DEEP.BAT", "SUB"}) Stamp(drive, f);
        Session s = RunLines(drive, c.lines);
        EXPECT_EQ(s.code, 0) << c.what << "\n" << s.err;
        EXPECT_EQ(Top(s.screen), c.screen) << c.what;
    }
}

TEST(Shell, ClsAndAutoexecAndMem) {
    TempFolder drive;
    drive.Put("AUTOEXEC.BAT", "@echo off\r\nset where=autoexec\r\necho started by %where%\r\n");
    // CLS must remove both the line from AUTOEXEC.BAT and the first echo, and the next prompt
    // stands on the top row without a blank line before it.
    Session s = RunLines(drive, {"echo one", "cls", "echo after cls"});
    EXPECT_EQ(Top(s.screen), Lines({"C:\\>echo after cls", "after cls", "", "C:\\>"}));

    // A second session on the same drive runs AUTOEXEC.BAT again. SET stores the name in capitals
    // but leaves the value as written, hence WHERE=autoexec.
    s = RunLines(drive, {"echo %where%", "set"});
    EXPECT_NE(s.screen.find("started by autoexec\n"), std::string::npos) << s.screen;
    EXPECT_NE(s.screen.find("WHERE=autoexec\n"), std::string::npos) << s.screen;

    // MEM lists the chain: the primary shell, this shell and its environment,
    // and the free rest; the largest free block is the last one.
    s = RunLines(drive, {"mem"});
    EXPECT_NE(s.screen.find("Segment   Size      Owner     Type\n"), std::string::npos) << s.screen;
    EXPECT_NE(s.screen.find("COMMAND   program\n"), std::string::npos) << s.screen;
    EXPECT_NE(s.screen.find("COMMAND   environment\n"), std::string::npos) << s.screen;
    // The newline in the search text ties the match to a row of the table that ends in "free"; the
    // summary line, where "block" follows the word, does not fit.
    size_t free = s.screen.find(" free\n");
    ASSERT_NE(free, std::string::npos) << s.screen;
    EXPECT_NE(s.screen.find("bytes in the largest free block"), std::string::npos);
}

}  // namespace
