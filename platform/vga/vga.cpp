// The VGA adapter's port decoder and register file: which port reaches which
// block, the miscellaneous output register, and the read-only views of the
// registers that the bios, the graphics library and tests use. The blocks'
// own behaviour lives in vga_sequencer, vga_graphics, vga_crtc, vga_attribute,
// vga_dac, vga_memory, vga_modes and vga_scanout; this file knows no timing
// and no pixel.
#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

Vga::Vga(Clock& clock) : clock_(clock) {
    // The card comes up the way the BIOS leaves it: 80 x 25 text, no font yet.
    SetMode(0x03);
}

// Miscellaneous output register, written at 3C2h and read back at 3CCh.
//   bit 0    I/O address select: 1 = CRT controller at 3D4h/3D5h, status at 3DAh;
//            0 = the same at 3B4h/3B5h/3BAh
//   bit 1    RAM enable: CPU access to the video window
//   bits 2-3 clock select: 00 = 25.175 MHz, 01 = 28.322 MHz
//   bit 5    odd/even page (not modelled)
//   bits 6-7 sync polarities, which pick the monitor's line count (not modelled:
//            the line count comes from the CRT controller)
void Vga::Out3C2(uint8_t v) {
    misc_ = v;
    MemoryPathChanged();
    UpdateTiming();
}

bool Vga::IsCrtcPort(uint16_t port, uint16_t colourPort) const {
    return port == ((misc_ & misc::kColourIo) != 0 ? colourPort : colourPort - 0x20);
}

uint8_t Vga::In(uint16_t port) {
    switch (port) {
        case port::kAttrIndexData:
            return In3C0();
        case port::kAttrRead:
            return In3C1();
        case port::kMiscWrite:
            return 0x00;  // input status 0: no switch sense, no vertical interrupt
        case port::kVideoEnable:
            return videoEnable_;
        case port::kSeqIndex:
            return seqIndex_;
        case port::kSeqData:
            return In3C5();
        case port::kDacMask:
            return dacMask_;
        case port::kDacReadIndex:
            return In3C7();
        case port::kDacWriteIndex:
            return dacWriteIndex_;
        case port::kDacData:
            return In3C9();
        case port::kFeatureRead:
            return featureControl_;
        case port::kMiscRead:
            return misc_;
        case port::kGcIndex:
            return gcIndex_;
        case port::kGcData:
            return In3CF();
        default:
            break;
    }
    if (IsCrtcPort(port, port::kCrtcIndexColour)) return crtcIndex_;
    if (IsCrtcPort(port, port::kCrtcDataColour)) return In3D5();
    if (IsCrtcPort(port, port::kStatus1Colour)) return In3DA();
    return 0xFF;  // nothing drives the bus
}

void Vga::OutWOther(uint16_t port, uint16_t v) {
    const auto index = static_cast<uint8_t>(v);
    const auto data = static_cast<uint8_t>(v >> 8);
    switch (port) {
        case port::kSeqIndex:
            Out3C4(index);
            Out3C5(data);
            return;
        default:
            Out(port, index);
            Out(static_cast<uint16_t>(port + 1), data);
            return;
    }
}

void Vga::Out(uint16_t port, uint8_t v) {
    switch (port) {
        case port::kAttrIndexData:
            Out3C0(v);
            return;
        case port::kMiscWrite:
            Out3C2(v);
            return;
        case port::kVideoEnable:
            videoEnable_ = v;
            return;
        case port::kSeqIndex:
            Out3C4(v);
            return;
        case port::kSeqData:
            Out3C5(v);
            return;
        case port::kDacMask:
            Out3C6(v);
            return;
        case port::kDacReadIndex:
            Out3C7(v);
            return;
        case port::kDacWriteIndex:
            Out3C8(v);
            return;
        case port::kDacData:
            Out3C9(v);
            return;
        case port::kGcIndex:
            Out3CE(v);
            return;
        case port::kGcData:
            Out3CF(v);
            return;
        default:
            break;
    }
    if (IsCrtcPort(port, port::kCrtcIndexColour)) {
        Out3D4(v);
    } else if (IsCrtcPort(port, port::kCrtcDataColour)) {
        Out3D5(v);
    } else if (IsCrtcPort(port, port::kStatus1Colour)) {
        featureControl_ = v;
    }
}

uint8_t Vga::Seq(uint8_t index) const {
    return index < seq_.size() ? seq_[index] : 0;
}
uint8_t Vga::Gc(uint8_t index) const {
    return index < gc_.size() ? gc_[index] : 0;
}
uint8_t Vga::Crtc(uint8_t index) const {
    return index < crtc_.size() ? crtc_[index] : 0;
}
uint8_t Vga::Attr(uint8_t index) const {
    return index < attr_.size() ? attr_[index] : 0;
}

uint16_t Vga::StartAddress() const {
    return static_cast<uint16_t>(crtc_[crtc::kStartHigh] << 8 | crtc_[crtc::kStartLow]);
}

uint16_t Vga::LineCompare() const {
    unsigned v = crtc_[crtc::kLineCompare];
    if ((crtc_[crtc::kOverflow] & crtc::kOvfLineCompare8) != 0) v |= 0x100;
    if ((crtc_[crtc::kMaxScanLine] & crtc::kMslLineCompare9) != 0) v |= 0x200;
    return static_cast<uint16_t>(v);
}

}  // namespace platform
