// The command interpreter: its loop, the internal commands, batch files and
// running programs by exec. Its buffers live in its own image, after the
// slots that the handlers it registers take at the image's start.
#include "shell/command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

using platform::FarPtr;
using platform::Machine;
using platform::Memory;
using platform::Regs;

// Offsets in the shell's image (the paragraph after its PSP).
constexpr uint16_t kLineBuffer = 0x0200;  // int 21h 0Ah: capacity, count, characters
constexpr uint16_t kPath = 0x0300;        // ASCIIZ names for DOS
constexpr uint16_t kDta = 0x0380;         // search results
constexpr uint16_t kExecBlock = 0x03B0;   // 4B00h's parameter block
constexpr uint16_t kBlankFcb = 0x03C0;
constexpr uint16_t kTail = 0x0400;      // length, characters, CR
constexpr uint16_t kTransfer = 0x0500;  // file reads and console writes
constexpr uint16_t kTransferSize = 0x0400;
constexpr uint8_t kLineCapacity = 128;
constexpr int kBatchDepth = 8;

// DOS error codes the messages tell apart.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint8_t kDirectory = 0x10;

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// 1234567 -> "1,234,567", as DIR and MEM print sizes.
std::string Grouped(uint32_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Padded(std::string s, size_t width, bool right = false) {
    if (s.size() >= width) return s;
    std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

class Shell {
  public:
    explicit Shell(Machine& m) : m_(m) {}
    int Run(int argc, char** argv);

  private:
    // DOS and BIOS.
    Regs Dos(Regs r) {
        m_.Int(0x21, r);
        return r;
    }
    void Print(std::string_view text);
    void PrintLine(std::string_view text) {
        Print(text);
        Print("\r\n");
    }
    std::string ReadLine();
    void PutString(uint16_t off, std::string_view s);
    std::string GetString(uint16_t seg, uint16_t off, size_t max) const;
    std::string CurrentDirectory();
    std::optional<uint8_t> Attributes(const std::string& path);

    // The environment block: strings, then 0001h and the program's path.
    std::vector<std::string> Environment() const;
    bool SetEnvironment(const std::vector<std::string>& strings);
    std::optional<std::string> GetVariable(std::string_view name) const;
    bool SetVariable(const std::string& name, std::string_view value);

    void Prompt();
    void Execute(std::string_view line, int depth);
    bool RunBatch(const std::string& path, const std::vector<std::string>& args, int depth);
    bool RunProgram(const std::string& name, std::string_view args, int depth);
    std::optional<std::string> FindBatch(const std::string& name);

    void Dir(std::string_view args);
    void Type(std::string_view args);
    void Cd(std::string_view args);
    void Cls();
    void Mem();
    void Set(std::string_view args);
    void Path(std::string_view args);
    void Echo(std::string_view args, bool dotted);
    void DosErrorMessage(uint16_t error);

    Machine& m_;
    uint16_t psp_ = 0;
    uint16_t seg_ = 0;  // the image
    bool echo_ = true;
    bool exit_ = false;
    bool cleared_ = false;  // CLS ran: the prompt goes on the top line
};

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
        if (c == '\0') break;
        s += c;
    }
    return s;
}

// Console output through handle 1, in pieces the transfer buffer holds.
void Shell::Print(std::string_view text) {
    while (!text.empty()) {
        size_t n = std::min<size_t>(text.size(), kTransferSize);
        for (size_t i = 0; i < n; ++i) {
            m_.Write8(seg_, static_cast<uint16_t>(kTransfer + i), static_cast<uint8_t>(text[i]));
        }
        Regs r;
        r.set_ah(0x40);
        r.bx = 1;
        r.cx = static_cast<uint16_t>(n);
        r.ds = seg_;
        r.dx = kTransfer;
        Dos(r);
        text.remove_prefix(n);
    }
}

std::string Shell::ReadLine() {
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

std::string Shell::CurrentDirectory() {
    Regs r;
    r.set_ah(0x47);
    r.set_dl(0);
    r.ds = seg_;
    r.si = kPath;
    r = Dos(r);
    return "C:\\" + GetString(seg_, kPath, 64);
}

std::optional<uint8_t> Shell::Attributes(const std::string& path) {
    PutString(kPath, path);
    Regs r;
    r.ax = 0x4300;
    r.ds = seg_;
    r.dx = kPath;
    r = Dos(r);
    if (r.carry()) return std::nullopt;
    return static_cast<uint8_t>(r.cx);
}

// ---- environment ---------------------------------------------------------------

std::vector<std::string> Shell::Environment() const {
    uint16_t env = m_.memory.Read16(psp_, platform::psp::kEnvironment);
    std::vector<std::string> out;
    if (env == 0) return out;
    uint16_t off = 0;
    for (;;) {
        std::string s = GetString(env, off, 0x8000);
        if (s.empty()) break;
        off = static_cast<uint16_t>(off + s.size() + 1);
        out.push_back(std::move(s));
    }
    return out;
}

// Rewrites the block in place, keeping the program's path after the strings.
// False when the block is too small ("Out of environment space").
bool Shell::SetEnvironment(const std::vector<std::string>& strings) {
    uint16_t env = m_.memory.Read16(psp_, platform::psp::kEnvironment);
    if (env == 0) return false;
    uint16_t off = 0;
    for (;;) {
        std::string s = GetString(env, off, 0x8000);
        off = static_cast<uint16_t>(off + s.size() + 1);
        if (s.empty()) break;
    }
    std::string program = GetString(env, static_cast<uint16_t>(off + 2), 128);
    const std::string block = platform::EncodeEnvironment(strings, program);
    const uint32_t room = uint32_t{m_.memory.Read16(static_cast<uint16_t>(env - 1), 3)} * 16;
    if (block.size() > room) return false;
    for (size_t i = 0; i < block.size(); ++i) {
        m_.Write8(env, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
    }
    return true;
}

std::optional<std::string> Shell::GetVariable(std::string_view name) const {
    std::string key = Upper(name) + "=";
    for (const std::string& s : Environment()) {
        if (s.compare(0, key.size(), key) == 0) return s.substr(key.size());
    }
    return std::nullopt;
}

bool Shell::SetVariable(const std::string& name, std::string_view value) {
    std::string key = Upper(name) + "=";
    std::vector<std::string> strings = Environment();
    std::erase_if(strings,
                  [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
    if (!value.empty()) strings.push_back(key + std::string(value));
    return SetEnvironment(strings);
}

// ---- the loop ------------------------------------------------------------------

void Shell::Prompt() {
    Print(CurrentDirectory() + ">");
}

int Shell::Run(int argc, char** argv) {
    Regs who;
    who.set_ah(0x62);
    psp_ = Dos(who).bx;
    seg_ = static_cast<uint16_t>(psp_ + platform::psp::kParagraphs);
    for (uint16_t i = 0; i < 16; ++i) m_.Write8(seg_, static_cast<uint16_t>(kBlankFcb + i), 0);
    for (uint16_t i = 1; i <= 11; ++i) m_.Write8(seg_, static_cast<uint16_t>(kBlankFcb + i), ' ');
    Regs dta;
    dta.set_ah(0x1A);
    dta.ds = seg_;
    dta.dx = kDta;
    Dos(dta);
    // Ctrl-C at the shell's own input starts the line again; in a program the
    // shell ran, it ends that program.
    FarPtr onBreak = m_.RegisterHandler([this](Regs& r) {
        Regs current;
        current.set_ah(0x62);
        r.set_carry(Dos(current).bx != psp_);
    });
    Regs vector;
    vector.ax = 0x2523;
    vector.ds = onBreak.seg;
    vector.dx = onBreak.off;
    Dos(vector);

    if (argc >= 2 && Upper(argv[1]) == "/C") {
        std::string command;
        for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " " : "") + argv[i];
        Execute(command, 0);
        return 0;
    }
    if (std::optional<uint8_t> a = Attributes("C:\\AUTOEXEC.BAT"); a && (*a & kDirectory) == 0) {
        RunBatch("C:\\AUTOEXEC.BAT", {"C:\\AUTOEXEC.BAT"}, 1);
        echo_ = true;  // a batch file's ECHO OFF ends with it
    }
    while (!exit_) {
        if (echo_) Prompt();
        std::string line = ReadLine();
        if (Trim(line).empty()) continue;
        cleared_ = false;
        Execute(line, 0);
        if (!exit_ && echo_ && !cleared_) Print("\r\n");
    }
    return 0;
}

void Shell::Execute(std::string_view rawLine, int depth) {
    std::string_view line = Trim(rawLine);
    if (!line.empty() && line.front() == '@') line = Trim(line.substr(1));
    if (line.empty()) return;
    // The command word ends at a blank, or before ".\/" after an internal
    // command's name ("CD..", "ECHO.", "CD\").
    size_t end = line.find_first_of(" \t");
    std::string word(line.substr(0, end));
    std::string_view args = end == std::string_view::npos ? "" : Trim(line.substr(end));
    bool dotted = false;
    std::string joined;
    for (const char* internal : {"CD", "CHDIR", "ECHO", "DIR", "TYPE"}) {
        std::string up = Upper(word);
        size_t n = std::string_view(internal).size();
        if (up.size() <= n || up.compare(0, n, internal) != 0 ||
            std::string_view(".\\/").find(up[n]) == std::string_view::npos) {
            continue;
        }
        std::string rest = word.substr(n);
        dotted = rest[0] == '.' && std::string_view(internal) == "ECHO";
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
    if (cmd == "REM") return;
    if (cmd == "EXIT") {
        exit_ = true;
        return;
    }
    if (cmd.size() == 2 && cmd[1] == ':') {
        if (cmd[0] != 'C') PrintLine("Invalid drive");
        return;
    }
    if (!RunProgram(word, args, depth)) PrintLine("Bad command or file name");
}

// ---- programs and batch files ----------------------------------------------------

bool Shell::RunProgram(const std::string& name, std::string_view args, int depth) {
    std::string upper = Upper(name);
    size_t slash = upper.find_last_of("\\:");
    std::string base = slash == std::string::npos ? upper : upper.substr(slash + 1);
    bool batch = base.size() > 4 && base.compare(base.size() - 4, 4, ".BAT") == 0;
    if (!batch) {
        // The tail: a blank, the arguments, a CR.
        std::string tail = args.empty() ? "" : " " + std::string(args);
        tail.resize(std::min<size_t>(tail.size(), 126));
        m_.Write8(seg_, kTail, static_cast<uint8_t>(tail.size()));
        for (size_t i = 0; i < tail.size(); ++i) {
            m_.Write8(seg_, static_cast<uint16_t>(kTail + 1 + i), static_cast<uint8_t>(tail[i]));
        }
        m_.Write8(seg_, static_cast<uint16_t>(kTail + 1 + tail.size()), '\r');
        const uint16_t block[7] = {0, kTail, seg_, kBlankFcb, seg_, kBlankFcb, seg_};
        for (uint16_t i = 0; i < 7; ++i) {
            m_.Write16(seg_, static_cast<uint16_t>(kExecBlock + 2 * i), block[i]);
        }
        PutString(kPath, upper);
        Regs r;
        r.ax = 0x4B00;
        r.ds = seg_;
        r.dx = kPath;
        r.es = seg_;
        r.bx = kExecBlock;
        r = Dos(r);
        if (!r.carry()) return true;
        if (r.ax != kFileNotFound) {
            DosErrorMessage(r.ax);
            return true;
        }
    }
    std::optional<std::string> path = FindBatch(upper);
    if (!path) return false;
    std::vector<std::string> words{name};  // %0 as typed
    std::string word;
    for (char c : args) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    const bool echo = echo_;
    RunBatch(*path, words, depth + 1);
    if (depth == 0) echo_ = echo;
    return true;
}

// NAME or NAME.BAT as given, else in each PATH directory when NAME has no directory.
std::optional<std::string> Shell::FindBatch(const std::string& name) {
    std::string file = name;
    size_t slash = file.find_last_of("\\:");
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (base.find('.') == std::string::npos) file += ".BAT";
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".BAT") != 0) return std::nullopt;
    auto isFile = [&](const std::string& p) {
        std::optional<uint8_t> a = Attributes(p);
        return a && (*a & kDirectory) == 0;
    };
    if (isFile(file)) return file;
    if (slash != std::string::npos) return std::nullopt;
    std::string path = GetVariable("PATH").value_or("");
    size_t from = 0;
    while (from <= path.size()) {
        size_t semi = path.find(';', from);
        std::string dir(Trim(std::string_view(path).substr(from, semi - from)));
        from = semi == std::string::npos ? path.size() + 1 : semi + 1;
        if (dir.empty()) continue;
        if (dir.back() != '\\') dir += '\\';
        if (isFile(dir + file)) return dir + file;
    }
    return std::nullopt;
}

bool Shell::RunBatch(const std::string& path, const std::vector<std::string>& args, int depth) {
    if (depth > kBatchDepth) {
        PrintLine("Batch files nested too deeply");
        return true;
    }
    PutString(kPath, path);
    Regs open;
    open.ax = 0x3D00;
    open.ds = seg_;
    open.dx = kPath;
    open = Dos(open);
    if (open.carry()) {
        DosErrorMessage(open.ax);
        return true;
    }
    const uint16_t handle = open.ax;
    std::string text;
    for (;;) {
        Regs r;
        r.set_ah(0x3F);
        r.bx = handle;
        r.cx = kTransferSize;
        r.ds = seg_;
        r.dx = kTransfer;
        r = Dos(r);
        if (r.carry() || r.ax == 0) break;
        for (uint16_t i = 0; i < r.ax; ++i) {
            text += static_cast<char>(m_.memory.Read8(seg_, static_cast<uint16_t>(kTransfer + i)));
        }
    }
    Regs close;
    close.set_ah(0x3E);
    close.bx = handle;
    Dos(close);
    if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);

    size_t from = 0;
    while (from < text.size() && !exit_) {
        size_t nl = text.find_first_of("\r\n", from);
        std::string raw = text.substr(from, nl - from);
        from = nl == std::string::npos ? text.size() : nl + 1;
        if (Trim(raw).empty()) continue;
        // %NAME% from the environment, %0-%9 the batch file's arguments, %% a %.
        std::string line;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                line += raw[i];
            } else if (i + 1 < raw.size() && raw[i + 1] == '%') {
                line += '%';
                ++i;
            } else if (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '9') {
                size_t k = static_cast<size_t>(raw[i + 1] - '0');
                if (k < args.size()) line += args[k];
                ++i;
            } else if (size_t shut = raw.find('%', i + 1); shut != std::string::npos) {
                line += GetVariable(raw.substr(i + 1, shut - i - 1)).value_or("");
                i = shut;
            }
        }
        bool quiet = !Trim(line).empty() && Trim(line).front() == '@';
        if (echo_ && !quiet) {
            Print("\r\n");
            Prompt();
            PrintLine(line);
        }
        Execute(line, depth);
    }
    return true;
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
        default:
            PrintLine("Error " + std::to_string(error));
            return;
    }
}

// ---- internal commands ---------------------------------------------------------

void Shell::Dir(std::string_view args) {
    std::string pattern = args.empty() ? "*.*" : Upper(args);
    std::optional<uint8_t> a = Attributes(pattern);
    if (pattern.find_first_of("*?") == std::string::npos && a && (*a & kDirectory) != 0) {
        if (pattern.back() != '\\') pattern += '\\';
        pattern += "*.*";
    }
    // The directory part as DIR names it in its header.
    std::string dir = CurrentDirectory();
    if (size_t slash = pattern.find_last_of("\\:"); slash != std::string::npos) {
        std::string_view part = std::string_view(pattern).substr(0, slash + 1);
        if (part.size() >= 2 && part[1] == ':') part.remove_prefix(2);
        if (!part.empty() && part.front() == '\\') {
            dir = "C:" + std::string(part);
        } else {
            dir += (dir.back() == '\\' ? "" : "\\") + std::string(part);
        }
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    }
    PrintLine("");
    PrintLine(" Volume in drive C has no label");
    PrintLine(" Directory of " + dir);
    PrintLine("");
    PutString(kPath, pattern);
    Regs r;
    r.set_ah(0x4E);
    r.cx = kDirectory;
    r.ds = seg_;
    r.dx = kPath;
    r = Dos(r);
    if (r.carry()) {
        PrintLine(r.ax == kNoMoreFiles || r.ax == kFileNotFound ? "File not found"
                                                                : "Path not found");
        return;
    }
    int files = 0;
    uint32_t bytes = 0;
    Memory& mem = m_.memory;
    do {
        uint8_t attr = mem.Read8(seg_, kDta + 21);
        uint16_t time = mem.Read16(seg_, kDta + 22);
        uint16_t date = mem.Read16(seg_, kDta + 24);
        uint32_t size = mem.Read32(platform::Linear(seg_, kDta + 26));
        std::string name = GetString(seg_, kDta + 30, 13);
        std::string stem = name;
        std::string ext;
        if (size_t dot = name.find('.'); dot != std::string::npos && dot > 0) {
            stem = name.substr(0, dot);
            ext = name.substr(dot + 1);
        }
        bool isDir = (attr & kDirectory) != 0;
        int hour = time >> 11;
        char stamp[32] = "";  // a zero date is none
        if (date != 0) {
            std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d  %2d:%02d%c", (date >> 5) & 15,
                          date & 31, ((date >> 9) + 80) % 100, hour % 12 == 0 ? 12 : hour % 12,
                          (time >> 5) & 63, hour < 12 ? 'a' : 'p');
        }
        PrintLine(Padded(stem, 8) + " " + Padded(ext, 3) + " " +
                  (isDir ? Padded("<DIR>", 10) : Padded(Grouped(size), 10, true)) + " " + stamp);
        ++files;
        if (!isDir) bytes += size;
        Regs next;
        next.set_ah(0x4F);
        r = Dos(next);
    } while (!r.carry());
    PrintLine(Padded(std::to_string(files), 9, true) + " file(s) " +
              Padded(Grouped(bytes), 14, true) + " bytes");
}

void Shell::Type(std::string_view args) {
    if (args.empty()) {
        PrintLine("Required parameter missing");
        return;
    }
    PutString(kPath, std::string(args));
    Regs open;
    open.ax = 0x3D00;
    open.ds = seg_;
    open.dx = kPath;
    open = Dos(open);
    if (open.carry()) {
        DosErrorMessage(open.ax);
        return;
    }
    for (bool end = false; !end;) {
        Regs r;
        r.set_ah(0x3F);
        r.bx = open.ax;
        r.cx = kTransferSize;
        r.ds = seg_;
        r.dx = kTransfer;
        r = Dos(r);
        if (r.carry() || r.ax == 0) break;
        uint16_t n = r.ax;
        for (uint16_t i = 0; i < n; ++i) {
            if (m_.memory.Read8(seg_, static_cast<uint16_t>(kTransfer + i)) == 0x1A) {
                n = i;  // ^Z ends a text file
                end = true;
                break;
            }
        }
        Regs w;
        w.set_ah(0x40);
        w.bx = 1;
        w.cx = n;
        w.ds = seg_;
        w.dx = kTransfer;
        Dos(w);
    }
    Regs close;
    close.set_ah(0x3E);
    close.bx = open.ax;
    Dos(close);
}

void Shell::Cd(std::string_view args) {
    std::string dir(args);
    if (dir.empty() || Upper(dir) == "C:") {
        PrintLine(CurrentDirectory());
        return;
    }
    if (dir.size() >= 2 && dir[1] == ':' && Upper(dir.substr(0, 1)) != "C") {
        PrintLine("Invalid drive");
        return;
    }
    PutString(kPath, dir);
    Regs r;
    r.set_ah(0x3B);
    r.ds = seg_;
    r.dx = kPath;
    if (Dos(r).carry()) PrintLine("Invalid directory");
}

void Shell::Cls() {
    Regs mode;
    mode.set_ah(0x0F);
    m_.Int(0x10, mode);
    const uint8_t columns = mode.ah();
    const uint8_t rows = static_cast<uint8_t>(m_.memory.Bda8(platform::bda::kRows) + 1);
    Regs scroll;
    scroll.ax = 0x0600;
    scroll.set_bh(0x07);
    scroll.cx = 0;
    scroll.set_dh(static_cast<uint8_t>(rows - 1));
    scroll.set_dl(static_cast<uint8_t>(columns - 1));
    m_.Int(0x10, scroll);
    Regs home;
    home.set_ah(0x02);
    home.set_bh(mode.bh());
    home.dx = 0;
    m_.Int(0x10, home);
    cleared_ = true;
}

// The chain of memory control blocks from the list of lists, each block with
// its owner and what it holds.
void Shell::Mem() {
    Regs lol;
    lol.set_ah(0x52);
    lol = Dos(lol);
    uint16_t mcb = m_.memory.Read16(lol.es, static_cast<uint16_t>(lol.bx - 2));
    PrintLine("");
    PrintLine("Segment   Size      Owner     Type");
    PrintLine("-------   -------   --------  -----------");
    uint32_t free = 0;
    for (int guard = 0; guard < 4096; ++guard) {
        Memory& mem = m_.memory;
        char type = static_cast<char>(mem.Read8(mcb, 0));
        if (type != 'M' && type != 'Z') {
            PrintLine("Memory control blocks damaged");
            return;
        }
        uint16_t owner = mem.Read16(mcb, 1);
        uint16_t size = mem.Read16(mcb, 3);
        uint16_t block = static_cast<uint16_t>(mcb + 1);
        std::string who;
        std::string what;
        if (owner == 0) {
            what = "free";
            free += uint32_t{size} * 16;
        } else if (owner == 8) {
            who = "DOS";
            what = "system";
        } else {
            who = GetString(static_cast<uint16_t>(owner - 1), 8, 8);
            if (who.empty()) who = owner == psp_ ? "COMMAND" : "?";
            what = block == owner                                            ? "program"
                   : block == mem.Read16(owner, platform::psp::kEnvironment) ? "environment"
                                                                             : "data";
        }
        char seg[8];
        std::snprintf(seg, sizeof seg, "%04Xh", block);
        PrintLine(Padded(seg, 10) + Padded(Grouped(uint32_t{size} * 16), 7, true) + "   " +
                  Padded(who, 10) + what);
        if (type == 'Z') break;
        mcb = static_cast<uint16_t>(mcb + 1 + size);
    }
    Regs largest;
    largest.set_ah(0x48);
    largest.bx = 0xFFFF;
    largest = Dos(largest);
    PrintLine("");
    PrintLine(Padded(Grouped(free), 10, true) + " bytes free");
    PrintLine(Padded(Grouped(uint32_t{largest.bx} * 16), 10, true) +
              " bytes in the largest free block");
}

void Shell::Set(std::string_view args) {
    if (args.empty()) {
        for (const std::string& s : Environment()) PrintLine(s);
        return;
    }
    size_t eq = args.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        PrintLine("Syntax error");
        return;
    }
    if (!SetVariable(std::string(Trim(args.substr(0, eq))), args.substr(eq + 1))) {
        PrintLine("Out of environment space");
    }
}

void Shell::Path(std::string_view args) {
    if (args.empty()) {
        std::optional<std::string> path = GetVariable("PATH");
        PrintLine(path ? "PATH=" + *path : "No Path");
        return;
    }
    if (!SetVariable("PATH", args == ";" ? "" : Upper(args))) PrintLine("Out of environment space");
}

void Shell::Echo(std::string_view args, bool dotted) {
    if (dotted) {
        PrintLine(args);
        return;
    }
    if (args.empty()) {
        PrintLine(echo_ ? "ECHO is on" : "ECHO is off");
        return;
    }
    std::string up = Upper(args);
    if (up == "ON" || up == "OFF") {
        echo_ = up == "ON";
        return;
    }
    PrintLine(args);
}

}  // namespace

int CommandMain(platform::Machine& m, int argc, char** argv) {
    Shell shell(m);
    return shell.Run(argc, argv);
}
