// Changed rectangles into an SDL window surface.
#include "platform/host/sdl_present.h"

namespace platform::host {

// The returned list is a member that the next call clears and refills, so use it before drawing
// again. It is empty when the layout or picture has no area or the surface can't be locked.
const std::vector<SDL_Rect>& SurfaceDrawing::Draw(Machine& m, SDL_Surface* s,
                                                  const PictureLayout& l, const Vga::LineSet& rows,
                                                  const Vga::ColumnBlocks& blocks) {
    rects_.clear();
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (l.w <= 0 || l.h <= 0 || w <= 0 || h <= 0) return rects_;
    // Scan-out writes 32-bit pixels, so only a surface in this very format can take them without
    // conversion.
    const bool direct = s->format->format == SDL_PIXELFORMAT_RGB888;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return rects_;
    // Output pixel (0, 0) of the picture: in the window, or in the staging buffer.
    const int bytes = s->format->BytesPerPixel;
    auto* window = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(l.y) * s->pitch +
                   static_cast<ptrdiff_t>(l.x) * bytes;
    uint32_t* out = reinterpret_cast<uint32_t*>(window);
    size_t stride = static_cast<size_t>(s->pitch) / 4;
    if (!direct) {
        // The staging buffer holds the picture alone, without the bars, so its stride is the
        // layout's width rather than the surface's pitch.
        staging_.resize(static_cast<size_t>(l.w) * static_cast<size_t>(l.h));
        out = staging_.data();
        stride = static_cast<size_t>(l.w);
    }
    for (const PictureRect& r : ChangedRects(rows, blocks, w, h, l.w, l.h)) {
        PictureRect o;  // the output pixels written
        if (l.scale >= 1) {
            const int scale = l.scale;
            // The pointer goes on after the scan-out, which would otherwise overwrite it. At scale
            // 3, a rectangle at (8, 10) of 16 x 2 covers output (24, 30) of 48 x 6.
            uint32_t* top = out + static_cast<size_t>(r.y * scale) * stride;
            m.vga.ScanOut(top, stride, scale, r.y, r.h, r.x, r.w);
            m.mouse.DrawPointer(top, stride, scale, w, h, r.y, r.h);
            o = {r.x * scale, r.y * scale, r.w * scale, r.h * scale};
        } else {
            o = mapped_.Put(m, r, l.w, l.h, out, stride);
            if (o.w <= 0) continue;
        }
        if (!direct) {
            SDL_ConvertPixels(o.w, o.h, SDL_PIXELFORMAT_RGB888,
                              out + static_cast<size_t>(o.y) * stride + static_cast<size_t>(o.x),
                              static_cast<int>(stride * 4), s->format->format,
                              window + static_cast<ptrdiff_t>(o.y) * s->pitch +
                                  static_cast<ptrdiff_t>(o.x) * bytes,
                              s->pitch);
        }
        // Up to here positions count from the picture's corner; the display update needs them from
        // the window's, so the bars' offset is added.
        rects_.push_back({l.x + o.x, l.y + o.y, o.w, o.h});
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return rects_;
}

}  // namespace platform::host
