// Scan-out: the picture the adapter shows now, as 0x00RRGGBB pixels. It walks
// the CRT controller's address counter line by line (start address, offset,
// scan lines a row, line compare restarting at address 0), fetches the plane
// bytes as the display does and sends each 4-bit pixel through the attribute
// controller and the DAC. Lines go into a caller's buffer with its own stride,
// widened to a whole-number scale on the way, so a window's pixels and a
// snapshot come from the same routine. Everything comes from registers and
// memory; the mode number is never looked at. It also turns the change record
// into the scan lines it touches. It does not know how memory was written.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/vga/vga.h"

namespace platform {

using namespace vgareg;

namespace {

// Byte b of plane p spread over the 8 pixels it covers: pixel i (i = 0 the
// leftmost, from bit 7) gets the byte's bit in bit 4i + p. The four planes'
// ORed give the 4-bit colour of each pixel in one nibble each.
constexpr std::array<std::array<uint32_t, 256>, 4> kSpread8 = [] {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (unsigned p = 0; p < 4; ++p) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned i = 0; i < 8; ++i) {
                if ((b & (0x80u >> i)) != 0) t[p][b] |= 1u << (4 * i + p);
            }
        }
    }
    return t;
}();

// Two pixels as one 8-byte store: first at the lower address.
constexpr uint64_t Pair(uint64_t first, uint64_t second) {
    return std::endian::native == std::endian::little ? first | second << 32 : first << 32 | second;
}

// Widens a line of width pixels by scale into row (scale >= 2).
void Widen(const uint32_t* line, size_t width, int scale, uint32_t* row) {
    if (scale == 2) {
        for (size_t x = 0; x < width; ++x) {
            const uint64_t two = Pair(line[x], line[x]);
            std::memcpy(row + 2 * x, &two, 8);
        }
        return;
    }
    const auto s = static_cast<size_t>(scale);
    for (size_t x = 0; x < width; ++x) {
        for (size_t i = 0; i < s; ++i) row[x * s + i] = line[x];
    }
}

// The 4-bit pixels of character clocks first .. end - 1 of a line from the
// four planes' bytes, 8 to a clock, looked up two at a time. The tables and
// the output never overlap; saying so keeps the tables in registers' reach.
inline uint32_t Nibbles(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                        uint32_t k) {
    return kSpread8[0][p0[k]] | kSpread8[1][p1[k]] | kSpread8[2][p2[k]] | kSpread8[3][p3[k]];
}

void PutClocks(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
               uint32_t first, uint32_t end, const uint64_t* __restrict pair,
               uint32_t* __restrict out) {
    for (uint32_t k = first; k < end; ++k) {
        const uint32_t v = Nibbles(p0, p1, p2, p3, k);
        uint32_t* o = out + 8 * k;
        std::memcpy(o, &pair[v & 0xFF], 8);
        std::memcpy(o + 2, &pair[v >> 8 & 0xFF], 8);
        std::memcpy(o + 4, &pair[v >> 16 & 0xFF], 8);
        std::memcpy(o + 6, &pair[v >> 24], 8);
    }
}

// The same at scale 2, each pixel twice, straight into the row.
void PutClocksTwice(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                    uint32_t first, uint32_t end, const std::array<uint32_t, 4>* __restrict quad,
                    uint32_t* __restrict out) {
    for (uint32_t k = first; k < end; ++k) {
        const uint32_t v = Nibbles(p0, p1, p2, p3, k);
        uint32_t* o = out + 16 * k;
        std::memcpy(o, quad[v & 0xFF].data(), 16);
        std::memcpy(o + 4, quad[v >> 8 & 0xFF].data(), 16);
        std::memcpy(o + 8, quad[v >> 16 & 0xFF].data(), 16);
        std::memcpy(o + 12, quad[v >> 24].data(), 16);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen pixels a register where the processor has 512-bit vectors: lane i
// holds the four plane bytes its pixel comes from, shifted so that the
// pixel's bits sit at bits 0, 8, 16 and 24; one multiply folds them into the
// 4-bit colour (plane p at bit p), and one permute looks that up among the 16.
#define EMBERFALL_WIDE_SCANOUT 1
#if !defined(__clang__)
// GCC takes the unset source of the intrinsics' unmasked forms for a use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

Vga::ScanOutLoop WidestSupported() {
    static const Vga::ScanOutLoop widest = [] {
        if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
            __builtin_cpu_supports("avx512vl") != 0)
            return Vga::ScanOutLoop::kAvx512;
        if (__builtin_cpu_supports("avx2") != 0) return Vga::ScanOutLoop::kAvx2;
        return Vga::ScanOutLoop::kPortable;
    }();
    return widest;
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Colours16(__m512i planes, __m512i shifts,
                                                                     __m512i palette) {
    const __m512i bits =
        _mm512_and_si512(_mm512_srlv_epi32(planes, shifts), _mm512_set1_epi32(0x01010101));
    const __m512i pairs = _mm512_maddubs_epi16(bits, _mm512_set1_epi32(0x08040201));
    const __m512i index = _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
    return _mm512_permutexvar_epi32(index, palette);
}

// Sixteen character clocks' plane bytes (one register a plane) interleaved,
// plane p in byte p of each clock's word: clocks 4i .. 4i + 3 in q[i]. Plain
// SSE2, for both wide loops.
inline void Interleave16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i* q) {
    const __m128i abLow = _mm_unpacklo_epi8(a, b);
    const __m128i abHigh = _mm_unpackhi_epi8(a, b);
    const __m128i cdLow = _mm_unpacklo_epi8(c, d);
    const __m128i cdHigh = _mm_unpackhi_epi8(c, d);
    q[0] = _mm_unpacklo_epi16(abLow, cdLow);
    q[1] = _mm_unpackhi_epi16(abLow, cdLow);
    q[2] = _mm_unpacklo_epi16(abHigh, cdHigh);
    q[3] = _mm_unpackhi_epi16(abHigh, cdHigh);
}

// Character clocks k .. k + 15's plane bytes, one clock a lane: plane p in
// byte p. Only the clocks in take are read; the others' lanes are 0.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i Clocks16(
    const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, uint32_t k,
    __mmask16 take) {
    __m128i q[4];
    Interleave16(_mm_maskz_loadu_epi8(take, p0 + k), _mm_maskz_loadu_epi8(take, p1 + k),
                 _mm_maskz_loadu_epi8(take, p2 + k), _mm_maskz_loadu_epi8(take, p3 + k), q);
    __m512i all = _mm512_castsi128_si512(q[0]);
    all = _mm512_inserti32x4(all, q[1], 1);
    all = _mm512_inserti32x4(all, q[2], 2);
    return _mm512_inserti32x4(all, q[3], 3);
}

// Clocks 2j and 2j + 1 of sixteen (a pair's 16 pixels), each in the 8 lanes
// of its pixels.
__attribute__((target("avx512f,avx512bw"))) inline __m512i PairOfClocks(__m512i clocks,
                                                                        uint32_t j) {
    const __m512i pick =
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(2 * j)),
                         _mm512_set_epi32(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    return _mm512_permutexvar_epi32(pick, clocks);
}

// PutClocks for clocks first .. end - 1, 16 at a time, the last fewer.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void PutClocksWide(
    const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, uint32_t first,
    uint32_t end, const uint32_t* colours, uint32_t* out) {
    const __m512i palette = _mm512_loadu_si512(colours);
    const __m512i shifts = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t k = first;
    for (; k + 16 <= end; k += 16) {
        const __m512i clocks = Clocks16(p0, p1, p2, p3, k, 0xFFFF);
        for (uint32_t j = 0; j < 8; ++j) {
            _mm512_storeu_si512(out + 8 * (k + 2 * j),
                                Colours16(PairOfClocks(clocks, j), shifts, palette));
        }
    }
    if (k == end) return;
    // The last n clocks: an odd one's pair stores its first 8 pixels only.
    const uint32_t n = end - k;
    const __m512i clocks = Clocks16(p0, p1, p2, p3, k, static_cast<__mmask16>((1u << n) - 1));
    for (uint32_t j = 0; 2 * j < n; ++j) {
        const __mmask16 keep = 2 * j + 1 < n ? 0xFFFF : 0x00FF;
        _mm512_mask_storeu_epi32(out + 8 * (k + 2 * j), keep,
                                 Colours16(PairOfClocks(clocks, j), shifts, palette));
    }
}

// The same at scale 2: a clock's 8 pixels, each twice, a register.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void PutClocksTwiceWide(
    const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, uint32_t first,
    uint32_t end, const uint32_t* colours, uint32_t* out) {
    const __m512i palette = _mm512_loadu_si512(colours);
    const __m512i shifts = _mm512_set_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    for (uint32_t k = first; k < end; k += 16) {
        const uint32_t n = std::min(end - k, 16u);
        const __m512i clocks =
            Clocks16(p0, p1, p2, p3, k, static_cast<__mmask16>((uint32_t{1} << n) - 1));
        for (uint32_t j = 0; j < n; ++j) {
            const __m512i planes =
                _mm512_permutexvar_epi32(_mm512_set1_epi32(static_cast<int>(j)), clocks);
            _mm512_storeu_si512(out + 16 * (k + j), Colours16(planes, shifts, palette));
        }
    }
}

// Eight pixels a register where the processor has 256-bit vectors, as above;
// the 16 colours are two registers, picked between by bit 3 of the colour.
__attribute__((target("avx2"))) inline __m256i Colours8(__m256i planes, __m256i shifts, __m256i low,
                                                        __m256i high) {
    const __m256i bits =
        _mm256_and_si256(_mm256_srlv_epi32(planes, shifts), _mm256_set1_epi32(0x01010101));
    const __m256i pairs = _mm256_maddubs_epi16(bits, _mm256_set1_epi32(0x08040201));
    const __m256i index = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    const __m256 fromLow = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index));
    const __m256 fromHigh = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index));
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));
    return _mm256_castps_si256(_mm256_blendv_ps(fromLow, fromHigh, upper));
}

// Character clocks k .. k + 15's plane bytes, one clock a word: plane p in
// byte p. Kept in memory, where a broadcast of one word to every lane is a load.
__attribute__((target("avx2"))) inline void Clocks16Words(const uint8_t* p0, const uint8_t* p1,
                                                          const uint8_t* p2, const uint8_t* p3,
                                                          uint32_t k, uint32_t* words) {
    auto load = [k](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    };
    __m128i q[4];
    Interleave16(load(p0), load(p1), load(p2), load(p3), q);
    auto* w = reinterpret_cast<__m128i*>(words);
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(w + i, q[i]);
}

// PutClocks for clocks first .. end - 1, 16 at a time; returns where it
// stopped. The last few are quicker through the tables than padded out.
__attribute__((target("avx2"))) uint32_t PutClocksAvx2(const uint8_t* p0, const uint8_t* p1,
                                                       const uint8_t* p2, const uint8_t* p3,
                                                       uint32_t first, uint32_t end,
                                                       const uint32_t* colours, uint32_t* out) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + 8));
    const __m256i shifts = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    uint32_t k = first;
    for (; k + 16 <= end; k += 16) {
        uint32_t words[16];
        Clocks16Words(p0, p1, p2, p3, k, words);
        for (uint32_t j = 0; j < 16; ++j) {
            const __m256i planes = _mm256_set1_epi32(static_cast<int>(words[j]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * (k + j)),
                                Colours8(planes, shifts, low, high));
        }
    }
    return k;
}

// The same at scale 2: a clock's 8 pixels, each twice, two registers.
__attribute__((target("avx2"))) uint32_t PutClocksTwiceAvx2(const uint8_t* p0, const uint8_t* p1,
                                                            const uint8_t* p2, const uint8_t* p3,
                                                            uint32_t first, uint32_t end,
                                                            const uint32_t* colours,
                                                            uint32_t* out) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + 8));
    const __m256i shifts = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i left = _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0);
    const __m256i right = _mm256_set_epi32(7, 7, 6, 6, 5, 5, 4, 4);
    uint32_t k = first;
    for (; k + 16 <= end; k += 16) {
        uint32_t words[16];
        Clocks16Words(p0, p1, p2, p3, k, words);
        for (uint32_t j = 0; j < 16; ++j) {
            const __m256i planes = _mm256_set1_epi32(static_cast<int>(words[j]));
            const __m256i eight = Colours8(planes, shifts, low, high);
            auto* o = reinterpret_cast<__m256i*>(out + 16 * (k + j));
            _mm256_storeu_si256(o, _mm256_permutevar8x32_epi32(eight, left));
            _mm256_storeu_si256(o + 1, _mm256_permutevar8x32_epi32(eight, right));
        }
    }
    return k;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
Vga::ScanOutLoop WidestSupported() {
    return Vga::ScanOutLoop::kPortable;
}
#endif

// The widest loop the scan-out may take (tests and benchmarks lower it).
std::atomic<Vga::ScanOutLoop> loopLimit{Vga::ScanOutLoop::kAvx512};

}  // namespace

void Vga::LimitScanOutLoop(ScanOutLoop widest) {
    loopLimit.store(widest, std::memory_order_relaxed);
}

Vga::ScanOutLoop Vga::ScanOutLoopInUse() {
    return std::min(WidestSupported(), loopLimit.load(std::memory_order_relaxed));
}

struct Vga::Frame {
    int width = 0;
    int height = 0;
    int columns = 0;  // character clocks shown a line
    int dots = 8;     // pixels a character clock
    bool text = false;
    bool blank = false;
    uint32_t start = 0;
    uint32_t rowAdvance = 0;    // counter steps from one character row to the next
    unsigned addressShift = 0;  // 0 byte, 1 word, 2 doubleword addressing
    unsigned wrapBit = 13;      // counter bit that word addressing moves into bit 0
    uint32_t lineCompare = 0;
    uint32_t scanLines = 1;   // scan lines a character row
    uint32_t doubleScan = 1;  // 2: every line shown twice

    // Plane address that the counter value c reads.
    uint32_t Address(uint32_t c) const {
        c &= 0xFFFF;
        switch (addressShift) {
            case 0:
                return c;
            case 1:
                return ((c << 1) | (c >> wrapBit & 1u)) & 0xFFFF;
            default:
                return ((c << 2) | (c >> 14)) & 0xFFFF;
        }
    }

    // Counter value at the start of scan line y and the line's scan line within
    // its character row. Past the line compare line the display starts again at
    // address 0 with row 0.
    uint32_t LineStart(uint32_t y, uint32_t& rowLine) const {
        uint32_t base = start;
        if (y > lineCompare) {
            base = 0;
            y -= lineCompare + 1;
        }
        const uint32_t scan = y / doubleScan;
        rowLine = scan % scanLines;
        return base + scan / scanLines * rowAdvance;
    }
};

Vga::Frame Vga::Geometry() const {
    Frame f;
    const uint8_t ovf = crtc_[crtc::kOverflow];
    const uint8_t msl = crtc_[crtc::kMaxScanLine];
    f.text = (attr_[attr::kModeControl] & attr::kGraphics) == 0;
    f.columns = crtc_[crtc::kHorizontalDisplayEnd] + 1;
    f.dots = f.text && (seq_[seq::kClockingMode] & seq::kDots8) == 0 ? 9 : 8;
    f.width = f.columns * f.dots;
    f.height = crtc_[crtc::kVerticalDisplayEnd] + ((ovf & crtc::kOvfDisplayEnd8) != 0 ? 0x100 : 0) +
               ((ovf & crtc::kOvfDisplayEnd9) != 0 ? 0x200 : 0) + 1;
    f.blank = (seq_[seq::kClockingMode] & seq::kScreenOff) != 0 ||
              (attrIndex_ & attr::kPaletteSource) == 0;
    f.start = StartAddress();
    f.rowAdvance = crtc_[crtc::kOffset] * 2u;
    if ((crtc_[crtc::kUnderline] & crtc::kDwordMode) != 0) {
        f.addressShift = 2;
    } else {
        f.addressShift = (crtc_[crtc::kModeControl] & crtc::kByteMode) != 0 ? 0 : 1;
    }
    f.wrapBit = (crtc_[crtc::kModeControl] & crtc::kAddressWrap) != 0 ? 15 : 13;
    f.lineCompare = LineCompare();
    f.scanLines = (msl & crtc::kScanLines) + 1u;
    f.doubleScan = (msl & crtc::kDoubleScan) != 0 ? 2 : 1;
    return f;
}

// Where scan lines go: line y's first row at out + (y - top) * scale * stride,
// its pixels x .. x + n - 1 at their places in it.
struct Vga::Target {
    uint32_t* out;
    size_t stride;
    int scale;
    uint32_t top;
    uint32_t end;  // one past the last line
    size_t x;      // first pixel written of each line
    size_t n;      // pixels written of each line

    size_t Scale() const { return static_cast<size_t>(scale); }
    uint32_t* Row(uint32_t y) const {
        return out + static_cast<size_t>(y - top) * static_cast<size_t>(scale) * stride;
    }
    // Where a line's pixel 0 is built: its own first row at scale 1, else line.
    uint32_t* LineBuffer(uint32_t y, uint32_t* line) const { return scale == 1 ? Row(y) : line; }
    // Puts a line built in LineBuffer into its rows: widened, then the first
    // row copied into the others.
    void Finish(uint32_t y, const uint32_t* line) const {
        uint32_t* row = Row(y) + x * static_cast<size_t>(scale);
        if (scale != 1) Widen(line + x, n, scale, row);
        const size_t bytes = n * static_cast<size_t>(scale) * 4;
        for (int r = 1; r < scale; ++r)
            std::memcpy(row + static_cast<size_t>(r) * stride, row, bytes);
    }
    // Line y the same as line y - 1, which is already in place.
    void Repeat(uint32_t y) const {
        uint32_t* row = Row(y) + x * static_cast<size_t>(scale);
        const size_t bytes = n * static_cast<size_t>(scale) * 4;
        for (int r = 0; r < scale; ++r) {
            std::memcpy(row + static_cast<size_t>(r) * stride, row - stride, bytes);
        }
    }
};

int Vga::Width() const {
    return Geometry().width;
}

int Vga::Height() const {
    return Geometry().height;
}

void Vga::ScanOut(uint32_t* rgb) const {
    const Frame f = Geometry();
    ScanOut(rgb, static_cast<size_t>(f.width), 1, 0, f.height);
}

void Vga::ScanOut(uint32_t* out, size_t stride, int scale, int top, int count, int left,
                  int width) const {
    const Frame f = Geometry();
    if (out == nullptr || scale < 1 || count <= 0 || top >= f.height || width <= 0) return;
    const auto first = static_cast<uint32_t>(top < 0 ? 0 : top);
    const auto end = static_cast<uint32_t>(std::min<int64_t>(int64_t{top} + count, f.height));
    // Whole character clocks: the scan-out fetches a character clock at a time.
    const int64_t from = std::max(left, 0) / f.dots * f.dots;
    const int64_t to =
        std::min<int64_t>((int64_t{left} + width + f.dots - 1) / f.dots * f.dots, f.width);
    if (first >= end || from >= to) return;
    const Target t{
        out, stride, scale, first, end, static_cast<size_t>(from), static_cast<size_t>(to - from)};
    if (f.blank) {
        for (uint32_t y = first; y < end; ++y) {
            for (int r = 0; r < scale; ++r) {
                std::memset(
                    t.Row(y) + static_cast<size_t>(r) * stride + t.x * static_cast<size_t>(scale),
                    0, t.n * static_cast<size_t>(scale) * 4);
            }
        }
    } else if (f.text) {
        ScanOutText(f, t);
    } else {
        ScanOutGraphics(f, t);
    }
}

const Vga::Colours& Vga::CurrentColours() const {
    if (!coloursStale_) return colours_;
    const uint8_t planeEnable = attr_[attr::kColourPlaneEnable] & attr::kPlaneMask;
    for (unsigned i = 0; i < 16; ++i)
        colours_.single[i] = PaletteColour(static_cast<uint8_t>(i & planeEnable));
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t first = colours_.single[i & 15];
        const uint32_t second = colours_.single[i >> 4];
        colours_.pair[i] = Pair(first, second);
        colours_.pairTwice[i] = {first, first, second, second};
    }
    coloursStale_ = false;
    return colours_;
}

// 16-colour graphics: each character clock fetches one byte of each plane,
// 8 pixels. The colours of all 256 pixel pairs are resolved when a register
// they come from changes, so the inner loop is four table look-ups and four
// 8-byte stores per byte.
void Vga::ScanOutGraphics(const Frame& f, const Target& t) const {
    const Colours& colours = CurrentColours();
#ifdef EMBERFALL_WIDE_SCANOUT
    const ScanOutLoop loop = ScanOutLoopInUse();
#endif
    const auto kFirst = static_cast<uint32_t>(t.x / 8);
    const auto kEnd = static_cast<uint32_t>((t.x + t.n + 7) / 8);
    std::array<uint32_t, kMaxWidth> line;
    // Byte-addressed lines are one run of each plane (the usual case); others
    // are gathered into one.
    std::array<std::array<uint8_t, kMaxWidth / 8>, 4> gathered;
    uint32_t previous = 0;
    bool havePrevious = false;
    for (uint32_t y = t.top; y < t.end; ++y) {
        uint32_t rowLine = 0;
        const uint32_t counter = f.LineStart(y, rowLine);
        if (havePrevious && counter == previous) {
            t.Repeat(y);
            continue;
        }
        previous = counter;
        havePrevious = true;

        const uint32_t first = counter & 0xFFFF;
        const uint8_t* p[4];
        if (f.addressShift == 0 && first + kEnd <= kPlaneSize) {
            for (size_t i = 0; i < 4; ++i) p[i] = planes_[i].data() + first;
            // A changed rectangle's lines are a few dozen short runs whose
            // bytes and pixels are seldom in the cache by the time of a
            // present: the next line's are asked for while this one is built.
            for (size_t i = 0; i < 4; ++i) {
                __builtin_prefetch(p[i] + kFirst + f.rowAdvance);
                __builtin_prefetch(p[i] + kEnd - 1 + f.rowAdvance);
            }
            if (y + 1 < t.end) __builtin_prefetch(t.Row(y + 1) + t.x * t.Scale(), 1);
        } else {
            for (uint32_t k = kFirst; k < kEnd; ++k) {
                const uint32_t a = f.Address(counter + k);
                for (size_t i = 0; i < 4; ++i) gathered[i][k] = planes_[i][a];
            }
            for (size_t i = 0; i < 4; ++i) p[i] = gathered[i].data();
        }
        if (t.scale == 2) {
            uint32_t* row = t.Row(y);
#ifdef EMBERFALL_WIDE_SCANOUT
            uint32_t k = kFirst;
            if (loop == ScanOutLoop::kAvx512) {
                k = kEnd;
                PutClocksTwiceWide(p[0], p[1], p[2], p[3], kFirst, kEnd, colours.single.data(),
                                   row);
            } else if (loop == ScanOutLoop::kAvx2) {
                k = PutClocksTwiceAvx2(p[0], p[1], p[2], p[3], k, kEnd, colours.single.data(), row);
            }
#else
            const uint32_t k = kFirst;
#endif
            PutClocksTwice(p[0], p[1], p[2], p[3], k, kEnd, colours.pairTwice.data(), row);
            std::memcpy(row + t.stride + 2 * t.x, row + 2 * t.x, t.n * 2 * 4);
            continue;
        }
        uint32_t* out = t.LineBuffer(y, line.data());
#ifdef EMBERFALL_WIDE_SCANOUT
        uint32_t k = kFirst;
        if (loop == ScanOutLoop::kAvx512) {
            k = kEnd;
            PutClocksWide(p[0], p[1], p[2], p[3], kFirst, kEnd, colours.single.data(), out);
        } else if (loop == ScanOutLoop::kAvx2) {
            k = PutClocksAvx2(p[0], p[1], p[2], p[3], k, kEnd, colours.single.data(), out);
        }
#else
        const uint32_t k = kFirst;
#endif
        PutClocks(p[0], p[1], p[2], p[3], k, kEnd, colours.pair.data(), out);
        t.Finish(y, out);
    }
}

// Text: each character clock fetches a character (plane 0) and its attribute
// (plane 1); the glyph's byte for this scan line comes from the character
// generator in plane 2, 32 bytes a glyph, in map A when attribute bit 3 is set
// and map B otherwise. Foreground is attribute bits 0-3, background bits 4-7
// (bits 4-6 when the blink bit is set; nothing blinks). The 9th dot of a
// 9-dot cell is background, except that with line graphics on, characters
// C0h-DFh repeat their 8th dot. An underlined attribute (foreground 1 on
// background 0) fills the underline location's scan line, all 9 dots, with its
// foreground: with the monochrome palette of mode 07h that is the underline
// of a monochrome display.
void Vga::ScanOutText(const Frame& f, const Target& t) const {
    const std::array<uint32_t, 16>& colour = CurrentColours().single;
    const uint8_t modeControl = attr_[attr::kModeControl];
    const bool lineGraphics = (modeControl & attr::kLineGraphics) != 0;
    const unsigned backgroundMask =
        (modeControl & attr::kBlink) != 0 ? text::kBackgroundBlinking : text::kBackground;
    const uint8_t mapSelect = seq_[seq::kCharMapSelect];
    const uint32_t mapA = seq::CharMapBase(seq::MapA(mapSelect));
    const uint32_t mapB = seq::CharMapBase(seq::MapB(mapSelect));
    const uint8_t* font = planes_[2].data();
    const uint32_t underlineRow = crtc_[crtc::kUnderline] & text::kUnderlineRow;

    const auto dots = static_cast<size_t>(f.dots);
    const auto kFirst = static_cast<uint32_t>(t.x / dots);
    const auto kEnd = static_cast<uint32_t>((t.x + t.n + dots - 1) / dots);
    std::array<uint32_t, kMaxWidth> line;
    for (uint32_t y = t.top; y < t.end; ++y) {
        uint32_t* const start = t.LineBuffer(y, line.data());
        uint32_t* out = start + kFirst * dots;
        uint32_t rowLine = 0;
        const uint32_t counter = f.LineStart(y, rowLine);
        for (uint32_t k = kFirst; k < kEnd; ++k) {
            const uint32_t a = f.Address(counter + k);
            const uint8_t ch = planes_[0][a];
            const uint8_t at = planes_[1][a];
            const uint32_t glyphAt = ((at & text::kFontSelect) != 0 ? mapA : mapB) +
                                     ch * text::kGlyphSlot + rowLine % text::kGlyphSlot;
            const bool underline =
                rowLine == underlineRow && (at & text::kUnderlineMask) == text::kUnderlineAttr;
            const unsigned bits = underline ? 0xFFu : font[glyphAt];
            const uint32_t fg = colour[at & text::kForeground];
            const uint32_t bg = colour[(at >> text::kBackgroundShift) & backgroundMask];
            // Two pixels at a time: the glyph's bit pairs pick one of four colour pairs.
            const uint64_t two[4] = {Pair(bg, bg), Pair(bg, fg), Pair(fg, bg), Pair(fg, fg)};
            std::memcpy(out, &two[bits >> 6], 8);
            std::memcpy(out + 2, &two[bits >> 4 & 3], 8);
            std::memcpy(out + 4, &two[bits >> 2 & 3], 8);
            std::memcpy(out + 6, &two[bits & 3], 8);
            if (f.dots == 9) {
                const bool repeat = underline || (lineGraphics && ch >= text::kLineGraphicsFirst &&
                                                  ch <= text::kLineGraphicsLast && (bits & 1) != 0);
                out[8] = repeat ? fg : bg;
            }
            out += f.dots;
        }
        t.Finish(y, start);
    }
}

// The change record turned into scan lines and column blocks: register and
// mode changes count as every line; written blocks of plane addresses count
// for the lines whose address counter run covers them, so a write to a page
// not shown marks none. In the 16-colour modes with byte addressing a
// character clock is 8 pixels, so 2 bytes of a line are one column block.
constexpr uint64_t kAllColumns = ~uint64_t{0};
constexpr uint64_t kLastColumn = uint64_t{1} << 63;

// Bit b set where byte pair b of an 8-byte chunk (bytes 2b and 2b + 1, in
// memory order) is not zero.
inline uint64_t NonZeroPairs(uint64_t chunk) {
    if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap64(chunk);
    const uint64_t lows = (chunk | chunk >> 8) & 0x00FF00FF00FF00FFu;
    const uint64_t ones = (lows + 0x00FF00FF00FF00FFu) >> 8 & 0x0001000100010001u;
    // Bits 0, 16, 32 and 48 to bits 48-51; the other products land below 48.
    return ones * 0x0001000200040008u >> 48;
}

inline uint64_t Vga::WrittenBits(uint32_t block) const {
    constexpr uint32_t kWords = kBlocks / 64;
    const uint32_t word = block / 64 % kWords;
    const unsigned shift = block % 64;
    const uint64_t low = written_[word] >> shift;
    return shift == 0 ? low : low | written_[(word + 1) % kWords] << (64 - shift);
}

// The column blocks of the line whose counter run starts at counter that
// written blocks touch (every block when not 8-dot graphics). The usual
// layout (byte addressing, a line of at most 126 bytes) is taken here, on
// the path run twice a line after every flip; the rest in WrittenColumnsAny.
inline uint64_t Vga::WrittenColumns(const Frame& f, uint32_t counter) const {
    const auto columns = static_cast<uint32_t>(f.columns);
    if (f.text || f.dots != 8 || f.addressShift != 0 || columns > 126)
        return WrittenColumnsAny(f, counter);
    // Column block b is bytes 2b and 2b + 1 of the run: one written block
    // when the run starts on a block, else the block's two.
    const uint32_t c = counter & 0xFFFF;
    uint64_t mask = WrittenBits(c >> kBlockShift);
    if ((c & 1u) != 0) mask |= WrittenBits((c >> kBlockShift) + 1);
    return mask & ((uint64_t{1} << (columns + 1) / 2) - 1);
}

uint64_t Vga::WrittenColumnsAny(const Frame& f, uint32_t counter) const {
    const auto columns = static_cast<uint32_t>(f.columns);
    auto written = [this](uint32_t a) { return (WrittenBits(a >> kBlockShift) & 1u) != 0; };
    if (f.text || f.dots != 8) {
        for (uint32_t k = 0; k < columns; ++k) {
            if (written(f.Address(counter + k))) return kAllColumns;
        }
        return 0;
    }
    uint64_t mask = 0;
    if (f.addressShift != 0) {
        for (uint32_t k = 0; k < columns; ++k) {
            if (written(f.Address(counter + k))) mask |= uint64_t{1} << std::min(k / 2, 63u);
        }
        return mask;
    }
    // Byte addressing, a line of more than 63 blocks: the last column block
    // holds the rest of the line.
    const uint32_t c = counter & 0xFFFF;
    mask = WrittenBits(c >> kBlockShift);
    if ((c & 1u) != 0) mask |= WrittenBits((c >> kBlockShift) + 1);
    mask &= ~kLastColumn;
    const uint32_t from = (c + 126) >> kBlockShift;
    const uint32_t to = (c + columns - 1) >> kBlockShift;
    for (uint32_t b = from; b <= to; b += 64) {
        uint64_t bits = WrittenBits(b);
        if (to - b < 63) bits &= (uint64_t{2} << (to - b)) - 1;
        if (bits != 0) return mask | kLastColumn;
    }
    return mask;
}

namespace {

#ifdef EMBERFALL_WIDE_SCANOUT
// Bit b set where bytes 2b and 2b + 1 of the first n (at most 128) of a
// plane's bytes differ between the lines at a and at b of any of the four
// planes, for the pairs in pairs only: 64 bytes of each plane a register,
// only the pairs asked for read (the planes' other cache lines not touched).
__attribute__((target("avx512f,avx512bw"))) uint64_t DifferingPairsWide(const uint8_t* const* a,
                                                                        const uint8_t* const* b,
                                                                        uint32_t n,
                                                                        uint64_t pairs) {
    uint64_t mask = 0;
    for (uint32_t k = 0; k < n; k += 64) {
        const auto asked = static_cast<__mmask32>(pairs >> (k / 2));
        if (asked == 0) continue;
        // Each pair's bit for both its bytes, none past n.
        __mmask64 take = _mm512_movepi8_mask(_mm512_movm_epi16(asked));
        if (n - k < 64) take &= (__mmask64{1} << (n - k)) - 1;
        __m512i d = _mm512_setzero_si512();
        for (size_t p = 0; p < 4; ++p) {
            const __m512i x = _mm512_maskz_loadu_epi8(take, a[p] + k);
            const __m512i y = _mm512_maskz_loadu_epi8(take, b[p] + k);
            d = _mm512_or_si512(d, _mm512_xor_si512(x, y));
        }
        mask |= uint64_t{_mm512_test_epi16_mask(d, d)} << (k / 2);
    }
    return mask;
}
#endif

// The same, 16 bytes of each plane at a time where the processor has SSE2,
// the rest 8 bytes at a time; a run of bytes with no pair asked for is not read.
uint64_t DifferingPairs(const uint8_t* const* a, const uint8_t* const* b, uint32_t n,
                        uint64_t pairs) {
    uint64_t mask = 0;
    uint32_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        if ((pairs >> (k / 2) & 0xFFu) == 0) continue;
        auto load = [k](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        };
        const __m128i d = _mm_or_si128(_mm_or_si128(_mm_xor_si128(load(a[0]), load(b[0])),
                                                    _mm_xor_si128(load(a[1]), load(b[1]))),
                                       _mm_or_si128(_mm_xor_si128(load(a[2]), load(b[2])),
                                                    _mm_xor_si128(load(a[3]), load(b[3]))));
        const __m128i same = _mm_cmpeq_epi16(d, _mm_setzero_si128());
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(same, same)));
        mask |= static_cast<uint64_t>(~bits & 0xFFu) << (k / 2);
    }
#endif
    for (; k < n; k += 8) {
        if ((pairs >> (k / 2) & 0xFu) == 0) continue;
        const size_t count = std::min<uint32_t>(8, n - k);
        uint64_t d = 0;
        for (size_t p = 0; p < 4; ++p) {
            uint64_t x = 0;
            uint64_t y = 0;
            std::memcpy(&x, a[p] + k, count);
            std::memcpy(&y, b[p] + k, count);
            d |= x ^ y;
        }
        mask |= NonZeroPairs(d) << (k / 2);
    }
    return mask & pairs;
}

}  // namespace

// The column blocks among candidates in which the width bytes of each plane
// from now and from was differ (byte addressing, neither run past the plane's
// end); only the candidates' bytes are compared. wide: the processor has
// 512-bit vectors and the scan-out may use them.
uint64_t Vga::DifferingColumns(uint32_t now, uint32_t was, uint32_t width, uint64_t candidates,
                               bool wide) const {
    const uint8_t* a[4];
    const uint8_t* b[4];
    for (size_t p = 0; p < 4; ++p) {
        a[p] = planes_[p].data() + now;
        b[p] = planes_[p].data() + was;
    }
    // One or two blocks (a spark's): their bytes alone, without the set-up of
    // the vector compare.
    const uint64_t rest = candidates & (candidates - 1);
    if ((rest & (rest - 1)) == 0 && (candidates & kLastColumn) == 0) {
        uint64_t mask = 0;
        for (uint64_t c = candidates; c != 0; c &= c - 1) {
            const auto from = 2 * static_cast<uint32_t>(std::countr_zero(c));
            if (from >= width) break;
            const bool pair = from + 2 <= width;
            unsigned d = 0;
            for (size_t p = 0; p < 4; ++p) {
                d |= static_cast<unsigned>(a[p][from] ^ b[p][from]);
                if (pair) d |= static_cast<unsigned>(a[p][from + 1] ^ b[p][from + 1]);
            }
            if (d != 0) mask |= uint64_t{1} << (from / 2);
        }
        return mask;
    }
    const uint32_t first = std::min(width, 128u);  // bytes of blocks 0-63
#ifdef EMBERFALL_WIDE_SCANOUT
    uint64_t mask = wide ? DifferingPairsWide(a, b, first, candidates)
                         : DifferingPairs(a, b, first, candidates);
#else
    static_cast<void>(wide);
    uint64_t mask = DifferingPairs(a, b, first, candidates);
#endif
    if (width > first && (candidates & ~mask & kLastColumn) != 0) {
        for (size_t p = 0; p < 4; ++p) {
            if (std::memcmp(a[p] + first, b[p] + first, width - first) != 0)
                return mask | kLastColumn;
        }
    }
    return mask;
}

Vga::LineLayout Vga::LayoutOf(const Frame& f) {
    return {static_cast<uint32_t>(f.columns),
            static_cast<uint32_t>(f.height),
            f.rowAdvance,
            f.lineCompare,
            f.scanLines,
            f.doubleScan};
}

// Marks the lines that can differ from the picture at the last take, and
// their column blocks. A line whose counter run did not move differs where
// its bytes were written. One that moved (the start address changed: a page
// flip, for the lines above the split) shows other bytes now, and differs
// where those bytes are not the ones it showed at the last take: where they
// differ from the bytes it showed then, or where those were written since.
// Compared in byte-addressed graphics only; elsewhere a moved line counts as
// changed everywhere.
//
// Where the two pages of a flip differ is kept (pagesDiffer_): the next flip
// between them compares only there and where either was written since.
// Returns whether that record holds after this take.
bool Vga::MarkLines(const Frame& f, LineSet* lines, ColumnBlocks* columns) {
    const auto height = static_cast<uint32_t>(std::min(f.height, kMaxHeight));
    const auto width = static_cast<uint32_t>(f.columns);
    const bool moved = f.start != takenStart_;
    const bool compare = !f.text && f.addressShift == 0 && f.dots == 8;
#ifdef EMBERFALL_WIDE_SCANOUT
    const bool wide = ScanOutLoopInUse() == ScanOutLoop::kAvx512;
#else
    const bool wide = false;
#endif
    const bool samePages = comparedValid_ && comparedLayout_ == LayoutOf(f) &&
                           (comparedA_ == f.start || comparedB_ == f.start) &&
                           (!moved || comparedA_ == takenStart_ || comparedB_ == takenStart_);
    // Without a flip the pages' record stays true where it is widened by the writes.
    const uint32_t other = comparedA_ == f.start ? comparedB_ : comparedA_;
    uint32_t previous = 0;
    bool previousMoved = false;
    bool havePrevious = false;
    uint64_t mask = 0;
    uint64_t differ = 0;
    // The counter at each line's start, stepped as LineStart counts it.
    uint32_t counter = f.start;
    uint32_t repeat = 0;   // lines shown of this scan line (double scan)
    uint32_t rowLine = 0;  // scan line within the character row
    for (uint32_t y = 0; y < height; ++y) {
        if (y > 0) {
            if (y == f.lineCompare + 1) {
                counter = 0;
                repeat = 0;
                rowLine = 0;
            } else if (++repeat == f.doubleScan) {
                repeat = 0;
                if (++rowLine == f.scanLines) {
                    rowLine = 0;
                    counter += f.rowAdvance;
                }
            }
        }
        const bool lineMoved = moved && y <= f.lineCompare;
        if (!havePrevious || counter != previous || lineMoved != previousMoved) {
            previous = counter;
            previousMoved = lineMoved;
            havePrevious = true;
            const uint32_t now = counter & 0xFFFF;
            const uint32_t was = (counter - f.start + takenStart_) & 0xFFFF;
            const uint64_t writtenNow = anyWritten_ ? WrittenColumns(f, counter) : 0;
            if (!lineMoved) {
                mask = writtenNow;
                if (samePages && y <= f.lineCompare && anyWritten_) {
                    differ =
                        pagesDiffer_[y] | writtenNow | WrittenColumns(f, counter - f.start + other);
                } else {
                    differ = pagesDiffer_[y];
                }
            } else if (!compare || now + width > kPlaneSize || was + width > kPlaneSize) {
                mask = kAllColumns;
                differ = kAllColumns;
            } else {
                const uint64_t writtenWas = anyWritten_ ? WrittenColumns(f, was) : 0;
                // Only where the pages can differ: where they did at the
                // last flip between them or either was written since.
                const uint64_t candidates =
                    samePages ? pagesDiffer_[y] | writtenNow | writtenWas : kAllColumns;
                differ = candidates == 0 ? 0 : DifferingColumns(now, was, width, candidates, wide);
                mask = writtenWas | differ;
            }
        }
        if (y <= f.lineCompare) pagesDiffer_[y] = differ;
        if (mask == 0) continue;
        lines->set(y);
        if (columns != nullptr) (*columns)[y] = mask;
    }
    if (moved && compare) {
        comparedA_ = f.start;
        comparedB_ = takenStart_;
        comparedLayout_ = LayoutOf(f);
        return true;
    }
    return samePages;
}

bool Vga::TakeChanges(LineSet* lines, ColumnBlocks* columns) {
    lines->reset();
    const Frame f = Geometry();
    const auto height = static_cast<size_t>(std::min(f.height, kMaxHeight));
    // Whether the record of where the last flip's pages differ still holds:
    // yes while nothing was written.
    bool compared = comparedValid_ && !anyWritten_;
    if (shownChanged_ || (f.text && fontWritten_)) {
        for (size_t y = 0; y < height; ++y) lines->set(y);
        if (columns != nullptr) std::fill_n(columns->begin(), height, kAllColumns);
        compared = false;
    } else if (!f.blank && (anyWritten_ || f.start != takenStart_)) {
        // Blank now and not changed since: blank at the last take as well.
        compared = MarkLines(f, lines, columns);
    }
    comparedValid_ = compared;
    takenStart_ = f.start;
    if (anyWritten_) written_.fill(0);
    shownChanged_ = false;
    anyWritten_ = false;
    fontWritten_ = false;
    return lines->any();
}

}  // namespace platform
