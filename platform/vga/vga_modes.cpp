// The BIOS side of the adapter: setting modes 03h (80 x 25 text, 720 x 400),
// 07h (80 x 25 monochrome text, 720 x 400, at B0000h with the CRT controller
// at 3B4h), 10h (640 x 350, 16 colours) and 12h (640 x 480, 16 colours) by
// programming every register from the standard tables through the ports,
// loading the DAC (the 64-colour set, or for mode 07h the four greys of a
// monochrome display), and clearing video memory. It knows no BIOS data area:
// the bios records the mode there itself.
#include <algorithm>

#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

namespace {

constexpr uint8_t kKeepMemory = 0x80;  // mode number bit: do not clear video memory

struct ModeTable {
    uint8_t mode;
    uint8_t misc;
    std::array<uint8_t, 4> seq;  // sequencer 01h-04h
    std::array<uint8_t, crtc::kCount> crtc;
    std::array<uint8_t, attr::kCount - attr::kPaletteCount> attr;  // 10h-14h
    std::array<uint8_t, gc::kCount> gc;
};

constexpr std::array<ModeTable, 4> kModes = {{
    {0x03,
     0x67,  // colour I/O, RAM on, 28 MHz, 400 lines
     {0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x0C, 0x00, 0x0F, 0x08, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF}},
    {0x07,
     0x66,  // mono I/O, RAM on, 28 MHz, 400 lines
     {0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x0E, 0x00, 0x0F, 0x08, 0x00},  // monochrome attributes, line graphics, blink
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF}},
    {0x10,
     0xA3,  // colour I/O, RAM on, 25 MHz, 350 lines
     {0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
     {0x01, 0x00, 0x0F, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
    {0x12,
     0xE3,  // colour I/O, RAM on, 25 MHz, 480 lines
     {0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
     {0x01, 0x00, 0x0F, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
}};

const ModeTable* FindMode(uint8_t mode) {
    for (const ModeTable& t : kModes) {
        if (t.mode == (mode & ~kKeepMemory)) return &t;
    }
    return nullptr;
}

// Entry n of the 64-colour set: bits 0-2 blue, green, red at 2/3 intensity,
// bits 3-5 the same at 1/3; both together make full intensity.
constexpr std::array<uint8_t, 3> EgaColour(unsigned n) {
    auto level = [n](unsigned high, unsigned low) {
        return static_cast<uint8_t>(((n >> high & 1u) != 0 ? 0x2A : 0) +
                                    ((n >> low & 1u) != 0 ? 0x15 : 0));
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

// Entry n of the monochrome set, grey: bit 3 is the video dot at 2/3
// intensity, bit 4 the intensity that brightens it; intensity alone is black,
// as a monochrome display shows attribute 08h.
constexpr std::array<uint8_t, 3> MonoColour(unsigned n) {
    const unsigned video = n >> 3 & 1u;
    const unsigned bright = n >> 4 & 1u;
    const auto level = static_cast<uint8_t>(video != 0 ? (bright != 0 ? 0x3F : 0x2A) : 0);
    return {level, level, level};
}

}  // namespace

bool Vga::SupportsMode(uint8_t mode) {
    return FindMode(mode) != nullptr;
}

void Vga::SetMode(uint8_t mode) {
    const ModeTable* t = FindMode(mode);
    if (t == nullptr) return;

    // Sequencer held in reset while the clock changes.
    Out(port::kSeqIndex, seq::kReset);
    Out(port::kSeqData, 0x01);
    Out(port::kMiscWrite, t->misc);
    for (uint8_t i = 0; i < t->seq.size(); ++i) {
        Out(port::kSeqIndex, static_cast<uint8_t>(i + 1));
        Out(port::kSeqData, t->seq[i]);
    }
    Out(port::kSeqIndex, seq::kReset);
    Out(port::kSeqData, 0x03);

    // CRT controller, unlocked first; the table's own 11h locks it again.
    const bool colour = (t->misc & misc::kColourIo) != 0;
    const uint16_t crtcIndex = colour ? port::kCrtcIndexColour : port::kCrtcIndexMono;
    const uint16_t crtcData = colour ? port::kCrtcDataColour : port::kCrtcDataMono;
    Out(crtcIndex, crtc::kVerticalRetraceEnd);
    Out(crtcData, static_cast<uint8_t>(In(crtcData) & ~crtc::kProtect));
    for (uint8_t i = 0; i < t->crtc.size(); ++i) {
        Out(crtcIndex, i);
        Out(crtcData, t->crtc[i]);
    }

    // Attribute controller, ending with the palette handed back to the display.
    In(colour ? port::kStatus1Colour : port::kStatus1Mono);
    const auto& palette = colour ? attr::kDefaultPalette : attr::kMonoPalette;
    for (uint8_t i = 0; i < attr::kCount; ++i) {
        Out(port::kAttrIndexData, i);
        Out(port::kAttrIndexData,
            i < attr::kPaletteCount ? palette[i] : t->attr[i - attr::kPaletteCount]);
    }
    Out(port::kAttrIndexData, attr::kPaletteSource);

    for (uint8_t i = 0; i < t->gc.size(); ++i) {
        Out(port::kGcIndex, i);
        Out(port::kGcData, t->gc[i]);
    }

    Out(port::kDacMask, 0xFF);
    for (unsigned n = 0; n < 64; ++n) {
        const auto c = colour ? EgaColour(n) : MonoColour(n);
        SetDac(static_cast<uint8_t>(n), c[0], c[1], c[2]);
    }

    if ((mode & kKeepMemory) == 0) {
        const bool text = (t->gc[gc::kMisc] & gc::kGraphics) == 0;
        // Text: blank cells (space, light grey on black), empty character generator.
        std::fill(planes_[0].begin(), planes_[0].end(), text ? 0x20 : 0x00);
        std::fill(planes_[1].begin(), planes_[1].end(), text ? 0x07 : 0x00);
        std::fill(planes_[2].begin(), planes_[2].end(), 0x00);
        std::fill(planes_[3].begin(), planes_[3].end(), 0x00);
    }
    mode_ = mode & ~kKeepMemory;
    MarkShown(true);
}

}  // namespace platform
