// The VGA sequencer: index at 3C4h, data at 3C5h. It owns the dot clock (8 or
// 9 dots a character, screen off), the map mask that picks the planes a CPU
// write reaches, the character map select of text mode, and the memory mode
// that picks planar, odd/even or chain-4 addressing for CPU writes. It does not
// know how a write combines with the latches (the graphics controller does).
#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

// Registers:
//   00h reset                bits 0-1 asynchronous / synchronous reset (stored only)
//   01h clocking mode        bit 0 8-dot characters (else 9), bit 2 shift load,
//                            bit 3 dot clock / 2, bit 4 shift 4, bit 5 screen off
//   02h map mask             bits 0-3: planes 0-3 take CPU writes
//   03h character map select bits 0-1 + bit 4: map B (attribute bit 3 clear),
//                            bits 2-3 + bit 5: map A (attribute bit 3 set)
//   04h memory mode          bit 1 extended memory, bit 2 odd/even disable
//                            (set: CPU writes are planar), bit 3 chain 4
void Vga::Out3C5(uint8_t v) {
    uint8_t index = seqIndex_ & 0x07;
    if (index >= seq::kCount) return;
    const bool changed = seq_[index] != v;
    seq_[index] = v;
    switch (index) {
        case seq::kClockingMode:
            MarkShown(changed);  // dots a character, screen off
            UpdateTiming();
            break;
        case seq::kCharMapSelect:
            MarkShown(changed);
            break;
        case seq::kMapMask:  // set for every plane of an image: decoded on its own
            mem_.mapMask = v & 0x0F;
            UpdatePlanarWrite();
            break;
        case seq::kMemoryMode:
            MemoryPathChanged();
            break;
        default:
            break;
    }
}

uint8_t Vga::In3C5() const {
    uint8_t index = seqIndex_ & 0x07;
    return index < seq::kCount ? seq_[index] : 0xFF;
}

}  // namespace platform
