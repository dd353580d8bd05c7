// The VGA DAC: 256 colour entries of three 6-bit components, loaded and read
// through index ports and a data port that takes red, green, blue in turn and
// then moves to the next entry. An entry or pixel mask that changes value
// counts as a change of the whole picture. It knows nothing of pixels: the
// attribute controller and scan-out look entries up.
#include "platform/vga/vga.h"

namespace platform {

// Ports:
//   3C6h pixel mask     ANDed with every DAC index the display looks up
//   3C7h write: read index (the next 3C9h reads start at this entry)
//        read:  DAC state, 03h after a read index was set, 00h after a write index
//   3C8h write index    (the next 3C9h writes start at this entry); read back
//   3C9h data           red, green, blue, bits 0-5; the entry is stored when its
//                       blue arrives, and the index moves on after each entry
void Vga::Out3C7(uint8_t v) {
    dacReadIndex_ = v;
    dacReadPhase_ = 0;
    dacReading_ = true;
}

uint8_t Vga::In3C7() const {
    return dacReading_ ? 0x03 : 0x00;
}

void Vga::Out3C8(uint8_t v) {
    dacWriteIndex_ = v;
    dacWritePhase_ = 0;
    dacReading_ = false;
}

void Vga::Out3C9(uint8_t v) {
    dacPending_[dacWritePhase_] = v & 0x3F;
    if (++dacWritePhase_ == 3) {
        dacWritePhase_ = 0;
        MarkShown(dac_[dacWriteIndex_] != dacPending_);
        dac_[dacWriteIndex_] = dacPending_;
        ++dacWriteIndex_;
    }
}

uint8_t Vga::In3C9() {
    uint8_t v = dac_[dacReadIndex_][dacReadPhase_];
    if (++dacReadPhase_ == 3) {
        dacReadPhase_ = 0;
        ++dacReadIndex_;
    }
    return v;
}

void Vga::SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    const std::array<uint8_t, 3> entry = {static_cast<uint8_t>(r & 0x3F),
                                          static_cast<uint8_t>(g & 0x3F),
                                          static_cast<uint8_t>(b & 0x3F)};
    MarkShown(dac_[index] != entry);
    dac_[index] = entry;
}

std::array<uint8_t, 3> Vga::Dac(uint8_t index) const {
    return dac_[index];
}

}  // namespace platform
