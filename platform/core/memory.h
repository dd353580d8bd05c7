// The 1 MiB of real-mode address space that programs read by segment:offset:
// the interrupt vector table, the BIOS data area, conventional memory. The
// video window (A000-BFFF) is not here: the Machine's bus sends it to the vga.
// This unit only stores bytes; it knows no device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/core/regs.h"

namespace platform {

constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF;
}

// Addresses in the BIOS data area (segment 0x40) that programs and services use.
namespace bda {
constexpr uint16_t kSegment = 0x0040;
constexpr uint16_t kSerialBase = 0x0000;   // four 16-bit port bases, 0 = absent
constexpr uint16_t kEquipment = 0x0010;    // equipment word
constexpr uint16_t kShiftFlags = 0x0017;   // keyboard shift flags byte 1
constexpr uint16_t kShiftFlags2 = 0x0018;  // keyboard shift flags byte 2
constexpr uint16_t kKbdHead = 0x001A;      // ring buffer head (offset in segment 0x40)
constexpr uint16_t kKbdTail = 0x001C;      // ring buffer tail
constexpr uint16_t kKbdBuffer = 0x001E;    // default ring buffer, 16 words
constexpr uint16_t kVideoMode = 0x0049;    // current BIOS video mode
constexpr uint16_t kColumns = 0x004A;      // text columns
constexpr uint16_t kPageSize = 0x004C;     // bytes per video page
constexpr uint16_t kPageStart = 0x004E;    // start offset of the active page
constexpr uint16_t kCursorPos = 0x0050;    // eight cursor positions (column, row)
constexpr uint16_t kActivePage = 0x0062;   // active display page
constexpr uint16_t kCrtcBase = 0x0063;     // CRT controller base port (0x3D4)
constexpr uint16_t kModeControl = 0x0065;  // bit 5: blinking instead of bright backgrounds
constexpr uint16_t kTickCount = 0x006C;    // 32-bit ticks since midnight
constexpr uint16_t kMidnight = 0x0070;     // set when the tick count wrapped
constexpr uint16_t kBreakFlag = 0x0071;    // bit 7: Ctrl-Break pressed
constexpr uint16_t kKbdBufStart = 0x0080;  // ring buffer start offset
constexpr uint16_t kKbdBufEnd = 0x0082;    // ring buffer end offset
constexpr uint16_t kRows = 0x0084;         // text rows less one
constexpr uint16_t kCharHeight = 0x0085;   // scan lines a character
constexpr uint16_t kKbdFlags3 = 0x0096;    // bit 4: 101/102-key keyboard
constexpr uint16_t kKbdFlags4 = 0x0097;    // LED state
}  // namespace bda

class Memory {
  public:
    static constexpr uint32_t kSize = 1u << 20;

    Memory();

    uint8_t Read8(uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
    void Write8(uint32_t linear, uint8_t v) { bytes_[linear & (kSize - 1)] = v; }
    uint16_t Read16(uint32_t linear) const;
    void Write16(uint32_t linear, uint16_t v);
    uint32_t Read32(uint32_t linear) const;
    void Write32(uint32_t linear, uint32_t v);

    uint8_t Read8(uint16_t seg, uint16_t off) const { return Read8(Linear(seg, off)); }
    void Write8(uint16_t seg, uint16_t off, uint8_t v) { Write8(Linear(seg, off), v); }
    uint16_t Read16(uint16_t seg, uint16_t off) const { return Read16(Linear(seg, off)); }
    void Write16(uint16_t seg, uint16_t off, uint16_t v) { Write16(Linear(seg, off), v); }

    // The BIOS data area, by offset in segment 0x40.
    uint8_t Bda8(uint16_t off) const { return Read8(bda::kSegment, off); }
    void SetBda8(uint16_t off, uint8_t v) { Write8(bda::kSegment, off, v); }
    uint16_t Bda16(uint16_t off) const { return Read16(bda::kSegment, off); }
    void SetBda16(uint16_t off, uint16_t v) { Write16(bda::kSegment, off, v); }

    uint8_t* Data() { return bytes_.get(); }

  private:
    std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace platform
