// BIOS video state service (interrupt 10h function 1Ch): the size of a buffer
// for the parts a caller asks for, the save of those parts into it and their
// restore from it, so a resident program can take the screen over and hand it
// back as it found it. Registers are read and written through the vga's ports,
// the data area and vectors through memory. Video memory is not part of the
// state: the caller keeps the pages it overwrites.
//
// Buffer layout, offsets from ES:BX:
//   00h word  offset of the hardware part, 0 when not saved
//   02h word  offset of the BIOS data part, 0 when not saved
//   04h word  offset of the DAC part, 0 when not saved
//   20h       the parts that were asked for, in that order
// Hardware part (46h bytes):
//   00h sequencer, CRTC, graphics and attribute indices, 04h feature control,
//   05h sequencer 01h-04h, 09h miscellaneous output, 0Ah CRTC 00h-18h,
//   23h attribute 00h-13h, 37h graphics 00h-08h, 40h CRTC base port,
//   42h the four latches, plane 0 first.
// BIOS data part (60h bytes): data area 49h-66h, 84h-8Ah and the save pointer
// A8h-ABh, then vectors 1Dh, 1Fh and 43h. The tick count, keyboard buffer and
// the other bytes between the video fields are left out: restoring them would
// set the clock back or lose keys typed since the save.
// DAC part (304h bytes): 00h DAC state (00h write, 03h read), 01h the write
// index (the read index does not read back), 02h pixel mask, 03h 256 entries of red, green, blue,
// 303h the attribute controller's colour select. A half-written entry (one or
// two of its three components) is not kept.
#include <array>

#include "platform/bios/bios.h"
#include "platform/core/bus.h"
#include "platform/vga/vga.h"
#include "platform/vga/vga_registers.h"

namespace platform {

namespace {
constexpr uint8_t kFunctionDone = 0x1C;  // AL on return: the function exists

// Requested parts, CX bits.
constexpr uint16_t kHardware = 0x01;
constexpr uint16_t kBiosData = 0x02;
constexpr uint16_t kDacState = 0x04;

constexpr uint16_t kHeaderSize = 0x20;
constexpr uint16_t kHardwareSize = 0x46;
constexpr uint16_t kBiosDataSize = 0x60;
constexpr uint16_t kDacSize = 0x304;

// Hardware part offsets.
constexpr uint32_t kHwSeqIndex = 0x00;
constexpr uint32_t kHwCrtcIndex = 0x01;
constexpr uint32_t kHwGcIndex = 0x02;
constexpr uint32_t kHwAttrIndex = 0x03;
constexpr uint32_t kHwFeature = 0x04;
constexpr uint32_t kHwSeq = 0x05;
constexpr uint32_t kHwMisc = 0x09;
constexpr uint32_t kHwCrtc = 0x0A;
constexpr uint32_t kHwAttr = 0x23;
constexpr uint32_t kHwGc = 0x37;
constexpr uint32_t kHwCrtcBase = 0x40;
constexpr uint32_t kHwLatches = 0x42;
constexpr uint8_t kSeqRegisters = 4;  // 01h-04h
constexpr uint8_t kCrtcRegisters = 0x19;
constexpr uint8_t kAttrRegisters = 0x14;  // 00h-13h; 14h goes with the DAC
constexpr uint8_t kGcRegisters = 9;

// BIOS data part: runs of the data area, then vectors.
struct DataRun {
    uint16_t first;
    uint16_t count;
};
constexpr std::array<DataRun, 3> kDataRuns = {{{0x49, 0x1E}, {0x84, 0x07}, {0xA8, 0x04}}};
constexpr std::array<uint8_t, 3> kDataVectors = {0x1D, 0x1F, 0x43};

// DAC part offsets.
constexpr uint32_t kDacMode = 0x00;
constexpr uint32_t kDacIndex = 0x01;
constexpr uint32_t kDacMask = 0x02;
constexpr uint32_t kDacEntries = 0x03;
constexpr uint32_t kDacColourSelect = 0x303;
constexpr uint8_t kDacReadState = 0x03;

// Ports and register numbers the ROM uses here, named as this file uses them
// and taken from the vga's own register table.
namespace reg = vgareg;
constexpr uint16_t kAttrPort = reg::port::kAttrIndexData;
constexpr uint16_t kAttrReadPort = reg::port::kAttrRead;
constexpr uint16_t kMiscWrite = reg::port::kMiscWrite;
constexpr uint16_t kSeqPort = reg::port::kSeqIndex;
constexpr uint16_t kDacMaskPort = reg::port::kDacMask;
constexpr uint16_t kDacReadPort = reg::port::kDacReadIndex;  // read: DAC state
constexpr uint16_t kDacWritePort = reg::port::kDacWriteIndex;
constexpr uint16_t kDacDataPort = reg::port::kDacData;
constexpr uint16_t kFeatureRead = reg::port::kFeatureRead;
constexpr uint16_t kMiscRead = reg::port::kMiscRead;
constexpr uint16_t kGcPort = reg::port::kGcIndex;
constexpr uint16_t kStatusFromCrtc = reg::port::kStatus1Colour - reg::port::kCrtcIndexColour;
constexpr uint8_t kAttrPaletteOn = reg::attr::kPaletteSource;
constexpr uint8_t kAttrColourSelect = reg::attr::kColourSelect;
constexpr uint8_t kCrtcRetraceEnd = reg::crtc::kVerticalRetraceEnd;
constexpr uint8_t kCrtcProtect = reg::crtc::kProtect;
constexpr uint8_t kMiscColourIo = reg::misc::kColourIo;

uint16_t BlocksFor(uint16_t parts) {
    uint32_t bytes = kHeaderSize;
    if (parts & kHardware) bytes += kHardwareSize;
    if (parts & kBiosData) bytes += kBiosDataSize;
    if (parts & kDacState) bytes += kDacSize;
    return static_cast<uint16_t>((bytes + 63) / 64);
}
}  // namespace

void Bios::VideoState(Regs& r) {
    const uint16_t parts = r.cx & (kHardware | kBiosData | kDacState);
    if (r.cx & ~(kHardware | kBiosData | kDacState)) {
        bus_.Unmodelled("int 10h 1Ch state bits " + Hex(r.cx));
    }
    const uint32_t buffer = Linear(r.es, r.bx);
    Memory& mem = mem_;
    auto part = [&](uint32_t slot) { return buffer + mem.Read16(buffer + slot); };
    auto saved = [&](uint32_t slot) { return mem.Read16(buffer + slot) != 0; };
    switch (r.al()) {
        case 0x00:
            r.bx = BlocksFor(parts);
            break;
        case 0x01: {
            for (uint32_t i = 0; i < kHeaderSize; ++i) mem.Write8(buffer + i, 0);
            uint16_t at = kHeaderSize;
            if (parts & kHardware) {
                mem.Write16(buffer + 0, at);
                SaveVideoHardware(buffer + at);
                at = static_cast<uint16_t>(at + kHardwareSize);
            }
            if (parts & kBiosData) {
                mem.Write16(buffer + 2, at);
                SaveVideoData(buffer + at);
                at = static_cast<uint16_t>(at + kBiosDataSize);
            }
            if (parts & kDacState) {
                mem.Write16(buffer + 4, at);
                SaveDac(buffer + at);
            }
            break;
        }
        case 0x02:
            // The data area first: the hardware part's CRTC base is its own.
            if ((parts & kBiosData) && saved(2)) RestoreVideoData(part(2));
            if ((parts & kHardware) && saved(0)) RestoreVideoHardware(part(0));
            if ((parts & kDacState) && saved(4)) RestoreDac(part(4));
            break;
        default:
            bus_.Unmodelled("int 10h 1Ch subfunction " + Hex(r.al()));
            return;
    }
    r.set_al(kFunctionDone);
}

void Bios::SaveVideoHardware(uint32_t at) {
    Memory& mem = mem_;
    const uint16_t crtc = mem.Bda16(bda::kCrtcBase);
    const uint16_t status = static_cast<uint16_t>(crtc + kStatusFromCrtc);
    const uint8_t seqIndex = bus_.In(kSeqPort);
    const uint8_t crtcIndex = bus_.In(crtc);
    const uint8_t gcIndex = bus_.In(kGcPort);
    // The attribute index with its palette-source bit. Which half of the pair
    // the flip-flop expects cannot be read: after a restore it is "index".
    const uint8_t attrIndex = bus_.In(kAttrPort);
    mem.Write8(at + kHwSeqIndex, seqIndex);
    mem.Write8(at + kHwCrtcIndex, crtcIndex);
    mem.Write8(at + kHwGcIndex, gcIndex);
    mem.Write8(at + kHwAttrIndex, attrIndex);
    mem.Write8(at + kHwFeature, bus_.In(kFeatureRead));
    for (uint8_t i = 0; i < kSeqRegisters; ++i) {
        bus_.Out(kSeqPort, static_cast<uint8_t>(i + 1));
        mem.Write8(at + kHwSeq + i, bus_.In(kSeqPort + 1));
    }
    mem.Write8(at + kHwMisc, bus_.In(kMiscRead));
    for (uint8_t i = 0; i < kCrtcRegisters; ++i) {
        bus_.Out(crtc, i);
        mem.Write8(at + kHwCrtc + i, bus_.In(static_cast<uint16_t>(crtc + 1)));
    }
    // Each attribute read writes its value back as the data half of the pair,
    // leaving the flip-flop at "index" with the palette still on the display.
    for (uint8_t i = 0; i < kAttrRegisters; ++i) {
        bus_.In(status);
        bus_.Out(kAttrPort, static_cast<uint8_t>(i | kAttrPaletteOn));
        const uint8_t v = bus_.In(kAttrReadPort);
        bus_.Out(kAttrPort, v);
        mem.Write8(at + kHwAttr + i, v);
    }
    for (uint8_t i = 0; i < kGcRegisters; ++i) {
        bus_.Out(kGcPort, i);
        mem.Write8(at + kHwGc + i, bus_.In(kGcPort + 1));
    }
    mem.Write16(at + kHwCrtcBase, crtc);
    const uint32_t latches = vga_.Latches();
    for (uint32_t p = 0; p < 4; ++p) {
        mem.Write8(at + kHwLatches + p, static_cast<uint8_t>(latches >> (8 * p)));
    }
    // The indices as they were.
    bus_.Out(kSeqPort, seqIndex);
    bus_.Out(crtc, crtcIndex);
    bus_.Out(kGcPort, gcIndex);
    bus_.In(status);
    bus_.Out(kAttrPort, attrIndex);
    bus_.In(status);
}

void Bios::RestoreVideoHardware(uint32_t at) {
    const Memory& mem = mem_;
    const uint8_t misc = mem.Read8(at + kHwMisc);
    // The CRT controller answers where the saved miscellaneous output puts it.
    const uint16_t crtc = (misc & kMiscColourIo) != 0 ? 0x3D4 : 0x3B4;
    const uint16_t status = static_cast<uint16_t>(crtc + kStatusFromCrtc);

    bus_.Out(kSeqPort, 0x00);  // sequencer held in reset while the clock changes
    bus_.Out(kSeqPort + 1, 0x01);
    bus_.Out(kMiscWrite, misc);
    for (uint8_t i = 0; i < kSeqRegisters; ++i) {
        bus_.Out(kSeqPort, static_cast<uint8_t>(i + 1));
        bus_.Out(kSeqPort + 1, mem.Read8(at + kHwSeq + i));
    }
    bus_.Out(kSeqPort, 0x00);
    bus_.Out(kSeqPort + 1, 0x03);

    // Unlocked first; the saved 11h, written after 00h-07h, locks them again.
    bus_.Out(crtc, kCrtcRetraceEnd);
    bus_.Out(static_cast<uint16_t>(crtc + 1),
             static_cast<uint8_t>(bus_.In(static_cast<uint16_t>(crtc + 1)) & ~kCrtcProtect));
    for (uint8_t i = 0; i < kCrtcRegisters; ++i) {
        bus_.Out(crtc, i);
        bus_.Out(static_cast<uint16_t>(crtc + 1), mem.Read8(at + kHwCrtc + i));
    }

    // The palette registers take writes only while the CPU owns the palette.
    bus_.In(status);
    for (uint8_t i = 0; i < kAttrRegisters; ++i) {
        bus_.Out(kAttrPort, i);
        bus_.Out(kAttrPort, mem.Read8(at + kHwAttr + i));
    }

    for (uint8_t i = 0; i < kGcRegisters; ++i) {
        bus_.Out(kGcPort, i);
        bus_.Out(kGcPort + 1, mem.Read8(at + kHwGc + i));
    }
    uint32_t latches = 0;
    for (uint32_t p = 0; p < 4; ++p) latches |= uint32_t{mem.Read8(at + kHwLatches + p)} << (8 * p);
    vga_.SetLatches(latches);

    bus_.Out(status, mem.Read8(at + kHwFeature));
    bus_.Out(kSeqPort, mem.Read8(at + kHwSeqIndex));
    bus_.Out(crtc, mem.Read8(at + kHwCrtcIndex));
    bus_.Out(kGcPort, mem.Read8(at + kHwGcIndex));
    bus_.In(status);
    bus_.Out(kAttrPort, mem.Read8(at + kHwAttrIndex));
    bus_.In(status);
}

void Bios::SaveVideoData(uint32_t at) {
    Memory& mem = mem_;
    uint32_t to = at;
    for (const DataRun& run : kDataRuns) {
        for (uint16_t i = 0; i < run.count; ++i) {
            mem.Write8(to++, mem.Bda8(static_cast<uint16_t>(run.first + i)));
        }
    }
    for (uint8_t v : kDataVectors) {
        const FarPtr p = bus_.GetVector(v);
        mem.Write16(to, p.off);
        mem.Write16(to + 2, p.seg);
        to += 4;
    }
    while (to < at + kBiosDataSize) mem.Write8(to++, 0);
}

void Bios::RestoreVideoData(uint32_t at) {
    Memory& mem = mem_;
    uint32_t from = at;
    for (const DataRun& run : kDataRuns) {
        for (uint16_t i = 0; i < run.count; ++i) {
            mem.SetBda8(static_cast<uint16_t>(run.first + i), mem.Read8(from++));
        }
    }
    for (uint8_t v : kDataVectors) {
        bus_.SetVector(v, FarPtr{mem.Read16(from + 2), mem.Read16(from)});
        from += 4;
    }
}

void Bios::SaveDac(uint32_t at) {
    Memory& mem = mem_;
    const uint16_t status = static_cast<uint16_t>(mem.Bda16(bda::kCrtcBase) + kStatusFromCrtc);
    const uint8_t state = bus_.In(kDacReadPort);
    // Only the write index reads back (3C8h); a save in the read direction
    // keeps it as the index to read from on restore.
    const uint8_t index = bus_.In(kDacWritePort);
    mem.Write8(at + kDacMode, state);
    mem.Write8(at + kDacIndex, index);
    mem.Write8(at + kDacMask, bus_.In(kDacMaskPort));
    bus_.Out(kDacReadPort, 0);
    for (uint32_t i = 0; i < 3 * 256; ++i) mem.Write8(at + kDacEntries + i, bus_.In(kDacDataPort));
    bus_.In(status);
    const uint8_t attrIndex = bus_.In(kAttrPort);
    bus_.Out(kAttrPort, kAttrColourSelect | kAttrPaletteOn);
    const uint8_t select = bus_.In(kAttrReadPort);
    bus_.Out(kAttrPort, select);
    mem.Write8(at + kDacColourSelect, select);
    bus_.Out(kAttrPort, attrIndex);
    bus_.In(status);
    bus_.Out(state == kDacReadState ? kDacReadPort : kDacWritePort, index);
}

void Bios::RestoreDac(uint32_t at) {
    const Memory& mem = mem_;
    const uint16_t status = static_cast<uint16_t>(mem.Bda16(bda::kCrtcBase) + kStatusFromCrtc);
    bus_.Out(kDacMaskPort, mem.Read8(at + kDacMask));
    bus_.Out(kDacWritePort, 0);
    for (uint32_t i = 0; i < 3 * 256; ++i) bus_.Out(kDacDataPort, mem.Read8(at + kDacEntries + i));
    bus_.In(status);
    const uint8_t attrIndex = bus_.In(kAttrPort);
    bus_.Out(kAttrPort, kAttrColourSelect | kAttrPaletteOn);
    bus_.Out(kAttrPort, mem.Read8(at + kDacColourSelect));
    bus_.Out(kAttrPort, attrIndex);
    bus_.In(status);
    const uint8_t state = mem.Read8(at + kDacMode);
    bus_.Out(state == kDacReadState ? kDacReadPort : kDacWritePort, mem.Read8(at + kDacIndex));
}

}  // namespace platform
