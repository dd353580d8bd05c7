// The EGA/VGA ports, register indexes and bits that the display context and
// the plane drawing program themselves, named as these two use them and taken
// from the vga's own register table, with the one-word index-and-value writes
// both use. Knows nothing of what is being drawn.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/vga/vga_registers.h"

namespace vertexa::vga {

namespace reg = platform::vgareg;

inline constexpr uint16_t kSequencerIndex = reg::port::kSeqIndex;  // data at 0x3C5
inline constexpr uint16_t kGraphicsIndex = reg::port::kGcIndex;    // data at 0x3CF
inline constexpr uint16_t kCrtcIndex = reg::port::kCrtcIndexColour;
inline constexpr uint16_t kCrtcData = reg::port::kCrtcDataColour;
inline constexpr uint16_t kInputStatus1 = reg::port::kStatus1Colour;

// Sequencer.
inline constexpr uint8_t kSeqMapMask = reg::seq::kMapMask;
inline constexpr uint8_t kAllPlanes = reg::seq::kAllPlanes;

// Graphics controller.
inline constexpr uint8_t kGcSetReset = reg::gc::kSetReset;
inline constexpr uint8_t kGcEnableSetReset = reg::gc::kEnableSetReset;
inline constexpr uint8_t kGcDataRotate = reg::gc::kDataRotate;
inline constexpr uint8_t kGcMode = reg::gc::kMode;
inline constexpr uint8_t kGcBitMask = reg::gc::kBitMask;
inline constexpr uint8_t kFunctionReplace = reg::gc::kFunctionReplace;
inline constexpr uint8_t kFunctionXor = reg::gc::kFunctionXor;

// CRT controller.
inline constexpr uint8_t kCrtcOverflow = reg::crtc::kOverflow;
inline constexpr uint8_t kOverflowLineCompare8 = reg::crtc::kOvfLineCompare8;
inline constexpr uint8_t kCrtcMaxScanLine = reg::crtc::kMaxScanLine;
inline constexpr uint8_t kMaxScanLineCompare9 = reg::crtc::kMslLineCompare9;
inline constexpr uint8_t kCrtcStartHigh = reg::crtc::kStartHigh;
inline constexpr uint8_t kCrtcStartLow = reg::crtc::kStartLow;
inline constexpr uint8_t kCrtcLineCompare = reg::crtc::kLineCompare;

// Input status register 1.
inline constexpr uint8_t kStatusNotDisplaying = reg::status1::kDisplayDisabled;
inline constexpr uint8_t kStatusVerticalRetrace = reg::status1::kVerticalRetrace;

// Index in the low byte, value in the high byte: one 16-bit port write.
// Inline all the way into the vga's decoding: drawing code makes one for
// nearly every byte, and most change nothing.
[[gnu::always_inline]] inline void WriteIndexed(platform::Pc& m, uint16_t port, uint8_t index,
                                                uint8_t value) {
    m.OutW(port, static_cast<uint16_t>(index | (value << 8)));
}
[[gnu::always_inline]] inline void Gc(platform::Pc& m, uint8_t index, uint8_t value) {
    WriteIndexed(m, kGraphicsIndex, index, value);
}
[[gnu::always_inline]] inline void Seq(platform::Pc& m, uint8_t index, uint8_t value) {
    WriteIndexed(m, kSequencerIndex, index, value);
}

}  // namespace vertexa::vga
