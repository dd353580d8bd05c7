// The activator's resident kernel: the text-screen primitives and the
// attribute mark-up every text goes through, the interrupt hooks, the tick
// scheduler, the two tasks on the shared resident stack with their waiting for
// DOS, and the swap area. Plain routines over the resident-state record
// (embertsr/tid.h); the decisions the tasks make live in embertsr/tic.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string_view>

#include "embertsr/tid.h"
#include "platform/core/fiber.h"

namespace platform {
class Pc;
}

namespace embertsr {

// ---- text screen -----------------------------------------------------------------
namespace vtype {
constexpr uint8_t kMono = 1;
constexpr uint8_t kCga = 2;
constexpr uint8_t kEga = 3;
constexpr uint8_t kVga = 4;
}  // namespace vtype

// The four attributes of the full-screen texts, and their monochrome form.
inline constexpr uint8_t kColourTable[4] = {0x1B, 0x1E, 0x1F, 0x19};
inline constexpr uint8_t kMonoAttribute = 0x70;

// Re-reads mode, adapter, geometry and page from the video BIOS and its data area.
void chk_video(platform::Pc& m, ScreenState& s);
// Video memory cells, through one set of accesses that wait for the
// horizontal retrace on CGA. Cells are counted from the start of the page.
void put_cell(platform::Pc& m, const ScreenState& s, uint16_t cell, uint16_t word);
uint16_t get_cell(platform::Pc& m, const ScreenState& s, uint16_t cell);
void fill_cells(platform::Pc& m, const ScreenState& s, uint16_t cell, uint16_t word,
                uint16_t count);
void put_bytes(platform::Pc& m, const ScreenState& s, uint16_t cell, const uint8_t* bytes,
               uint16_t count, uint8_t attribute);
void move_cells(platform::Pc& m, const ScreenState& s, uint16_t from, uint16_t to, uint16_t count);
// Exchanges cells with a buffer of words in memory at seg:off.
void exchange_cells(platform::Pc& m, const ScreenState& s, uint16_t cell, uint16_t seg,
                    uint16_t off, uint16_t count);

// Where "p" codes of the mark-up store positions: column and row words.
struct PositionRecord {
    uint16_t* words;
    int capacity;  // in positions
    int used;
};
// Shows a mark-up text at the output position with an attribute table of up
// to 16 entries.
void dspf(platform::Pc& m, ScreenState& s, std::string_view text, const uint8_t* attrs,
          int attrCount, PositionRecord* positions = nullptr);
// Clears the screen and shows a full-screen mark-up text in the banner colours.
void msg_screen(platform::Pc& m, ScreenState& s, std::string_view text);
// Formatted output at the output position in vid_atr (%s, %d), with line
// breaks, scrolling and the hardware cursor moved after.
void scr_printf(platform::Pc& m, ScreenState& s, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Plain text at the output position in vid_atr.
void dsp(platform::Pc& m, ScreenState& s, std::string_view text);
void mv_crs(platform::Pc& m, ScreenState& s);

}  // namespace embertsr

namespace embertsr {

// ---- resident kernel -------------------------------------------------------------
// The host side of the task machinery: the fiber of the task that runs or
// waits for DOS (the contents of the resident stack). Shared by the copy's
// handlers and gone with them.
struct TaskHost {
    std::unique_ptr<platform::Fiber> fiber;
};

// What a resident routine is handed: the machine, the copy's code segment
// (its state is found through the identification block) and its task host.
struct Kernel {
    platform::Pc& m;
    uint16_t cs;
    std::shared_ptr<TaskHost> host;
    TsrState& st() const { return StateOf(m, cs); }
    uint8_t Code8(uint16_t off) const;
    void SetCode8(uint16_t off, uint8_t v) const;
    uint16_t Code16(uint16_t off) const;
    void SetCode16(uint16_t off, uint16_t v) const;
};

enum class Task : uint8_t { kHotkey, kTimer };

// Hooks a vector with a handler of the running program and enters it in the
// hooked-vector list; returns the node's index.
int hook_vector(const Kernel& k, uint8_t vector, platform::FarPtr handler, uint16_t entry = 0);
// Calls the handler a node's vector had before the hook.
void chain(const Kernel& k, int node, platform::Regs& r);
// Puts back every hooked vector, newest first, and empties the list.
void unhook_all(const Kernel& k);

// The hooks of installation and of going resident.
void trap_user(const Kernel& k);
void install_hk(const Kernel& k);
void save_task_vectors(const Kernel& k);
void hook_resident(const Kernel& k);

// The serial watch (option /R). Installation puts the copy's entries in front
// of interrupts 0Bh and 0Ch; each entry sets the serial-interrupt flag and
// passes the interrupt on, so traffic a foreground driver takes is seen even
// when that driver never chains on.
void install_2watch(const Kernel& k);
// Puts an entry in front again when another handler took a watched vector,
// and takes back the entries above the one a vector was put back to.
void upd_2watch(const Kernel& k);
// Whether a copy's watch can be removed: each watched vector holds the copy's
// first entry, so no other program's handler passes interrupts into it.
bool can_clear_2watch(platform::Pc& m, const TsrState& copy);
// Puts back the vectors the watch hooked (where can_clear_2watch holds).
void xclr_2watch(platform::Pc& m, TsrState& copy);

// The scheduler's one timed event, ticks from now.
void add_tsc_event(const Kernel& k, uint32_t ticks);
// Starts a task on the resident stack; false when the activity byte or the
// stack refuses it. The task runs until it ends or waits for DOS.
bool start_task(const Kernel& k, Task task, uint16_t arg);
// Inside a task: 0 when DOS may be used now, else waits up to n ticks for it
// (the task is suspended and resumed from a free tick, int 28h or a DOS call)
// and returns 1 when it stayed busy.
uint16_t dos_busy(const Kernel& k, uint16_t ticks);
// Resumes a task that waits for DOS with a result (from int 28h or a tick).
void resume_waiting(const Kernel& k, uint16_t result);

// Builds the 128-byte hotkey lookup table in the PSP from hk_list.
void build_hotkey_table(platform::Pc& m, uint16_t psp, const uint16_t* list);

}  // namespace embertsr
