// The CPU's way into the four video planes through the window at A0000h-BFFFFh:
// address decoding (memory map, planar / odd-even / chain-4), the latches, the
// two read modes and the four write modes. Register decoding happens once after
// the sequencer or graphics controller changes (UpdateMemoryPath, at the next
// access), so a pixel write is a handful of word operations; the common planar
// cases are inline in vga.h (ReadPlanar, WritePlanar). Every write marks
// its block of addresses for the change record; nothing here knows which scan
// lines show which addresses.
#include <algorithm>
#include <cstring>

#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

namespace {

constexpr uint32_t kEveryPlane = 0x01010101;

constexpr uint8_t RotateRight(uint8_t v, unsigned n) {
    return static_cast<uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}

// Where each memory map select value puts the window (offsets from A0000h).
struct Window {
    uint32_t base;
    uint32_t size;
};
constexpr std::array<Window, 4> kWindows = {{
    {0x00000, 0x20000},  // A0000h, 128K
    {0x00000, 0x10000},  // A0000h, 64K
    {0x10000, 0x08000},  // B0000h, 32K
    {0x18000, 0x08000},  // B8000h, 32K
}};

}  // namespace

void Vga::UpdateMemoryPath() {
    memPathStale_ = false;
    MemoryPath& m = mem_;
    const Window w = kWindows[(gc_[gc::kMisc] & gc::kMemoryMap) >> gc::kMemoryMapShift];
    m.windowBase = w.base;
    m.windowSize = (misc_ & misc::kRamEnable) != 0 ? w.size : 0;

    const uint8_t memMode = seq_[seq::kMemoryMode];
    const uint8_t gcMode = gc_[gc::kMode];
    if ((memMode & seq::kChain4) != 0) {
        m.writeAddressing = m.readAddressing = Addressing::kChain4;
    } else {
        m.writeAddressing =
            (memMode & seq::kOddEvenDisable) != 0 ? Addressing::kPlanar : Addressing::kOddEven;
        m.readAddressing =
            (gcMode & gc::kHostOddEven) != 0 ? Addressing::kOddEven : Addressing::kPlanar;
    }

    m.writeMode = gcMode & gc::kWriteMode;
    m.readCompare = (gcMode & gc::kReadMode1) != 0;
    UpdateFunction();
    m.mapMask = seq_[seq::kMapMask] & 0x0F;
    m.readMap = gc_[gc::kReadMapSelect] & 0x03;
    m.bitMask = gc_[gc::kBitMask];
    m.bitMask4 = m.bitMask * kEveryPlane;
    m.setReset = SpreadPlanes(gc_[gc::kSetReset]);
    UpdateSetResetEnable();
    m.compareColour = SpreadPlanes(gc_[gc::kColourCompare]);
    m.compareCare = SpreadPlanes(gc_[gc::kColourDontCare]);
    planarReadSize_ = m.readAddressing == Addressing::kPlanar && !m.readCompare ? m.windowSize : 0;
    UpdatePlanarWrite();
}

// The map mask is decoded on its own (set for every plane of an image), so
// whether writes take the planar path is decided apart from the rest.
void Vga::UpdatePlanarWrite() {
    const MemoryPath& m = mem_;
    const bool planar = !memPathStale_ && m.writeAddressing == Addressing::kPlanar &&
                        m.writeMode <= 1 && m.mapMask == 0x0F;
    planarWriteSize_ = planar ? m.windowSize : 0;
}

// The registers drawing code changes for every line or colour: decoded on
// their own, without the rest of the path.
void Vga::UpdateFunction() {
    MemoryPath& m = mem_;
    m.rotate = gc_[gc::kDataRotate] & gc::kRotateCount;
    const unsigned fn = (gc_[gc::kDataRotate] & gc::kFunction) >> gc::kFunctionShift;
    m.fnAnd = fn == 1 ? ~0u : 0u;
    m.fnOr = fn == 2 ? ~0u : 0u;
    m.fnXor = fn == 3 ? ~0u : 0u;
    UpdatePlanarKind();
}

// Reads. Every read loads the four latches with the byte at that address of
// each plane, whatever it returns. Read mode 0 returns the byte of one plane:
// the read map select, or in odd/even addressing the pair it picks (0/1 or 2/3)
// with address bit 0 choosing the odd or even plane. Read mode 1 compares each
// of the 8 pixels with the colour compare register over the planes that colour
// don't care enables, and returns a 1 bit where all of them match.
uint8_t Vga::ReadDecoded(uint32_t offset) {
    const MemoryPath& m = Path();
    uint32_t a = offset - m.windowBase;
    if (a >= m.windowSize) return 0xFF;  // outside the window: nothing answers
    unsigned plane = m.readMap;
    switch (m.readAddressing) {
        case Addressing::kPlanar:
            a &= 0xFFFF;
            break;
        case Addressing::kOddEven:
            plane = (m.readMap & 2u) | (a & 1u);
            a &= 0xFFFE;
            break;
        case Addressing::kChain4:
            plane = a & 3u;
            a &= 0xFFFC;
            break;
    }
    latch_ = static_cast<uint32_t>(planes_[0][a]) | static_cast<uint32_t>(planes_[1][a]) << 8 |
             static_cast<uint32_t>(planes_[2][a]) << 16 |
             static_cast<uint32_t>(planes_[3][a]) << 24;
    if (!m.readCompare) return planes_[plane][a];
    uint32_t differ = (latch_ ^ m.compareColour) & m.compareCare;
    differ |= differ >> 16;
    differ |= differ >> 8;
    return static_cast<uint8_t>(~differ);
}

// Writes. The CPU byte becomes one value per plane, is combined with the
// latches by the function (replace, AND, OR, XOR), and the bit mask then takes
// each bit either from that result or from the latches. Only the planes in the
// map mask are written (in odd/even addressing only the odd or the even ones,
// by address bit 0; in chain-4 only plane address AND 3).
//   Write mode 0: the byte rotated right by the rotate count goes to every
//     plane, except that planes enabled in enable set/reset take all ones or
//     all zeros from their set/reset bit.
//   Write mode 1: the latches are written as they are (a copy of the 4 bytes
//     last read); function and bit mask do not apply.
//   Write mode 2: bit p of the byte, repeated 8 times, goes to plane p.
//   Write mode 3: every plane takes its set/reset bit; the rotated byte ANDed
//     with the bit mask is the bit mask for this write.
void Vga::WriteDecoded(uint32_t offset, uint8_t v) {
    const MemoryPath& m = Path();
    uint32_t a = offset - m.windowBase;
    if (a >= m.windowSize) return;
    unsigned planes = m.mapMask;
    switch (m.writeAddressing) {
        case Addressing::kPlanar:
            a &= 0xFFFF;
            break;
        case Addressing::kOddEven:
            planes &= (a & 1u) != 0 ? 0x0Au : 0x05u;
            a &= 0xFFFE;
            break;
        case Addressing::kChain4:
            planes &= 1u << (a & 3u);
            a &= 0xFFFC;
            break;
    }

    const uint32_t latch = latch_;
    uint32_t value = latch;
    uint32_t mask = m.bitMask4;
    switch (m.writeMode) {
        case 0:
            value = (RotateRight(v, m.rotate) * kEveryPlane & m.keepData) | m.setResetFill;
            break;
        case 1:
            mask = 0;  // every bit from the latches
            break;
        case 2:
            value = SpreadPlanes(v);
            break;
        default:
            value = m.setReset;
            mask = (RotateRight(v, m.rotate) & m.bitMask) * kEveryPlane;
            break;
    }
    if (m.writeMode != 1) {
        value = ((value & (latch | ~m.fnAnd)) | (latch & m.fnOr)) ^ (latch & m.fnXor);
    }
    const uint32_t result = (value & mask) | (latch & ~mask);

    if ((planes & 1u) != 0) planes_[0][a] = static_cast<uint8_t>(result);
    if ((planes & 2u) != 0) planes_[1][a] = static_cast<uint8_t>(result >> 8);
    if ((planes & 4u) != 0) planes_[2][a] = static_cast<uint8_t>(result >> 16);
    if ((planes & 8u) != 0) planes_[3][a] = static_cast<uint8_t>(result >> 24);
    NoteWrite(a, planes);
}

void Vga::MarkWritten(int plane, uint32_t at, uint32_t count) {
    if (count == 0) return;
    const uint32_t start = at & 0xFFFF;
    const uint32_t first = start >> kBlockShift;
    const uint32_t last = std::min<uint32_t>(start + count - 1, kPlaneSize - 1) >> kBlockShift;
    // Blocks first .. last: whole words set, the partial ones at either end masked.
    const uint32_t firstWord = first / 64;
    const uint32_t lastWord = last / 64;
    const uint64_t head = ~uint64_t{0} << (first % 64);
    const uint64_t tail = ~uint64_t{0} >> (63 - last % 64);
    if (firstWord == lastWord) {
        written_[firstWord] |= head & tail;
    } else {
        written_[firstWord] |= head;
        std::fill(written_.begin() + firstWord + 1, written_.begin() + lastWord, ~uint64_t{0});
        written_[lastWord] |= tail;
    }
    anyWritten_ = true;
    if (plane == 2) fontWritten_ = true;
}

void Vga::LoadFont(const uint8_t* glyphs, int count, int height, int first, int map) {
    if (glyphs == nullptr || count <= 0 || height <= 0 || first < 0 || first > 255) return;
    const int lines = std::min(height, static_cast<int>(text::kGlyphSlot));
    const int last = std::min(first + count, 256);
    const uint32_t base = seq::CharMapBase(static_cast<unsigned>(map) & 7u);
    uint8_t* plane2 = planes_[2].data();
    shownChanged_ = true;  // any character on a text screen may use the new glyphs
    for (int c = first; c < last; ++c) {
        uint8_t* slot = plane2 + base + static_cast<uint32_t>(c) * text::kGlyphSlot;
        const uint8_t* glyph = glyphs + static_cast<ptrdiff_t>(c - first) * height;
        std::memcpy(slot, glyph, static_cast<size_t>(lines));
        std::memset(slot + lines, 0, text::kGlyphSlot - static_cast<size_t>(lines));
    }
}

}  // namespace platform
