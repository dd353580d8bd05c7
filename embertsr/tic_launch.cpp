// The launch: the region at the top of the foreground's memory swapped out,
// the foreground's screen, cursor, palette, blink, mouse and serial ports put
// aside and back, and the execution of the saver in the freed memory with
// DOS's swappable data area saved around it.
#include <algorithm>
#include <cstring>

#include "embertsr/calls.h"
#include "embertsr/tic_launch.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

constexpr uint16_t kScreenParagraphs = 250;
constexpr uint16_t kScreenCells = 2000;
constexpr uint16_t kModeControlCopy = 0x0065;
constexpr uint8_t kBlinkBit = 0x20;

// Executes prog in the free block at the region; the saver's exit code or a
// negative DOS error.
int spawn(const Kernel& k, TsrState& st, uint16_t freeBlock) {
    Pc& m = k.m;
    Regs dta = Dos(m, Ax(0x2F00));
    // Save area at the block's start: the swappable data area, vectors 00h and
    // 34h-3Fh; then the execution's stack.
    const uint16_t save = static_cast<uint16_t>(freeBlock + 1);
    uint16_t off = 0;
    for (uint16_t i = 0; i < st.sda_size; ++i) {
        m.memory.Write8(save, off++,
                        m.memory.Read8(st.sda.seg, static_cast<uint16_t>(st.sda.off + i)));
    }
    const uint8_t indos = m.memory.Read8(st.indos.seg, st.indos.off);
    const uint8_t crit = m.memory.Read8(st.sda.seg, st.sda.off);
    m.memory.Write8(st.indos.seg, st.indos.off, 0);
    m.memory.Write8(st.sda.seg, st.sda.off, 0);
    FarPtr vectors[13];
    vectors[0] = m.GetVector(0x00);
    for (int v = 0x34; v <= 0x3F; ++v) vectors[v - 0x33] = m.GetVector(static_cast<uint8_t>(v));
    const auto saveParagraphs = static_cast<uint16_t>((off + 13u * 4u + 160u + 15u) / 16u + 1u);
    // The free block's first part becomes the activator's.
    const uint16_t total = m.memory.Read16(freeBlock, 3);
    const uint8_t type = m.memory.Read8(freeBlock, 0);
    m.memory.Write8(freeBlock, 0, 'M');
    m.memory.Write16(freeBlock, 1, st.psp);
    m.memory.Write16(freeBlock, 3, static_cast<uint16_t>(saveParagraphs - 1));
    const auto rest = static_cast<uint16_t>(freeBlock + saveParagraphs);
    m.memory.Write8(rest, 0, type);
    m.memory.Write16(rest, 1, 0);
    m.memory.Write16(rest, 3, static_cast<uint16_t>(total - saveParagraphs));
    // The command tail's length, FCBs, and the parameter block in the state's buffer.
    int len = 0;
    while (len + 1 < kCmdLnBytes && st.cmd_ln[1 + len] != 0) ++len;
    if (len > 0 && st.cmd_ln[len] == '\r') --len;
    st.cmd_ln[0] = static_cast<uint8_t>(len);
    if (1 + len < kCmdLnBytes) st.cmd_ln[1 + len] = '\r';
    const uint16_t ds = DataSeg(m, st);
    uint8_t* pb = st.io;
    std::memset(pb, 0, 64);
    auto put16 = [&](int at, uint16_t v) {
        pb[at] = static_cast<uint8_t>(v);
        pb[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto fcb1 = static_cast<uint16_t>(IoOff() + 32);
    const auto fcb2 = static_cast<uint16_t>(IoOff() + 48);
    for (int i = 0; i < 2; ++i) {
        pb[32 + 16 * i] = 0;
        std::memset(pb + 33 + 16 * i, ' ', 11);
    }
    Regs parse = Ax(0x2901);
    parse.ds = ds;
    parse.si = static_cast<uint16_t>(offsetof(TsrState, cmd_ln) + 1);
    parse.es = ds;
    parse.di = fcb1;
    Dos(m, parse);
    put16(0, st.cmd_env);
    put16(2, static_cast<uint16_t>(offsetof(TsrState, cmd_ln)));
    put16(4, ds);
    put16(6, fcb1);
    put16(8, ds);
    put16(10, fcb2);
    put16(12, ds);
    // The path goes in the name buffer after the block.
    Regs exec = Ax(0x4B00);
    exec.ds = ds;
    exec.dx = static_cast<uint16_t>(offsetof(TsrState, prog));
    exec.es = ds;
    exec.bx = IoOff();
    exec = Dos(m, exec);
    int result = exec.carry() ? -static_cast<int>(exec.ax) : (Dos(m, Ax(0x4D00)).ax & 0xFF);
    if ((k.Code8(idb::kActivity) & act::kWaitsForDos) != 0) {
        Regs idle;
        m.Int(0x28, idle);
    }
    off = 0;
    for (uint16_t i = 0; i < st.sda_size; ++i) {
        m.memory.Write8(st.sda.seg, static_cast<uint16_t>(st.sda.off + i),
                        m.memory.Read8(save, off++));
    }
    m.memory.Write8(st.indos.seg, st.indos.off, indos);
    m.memory.Write8(st.sda.seg, st.sda.off, crit);
    m.SetVector(0x00, vectors[0]);
    for (int v = 0x34; v <= 0x3F; ++v) m.SetVector(static_cast<uint8_t>(v), vectors[v - 0x33]);
    m.memory.Write8(freeBlock, 0, type);
    m.memory.Write16(freeBlock, 1, 0);
    m.memory.Write16(freeBlock, 3, total);
    Regs setDta = Ax(0x1A00);
    setDta.ds = dta.es;
    setDta.dx = dta.bx;
    Dos(m, setDta);
    return result;
}

// FIFOs are on (the FIFO control register reads back as the identification).
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kIirFifoOn = 0xC0;
constexpr uint8_t kFcrEnable = 0x01;

void save_com(Pc& m, TsrState& st) {
    for (int p = 0; p < kSerialPorts; ++p) {
        if (st.com_lines[p] == 0) continue;
        const uint16_t b = m.memory.Bda16(static_cast<uint16_t>(2 * p));
        if (b == 0) continue;
        UartSave& u = st.port_info[p];
        u.lcr = m.In(b + 3);
        m.Out(b + 3, static_cast<uint8_t>(u.lcr | kDlab));
        u.divisor_low = m.In(b);
        u.divisor_high = m.In(b + 1);
        m.Out(b + 3, static_cast<uint8_t>(u.lcr & ~kDlab));
        u.ier = m.In(b + 1);
        u.mcr = m.In(b + 4);
        u.fifo = (m.In(b + 2) & kIirFifoOn) == kIirFifoOn ? kFcrEnable : 0;
        m.Out(b + 3, u.lcr);
    }
}

void restore_com(Pc& m, TsrState& st) {
    for (int p = 0; p < kSerialPorts; ++p) {
        if (st.com_lines[p] == 0) continue;
        const uint16_t b = m.memory.Bda16(static_cast<uint16_t>(2 * p));
        if (b == 0) continue;
        const UartSave& u = st.port_info[p];
        m.Out(b + 3, kDlab);
        m.Out(b, u.divisor_low);
        m.Out(b + 1, u.divisor_high);
        m.Out(b + 3, static_cast<uint8_t>(u.lcr & ~kDlab));
        m.Out(b + 1, u.ier);
        // Only a change of the FIFOs' state is written: an enable that is
        // written again would empty them and set the trigger level back.
        const uint8_t now = (m.In(b + 2) & kIirFifoOn) == kIirFifoOn ? kFcrEnable : 0;
        if (now != u.fifo) m.Out(b + 2, u.fifo);
        m.Out(b + 4, u.mcr);
        m.Out(b + 3, u.lcr);
    }
}

// "Cannot run: " with the path on row 1, "Press any key..." on row 2, and a key.
void CannotRun(Pc& m, TsrState& st) {
    chk_video(m, st.scr);
    st.scr.vid_atr = 0x07;
    st.scr.crs_x = 0;
    st.scr.crs_y = 1;
    dsp(m, st.scr, "Cannot run: ");
    dsp(m, st.scr, st.prog);
    st.scr.crs_x = 0;
    st.scr.crs_y = 2;
    dsp(m, st.scr, "Press any key...");
    Regs key = Ax(0x0000);
    m.Int(0x16, key);
}

// Commits the swap file's size, so that its directory entry covers the data.
void CommitSwapFile(Pc& m, const TsrState& st) {
    Regs commit = Ax(0x4000);
    commit.bx = st.img_hndl;
    commit.cx = 0;
    Dos(m, commit);
    Regs dup = Ax(0x4500);
    dup.bx = st.img_hndl;
    dup = Dos(m, dup);
    if (!dup.carry()) {
        Regs close = Ax(0x3E00);
        close.bx = dup.ax;
        Dos(m, close);
    }
}

// The foreground's screen as the launch found it, the cells from the buffer.
struct ScreenSave {
    uint16_t buffer = 0;
    uint8_t page = 0;
    uint16_t cursorShape = 0, cursorPos = 0;
    uint8_t modeControl = 0;
    uint8_t charMap = 0;
    bool charMapChanged = false;
};
}  // namespace

void launch(const Kernel& k) {
    Pc& m = k.m;
    TsrState& st = k.st();
    // The mouse state must fit the buffer and the room the swap area keeps
    // for it; otherwise it could not come back, and there is no launch.
    if (MousePresent(m)) {
        Regs size = Ax(0x0015);
        m.Int(0x33, size);
        const auto need = static_cast<uint32_t>((size.bx + 15u) & ~15u);
        if (need > kMouseBufferBytes || need > st.mouse_size) return;
    }
    const uint16_t fg = Dos(m, Ax(0x5100)).bx;
    Regs set = Ax(0x5000);
    set.bx = st.psp;
    Dos(m, set);
    // A network shell would end the activator's "job" with the saver's: its
    // end-of-job flag is off around the launch.
    uint8_t endOfJob = 0;
    if (st.netware != 0) endOfJob = Dos(m, Ax(0xBB00)).al();
    SwapArea area{m, st};
    Region rg;
    chk_video(m, st.scr);
    if (get_app_mem(m, st, rg, area) != 0) {
        VideoSave vs;
        if (save_gs(m, st, rg, area, vs) == 0) {
            // A screen kept whole in the swap area hands the saver a plain text screen.
            if (vs.saved) Video(m, vs.mode == 7 ? 0x0007 : 0x0003);
            chk_video(m, st.scr);
            // The screen buffer: the region's first 250 paragraphs, the rest free.
            ScreenSave sv;
            sv.buffer = static_cast<uint16_t>(rg.first + 1);
            m.memory.Write8(rg.first, 0, 'M');
            m.memory.Write16(rg.first, 1, st.psp);
            m.memory.Write16(rg.first, 3, kScreenParagraphs);
            const auto freeBlock = static_cast<uint16_t>(rg.first + 1 + kScreenParagraphs);
            m.memory.Write8(freeBlock, 0, 'Z');
            m.memory.Write16(freeBlock, 1, 0);
            m.memory.Write16(freeBlock, 3, static_cast<uint16_t>(rg.size - 2 - kScreenParagraphs));
            for (uint16_t i = 0; i < kScreenCells; ++i)
                m.memory.Write16(sv.buffer, static_cast<uint16_t>(2 * i), 0x0720);
            const bool egaVga = st.scr.vid_type == vtype::kVga || st.scr.vid_type == vtype::kEga;
            // Two character maps: the saver sees map 0.
            if (st.scr.vid_type == vtype::kVga && TwoCharacterMaps(m)) {
                sv.charMap = ReadIndexed(m, kSeqIndex, kSeqCharMap);
                sv.charMapChanged = true;
                Video(m, 0x1103, 0x0000);
            }
            if (egaVga) ReadPalette(m, st);
            sv.page = m.memory.Bda8(platform::bda::kActivePage);
            const Regs cursor = Video(m, 0x0300, static_cast<uint16_t>(sv.page << 8));
            sv.cursorShape = cursor.cx;
            sv.cursorPos = cursor.dx;
            exchange_cells(m, st.scr, 0, sv.buffer, 0, kScreenCells);
            if (egaVga) SetPalette(m, st, kDefaultPalette);
            sv.modeControl = m.memory.Bda8(kModeControlCopy);
            m.memory.SetBda8(kModeControlCopy, static_cast<uint8_t>(sv.modeControl & ~kBlinkBit));
            if (egaVga) {
                Video(m, 0x1003, 0x0000);
            } else {
                m.Out(static_cast<uint16_t>(st.scr.vid_port - 2),
                      static_cast<uint8_t>(sv.modeControl & ~kBlinkBit));
            }
            const uint16_t connection = Dos(m, Ax(0xF001)).al();
            const bool mouse = MousePresent(m);
            if (mouse) MouseState(m, st, true);
            if (st.check_com != 0) save_com(m, st);

            // The saver runs from row 1 with the cursor shape of the activator's start.
            Video(m, 0x0100, 0, st.load_cursor_shape);
            Video(m, 0x0200, static_cast<uint16_t>(sv.page << 8), 0, 0x0100);
            if (st.swap_kind == SwapKind::kFile) CommitSwapFile(m, st);
            if (spawn(k, st, freeBlock) < 0) CannotRun(m, st);

            if (st.check_com != 0) restore_com(m, st);
            if (mouse) MouseState(m, st, false);
            Dos(m, Ax(static_cast<uint16_t>(0xF000 | connection)));
            // A saver that left another mode: the foreground's text mode again
            // (its memory kept), before the cells go back.
            const uint8_t textMode = vs.saved ? (vs.mode == 7 ? 7 : 3) : st.scr.vid_mode;
            if ((Video(m, 0x0F00).al() & 0x7F) != textMode) SetModeKeepingMemory(m, textMode);
            Video(m, static_cast<uint16_t>(0x0500 | sv.page));  // the cells' page
            chk_video(m, st.scr);
            m.memory.SetBda8(kModeControlCopy, sv.modeControl);
            if (egaVga) {
                Video(m, 0x1003, (sv.modeControl & kBlinkBit) != 0 ? 1 : 0);
            } else {
                m.Out(static_cast<uint16_t>(st.scr.vid_port - 2), sv.modeControl);
            }
            exchange_cells(m, st.scr, 0, sv.buffer, 0, kScreenCells);
            Video(m, 0x0100, 0, sv.cursorShape);
            Video(m, 0x0200, static_cast<uint16_t>(sv.page << 8), 0, sv.cursorPos);
            Video(m, static_cast<uint16_t>(0x0500 | sv.page));
            if (egaVga) SetPalette(m, st, st.fg_pal);
            if (sv.charMapChanged) WriteIndexed(m, kSeqIndex, kSeqCharMap, sv.charMap);
            // The region's control block goes back to what the write made of it.
            m.memory.Write8(rg.first, 0, 'Z');
            m.memory.Write16(rg.first, 1, 0);
            m.memory.Write16(rg.first, 3, static_cast<uint16_t>(rg.size - 1));
            restore_gs(m, st, area, vs);
        }
        // The region back; vectors, masks and mouse come back with it either way.
        if (!ret_app_mem(m, st, rg, area)) {
            chk_video(m, st.scr);
            st.scr.crs_x = 0;
            st.scr.crs_y = 0;
            st.scr.vid_atr = 0x07;
            dsp(m, st.scr, " ** The swapped-out program could not be read back and is ended.");
            if (st.netware != 0) Dos(m, Ax(static_cast<uint16_t>(0xBB00 | endOfJob)));
            Regs end = Ax(0x5000);
            end.bx = fg;
            Dos(m, end);
            Dos(m, Ax(0x4CFF));
        }
    }
    if (st.netware != 0) Dos(m, Ax(static_cast<uint16_t>(0xBB00 | endOfJob)));
    set.bx = fg;
    Dos(m, set);
}

}  // namespace embertsr
