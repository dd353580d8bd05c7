// The command interpreter's loop: the prompt, reading and splitting a command
// line, choosing the internal command or running a program by exec (or a
// batch file), Ctrl-C at the prompt, and the DOS calls the parts share.
#include "shell/command.h"

#include <algorithm>

#include "platform/pc.h"
#include "shell/shell.h"

namespace shell {

using platform::FarPtr;
using platform::Regs;

// Changes only the ASCII letters a to z; other bytes pass unchanged, whatever the locale.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The result is a view into the caller's text, so that text must live as long as the result is
// used.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    std::string word;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            // The test for an empty word makes a run of blanks count as one and drops leading
            // blanks.
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

std::string Grouped(uint32_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in 1234567
        // before the 2 and the 5, giving 1,234,567. The test on i keeps one from the front.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Padded(std::string s, size_t width, bool right) {
    // Text that is too long is returned whole, so a wide value shifts its column but loses
    // nothing.
    if (s.size() >= width) return s;
    std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

std::string BaseName(std::string_view path) {
    // Cuts at the same place as DirectoryPart, so the two results joined give the path again:
    // "C:\A\B.TXT" splits into "C:\A\" and "B.TXT", and "C:X" into "C:" and "X".
    size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string DirectoryPart(std::string_view path) {
    size_t cut = path.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? "" : path.substr(0, cut + 1));
}

// Builds a new name from an old one and a pattern, with stem and extension worked out apart:
// "ABC.TXT" with "X?Z.*" gives "XBZ.TXT", and "README.TXT" with "*.BAK" gives "README.BAK".
std::string ApplyPattern(std::string_view name, std::string_view pattern) {
    auto split = [](std::string_view s) {
        size_t dot = s.find('.');
        return std::pair{s.substr(0, dot),
                         dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1)};
    };
    auto part = [](std::string_view from, std::string_view pat) {
        std::string out;
        for (size_t i = 0; i < pat.size(); ++i) {
            if (pat[i] == '*') {
                // A star takes the rest of the name from its own position, not from the start, and
                // whatever follows it in this part of the pattern is ignored.
                if (i < from.size()) out += from.substr(i);
                break;
            }
            if (pat[i] == '?') {
                // A question mark past the end of the name adds nothing, so short names aren't
                // padded.
                if (i < from.size()) out += from[i];
            } else {
                out += pat[i];
            }
        }
        return out;
    };
    auto [stem, ext] = split(name);
    auto [patStem, patExt] = split(pattern);
    std::string out = part(stem, patStem);
    std::string outExt = part(ext, patExt);
    // The dot is added only with an extension behind it, so a name never ends in a bare dot from
    // here.
    if (!outExt.empty()) out += "." + outExt;
    return out;
}

// ---- DOS and BIOS --------------------------------------------------------------

Regs Shell::Dos(Regs r) {
    // The registers come in by value: the interrupt changes this copy, which goes back as the
    // result. A caller that needs the answer must use the return value, as its own set stays as it
    // was.
    m_.Int(0x21, r);
    return r;
}

Regs Shell::DosOnPath(Regs r, std::string_view path) {
    // Every path goes through the one buffer at kPath, which CurrentDirectory also fills, so its
    // contents last only until the next such call.
    PutString(kPath, path);
    r.ds = seg_;
    r.dx = kPath;
    return Dos(r);
}

std::optional<uint16_t> Shell::OpenForReading(std::string_view path) {
    Regs open;
    open.ax = 0x3D00;
    open = DosOnPath(open, path);
    if (open.carry()) {
        // On failure AX is the error code and not a handle. The message is printed here, so
        // callers need only give up. On success the caller owns the handle and ends it with Close.
        DosErrorMessage(open.ax);
        return std::nullopt;
    }
    return open.ax;
}

void Shell::PutString(uint16_t off, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        m_.Write8(seg_, static_cast<uint16_t>(off + i), static_cast<uint8_t>(s[i]));
    }
    m_.Write8(seg_, static_cast<uint16_t>(off + s.size()), 0);
}

std::string Shell::GetString(uint16_t seg, uint16_t off, size_t max) const {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        auto c = static_cast<char>(m_.memory.Read8(seg, static_cast<uint16_t>(off + i)));
        // Stops at a zero or after max characters, whichever is first; names in memory control
        // blocks may fill all 8 bytes with no zero behind them.
        if (c == '\0') break;
        s += c;
    }
    return s;
}

// Console output through handle 1, in pieces the transfer buffer holds.
void Shell::Print(std::string_view text) {
    while (!text.empty()) {
        // The transfer buffer is the one ReadTransfer fills, so data read from a file must be used
        // or written out before anything is printed.
        size_t n = std::min<size_t>(text.size(), kTransferSize);
        for (size_t i = 0; i < n; ++i) {
            m_.Write8(seg_, static_cast<uint16_t>(kTransfer + i), static_cast<uint8_t>(text[i]));
        }
        WriteTransfer(1, static_cast<uint16_t>(n));
        text.remove_prefix(n);
    }
}

// A read (3Fh) or write (40h) of count bytes through the transfer buffer.
Regs Shell::Transfer(uint8_t function, uint16_t handle, uint16_t count) {
    // DOS returns the number of bytes moved in AX, or sets carry and puts an error code there. A
    // read of 0 bytes without carry means the end of the file.
    Regs r;
    r.set_ah(function);
    r.bx = handle;
    r.cx = count;
    r.ds = seg_;
    r.dx = kTransfer;
    return Dos(r);
}

Regs Shell::ReadTransfer(uint16_t handle) {
    return Transfer(0x3F, handle, kTransferSize);
}

Regs Shell::WriteTransfer(uint16_t handle, uint16_t count) {
    return Transfer(0x40, handle, count);
}

void Shell::Close(uint16_t handle) {
    Regs c;
    c.set_ah(0x3E);
    c.bx = handle;
    Dos(c);
}

std::string Shell::ReadLine() {
    // Function 0Ah wants the buffer's capacity in its first byte. It puts the length, without the
    // CR, in the second, and the text starts at the third.
    m_.Write8(seg_, kLineBuffer, kLineCapacity);
    Regs r;
    r.set_ah(0x0A);
    r.ds = seg_;
    r.dx = kLineBuffer;
    Dos(r);
    uint8_t count = m_.memory.Read8(seg_, kLineBuffer + 1);
    std::string line;
    for (uint16_t i = 0; i < count; ++i) {
        line +=
            static_cast<char>(m_.memory.Read8(seg_, static_cast<uint16_t>(kLineBuffer + 2 + i)));
    }
    Print("\n");  // 0Ah echoed the CR
    return line;
}

uint8_t Shell::ReadKey() {
    Regs r;
    r.set_ah(0x08);
    const uint8_t c = Dos(r).al();
    // A zero announces an extended key such as F1, whose scan code comes with a second call. Left
    // unread, it would turn up as the next key.
    if (c == 0) Dos(r);  // the scan code
    return c;
}

std::string Shell::CurrentDirectory() {
    Regs r;
    r.set_ah(0x47);
    r.set_dl(0);
    r.ds = seg_;
    r.si = kPath;
    r = Dos(r);
    // Function 47h gives the path without drive or leading backslash, so the root comes back as an
    // empty string and shows as "C:\".
    return "C:\\" + GetString(seg_, kPath, 64);
}

std::optional<uint8_t> Shell::Attributes(const std::string& path) {
    Regs r;
    r.ax = 0x4300;
    r = DosOnPath(r, path);
    if (r.carry()) return std::nullopt;
    return static_cast<uint8_t>(r.cx);
}

bool Shell::IsDirectory(const std::string& path) {
    std::string p(path);
    // These forms are directories by definition, and the root has no directory entry whose
    // attributes could be asked for, so they are answered without DOS.
    if (p == "\\" || Upper(p) == "C:\\" || Upper(p) == "C:" || p == "." || p == "..") return true;
    std::optional<uint8_t> a = Attributes(p);
    return a && (*a & kDirectory) != 0;
}

// Collects every match before returning, because the state of the search lives in the DTA that Run
// set up: a caller can then delete or open files, or search again, without upsetting it. The error
// is written only on failure, so the caller must give it a starting value.
std::vector<std::string> Shell::Find(const std::string& pattern, uint8_t attributes,
                                     uint16_t* error) {
    std::vector<std::string> names;
    Regs r;
    r.set_ah(0x4E);
    r.cx = attributes;
    r = DosOnPath(r, pattern);
    if (r.carry()) {
        if (error != nullptr) *error = r.ax;
        return names;
    }
    do {
        // In the DTA the attribute of the match is at offset 21 and its name, up to 12 characters
        // and a zero, at offset 30.
        const uint8_t attr = m_.memory.Read8(seg_, kDta + 21);
        std::string name = GetString(seg_, kDta + 30, 13);
        // DOS returns plain files along with directories; a directory is kept only if the caller
        // asked for them.
        if ((attr & kDirectory) == 0 || (attributes & kDirectory) != 0) names.push_back(name);
        Regs next;
        next.set_ah(0x4F);
        r = Dos(next);
    } while (!r.carry());
    // Reached with no names when all matches were directories that weren't wanted; the caller then
    // sees the same error as for no match.
    if (names.empty() && error != nullptr) *error = kFileNotFound;
    return names;
}

void Shell::DosErrorMessage(uint16_t error) {
    switch (error) {
        case kFileNotFound:
            PrintLine("File not found");
            return;
        case kPathNotFound:
            PrintLine("Path not found");
            return;
        case kAccessDenied:
            PrintLine("Access denied");
            return;
        case kNoMemory:
            PrintLine("Program too big to fit in memory");
            return;
        case kBadFormat:
            PrintLine("Cannot execute: not a program of this PC");
            return;
        default:
            PrintLine("Error " + std::to_string(error));
            return;
    }
}

// Int 23h while the shell is the current process. At the prompt DOS has
// echoed ^C and reads the line again: the prompt goes in front of it. Anywhere
// else (PAUSE, a batch file) the batch files stop. In a program the shell ran,
// the program ends.
void Shell::OnBreak(Regs& r) {
    Regs current;
    current.set_ah(0x62);
    // The current PSP tells whose Ctrl-C this is. Carry set on return makes DOS end the running
    // program, and carry clear lets the shell go on.
    const bool ours = Dos(current).bx == psp_;
    r.set_carry(!ours);
    if (!ours) return;
    if (atPrompt_) {
        if (echo_) Prompt();
    } else {
        // Execute does nothing while this is set, which is how nested batch files stop. Run clears
        // it once the next line has been read.
        broken_ = true;
    }
}

// ---- the loop ------------------------------------------------------------------

void Shell::Prompt() {
    Print(CurrentDirectory() + ">");
}

int Shell::Run(int argc, char** argv) {
    Regs who;
    who.set_ah(0x62);
    psp_ = Dos(who).bx;
    // The shell's buffers are offsets in the segment right after its PSP, so seg_ must be set
    // before any call that prints or passes a path.
    seg_ = static_cast<uint16_t>(psp_ + platform::psp::kParagraphs);
    for (uint16_t i = 0; i < 16; ++i) m_.Write8(seg_, static_cast<uint16_t>(kBlankFcb + i), 0);
    // Byte 0, the drive, stays 0 for the default; the 11 bytes after it are name and extension,
    // blank when filled with spaces.
    for (uint16_t i = 1; i <= 11; ++i) m_.Write8(seg_, static_cast<uint16_t>(kBlankFcb + i), ' ');
    Regs dta;
    // The default DTA lies in the PSP over the command tail; Find reads its matches from kDta and
    // depends on this move.
    dta.set_ah(0x1A);
    dta.ds = seg_;
    dta.dx = kDta;
    Dos(dta);
    FarPtr onBreak = m_.RegisterHandler([this](Regs& r) { OnBreak(r); });
    Regs vector;
    vector.ax = 0x2523;
    vector.ds = onBreak.seg;
    vector.dx = onBreak.off;
    Dos(vector);

    // One command and its exit code.
    if (argc >= 2 && Upper(argv[1]) == "/C") {
        std::string command;
        for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " " : "") + argv[i];
        Execute(command, 0);
        // The code is that of the last program run; internal commands leave it alone, and EXIT
        // makes it 0.
        return exit_ ? 0 : errorLevel_;
    }
    if (std::optional<uint8_t> a = Attributes("C:\\AUTOEXEC.BAT"); a && (*a & kDirectory) == 0) {
        RunBatch("C:\\AUTOEXEC.BAT", {"C:\\AUTOEXEC.BAT"}, 1);
        echo_ = true;  // a batch file's ECHO OFF ends with it
    }
    while (!exit_) {
        if (echo_) Prompt();
        atPrompt_ = true;
        std::string line = ReadLine();
        // Cleared before the command runs, so that Ctrl-C during it stops the batch files instead
        // of showing a prompt.
        atPrompt_ = false;
        broken_ = false;
        if (Trim(line).empty()) continue;
        cleared_ = false;
        Execute(line, 0);
        // Sets the output apart from the next prompt; left out when there is no prompt or when CLS
        // has just emptied the screen.
        if (!exit_ && echo_ && !cleared_) Print("\r\n");
    }
    return 0;
}

// The depth is 0 for a line from the prompt or /C and grows by one with each batch file; IF and
// CALL pass it on.
void Shell::Execute(std::string_view rawLine, int depth) {
    std::string_view line = Trim(rawLine);
    if (!line.empty() && line.front() == '@') line = Trim(line.substr(1));
    if (line.empty() || broken_) return;
    // The command word ends at a blank, or before ".\/" after an internal
    // command's name ("CD..", "ECHO.", "CD\").
    size_t end = line.find_first_of(" \t");
    std::string word(line.substr(0, end));
    std::string_view args = end == std::string_view::npos ? "" : Trim(line.substr(end));
    bool dotted = false;
    // args may point into this string until the command has run, so it has to outlive the loop
    // below.
    std::string joined;
    for (const char* internal :
         {"CD", "CHDIR", "ECHO", "DIR", "TYPE", "MD", "MKDIR", "RD", "RMDIR"}) {
        std::string up = Upper(word);
        size_t n = std::string_view(internal).size();
        // The length test comes first so that up[n] exists. "CDX" is not split, as X is none of
        // the three marks, while "CD..\X" becomes CD with "..\X".
        if (up.size() <= n || up.compare(0, n, internal) != 0 ||
            std::string_view(".\\/").find(up[n]) == std::string_view::npos) {
            continue;
        }
        std::string rest = word.substr(n);
        dotted = rest[0] == '.' && std::string_view(internal) == "ECHO";
        // ECHO's dot is only a mark and goes; the dots of "CD.." are the argument and stay.
        // "ECHO.hi there" thus prints "hi there".
        if (dotted) rest.erase(0, 1);
        joined = rest + (args.empty() || rest.empty() ? "" : " ") + std::string(args);
        args = joined;
        word.resize(n);
        break;
    }
    const std::string cmd = Upper(word);
    if (cmd == "DIR") return Dir(args);
    if (cmd == "TYPE") return Type(args);
    if (cmd == "CD" || cmd == "CHDIR") return Cd(args);
    if (cmd == "CLS") return Cls();
    if (cmd == "MEM") return Mem();
    if (cmd == "SET") return Set(args);
    if (cmd == "PATH") return Path(args);
    if (cmd == "ECHO") return Echo(args, dotted);
    if (cmd == "COPY") return Copy(args);
    if (cmd == "DEL" || cmd == "ERASE") return Delete(args);
    if (cmd == "REN" || cmd == "RENAME") return Rename(args);
    if (cmd == "MD" || cmd == "MKDIR") return MakeDir(args);
    if (cmd == "RD" || cmd == "RMDIR") return RemoveDir(args);
    if (cmd == "VER") return Ver();
    if (cmd == "DATE") return Date(args);
    if (cmd == "TIME") return Time(args);
    if (cmd == "PAUSE") return Pause();
    if (cmd == "IF") return If(args, depth);
    if (cmd == "GOTO") return Goto(args);
    if (cmd == "SHIFT") return Shift();
    if (cmd == "CALL") return Call(args, depth);
    if (cmd == "REM") return;
    if (cmd == "EXIT") {
        exit_ = true;
        return;
    }
    if (cmd.size() == 2 && cmd[1] == ':') {
        if (cmd[0] != 'C') PrintLine("Invalid drive");
        return;
    }
    // False means only that no file was found; a program that was found but couldn't start has
    // already had its message.
    if (!RunProgram(word, args, depth, false)) PrintLine("Bad command or file name");
}

// ---- programs ------------------------------------------------------------------

bool Shell::RunProgram(const std::string& name, std::string_view args, int depth, bool call) {
    std::optional<std::string> found = FindCommand(name);
    if (!found) return false;
    const std::string& path = *found;
    // FindCommand puts the name in capitals, so comparing with ".BAT" is enough.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".BAT") == 0) {
        std::vector<std::string> words = Words(args);
        words.insert(words.begin(), name);  // %0 as typed
        const bool echo = echo_;
        // A batch file named in a batch file without CALL takes its place.
        if (!call && !batches_.empty()) batches_.back()->done = true;
        RunBatch(path, words, depth + 1);
        // Back at the prompt, ECHO OFF from the batch file is undone; in a nested one it carries
        // over to the caller.
        if (depth == 0) echo_ = echo;
        return true;
    }
    // The tail: a blank, the arguments, a CR.
    std::string tail = args.empty() ? "" : " " + std::string(args);
    // With the length byte in front and the CR behind, 126 characters fill the 128 bytes a PSP has
    // for the tail. The length leaves out the CR: "NOTE A.TXT" passes " A.TXT" with length 6.
    tail.resize(std::min<size_t>(tail.size(), 126));
    m_.Write8(seg_, kTail, static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) {
        m_.Write8(seg_, static_cast<uint16_t>(kTail + 1 + i), static_cast<uint8_t>(tail[i]));
    }
    m_.Write8(seg_, static_cast<uint16_t>(kTail + 1 + tail.size()), '\r');
    // Exec's parameter block: environment segment 0 gives the program a copy of the shell's, then
    // come far pointers, offset first, to the tail and the two FCBs.
    const uint16_t block[7] = {0, kTail, seg_, kBlankFcb, seg_, kBlankFcb, seg_};
    for (uint16_t i = 0; i < 7; ++i) {
        m_.Write16(seg_, static_cast<uint16_t>(kExecBlock + 2 * i), block[i]);
    }
    Regs r;
    r.ax = 0x4B00;
    r.es = seg_;
    r.bx = kExecBlock;
    r = DosOnPath(r, path);
    if (r.carry()) {
        DosErrorMessage(r.ax);
        return true;
    }
    Regs code;
    code.set_ah(0x4D);
    // DOS hands out the exit code only once, so it is kept for later use.
    errorLevel_ = Dos(code).al();
    return true;
}

// The file a command names, as DOS's shell looks for it: with a directory only
// there, else in the current directory and then in each PATH directory; a
// name without an extension as NAME.COM, NAME.EXE, then NAME.BAT.
std::optional<std::string> Shell::FindCommand(const std::string& name) {
    const std::string upper = Upper(name);
    const std::string base = BaseName(upper);
    if (base.empty()) return std::nullopt;
    std::vector<std::string> names;
    if (size_t dot = base.find('.'); dot == std::string::npos) {
        for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(upper + ext);
    } else {
        const std::string ext = base.substr(dot);
        // The extension counts from the first dot, so "A.B.COM" is refused as well as "NOTE.TXT".
        if (ext != ".COM" && ext != ".EXE" && ext != ".BAT") return std::nullopt;
        names.push_back(upper);
    }
    auto isFile = [&](const std::string& p) {
        std::optional<uint8_t> a = Attributes(p);
        return a && (*a & kDirectory) == 0;
    };
    // All extensions are tried here before PATH is, so a NAME.BAT in the current directory wins
    // over a NAME.COM elsewhere.
    for (const std::string& n : names) {
        if (isFile(n)) return n;
    }
    if (upper.find_first_of("\\:") != std::string::npos) return std::nullopt;
    std::string path = GetVariable("PATH").value_or("");
    size_t from = 0;
    while (from <= path.size()) {
        size_t semi = path.find(';', from);
        std::string dir(Trim(std::string_view(path).substr(from, semi - from)));
        // After the last entry this steps past the end of the text, which ends the loop; an entry
        // count of one needs no semicolon.
        from = semi == std::string::npos ? path.size() + 1 : semi + 1;
        if (dir.empty()) continue;
        if (dir.back() != '\\') dir += '\\';
        for (const std::string& n : names) {
            if (isFile(dir + n)) return dir + n;
        }
    }
    return std::nullopt;
}

int CommandMain(platform::Machine& machine, int argc, char** argv) {
    Shell s(platform::PcOf(machine));
    return s.Run(argc, argv);
}

}  // namespace shell
