// The register protocol of the plane drawing routines. Pixels, sparks, points
// and lines use set/reset writes: the graphics controller's set/reset register
// holds the colour for all four planes, the bit mask selects the pixel bits, and
// one read of the video byte (loading the latches) followed by one write of any
// value puts the colour into the masked bits while the latched bits elsewhere
// stay as they were. Images are written plane by plane through the sequencer's
// map mask, each write preceded by a read so that unmasked bits come back from
// the latches. No floating point; nothing here allocates.
#include "vertexa/display/plane_draw.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/pc.h"
#include "vertexa/display/display_context.h"
#include "vertexa/display/vga_ports.h"

namespace vertexa {

namespace {

using platform::Pc;

constexpr int16_t Add16(int a, int b) {
    return static_cast<int16_t>(a + b);
}

// Byte offset of pixel (x, y) of the page being drawn into; wraps inside the
// segment as a 16-bit address does.
uint16_t PixelOffset(const DrawState& s, int x, int y) {
    return static_cast<uint16_t>(y * DisplayContext::kBytesPerRow + (x >> 3) + s.drawOffset);
}

uint8_t PixelBit(int x) {
    return static_cast<uint8_t>(0x80u >> (x & 7));
}

// The write halves of set/reset writes with the colour already programmed, for
// one drawing call into one segment: the bit mask register is programmed only
// when a byte's mask differs from the one before (a steep line's pixels in one
// column share it), as nothing else writes it meanwhile.
class MaskedWriter {
  public:
    MaskedWriter(Pc& m, uint16_t segment) : m_(m), segment_(segment) {}
    [[gnu::always_inline]] void Write(uint16_t offset, uint8_t mask) {
        if (mask != lastMask_) {
            vga::Gc(m_, vga::kGcBitMask, mask);
            lastMask_ = mask;
        }
        m_.Read8(segment_, offset);
        m_.Write8(segment_, offset, 0xFF);
    }

  private:
    Pc& m_;
    uint16_t segment_;
    int lastMask_ = -1;  // not yet programmed by this call
};

void SetColour(Pc& m, int16_t colour) {
    vga::Gc(m, vga::kGcSetReset, static_cast<uint8_t>(colour));
    vga::Gc(m, vga::kGcEnableSetReset, vga::kAllPlanes);
}

bool Inside(const ClipRect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool FitsInt16(int v) {
    return v >= INT16_MIN && v <= INT16_MAX;
}

// Cuts the segment (sorted top to bottom, not wholly above or below, an end
// outside) to the clip rectangle. Returns false when nothing of it is left to
// draw. Out of line: most lines lie inside.
[[gnu::noinline]] bool ClipLine(const ClipRect& c, int16_t& x1, int16_t& y1, int16_t& x2,
                                int16_t& y2) {
    int dx = x2 - x1;
    int dy = y2 - y1;
    if (!FitsInt16(dx) || !FitsInt16(dy)) return false;

    // Vertical pass: move ends above the top or below the bottom onto that edge.
    if ((y1 < c.top && y2 < c.top) || (y1 > c.bottom && y2 > c.bottom)) return false;
    auto toRow = [&](int16_t& x, int16_t& y, int16_t edge) {
        if (dy == 0) return;
        x = Add16(x, (edge - y) * dx / dy);
        y = edge;
    };
    auto clipRow = [&](int16_t& x, int16_t& y) {
        if (y > c.bottom) {
            toRow(x, y, c.bottom);
        } else if (y < c.top) {
            toRow(x, y, c.top);
        }
    };
    clipRow(x1, y1);
    clipRow(x2, y2);

    // Horizontal pass on the line as it now stands.
    dx = x2 - x1;
    dy = y2 - y1;
    if ((x1 < c.left && x2 < c.left) || (x1 > c.right && x2 > c.right)) return false;
    auto toColumn = [&](int16_t& x, int16_t& y, int16_t edge) {
        if (dx == 0) return;
        y = Add16(y, (edge - x) * dy / dx);
        x = edge;
    };
    auto clipColumn = [&](int16_t& x, int16_t& y) {
        if (x > c.right) {
            toColumn(x, y, c.right);
        } else if (x < c.left) {
            toColumn(x, y, c.left);
        }
    };
    clipColumn(x1, y1);
    clipColumn(x2, y2);
    return true;
}

}  // namespace

void PutPixel(DisplayContext& ctx, int16_t x, int16_t y, int16_t colour) {
    const DrawState& s = ctx.drawState();
    int px = Add16(x, s.clip.left);
    int py = Add16(y, s.clip.top);
    if (Inside(s.clip, px, py)) {
        Pc& m = ctx.pc();
        SetColour(m, colour);
        MaskedWriter(m, s.drawSegment).Write(PixelOffset(s, px, py), PixelBit(px));
    }
    ctx.ResetVgaRegisters();
}

void DrawPlus(DisplayContext& ctx, int16_t x, int16_t y, int16_t armColour, int16_t centreColour) {
    const DrawState& s = ctx.drawState();
    int px = Add16(x, s.innerClip.left);
    int py = Add16(y, s.innerClip.top);
    if (Inside(s.innerClip, px, py)) {
        Pc& m = ctx.pc();
        MaskedWriter writer(m, s.drawSegment);
        SetColour(m, centreColour);
        writer.Write(PixelOffset(s, px, py), PixelBit(px));
        vga::Gc(m, vga::kGcSetReset, static_cast<uint8_t>(armColour));
        const int arms[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (const auto& arm : arms) {
            int ax = px + arm[0];
            int ay = py + arm[1];
            writer.Write(PixelOffset(s, ax, ay), PixelBit(ax));
        }
    }
    ctx.ResetVgaRegisters();
}

void DrawPointList(DisplayContext& ctx, const void* points, int16_t count, int16_t stride,
                   int16_t colour) {
    const DrawState& s = ctx.drawState();
    Pc& m = ctx.pc();
    SetColour(m, colour);
    MaskedWriter writer(m, s.drawSegment);
    const auto* record = static_cast<const uint8_t*>(points);
    for (int i = 0; i < count; ++i, record += stride) {
        int16_t xy[2];
        std::memcpy(xy, record, sizeof xy);
        if (!Inside(s.clip, xy[0], xy[1])) continue;
        writer.Write(PixelOffset(s, xy[0], xy[1]), PixelBit(xy[0]));
    }
    ctx.ResetVgaRegisters();
}

namespace {

// The pixels of a line from its top end, which lies at bit `bit` of the byte
// at offset, to the end dx columns across (kLeft: towards lower x) and dy rows
// down, with dx >= dy: the pixels of one byte and row go out in one write. A
// row down is kBytesPerRow bytes on, a step across a byte boundary one byte
// either way, both wrapping in the segment as PixelOffset does.
template <bool kLeft>
void ShallowLine(MaskedWriter& writer, uint16_t offset, unsigned bit, int dx, int dy) {
    int error = 2 * dy - dx;
    unsigned mask = 0;
    for (int n = dx; n > 0; --n) {
        mask |= bit;
        bit = kLeft ? bit << 1 : bit >> 1;
        const bool nextByte = kLeft ? bit == 0x100 : bit == 0;
        if (error >= 0 || nextByte) {
            writer.Write(offset, static_cast<uint8_t>(mask));
            mask = 0;
            if (error >= 0) {
                offset = static_cast<uint16_t>(offset + DisplayContext::kBytesPerRow);
                error -= 2 * dx;
            }
            if (nextByte) {
                bit = kLeft ? 0x01 : 0x80;
                offset = static_cast<uint16_t>(kLeft ? offset - 1 : offset + 1);
            }
        }
        error += 2 * dy;
    }
    writer.Write(offset, static_cast<uint8_t>(mask | bit));
}

// The same for dy > dx: one pixel a row, the pixel's bit moving with x, into
// the next byte past either end.
template <bool kLeft>
void SteepLine(MaskedWriter& writer, uint16_t offset, unsigned bit, int dx, int dy) {
    int error = 2 * dx - dy;
    for (int n = dy; n > 0; --n) {
        writer.Write(offset, static_cast<uint8_t>(bit));
        offset = static_cast<uint16_t>(offset + DisplayContext::kBytesPerRow);
        if (error >= 0) {
            error -= 2 * dy;
            bit = kLeft ? bit << 1 : bit >> 1;
            if (kLeft ? bit == 0x100 : bit == 0) {
                bit = kLeft ? 0x01 : 0x80;
                offset = static_cast<uint16_t>(kLeft ? offset - 1 : offset + 1);
            }
        }
        error += 2 * dx;
    }
    writer.Write(offset, static_cast<uint8_t>(bit));
}

}  // namespace

void DrawLine(DisplayContext& ctx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              int16_t xorMode) {
    const DrawState& s = ctx.drawState();
    x1 = Add16(x1, s.clip.left);
    x2 = Add16(x2, s.clip.left);
    y1 = Add16(y1, s.clip.top);
    y2 = Add16(y2, s.clip.top);
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const ClipRect& c = s.clip;
    if (y2 < c.top || y1 > c.bottom) return;
    const bool inside =
        y1 >= c.top && y2 <= c.bottom && std::min(x1, x2) >= c.left && std::max(x1, x2) <= c.right;
    if (!inside && !ClipLine(c, x1, y1, x2, y2)) return;

    Pc& m = ctx.pc();
    vga::Gc(m, vga::kGcDataRotate, xorMode != 0 ? vga::kFunctionXor : vga::kFunctionReplace);
    SetColour(m, colour);

    MaskedWriter writer(m, s.drawSegment);
    const int dy = y2 - y1;
    const int dx = x2 - x1;
    const uint16_t offset = PixelOffset(s, x1, y1);
    const unsigned bit = PixelBit(x1);
    if (dx < 0) {
        if (-dx >= dy) {
            ShallowLine<true>(writer, offset, bit, -dx, dy);
        } else {
            SteepLine<true>(writer, offset, bit, -dx, dy);
        }
    } else if (dx >= dy) {
        ShallowLine<false>(writer, offset, bit, dx, dy);
    } else {
        SteepLine<false>(writer, offset, bit, dx, dy);
    }
}

void PutImage(DisplayContext& ctx, const uint8_t* image, int16_t x, int16_t y, int16_t xorMode) {
    const DrawState& s = ctx.drawState();
    Pc& m = ctx.pc();
    const int left = Add16(x, s.clip.left);
    const int top = Add16(y, s.clip.top);
    const int bytes = planar::BytesPerRow(image);
    const int rows = planar::Rows(image);
    const int shift = left & 7;
    const uint16_t segment = s.drawSegment;
    if (bytes == 0 || rows == 0) {
        ctx.ResetVgaRegisters();
        return;
    }

    vga::Gc(m, vga::kGcDataRotate, xorMode != 0 ? vga::kFunctionXor : vga::kFunctionReplace);
    auto write = [&m, segment](uint16_t offset, uint8_t value) {
        m.Read8(segment, offset);
        m.Write8(segment, offset, value);
    };
    const uint8_t* source = image + planar::kHeaderSize;
    for (int plane = 0; plane < 4; ++plane) {
        vga::Seq(m, vga::kSeqMapMask, static_cast<uint8_t>(1u << plane));
        if (shift == 0) vga::Gc(m, vga::kGcBitMask, 0xFF);
        for (int row = 0; row < rows; ++row, source += bytes) {
            uint16_t offset = PixelOffset(s, left, top + row);
            if (shift == 0) {
                for (int i = 0; i < bytes; ++i) write(static_cast<uint16_t>(offset + i), source[i]);
                continue;
            }
            // Each source byte straddles two video bytes: its high bits end the
            // one byte, its low bits begin the next.
            vga::Gc(m, vga::kGcBitMask, static_cast<uint8_t>(0xFFu >> shift));
            write(offset, static_cast<uint8_t>(source[0] >> shift));
            if (bytes > 1) vga::Gc(m, vga::kGcBitMask, 0xFF);
            for (int i = 1; i < bytes; ++i) {
                write(static_cast<uint16_t>(offset + i),
                      static_cast<uint8_t>((source[i - 1] << (8 - shift)) | (source[i] >> shift)));
            }
            vga::Gc(m, vga::kGcBitMask, static_cast<uint8_t>(0xFFu << (8 - shift)));
            write(static_cast<uint16_t>(offset + bytes),
                  static_cast<uint8_t>(source[bytes - 1] << (8 - shift)));
        }
    }
    ctx.ResetVgaRegisters();
}

void RecolourImage(DisplayContext&, uint8_t* image, int16_t from, int16_t to) {
    const int size = planar::PlaneSize(image);
    uint8_t* planes = image + planar::kHeaderSize;
    for (int i = 0; i < size; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t mask = static_cast<uint8_t>(1u << bit);
            int colour = 0;
            for (int p = 0; p < 4; ++p) {
                if ((planes[p * size + i] & mask) != 0) colour |= 1 << p;
            }
            if (colour != from) continue;
            for (int p = 0; p < 4; ++p) {
                uint8_t& b = planes[p * size + i];
                b = static_cast<uint8_t>(b & ~mask);
                if ((to >> p) & 1) b = static_cast<uint8_t>(b | mask);
            }
        }
    }
}

}  // namespace vertexa
