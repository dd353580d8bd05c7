// The command interpreter's state and its parts, shared by the sources of the
// shell: the loop and running programs (command.cpp), batch files
// (batch.cpp), the internal commands (builtins.cpp, file_commands.cpp) and
// the environment block (environment.cpp). Everything the shell does goes
// through DOS (int 21h) and the BIOS (int 10h) of the PC; it knows no host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/regs.h"

namespace platform {
class Pc;
}

namespace shell {

// Offsets in the shell's image (the paragraph after its PSP). The handlers
// the shell registers take the slots at the image's start.
constexpr uint16_t kLineBuffer = 0x0200;  // int 21h 0Ah: capacity, count, characters
constexpr uint16_t kPath = 0x0300;        // ASCIIZ names for DOS
constexpr uint16_t kDta = 0x0380;         // search results
constexpr uint16_t kExecBlock = 0x03B0;   // 4B00h's parameter block
constexpr uint16_t kBlankFcb = 0x03C0;
constexpr uint16_t kTail = 0x0400;      // length, characters, CR
constexpr uint16_t kTransfer = 0x0500;  // file reads and writes, console writes
constexpr uint16_t kTransferSize = 0x0400;
constexpr uint16_t kPath2 = 0x0900;  // the second name of a rename
constexpr uint8_t kLineCapacity = 128;
constexpr int kBatchDepth = 8;

// DOS error codes the messages tell apart, and attribute bits.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kNoMemory = 8;
constexpr uint16_t kBadFormat = 11;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kDirectory = 0x10;

std::string Upper(std::string_view s);
std::string_view Trim(std::string_view s);
// Words between blanks and tabs.
std::vector<std::string> Words(std::string_view s);
// 1234567 -> "1,234,567", as DIR and MEM print sizes.
std::string Grouped(uint32_t n);
std::string Padded(std::string s, size_t width, bool right = false);
// The name part of a DOS path, and the directory part with its last backslash.
std::string BaseName(std::string_view path);
std::string DirectoryPart(std::string_view path);
// A name made from `name` by a pattern of COPY's and REN's targets: in the
// name and in the extension, ? takes the character of `name` at its place and
// * the rest of that part.
std::string ApplyPattern(std::string_view name, std::string_view pattern);

// One batch file that runs: its lines, the next one, its arguments (%0 on).
struct Batch {
    std::vector<std::string> lines;
    size_t next = 0;
    std::vector<std::string> args;
    bool done = false;  // GOTO found no label, or another batch file took over
};

class Shell {
  public:
    explicit Shell(platform::Pc& m) : m_(m) {}
    int Run(int argc, char** argv);

  private:
    // ---- DOS and BIOS (command.cpp)
    platform::Regs Dos(platform::Regs r);
    // A DOS call on a name: `path` goes to kPath and DS:DX points at it.
    platform::Regs DosOnPath(platform::Regs r, std::string_view path);
    // A handle for reading `path`; none, with DOS's message, when it fails.
    std::optional<uint16_t> OpenForReading(std::string_view path);
    // 3Fh into the transfer buffer (AX the bytes read), 40h of its first
    // `count` bytes (AX the bytes written), and 3Eh.
    platform::Regs Transfer(uint8_t function, uint16_t handle, uint16_t count);
    platform::Regs ReadTransfer(uint16_t handle);
    platform::Regs WriteTransfer(uint16_t handle, uint16_t count);
    void Close(uint16_t handle);
    void Print(std::string_view text);
    void PrintLine(std::string_view text) {
        Print(text);
        Print("\r\n");
    }
    std::string ReadLine();
    // A key through int 21h 08h (Ctrl-C checked); a key without a character
    // comes back as 0 with its scan code read.
    uint8_t ReadKey();
    void PutString(uint16_t off, std::string_view s);
    std::string GetString(uint16_t seg, uint16_t off, size_t max) const;
    std::string CurrentDirectory();
    std::optional<uint8_t> Attributes(const std::string& path);
    bool IsDirectory(const std::string& path);
    // The names a pattern matches in its directory (files only, or with
    // directories too), in the order DOS finds them; the DOS error when none.
    std::vector<std::string> Find(const std::string& pattern, uint8_t attributes,
                                  uint16_t* error = nullptr);
    void DosErrorMessage(uint16_t error);
    void OnBreak(platform::Regs& r);

    // ---- the loop and programs (command.cpp)
    void Prompt();
    void Execute(std::string_view line, int depth);
    // Runs a program or batch file by name; false when there is none.
    bool RunProgram(const std::string& name, std::string_view args, int depth, bool call);
    std::optional<std::string> FindCommand(const std::string& name);

    // ---- batch files (batch.cpp)
    void RunBatch(const std::string& path, const std::vector<std::string>& args, int depth);
    std::string Expand(std::string_view raw, const Batch& batch) const;
    void If(std::string_view args, int depth);
    void Goto(std::string_view args);
    void Shift();
    void Call(std::string_view args, int depth);

    // ---- the environment block: strings, then 0001h and the program's path
    // (environment.cpp)
    std::vector<std::string> Environment() const;
    // False when the block is too small ("Out of environment space").
    bool SetEnvironment(const std::vector<std::string>& strings);
    std::optional<std::string> GetVariable(std::string_view name) const;
    bool SetVariable(const std::string& name, std::string_view value);
    void Set(std::string_view args);
    void Path(std::string_view args);

    // ---- internal commands (builtins.cpp)
    void Cd(std::string_view args);
    void Cls();
    void Mem();
    void Echo(std::string_view args, bool dotted);
    void Ver();
    void Date(std::string_view args);
    void Time(std::string_view args);
    void Pause();

    // ---- internal commands on files (file_commands.cpp)
    void Dir(std::string_view args);
    void Type(std::string_view args);
    void Copy(std::string_view args);
    void Delete(std::string_view args);
    void Rename(std::string_view args);
    void MakeDir(std::string_view args);
    void RemoveDir(std::string_view args);
    // Copies one file (or adds it at the end of `to`); false with a message
    // when it could not.
    bool CopyFile(const std::string& from, const std::string& to, bool append);

    platform::Pc& m_;
    uint16_t psp_ = 0;
    uint16_t seg_ = 0;  // the image
    bool echo_ = true;
    bool exit_ = false;
    bool cleared_ = false;         // CLS ran: the prompt goes on the top line
    bool atPrompt_ = false;        // reading a command line
    bool broken_ = false;          // Ctrl-C outside the prompt: the batch files stop
    uint8_t errorLevel_ = 0;       // the exit code of the program run last
    std::vector<Batch*> batches_;  // innermost last
};

}  // namespace shell
