// Port numbers, register indexes and register bits of the EGA/VGA that the
// display context and the plane drawing program themselves, with the one-word
// index-and-value writes both use. Knows nothing of what is being drawn.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace vertexa::vga {

inline constexpr uint16_t kSequencerIndex = 0x3C4;  // data at 0x3C5
inline constexpr uint16_t kGraphicsIndex = 0x3CE;   // data at 0x3CF
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus1 = 0x3DA;

// Sequencer.
inline constexpr uint8_t kSeqMapMask = 0x02;  // bits 0-3: planes written
inline constexpr uint8_t kAllPlanes = 0x0F;

// Graphics controller.
inline constexpr uint8_t kGcSetReset = 0x00;        // bits 0-3: colour for set/reset
inline constexpr uint8_t kGcEnableSetReset = 0x01;  // bits 0-3: planes taking set/reset
inline constexpr uint8_t kGcDataRotate = 0x03;      // bits 3-4: function, bits 0-2: rotate
inline constexpr uint8_t kGcMode = 0x05;            // bits 0-1: write mode, bit 3: read mode
inline constexpr uint8_t kGcBitMask = 0x08;         // bits written from the data, others latched
inline constexpr uint8_t kFunctionReplace = 0x00;
inline constexpr uint8_t kFunctionXor = 0x18;  // data XOR latches

// CRT controller.
inline constexpr uint8_t kCrtcOverflow = 0x07;
inline constexpr uint8_t kOverflowLineCompare8 = 0x10;  // bit 8 of line compare
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;
inline constexpr uint8_t kMaxScanLineCompare9 = 0x40;  // bit 9 of line compare
inline constexpr uint8_t kCrtcStartHigh = 0x0C;
inline constexpr uint8_t kCrtcStartLow = 0x0D;
inline constexpr uint8_t kCrtcLineCompare = 0x18;  // low 8 bits of line compare

// Input status register 1.
inline constexpr uint8_t kStatusNotDisplaying = 0x01;  // set in any blanking interval
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;

// Index in the low byte, value in the high byte: one 16-bit port write.
inline void WriteIndexed(platform::Machine& m, uint16_t port, uint8_t index, uint8_t value) {
    m.OutW(port, static_cast<uint16_t>(index | (value << 8)));
}
inline void Gc(platform::Machine& m, uint8_t index, uint8_t value) {
    WriteIndexed(m, kGraphicsIndex, index, value);
}
inline void Seq(platform::Machine& m, uint8_t index, uint8_t value) {
    WriteIndexed(m, kSequencerIndex, index, value);
}

}  // namespace vertexa::vga
