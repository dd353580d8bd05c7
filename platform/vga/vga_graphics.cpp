// The VGA graphics controller: index at 3CEh, data at 3CFh. Its registers
// steer the CPU's way into video memory (set/reset, function, rotate, bit
// mask, read and write modes, the memory map of the window); the path itself
// is in vga_memory. It knows nothing of the display side.
#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

// Registers:
//   00h set/reset          bits 0-3: value written to planes 0-3 by set/reset
//   01h enable set/reset   bits 0-3: in write mode 0, these planes take set/reset
//                          instead of the CPU data
//   02h colour compare     bits 0-3: colour that read mode 1 looks for
//   03h data rotate        bits 0-2 rotate count, bits 3-4 function:
//                          00 replace, 01 AND, 10 OR, 11 XOR with the latches
//   04h read map select    bits 0-1: plane returned by read mode 0
//   05h mode               bits 0-1 write mode, bit 3 read mode 1, bit 4 host
//                          odd/even reads, bits 5-6 shift register mode
//                          (not modelled)
//   06h miscellaneous      bit 0 graphics, bit 1 chain odd/even, bits 2-3 memory
//                          map: 00 A0000h 128K, 01 A0000h 64K, 10 B0000h 32K,
//                          11 B8000h 32K
//   07h colour don't care  bits 0-3: planes that take part in the colour compare
//   08h bit mask           bits 0-7: bits of each plane byte that come from the
//                          write's result; the others keep the latched value
void Vga::Out3CFChanged(uint8_t index, uint8_t v) {
    gc_[index] = v;
    // Drawing code changes the function for every line: only what it decodes
    // moves. (Set/reset and its enable are decoded in Out3CF.)
    if (index == gc::kDataRotate) {
        UpdateFunction();
        return;
    }
    MemoryPathChanged();
}

uint8_t Vga::In3CF() const {
    uint8_t index = gcIndex_ & 0x0F;
    return index < gc::kCount ? gc_[index] : 0xFF;
}

}  // namespace platform
