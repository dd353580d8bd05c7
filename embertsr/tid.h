// The activator's modules: tmain (the transient run: command line, messages,
// installation, unload), tic (the resident decisions and the launch), trap
// (the resident kernel: hooks, scheduler, tasks, text screen) and tid (these
// records).
//
// The activator's records: the configuration record, the layout of the
// identification block at the start of the code segment and of the PSP tables,
// the hotkey table, and the one resident-state record that holds every
// module-level value the activator keeps. The state record is plain data that
// lives in the program's own DOS memory (first after the transient half, then
// moved down to follow the resident code when the program stays resident), so
// it is found through the identification block and never through a host
// pointer kept elsewhere. Knows nothing of how the values are used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "platform/core/regs.h"

namespace platform {
class Pc;
}

namespace embertsr {

// ---- configuration record ------------------------------------------------------
struct CfgRec {
    uint16_t cfg_size;
    char signature[4];
    uint16_t version;
};
static_assert(sizeof(CfgRec) == 8);
inline constexpr CfgRec kCfgRec{8, {'E', 'M', 'B', 'R'}, 120};
inline constexpr const char* kProductName = "Emberfall";
inline constexpr const char* kPspIdText = "Emberfall 1.2";

// ---- memory layout of the program's block, in paragraphs from its PSP -----------
inline constexpr uint16_t kPspParagraphs = 0x10;
// Resident code: the identification block, the flags the hooks keep in the code
// segment, and the entry points of the handlers.
inline constexpr uint16_t kResidentCodeParagraphs = 0x40;
// With its code in EMS only this much of it stays below 640 KiB.
inline constexpr uint16_t kStubParagraphs = 0x08;
// The transient code: parser, banner, messages, marker check, installation.
inline constexpr uint16_t kTransientCodeParagraphs = 0x140;
// The stack of the transient run, and the copy of the command tail above it.
inline constexpr uint16_t kStackParagraphs = 0x20;
inline constexpr uint16_t kTailCopyBytes = 128;

// ---- identification block: offsets in the code segment ---------------------------
namespace idb {
constexpr uint16_t kTag = 0;  // "RT"
constexpr uint16_t kSignature = 2;
constexpr uint16_t kVersion = 6;
constexpr uint16_t kSwapHandle = 8;
constexpr uint16_t kDataSegment = 10;
constexpr uint16_t kPspPlus8 = 12;
constexpr uint16_t kVectorList = 14;
constexpr uint16_t kCountdown = 16;
constexpr uint16_t kActivity = 18;
constexpr uint16_t kDosRequest = 19;
constexpr uint16_t kEmsCode = 20;
constexpr uint16_t kSwapKind = 22;
constexpr uint16_t kSize = 24;
// Bytes the hooks keep beside the block, in the resident code.
constexpr uint16_t kActivityFlag = 24;  // set by the keyboard and disk traps
constexpr uint16_t kSerialFlag = 25;    // set by the serial watch
constexpr uint16_t kWindows = 26;       // last broadcast: AL low, DL high
constexpr uint16_t kExtendedMark = 28;  // 3 after an E0h prefix byte
constexpr uint16_t kTagWord = 0x5452;   // "RT" as a little-endian word
}  // namespace idb

// Activity byte bits.
namespace act {
constexpr uint8_t kTimerTask = 0x01;
constexpr uint8_t kHotkeyTask = 0x02;
constexpr uint8_t kWaitsForDos = 0x80;
constexpr uint8_t kNotResident = 0x7F;
}  // namespace act

// ---- PSP tables --------------------------------------------------------------------
namespace psptab {
constexpr uint16_t kIdText = 0x5C;  // 32 bytes: name, cfg_rec, 10 bytes of the table text
constexpr uint16_t kIdTextBytes = 32;
constexpr uint16_t kBreakIret = 0x7C;    // IRET: Ctrl-Break and Ctrl-C while a task runs
constexpr uint16_t kCritical = 0x7D;     // MOV AL,3 / IRET: fail a critical error
constexpr uint16_t kHotkeyTable = 0x80;  // 128 bytes by scan code
constexpr uint16_t kHotkeyTableBytes = 128;
}  // namespace psptab

// ---- hotkey table -----------------------------------------------------------------
struct HotkeyRow {
    uint16_t code;  // scan code low, shift mask high
    const char* name;
};
inline constexpr std::array<HotkeyRow, 11> kHotkeys{{
    {0x0057, "F11"},
    {0x0257, "LEFT-SHIFT F11"},
    {0x0457, "LEFT-CTRL F11"},
    {0x0857, "LEFT-ALT F11"},
    {0x0058, "F12"},
    {0x0258, "LEFT-SHIFT F12"},
    {0x0458, "LEFT-CTRL F12"},
    {0x0858, "LEFT-ALT F12"},
    {0x0832, "LEFT-ALT M"},
    {0x0833, "LEFT-ALT ,"},
    {0x0834, "LEFT-ALT ."},
}};

// ---- the resident state ---------------------------------------------------------------
inline constexpr int kNameBytes = 81;  // 80 characters and the terminator
inline constexpr int kCmdLnBytes = 84;
inline constexpr int kCmdTextMax = 64;
inline constexpr int kHkStrBytes = 40;
inline constexpr uint16_t kResStackBytes = 400;
inline constexpr uint16_t kTaskStackBytes = 400;
inline constexpr uint16_t kMouseBufferBytes = 512;
inline constexpr int kVectorNodes = 12;
inline constexpr int kSerialPorts = 4;
inline constexpr uint16_t kMinP = 4095;
inline constexpr uint16_t kMaxP = 38400;

// One hooked interrupt: the list is threaded through `next` (offsets of nodes
// in the resident data, 0 ends it), the newest first.
struct VectorNode {
    uint16_t next;
    uint16_t prev_off;
    uint16_t prev_seg;
    uint16_t vector;
    uint16_t entry;  // keyboard node: offset of the hotkey entry point
};

// Text-screen bookkeeping (the screen primitives).
struct ScreenState {
    uint16_t vid_seg;
    uint16_t vid_port;
    uint16_t crs_x, crs_y;
    uint8_t vid_atr;
    uint8_t vid_mode;
    uint8_t vid_type;
    uint8_t retrace;
    uint16_t scr_width;
    uint16_t scr_len;
    uint16_t scr_words, scr_bytes;
    uint16_t page_offset;  // the active page's start, in cells
};

// The serial watch of one interrupt: the activator's entries in the vector's
// chain, oldest first, each with the handler it passes the interrupt on to.
// An entry goes in front whenever another handler took the vector, so that a
// driver installed later is still seen; entries above the one the vector
// holds went with the programs that put the vector back, and are used again.
inline constexpr int kWatchedVectors = 2;
inline constexpr int kWatchEntries = 4;
struct WatchEntry {
    platform::FarPtr at;
    platform::FarPtr prev;
};
struct SerialWatch {
    uint16_t vector;
    uint16_t depth;  // entries in the chain
    WatchEntry entry[kWatchEntries];
};

// What a task frame keeps while the task runs or waits.
struct TaskFrame {
    uint8_t in_use;
    uint8_t task_bit;
    uint8_t prev_activity;
    uint8_t outermost;
    uint16_t arg;
    uint16_t saved_countdown;
    uint16_t wait_budget;
    uint16_t wait_ticks;
    uint16_t wait_result;
};

// A serial port's registers around the saver: the divisor, interrupt enable,
// line and modem control, and the FIFO control value that puts the FIFOs back
// on (01h) or leaves them off (0).
struct UartSave {
    uint8_t divisor_low, divisor_high;
    uint8_t ier;
    uint8_t lcr;
    uint8_t mcr;
    uint8_t fifo;
};

// Where the swapped-out region, the mouse state and the video state are kept.
enum class SwapKind : uint8_t {
    kFile = 0,  // the swap file (the state's zero value)
    kEms = 1,   // expanded memory, through the page frame
    kXms = 2,   // extended memory, through the driver's moves
};

// Vectors exchanged around the outermost task: the first kTaskVectorsKept with
// their values at installation, the rest (Ctrl-Break, Ctrl-C, critical error)
// with the activator's own handlers.
inline constexpr uint8_t kTaskVectors[] = {0x08, 0x09, 0x15, 0x16, 0x1C, 0x28,
                                           0x29, 0x2A, 0x1B, 0x23, 0x24};
inline constexpr int kTaskVectorsKept = 8;
// Vectors put back to their values at load while the saver runs.
inline constexpr uint8_t kLoadVectors[] = {
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1A, 0x1C,
    0x21, 0x22, 0x28, 0x29, 0x2A, 0x2F, 0x33, 0x5C, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};

struct TsrState {
    // Options.
    uint16_t skip_banner;      // /B: no banner
    uint16_t skip_ems;         // /E: no expanded memory for the swap area
    uint16_t skip_xms;         // /X: no extended memory for the swap area
    uint16_t check_com;        // /R: serial traffic postpones the start; ports kept around it
    int16_t keyed_seconds;     // /D: the delay given, in seconds
    uint16_t time_changed;     // /D was given
    uint16_t which_hotkey;     // /K: the hotkey's number (1-11), 0 for the table
    uint16_t hk_list[2];       // the hotkey's code (scan code low, shift mask high), 0 ends
    char hk_str[kHkStrBytes];  // the hotkey's name, for the messages
    uint16_t search_high;      // the search for a copy looks in upper memory (no /H)
    uint16_t min_p, max_p;     // the smallest and largest region swapped out, in paragraphs
    uint8_t s_name;            // /N: a swap file name was given
    uint8_t s_path;            // ... and it holds a drive or folder
    uint16_t parse_error;      // a number out of range ended the parse
    // Names.
    char run_dir[kNameBytes];     // the program file's folder, with its trailing backslash
    char prog[kNameBytes];        // the saver program's path (/P)
    char ini_name[kNameBytes];    // the saver's settings file, beside it
    char temp_swap[kNameBytes];   // the swap file name as /N gave it
    char swap_name[kNameBytes];   // the swap file's full path
    uint8_t cmd_ln[kCmdLnBytes];  // the saver's command tail (/C): length, text, CR
    // Layout of the program.
    uint16_t psp, code_seg;  // the activator's PSP and its resident code segment
    uint16_t netware;        // a network shell answers: its end-of-job flag is kept
    uint16_t cmd_env;        // the environment the saver is executed with
    uint16_t keep_env;       // the activator's own environment stays resident
    // Resident timing.
    int32_t seconds;                    // the delay in force, in seconds
    int32_t pending_seconds;            // a new delay that came while a task ran; 0 none
    uint16_t old_mx, old_my, old_key;   // pointer position and port 60h at the last check
    uint16_t com_lines[kSerialPorts];   // the ports watched (a base address is there)
    uint16_t com_status[kSerialPorts];  // their status words at the last check
    platform::FarPtr vec03, vec50;      // vectors 03h and 50h at load: a debugger, moved IRQs
    // Scheduler.
    uint8_t pending;           // the timed event is set
    uint32_t target, elapsed;  // the event's time and the time passed, in ticks
    uint16_t stretch;          // ticks of the current count-down, added to elapsed as it ends
    uint16_t hotkey_request;   // a hotkey seen, its task started from the next tick
    // Tasks and the resident stack (free pointer and bottom are offsets in it).
    uint16_t stack_free, stack_bottom;  // the stack's free end and its lowest use
    TaskFrame frame;                    // the task that runs or waits
    uint8_t res_stack[kResStackBytes];  // the tasks' stack
    platform::FarPtr task_vectors[std::size(kTaskVectors)];  // the other side of the exchange
    // Vectors and controller masks at load, put in force while the saver runs.
    platform::FarPtr load_vectors[std::size(kLoadVectors)];
    platform::FarPtr load_video_save;  // the BIOS's video save pointer table
    uint8_t load_mask[2];              // the two interrupt controllers' masks
    uint16_t load_cursor_shape;        // the cursor the saver starts with
    // Hooked-vector list.
    VectorNode nodes[kVectorNodes];  // the list, threaded through `next`
    uint16_t node_count;             // nodes in use
    // The serial watch on interrupts 0Bh and 0Ch.
    SerialWatch watch[kWatchedVectors];  // one for each of the two vectors
    // Swap area.
    SwapKind swap_kind;          // the store reserved at installation
    uint16_t img_hndl;           // the store's EMS or XMS handle, or the swap file's DOS handle
    uint16_t lim_seg;            // EMS: the page frame's segment
    uint32_t lfpos;              // where the video state starts in the store, in bytes
    platform::FarPtr xms_entry;  // the XMS driver's entry point
    uint16_t mouse_size;         // the mouse driver's state, in bytes (0 no mouse)
    uint8_t mouse_buffer[kMouseBufferBytes];  // that state around the saver
    uint16_t video_paragraphs;                // display memory kept for the video state
    uint16_t vga_state_paragraphs;            // the video BIOS's state block (0: no such service)
    uint8_t fg_pal[18];                       // the foreground's palette registers and overscan
    UartSave port_info[kSerialPorts];         // the watched ports' registers around the saver
    // DOS places located once.
    platform::FarPtr indos, sda;  // the InDOS flag and the swappable data area
    uint16_t sda_size;            // its size, saved around the saver
    // A buffer for what goes through DOS: paths, INI bytes, XMS moves.
    uint8_t io[128];  // paths, INI bytes, XMS move structures
    // Screen.
    ScreenState scr;  // the text screen the activator writes to
};
static_assert(std::is_trivially_copyable_v<TsrState>);
static_assert(std::is_standard_layout_v<TsrState>);

inline constexpr uint16_t kStateParagraphs = static_cast<uint16_t>((sizeof(TsrState) + 15) / 16);

// The state record at a data segment of the machine's memory.
TsrState& StateAt(platform::Pc& m, uint16_t dataSeg);
// The state of the copy whose code segment is cs, through its identification block.
TsrState& StateOf(platform::Pc& m, uint16_t cs);
// Creates a zeroed state record at dataSeg.
TsrState& CreateState(platform::Pc& m, uint16_t dataSeg);

// The program path DOS stores after an environment's strings, at most max
// characters; false when there is none.
bool EnvProgramPath(platform::Pc& m, uint16_t env, char* out, size_t max);

// Bounded string helpers for the fixed buffers.
void CopyText(char* to, size_t capacity, const char* from);
void FormatPath(char* to, size_t capacity, const char* dir, const char* name);

}  // namespace embertsr
