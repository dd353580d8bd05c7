// BIOS video services for the palette and the character generator: function
// 10h (palette registers, overscan, blinking, the DAC one register or a block
// at a time, the pixel mask) and function 11h (user or ROM character sets,
// rows recalculated for the new height, the character map select, the font
// information). Registers are reached through the vga's ports, character sets
// through its font load.
#include <array>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/core/bus.h"
#include "platform/vga/vga.h"

namespace platform {

namespace {
constexpr uint8_t kBlinkBit = 0x20;  // of the data area's mode control byte

// Attribute controller: register 10h bit 3 selects blinking.
constexpr uint8_t kAttrModeControl = 0x10;
constexpr uint8_t kAttrOverscan = 0x11;
constexpr uint8_t kAttrBlink = 0x08;
constexpr uint8_t kAttrPaletteOn = 0x20;  // index bit 5: the palette drives the display again
}  // namespace

void Bios::Palette(Regs& r) {
    auto writeAttr = [&](uint8_t index, uint8_t v) {
        bus_.In(0x3DA);  // the address/data flip-flop to "address"
        bus_.Out(0x3C0, index & 0x1F);
        bus_.Out(0x3C0, v);
        bus_.Out(0x3C0, kAttrPaletteOn);
    };
    // The value read is written back as the data half of the pair, which
    // returns the flip-flop to "address" without a second status read: that
    // read would give the host a turn to show the picture blanked.
    auto readAttr = [&](uint8_t index) {
        bus_.In(0x3DA);
        bus_.Out(0x3C0, index & 0x1F);
        uint8_t v = bus_.In(0x3C1);
        bus_.Out(0x3C0, v);
        bus_.Out(0x3C0, kAttrPaletteOn);
        return v;
    };
    auto table = [&](uint16_t i) { return bus_.Read8(r.es, static_cast<uint16_t>(r.dx + i)); };
    switch (r.al()) {
        case 0x00:  // palette register BL = BH
            writeAttr(r.bl(), r.bh());
            return;
        case 0x01:  // overscan = BH
            writeAttr(kAttrOverscan, r.bh());
            return;
        case 0x02:  // 16 palette registers and overscan from ES:DX
            for (uint8_t i = 0; i < 16; ++i) writeAttr(i, table(i));
            writeAttr(kAttrOverscan, table(16));
            return;
        case 0x03: {  // BL 0: bright backgrounds, 1: blinking
            uint8_t mc = readAttr(kAttrModeControl);
            uint8_t ctl = mem_.Bda8(bda::kModeControl);
            if (r.bl() != 0) {
                mc |= kAttrBlink;
                ctl |= kBlinkBit;
            } else {
                mc = static_cast<uint8_t>(mc & ~kAttrBlink);
                ctl = static_cast<uint8_t>(ctl & ~kBlinkBit);
            }
            writeAttr(kAttrModeControl, mc);
            mem_.SetBda8(bda::kModeControl, ctl);
            return;
        }
        case 0x07:  // BH = palette register BL
            r.set_bh(readAttr(r.bl()));
            return;
        case 0x08:  // BH = overscan
            r.set_bh(readAttr(kAttrOverscan));
            return;
        case 0x09:  // 16 palette registers and overscan to ES:DX
            for (uint8_t i = 0; i < 16; ++i) {
                bus_.Write8(r.es, static_cast<uint16_t>(r.dx + i), readAttr(i));
            }
            bus_.Write8(r.es, static_cast<uint16_t>(r.dx + 16), readAttr(kAttrOverscan));
            return;
        case 0x10:  // DAC register BX = DH, CH, CL (red, green, blue)
            bus_.Out(0x3C8, r.bl());
            bus_.Out(0x3C9, r.dh());
            bus_.Out(0x3C9, r.ch());
            bus_.Out(0x3C9, r.cl());
            return;
        case 0x12:  // CX DAC registers from BX on, three bytes each from ES:DX
            bus_.Out(0x3C8, r.bl());
            for (uint16_t i = 0; i < 3 * r.cx; ++i) bus_.Out(0x3C9, table(i));
            return;
        case 0x15:  // DH, CH, CL = DAC register BX
            bus_.Out(0x3C7, r.bl());
            r.set_dh(bus_.In(0x3C9));
            r.set_ch(bus_.In(0x3C9));
            r.set_cl(bus_.In(0x3C9));
            return;
        case 0x17:  // CX DAC registers from BX on to ES:DX
            bus_.Out(0x3C7, r.bl());
            for (uint16_t i = 0; i < 3 * r.cx; ++i) {
                bus_.Write8(r.es, static_cast<uint16_t>(r.dx + i), bus_.In(0x3C9));
            }
            return;
        case 0x18:  // pixel mask = BL
            bus_.Out(0x3C6, r.bl());
            return;
        case 0x19:  // BL = pixel mask
            r.set_bl(bus_.In(0x3C6));
            return;
        default:
            bus_.Unmodelled("int 10h function 10h subfunction " + Hex(r.al()));
            return;
    }
}

void Bios::Font(Regs& r) {
    Memory& mem = mem_;
    switch (r.al()) {
        case 0x00:  // user characters: CX of BH rows from ES:BP, first DX, block BL
        case 0x10: {
            std::vector<uint8_t> glyphs(static_cast<size_t>(r.cx) * r.bh());
            for (size_t i = 0; i < glyphs.size(); ++i) {
                glyphs[i] = bus_.Read8(r.es, static_cast<uint16_t>(r.bp + i));
            }
            vga_.LoadFont(glyphs.data(), r.cx, r.bh(), r.dx & 0xFF, r.bl() & 7);
            if (r.al() == 0x10) SetCharHeight(r.bh());
            return;
        }
        case 0x01:  // ROM 8 x 14, 8 x 8, 8 x 16 into block BL
        case 0x02:
        case 0x04:
        case 0x11:
        case 0x12:
        case 0x14: {
            int height = (r.al() & 0x0F) == 1 ? 14 : (r.al() & 0x0F) == 2 ? 8 : 16;
            LoadRomFont(r.bl(), height);
            if (r.al() & 0x10) SetCharHeight(height);
            return;
        }
        case 0x03:  // character map select = BL
            bus_.Out(0x3C4, 0x03);
            bus_.Out(0x3C5, r.bl());
            return;
        case 0x30: {  // ES:BP = character table BH; CX = character height, DL = rows - 1
            FarPtr p{};
            switch (r.bh()) {
                case 0:
                    p = bus_.GetVector(0x1F);
                    break;
                case 1:
                    p = bus_.GetVector(0x43);
                    break;
                case 2:
                    p = kFont8x14;
                    break;
                case 3:
                    p = kFont8x8Low;
                    break;
                case 4:
                    p = kFont8x8High;
                    break;
                case 6:
                    p = kFont8x16;
                    break;
                default:
                    bus_.Unmodelled("int 10h 1130h table " + Hex(r.bh()));
                    break;
            }
            r.es = p.seg;
            r.bp = p.off;
            r.cx = mem.Bda8(bda::kCharHeight);
            r.set_dl(mem.Bda8(bda::kRows));
            return;
        }
        default:
            bus_.Unmodelled("int 10h function 11h subfunction " + Hex(r.al()));
            return;
    }
}

}  // namespace platform
