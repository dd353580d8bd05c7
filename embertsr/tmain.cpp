// The transient run of EMBERTSR: start-up, options, banner, the checks, and
// one of install, new delay, unload or a refusal, each with its message and
// exit code. Everything reaches the machine through its interrupts, ports and
// memory; the resident half it sets up is in trap.cpp and tic.cpp.
#include "embertsr/tmain.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "embertsr/calls.h"
#include "embertsr/saver_marker.h"
#include "embertsr/tic.h"
#include "embertsr/trap.h"
#include "platform/pc.h"

namespace embertsr {

// Lays out the program's memory block, records the machine as it was at load, parses the options,
// then either ends with an exit code or stays in memory. EmbertsrMain does the shared work and
// decides. Install sets up hooks, swap area and baselines; GoResident shrinks the block and leaves
// through DOS. They share the state record, found through the data segment word in the
// identification block, so that word has to be right before any state is looked up. The snapshot
// of vectors and interrupt masks has to come before Install, because it must show the machine
// without this copy's hooks.
const char kBanner[] =
    "`2 `\xBC               `m"
    "`1  Emberfall `11.2`2 \xAF TSR Loader  (c) 2025 the Emberfall project `r`n"
    "`3\xC4`w"
    "  `2Command Line Options: `w"
    "  `1 /U `0     `1U`0nload EMBERTSR, if it was the most recently loaded TSR `r`n"
    "  `1 /B `0     Do not display this `1B`0anner when loading or unloading `r`n"
    "  `1 /D`2secs`0  Set the screen saver `1D`0elay, in `2seconds`0 (minimum: `260`0) `r`n"
    "  `1 /E `0     Don't use `1E`0MS (EMM, LIM) memory, even if available `r`n"
    "  `1 /X `0     Don't use `1X`0MS (HIMEM, EXTENDED) memory, even if available `r`n"
    "  `1 /H `0     Avoid checking `1H`0igh memory when searching for TSR `r`n"
    "  `1 /R `0     Don't start screen saver after recent COM po`1r`0t activity `r`n"
    "  `1 /K`2n`0     Set the Hot`1k`0ey that manually activates program (/K? for help) `r`n"
    "  `1 /P`2spec`0  Set the `1P`0ath\\Filename of EMBER (default: EMBER.EXE) `r`n"
    "  `1 /N`2spec`0  Set the Path\\File`1n`0ame of the swap file (default: EMBER.SWP) `r`n"
    "            \xAF\xAF If no path is specified, defaults to same dir as EMBER.EXE  `r`n"
    "  `1 /C`2text`0  Set the Emberfall `1C`0ommand line options to: `2text`0 `r`n"
    "            \xAF\xAF If used, this option must be specified last `r`n"
    "`2 `r`n";

const char kHotkeyText[] =
    "`2 `\x9A                                   `m"
    "`1  Hotkey Table for the /K option: `r`n"
    "`3\xC4`w"
    "  `21`0: F11               `25`0: F12                `29`0: <LEFT-ALT> M `r`n"
    "  `22`0: <LEFT-SHIFT> F11  `26`0: <LEFT-SHIFT> F12  `210`0: <LEFT-ALT> , `r`n"
    "  `23`0: <LEFT-CTRL> F11   `27`0: <LEFT-CTRL> F12   `211`0: <LEFT-ALT> . `r`n"
    "  `24`0: <LEFT-ALT> F11    `28`0: <LEFT-ALT> F12 `r`n"
    "  `2 `r`n";

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

constexpr uint16_t kVideoSavePointer = 0x00A8;
}  // namespace

// The format must hold exactly one %s. Fixed text is therefore passed as the argument to "%s", as
// the unload refusal does. The attribute lives in the shared screen state, so it is set again for
// each message rather than relying on what earlier output left there.
void Say(Pc& m, TsrState& st, const char* format, const char* s) {
    st.scr.vid_atr = 0x07;
    scr_printf(m, st.scr, format, s);
}

void SayNumber(Pc& m, TsrState& st, const char* format, int n) {
    st.scr.vid_atr = 0x07;
    scr_printf(m, st.scr, format, n);
}

namespace {
// Segments of the block, lowest first, with top one past its end. With the PSP at 1000h, cs is
// 1010h and ds is 1190h; tail and top follow after the state record and the stack.
struct Layout {
    uint16_t psp, cs, ds, tail, top;
};

void Install(const Kernel& k, TsrState& st, int* code);
[[noreturn]] void GoResident(const Kernel& k, int code);
}  // namespace

// Returns the exit code on every path but a successful installation, which leaves through
// GoResident. An unload returns 1 whether it worked or was refused; a changed delay returns 0.
int EmbertsrMain(platform::Machine& machine, int, char**) {
    Pc& m = platform::PcOf(machine);
    // Start-up: the block shrunk to code, data, stack and the tail copy.
    Layout l{};
    l.psp = Dos(m, Ax(0x6200)).bx;
    l.cs = static_cast<uint16_t>(l.psp + kPspParagraphs);
    l.ds = static_cast<uint16_t>(l.cs + kResidentCodeParagraphs + kTransientCodeParagraphs);
    l.tail = static_cast<uint16_t>(l.ds + kStateParagraphs + kStackParagraphs);
    l.top = static_cast<uint16_t>(l.tail + kTailCopyBytes / 16);
    const auto want = static_cast<uint16_t>(l.top - l.psp);
    Regs resize = Ax(0x4A00);
    resize.es = l.psp;
    resize.bx = want;
    if (Dos(m, resize).carry() && Dos(m, resize).carry()) return 1;
    TsrState& st = CreateState(m, l.ds);
    // The mask limits the length to 127, so the terminator lands at offset 127 at most, the last
    // byte of the 128-byte copy. The copy is needed because the tail at PSP:80h occupies the same
    // bytes as the resident hotkey table.
    const uint8_t tailLen = m.memory.Read8(l.psp, platform::psp::kTail) & 0x7F;
    for (uint16_t i = 0; i < tailLen; ++i) {
        m.memory.Write8(l.tail, i,
                        m.memory.Read8(l.psp, static_cast<uint16_t>(platform::psp::kTail + 1 + i)));
    }
    m.memory.Write8(l.tail, tailLen, 0);
    st.psp = l.psp;
    st.code_seg = l.cs;
    // The block is filled in before any search runs. The search does not meet it, since it starts
    // at this program's PSP and works downwards, below this code segment.
    m.memory.Write16(l.cs, idb::kTag, idb::kTagWord);
    for (int i = 0; i < 4; ++i) {
        m.memory.Write8(l.cs, static_cast<uint16_t>(idb::kSignature + i),
                        static_cast<uint8_t>(kCfgRec.signature[i]));
    }
    m.memory.Write16(l.cs, idb::kVersion, kCfgRec.version);
    m.memory.Write16(l.cs, idb::kDataSegment, l.ds);
    // The search adds 8 to this word and expects its own segment: PSP 1000h stores 1008h, which
    // gives 1010h, the code segment.
    m.memory.Write16(l.cs, idb::kPspPlus8, static_cast<uint16_t>(l.psp + 8));
    m.memory.Write16(l.cs, idb::kVectorList, 0);
    // Any value but 0 makes remove_tsr refuse, so this copy cannot be unloaded until GoResident
    // clears the byte.
    m.memory.Write8(l.cs, idb::kActivity, act::kNotResident);
    // The 32 bytes are packed: 13 characters and a terminator fill 0-13, the 8-byte configuration
    // record 14-21, and the table text 22-31. They end at PSP:7Bh, just below the IRET byte at
    // 7Ch.
    uint8_t idText[psptab::kIdTextBytes] = {};
    std::memcpy(idText, kPspIdText, std::strlen(kPspIdText) + 1);
    std::memcpy(idText + 14, &kCfgRec, sizeof kCfgRec);
    std::memcpy(idText + 22, kHotkeyText, 10);
    for (uint16_t i = 0; i < psptab::kIdTextBytes; ++i) {
        m.memory.Write8(l.psp, static_cast<uint16_t>(psptab::kIdText + i), idText[i]);
    }
    for (size_t i = 0; i < sizeof kLoadVectors; ++i)
        st.load_vectors[i] = m.GetVector(kLoadVectors[i]);
    st.load_video_save =
        FarPtr{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    st.load_mask[0] = m.In(0x21);
    st.load_mask[1] = m.In(0xA1);
    // Read before any message is written, so it is the shape the user's screen had at load.
    Regs cursor = Ax(0x0300);
    m.Int(0x10, cursor);
    st.load_cursor_shape = cursor.cx;
    chk_video(m, st.scr);
    // The messages are written from the cursor on, as other output is.
    const Regs where = Video(m, 0x0300, static_cast<uint16_t>(Video(m, 0x0F00).bh() << 8));
    // Function 0Fh gives the active page in BH, and function 03h wants it there, so the position
    // belongs to the page being shown.
    st.scr.crs_x = where.dl();
    st.scr.crs_y = where.dh();
    const Kernel k{m, l.cs, std::make_shared<TaskHost>()};

    // main
    st.vec03 = m.GetVector(0x03);
    st.vec50 = m.GetVector(0x50);
    BuildRunDir(m, st);
    FormatPath(st.prog, sizeof st.prog, st.run_dir, "ember.exe");
    FormatPath(st.ini_name, sizeof st.ini_name, st.run_dir, "ember.ini");
    // Defaults go in before the parser runs, so an option only has to overwrite what it changes.
    // The hotkey number, code and name describe the same table row and have to change together.
    st.which_hotkey = 1;
    st.hk_list[0] = kHotkeys[0].code;
    CopyText(st.hk_str, sizeof st.hk_str, kHotkeys[0].name);
    st.search_high = 1;
    st.min_p = kMinP;
    st.cmd_ln[1] = ' ';
    st.cmd_ln[2] = '\r';
    char line[kTailCopyBytes];
    for (uint16_t i = 0; i < kTailCopyBytes; ++i) {
        line[i] = static_cast<char>(m.memory.Read8(l.tail, i));
    }
    // Guarantees the parser a terminated string whatever the last byte holds.
    line[kTailCopyBytes - 1] = '\0';
    const int parsed = parse_cmd_ln(m, st, line);
    // Hotkey number 0 is the request for the table, so nothing further is done.
    if (parsed < 0 || st.which_hotkey == 0) return 1;
    const bool unload = parsed == 'u';
    // No /N gives the default name in the run folder, a bare name goes into the run folder, and a
    // name with a drive or folder is used as given.
    if (st.s_name == 0) {
        FormatPath(st.swap_name, sizeof st.swap_name, st.run_dir, "ember.swp");
    } else if (st.s_path == 0) {
        FormatPath(st.swap_name, sizeof st.swap_name, st.run_dir, st.temp_swap);
    } else {
        CopyText(st.swap_name, sizeof st.swap_name, st.temp_swap);
    }
    if (st.skip_banner == 0) msg_screen(m, st.scr, kBanner);
    // Skipped for /U, so a resident copy can be removed even after the saver program was moved or
    // deleted.
    if (!unload && look_for(m, st, kSaverMarker, kSaverMarkerOffset) < 0) {
        Say(m, st, " ** %s not found, or not Emberfall 1.2\n", st.prog);
        return 1;
    }
    uint16_t copyCs = 0, copyDs = 0;
    const bool found = second_load(m, st, &copyCs, &copyDs) != 0;
    if (found && unload) {
        if (remove_tsr(m, st, copyCs) == 0) {
            Say(m, st, "%s", " ** Cannot unload TSR\n");
            return 1;
        }
        Say(m, st, " ** %s successfully removed.\n", kProductName);
        return 1;
    }
    if (found && st.time_changed != 0) {
        // Bit 15 tells a delay from a key code, as no code in the hotkey table has it set. A delay
        // of 300 seconds (012Ch) is sent as 812Ch.
        send_hkey(m, static_cast<uint16_t>(0x8000 | st.keyed_seconds), copyCs);
        SayNumber(m, st, " ** Delay changed to %d seconds.\n", st.keyed_seconds);
        return 0;
    }
    if (found) {
        Say(m, st, " ** %s is already resident.\n", kProductName);
        return 1;
    }
    if (unload) {
        Say(m, st, " ** %s is not currently resident.\n", kProductName);
        return 1;
    }
    int code = 1;
    // Hooks may already be in place when Install fails, and it does not undo them itself; the
    // branch below does.
    Install(k, st, &code);
    if (code != 0) {
        // Not going resident: no later search may find this copy; hooks undone.
        m.memory.Write16(l.cs, idb::kTag, 0);
        unhook_all(k);
        return code;
    }
    GoResident(k, code);
}

namespace {
// Leaves *code at 0 when the copy may go resident and at 1 when the swap area could not be
// reserved. That is the one failing exit, and the success messages come after it.
void Install(const Kernel& k, TsrState& st, int* code) {
    Pc& m = k.m;
    // A network shell's end-of-job flag: present when it reads back as written.
    Regs eoj = Ax(0xBB00);
    const uint8_t first = Dos(m, eoj).al();
    Regs again = Ax(0xBB01);
    const Regs second = Dos(m, again);
    st.netware = !second.carry() && second.al() == 0 ? 1 : 0;
    // The two probes left 1 in the flag, so the value the first call returned is written back.
    if (st.netware != 0) Dos(m, Ax(static_cast<uint16_t>(0xBB00 | first)));
    // The stack is filled downwards: an empty one has its free end at the top, offset 400, and 0
    // as its lowest limit.
    st.stack_bottom = 0;
    st.stack_free = kResStackBytes;
    trap_user(k);
    install_hk(k);
    save_task_vectors(k);
    // Without /D the delay is 60 seconds.
    st.seconds = st.time_changed != 0 ? st.keyed_seconds : 60;
    add_tsc_event(k, 36);
    k.SetCode8(idb::kActivityFlag, 1);
    // The mouse driver's state buffer.
    Regs size = Ax(0x0015);
    const platform::FarPtr mv = m.GetVector(0x33);
    // A null vector, or one whose first byte is an IRET (CFh), means no driver. The test comes
    // before the call because an interrupt through a null vector would run the vector table as
    // code.
    const bool mouse = !(mv.seg == 0 && mv.off == 0) && m.memory.Read8(mv.Linear()) != 0xCF;
    if (mouse) m.Int(0x33, size);
    // Rounded up to whole paragraphs: 84 bytes become 96.
    st.mouse_size = mouse ? static_cast<uint16_t>((size.bx + 15) & ~15) : 0;
    // The environment for the saver: the primary interpreter's.
    const uint16_t shell = m.GetVector(0x2E).seg;
    st.cmd_env = 0;
    // The handler of interrupt 2Eh belongs to the command interpreter. Its segment counts as a PSP
    // only if it begins with INT 20h, bytes CDh 20h.
    if (shell != 0 && m.memory.Read16(shell, 0) == 0x20CD) {
        st.cmd_env = m.memory.Read16(shell, platform::psp::kEnvironment);
        // An interpreter may leave this word 0. The block right after its own is then tried: with
        // the shell at 0500h and A0h paragraphs long, the next control block is at 05A0h and its
        // data at 05A1h. It is accepted only if the shell owns it.
        if (st.cmd_env == 0) {
            const auto next =
                static_cast<uint16_t>(shell + m.memory.Read16(static_cast<uint16_t>(shell - 1), 3));
            if (m.memory.Read16(next, 1) == shell) st.cmd_env = static_cast<uint16_t>(next + 1);
        }
    }
    if (st.cmd_env == 0) {
        st.cmd_env = m.memory.Read16(st.psp, platform::psp::kEnvironment);
        // The saver will be run with this environment, so GoResident must not free it.
        st.keep_env = 1;
    }
    const int swap = reserve_swap_area(k);
    if (swap != 0) {
        Say(m, st, " ** Cannot create the swap file %s\n", st.swap_name);
        *code = 1;
        return;
    }
    Say(m, st, " ** %s successfully loaded.\n", kProductName);
    Say(m, st, " ** To activate manually, press: %s\n", st.hk_str);
    if (st.check_com != 0) install_2watch(k);
    // Baselines.
    if (mouse) {
        Regs pos = Ax(0x0003);
        m.Int(0x33, pos);
        st.old_mx = pos.cx;
        st.old_my = pos.dx;
    }
    st.old_key = m.In(0x60);
    if (st.check_com != 0) {
        for (int p = 0; p < kSerialPorts; ++p) {
            // The BIOS data area starts with the base addresses of the serial ports; a zero word
            // means there is no such port.
            if (m.memory.Bda16(static_cast<uint16_t>(2 * p)) != 0) {
                st.com_lines[p] = 1;
                st.com_status[p] = com_status_word(m, p);
            }
        }
    }
    Regs indos = Ax(0x3400);
    indos = Dos(m, indos);
    st.indos = FarPtr{indos.es, indos.bx};
    Regs sda = Ax(0x5D06);
    sda = Dos(m, sda);
    // Without function 5D06h the area is taken to start one byte before the InDOS flag, where DOS
    // keeps its critical error flag, and its size is recorded as 0.
    st.sda = sda.carry() ? FarPtr{indos.es, static_cast<uint16_t>(indos.bx - 1)}
                         : FarPtr{sda.ds, sda.si};
    st.sda_size = sda.carry() ? 0 : sda.cx;
    *code = 0;
}

// Control does not come back to the caller. The order matters: the data moves, the identification
// block is pointed at it, the resident hooks go in, and only then is the copy marked idle.
[[noreturn]] void GoResident(const Kernel& k, int code) {
    Pc& m = k.m;
    TsrState& st = k.st();
    if (st.keep_env == 0) {
        Regs f = Ax(0x4900);
        f.es = m.memory.Read16(st.psp, platform::psp::kEnvironment);
        // Clearing the word keeps a later unload from freeing the same block again.
        if (!Dos(m, f).carry()) m.memory.Write16(st.psp, platform::psp::kEnvironment, 0);
    }
    // The resident data moves down to follow the resident code.
    const uint16_t from = m.memory.Read16(k.cs, idb::kDataSegment);
    const auto to = static_cast<uint16_t>(k.cs + kResidentCodeParagraphs);
    // The record moves down by the transient code's 140h paragraphs. The vector list survives
    // because it holds offsets in the data segment. The reference st still names the old place, so
    // the code below looks the state up again at its new segment.
    std::memmove(m.memory.Data() + platform::Linear(to, 0),
                 m.memory.Data() + platform::Linear(from, 0), sizeof(TsrState));
    m.memory.Write16(k.cs, idb::kDataSegment, to);
    hook_resident(k);
    m.memory.Write8(k.cs, idb::kActivity, 0);
    Regs keep = Ax(static_cast<uint16_t>(0x3100 | code));
    // Kept are the PSP, the resident code and the state: 50h paragraphs plus kStateParagraphs. The
    // stack and the tail copy go back to DOS.
    keep.dx = static_cast<uint16_t>(to + kStateParagraphs - StateAt(m, to).psp);
    m.Int(0x21, keep);
    // Function 31h does not return; were it refused, the program ends.
    Regs end = Ax(static_cast<uint16_t>(0x4C00 | code));
    m.Int(0x21, end);
    std::abort();
}
}  // namespace

}  // namespace embertsr
