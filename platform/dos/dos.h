// The disk operating system of the virtual PC: drive C: (a Drive, for a host a
// folder) with DOS file names, file handles, the current directory, interrupt vectors, the
// break state with Ctrl-C / Ctrl-Break reaching interrupt 23h, console input and
// output, date and time, and program termination. Int21 is a thin decoder of the
// register interface over the C++ member functions, so both paths behave the
// same. Keyboard input comes from the BIOS (interrupt 16h). DOS sits on the bus
// with the memory and the clock; it knows nothing of hosts, of the other units
// or of the run-time library, which it tells through a callback that a process
// ended. A program's entry point is called through the starter the board
// installs, which hands the program its machine.
//
// File names: every path component is a DOS 8.3 name, compared without regard to
// case against the drive's entries. A part longer than 8 (name) or 3
// (extension) characters is truncated, as DOS does; a name with a character DOS
// does not allow (control characters, space, " * + , / : ; < = > ? [ \ ] | or a
// second dot) is refused as "path not found". New files and directories get the
// upper-case 8.3 name on the host. NAME.EXE also finds the host executable
// `name` (lower case, no extension) when no NAME.EXE exists. A DOS path never
// leaves the drive's folder: ".." above the root is refused, and host symbolic
// links are invisible (every component is opened without following links), even
// ones pointing inside the folder; so are host entries that are neither files
// nor directories. Host names that are not valid 8.3 names are invisible too.
// Drives other than C: are "invalid drive" (15). CON and NUL (and AUX, PRN,
// COMn, LPTn, which act as NUL) are devices in every directory. A host program
// that is running (the host refuses to write it) is written through a hidden
// copy that takes its place when the last handle on it closes.
//
// Interrupts DOS itself calls: console input that waits polls the BIOS and
// calls int 28h between polls (InDOS set: the moment resident programs use);
// every disk file read or write calls int 13h for the sectors it spans, so a
// hook sees disk activity; int 2Fh ends in DOS's multiplex handler, which
// answers nobody's installation check.
//
// Break: Ctrl-Break reaches DOS through int 1Bh, Ctrl-C as the character 03h in
// the keyboard buffer. Console input (functions 01h-0Ch except 06h and 07h,
// and the run-time library's kbhit and getch) always checks; with break
// checking on, every other int 21h call checks on entry. The member functions
// themselves do not check, so a file call never ends the program. A break
// flushes the keyboard buffer, echoes ^C and calls int 23h with carry clear; a
// handler that returns with carry set (the default one does) ends the program
// with exit code 0, any other return lets it go on.
//
// Memory: DOS's own data sits at 0070:0000 (the list of lists, the swappable
// data area with InDOS, the current PSP and DTA); the arena of memory control
// blocks runs from kFirstMcb to 9FFFh. Each block has its paragraph header:
// 'M' (or 'Z' for the last), the owner's PSP (0 free, 8 DOS), the size in
// paragraphs and, for a program's block, its name. The first block is DOS's
// own (owner 8, "SD"), the primary shell's follows. Freeing only marks a block
// free; allocating and resizing join free neighbours on their walk, as DOS
// does. A chain that does not read back as one ends in error 7.
//
// Processes: every program has a PSP and a context (its current directory, its
// DTA while another runs). Its job file table in the PSP holds indices into the
// system file table that all processes share; an entry counts the handles on
// it, so a handle inherited by a child and closed there stays open in the
// parent, and a file closes when its last handle goes. At power-on DOS builds
// the primary shell's PSP and environment, the process that runs until a
// program is executed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/regs.h"

namespace platform {
class Bus;
class Clock;
class Machine;
class Memory;
class Drive;

// DOS error codes, as int 21h returns them in AX with carry set.
enum class DosError : uint16_t {
    kNone = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kArenaTrashed = 7,  // the memory control blocks do not form a chain
    kInsufficientMemory = 8,
    kInvalidBlock = 9,  // no memory control block at that address
    kBadEnvironment = 10,
    kBadFormat = 11,
    kInvalidAccess = 12,
    kInvalidDrive = 15,
    kCurrentDirectory = 16,  // removing the current directory
    kNoMoreFiles = 18,
    kSeek = 25,  // a seek before the start of the file
};

template <class T>
struct DosResult {
    T value{};
    DosError error = DosError::kNone;
    bool ok() const { return error == DosError::kNone; }
};

// Where console output (handles 1 and 2, functions 02h and 09h) goes besides the
// log that tests read. A host that shows text installs one; by default nothing.
class ConsoleSink {
  public:
    virtual ~ConsoleSink() = default;
    virtual void Write(std::string_view text) = 0;
};

// Where DOS keeps its data in low memory.
namespace dosmem {
constexpr uint16_t kDataSegment = 0x0070;
// Offset of the list of lists (21h 52h); the first MCB's segment is the word
// before it.
constexpr uint16_t kListOfLists = 0x0026;
constexpr uint16_t kSftHeader = 0x0080;      // the system file table's header
constexpr uint16_t kSda = 0x0100;            // the swappable data area
constexpr uint16_t kSdaSize = 0x0080;        // what a switch swaps while InDOS is set
constexpr uint16_t kSdaAlwaysSize = 0x0018;  // what it swaps always
// Fields of the swappable data area.
constexpr uint16_t kSdaCriticalError = 0x00;
constexpr uint16_t kSdaInDos = 0x01;
constexpr uint16_t kSdaDta = 0x0C;
constexpr uint16_t kSdaPsp = 0x10;
constexpr uint16_t kSdaReturnCode = 0x14;  // AL the code, AH how the program ended
constexpr uint16_t kSdaDrive = 0x16;
constexpr uint16_t kSdaBreak = 0x17;        // break checking on every call
constexpr uint16_t kSectorBuffer = 0x0200;  // 512 bytes: the buffer DOS names to int 13h
constexpr uint16_t kFirstMcb = 0x0200;
constexpr uint16_t kMemoryEnd = 0xA000;  // the first paragraph past conventional memory
constexpr uint16_t kOwnerFree = 0x0000;
constexpr uint16_t kOwnerDos = 0x0008;
}  // namespace dosmem

// Fields of a program segment prefix.
namespace psp {
constexpr uint16_t kInt20 = 0x00;
constexpr uint16_t kMemoryTop = 0x02;  // the first paragraph past the program's block
constexpr uint16_t kTerminate = 0x0A;  // int 22h, 23h and 24h when the program began
constexpr uint16_t kBreak = 0x0E;
constexpr uint16_t kCriticalError = 0x12;
constexpr uint16_t kParent = 0x16;
constexpr uint16_t kJft = 0x18;
constexpr uint16_t kEnvironment = 0x2C;
constexpr uint16_t kStack = 0x2E;
constexpr uint16_t kJftSize = 0x32;
constexpr uint16_t kJftPointer = 0x34;
constexpr uint16_t kPrevious = 0x38;
constexpr uint16_t kDosCall = 0x50;  // INT 21h, RETF
constexpr uint16_t kFcb1 = 0x5C;
constexpr uint16_t kFcb2 = 0x6C;
constexpr uint16_t kTail = 0x80;
constexpr uint16_t kParagraphs = 0x10;  // 256 bytes
constexpr uint8_t kClosed = 0xFF;       // a free job file table entry
}  // namespace psp

// One memory control block as the chain holds it.
struct MemoryBlock {
    uint16_t mcb = 0;  // segment of the header; the block's memory begins one later
    char type = 'M';
    uint16_t owner = 0;
    uint16_t size = 0;  // paragraphs
    std::string name;   // up to 8 characters, for a program's block
};

// One match of FindFirst/FindNext, as the disk transfer area describes it.
struct DosDirEntry {
    std::string name;  // 8.3, upper case
    uint8_t attributes = 0;
    uint32_t size = 0;
    uint16_t time = 0;  // DOS packed time and date of the last change
    uint16_t date = 0;
};

// Thrown by exit/terminate and caught by exec and the program runner: unwinds
// the program's stack and carries its exit code.
struct ProgramExit {
    int code;
    bool resident = false;    // function 31h: the program stays in memory
    uint16_t paragraphs = 0;  // how much of its block it keeps
};

// A program DOS can execute: its entry point, and the memory it takes, the
// image (code and data; the handlers it registers sit there) and what it needs
// beyond it. The entry takes the machine the program runs on, which DOS only
// passes through its starter and never looks into.
using ProgramEntry = std::function<int(Machine&, int argc, char** argv)>;
struct DosProgram {
    std::string name;  // 8.3, upper case: "EMBERTSR.EXE"
    ProgramEntry entry = nullptr;
    uint16_t imageParagraphs = 0x0100;
    uint16_t needParagraphs = 0x0100;  // the least memory it runs in beyond its image
    // The most it takes beyond its image, as an executable's header says: exec
    // gives the program the largest free block up to that, as DOS does (FFFFh:
    // all there is), and at least its need.
    uint16_t maxParagraphs = 0xFFFF;
    // How its file names it besides a program file (kProgramFileTag): these
    // bytes at this file offset (the saver's file is its build, known by the
    // patch area's marker). Empty: only a program file names it.
    std::string signature = {};
    uint32_t signatureOffset = 0;
    // Its data that lives in its file: these bytes of the file, which exec
    // loads at the start of the program's image (the paragraph after its PSP),
    // as DOS loads an image from its file. None when dataSize is 0.
    uint32_t dataOffset = 0;
    uint16_t dataSize = 0;
};

// A program file of this PC: a text line naming the program, "EMBERFALL
// PROGRAM NOTE" (the registered name, its extension optional), then CR LF and
// ^Z. It is what COMMAND.COM, NOTE.EXE and the other tools are on drive C:.
inline constexpr char kProgramFileTag[] = "EMBERFALL PROGRAM ";
std::string ProgramFileText(std::string_view name);

// The bytes of an environment block: each string and its zero, an empty
// string that ends the list (two zeros for an empty list), the word 1 and the
// program's path with its zero.
std::string EncodeEnvironment(const std::vector<std::string>& strings, std::string_view program);

// What function 4B00h takes besides the program's path.
struct ExecParams {
    uint16_t environment = 0;  // 0: a copy of the parent's
    std::string tail;          // the command tail, with its leading blank
    std::array<uint8_t, 16> fcb1{};
    std::array<uint8_t, 16> fcb2{};
    bool fcbs = false;  // copy fcb1 and fcb2 into the PSP; else blank ones
};

class Dos {
  public:
    enum class Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
    enum class SeekFrom : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };
    // File attribute bits.
    static constexpr uint8_t kReadOnly = 0x01;
    static constexpr uint8_t kHidden = 0x02;
    static constexpr uint8_t kSystem = 0x04;
    static constexpr uint8_t kVolume = 0x08;
    static constexpr uint8_t kDirectory = 0x10;
    static constexpr uint8_t kArchive = 0x20;
    // A process's handle table: 0 stdin, 1 stdout, 2 stderr, 3 aux, 4 printer.
    static constexpr int kHandles = 20;
    static constexpr int kFiles = 40;  // entries of the system file table
    static constexpr int kFirstFileHandle = 5;
    static constexpr uint8_t kMajorVersion = 5;
    static constexpr uint8_t kMinorVersion = 0;
    // The highest int 21h function this version has: above it, as with the
    // network functions (B8h-BBh and others) when no network shell is loaded,
    // DOS sets AL to 0 and changes nothing else.
    static constexpr uint8_t kLastFunction = 0x6C;
    // Where in the primary shell's PSP segment int 2Eh (run a command line in
    // the shell) enters: the first byte of the shell's resident code.
    static constexpr uint16_t kShellCommandEntry = 0x0100;

    // driveC: what stores drive C:'s files; nullptr: no drive at all.
    Dos(Bus& bus, Memory& memory, const Clock& clock, std::shared_ptr<Drive> driveC);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Interrupt entry points the board installs. Int1B is DOS's Ctrl-Break
    // handler (it records the break); Int23 is the default Ctrl-C handler (it
    // asks for termination by returning with carry set); Int24 is the default
    // critical-error handler (fail the call). Int20 ends the program with
    // exit code 0, as function 00h does; the INT 20h at PSP:0000 reaches it,
    // so a jump to the PSP's start ends the program too.
    void Int1B(Regs& r);
    [[noreturn]] void Int20(Regs& r);
    void Int21(Regs& r);
    void Int23(Regs& r);
    void Int24(Regs& r);
    // The default multiplex handler (int 2Fh), the last of the chain.
    void Int2F(Regs& r);
    // The primary shell's int 2Eh: DS:SI holds a command line (its length,
    // the characters, CR); the shell runs it (as COMMAND.COM /C) and AX is 0,
    // or FFFFh when the shell could not be started.
    void Int2E(Regs& r);

    // The broadcasts a launcher of the graphical environment sends on int 2Fh
    // when it starts (1605h: DI its version, DX bit 0 standard mode; a hook
    // that sets CX non-zero refuses the start, and may leave ES:BX and DS:SI)
    // and when it ends (1606h). BroadcastStart returns the registers the chain
    // gave back.
    static constexpr uint16_t kStartBroadcast = 0x1605;
    static constexpr uint16_t kEndBroadcast = 0x1606;
    Regs BroadcastStart(uint16_t version, bool standardMode);
    void BroadcastEnd(bool standardMode);

    bool HasDriveC() const { return drive_ != nullptr; }

    // Files by handle. Create makes a new file or truncates an existing one and
    // opens it for reading and writing. Write with n == 0 sets the file's length
    // to the current position; a full host disk gives a short count, no error.
    // Seek refuses a position before the start of the file (kSeek) and leaves
    // the position as it was. Counts are 16-bit, as the register interface has.
    // Handles 0-2 are the console, 3 and 4 the null device.
    DosResult<uint16_t> Create(std::string_view path, uint8_t attributes = 0);
    DosResult<uint16_t> Open(std::string_view path, Access access);
    DosError Close(uint16_t handle);
    DosResult<uint16_t> Read(uint16_t handle, void* buf, uint16_t n);
    DosResult<uint16_t> Write(uint16_t handle, const void* buf, uint16_t n);
    DosResult<uint32_t> Seek(uint16_t handle, int32_t offset, SeekFrom from);
    DosResult<uint16_t> Duplicate(uint16_t handle);
    DosError ForceDuplicate(uint16_t handle, uint16_t target);
    // The device information word (int 21h 4400h): bit 7 set for a device.
    DosResult<uint16_t> DeviceInfo(uint16_t handle) const;
    // Input status (int 21h 4406h): FFh when a read would return a byte at
    // once (a character typed for the console; a file not at its end; the null
    // device, which never waits), 00h otherwise.
    DosResult<uint8_t> InputStatus(uint16_t handle);
    int OpenFileCount() const;  // the current process's handles open on disk files
    // Closes every handle of the current process; the primary shell's process
    // gets its standard devices back.
    void CloseAllFiles();
    int SystemFilesInUse() const;  // entries of the system file table in use

    // Memory (functions 48h, 49h, 4Ah). Allocate returns the block's segment
    // (the paragraph after its header), owned by the current process; on error 8
    // the value is the largest block there is. Resize on error 8 leaves the
    // block at the most it can have (the free blocks after it joined) and gives
    // that size. FreeMemory and Resize want a segment Allocate gave.
    DosResult<uint16_t> Allocate(uint16_t paragraphs);
    DosError FreeMemory(uint16_t segment);
    DosResult<uint16_t> Resize(uint16_t segment, uint16_t paragraphs);
    // The chain of memory control blocks, first to last; error 7 when it is broken.
    DosResult<std::vector<MemoryBlock>> MemoryChain() const;
    // Gives a block to an owner, and names it (a program's block carries its name).
    void SetBlockOwner(uint16_t segment, uint16_t owner, std::string_view name = {});

    // Processes. The current PSP is DOS's (functions 50h, 51h, 62h, kept in the
    // swappable data area); the primary shell's is PrimaryPsp.
    uint16_t CurrentPsp() const;
    void SetCurrentPsp(uint16_t psp);
    uint16_t PrimaryPsp() const { return primaryPsp_; }
    // Writes a PSP at segment for a block ending at memoryTop, with the parent's
    // handles inherited, the vectors 22h-24h and the command tail.
    void BuildPsp(uint16_t segment, uint16_t parent, uint16_t environment, uint16_t memoryTop,
                  std::string_view tail);
    // An environment block: the strings, an empty one, the word 1 and the
    // program's path. Returns its segment (owned by owner) or error 8.
    DosResult<uint16_t> BuildEnvironment(const std::vector<std::string>& strings,
                                         std::string_view program, uint16_t owner);
    // The strings of an environment block.
    std::vector<std::string> EnvironmentStrings(uint16_t segment) const;
    FarPtr Dta() const;
    void SetDta(FarPtr dta);
    uint8_t InDos() const;

    // Programs. Exec (4B00h) runs the program file at path (relative to the
    // current directory; no search along PATH, which is the shell's) as a
    // child of the current process, in a block of image + need paragraphs,
    // and returns when it ends with its resources freed. What the file holds
    // decides what runs: a program file names a registered program, else a
    // registered program's signature must be in it; its data is loaded from
    // it. Errors 2 and 3: no such file or directory, 11: the file is no
    // program of this PC, 8: not enough memory, 10: the environment does not
    // fit. ExecLoaded runs a registered program, named by the base name of
    // path, that its host has loaded itself (the host's own program, started
    // with no file on drive C:). ReturnCode is 4Dh: AL
    // the exit code, AH 0 for a normal end, 3 for staying resident. The
    // running process is whose code runs: the innermost exec.
    void RegisterProgram(DosProgram program);
    // Calls a program's entry point with its arguments: the board hands the
    // program its machine. Without one, exec refuses every program (error 11).
    using Starter = std::function<int(const ProgramEntry& entry, int argc, char** argv)>;
    void SetStarter(Starter starter) { starter_ = std::move(starter); }
    // Told with its PSP when a process ends and does not stay resident, before
    // its files close (the run-time library flushes its streams then).
    void OnProcessEnded(std::function<void(uint16_t psp)> fn) { processEnded_ = std::move(fn); }
    const DosProgram* FindProgram(std::string_view path) const;
    DosError Exec(std::string_view path, const ExecParams& params);
    DosError ExecLoaded(std::string_view path, const ExecParams& params);
    uint16_t ReturnCode() const;
    uint16_t RunningPsp() const { return running_.empty() ? primaryPsp_ : running_.back(); }
    // Function 31h: ends the program but keeps paragraphs of its block, its
    // other blocks and its handlers.
    [[noreturn]] void StayResident(uint8_t code, uint16_t paragraphs);
    // Code of another process runs for a while (a handler it registered):
    // that process is the running one until the scope ends.
    class RunningScope {
      public:
        RunningScope(Dos& dos, uint16_t psp) : dos_(dos) { dos_.running_.push_back(psp); }
        ~RunningScope() { dos_.running_.pop_back(); }
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;

      private:
        Dos& dos_;
    };
    // The running program's block: its PSP, the first paragraph after its
    // image (where its library's data and heap begin) and the paragraph past
    // the block's end as its memory control block says now.
    struct ProgramBlock {
        uint16_t psp;
        uint16_t data;
        uint16_t end;
    };
    ProgramBlock RunningBlock() const;
    // Where a running program's handlers go: inside its own image, so that
    // freeing its block removes them. Nothing for the primary shell.
    struct HandlerArea {
        uint16_t segment;
        uint16_t bytes;
    };
    std::optional<HandlerArea> RunningHandlerArea() const;

    // Names. Rename refuses an existing target (access denied), as DOS does;
    // ReplaceFile puts `from` in the place of `to` in one step, replacing an
    // existing file atomically (the host's rename), for callers that must never
    // leave a moment without the file: function 56h with AL 01h, this PC's own.
    DosError Delete(std::string_view path);
    DosError Rename(std::string_view from, std::string_view to);
    DosError ReplaceFile(std::string_view from, std::string_view to);
    DosResult<uint8_t> GetAttributes(std::string_view path);
    DosError SetAttributes(std::string_view path, uint8_t attributes);
    DosError MakeDir(std::string_view path);
    DosError RemoveDir(std::string_view path);
    DosError ChangeDir(std::string_view path);
    // The current directory of C: without drive and leading backslash ("" at the root).
    std::string CurrentDir() const;
    // Directory search with * and ? in the last component. FindNext continues
    // the search FindFirst began.
    DosResult<DosDirEntry> FindFirst(std::string_view pattern, uint8_t attributes);
    DosResult<DosDirEntry> FindNext();

    // Break state (int 21h 3300h-3302h): with break checking on, every DOS call
    // checks for Ctrl-C; console input checks always.
    bool BreakChecking() const;
    void SetBreakChecking(bool on);
    // A Ctrl-Break seen (int 1Bh) or Ctrl-C waiting in the keyboard buffer
    // reaches int 23h now; a handler returning with carry set ends the program.
    void CheckBreak();

    // Console. KeyAvailable is function 0Bh: it checks for a break, gives the
    // host a turn and reports whether a character can be read. ReadKey is
    // function 08h (checkBreak) or 07h: it waits; a key without a character
    // comes as 0, then its scan code on the next call.
    bool KeyAvailable();
    uint8_t ReadKey(bool checkBreak);
    // Function 0Ah: reads a line of up to capacity - 1 characters, echoing it.
    // Backspace takes back the last character, ESC cancels the line (echoing
    // "\" and starting again on a new line), ENTER ends it (echoing CR only, as
    // DOS does). A character past the capacity beeps and is dropped; a control
    // character is kept and shown as ^X; keys without a character are ignored.
    // A break that the int 23h handler lets go on starts the line again.
    std::string ReadLine(uint8_t capacity);
    // Console output: into the log, the sink and, while the BIOS is in a text
    // mode, onto the screen through int 10h teletype (tabs to the next column
    // of 8, as the console device expands them).
    void ConsoleWrite(std::string_view text);
    const std::string& ConsoleOutput() const { return console_; }
    void ClearConsoleOutput() { console_.clear(); }
    void SetConsoleSink(ConsoleSink* sink) { sink_ = sink; }

    // Ends the program: closes its files and throws ProgramExit{code}.
    [[noreturn]] void Terminate(uint8_t code);
    // How many times a program ended; handles from before an end are stale.
    uint32_t Terminations() const { return terminations_; }

    // Date and time of the clock, as functions 2Ah and 2Ch report them.
    struct Date {
        uint16_t year;
        uint8_t month, day, weekday;  // weekday 0 = Sunday
    };
    struct Time {
        uint8_t hour, minute, second, hundredths;
    };
    Date GetDate() const;
    Time GetTime() const;

    // Records of the DOS unit's own sources (dos_internal.h).
    struct OpenFile;
    struct Located;
    struct Search;

  private:
    // Which registered program the file at path is, and its data from it.
    DosError LoadProgramFile(std::string_view path, const DosProgram** program,
                             std::vector<uint8_t>* data);
    DosError Start(const DosProgram& program, const std::string& fullPath, std::string_view name,
                   const ExecParams& params, const std::vector<uint8_t>& data);
    DosError Resolve(std::string_view path, Located& out, bool wildcards = false) const;
    struct Process;
    DosResult<uint16_t> Install(std::shared_ptr<OpenFile> file);
    OpenFile* FileOf(uint16_t handle) const;
    // The current process's job file table entry for handle, or nullptr.
    uint32_t JftEntry(uint16_t handle) const;
    // False when the last handle's close could not keep what was written.
    bool Release(uint8_t sftIndex);
    void ResetHandles();
    void InitMemory();
    Process& CurrentProcess();
    const Process& CurrentProcess() const;
    void DispatchBreak();
    void FlushKeyboard();
    std::string ReadString(uint16_t seg, uint16_t off) const;
    void WriteString(uint16_t seg, uint16_t off, std::string_view s);
    void Int21Files(Regs& r);
    // Function 29h: a file name at DS:SI into the FCB at ES:DI (dos_fcb.cpp).
    void ParseFileName(Regs& r);
    // The disk transfer a file read or write makes, as the call on int 13h
    // (read or write sectors) that resident programs watch for.
    static constexpr uint8_t kDiskRead = 0x02;
    static constexpr uint8_t kDiskWrite = 0x03;
    void DiskTransfer(uint8_t function, uint32_t position, uint16_t n);
    void WriteDta(const DosDirEntry& e);
    void Int21Console(Regs& r);
    void ConsoleToScreen(std::string_view text);

    Bus& bus_;
    Memory& mem_;
    const Clock& clock_;
    Starter starter_;
    std::function<void(uint16_t)> processEnded_;
    std::shared_ptr<Drive> drive_;
    std::array<std::shared_ptr<OpenFile>, kFiles> sft_;
    std::map<uint16_t, std::unique_ptr<Process>> processes_;  // by PSP
    uint16_t primaryPsp_ = 0;
    std::vector<uint16_t> running_;  // PSPs of the programs exec started, innermost last
    std::map<std::string, DosProgram, std::less<>> programs_;
    std::unique_ptr<Search> search_;
    uint32_t terminations_ = 0;
    uint32_t breaks_ = 0;  // breaks dispatched to int 23h
    bool breakPending_ = false;
    std::optional<uint8_t> pendingScan_;
    std::string console_;
    ConsoleSink* sink_ = nullptr;
};

}  // namespace platform
