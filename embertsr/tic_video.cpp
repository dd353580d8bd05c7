// The launch's video state: a screen that needs more than its 80 x 25 cells
// (graphics, a larger text screen, a 512-character font) goes to the swap area
// whole, display memory plane by plane through a bounce buffer and the video
// BIOS's state block after it, and comes back from there; and the
// foreground's palette read and set around the saver.
#include <algorithm>
#include <cstring>

#include "embertsr/calls.h"
#include "embertsr/tic_launch.h"
#include "platform/pc.h"

namespace embertsr {

using platform::FarPtr;
using platform::Pc;
using platform::Regs;

namespace {
constexpr uint16_t kGcIndex = 0x3CE;  // data at 3CFh
constexpr uint16_t kAttrIndex = 0x3C0, kAttrRead = 0x3C1;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kSeqClocking = 0x01, kSeqMapMask = 0x02, kSeqMemory = 0x04;
constexpr uint8_t kSeqScreenOff = 0x20;
constexpr uint8_t kGcSetReset = 0x01, kGcRotate = 0x03, kGcReadMap = 0x04, kGcMode = 0x05;
constexpr uint8_t kGcMisc = 0x06, kGcBitMask = 0x08;
constexpr uint8_t kGcMiscGraphics = 0x01;
constexpr uint8_t kAttrPaletteSource = 0x20;  // index bit 5: the screen shows
constexpr uint8_t kAttrPlaneEnable = 0x12;
constexpr uint16_t kVideoControl = 0x0087;  // bit 7: the last mode set kept memory
constexpr uint8_t kKeptMemory = 0x80;
constexpr uint16_t kHalfPlane = 0x8000;
constexpr uint16_t kStateAll = 7;  // hardware, BIOS data, colour registers

}  // namespace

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
static bool VideoStateNeeded(Pc& m, const TsrState& st) {
    const uint8_t mode = static_cast<uint8_t>(Video(m, 0x0F00).al() & 0x7F);
    if (mode >= 4 && mode != 7) return true;
    if (m.memory.Bda16(platform::bda::kColumns) > 80 || m.memory.Bda8(platform::bda::kRows) > 24)
        return true;
    return st.scr.vid_type == vtype::kVga && TwoCharacterMaps(m);
}

static void KeptMemoryFlagOff(Pc& m) {
    m.memory.SetBda8(kVideoControl, static_cast<uint8_t>(m.memory.Bda8(kVideoControl) & 0x7F));
}

void SetModeKeepingMemory(Pc& m, uint8_t mode) {
    Video(m, static_cast<uint16_t>(kKeptMemory | mode));
    KeptMemoryFlagOff(m);
}

static void ScreenOff(Pc& m) {
    (void)m.In(kInputStatus);
    m.Out(kAttrIndex, 0x00);  // palette source clear: the screen shows the overscan colour
    WriteIndexed(m, kSeqIndex, kSeqClocking,
                 static_cast<uint8_t>(ReadIndexed(m, kSeqIndex, kSeqClocking) | kSeqScreenOff));
}

// Reaches the planes one by one at A000:0000, 64 KiB each, with the write
// path passing bytes through unchanged.
static void PlaneAccess(Pc& m, const VideoSave& vs) {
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

static bool MovePlanes(Pc& m, SwapArea& area, const VideoSave& vs, bool write) {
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

static void StateCall(Pc& m, uint16_t ax, uint16_t seg) {
    Regs r = Ax(ax);
    r.cx = kStateAll;
    r.es = seg;
    r.bx = 0;
    m.Int(0x10, r);
}

static void PutIndices(Pc& m, const VideoSave& vs) {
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
    vs.at = st.lfpos;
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

// ---- palette ----------------------------------------------------------------------------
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

}  // namespace embertsr
