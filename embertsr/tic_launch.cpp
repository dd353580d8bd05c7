// The launch: the swap area (EMS, XMS or the swap file behind one seek, read
// and write), the region at the top of the foreground's memory and its return,
// the foreground's screen, cursor, palette, blink and mouse put aside and back,
// and the execution of the saver in the freed memory with DOS's swappable data
// area saved around it.
#include <algorithm>
#include <cstring>

#include "embertsr/calls.h"
#include "embertsr/tic.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

constexpr uint16_t kPiece = 0xF800;  // bytes moved at once
constexpr uint16_t kScreenParagraphs = 250;
constexpr uint16_t kScreenCells = 2000;
constexpr uint16_t kVideoSavePointer = 0x00A8;
constexpr uint8_t kLoadVectors[] = {
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1A, 0x1C,
    0x21, 0x22, 0x28, 0x29, 0x2A, 0x2F, 0x33, 0x5C, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
constexpr uint8_t kDefaultPalette[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                         0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00, 0x0F};
constexpr uint16_t kXmsKind = 0xFFFF;
constexpr uint16_t kFileKind = 0;
constexpr uint32_t kEmsPageBytes = 16384;
constexpr uint16_t kRomSegment = 0xF000;  // the BIOS ROM

Regs Ax(uint16_t ax) {
    Regs r;
    r.ax = ax;
    return r;
}
Regs Ems(Pc& m, Regs r) {
    m.Int(0x67, r);
    return r;
}
// An expanded memory manager is there: the int 67h vector leads into a device
// driver named EMMXXXX0 (the name at offset 0Ah of its segment), and the
// manager reports that it works.
bool EmsPresent(Pc& m) {
    constexpr char kName[] = "EMMXXXX0";
    const uint16_t seg = m.GetVector(0x67).seg;
    for (uint16_t i = 0; i < 8; ++i) {
        if (m.memory.Read8(seg, static_cast<uint16_t>(0x0A + i)) != kName[i]) return false;
    }
    return (Ems(m, Ax(0x4000)).ax >> 8) == 0;
}
uint16_t DataSeg(Pc& m, const TsrState& st) {
    return m.memory.Read16(st.code_seg, idb::kDataSegment);
}
uint16_t IoOff() {
    return static_cast<uint16_t>(offsetof(TsrState, io));
}

// ---- the swap area: seek, read and write over three stores ----------------------
struct SwapArea {
    Pc& m;
    TsrState& st;
    uint32_t pos = 0;
    bool Seek(uint32_t to) {
        pos = to;
        if (st.lim_seg != kFileKind) return true;
        Regs r = Ax(0x4200);
        r.bx = st.img_hndl;
        r.cx = static_cast<uint16_t>(to >> 16);
        r.dx = static_cast<uint16_t>(to);
        return !Dos(m, r).carry();
    }
    // Moves count bytes between seg:0 and the area; false when fewer moved.
    bool Move(uint16_t seg, uint16_t count, bool write, uint16_t off = 0) {
        if (st.lim_seg == kFileKind) {
            Regs r = Ax(write ? 0x4000 : 0x3F00);
            r.bx = st.img_hndl;
            r.cx = count;
            r.ds = seg;
            r.dx = off;
            r = Dos(m, r);
            return !r.carry() && r.ax == count;
        }
        if (st.lim_seg == kXmsKind) {
            // Move structure: length, source handle and offset, target handle and offset.
            const uint32_t length = (count + 1u) & ~1u;
            uint8_t* s = st.io;
            std::memset(s, 0, 16);
            const uint32_t conv = (uint32_t{seg} << 16) | off;
            auto put16 = [&](int at, uint16_t v) {
                s[at] = static_cast<uint8_t>(v);
                s[at + 1] = static_cast<uint8_t>(v >> 8);
            };
            auto put32 = [&](int at, uint32_t v) {
                put16(at, static_cast<uint16_t>(v));
                put16(at + 2, static_cast<uint16_t>(v >> 16));
            };
            put32(0, length);
            put16(4, write ? 0 : st.img_hndl);
            put32(6, write ? conv : pos);
            put16(10, write ? st.img_hndl : 0);
            put32(12, write ? pos : conv);
            Regs r = Ax(0x0B00);
            r.ds = DataSeg(m, st);
            r.si = IoOff();
            m.CallFar(st.xms_entry, r);
            if (r.ax != 1) return false;
            pos += count;
            return true;
        }
        // EMS: one 16 KiB page at a time through physical page 0.
        Regs save = Ax(0x4700);
        save.dx = st.img_hndl;
        const bool saved = (Ems(m, save).ax >> 8) == 0;
        bool ok = true;
        uint32_t done = 0;
        while (ok && done < count) {
            const uint32_t page = pos / kEmsPageBytes;
            const uint32_t in = pos % kEmsPageBytes;
            const uint32_t n = std::min<uint32_t>(count - done, kEmsPageBytes - in);
            Regs map = Ax(0x4400);
            map.bx = static_cast<uint16_t>(page);
            map.dx = st.img_hndl;
            if ((Ems(m, map).ax >> 8) != 0) {
                ok = false;
                break;
            }
            uint8_t* frame = m.memory.Data() + platform::Linear(st.lim_seg, 0) + in;
            uint8_t* mem = m.memory.Data() + platform::Linear(seg, off) + done;
            if (write) {
                std::memcpy(frame, mem, n);
            } else {
                std::memcpy(mem, frame, n);
            }
            done += n;
            pos += n;
        }
        if (saved) {
            Regs restore = Ax(0x4800);
            restore.dx = st.img_hndl;
            Ems(m, restore);
        }
        return ok;
    }
    // Moves a stretch of paragraphs in pieces.
    bool MoveParagraphs(uint16_t seg, uint32_t paragraphs, bool write) {
        uint32_t bytes = paragraphs * 16u;
        while (bytes > 0) {
            const auto n = static_cast<uint16_t>(std::min<uint32_t>(bytes, kPiece));
            if (!Move(seg, n, write)) return false;
            seg = static_cast<uint16_t>(seg + n / 16);
            bytes -= n;
        }
        return true;
    }
};

bool MousePresent(Pc& m) {
    const FarPtr v = m.GetVector(0x33);
    return !(v.seg == 0 && v.off == 0) && m.memory.Read8(v.Linear()) != 0xCF;
}

void ExchangeLoadVectors(Pc& m, TsrState& st) {
    for (size_t i = 0; i < sizeof kLoadVectors; ++i) {
        const FarPtr live = m.GetVector(kLoadVectors[i]);
        m.SetVector(kLoadVectors[i], st.load_vectors[i]);
        st.load_vectors[i] = live;
    }
    const FarPtr live{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    m.memory.SetBda16(kVideoSavePointer, st.load_video_save.off);
    m.memory.SetBda16(kVideoSavePointer + 2, st.load_video_save.seg);
    st.load_video_save = live;
    for (int c = 0; c < 2; ++c) {
        const auto port = static_cast<uint16_t>(c == 0 ? 0x21 : 0xA1);
        const uint8_t liveMask = m.In(port);
        m.Out(port, st.load_mask[c]);
        st.load_mask[c] = liveMask;
    }
}

void MouseQuiet(Pc& m) {
    Regs none = Ax(0x000C);
    none.cx = 0;
    none.es = kRomSegment;
    none.dx = 0xFFF0;  // an address with no handler: returns at once
    m.Int(0x33, none);
    for (uint16_t mask : {uint16_t{0x20}, uint16_t{0x40}, uint16_t{0x80}}) {
        Regs alt = Ax(0x0018);
        alt.cx = mask;
        alt.es = kRomSegment;
        alt.dx = 0xFFF0;
        m.Int(0x33, alt);
    }
    Regs reset = Ax(0x0021);
    m.Int(0x33, reset);
}

void MouseState(Pc& m, TsrState& st, bool save) {
    Regs r = Ax(save ? 0x0016 : 0x0017);
    r.es = DataSeg(m, st);
    r.dx = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    m.Int(0x33, r);
}

struct Region {
    uint16_t start = 0;  // the memory control block above the activator
    uint16_t first = 0;  // the region's first paragraph (its control block)
    uint16_t size = 0;
    uint8_t header[5] = {};
};

uint16_t get_app_mem(Pc& m, TsrState& st, Region& rg, SwapArea& area) {
    const uint16_t own = static_cast<uint16_t>(st.psp - 1);
    rg.start = static_cast<uint16_t>(own + 1 + m.memory.Read16(own, 3));
    uint16_t end = rg.start;
    for (;;) {
        const uint8_t type = m.memory.Read8(end, 0);
        if (type != 'M' && type != 'Z') return 0;  // no chain where expected
        end = static_cast<uint16_t>(end + 1 + m.memory.Read16(end, 3));
        if (type == 'Z' || end >= 0x9FFE) break;
    }
    const uint32_t total = end - rg.start;
    if (total == 0 || total <= st.min_p) return 0;
    rg.size = static_cast<uint16_t>(std::min<uint32_t>(total, uint32_t{st.max_p} + 1));
    rg.first = static_cast<uint16_t>(end - rg.size);
    const bool mouse = MousePresent(m);
    if (mouse) {
        MouseState(m, st, true);
        MouseQuiet(m);
    }
    ExchangeLoadVectors(m, st);
    // The region, then the mouse state after it.
    const auto mouseOff = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    const bool written =
        area.Seek(0) && area.MoveParagraphs(rg.first, rg.size, true) &&
        (st.mouse_size == 0 || area.Move(DataSeg(m, st), st.mouse_size, true, mouseOff));
    if (!written) {
        ExchangeLoadVectors(m, st);
        if (mouse) {
            Regs reset = Ax(0x0021);
            m.Int(0x33, reset);
            MouseState(m, st, false);
        }
        return 0;
    }
    for (int i = 0; i < 5; ++i) rg.header[i] = m.memory.Read8(rg.start, static_cast<uint16_t>(i));
    m.memory.Write8(rg.start, 0, 'M');
    m.memory.Write16(rg.start, 1, st.psp);
    m.memory.Write16(rg.start, 3, static_cast<uint16_t>(rg.first - rg.start - 1));
    m.memory.Write8(rg.first, 0, 'Z');
    m.memory.Write16(rg.first, 1, 0);
    m.memory.Write16(rg.first, 3, static_cast<uint16_t>(rg.size - 1));
    return rg.size;
}

// false when the region could not be read back.
bool ret_app_mem(Pc& m, TsrState& st, const Region& rg, SwapArea& area) {
    const auto mouseOff = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    const bool read =
        area.Seek(0) && area.MoveParagraphs(rg.first, rg.size, false) &&
        (st.mouse_size == 0 || area.Move(DataSeg(m, st), st.mouse_size, false, mouseOff));
    for (int i = 0; i < 5; ++i) m.memory.Write8(rg.start, static_cast<uint16_t>(i), rg.header[i]);
    ExchangeLoadVectors(m, st);
    if (MousePresent(m)) {
        Regs reset = Ax(0x0021);
        m.Int(0x33, reset);
        MouseState(m, st, false);
    }
    return read;
}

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

// ---- video state --------------------------------------------------------------------
constexpr uint16_t kSeqIndex = 0x3C4;  // data at 3C5h
constexpr uint16_t kGcIndex = 0x3CE;   // data at 3CFh
constexpr uint16_t kAttrIndex = 0x3C0, kAttrRead = 0x3C1;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kSeqClocking = 0x01, kSeqMapMask = 0x02, kSeqCharMap = 0x03, kSeqMemory = 0x04;
constexpr uint8_t kSeqScreenOff = 0x20;
constexpr uint8_t kGcSetReset = 0x01, kGcRotate = 0x03, kGcReadMap = 0x04, kGcMode = 0x05;
constexpr uint8_t kGcMisc = 0x06, kGcBitMask = 0x08;
constexpr uint8_t kGcMiscGraphics = 0x01;
constexpr uint8_t kAttrPaletteSource = 0x20;  // index bit 5: the screen shows
constexpr uint8_t kAttrPlaneEnable = 0x12;
constexpr uint16_t kVideoControl = 0x0087;  // bit 7: the last mode set kept memory
constexpr uint8_t kKeptMemory = 0x80;
constexpr uint16_t kModeControlCopy = 0x0065;
constexpr uint8_t kBlinkBit = 0x20;
constexpr uint16_t kHalfPlane = 0x8000;
constexpr uint16_t kStateAll = 7;  // hardware, BIOS data, colour registers

uint8_t ReadIndexed(Pc& m, uint16_t index, uint8_t reg) {
    m.Out(index, reg);
    return m.In(static_cast<uint16_t>(index + 1));
}
void WriteIndexed(Pc& m, uint16_t index, uint8_t reg, uint8_t v) {
    m.Out(index, reg);
    m.Out(static_cast<uint16_t>(index + 1), v);
}

// The character map select picks two different maps: a 512-character font.
bool TwoCharacterMaps(Pc& m) {
    const uint8_t sel = ReadIndexed(m, kSeqIndex, kSeqCharMap);
    const uint8_t mapB = static_cast<uint8_t>((sel & 0x03) | ((sel >> 2) & 0x04));
    const uint8_t mapA = static_cast<uint8_t>(((sel >> 2) & 0x03) | ((sel >> 3) & 0x04));
    return mapA != mapB;
}

// A screen whose state needs more than the 80 x 25 cells exchanged: graphics,
// more than 80 columns or 25 rows, or a 512-character font (whose second map
// the saver's graphics would overwrite).
bool VideoStateNeeded(Pc& m, const TsrState& st) {
    const uint8_t mode = static_cast<uint8_t>(Video(m, 0x0F00).al() & 0x7F);
    if (mode >= 4 && mode != 7) return true;
    if (m.memory.Bda16(platform::bda::kColumns) > 80 || m.memory.Bda8(platform::bda::kRows) > 24)
        return true;
    return st.scr.vid_type == vtype::kVga && TwoCharacterMaps(m);
}

void KeptMemoryFlagOff(Pc& m) {
    m.memory.SetBda8(kVideoControl, static_cast<uint8_t>(m.memory.Bda8(kVideoControl) & 0x7F));
}

void SetModeKeepingMemory(Pc& m, uint8_t mode) {
    Video(m, static_cast<uint16_t>(kKeptMemory | mode));
    KeptMemoryFlagOff(m);
}

void ScreenOff(Pc& m) {
    (void)m.In(kInputStatus);
    m.Out(kAttrIndex, 0x00);  // palette source clear: the screen shows the overscan colour
    WriteIndexed(m, kSeqIndex, kSeqClocking,
                 static_cast<uint8_t>(ReadIndexed(m, kSeqIndex, kSeqClocking) | kSeqScreenOff));
}

struct VideoSave {
    bool saved = false;
    bool text = false;  // standard text: planes 0-2 reached without odd/even
    uint8_t mode = 0;
    uint8_t planes = 0;
    uint8_t index[4] = {};  // sequencer, graphics, attribute, CRT controller
    uint16_t crtc = 0x3D4;
    uint16_t stateSeg = 0;   // the state block, in the region behind its control block
    uint16_t bounceSeg = 0;  // half a plane on its way to or from the swap area
    uint32_t at = 0;         // where the planes start in the swap area
};

// Reaches the planes one by one at A000:0000, 64 KiB each, with the write
// path passing bytes through unchanged.
void PlaneAccess(Pc& m, const VideoSave& vs) {
    if (vs.text) {
        WriteIndexed(m, kSeqIndex, kSeqMapMask, 0x04);
        WriteIndexed(m, kSeqIndex, kSeqMemory,
                     static_cast<uint8_t>((ReadIndexed(m, kSeqIndex, kSeqMemory) & 0xF3) | 0x04));
        WriteIndexed(m, kGcIndex, kGcReadMap, 0x02);
        WriteIndexed(m, kGcIndex, kGcMode,
                     static_cast<uint8_t>(ReadIndexed(m, kGcIndex, kGcMode) & 0xE4));
        WriteIndexed(m, kGcIndex, kGcMisc,
                     static_cast<uint8_t>((ReadIndexed(m, kGcIndex, kGcMisc) & 0xF1) | 0x04));
    } else {
        SetModeKeepingMemory(m, 0x12);
    }
    WriteIndexed(m, kGcIndex, kGcSetReset, 0x00);
    WriteIndexed(m, kGcIndex, kGcRotate, 0x00);
    WriteIndexed(m, kGcIndex, kGcBitMask, 0xFF);
    ScreenOff(m);
}

bool MovePlanes(Pc& m, SwapArea& area, const VideoSave& vs, bool write) {
    if (!area.Seek(vs.at)) return false;
    for (uint8_t p = 0; p < vs.planes; ++p) {
        if (write) {
            WriteIndexed(m, kGcIndex, kGcReadMap, p);
        } else {
            WriteIndexed(m, kSeqIndex, kSeqMapMask, static_cast<uint8_t>(1u << p));
        }
        for (uint32_t half = 0; half < 2; ++half) {
            const auto base = static_cast<uint16_t>(half * kHalfPlane);
            if (write) {
                for (uint32_t i = 0; i < kHalfPlane; ++i) {
                    m.memory.Write8(vs.bounceSeg, static_cast<uint16_t>(i),
                                    m.Read8(0xA000, static_cast<uint16_t>(base + i)));
                }
                if (!area.Move(vs.bounceSeg, kHalfPlane, true)) return false;
            } else {
                if (!area.Move(vs.bounceSeg, kHalfPlane, false)) return false;
                for (uint32_t i = 0; i < kHalfPlane; ++i) {
                    m.Write8(0xA000, static_cast<uint16_t>(base + i),
                             m.memory.Read8(vs.bounceSeg, static_cast<uint16_t>(i)));
                }
            }
        }
    }
    return true;
}

void StateCall(Pc& m, uint16_t ax, uint16_t seg) {
    Regs r = Ax(ax);
    r.cx = kStateAll;
    r.es = seg;
    r.bx = 0;
    m.Int(0x10, r);
}

void PutIndices(Pc& m, const VideoSave& vs) {
    m.Out(kSeqIndex, vs.index[0]);
    m.Out(kGcIndex, vs.index[1]);
    (void)m.In(kInputStatus);
    m.Out(kAttrIndex, vs.index[2]);
    m.Out(vs.crtc, vs.index[3]);
}

// The screen's state and display memory into the swap area behind the region
// and the mouse state. 0 when saved or not needed, -1 when it could not be
// written; then the foreground's screen is as it was.
int save_gs(Pc& m, TsrState& st, const Region& rg, SwapArea& area, VideoSave& vs) {
    vs = VideoSave{};
    if (!VideoStateNeeded(m, st)) return 0;
    if (st.vga_state_paragraphs == 0) return -1;  // no state service: the screen cannot come back
    vs.mode = static_cast<uint8_t>(Video(m, 0x0F00).al() & 0x7F);
    vs.text = (ReadIndexed(m, kGcIndex, kGcMisc) & kGcMiscGraphics) == 0 && vs.mode < 8;
    const uint8_t units = static_cast<uint8_t>(((m.memory.Bda8(kVideoControl) >> 5) & 0x03) + 1);
    vs.planes = vs.text ? 3 : std::min<uint8_t>(units, 4);
    vs.crtc = m.memory.Bda16(platform::bda::kCrtcBase);
    vs.index[0] = m.In(kSeqIndex);
    vs.index[1] = m.In(kGcIndex);
    vs.index[2] = m.In(kAttrIndex);
    vs.index[3] = m.In(vs.crtc);
    // The region is in the swap area already: its memory, past its control
    // block, holds the state block and the bounce buffer meanwhile.
    vs.stateSeg = static_cast<uint16_t>(rg.first + 1);
    vs.bounceSeg = static_cast<uint16_t>(vs.stateSeg + st.vga_state_paragraphs);
    vs.at = st.lim_seg != kFileKind && st.lim_seg != kXmsKind ? st.lfpos * kEmsPageBytes : st.lfpos;
    StateCall(m, 0x1C01, vs.stateSeg);
    PlaneAccess(m, vs);
    const bool written =
        MovePlanes(m, area, vs, true) &&
        area.Move(vs.stateSeg, static_cast<uint16_t>(st.vga_state_paragraphs * 16u), true);
    if (!written) {
        // Reading the planes changed none of them: the registers, data area
        // and colours come back from the block still in memory.
        StateCall(m, 0x1C02, vs.stateSeg);
        KeptMemoryFlagOff(m);
        PutIndices(m, vs);
        return -1;
    }
    vs.saved = true;
    return 0;
}

// The foreground's display memory and state back from the swap area; false
// when they could not be read (the screen is then left in the foreground's
// mode with its registers as far as they came back).
bool restore_gs(Pc& m, TsrState& st, SwapArea& area, const VideoSave& vs) {
    if (!vs.saved) return true;
    if (vs.text) SetModeKeepingMemory(m, vs.mode);
    PlaneAccess(m, vs);
    bool read = MovePlanes(m, area, vs, false) &&
                area.Move(vs.stateSeg, static_cast<uint16_t>(st.vga_state_paragraphs * 16u), false);
    if (vs.mode > 7) SetModeKeepingMemory(m, vs.mode);
    if (read) StateCall(m, 0x1C02, vs.stateSeg);
    KeptMemoryFlagOff(m);
    PutIndices(m, vs);
    return read;
}

// ---- palette, UART, network shell ------------------------------------------------
void ReadPalette(Pc& m, TsrState& st) {
    if (st.scr.vid_type == vtype::kVga) {
        Regs get = Ax(0x1009);
        get.es = DataSeg(m, st);
        get.dx = IoOff();
        m.Int(0x10, get);
        std::memcpy(st.fg_pal, st.io, 17);
        (void)m.In(kInputStatus);
        m.Out(kAttrIndex, kAttrPlaneEnable | kAttrPaletteSource);
        st.fg_pal[17] = m.In(kAttrRead);
        (void)m.In(kInputStatus);
        return;
    }
    // EGA palette registers cannot be read: the BIOS's dynamic save area (the
    // second pointer of the save-pointer table) holds what was set, else the
    // defaults are in force.
    std::memcpy(st.fg_pal, kDefaultPalette, sizeof st.fg_pal);
    const FarPtr table{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    if (table.seg == 0 && table.off == 0) return;
    const FarPtr save{m.memory.Read16(table.seg, static_cast<uint16_t>(table.off + 6)),
                      m.memory.Read16(table.seg, static_cast<uint16_t>(table.off + 4))};
    if (save.seg == 0 && save.off == 0) return;
    for (uint16_t i = 0; i < 17; ++i)
        st.fg_pal[i] = m.memory.Read8(save.seg, static_cast<uint16_t>(save.off + i));
    st.fg_pal[17] = 0x0F;
}

void SetPalette(Pc& m, TsrState& st, const uint8_t* pal) {
    const uint16_t ds = DataSeg(m, st);
    std::memcpy(st.io, pal, 17);
    Regs r = Ax(0x1002);
    r.es = ds;
    r.dx = IoOff();
    m.Int(0x10, r);
    (void)m.In(kInputStatus);
    m.Out(kAttrIndex, kAttrPlaneEnable);
    m.Out(kAttrIndex, pal[17]);
    m.Out(kAttrIndex, kAttrPaletteSource);
}

// The UART registers of a port, as the 16550 keeps them: the divisor behind
// the latch bit, interrupt enable, line and modem control, and whether the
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
}  // namespace

int reserve_swap_area(const Kernel& k) {
    Pc& m = k.m;
    TsrState& st = k.st();
    const uint32_t units = ((m.memory.Bda8(0x0087) >> 5) & 0x03) + 1u;
    st.video_paragraphs = static_cast<uint16_t>(std::min<uint32_t>(units * 4096u, 0xFFFF));
    Regs vs = Ax(0x1C00);
    vs.cx = 7;
    m.Int(0x10, vs);
    st.vga_state_paragraphs = vs.al() == 0x1C ? static_cast<uint16_t>(vs.bx * 4) : 0;
    const uint32_t d = st.video_paragraphs, s = st.vga_state_paragraphs;
    const uint32_t mouseP = (st.mouse_size + 15u) / 16u;
    if (st.skip_ems == 0 && EmsPresent(m)) {
        const uint32_t pv = (d + s + 1023) / 1024;
        const uint32_t min = pv + (st.min_p + mouseP + 1024) / 1024;
        uint32_t max = pv + (st.max_p + mouseP + 1024) / 1024;
        const Regs fr = Ems(m, Ax(0x4200));
        const uint32_t free = fr.bx;
        if ((fr.ax >> 8) == 0 && free >= min) {
            if (free < max) {
                st.max_p = static_cast<uint16_t>(st.max_p - (max - free) * 1024);
                max = free;
            }
            Regs alloc = Ax(0x4300);
            alloc.bx = static_cast<uint16_t>(max);
            alloc = Ems(m, alloc);
            if ((alloc.ax >> 8) == 0) {
                st.img_hndl = alloc.dx;
                const Regs frame = Ems(m, Ax(0x4100));
                if ((frame.ax >> 8) == 0) {
                    st.lim_seg = frame.bx;
                    st.lfpos = max - pv;
                    m.memory.Write16(k.cs, idb::kSwapHandle, st.img_hndl);
                    m.memory.Write16(k.cs, idb::kSwapKind, st.lim_seg);
                    return 0;
                }
                Regs fre = Ax(0x4500);
                fre.dx = st.img_hndl;
                Ems(m, fre);
            }
        }
    }
    if (st.skip_xms == 0) {
        Regs check = Ax(0x4300);
        m.Int(0x2F, check);
        if (check.al() == 0x80) {
            Regs entry = Ax(0x4310);
            m.Int(0x2F, entry);
            st.xms_entry = FarPtr{entry.es, entry.bx};
            const uint32_t kb = ((st.max_p + d + s + 1) * 16u + st.mouse_size + 1023) / 1024;
            Regs largest = Ax(0x0800);
            m.CallFar(st.xms_entry, largest);
            if (largest.ax >= kb) {
                Regs alloc = Ax(0x0900);
                alloc.dx = static_cast<uint16_t>(kb);
                m.CallFar(st.xms_entry, alloc);
                if (alloc.ax == 1) {
                    st.img_hndl = alloc.dx;
                    st.lim_seg = kXmsKind;
                    st.lfpos = (st.max_p + 1u) * 16u + st.mouse_size;
                    m.memory.Write16(k.cs, idb::kSwapHandle, st.img_hndl);
                    m.memory.Write16(k.cs, idb::kSwapKind, st.lim_seg);
                    return 0;
                }
            }
        }
    }
    st.lim_seg = kFileKind;
    CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, st.swap_name);
    Regs create = Ax(0x3C00);
    create.cx = 0;
    create.ds = DataSeg(m, st);
    create.dx = IoOff();
    create = Dos(m, create);
    if (create.carry()) return create.ax == 0 ? 1 : create.ax;
    st.img_hndl = create.ax;
    st.lfpos = (st.max_p + 1u) * 16u + st.mouse_size;
    m.memory.Write16(k.cs, idb::kSwapHandle, 0xFFFF);
    m.memory.Write16(k.cs, idb::kSwapKind, kFileKind);
    return 0;
}

void free_swap_area(Pc& m, TsrState& st) {
    if (st.lim_seg == kXmsKind) {
        Regs r = Ax(0x0A00);
        r.dx = st.img_hndl;
        m.CallFar(st.xms_entry, r);
    } else if (st.lim_seg != kFileKind) {
        Regs r = Ax(0x4500);
        r.dx = st.img_hndl;
        Ems(m, r);
    }
}

namespace {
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
            if (st.lim_seg == kFileKind) CommitSwapFile(m, st);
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
