// The VGA CRT controller (index 3D4h, data 3D5h) and input status register 1
// (3DAh). The controller's registers set the display geometry that scan-out
// reads (display end, offset, start address, line compare, scan lines a row)
// and the timing of the beam. The status register reports where the beam is,
// worked out from the Clock's time and that timing, so a program that polls it
// for retrace sees the bits move; each read is a poll of the clock, so under a
// virtual clock a wait loop moves time and ends.
#include <algorithm>

#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

namespace {
constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr uint64_t kDot25Mhz = 25'175'000;
constexpr uint64_t kDot28Mhz = 28'322'000;
}  // namespace

// Registers the model acts on:
//   00h horizontal total        character clocks a line, minus 5
//   01h horizontal display end  character clocks shown, minus 1
//   06h vertical total          low 8 bits of scan lines a frame, minus 2
//   07h overflow                bit 0 vertical total 8, bit 1 display end 8,
//                               bit 2 retrace start 8, bit 3 blank start 8,
//                               bit 4 line compare 8, bit 5 vertical total 9,
//                               bit 6 display end 9, bit 7 retrace start 9
//   09h maximum scan line       bits 0-4 scan lines a character row minus 1,
//                               bit 5 blank start 9, bit 6 line compare 9,
//                               bit 7 double scan
//   0Ch/0Dh start address       high / low byte of the first character clock shown
//   10h vertical retrace start  low 8 bits
//   11h vertical retrace end    bits 0-3: low 4 bits of the line that ends the
//                               retrace; bit 7 protect: 00h-07h read only, except
//                               bit 4 of the overflow register
//   12h vertical display end    low 8 bits of the last line shown
//   13h offset                  character clocks from one row to the next, / 2
//   14h underline location      bit 6 doubleword addressing
//   17h mode control            bit 5 address wrap (word mode: MA15, else MA13,
//                               into address bit 0), bit 6 byte addressing (else
//                               word addressing)
//   18h line compare            low 8 bits: after this scan line the display
//                               restarts at address 0
// The others (blanking, sync, cursor, preset row scan) are stored and read back.
void Vga::Out3D5(uint8_t v) {
    uint8_t index = crtcIndex_ & 0x3F;
    if (index >= crtc::kCount) return;
    if (index <= crtc::kProtectedLast && (crtc_[crtc::kVerticalRetraceEnd] & crtc::kProtect) != 0) {
        if (index != crtc::kOverflow) return;
        v = static_cast<uint8_t>((crtc_[index] & ~crtc::kOvfLineCompare8) |
                                 (v & crtc::kOvfLineCompare8));
    }
    // Any of them can move or reshape the picture (line compare, offset,
    // display end); the cursor registers are rare enough to count too. A page
    // flip (the start address) is compared line by line when changes are taken.
    if (index != crtc::kStartHigh && index != crtc::kStartLow) MarkShown(crtc_[index] != v);
    crtc_[index] = v;
    UpdateTiming();
}

uint8_t Vga::In3D5() const {
    uint8_t index = crtcIndex_ & 0x3F;
    return index < crtc::kCount ? crtc_[index] : 0xFF;
}

// Beam timing in dots of the selected dot clock. A frame is totalLines lines
// of lineDots dots; a line shows displayDots of them and the frame its first
// displayLines lines; vertical retrace runs from retraceStart until the line
// whose low 4 bits match the retrace end register.
void Vga::UpdateTiming() {
    const uint8_t ovf = crtc_[crtc::kOverflow];
    auto bit = [ovf](uint8_t mask, unsigned value) { return (ovf & mask) != 0 ? value : 0u; };

    uint32_t dots = (seq_[seq::kClockingMode] & seq::kDots8) != 0 ? 8 : 9;
    if ((seq_[seq::kClockingMode] & seq::kHalfClock) != 0) dots *= 2;
    Timing t;
    t.dotHz = (misc_ & misc::kClockSelect) == misc::kClock28Mhz ? kDot28Mhz : kDot25Mhz;
    t.lineDots = (crtc_[crtc::kHorizontalTotal] + 5u) * dots;
    t.displayDots = (crtc_[crtc::kHorizontalDisplayEnd] + 1u) * dots;
    t.totalLines = crtc_[crtc::kVerticalTotal] + bit(crtc::kOvfVerticalTotal8, 0x100) +
                   bit(crtc::kOvfVerticalTotal9, 0x200) + 2u;
    t.displayLines = crtc_[crtc::kVerticalDisplayEnd] + bit(crtc::kOvfDisplayEnd8, 0x100) +
                     bit(crtc::kOvfDisplayEnd9, 0x200) + 1u;
    t.retraceStart = crtc_[crtc::kVerticalRetraceStart] + bit(crtc::kOvfRetraceStart8, 0x100) +
                     bit(crtc::kOvfRetraceStart9, 0x200);
    t.retraceLines = (crtc_[crtc::kVerticalRetraceEnd] - t.retraceStart) & crtc::kRetraceEnd;
    if (t.retraceLines == 0) t.retraceLines = 16;
    t.frameNs = static_cast<uint64_t>(t.lineDots) * t.totalLines * kNsPerSecond / t.dotHz;
    if (t.frameNs == 0) t.frameNs = 1;
    timing_ = t;
}

// Input status register 1 (read only; a write to the port is feature control):
//   bit 0  display disabled: the beam is in horizontal or vertical blanking
//   bit 3  vertical retrace
// Reading it also returns the attribute controller's flip-flop to "index".
Vga::StatusEdge Vga::NextStatusEdge() const {
    const Timing& t = timing_;
    const uint64_t nowUs = clock_.NowUs();
    const uint64_t ns = nowUs * 1000 % t.frameNs;
    const uint64_t lineNs = static_cast<uint64_t>(t.lineDots) * kNsPerSecond / t.dotHz;
    const uint64_t startNs = t.retraceStart * lineNs;
    const uint64_t endNs = (t.retraceStart + t.retraceLines) * lineNs;
    StatusEdge edge;
    if (ns < startNs) {
        edge = {startNs - ns, true};
    } else if (ns < endNs) {
        edge = {endNs - ns, false};
    } else {
        edge = {t.frameNs - ns + startNs, true};
    }
    if (!retraceRead_ && (nowUs - displayOnReadUs_) * 1000 > 2 * lineNs) {
        // Waiting for the display: on again at the next line's start inside
        // the shown lines, else at the frame's end.
        const uint64_t dot = ns * t.dotHz / kNsPerSecond;
        const uint64_t line = dot / t.lineDots;
        const uint64_t onNs = line + 1 < t.displayLines
                                  ? (t.lineDots - dot % t.lineDots) * kNsPerSecond / t.dotHz
                                  : t.frameNs - ns;
        if (onNs < edge.ns) edge = {onNs, false};
    }
    return edge;
}

uint64_t Vga::UsToRetraceEdge() const {
    return std::max<uint64_t>(NextStatusEdge().ns / 1000, 1);
}

uint64_t Vga::IdleOnStatus() {
    const StatusEdge edge = NextStatusEdge();
    const uint64_t us = std::max<uint64_t>(edge.ns / 1000, 1);
    // A spinning program never misses the retrace it waits for; an idle may
    // wake after a retrace of a few lines has ended.
    retraceDueUs_ = edge.retraceStart ? clock_.NowUs() + us : 0;
    return us;
}

uint8_t Vga::In3DA() {
    clock_.Poll();
    attrFlipFlopData_ = false;
    const Timing& t = timing_;
    const uint64_t nowUs = clock_.NowUs();
    uint64_t ns = nowUs * 1000 % t.frameNs;
    uint64_t dot = ns * t.dotHz / kNsPerSecond;
    uint64_t line = dot / t.lineDots;
    uint64_t column = dot % t.lineDots;
    uint8_t v = 0;
    if (line >= t.displayLines || column >= t.displayDots) v |= status1::kDisplayDisabled;
    if (line >= t.retraceStart && line - t.retraceStart < t.retraceLines) {
        v |= status1::kVerticalRetrace;
    }
    if (retraceDueUs_ != 0 && nowUs >= retraceDueUs_) {
        // The first read after an idle that ended at the retrace's start, in
        // the frame that retrace began.
        if ((nowUs - retraceDueUs_) * 1000 < t.frameNs) {
            v |= status1::kVerticalRetrace | status1::kDisplayDisabled;
        }
        retraceDueUs_ = 0;
    }
    if ((v & status1::kDisplayDisabled) == 0) displayOnReadUs_ = nowUs;
    retraceRead_ = (v & status1::kVerticalRetrace) != 0;
    return v;
}

}  // namespace platform
