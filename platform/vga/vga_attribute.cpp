// The VGA attribute controller: one port, 3C0h, for index and data in turn
// (a flip-flop that a read of input status 1 sends back to "index"), read back
// at 3C1h. It turns a 4-bit pixel into an 8-bit DAC index through the colour
// plane enable, the 16 palette registers and the colour select. It knows
// nothing of where pixels come from (scan-out does).
#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

// Index register (the write that finds the flip-flop at "index"):
//   bits 0-4 register index; bit 5 palette address source: 0 = the CPU owns the
//   palette and the screen is blank, 1 = the display uses it (normal operation).
//   While the display owns the palette, writes to registers 00h-0Fh are ignored
//   (reads still return them); the other registers take writes either way.
// Registers:
//   00h-0Fh palette             bits 0-5: colour for pixel value 0-15
//   10h mode control            bit 0 graphics, bit 2 line graphics (9th dot of
//                               C0h-DFh repeats the 8th), bit 3 blink (attribute
//                               bit 7 blinks; else background intensity), bit 5
//                               pixel panning compatibility, bit 6 256-colour
//                               pixels, bit 7 palette bits 4-5 from colour select
//   11h overscan colour         (border; not shown)
//   12h colour plane enable     bits 0-3: planes that reach the palette
//   13h horizontal pixel panning (not modelled)
//   14h colour select           bits 0-1 palette bits 4-5 (with mode bit 7),
//                               bits 2-3 DAC index bits 6-7
void Vga::Out3C0(uint8_t v) {
    if (!attrFlipFlopData_) {
        const auto index = static_cast<uint8_t>(v & (attr::kIndexMask | attr::kPaletteSource));
        MarkShown(((index ^ attrIndex_) & attr::kPaletteSource) != 0);  // blank or not
        attrIndex_ = index;
    } else {
        uint8_t index = attrIndex_ & attr::kIndexMask;
        if (index < attr::kPaletteCount) {
            // While the display owns the palette, the CPU's writes do not land.
            if ((attrIndex_ & attr::kPaletteSource) == 0) {
                const auto value = static_cast<uint8_t>(v & attr::kPaletteBits);
                MarkShown(attr_[index] != value);
                attr_[index] = value;
            }
        } else if (index < attr::kCount) {
            MarkShown(attr_[index] != v);
            attr_[index] = v;
        }
    }
    attrFlipFlopData_ = !attrFlipFlopData_;
}

uint8_t Vga::In3C0() const {
    return attrIndex_;
}

uint8_t Vga::In3C1() const {
    uint8_t index = attrIndex_ & attr::kIndexMask;
    return index < attr::kCount ? attr_[index] : 0;
}

// The colour of a 4-bit pixel as the display shows it: palette register, colour
// select, DAC pixel mask, DAC entry widened from 6 to 8 bits a component.
// The colour plane enable is the caller's: it applies before this.
uint32_t Vga::PaletteColour(uint8_t pixel) const {
    const uint8_t pal = attr_[pixel & attr::kPlaneMask];
    const uint8_t mode = attr_[attr::kModeControl];
    const uint8_t select = attr_[attr::kColourSelect];
    unsigned index = (mode & attr::kPalette54) != 0
                         ? (pal & 0x0Fu) | ((select & attr::kSelect54) << 4u)
                         : pal & attr::kPaletteBits;
    index |= (select & attr::kSelect76) << 4u;
    index &= dacMask_;
    auto widen = [](uint8_t c) { return static_cast<uint32_t>((c << 2) | (c >> 4)); };
    const auto& e = dac_[index];
    return widen(e[0]) << 16 | widen(e[1]) << 8 | widen(e[2]);
}

}  // namespace platform
