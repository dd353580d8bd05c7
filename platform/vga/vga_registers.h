// Register indices and named bits of the VGA adapter model: the ports, the
// sequencer, graphics controller, CRT controller and attribute controller
// register numbers, and the bits inside them that the model acts on. Only
// names live here; what the bits do is in the source of each block.
#pragma once

#include <array>
#include <cstdint>

namespace platform::vgareg {

// I/O ports. The CRT controller and input status 1 answer at 3Dxh with colour
// addressing (misc output bit 0 set) and at 3Bxh with mono addressing.
namespace port {
constexpr uint16_t kAttrIndexData = 0x3C0;  // write index, then data (flip-flop)
constexpr uint16_t kAttrRead = 0x3C1;
constexpr uint16_t kMiscWrite = 0x3C2;  // read: input status 0
constexpr uint16_t kVideoEnable = 0x3C3;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kDacMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;  // read: DAC state
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kFeatureRead = 0x3CA;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint16_t kCrtcIndexMono = 0x3B4;
constexpr uint16_t kCrtcDataMono = 0x3B5;
constexpr uint16_t kStatus1Mono = 0x3BA;  // write: feature control
constexpr uint16_t kCrtcIndexColour = 0x3D4;
constexpr uint16_t kCrtcDataColour = 0x3D5;
constexpr uint16_t kStatus1Colour = 0x3DA;  // write: feature control
}  // namespace port

// Miscellaneous output register (write 3C2h, read 3CCh).
namespace misc {
constexpr uint8_t kColourIo = 0x01;     // CRTC and status at 3Dxh, else 3Bxh
constexpr uint8_t kRamEnable = 0x02;    // CPU access to video memory
constexpr uint8_t kClockSelect = 0x0C;  // 00: 25.175 MHz, 01: 28.322 MHz
constexpr uint8_t kClock28Mhz = 0x04;   // value of kClockSelect for 28.322 MHz
constexpr uint8_t kOddEvenPage = 0x20;  // high page in odd/even addressing
constexpr uint8_t kHSyncNegative = 0x40;
constexpr uint8_t kVSyncNegative = 0x80;
}  // namespace misc

// Input status register 1 (read 3DAh / 3BAh).
namespace status1 {
constexpr uint8_t kDisplayDisabled = 0x01;  // horizontal or vertical blanking
constexpr uint8_t kVerticalRetrace = 0x08;
}  // namespace status1

// Sequencer (index 3C4h, data 3C5h).
namespace seq {
constexpr uint8_t kReset = 0x00;
constexpr uint8_t kClockingMode = 0x01;
constexpr uint8_t kMapMask = 0x02;  // bits 0-3: planes written
constexpr uint8_t kAllPlanes = 0x0F;
constexpr uint8_t kCharMapSelect = 0x03;
constexpr uint8_t kMemoryMode = 0x04;
constexpr uint8_t kCount = 5;

// Clocking mode bits.
constexpr uint8_t kDots8 = 0x01;      // 8-dot character clock, else 9
constexpr uint8_t kHalfClock = 0x08;  // dot clock divided by 2 (320-pixel modes)
constexpr uint8_t kScreenOff = 0x20;  // display blanked, memory at full CPU speed

// Memory mode bits.
constexpr uint8_t kExtendedMemory = 0x02;
constexpr uint8_t kOddEvenDisable = 0x04;  // clear: CPU writes use odd/even addressing
constexpr uint8_t kChain4 = 0x08;

// Character map select: map A (attribute bit 3 set) and map B (clear).
constexpr uint8_t kMapALow = 0x0C;   // map A bits 0-1 in bits 2-3
constexpr uint8_t kMapAHigh = 0x20;  // map A bit 2
constexpr uint8_t kMapBLow = 0x03;   // map B bits 0-1 in bits 0-1
constexpr uint8_t kMapBHigh = 0x10;  // map B bit 2

// Base of character map m (0-7) in plane 2: maps 0-3 at 16K steps, 4-7 between them.
constexpr uint32_t CharMapBase(unsigned m) {
    return (m & 3u) * 0x4000u + ((m & 4u) != 0 ? 0x2000u : 0u);
}
constexpr unsigned MapA(uint8_t select) {
    return ((select & kMapALow) >> 2) | ((select & kMapAHigh) != 0 ? 4u : 0u);
}
constexpr unsigned MapB(uint8_t select) {
    return (select & kMapBLow) | ((select & kMapBHigh) != 0 ? 4u : 0u);
}
}  // namespace seq

// Graphics controller (index 3CEh, data 3CFh).
namespace gc {
constexpr uint8_t kSetReset = 0x00;
constexpr uint8_t kEnableSetReset = 0x01;
constexpr uint8_t kColourCompare = 0x02;
constexpr uint8_t kDataRotate = 0x03;
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kMode = 0x05;
constexpr uint8_t kMisc = 0x06;
constexpr uint8_t kColourDontCare = 0x07;
constexpr uint8_t kBitMask = 0x08;
constexpr uint8_t kCount = 9;

// Data rotate bits.
constexpr uint8_t kRotateCount = 0x07;
constexpr uint8_t kFunction = 0x18;  // 00 replace, 01 AND, 10 OR, 11 XOR
constexpr uint8_t kFunctionShift = 3;
constexpr uint8_t kFunctionReplace = 0x00;
constexpr uint8_t kFunctionXor = 0x18;  // data XOR latches

// Mode bits.
constexpr uint8_t kWriteMode = 0x03;
constexpr uint8_t kReadMode1 = 0x08;    // colour compare reads
constexpr uint8_t kHostOddEven = 0x10;  // CPU reads use odd/even addressing

// Miscellaneous bits.
constexpr uint8_t kGraphics = 0x01;
constexpr uint8_t kChainOddEven = 0x02;
constexpr uint8_t kMemoryMap = 0x0C;  // 00 A0000 128K, 01 A0000 64K, 10 B0000 32K, 11 B8000 32K
constexpr uint8_t kMemoryMapShift = 2;
}  // namespace gc

// CRT controller (index 3D4h, data 3D5h).
namespace crtc {
constexpr uint8_t kHorizontalTotal = 0x00;
constexpr uint8_t kHorizontalDisplayEnd = 0x01;
constexpr uint8_t kVerticalTotal = 0x06;
constexpr uint8_t kOverflow = 0x07;
constexpr uint8_t kPresetRowScan = 0x08;
constexpr uint8_t kMaxScanLine = 0x09;
constexpr uint8_t kCursorStart = 0x0A;
constexpr uint8_t kCursorEnd = 0x0B;
constexpr uint8_t kStartHigh = 0x0C;
constexpr uint8_t kStartLow = 0x0D;
constexpr uint8_t kCursorHigh = 0x0E;
constexpr uint8_t kCursorLow = 0x0F;
constexpr uint8_t kVerticalRetraceStart = 0x10;
constexpr uint8_t kVerticalRetraceEnd = 0x11;
constexpr uint8_t kVerticalDisplayEnd = 0x12;
constexpr uint8_t kOffset = 0x13;
constexpr uint8_t kUnderline = 0x14;
constexpr uint8_t kVerticalBlankStart = 0x15;
constexpr uint8_t kVerticalBlankEnd = 0x16;
constexpr uint8_t kModeControl = 0x17;
constexpr uint8_t kLineCompare = 0x18;
constexpr uint8_t kCount = 0x19;
constexpr uint8_t kProtectedLast = 0x07;  // 00h-07h are locked by the protect bit

// Overflow bits: bit 8 and bit 9 of the vertical values.
constexpr uint8_t kOvfVerticalTotal8 = 0x01;
constexpr uint8_t kOvfDisplayEnd8 = 0x02;
constexpr uint8_t kOvfRetraceStart8 = 0x04;
constexpr uint8_t kOvfBlankStart8 = 0x08;
constexpr uint8_t kOvfLineCompare8 = 0x10;
constexpr uint8_t kOvfVerticalTotal9 = 0x20;
constexpr uint8_t kOvfDisplayEnd9 = 0x40;
constexpr uint8_t kOvfRetraceStart9 = 0x80;

// Maximum scan line bits.
constexpr uint8_t kScanLines = 0x1F;  // scan lines per character row, minus 1
constexpr uint8_t kMslBlankStart9 = 0x20;
constexpr uint8_t kMslLineCompare9 = 0x40;
constexpr uint8_t kDoubleScan = 0x80;

// Vertical retrace end bits.
constexpr uint8_t kRetraceEnd = 0x0F;  // low 4 bits of the line that ends retrace
constexpr uint8_t kProtect = 0x80;     // locks 00h-07h except the line compare bit

// Underline location bits.
constexpr uint8_t kDwordMode = 0x40;

// Mode control bits.
constexpr uint8_t kAddressWrap = 0x20;  // word mode: MA15 (set) or MA13 into bit 0
constexpr uint8_t kByteMode = 0x40;     // byte addressing, else word addressing
}  // namespace crtc

// Attribute controller (index and data at 3C0h, read at 3C1h).
namespace attr {
constexpr uint8_t kPaletteCount = 0x10;  // 00h-0Fh: palette registers
constexpr uint8_t kModeControl = 0x10;
constexpr uint8_t kOverscan = 0x11;
constexpr uint8_t kColourPlaneEnable = 0x12;
constexpr uint8_t kPanning = 0x13;
constexpr uint8_t kColourSelect = 0x14;
constexpr uint8_t kCount = 0x15;

// Index register bits.
constexpr uint8_t kIndexMask = 0x1F;
constexpr uint8_t kPaletteSource = 0x20;  // set: the display owns the palette (screen on)

// Mode control bits.
constexpr uint8_t kGraphics = 0x01;
constexpr uint8_t kMonochrome = 0x02;    // monochrome attributes (stored; see text::kUnderline*)
constexpr uint8_t kLineGraphics = 0x04;  // 9th dot of C0h-DFh repeats the 8th
constexpr uint8_t kBlink = 0x08;         // attribute bit 7 blinks, else background intensity
constexpr uint8_t kPalette54 = 0x80;     // palette bits 4-5 from colour select bits 0-1

// Colour select bits.
constexpr uint8_t kSelect54 = 0x03;
constexpr uint8_t kSelect76 = 0x0C;

constexpr uint8_t kPlaneMask = 0x0F;
constexpr uint8_t kPaletteBits = 0x3F;  // palette registers hold 6 bits

// Palette registers after a colour mode set (03h, 10h, 12h): the 16
// colours as entries of the 64-colour set (brown is 14h, the bright colours
// 38h-3Fh).
constexpr std::array<uint8_t, kPaletteCount> kDefaultPalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// Mode 07h: foreground or background 0 is black, 1-7 the video dot (08h),
// 8 intensity alone (10h), 9-15 the bright dot (18h).
constexpr std::array<uint8_t, kPaletteCount> kMonoPalette = {
    0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
}  // namespace attr

// The attribute byte of a text cell (plane 1) and the characters it affects.
namespace text {
constexpr uint8_t kForeground = 0x0F;
constexpr uint8_t kFontSelect = 0x08;  // picks map A (set) or map B
constexpr unsigned kBackgroundShift = 4;
constexpr uint8_t kBackground = 0x0F;          // after the shift, blink off
constexpr uint8_t kBackgroundBlinking = 0x07;  // after the shift, blink on
constexpr uint8_t kLineGraphicsFirst = 0xC0;   // characters whose 9th dot repeats the 8th
constexpr uint8_t kLineGraphicsLast = 0xDF;
constexpr uint32_t kGlyphSlot = 32;  // bytes of plane 2 a character takes
// Underlined characters: foreground bits 0-2 = 001 with background bits 4-6 =
// 000 show their foreground on the underline location's scan line (CRT
// controller 14h bits 0-4). Colour modes put that line below the cell.
constexpr uint8_t kUnderlineMask = 0x77;
constexpr uint8_t kUnderlineAttr = 0x01;
constexpr uint8_t kUnderlineRow = 0x1F;
}  // namespace text

}  // namespace platform::vgareg
