// VGA adapter model: four 64 KiB bit planes with latches, sequencer, graphics
// controller, CRT controller, attribute controller, DAC and input status, reached
// by the CPU through ports 3B0h-3DFh and the video window A0000h-BFFFFh; plus the
// BIOS-side mode set and the scan-out that turns the shown picture into RGB.
// Called by the Machine's bus, the bios (mode set), the graphics library (direct
// plane access) and hosts (scan-out). It calls only the Clock (retrace timing).
//
// What is modelled and what is not:
// - Graphics scan-out is the 16-colour planar path; text scan-out draws the
//   character generator in plane 2. The 256-colour and CGA shift modes, pixel
//   panning, the preset row scan, count-by-2/4 and the CGA/Hercules address
//   substitutions are not modelled. Graphics uses 8 dots per character clock.
// - Text mode: no cursor, no blinking; the underline of attributes 01h/09h
//   (and 81h/89h) at the CRT controller's underline location. With the blink bit of the
//   attribute mode control set, attribute bit 7 is the blink bit and is shown
//   as never blinking (the background uses bits 4-6); with it clear bit 7 is
//   background intensity.
// - The picture is black while the sequencer's screen-off bit is set or while
//   the attribute index register's palette-source bit is clear, as on the card.
// - The adapter records what can have changed the shown picture (video memory
//   bytes written, register values that changed, mode sets and font loads)
//   so that a window host sends only the scan lines that differ.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/vga/vga_registers.h"

namespace platform {

class Vga {
  public:
    static constexpr uint32_t kPlaneSize = 0x10000;
    static constexpr int kMaxWidth = 256 * 9;
    static constexpr int kMaxHeight = 2048;
    // The CPU's window onto display memory (A0000h-BFFFFh, linear) and the
    // adapter's I/O ports (3B0h-3DFh).
    static constexpr uint32_t kWindowBegin = 0xA0000;
    static constexpr uint32_t kWindowSize = 0x20000;
    static bool InWindow(uint32_t linear) { return linear - kWindowBegin < kWindowSize; }
    static bool OwnsPort(uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }

    explicit Vga(Clock& clock);

    // CPU side.
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    // A 16-bit write: the low byte to port, the high byte to port + 1, as the
    // index-and-data writes of the sequencer, graphics and CRT controllers do.
    // The graphics controller's, which drawing code makes for nearly every
    // byte, is decided here, and so is the map mask written back with the
    // value it holds (as drawing code does at the end of each routine), which
    // changes nothing but the index.
    void OutW(uint16_t port, uint16_t v) {
        const auto index = static_cast<uint8_t>(v);
        const auto data = static_cast<uint8_t>(v >> 8);
        if (port == vgareg::port::kGcIndex) {
            gcIndex_ = index;
            Out3CF(data);
            return;
        }
        if (port == vgareg::port::kSeqIndex && index == vgareg::seq::kMapMask &&
            seq_[index] == data) {
            seqIndex_ = index;
            return;
        }
        OutWOther(port, v);
    }
    // Video memory at an offset from A0000h, 0 .. 1FFFFh. Planar reads in read
    // mode 0 and planar writes in write mode 0 or 1 to all four planes, which
    // are nearly all that drawing code makes, are done here; the rest of the
    // path is in ReadDecoded and WriteDecoded.
    [[gnu::always_inline]] uint8_t ReadMem(uint32_t offset) {
        const uint32_t a = offset - mem_.windowBase;
        if (a < planarReadSize_) return ReadPlanar(a & 0xFFFF);
        return ReadDecoded(offset);
    }
    [[gnu::always_inline]] void WriteMem(uint32_t offset, uint8_t v) {
        const uint32_t a = offset - mem_.windowBase;
        if (a < planarWriteSize_) {
            WritePlanar(a & 0xFFFF, v);
            return;
        }
        WriteDecoded(offset, v);
    }

    // BIOS side: program every register as the BIOS mode set does (modes 03h,
    // 07h, 10h, 12h), clear video memory unless bit 7 of the mode is set. Any other
    // mode number changes nothing (see SupportsMode).
    void SetMode(uint8_t mode);
    uint8_t mode() const { return mode_; }
    static bool SupportsMode(uint8_t mode);
    // Writes count glyphs of height bytes each (one byte a scan line, bit 7
    // leftmost) into the character generator in plane 2, as the BIOS font load
    // does: glyph c of map m at m's base + c x 32, the rest of each 32-byte slot
    // cleared. first is the character code of the first glyph; map is 0..7.
    // Registers and latches are left as they were.
    void LoadFont(const uint8_t* glyphs, int count, int height, int first = 0, int map = 0);

    // Direct plane access for the graphics library and tests. The writable form
    // with no range counts the whole picture as changed, since the caller may
    // write anywhere; Plane(p, at, count) hands out bytes at .. at + count - 1
    // (no wrap past the plane's end) and counts only them as written.
    uint8_t* Plane(int p) {
        shownChanged_ = true;
        return planes_[static_cast<size_t>(p & 3)].data();
    }
    const uint8_t* Plane(int p) const { return planes_[static_cast<size_t>(p & 3)].data(); }
    uint8_t* Plane(int p, uint32_t at, uint32_t count) {
        MarkWritten(p & 3, at, count);
        return planes_[static_cast<size_t>(p & 3)].data() + at;
    }

    // Register file, for the graphics library, the bios and tests. An index
    // beyond a block's last register reads 0.
    uint8_t Seq(uint8_t index) const;
    uint8_t Gc(uint8_t index) const;
    uint8_t Crtc(uint8_t index) const;
    uint8_t Attr(uint8_t index) const;
    uint8_t Misc() const { return misc_; }
    void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);  // 6-bit components
    std::array<uint8_t, 3> Dac(uint8_t index) const;
    uint16_t StartAddress() const;
    uint16_t LineCompare() const;
    // The four latches, plane 0 in bits 0-7 up to plane 3 in bits 24-31.
    uint32_t Latches() const { return latch_; }
    // Loads the four latches, as the BIOS's video state restore does by
    // reading a byte it wrote; here video memory is left as it was.
    void SetLatches(uint32_t v) { latch_ = v; }

    // Scan-out of the picture as shown now: width x height pixels, 0x00RRGGBB,
    // row by row. Graphics modes honour start address, line compare, colour
    // plane enable, the attribute palette and the DAC; text mode draws the
    // character generator held in plane 2. Width and height come from the CRT
    // controller (display end registers) and the sequencer's dot clock, never
    // from the mode number.
    int Width() const;
    int Height() const;
    void ScanOut(uint32_t* rgb) const;
    // Scan lines top .. top + count - 1 (clipped to the picture) into a caller's
    // buffer at a whole-number scale: line y fills `scale` rows starting at
    // out + (y - top) * scale * stride, each pixel `scale` wide. stride is in
    // pixels and at least Width() * scale. With a column range, only pixels
    // left .. left + width - 1 of each line (widened to whole character clocks,
    // clipped to the picture) are written, at their places in those rows.
    void ScanOut(uint32_t* out, size_t stride, int scale, int top, int count) const {
        ScanOut(out, stride, scale, top, count, 0, kMaxWidth);
    }
    void ScanOut(uint32_t* out, size_t stride, int scale, int top, int count, int left,
                 int width) const;
    // The loops the graphics scan-out can build lines with, narrowest first.
    // Every one gives the same pixels; the widest the processor has is taken
    // unless LimitScanOutLoop names a narrower one (for the whole process: for
    // tests and benchmarks that compare them).
    enum class ScanOutLoop : uint8_t { kPortable, kAvx2, kAvx512 };
    static void LimitScanOutLoop(ScanOutLoop widest);
    static ScanOutLoop ScanOutLoopInUse();

    // Length of one frame of the display timing (the monitor's refresh period).
    uint64_t FrameNs() const { return timing_.frameNs; }
    // Microseconds (at least 1) until input status 1 next changes the way a
    // program spinning on it waits for, so that it may idle that long: the
    // vertical retrace bit's next edge, except that while the reads of the last
    // two scan lines all showed the display disabled outside retrace (a wait
    // for the display to come on, begun in a blanking interval), the nearer of
    // the display's coming on and the retrace's start.
    uint64_t UsToRetraceEdge() const;
    // The same for a program about to idle that long: when the idle ends at
    // the retrace's start, the first read at or after that time shows the
    // retrace, also when the idle woke after the retrace's few lines ended.
    uint64_t IdleOnStatus();

    // Which scan lines of the shown picture can differ from the picture as it
    // was at the previous call (every line on the first): *lines gets bit y set
    // for each such line y < Height(). Clears the record; returns whether any
    // line is set.
    using LineSet = std::bitset<kMaxHeight>;
    bool TakeChanges(LineSet* lines) { return TakeChanges(lines, nullptr); }
    // The same, and for each line set, which blocks of kColumnBlock pixels
    // across can differ: bit b of (*columns)[y] for pixels b x kColumnBlock ..
    // (b + 1) x kColumnBlock - 1, the last bit for every pixel from 63 x
    // kColumnBlock on (every bit for a line that may differ anywhere). Entries
    // of lines not set are left as they were.
    static constexpr int kColumnBlock = 16;
    using ColumnBlocks = std::array<uint64_t, kMaxHeight>;
    // The column block that pixel x of a line is in.
    static constexpr int ColumnBlockOf(int x) {
        return x < 0 ? 0 : (x / kColumnBlock < 63 ? x / kColumnBlock : 63);
    }
    bool TakeChanges(LineSet* lines, ColumnBlocks* columns);
    // Whether anything was recorded since the last TakeChanges (a write to a
    // page not shown counts): cheap, for a host deciding whether to look.
    bool HasChanges() const {
        return shownChanged_ || anyWritten_ || StartAddress() != takenStart_;
    }

  private:
    // How the CPU's window address becomes a plane address.
    enum class Addressing : uint8_t { kPlanar, kOddEven, kChain4 };

    // Port handlers, named after their port. The CRT controller and status
    // handlers also serve 3B4h/3B5h/3BAh under mono addressing.
    void Out3C0(uint8_t v);
    uint8_t In3C0() const;
    uint8_t In3C1() const;
    void Out3C2(uint8_t v);
    void Out3C4(uint8_t v) { seqIndex_ = v; }
    void Out3C5(uint8_t v);
    uint8_t In3C5() const;
    void Out3C6(uint8_t v) {
        MarkShown(dacMask_ != v);
        dacMask_ = v;
    }
    void Out3C7(uint8_t v);
    uint8_t In3C7() const;
    void Out3C8(uint8_t v);
    void Out3C9(uint8_t v);
    uint8_t In3C9();
    void Out3CE(uint8_t v) { gcIndex_ = v; }
    // The bit mask, written for nearly every byte drawn, and set/reset and its
    // enable, set for every colour, are decoded here; a write of the value a
    // register holds decodes nothing.
    void Out3CF(uint8_t v) {
        const uint8_t index = gcIndex_ & 0x0F;
        if (index == vgareg::gc::kBitMask) {
            gc_[index] = v;
            mem_.bitMask = v;
            mem_.bitMask4 = v * 0x01010101u;
            return;
        }
        if (index >= vgareg::gc::kCount || gc_[index] == v) return;
        if (index == vgareg::gc::kSetReset) {
            // The planes that take set/reset stay, and with them the kind of write.
            gc_[index] = v;
            mem_.setReset = SpreadPlanes(v);
            mem_.setResetFill = mem_.setReset & ~mem_.keepData;
            return;
        }
        if (index == vgareg::gc::kEnableSetReset) {
            gc_[index] = v;
            UpdateSetResetEnable();
            return;
        }
        Out3CFChanged(index, v);
    }
    void Out3CFChanged(uint8_t index, uint8_t v);
    uint8_t In3CF() const;
    void Out3D4(uint8_t v) { crtcIndex_ = v; }
    void Out3D5(uint8_t v);
    uint8_t In3D5() const;
    uint8_t In3DA();
    uint64_t displayOnReadUs_ = 0;  // the last read of input status 1 that showed the display on
    bool retraceRead_ = false;      // the last read showed vertical retrace
    uint64_t retraceDueUs_ = 0;     // an idle's end at the retrace's start, until read
    struct StatusEdge {
        uint64_t ns = 0;            // from now
        bool retraceStart = false;  // the edge is the retrace's start
    };
    StatusEdge NextStatusEdge() const;
    bool IsCrtcPort(uint16_t port, uint16_t colourPort) const;

    // Derived state, so the memory path and the status register do no decoding
    // of their own. The memory path is rebuilt at the first access after its
    // registers changed: drawing code sets several registers before each write.
    void MemoryPathChanged() {
        memPathStale_ = true;
        planarReadSize_ = planarWriteSize_ = 0;
    }
    void UpdateMemoryPath();
    void UpdatePlanarWrite();
    void UpdatePlanarKind() {
        MemoryPath& m = mem_;
        if (m.writeMode == 1) {
            m.planarKind = PlanarKind::kLatches;
        } else if ((m.keepData | m.fnAnd | m.fnOr | m.fnXor) == 0) {
            m.planarKind = PlanarKind::kSetResetOnly;
        } else {
            m.planarKind = PlanarKind::kMode0;
        }
    }
    void OutWOther(uint16_t port, uint16_t v);
    uint8_t ReadDecoded(uint32_t offset);
    void WriteDecoded(uint32_t offset, uint8_t v);
    // The common cases of ReadMem and WriteMem at plane address a.
    [[gnu::always_inline]] uint8_t ReadPlanar(uint32_t a) {
        latch_ = static_cast<uint32_t>(planes_[0][a]) | static_cast<uint32_t>(planes_[1][a]) << 8 |
                 static_cast<uint32_t>(planes_[2][a]) << 16 |
                 static_cast<uint32_t>(planes_[3][a]) << 24;
        return planes_[mem_.readMap][a];
    }
    [[gnu::always_inline]] void WritePlanar(uint32_t a, uint8_t v) {
        const MemoryPath& m = mem_;
        const uint32_t latch = latch_;
        uint32_t result = latch;  // write mode 1: the latches as they are
        if (m.planarKind == PlanarKind::kSetResetOnly) [[likely]] {
            result = latch ^ ((m.setResetFill ^ latch) & m.bitMask4);
        } else if (m.planarKind == PlanarKind::kMode0) {
            const uint32_t data = (v * 0x0101u) >> m.rotate & 0xFFu;  // rotated right
            uint32_t value = (data * 0x01010101u & m.keepData) | m.setResetFill;
            value = ((value & (latch | ~m.fnAnd)) | (latch & m.fnOr)) ^ (latch & m.fnXor);
            result = latch ^ ((value ^ latch) & m.bitMask4);
        }
        planes_[0][a] = static_cast<uint8_t>(result);
        planes_[1][a] = static_cast<uint8_t>(result >> 8);
        planes_[2][a] = static_cast<uint8_t>(result >> 16);
        planes_[3][a] = static_cast<uint8_t>(result >> 24);
        NoteWrite(a, 0x0F);
    }
    void UpdateFunction();
    // Set/reset's enable, with set/reset decoded: the planes that take
    // set/reset, and with them the kind of write.
    void UpdateSetResetEnable() {
        MemoryPath& m = mem_;
        const uint32_t enable = SpreadPlanes(gc_[vgareg::gc::kEnableSetReset]);
        m.keepData = ~enable;
        m.setResetFill = m.setReset & enable;
        UpdatePlanarKind();
    }
    // Each of the low 4 bits of n becomes a full byte, bit p byte p: the four
    // planes side by side as the bytes of a word.
    static constexpr uint32_t SpreadPlanes(unsigned n) {
        return ((n & 0x0Fu) * 0x00204081u & 0x01010101u) * 0xFFu;
    }
    void UpdateTiming();

    // Scan-out helpers.
    struct Frame;
    struct Target;
    Frame Geometry() const;
    void ScanOutGraphics(const Frame& f, const Target& t) const;
    void ScanOutText(const Frame& f, const Target& t) const;
    // The 16 colours of the attribute palette through the DAC and the colour
    // plane enable, and every pair of them, as the graphics scan-out stores
    // them: rebuilt only after a register they come from changed.
    struct Colours {
        std::array<uint32_t, 16> single{};
        std::array<uint64_t, 256> pair{};
        std::array<std::array<uint32_t, 4>, 256> pairTwice{};  // each of the pair twice
    };
    const Colours& CurrentColours() const;
    uint32_t PaletteColour(uint8_t pixel) const;

    // Change record: video memory in blocks of 2^kBlockShift plane bytes (2
    // bytes: the 16 pixels of a column block in the 16-colour modes), one bit
    // a block.
    static constexpr unsigned kBlockShift = 1;
    static constexpr uint32_t kBlocks = kPlaneSize >> kBlockShift;
    void MarkWritten(int plane, uint32_t at, uint32_t count);
    // A CPU write of the byte at plane address a to the planes set in planes.
    void NoteWrite(uint32_t a, unsigned planes) {
        written_[a >> (kBlockShift + 6)] |= uint64_t{1} << (a >> kBlockShift & 63);
        anyWritten_ = true;
        fontWritten_ = fontWritten_ || (planes & 4u) != 0;
    }
    // 64 bits of the record from block `block` on, wrapping at the plane's end.
    uint64_t WrittenBits(uint32_t block) const;
    void MarkShown(bool changed) {
        shownChanged_ = shownChanged_ || changed;
        coloursStale_ = coloursStale_ || changed;
    }
    uint64_t WrittenColumns(const Frame& f, uint32_t counter) const;
    uint64_t WrittenColumnsAny(const Frame& f, uint32_t counter) const;
    uint64_t DifferingColumns(uint32_t now, uint32_t was, uint32_t width, uint64_t candidates,
                              bool wide) const;
    bool MarkLines(const Frame& f, LineSet* lines, ColumnBlocks* columns);
    // How lines are laid out in memory, for telling whether a record of
    // them still applies.
    struct LineLayout {
        uint32_t columns, height, rowAdvance, lineCompare, scanLines, doubleScan;
        bool operator==(const LineLayout&) const = default;
    };
    static LineLayout LayoutOf(const Frame& f);

    Clock& clock_;
    uint8_t mode_ = 0x03;
    std::array<std::array<uint8_t, kPlaneSize>, 4> planes_{};
    uint32_t latch_ = 0;

    uint8_t misc_ = 0;
    uint8_t featureControl_ = 0;
    uint8_t videoEnable_ = 1;
    uint8_t seqIndex_ = 0;
    std::array<uint8_t, vgareg::seq::kCount> seq_{};
    uint8_t gcIndex_ = 0;
    std::array<uint8_t, vgareg::gc::kCount> gc_{};
    uint8_t crtcIndex_ = 0;
    std::array<uint8_t, vgareg::crtc::kCount> crtc_{};
    bool attrFlipFlopData_ = false;  // next 3C0h write is data, not index
    uint8_t attrIndex_ = 0;          // index with the palette-source bit
    std::array<uint8_t, vgareg::attr::kCount> attr_{};

    // DAC: 256 entries of three 6-bit components.
    std::array<std::array<uint8_t, 3>, 256> dac_{};
    uint8_t dacMask_ = 0xFF;
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacReadIndex_ = 0;
    uint8_t dacWritePhase_ = 0;  // component 0..2 of the entry being written
    uint8_t dacReadPhase_ = 0;
    std::array<uint8_t, 3> dacPending_{};
    bool dacReading_ = false;  // last index written was the read index

    // How WritePlanar makes its result: write mode 0 with set/reset on every
    // plane and the replace function (the CPU byte and the latches' other
    // operand play no part), any other write mode 0, or write mode 1.
    enum class PlanarKind : uint8_t { kSetResetOnly, kMode0, kLatches };
    // Memory path, from the sequencer and graphics controller.
    struct MemoryPath {
        uint32_t windowBase = 0;  // window start, offset from A0000h
        uint32_t windowSize = 0;
        Addressing writeAddressing = Addressing::kPlanar;
        Addressing readAddressing = Addressing::kPlanar;
        uint8_t writeMode = 0;
        uint8_t rotate = 0;
        uint8_t mapMask = 0;
        uint8_t readMap = 0;
        bool readCompare = false;
        uint8_t bitMask = 0;
        uint32_t setReset = 0;      // set/reset bits spread to plane bytes
        uint32_t keepData = 0;      // plane bytes whose value is the CPU data (mode 0)
        uint32_t setResetFill = 0;  // set/reset bytes of the enabled planes (mode 0)
        uint32_t bitMask4 = 0;      // bit mask repeated in every plane byte
        uint32_t fnAnd = 0;         // all ones for the AND function
        uint32_t fnOr = 0;          // all ones for the OR function
        uint32_t fnXor = 0;         // all ones for the XOR function
        PlanarKind planarKind = PlanarKind::kMode0;
        uint32_t compareColour = 0;  // colour compare spread to plane bytes
        uint32_t compareCare = 0;    // planes that take part in the compare
    } mem_;
    bool memPathStale_ = true;
    // The window's size for accesses that take ReadPlanar / WritePlanar (a
    // fresh path with planar addressing; reads in read mode 0; writes in write
    // mode 0 or 1 with all four planes in the map mask), else 0.
    uint32_t planarReadSize_ = 0;
    uint32_t planarWriteSize_ = 0;
    const MemoryPath& Path() {
        if (memPathStale_) UpdateMemoryPath();
        return mem_;
    }

    // Display timing, from the CRT controller, the clocking mode and the clock select.
    struct Timing {
        uint64_t frameNs = 1;
        uint64_t dotHz = 25'175'000;
        uint32_t lineDots = 1;     // dots per scan line, blanking included
        uint32_t displayDots = 1;  // dots shown per scan line
        uint32_t totalLines = 1;
        uint32_t displayLines = 1;
        uint32_t retraceStart = 0;
        uint32_t retraceLines = 1;
    } timing_;

    // What changed since the last TakeChanges.
    bool shownChanged_ = true;  // a register or mode: every line
    bool anyWritten_ = false;   // some block of written_ is set
    bool fontWritten_ = false;  // plane 2 changed: every line of a text picture
    mutable bool coloursStale_ = true;
    mutable Colours colours_;
    uint32_t takenStart_ = 0;  // the start address at the last TakeChanges
    std::array<uint64_t, kBlocks / 64> written_{};
    // Where the pages at start addresses comparedA_ and comparedB_ (the two
    // of the last flip) can differ: the column blocks of each line above the
    // split, as laid out in comparedLayout_. Exact at that flip's take, widened
    // since by the writes; kept while comparedValid_.
    bool comparedValid_ = false;
    uint32_t comparedA_ = 0;
    uint32_t comparedB_ = 0;
    LineLayout comparedLayout_{};
    std::array<uint64_t, kMaxHeight> pagesDiffer_{};
};

}  // namespace platform
